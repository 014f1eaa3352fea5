/*
 * Turns the lists and arguments of a statement into words of the work area's code area.
 * compilelist drives the scan: it reserves a count word when the length is open, calls listitem
 * until the list ends and then fills in the count. listitem picks the form of an item from the
 * kind number and hands argument kinds to parseargs, which writes a text, an index or an operand
 * descriptor with its subscripts applied. Errors travel through the shared message tested with
 * msg(), and the session's comma and name settings are changed for a list and put back at its end.
 */
#include "compiler/lists.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/builtins.h"
#include "compiler/compstate.h"
#include "compiler/expr.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "compiler/scanuse.h"
#include "compiler/stmt.h"
#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/workarea.h"

namespace vendrika {

using namespace scan;

namespace {

int32_t realbits(double v) {
  // Narrows to a 32-bit float first, so the stored word is the bit pattern of the rounded value:
  // 1.0 becomes 0x3F800000.
  float f = float(v);
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

double numvalue() { return toktype() == kInteger ? double(int32_t(tokvalue())) : tokreal(); }

// One item of a list; false after an error.
bool listitem(int32_t kind, double* repeat) {
  // A true result with no words written means that only a repeat count was read; it waits in
  // *repeat for the next call.
  tCompState& c = compilestate();
  switch (kind) {
    case 0:
    case -1: {
      // A missing-value name is stored as its plain 1-based index, not as float bits, and honours
      // a pending repeat count as numbers do.
      if (toktype() == kName && c.missingmode) {
        if (int32_t m = wordindex(tokvalue(), builtinwords.missing, 5)) {
          for (int32_t r = int32_t(std::lround(*repeat)); r > 0; --r)
            if (!emitcodeword(m)) return false;
          *repeat = 1;
          return true;
        }
      }
      if (toktype() != kInteger && toktype() != kReal) {
        setmsg(272);
        return false;
      }
      double v = numvalue();
      // n*v: the number before '*' repeats the value behind it.
      int32_t save = scanpos();
      // Only kind 0 knows repeat counts; kind -1 takes each number as it stands.
      if (kind == 0 && charat(scanpos()) == '*') {
        gettoken();
        *repeat = v;
        return true;
      }
      scanpos() = save;
      // For "3*1.5" the first call left 3 in *repeat; this one writes 0x3FC00000 three times, and
      // the count then returns to 1.
      for (int32_t r = int32_t(std::lround(*repeat)); r > 0; --r)
        if (!emitcodeword(realbits(v))) return false;
      *repeat = 1;
      return true;
    }
    case -2: {
      if (toktype() == kInteger && int32_t(tokvalue()) < 0) {
        // The lexer reads the "-8" of "5-8" as a number: the negated name "8".
        std::string d = std::to_string(-int64_t(int32_t(tokvalue())));
        // A token of -8 becomes the text "8", whose name code is stored negated. Widening to 64
        // bits first keeps the negation from overflowing at the lowest integer.
        return emitcodeword(-int32_t(namecode(d.data(), d.size())));
      }
      bool neg = false;
      if (issym(cMinus)) {
        neg = true;
        int32_t keep = sessionstate().namestart;
        sessionstate().namestart = 36;
        gettoken();
        sessionstate().namestart = keep;
      }
      if (toktype() != kName) {
        setmsg(273);
        return false;
      }
      int32_t code = int32_t(tokvalue());
      return emitcodeword(neg ? -code : code);
    }
    case -3:
      // Values are kept in hundredths: 12 is stored as 1200. Reals round half away from zero, so
      // -0.125 gives 12.5 + 0.5, floored to 13, and is stored as -13.
      if (toktype() == kInteger) return emitcodeword(int32_t(tokvalue()) * 100);
      if (toktype() == kReal) return emitcodeword(int32_t(std::copysign(std::floor(std::fabs(tokreal()) * 100 + 0.5), tokreal())));
      setmsg(272);
      return false;
    case -4:
      // Dates are day numbers until the date reader joins.
      if (toktype() == kInteger) return emitcodeword(int32_t(tokvalue()));
      setmsg(272);
      return false;
    case 1:
      // Numbers are stored negated, 5 as -5, which sets them apart from the positive dictionary
      // entries that names produce below.
      if (toktype() == kInteger) return emitcodeword(-int32_t(tokvalue()));
      if (toktype() == kReal) {
        setmsg(274);
        return false;
      }
      [[fallthrough]];
    default:
      break;
  }
  if (kind >= 1 && kind <= 10) {
    if (issym(cStar)) return emitcodeword(0);
    if (toktype() == kSymbol) {
      setmsg(275);
      return false;
    }
    if (toktype() != kName) {
      setmsg(273);
      return false;
    }
    if (int32_t e = findsymbol(tokvalue(), kind)) return emitcodeword(e);
    // A name missing from the dictionary may still be a dataset member. The handle holds the level
    // above bit 14 and the member below it; the stored word swaps them and is negative. Level 2
    // with member 48 gives -(48 * 65536 + 2) = -3145730.
    uint32_t h = uint32_t(findsymbol(tokvalue(), kClsDataset));
    if (h) {
      int32_t len = 0;
      int32_t member = h & 0x3fff;
      int32_t vk = varinfo(h, member, &len);
      // Members for which varinfo reports -11 or -12 pass as procedures; a list of variables takes
      // a member of either sort.
      int32_t cls = vk == -11 || vk == -12 ? kClsProcedure : kClsDataset;
      if (kind == kClsVariable || cls == kind) return emitcodeword(-(member * 65536 + int32_t(h >> 14)));
    }
    setmsg(276);
    return false;
  }
  if (kind == 11) {
    if (toktype() == kInteger || toktype() == kReal) {
      // The leading zero marks a constant, since a dictionary entry is never zero. Names need one
      // word: a variable's entry as it is, a set's entry negated.
      return emitcodeword(0) && emitcodeword(int32_t(std::lround(numvalue())));
    }
    if (toktype() == kName) {
      if (int32_t e = findsymbol(tokvalue(), kClsVariable)) return emitcodeword(e);
      if (int32_t e = findsymbol(tokvalue(), kClsSet)) return emitcodeword(-e);
    }
    setmsg(277);
    return false;
  }
  if (kind == 14 && (toktype() == kInteger || toktype() == kReal || issym(cMinus))) {
    // A whole number is a constant argument: read, never written back.
    int32_t sign = 1;
    if (issym(cMinus)) {
      sign = -1;
      gettoken();
    }
    if (toktype() == kReal) {
      setmsg(271);
      return false;
    }
    if (toktype() != kInteger) {
      setmsg(167);
      return false;
    }
    return emitcodeword(0) && emitcodeword(sign * int32_t(tokvalue()));
  }
  if (kind == 14 || kind == 15) {
    // parseargs reads its own first token, so the scan must go back to the start of this one.
    scanpos() = tokstart();
    int32_t hintat = workstate().codearea.fill;
    // The format hint is known only after the argument has been parsed, yet it stands in front of
    // it; a word is reserved here and filled in by its offset afterwards.
    if (kind == 15 && !emitcodeword(0)) return false;
    parseargs();
    if (kind == 15 && !msg()) workstate().codearea.at(hintat) = c.formathint;
    return !msg();
  }
  // 12, 13 and above: a variable with its format hint.
  if (toktype() != kName) {
    setmsg(278);
    return false;
  }
  parseoperand();
  if (msg()) return false;
  int32_t e = c.foundentry;
  if (c.operandclass == kClsTable && kind == 12) {
    // The sign tells a table from a variable in the stored entry.
    e = -e;
  } else if (c.operandclass != kClsVariable && c.operandclass != kClsBuiltin) {
    setmsg(278);
    return false;
  }
  if (!emitcodeword(e) || !emitcodeword(c.formathint)) return false;
  if (kind == 13 && c.operandclass == kClsVariable) {
    int32_t nd = dictword(e + 6);
    if (nd < 1) {
      setmsg(279);
      return false;
    }
    gettoken();
    if (!issym(cComma)) {
      setmsg(280);
      return false;
    }
    gettoken();
    if (toktype() != kName) {
      setmsg(281);
      return false;
    }
    int32_t v = findsymbol(tokvalue(), kClsVariable);
    if (!v) {
      setmsg(282);
      return false;
    }
    // The dimension words follow the dimension count, so this is the last one. A negative word is
    // a plain size, a positive one a set whose word 1 holds its element count.
    int32_t lastset = dictword(e + 6 + nd);
    int32_t per = lastset < 0 ? -lastset : dictword(lastset + 1);
    if (per <= 0) {
      setmsg(283);
      return false;
    }
    // The second variable must match the first without its last dimension: with 48 in the first
    // one's word 1 and 4 elements in the last dimension, 12 is required.
    if (dictword(v + 1) != dictword(e + 1) / per) {
      setmsg(284);
      return false;
    }
    return emitcodeword(v);
  }
  return true;
}

}  // namespace

int32_t compilelist(int32_t kind, int32_t count) {
  tWorkState& s = workstate();
  int32_t start = scanpos();
  int32_t countat = s.codearea.fill;
  int32_t keepcomma = sessionstate().commamode;
  int32_t keepname = sessionstate().namestart;
  if (kind == -2) sessionstate().namestart = 36;
  auto finish = [&]() {
    // Every return after this point goes through here, so the session settings come back on
    // success and on error alike.
    sessionstate().commamode = keepcomma;
    sessionstate().namestart = keepname;
    // Message 30 survives even for an optional list; other errors roll the scan and the code area
    // back to a lone zero count.
    if (msg() && count == 0 && msg() != 30) {
      // An optional list that is not there: the statement still compiles.
      setmsg(0);
      scanpos() = start;
      s.codearea.fill = countat;
      emitcodeword(0);
    }
    return s.codearea.fill;
  };
  if (count <= 0 && !emitcodeword(0)) return finish();
  gettoken();
  if (toktype() == kEndComma) gettoken();
  bool paren = issym(cLParen);
  if (!paren) {
    if (issym(cStar) && count <= 0) {
      // A bare star stores -1 in place of a count, with no items behind it.
      s.codearea.at(countat) = -1;
      return finish();
    }
    if (kind == -2 && count <= 0) {
      setmsg(270);
      return finish();
    }
    if (kind == 1 && count == 0) {
      scanpos() = start;
      return finish();
    }
    // Without a parenthesis the token just read is already the first item, so it is handed back
    // for the loop to read again.
    scanpos() = tokstart();
  }
  sessionstate().commamode = 0;
  int32_t items = 0;
  double repeat = 1;
  for (;;) {
    gettoken();
    // Commas are skipped wherever they stand between items, so "1,2" and "1 2" give the same list.
    if (issym(cComma)) continue;
    if ((paren && issym(cRParen)) || atend()) {
      if (paren && atend()) setmsg(146);
      break;
    }
    int32_t before = s.codearea.fill;
    if (!listitem(kind, &repeat)) break;
    int32_t words = s.codearea.fill - before;
    // A repeat count writes nothing yet.
    if (words == 0) continue;
    // One-word kinds count words, so that repeats are included: "3*1.5 2" counts 4. The other
    // kinds write several words per item and count 1 for each, as with the pair 0, 7 of a constant
    // in kind 11.
    items += (kind == 0 || kind == -1 || kind == 1 || (kind >= 2 && kind <= 10) || kind == -2 || kind == -3 ||
              kind == -4)
                 ? words
                 : 1;
  }
  if (!msg()) {
    if (count > 0 && items != count) setmsg(285);
    else if (count <= 0) s.codearea.at(countat) = items;
  }
  return finish();
}

// The first word tells the forms apart: 5 with length and text, 6 with a loop's position, 7 with a
// built-in index, otherwise an operand descriptor. Both positions are counted from zero.
void parseargs() {
  tCompState& c = compilestate();
  tWorkState& s = workstate();
  gettoken();
  if (issym(cApos) || issym(cQuote)) {
    scanpos() = tokstart();
    std::string t = scantext();
    int32_t n = int32_t(t.size());
    if (!emitcodeword(5) || !emitcodeword(n)) return;
    // The text is packed four bytes to a word and the last word is filled with zeros: "HELLO"
    // writes 5, 5 and two text words.
    for (int32_t i = 0; i < n; i += 4) {
      uint8_t w[4] = {};
      std::memcpy(w, t.data() + i, size_t(std::min(4, n - i)));
      if (!emitcodeword(int32_t(getu32(w)))) return;
    }
    return;
  }
  if (toktype() != kName) {
    setmsg(167);
    return;
  }
  uint32_t code = tokvalue();
  parseoperand();
  // Message 101 means that no symbol has this name, so loop names and built-in indexes are tried
  // only now, and a symbol of the same name hides them.
  if (msg() == 101) {
    setmsg(0);
    for (int32_t k = 1; k <= s.dimcount && k <= tWorkState::kMaxDims; ++k)
      if (s.dims[k - 1].name == code) {
        emitcodeword(6);
        emitcodeword(k - 1);
        return;
      }
    if (int32_t i = wordindex(code, builtinwords.indexes, 2)) {
      emitcodeword(7);
      emitcodeword(i - 1);
      return;
    }
    setmsg(101);
    return;
  }
  if (msg()) return;
  if (c.operandclass > 4 || c.operandclass == kClsSet || c.operandclass == kClsTable) {
    setmsg(168);
    return;
  }
  if (c.operandclass != kClsVariable) {
    setmsg(168);
    return;
  }
  int32_t e = c.foundentry;
  // The statement's dimension table stays; the descriptor opens its own.
  int32_t keepcount = s.dimcount;
  tWorkState::tDim keep[tWorkState::kMaxDims];
  std::memcpy(keep, s.dims, sizeof keep);
  s.dimcount = -1;
  int32_t at = s.codearea.fill;
  int32_t len = operanddesc(e);
  // The descriptor's dimension count must be taken before the statement's own count is put back
  // over it.
  int32_t nd = s.dimcount;
  s.dimcount = keepcount;
  std::memcpy(s.dims, keep, sizeof keep);
  if (msg()) return;
  if (int64_t(at) + len > s.codearea.top + 1) {
    setmsg(kErrCodeFull);
    return;
  }
  s.codearea.fill = at + len;
  int32_t save = scanpos();
  gettoken();
  if (!issym(cLParen)) {
    scanpos() = save;
    return;
  }
  int32_t keepcomma = sessionstate().commamode;
  sessionstate().commamode = 0;
  std::vector<int32_t> pairs;
  for (int32_t d = 0;; ++d) {
    gettoken();
    // This test comes before the stride word is touched, because a surplus subscript would reach
    // past the descriptor's dimensions.
    if (d >= nd) {
      setmsg(169);
      break;
    }
    // Word 1 of the descriptor is the offset and the strides start at word 2. A fixed element
    // moves its share into the offset and clears the stride: element 3 at stride 12 adds 24.
    int32_t* wd = s.codearea.word(at + 2 + d);
    int32_t stride = *wd;
    int32_t set = dictword(e + 7 + d);
    if (issym(cStar)) {
      // Left to be iterated.
    } else if (toktype() == kReal) {
      setmsg(171);
      break;
    } else if (toktype() == kInteger || toktype() == kName) {
      int32_t el = 0;
      uint32_t name = tokvalue();
      bool isname = toktype() == kName;
      int32_t loop = 0;
      if (isname)
        for (int32_t k = 1; k <= s.dimcount && k <= tWorkState::kMaxDims; ++k)
          if (s.dims[k - 1].name == name) loop = k;
      int32_t var = isname && !loop ? findsymbol(name, kClsVariable) : 0;
      if (loop) {
        if (loop - 1 >= nd) {
          setmsg(175);
          break;
        }
        *wd = 0;
        *s.codearea.word(at + 2 + loop - 1) += stride;
      } else if (var) {
        if (stride == 0) {
          setmsg(177);
          break;
        }
        int32_t save2 = scanpos();
        gettoken();
        // A variable may carry a loop name as its own subscript. Stride and variable entry then
        // share one negative word at that loop's dimension: stride 2 and entry 100 give -(2 *
        // 262144 + 100) = -524388.
        if (issym(cLParen)) {
          gettoken();
          if (toktype() != kName) {
            setmsg(173);
            break;
          }
          int32_t k2 = 0;
          for (int32_t k = 1; k <= s.dimcount && k <= tWorkState::kMaxDims; ++k)
            if (s.dims[k - 1].name == tokvalue()) k2 = k;
          if (!k2 || k2 - 1 >= nd) {
            setmsg(175);
            break;
          }
          gettoken();
          if (!issym(cRParen)) {
            setmsg(172);
            break;
          }
          *wd = 0;
          *s.codearea.word(at + 2 + k2 - 1) = -(stride * 262144 + var);
        } else {
          scanpos() = save2;
          *wd = 0;
          // A plain variable subscript is resolved through a pair kept until all subscripts are
          // read: entry 100 at stride 2 gives -3276800 and -128.
          pairs.push_back(-(var * 32768));
          pairs.push_back(-(stride * 64));
        }
      } else {
        if (set == 0) {
          setmsg(176);
          break;
        }
        scanpos() = tokstart();
        if (set > 0) {
          el = findelement(set, 0);
        } else {
          // A dimension without a set takes only whole numbers within its size: for -12 the range
          // is 1 to 12, and 13 gives message 241.
          gettoken();
          el = toktype() == kInteger ? int32_t(tokvalue()) : 0;
          if (el < 1 || el > -set) setmsg(241);
        }
        if (msg()) break;
        *s.codearea.word(at + 1) += (el - 1) * stride;
        *wd = 0;
      }
    } else {
      setmsg(170);
      break;
    }
    gettoken();
    // The list may close before all dimensions are named; the remaining ones keep their strides.
    if (issym(cRParen)) break;
    if (!issym(cComma)) {
      setmsg(172);
      break;
    }
  }
  sessionstate().commamode = keepcomma;
  // A field format may follow the subscripts as it follows a name.
  if (!msg()) formatsuffix();
  if (msg() || pairs.empty()) return;
  // Pairs go in front of the descriptor's end word.
  int32_t end = s.codearea.fill - 1;
  s.codearea.fill = end;
  for (int32_t p : pairs)
    if (!emitcodeword(p)) return;
  // A new zero closes the record, as the first pair took the place of the old end word.
  emitcodeword(0);
}

}  // namespace vendrika
