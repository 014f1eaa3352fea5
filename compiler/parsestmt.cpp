#include "compiler/parsestmt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/builtins.h"
#include "compiler/callfit.h"
#include "compiler/compstate.h"
#include "compiler/defstmt.h"
#include "compiler/expr.h"
#include "compiler/lists.h"
#include "compiler/lookup.h"
#include "compiler/recognise.h"
#include "compiler/scanuse.h"
#include "compiler/when.h"
#include "interp/areawords.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/outline.h"

namespace vendrika {

using namespace scan;

namespace {

// A grammar that runs this many words without ending is taken as malformed
// (it loops without reading the line).
constexpr int32_t kStepLimit = 1 << 20;

// The longest text a variable may hold: one transfer's bytes.
constexpr uint32_t kTextVarMax = 800;

tParseState& ps() { return inputstate().parse; }

struct tDigits {
  int32_t d[9];
  int32_t place() const { return d[0]; }
  int32_t field() const { return 8 * d[1] + d[2]; }
  int32_t kind() const { return d[6]; }
  int32_t param() const { return 8 * d[7] + d[8]; }
};

tDigits digits(int32_t w) {
  tDigits t{};
  for (int i = 0; i < 9; ++i) t.d[i] = (uint32_t(w) >> (3 * i)) & 7;
  return t;
}

int32_t countof(const tDigits& g) {
  if (g.kind() == 4) return 64 * g.d[3] + 8 * g.d[4] + g.d[5];
  if (g.d[3] == 2) return codeword(ps().base + 8 * g.d[4] + g.d[5]);
  int32_t n = 8 * g.d[4] + g.d[5];
  return g.d[3] ? -n : n;
}

// Grammar words that follow an instruction as its data.
int32_t datawords(const tDigits& g, int32_t n) {
  int32_t m = n > 0 ? n : 0;
  switch (g.kind()) {
    case 0:
      if (g.d[7] == 0) return g.d[8] == 0 ? m : g.d[8] == 1 ? 1 : 0;
      if (g.d[7] == 6 || g.d[7] == 7) return 2 * (g.d[8] + 8 * m);
      return 0;
    case 3:
    case 4:
      return g.d[8] == 1 || g.d[8] == 2 ? (m + 3) / 4 : 0;
    case 6:
      return m;
    default:
      return 0;
  }
}

// Index of the word that closes the keyword list starting at `start`.
int32_t listclose(int32_t start) {
  int32_t ip = start;
  for (int32_t guard = 0; guard < kStepLimit; ++guard) {
    int32_t w = grammarword(ip);
    if (msg()) return 0;
    if (w == 0 || w == 1) return ip;
    if (w < 0) {
      ++ip;
      continue;
    }
    tDigits g = digits(w);
    ip += 1 + datawords(g, countof(g));
  }
  setmsg(kErrGrammar);
  return 0;
}

// The clause of the list whose keyword is the name code, 0 for none.
int32_t listfind(int32_t start, uint32_t name) {
  int32_t ip = start;
  for (int32_t guard = 0; guard < kStepLimit; ++guard) {
    int32_t w = grammarword(ip);
    if (msg() || w == 0 || w == 1) return 0;
    if (w < 0) {
      if (uint32_t(-int64_t(w)) == name) return ip;
      ++ip;
      continue;
    }
    tDigits g = digits(w);
    ip += 1 + datawords(g, countof(g));
  }
  return 0;
}

// Ends a group: false when the grammar itself has ended.
bool endgroup() {
  tParseState& p = ps();
  if (p.depth == 0) return false;
  tParseFrame f = p.stack[--p.depth];
  if (f.parenreq) {
    gettoken();
    if (!issym(cRParen)) {
      setmsg(146);
      return false;
    }
  }
  p.ip = f.ip;
  p.base = f.base;
  p.liststart = f.liststart;
  p.inlist = f.inlist;
  p.deftaken = f.deftaken;
  p.paren = f.paren;
  return true;
}

void puttext(int32_t out, const std::string& t) {
  int32_t n = int32_t(t.size());
  if (!parseput(out, n)) return;
  for (int32_t i = 0; i < n; i += 4) {
    uint8_t w[4] = {};
    std::memcpy(w, t.data() + i, size_t(std::min(4, n - i)));
    if (!parseput(out + 1 + i / 4, int32_t(getu32(w)))) return;
  }
}

bool emitw(int32_t v) { return parseput(codearea().fill, v); }

bool emittext(const std::string& t) {
  int32_t n = int32_t(t.size());
  if (!emitw(n)) return false;
  for (int32_t i = 0; i < n; i += 4) {
    uint8_t w[4] = {};
    std::memcpy(w, t.data() + i, size_t(std::min(4, n - i)));
    if (!emitw(int32_t(getu32(w)))) return false;
  }
  return true;
}

struct tIterGroup {
  int32_t link;       // code index of the group's link word
  int32_t dimbase;    // its first dimension (1-based)
  int32_t outerbase;  // the dimension group it interrupts
};

// At a '(' of a mode-0 list: a parenthesised list of set names followed by
// '(' opens an iteration group over those sets. 1 when one was opened, 0
// when the '(' is an ordinary one (the scan is put back behind it), -1 on error.
int32_t itergroup(std::vector<tIterGroup>& groups) {
  int32_t behind = scanpos();
  std::vector<uint32_t> names;
  for (;;) {
    gettoken();
    if (toktype() != kName) break;
    names.push_back(tokvalue());
    gettoken();
    if (!issym(cComma)) break;
  }
  bool closed = !names.empty() && issym(cRParen);
  if (closed) gettoken();
  if (!closed || !issym(cLParen)) {
    scanpos() = behind;
    return 0;
  }
  std::vector<int32_t> sets;
  for (uint32_t n : names) {
    int32_t set = findsymbol(n, kClsSet);
    if (!set) {
      setmsg(128);
      return -1;
    }
    sets.push_back(set);
  }
  tWorkState& w = workstate();
  if (w.dimcount + int32_t(sets.size()) > tWorkState::kMaxDims) {
    setmsg(kErrTooManyDims);
    return -1;
  }
  tIterGroup g{codearea().fill, w.dimcount + 1, w.dimbase};
  if (!emitw(groups.empty() ? 0 : groups.back().link) || !emitw(int32_t(sets.size()))) return -1;
  for (size_t k = 0; k < sets.size(); ++k) {
    if (!emitw(sets[k])) return -1;
    auto& d = w.dims[w.dimcount++];
    d = {};
    d.set = sets[k];
    d.name = names[k];
  }
  w.dimbase = g.dimbase;
  groups.push_back(g);
  return 1;
}

// The parts of variable v: the chain from its word 4 through each part's
// own word 4. Only variable entries count, each once, at most kMaxParts.
constexpr int32_t kMaxParts = 4;
int32_t partsof(int32_t v, int32_t* parts) {
  int32_t n = 0;
  tArea& d = workstate().dictionary;
  for (int32_t p = v > 0 ? dictwordfrom0(v + 4) : 0; p >= kDictHead && d.holds(p, 7) && n < kMaxParts; p = dictwordfrom0(p + 4)) {
    if (p == v || std::find(parts, parts + n, p) != parts + n) break;
    if (dictwordfrom0(p + 6) < 0 || dictwordfrom0(p + 6) > tWorkState::kMaxDims || !d.holds(p + 7, dictwordfrom0(p + 6))) break;
    parts[n++] = p;
  }
  return n;
}

// One subscript group of part p behind its '(': the part's operand
// descriptor at the code fill, a given element (number or name of the
// dimension's set) added to its offset, '*' leaving the dimension to run.
bool partgroup(int32_t p) {
  tWorkState& s = workstate();
  int32_t keepcount = s.dimcount;
  tWorkState::tDim keep[tWorkState::kMaxDims];
  std::memcpy(keep, s.dims, sizeof keep);
  s.dimcount = -1;
  int32_t at = codearea().fill;
  int32_t len = operanddesc(p);
  int32_t nd = s.dimcount;
  s.dimcount = keepcount;
  std::memcpy(s.dims, keep, sizeof keep);
  if (msg()) return false;
  if (len < 3 || int64_t(at) + len > codearea().top) {
    setmsg(kErrGrammarCodeFull);
    return false;
  }
  codearea().fill = at + len;
  int32_t keepcomma = sessionstate().commamode;
  sessionstate().commamode = 0;
  for (int32_t d = 0;; ++d) {
    gettoken();
    if (d == 0 && issym(cRParen)) break;
    if (d >= nd) {
      setmsg(169);
      break;
    }
    if (issym(cStar)) {
      // Left to run over the dimension.
    } else if (toktype() == kInteger || toktype() == kName) {
      int32_t set = dictwordfrom0(p + 7 + d), el = 0;
      scanpos() = tokstart();
      if (set > 0) {
        el = findelement(set, 0);
      } else if (set < 0) {
        gettoken();
        el = toktype() == kInteger ? int32_t(tokvalue()) : 0;
        if (el < 1 || el > -set) setmsg(241);
      } else {
        setmsg(176);
      }
      if (msg()) break;
      int32_t stride = codearea().at(at + 2 + d);
      codearea().at(at + 1) += (el - 1) * stride;
      codearea().at(at + 2 + d) = 0;
    } else {
      setmsg(170);
      break;
    }
    gettoken();
    if (issym(cRParen)) break;
    if (!issym(cComma)) {
      setmsg(172);
      break;
    }
  }
  sessionstate().commamode = keepcomma;
  return !msg();
}

// Subscripts for the parts of the variable in the word before out: a count
// word, then per part in chain order its subscripted operand descriptor,
// or two 0 words for a part given no group: "((1, a) () (*))".
void partsubscripts(int32_t out) {
  gettoken();
  if (!issym(cLParen)) {
    setmsg(130);
    return;
  }
  int32_t parts[kMaxParts];
  int32_t n = partsof(codeword(out - 1), parts);
  int32_t start = codearea().fill;
  if (!emitw(0)) return;
  if (n == 0) return;  // a variable without parts: nothing more
  int32_t k = 0;
  for (; k < n; ++k) {
    int32_t save = scanpos();
    gettoken();
    if (!issym(cLParen)) {
      scanpos() = save;
      break;
    }
    if (!partgroup(parts[k])) return;
    codearea().at(start) += 1;
  }
  for (; k < n; ++k)
    if (!emitw(0) || !emitw(0)) return;
  gettoken();
  if (!issym(cRParen)) {
    setmsg(131);
    return;
  }
  int32_t len = codearea().fill - start;
  if (out != start) {
    if (out < kCodeHead || !codearea().holds(out, len) || out + len > codearea().top) {
      setmsg(kErrGrammarCodeFull);
      return;
    }
    std::memmove(codearea().word(out), codearea().word(start), size_t(len) * 4);
    codearea().fill = std::max(start, out + len);
  }
}

// An option list item "variable:K" with a one-letter keyword K where a
// field width would stand: -9, then what the item writes of the variable
// (1 its name and its text, 2 its name, no word: its text) and the entry.
// Returns false when the item is not of this form (nothing is written).
bool describeditem(int32_t at) {
  int32_t keep = scanpos();
  scanpos() = at;
  gettoken();
  int32_t v = toktype() == kName ? findsymbol(tokvalue(), kClsVariable) : 0;
  if (v && charat(scanpos()) == ':') {
    scanpos() += 1;
    gettoken();
    int32_t m = toktype() != kName                 ? -1
                : tokvalue() == names::describetext ? 0
                : tokvalue() == names::describeboth ? 1
                : tokvalue() == names::describename ? 2
                                                    : -1;
    if (m >= 0) {
      setmsg(0);
      if (emitw(-9) && (m == 0 || emitw(m))) emitw(v);
      return true;
    }
  }
  scanpos() = keep;
  return false;
}

// An option or argument list (mode 0, -1 or 2) as tagged words at the code
// fill, ended by a word 0.
void parseoptions(int32_t mode) {
  if (msg()) {
    setmsg(116);
    return;
  }
  int32_t nesting = 0;
  bool first = true;
  std::vector<tIterGroup> groups;
  // Groups still open after an error leave the dimension table as it was.
  struct Drop {
    std::vector<tIterGroup>& g;
    ~Drop() {
      if (!g.empty()) dropgroup(g[0].dimbase, g[0].outerbase);
    }
  } drop{groups};
  for (;;) {
    int32_t at = scanpos();
    gettoken();
    if (atend()) break;
    if (issym(cComma) && !first) continue;
    if (first && toktype() == kSymbol) {
      bool quote = issym(cApos) || issym(cQuote);
      if (issym(cComma)) {
        setmsg(119);
        return;
      }
      if (quote && mode != 0) {
        setmsg(118);
        return;
      }
      if (!quote && !issym(cLParen)) {
        setmsg(117);
        return;
      }
      if (quote) {
        // A list that begins with a quoted text is that text alone.
        scanpos() = tokstart();
        if (!emitw(-1) || !emittext(scantext())) return;
        emitw(0);
        return;
      }
    }
    first = false;
    if (issym(cApos) || issym(cQuote)) {
      scanpos() = tokstart();
      if (!emitw(-1) || !emittext(scantext())) return;
      continue;
    }
    if (issym(cSlash)) {
      if (!emitw(-2)) return;
      continue;
    }
    if (issym(cPlus)) {
      if (!emitw(-8)) return;
      continue;
    }
    if (issym(CH_DOLLAR)) {
      if (mode != 0) {
        setmsg(126);
        return;
      }
      if (!emitw(-3)) return;
      continue;
    }
    if (issym(cLParen) && mode == 0) {
      int32_t paren = tokstart();
      int32_t r = itergroup(groups);
      if (r < 0) return;
      if (r > 0) continue;
      scanpos() = paren;  // an ordinary '(': read it again
      gettoken();
    }
    if (issym(cLParen)) {
      if (mode == 2) {
        ++nesting;
        if (!emitw(-3)) return;
      }
      continue;
    }
    if (issym(cRParen)) continue;
    if (issym(cBackslash)) {
      gettoken();
      if (toktype() != kInteger) {
        setmsg(129);
        return;
      }
      if (!emitw(-6) || !emitw(int32_t(tokvalue()))) return;
      continue;
    }
    if (toktype() == kInteger || toktype() == kReal || issym(cMinus)) {
      if (mode != 2) {
        setmsg(122);
        return;
      }
      bool negative = issym(cMinus);
      if (negative) gettoken();
      if (toktype() != kInteger) {
        setmsg(122);
        return;
      }
      if (!emitw(-5) || !emitw(negative ? -int32_t(tokvalue()) : int32_t(tokvalue()))) return;
      continue;
    }
    if (toktype() != kName) {
      setmsg(123);
      return;
    }
    if (int32_t set = findsymbol(tokvalue(), kClsSet); set && charat(scanpos()) != ':') {
      if (!emitw(-7) || !emitw(set)) return;
      continue;
    }
    if (mode == -1) {
      parseoperand();
      if (msg()) return;
      if (compilestate().operandclass != kClsVariable) {
        setmsg(124);
        return;
      }
      if (!emitw(compilestate().foundentry) || !emitw(compilestate().formathint & 255)) return;
      continue;
    }
    scanpos() = at;
    compilestate().formathint = 0;
    int32_t itemfill = codearea().fill;
    parseargs();
    if (msg() == 109) {
      codearea().fill = itemfill;
      if (describeditem(at)) {
        if (msg()) return;
        continue;
      }
    }
    if (msg()) return;
    int32_t hint = compilestate().formathint;
    if (hint < -9 && !emitw(-1)) return;
    if (!emitw(hint)) return;
  }
  while (nesting-- > 0)
    if (!emitw(-4)) return;
  // The end of the line closes the iteration groups, innermost first.
  for (size_t k = groups.size(); k-- > 0;) {
    codearea().at(groups[k].link) = -4;
    if (!emitw(-5)) return;
    dropgroup(groups[k].dimbase, groups[k].outerbase);
  }
  groups.clear();
  emitw(0);
}

// One text item at out: a variable as -1 and its entry, or a counted text.
// Returns the index behind it, 0 on error.
int32_t textitem(int32_t out) {
  gettoken();
  if (atend() || issym(cRParen) || issym(cComma)) {
    setmsg(132);
    return 0;
  }
  if (toktype() == kName) {
    if (int32_t v = findsymbol(tokvalue(), kClsVariable)) {
      if (!parseput(out, -1) || !parseput(out + 1, v)) return 0;
      return out + 2;
    }
  }
  scanpos() = tokstart();
  std::string t = scantext();
  if (msg()) return 0;
  puttext(out, t);
  return msg() ? 0 : out + 1 + (int32_t(t.size()) + 3) / 4;
}

// Text items (n = 2 one, n = 3 a parenthesised list or one); n = 3 ends
// its list with a word 0.
void parsetextitems(int32_t n, int32_t out) {
  if (n == 2) {
    textitem(out);
    return;
  }
  int32_t at = scanpos();
  gettoken();
  bool paren = issym(cLParen);
  if (!paren) scanpos() = at;
  int32_t pos = out;
  for (bool first = true;; first = false) {
    if (paren) {
      at = scanpos();
      gettoken();
      if (issym(cRParen)) break;
      if (atend()) {
        setmsg(146);
        return;
      }
      if (!(issym(cComma) && !first)) scanpos() = at;
    }
    pos = textitem(pos);
    if (!pos) return;
    if (!paren) break;
  }
  parseput(pos, 0);
}

// Moves the words compiled from start to the code fill down (or up) to out,
// where the grammar wants them.
void placeat(int32_t out, int32_t start) {
  int32_t len = codearea().fill - start;
  if (out == start || len <= 0) return;
  if (out < 0 || !codearea().holds(out, len) || out + len > codearea().top) {
    setmsg(kErrGrammarCodeFull);
    return;
  }
  std::memmove(codearea().word(out), codearea().word(start), size_t(len) * 4);
  codearea().fill = std::max(start, out + len);
}

// The rows of a table statement, "(VARIABLE, 'TEXT', *, ...)": a variable
// as its entry and format word, a text as -1 and the counted text, * as -2
// (an empty row); a 0 word ends them.
void tablerows(int32_t out) {
  tCompState& c = compilestate();
  gettoken();
  if (!issym(cLParen)) {
    setmsg(145);
    return;
  }
  int32_t keep = sessionstate().commamode;
  sessionstate().commamode = 0;
  int32_t start = codearea().fill;
  for (bool first = true;; first = false) {
    gettoken();
    if (issym(cRParen)) break;
    if (atend()) {
      setmsg(146);
      break;
    }
    if (!first) {
      if (!issym(cComma)) {
        setmsg(146);
        break;
      }
      gettoken();
    }
    if (issym(cStar)) {
      if (!emitw(-2)) break;
    } else if (issym(cApos) || issym(cQuote)) {
      scanpos() = tokstart();
      std::string t = scantext();
      if (msg() || !emitw(-1) || !emittext(t)) break;
    } else if (toktype() == kName) {
      parseoperand();
      if (msg()) break;
      if (c.operandclass != kClsVariable || c.foundentry < 10) {
        setmsg(278);
        break;
      }
      if (!emitw(c.foundentry) || !emitw(c.formathint)) break;
    } else {
      setmsg(278);
      break;
    }
  }
  sessionstate().commamode = keep;
  if (msg() || !emitw(0)) return;
  placeat(out, start);
}

void parsenode(int32_t p, int32_t n, int32_t out) {
  switch (p) {
    case 11: {
      gettoken();
      if (!issym(cLParen)) {
        setmsg(134);
        return;
      }
      int32_t at = scanpos();
      char c = charat(at);
      scanpos() = at + 1;
      gettoken();
      if (!issym(cRParen)) {
        setmsg(146);
        return;
      }
      parseput(out, uint8_t(c));
      return;
    }
    case 13: {
      // A negative count (n + 64 in the grammar): the text may be left
      // out; a line that ends here gives the text of an empty quoted one
      // (a blank).
      bool optional = n < 0;
      if (optional) n = -n;
      if (n >= 2) {
        parsetextitems(n, out);
        return;
      }
      gettoken();
      bool quoted = issym(cApos) || issym(cQuote);
      if (optional && atend()) {
        puttext(out, " ");
        return;
      }
      if (atend() || (n == 0 && !quoted)) {
        setmsg(132);
        return;
      }
      scanpos() = tokstart();
      puttext(out, scantext());
      return;
    }
    case 12: case 32: case 34: {
      int32_t at = scanpos();
      gettoken();
      bool empty = atend();
      scanpos() = at;
      if (empty) {
        if (n) parseput(out, 0);
        else setmsg(133);
        return;
      }
      int32_t start = codearea().fill;
      // Commas separate the items: the lexer hands them over.
      int32_t keep = sessionstate().commamode;
      sessionstate().commamode = 0;
      parseoptions(p == 12 ? 0 : p == 32 ? -1 : 2);
      sessionstate().commamode = keep;
      if (msg()) return;
      placeat(out, start);
      return;
    }
    case 33:
      partsubscripts(out);
      return;
    case 35:
      tablerows(out);
      return;
    default: {
      int32_t start = codearea().fill;
      compilelist(p - 16, n);
      if (msg()) return;
      placeat(out, start);
      return;
    }
  }
}

// The value count of the variable record at rec, then an optional
// '= variable(subscripts)' whose values the record shares.
void valuecount(int32_t rec) {
  int32_t nd = codeword(rec + 6);
  if (nd < 0 || nd > tWorkState::kMaxDims || !codearea().holds(rec, 7 + nd)) {
    setmsg(kErrGrammar);
    return;
  }
  int64_t count = 1;
  for (int32_t k = 0; k < nd; ++k) {
    int32_t w = codeword(rec + 7 + k);
    count *= w < 0 ? -int64_t(w) : w > 0 ? dictwordfrom0(w + 1) : 1;
    if (count > 0x7fffffff) count = 0x7fffffff;
  }
  if (!parseput(rec + 1, int32_t(count))) return;
  int32_t at = scanpos();
  gettoken();
  if (!issym(cEquals)) {
    scanpos() = at;
    return;
  }
  gettoken();
  if (toktype() != kName) {
    setmsg(136);
    return;
  }
  int32_t v = findsymbol(tokvalue(), kClsVariable);
  if (!v) {
    setmsg(137);
    return;
  }
  int64_t index = dictwordfrom0(v + 3);
  at = scanpos();
  gettoken();
  if (issym(cLParen)) {
    // Subscripts from 1, the first dimension stepping fastest; one outside
    // its dimension would reach another variable's values.
    int32_t vd = std::clamp(dictwordfrom0(v + 6), 0, tWorkState::kMaxDims);
    int64_t stride = varwidth(v);
    int32_t keep = sessionstate().commamode;
    sessionstate().commamode = 0;
    for (int32_t k = 0;; ++k) {
      gettoken();
      int32_t extent = k < vd ? dimextent(dictwordfrom0(v + 7 + k)) : 0;
      if (toktype() != kInteger || int64_t(tokvalue()) < 1 || int64_t(tokvalue()) > extent) {
        setmsg(138);
        break;
      }
      index += (int64_t(tokvalue()) - 1) * stride;
      stride *= extent;
      at = scanpos();
      gettoken();
      if (issym(cRParen)) break;
      if (!issym(cComma)) scanpos() = at;
    }
    sessionstate().commamode = keep;
    if (msg()) return;
  } else {
    scanpos() = at;
  }
  parseput(rec + 3, int32_t(index));
}

// Storage of the parts of the variable in the output word: an optional range
// (first, last, step) that repeats each part, then per part a descriptor of
// its own values and the 5 words [descriptor, running offset, -part, size in
// words, width word (type width << 16 | format)]; n = 0 ends them with a 0.
void partstorage(int32_t n, int32_t out) {
  int32_t v = codeword(out);
  if (v < kDictHead || !workstate().dictionary.holds(v, 7)) {
    setmsg(137);
    return;
  }
  int64_t repeat = 1;
  if (n) {
    int32_t at = codearea().fill;
    compilelist(-1, 3);
    if (msg()) return;
    float first = std::bit_cast<float>(codearea().at(at)), last = std::bit_cast<float>(codearea().at(at + 1)),
          step = std::bit_cast<float>(codearea().at(at + 2));
    codearea().fill = at;
    double r = step != 0 ? std::floor((double(last) - first) / step) + 1 : 0;
    if (!(r >= 1 && r <= 65536)) {
      setmsg(285);
      return;
    }
    repeat = int64_t(r);
  }
  int32_t parts[kMaxParts];
  int32_t count = partsof(v, parts);
  int64_t offset = 0;
  int32_t pos = out + 1;
  for (int32_t k = 0; k < count; ++k) {
    int32_t p = parts[k], t = dictwordfrom0(p + 5);
    int32_t len = t > 0 && dictwordfrom0(t) > 0 ? dictwordfrom0(t) : 0;
    // A variable's word 1 counts its value words.
    int32_t wpv = len > 0 ? (len - 1) / 4 + 1 : 1;
    int64_t size = int64_t(std::max(dictwordfrom0(p + 1), wpv)) * repeat;
    int64_t values = size / wpv;
    if (size > 0x7fffffff || offset + size > 0x7fffffff) {
      setmsg(565);
      return;
    }
    tDescSpec spec;
    spec.kind = len > 0 ? 1 : 0;
    spec.length = len;
    int32_t desc = vardescnew(-int32_t(values), spec);
    if (!desc) return;
    int32_t width = t > 0 ? (dictwordfrom0(t + 1) << 16) | (dictwordfrom0(t + 2) & 0xffff) : 8 << 16;
    for (int32_t w : {desc, int32_t(offset), -p, int32_t(size), width})
      if (!parseput(pos++, w)) return;
    offset += size;
  }
  if (n == 0) parseput(pos, 0);
}

// A units record: n whole numbers (only their low byte reaches the units
// file, so each must be 0 to 255), then quoted texts to the end of the line,
// each a counted text with a 0 word behind it, and the 0 word that ends them.
// An empty text is refused: its length word would end the list.
void unitsrecord(int32_t n, int32_t out) {
  constexpr int32_t kErrUnitsRecord = 428;
  int32_t keep = sessionstate().commamode;
  sessionstate().commamode = 0;
  int32_t pos = out;
  for (int32_t k = 0; k < n && !msg(); ++k) {
    gettoken();
    if (k > 0 && issym(cComma)) gettoken();
    if (toktype() != kInteger || tokvalue() > 255) setmsg(kErrUnitsRecord);
    else parseput(pos++, int32_t(tokvalue()));
  }
  while (!msg()) {
    gettoken();
    if (issym(cComma)) gettoken();
    if (atend()) break;
    if (!issym(cApos) && !issym(cQuote)) {
      setmsg(132);
      break;
    }
    scanpos() = tokstart();
    std::string t = scantext();
    if (msg()) break;
    if (t.empty()) {
      setmsg(kErrUnitsRecord);
      break;
    }
    puttext(pos, t);
    pos += 1 + (int32_t(t.size()) + 3) / 4;
    parseput(pos++, 0);
  }
  if (!msg()) parseput(pos, 0);
  sessionstate().commamode = keep;
}

void parseaction(int32_t p, int32_t n, int32_t out) {
  switch (p) {
    case 0:
      partstorage(n, out);
      return;
    case 1:
      valuecount(out);
      return;
    case 2:
      ps().initat = out;
      return;
    case 3:
      return;
    case 4: {
      int32_t v = codeword(out - 1);
      if (v > 0 && workstate().dictionary.holds(v + 3) && workstate().dictionary.at(v + 3) != 0) setmsg(139);
      return;
    }
    case 5:
      for (int32_t i = codearea().fill; i < out; ++i)
        if (!parseput(i, 0)) return;
      return;
    case 6: {
      int32_t desc[3];
      scandatatype(desc);
      if (msg()) return;
      for (int32_t k = 0; k < 3; ++k)
        if (!parseput(out + k, desc[k])) return;
      if (codearea().fill < out + 3) codearea().fill = out + 3;
      return;
    }
    case 7:
      fitcallargs(out);
      return;
    case 8: {
      // "text LENGTH": a type record for a text of LENGTH bytes; a value
      // is moved whole, so it may not exceed what one transfer holds.
      gettoken();
      if (toktype() != kInteger) {
        setmsg(231);
        return;
      }
      if (tokvalue() < 1 || tokvalue() > kTextVarMax) {
        setmsg(kErrTextLength);
        return;
      }
      int32_t len = int32_t(tokvalue());
      for (int32_t k = 0; k < 3; ++k)
        if (!parseput(out + k, k < 2 ? len : 0)) return;
      if (codearea().fill < out + 3) codearea().fill = out + 3;
      return;
    }
    case 9: {
      // PAUSE [SECONDS]: a whole number behind the keyword is the pause
      // (0 none, negative until a key); without one it waits for a key.
      int32_t at = scanpos();
      gettoken();
      if (toktype() == kReal) {
        setmsg(271);
        return;
      }
      int32_t seconds = -1;
      if (toktype() == kInteger) seconds = int32_t(tokvalue());
      else scanpos() = at;
      parseput(out, seconds);
      return;
    }
    case 12:
      unitsrecord(n, out);
      return;
    default:
      setmsg(kErrGrammar);
      return;
  }
}

void parseecho(const tDigits& g, int32_t n, int32_t out, int32_t ip) {
  int32_t mode = g.d[8];
  if (mode == 1 || mode == 2) {
    std::string t;
    for (int32_t i = 0; i < n; ++i) {
      uint32_t w = uint32_t(grammarword(ip + 1 + i / 4));
      if (msg()) return;
      t += char((w >> (8 * (i % 4))) & 255);
    }
    addtext(t.data(), n, n);
  } else if (mode == 3) {
    std::string t = std::to_string(codeword(out));
    addtext(t.data(), int32_t(t.size()), int32_t(t.size()));
  } else if (mode == 4) {
    char name[16] = {};
    int32_t len = codename(name, uint32_t(codeword(out)));
    addtext(name, len, len);
  } else if (mode == 5) {
    int32_t at = codeword(out), len = codeword(at);
    if (len > 0 && codearea().holds(at + 1, (len + 3) / 4))
      addtext(reinterpret_cast<const char*>(codearea().word(at + 1)), len, len);
  }
  for (int32_t i = 0; i < g.d[7]; ++i) wrtline();
}

// One instruction; false when the parse stops (error or a wait).
bool instruction(int32_t w) {
  tParseState& p = ps();
  tDigits g = digits(w);
  int32_t n = countof(g);
  int32_t ip = p.ip;
  int32_t next = ip + 1 + datawords(g, n);
  int32_t f = g.field(), out = 0;
  switch (g.place()) {
    case 0:
      if (f && !parseput(codearea().fill, f)) return false;
      out = codearea().fill;
      break;
    case 1:
      out = p.base + f;
      break;
    case 2: {
      int32_t q = p.base + f;
      for (int32_t guard = 0; codeword(q) != 0; ++guard) {
        int32_t link = codeword(q);
        if (guard > codearea().words || link <= p.base || link >= codearea().fill) {
          setmsg(kErrGrammar);
          return false;
        }
        q = link;
      }
      int32_t at = codearea().fill;
      if (!parseput(q, at) || !parseput(at, 0)) return false;
      out = at + 1;
      break;
    }
    default:
      out = codearea().fill;
      if (!parseput(p.base + f, out)) return false;
      if (out < codearea().fill && out == p.base + f) out = codearea().fill;
      break;
  }
  p.ip = next;
  switch (g.kind()) {
    case 1:
      parsenode(g.param(), n, out);
      break;
    case 2:
      parseaction(g.param(), n, out);
      break;
    case 3:
    case 4:
      parseecho(g, n, out, ip);
      if (!msg() && g.d[8] == 2) {
        p.recovery = ip;
        p.recoverydepth = p.depth;
        p.recoverybase = p.base;
        p.recoveryparen = p.paren;
        p.active = 1;
        exprstate().resumestate = kResumeGrammar;
        return false;
      }
      break;
    case 5: {
      int32_t d7 = g.d[7], d8 = g.d[8];
      if (d7 >= 4) {
        d7 -= 4;
        d8 += 8;
      }
      if (d7 >= 2) {
        d7 -= 2;
        d8 = -d8;
      }
      bool equal = codeword(out) == d8;
      if ((equal && d7 == 1) || (!equal && d7 == 0)) p.ip = next + n;
      break;
    }
    case 6: {
      if (g.d[7]) {
        gettoken();
        if (!issym(cEquals)) {
          setmsg(141);
          break;
        }
      }
      if (g.d[7] == 2) {
        // A value of the data type the next grammar word names, numbered
        // like the candidates of a choice.
        uint32_t type = uint32_t(grammarword(ip + 1));
        if (msg()) return false;
        char name[40] = {};
        int32_t len = codename(name, type);
        for (int32_t k = 0; k < len; ++k) name[k] = char(std::tolower(uint8_t(name[k])));
        int32_t v = len > 0 ? findconstant(name, 1) : 0;
        if (!v) {
          setmsg(143);
          break;
        }
        parseput(out, v - 1 - g.d[8] + 1);
        break;
      }
      gettoken();
      if (toktype() != kName) {
        setmsg(142);
        break;
      }
      uint32_t name = tokvalue();
      int32_t value = 0;
      bool found = false, onlyprocedures = n > 0;
      for (int32_t k = 0; k < n && !found; ++k) {
        int32_t cand = grammarword(ip + 1 + k);
        if (msg()) return false;
        if (cand != kClsProcedure * 37) onlyprocedures = false;
        if (uint32_t(cand) == name) {
          value = k - g.d[8] + 1;
          found = true;
        } else if (cand > 0 && cand % 37 == 0 && cand / 37 <= 20) {
          if (int32_t e = findsymbol(name, cand / 37)) {
            value = e;
            found = true;
          }
        }
      }
      // A name where only a procedure may stand: the procedure is missing,
      // not a keyword.
      if (!found) setmsg(onlyprocedures ? kErrNoSuchProcedure : 143);
      else parseput(out, value);
      break;
    }
    case 7: {
      if (p.depth >= kGroupDepth) {
        setmsg(kErrGroupDepth);
        break;
      }
      int32_t parenreq = 0;
      if (g.d[7] == 1) {
        gettoken();
        if (!issym(cLParen)) {
          setmsg(145);
          break;
        }
        parenreq = 1;
      } else if (g.d[7]) {
        gettoken();
        if (!issym(cEquals)) {
          setmsg(141);
          break;
        }
      }
      int32_t start = grammarstart(n);
      if (!start) break;
      p.stack[p.depth++] = tParseFrame{next, p.base, p.liststart, p.inlist, p.deftaken, p.paren, parenreq};
      p.ip = start;
      p.base = out;
      p.inlist = 0;
      p.deftaken = 0;
      p.paren = 0;
      break;
    }
    default: {  // direct
      int32_t d8 = g.d[8];
      switch (g.d[7]) {
        case 0:
          for (int32_t k = 0; k < n && !msg(); ++k) {
            int32_t v = d8 == 0 ? grammarword(ip + 1 + k) : d8 == 1 ? grammarword(ip + 1) : 0;
            if (msg()) return false;
            parseput(out + k, v);
          }
          break;
        case 1: {
          int32_t at = scanpos();
          gettoken();
          p.paren = issym(cLParen);
          if (!p.paren) scanpos() = at;
          break;
        }
        case 2: {
          int32_t at = scanpos();
          gettoken();
          if (p.paren && issym(cRParen)) {
            p.paren = 0;
          } else if (atend()) {
            if (p.paren) setmsg(146);
          } else {
            scanpos() = at;
            p.ip = ip - n;
          }
          break;
        }
        case 3:
          for (int32_t k = 0; k < n && !msg(); ++k) parseput(out + k, codeword(p.base + d8 + k));
          break;
        case 4:
        case 5:
          for (int32_t k = 0; k < n && !msg(); ++k) parseput(out + k, g.d[7] == 4 ? d8 : -d8);
          break;
        default: {
          int32_t t = d8 + 8 * (n > 0 ? n : 0);
          // Both arrays of the tree must lie in the grammar.
          if (grammarword(ip + 2 * t) == 0 && msg()) return false;
          std::vector<int32_t> k(size_t(t) + 1), nodes(size_t(t) + 1);
          for (int32_t j = 1; j <= t; ++j) {
            k[size_t(j)] = grammarword(ip + j);
            nodes[size_t(j)] = grammarword(ip + t + j);
          }
          if (msg()) return false;
          int32_t stmt = walkstmttree(k.data(), nodes.data(), t);
          if (!msg()) parseput(out, stmt);
          break;
        }
      }
      break;
    }
  }
  return true;
}

}  // namespace

bool parseput(int32_t i, int32_t v) {
  tArea& c = codearea();
  if (i < kCodeHead || i >= c.top || !c.holds(i)) {
    setmsg(kErrGrammarCodeFull);
    return false;
  }
  c.at(i) = v;
  if (i >= c.fill) c.fill = i + 1;
  return true;
}

int32_t grammarword(int32_t j) {
  const uint8_t* d = langbody;
  if (d && langsize >= 24) {
    int32_t wa = geti16(d + 22);
    if (wa >= 4 && wa < langsize) {
      int32_t count = geti32(d + wa - 4);
      if (count > (langsize - wa) / 4) count = (langsize - wa) / 4;
      if (j >= 1 && j <= count) return geti32(d + wa + 4 * (j - 1));
    }
  }
  setmsg(kErrGrammar);
  return 0;
}

int32_t grammarstart(int32_t e) {
  if (e == 1 && langbody && langsize >= 28) e = geti16(langbody + 26);
  int32_t entries = grammarword(10);
  if (msg()) return 0;
  if (e < 1 || e == 10 || e > entries) {
    setmsg(kErrGrammar);
    return 0;
  }
  int32_t w = grammarword(e);
  if (msg()) return 0;
  if (w <= 0) {
    setmsg(kErrGrammar);
    return 0;
  }
  return w + 1;
}

void parsestmt(int32_t entry, int32_t base) {
  tParseState& p = ps();
  if (exprstate().resumestate == kResumeGrammar && p.active) {
    exprstate().resumestate = 0;
    p.active = 0;
  } else {
    int32_t start = grammarstart(entry);
    if (!start) return;
    p = tParseState{};
    p.entry = entry;
    p.ip = start;
    p.base = base;
  }
  for (int32_t steps = 0;; ++steps) {
    if (msg()) {
      if (msg() == 30 || !p.recovery) return;
      // A prompting echo asks for the item again.
      setmsg(0);
      p.ip = p.recovery;
      p.depth = p.recoverydepth;
      p.base = p.recoverybase;
      p.paren = p.recoveryparen;
      p.inlist = 0;
    }
    if (steps > kStepLimit) {
      setmsg(kErrGrammar);
      return;
    }
    int32_t w = grammarword(p.ip);
    if (msg()) {
      p.recovery = 0;
      return;
    }
    if (w <= 1) {
      if (!p.inlist) {
        if (w == 0) {
          if (!endgroup()) return;
          continue;
        }
        if (w == 1) {
          ++p.ip;
          continue;
        }
        p.inlist = 1;
        p.liststart = p.ip;
      }
      gettoken();
      if (atend() || issym(cRParen)) {
        if (!atend()) scanpos() = tokstart();
        int32_t close = listclose(p.liststart);
        if (msg()) return;
        p.inlist = 0;
        if (grammarword(close) == 0) {
          if (!endgroup()) return;
          continue;
        }
        p.ip = close + 1;
        continue;
      }
      int32_t hit = toktype() == kName ? listfind(p.liststart, tokvalue()) : 0;
      if (msg()) return;
      if (hit) {
        p.ip = hit + 1;
        continue;
      }
      scanpos() = tokstart();
      if (p.deftaken) {
        setmsg(140);
        continue;
      }
      p.deftaken = 1;
      p.ip = p.liststart + 1;
      continue;
    }
    if (!instruction(w)) {
      if (exprstate().resumestate == kResumeGrammar) return;
      if (!msg()) return;
      continue;
    }
  }
}

}  // namespace vendrika
