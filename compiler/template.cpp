/*
 * Matches the rest of a line against a template and writes the code the template asks for. A
 * template holds a pattern, descriptors of numbered arguments and emission blocks. runpattern
 * walks the pattern and compiles arguments into tagged records at the emit position; Emit then
 * builds the final code behind the records from literal bytes and record contents, and
 * matchtemplate slides it down over them. Scan position, emit position and message are shared with
 * the scanner and the expression compiler, so a failed alternative has to restore the first two
 * and clear the third.
 */
#include "compiler/template.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compstate.h"
#include "compiler/expr.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "compiler/when.h"
#include "compiler/scanuse.h"
#include "compiler/stmt.h"
#include "interp/catalog.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

using scan::scanpos;

// Counts the open matchtemplate calls. Every exit has to take its count back, or later statements
// would run out of depth.
int32_t gdepth = 0;

// A bounded view of a template.
struct Tpl {
  const uint8_t* p;
  int32_t size;
  bool wide;
  // An index outside the template reads as 0, which the pattern and the emission blocks both take
  // as their end.
  int32_t at(int32_t i) const { return i >= 0 && i < size ? p[i] : 0; }
  // A wide parameter is two bytes, low byte first and signed: 44, 1 reads as 300 and 255, 255 as
  // -1. A narrow one is a single byte from 0 to 255.
  int32_t param(int32_t i) const { return wide ? int32_t(int16_t(at(i) | at(i + 1) << 8)) : at(i); }
  int32_t pwidth() const { return wide ? 2 : 1; }
};

// Bytes an operation of the pattern takes.
int32_t oplen(const Tpl& t, int32_t pos) {
  switch (t.at(pos)) {
    // The length byte is one more than the number of characters: 5 stands for four characters, so
    // the whole operation takes 6 bytes.
    case 1: return 2 + (t.at(pos + 1) > 0 ? t.at(pos + 1) - 1 : 0);
    case 2: return 2;
    case 3: return 2 + t.pwidth();
    default: return 1;
  }
}

// The next separator or group close at this depth (or the end).
int32_t skipalt(const Tpl& t, int32_t pos) {
  int32_t depth = 0;
  while (pos < t.size) {
    int32_t op = t.at(pos);
    if (op == 0) return pos;
    if (op == 5) ++depth;
    if (op >= 6 && op <= 9) {
      // A close at depth 0 belongs to the group the search started in; a deeper one only ends a
      // group opened on the way.
      if (depth == 0) return pos;
      --depth;
    }
    if (op == 4 && depth == 0) return pos;
    pos += oplen(t, pos);
  }
  return t.size;
}

// The close of the group that the position stands in.
int32_t skipgroup(const Tpl& t, int32_t pos) {
  for (int32_t guard = 0; guard < t.size; ++guard) {
    pos = skipalt(t, pos);
    // A separator is stepped over, so the untried alternatives of a group that has matched are
    // passed by.
    if (t.at(pos) != 4) return pos;
    ++pos;
  }
  return t.size;
}

uint8_t* code() { return emitbytes(); }
int32_t& epos() { return compilestate().emitpos; }

// Moves the emit position and keeps the code fill in step, rounding bytes up to words: position 4
// gives emitbase + 1, position 5 gives emitbase + 2. Setting the position alone would leave the
// fill behind.
void setemitpos(int32_t p) {
  epos() = p;
  workstate().codearea.fill = workstate().emitbase + (p - 1) / 4 + 1;
}

// Only the scan position is put back; the token fields afterwards describe the token that was
// peeked at.
bool peekend() {
  int32_t save = scanpos();
  gettoken();
  bool end = scan::atend();
  scanpos() = save;
  return end;
}

bool matchnested(int32_t n);

// An expression argument. The expression compiler reads the token that
// ends the expression; the scan goes back to it, since the pattern's next
// keyword or argument starts there.
int32_t expression(int32_t wanted) {
  int32_t type = compileexpr(0, wanted);
  if (!msg()) scanpos() = scan::tokstart();
  return type;
}

// A variable of the wanted type as a reference: its value load taken back
// and its cell's address pushed instead, so that the callee can store
// into it. Anything that does not end in a load of that type (another
// type, an expression, a constant) is refused.
void reference(int32_t wanted) {
  int32_t save = scanpos();
  gettoken();
  scanpos() = save;
  if (scan::toktype() != TOK_NAME) {
    setmsg(kErrTplWrongClass);
    return;
  }
  int32_t start = epos();
  int32_t type = expression(wanted);
  if (msg()) return;
  int32_t len = epos() - start;
  const uint8_t* c = code() + start;
  bool load = false;
  int32_t back = 1;
  // The load must be the last operation. A text load has one more byte behind its operation, so
  // two bytes are taken back there and one for the other types. A result of another type is
  // refused before its bytes are looked at.
  if (type == wanted && len >= 2) {
    int32_t last = c[len - 1];
    if (wanted == kTypeText) {
      load = len >= 3 && c[len - 2] == op::LOADIDX;
      back = 2;
    } else if (wanted == kTypeReal) {
      load = last == 61;
    } else {
      load = last == 59 || last == 60 || (last >= 62 && last <= 65);
    }
  }
  if (!load) {
    setmsg(kErrTplWrongClass);
    return;
  }
  setemitpos(epos() - back);
  emitbyte(wanted == kTypeText ? 174 : 151);
}

// A keyword of the value class (a data type's handle) given by the
// parameter; failing that a control-type property, or a module variable
// whose values are keywords of that class.
void keywordargument(int32_t cls) {
  // The start is kept because each attempt reads from the same place, and a refusal must leave the
  // scan there as well.
  int32_t start = scanpos();
  int32_t v = cls > 0 ? classkeyword(uint32_t(cls)) : 0;
  if (!msg() && v) {
    emitbyte(op::KEYWORD);
    // Class and keyword share one word, class in the high half: class 3 with keyword 5 gives
    // 196613.
    emitword(int32_t(uint32_t(cls) * 65536u + uint32_t(v)));
    return;
  }
  // The failed keyword attempt may have left a message, which would make the next attempts look
  // failed too.
  setmsg(0);
  scanpos() = start;
  gettoken();
  if (scan::toktype() == TOK_NAME) {
    if (int32_t prop = findsymbol(scan::tokvalue(), kClsProperty)) {
      emitbyte(op::PROPERTY);
      emitword(prop);
      return;
    }
    tCompState& c = compilestate();
    parseoperand();
    if (!msg() && c.operandclass == kClsDataset) {
      int32_t len = 0;
      uint32_t h = uint32_t(c.foundentry);
      // A varinfo result of -7 marks a keyword variable here, and its length then carries the
      // class, which must be the wanted one.
      if (varinfo(h, c.foundvalue, &len) == -7 && len == cls) {
        emitbyte(op::MODVAR);
        emitword(c.foundvalue * 65536 + int32_t(h >> 14));
        return;
      }
    }
  }
  scanpos() = start;
  setmsg(kErrTplKeywordArg);
}

// Compiles one argument by its kind; msgno set on failure.
void argument(int32_t kind, int32_t param) {
  // Nothing is emitted for this kind, so its record has length 0. That still counts as present in
  // conditions, but not as an unused argument at the end.
  if (kind == 5 && param == 0) return;  // an empty argument
  if (peekend()) {
    setmsg(kErrTplLineEnds);
    return;
  }
  if (kind <= 2) {
    if (kind == 2 && param == 0) {
      std::string t = scan::scantext();
      if (msg()) return;
      emitbyte(op::TEXT);
      emitstring(t.data(), int32_t(t.size()));
      return;
    }
    if (kind == 1) {
      // Parameters are one above the type number, so 3 asks for type 2; 9 is the exception and
      // asks for type 1. The expression kinds below use the same rule.
      reference(param == 9 ? 1 : param - 1);
      return;
    }
    expression(param == 9 ? 1 : param - 1);
    return;
  }
  if (kind == 4) {
    keywordargument(param);
    return;
  }
  if (kind == 5) {
    if (param == 5) {
      gettoken();
      if (scan::toktype() != TOK_NAME) {
        setmsg(kErrTplNeedName);
        return;
      }
      emitbyte(op::INT);
      emitword(int32_t(scan::tokvalue()));
      return;
    }
    expression(param == 9 ? 1 : param - 1);
    return;
  }
  if (kind == 7) {
    matchnested(param);
    return;
  }
  // Kinds 6 and above take a name.
  gettoken();
  if (scan::toktype() != TOK_NAME) {
    setmsg(kErrTplNeedName);
    return;
  }
  uint32_t name = scan::tokvalue();
  if (param == 9) {
    // The word is scanned again from its first character because the spelling is wanted here, not
    // the name's code.
    scanpos() = scan::tokstart();
    char word[256];
    int32_t n = scanword(word, sizeof word) - 1;
    emitbyte(op::TEXT);
    emitstring(word, n > 0 ? n : 0);
    return;
  }
  if (param == 0) {
    // The name must be new: one already found in any class from 0 to 10 is refused, and otherwise
    // its code is emitted as an integer.
    for (int32_t c = 0; c <= 10; ++c)
      if (findsymbol(name, c)) {
        setmsg(kErrTplNameExists);
        return;
      }
    emitbyte(op::INT);
    emitword(int32_t(name));
    return;
  }
  if (param == 11) {
    int32_t e = findsymbol(name, kClsVariable);
    if (!e) {
      setmsg(kErrTplNoVariable);
      return;
    }
    tArea& d = workstate().dictionary;
    // The variable is accepted only while word 3 of its entry is 0.
    if (d.holds(e + 3) && d.at(e + 3) != 0) {
      setmsg(kErrTplHasValues);
      return;
    }
    emitbyte(op::SETPUSH);
    emitword(e);
    return;
  }
  if (param == 1 && scan::charat(scanpos()) == ':') {
    // FILE:SET imports the set from the file's bank.
    int32_t def = findsymbol(name, kClsFile);
    ++scanpos();
    gettoken();
    if (!def || scan::toktype() != TOK_NAME) {
      setmsg(kErrTplWrongClass);
      return;
    }
    dbimportset(def, int32_t(scan::tokvalue()), 0);
    if (msg()) return;
    emitbyte(op::SETPUSH);
    emitword(sessionstate().importpos);
    return;
  }
  int32_t e = param >= 1 && param <= 20 ? findsymbol(name, param) : 0;
  if (!e) {
    setmsg(kErrTplWrongClass);
    return;
  }
  // Above 11 the class travels with the entry in the low half of the word: entry 3 of class 12
  // gives 196620.
  if (param > 11) {
    emitbyte(170);
    emitword(e * 65536 + param);
  } else {
    emitbyte(op::SETPUSH);
    emitword(e);
  }
}

// Compiles argument number n (0 inline) into a record at the emit position.
void record(int32_t n, int32_t kind, int32_t param) {
  // A record is a tag of n + 1, a two-byte length and the argument's code. Tag 0 is kept for
  // consumed records, so an inline argument, number 0, gets tag 1. The length is filled in once
  // the code behind it is complete.
  int32_t at = epos();
  emitbyte(n + 1);
  emitbyte(0);
  emitbyte(0);
  if (msg()) return;
  argument(kind, param);
  if (msg()) return;
  int32_t len = epos() - at - 3;
  if (len > 0xffff) {
    setmsg(kErrCodeFull);
    return;
  }
  // The buffer address is asked for again here instead of being held across the compilation of the
  // argument.
  putu16(code() + at + 1, uint16_t(len));
}

// ---------------------------------------------------------------- emission

struct Emit {
  // Bounds of this template's own records. The emission grows from recend on, so searches never
  // run into it.
  int32_t recstart, recend;
  int32_t inserted = 0;

  // The first record of argument n still present, or -1.
  int32_t find(int32_t n) const {
    // The first match wins, so repeated arguments with the same number come out in the order they
    // were read, provided each is consumed.
    for (int32_t p = recstart; p + 3 <= recend;) {
      int32_t len = getu16(code() + p + 1);
      if (code()[p] == n + 1) return p;
      p += 3 + len;
    }
    return -1;
  }
  void append(const uint8_t* from, int32_t n) {
    if (n <= 0 || msg() || !emitroom(n)) return;
    std::memmove(code() + epos(), from, size_t(n));
    epos() += n;
  }
  // Copies the argument's code; false when it is not there.
  bool insert(int32_t n, bool consume) {
    int32_t r = find(n);
    if (r < 0) return false;
    int32_t len = getu16(code() + r + 1);
    // Copied out first, so append does not read from the buffer it is extending.
    std::vector<uint8_t> copy(code() + r + 3, code() + r + 3 + len);
    append(copy.data(), len);
    // Clearing the tag hides the record from find but leaves its length, so the walk can still
    // step over it.
    if (consume) code()[r] = 0;
    ++inserted;
    return true;
  }
  void word(int32_t w) {
    uint8_t b[4];
    putu32(b, uint32_t(w));
    append(b, 4);
  }
  // Runs the items of a block; mode 1 emit, 6 consume only, 7 keep.
  void items(const Tpl& t, int32_t pos, int32_t end, int32_t mode) {
    int32_t repeat = -1, passes = 0;
    bool took = false;
    while (pos < end && !msg()) {
      // A positive byte is a count of literal bytes to copy; 0 introduces an item whose kind is
      // the next byte.
      int32_t n = t.at(pos);
      if (n > 0) {
        if (mode != 6) {
          std::vector<uint8_t> lit(t.p + pos + 1, t.p + std::min(pos + 1 + n, end));
          append(lit.data(), int32_t(lit.size()));
        }
        pos += 1 + n;
        continue;
      }
      int32_t k = t.at(pos + 1);
      pos += 2;
      if (k == 1) {
        int32_t a = t.at(pos++);
        bool ok;
        if (mode == 6) {
          int32_t r = find(a);
          ok = r >= 0;
          if (ok) code()[r] = 0;
        } else {
          ok = insert(a, mode == 1);
        }
        if (ok) took = true;
        if (!ok) {
          // Outside a repeat a missing argument is an error. Inside one it is the normal way out:
          // the search below steps item by item to the 0, 3 pair, so that literal bytes are not
          // mistaken for it.
          if (repeat < 0) {
            setmsg(kErrTplMissingArg);
            return;
          }
          // Leaves the repeat: behind its end.
          int32_t q = pos;
          while (q + 1 < end && !(t.at(q) == 0 && t.at(q + 1) == 3)) q += t.at(q) > 0 ? 1 + t.at(q) : t.at(q + 1) == 1 || t.at(q + 1) == 6 ? 3 : 2;
          pos = q + 2;
          repeat = -1;
        }
      } else if (k == 2) {
        repeat = pos;
        passes = 0;
        took = false;
      } else if (k == 3) {
        // A pass that took nothing would never end.
        if (repeat >= 0 && took && ++passes < 65536) {
          pos = repeat;
          took = false;
        } else {
          repeat = -1;
        }
      } else if (k == 4) {
        if (mode != 6) {
          uint8_t b = uint8_t(compilestate().stmtx);
          append(&b, 1);
        }
      } else if (k == 5) {
        if (mode != 6) word(inserted);
        // The count starts again for the next list, even in mode 6, where the word itself is not
        // written.
        inserted = 0;
      } else if (k == 6) {
        uint8_t b[2] = {uint8_t(compilestate().interfacenumber), uint8_t(t.at(pos++))};
        if (mode != 6) append(b, 2);
      } else {
        // The remaining kinds write a small constant word: 7 gives 0, 8 gives 1.
        if (mode != 6) word(k - 7);
      }
    }
  }
  // Conditions: left to right, with negation, and/or and parentheses.
  bool cond(const Tpl& t, int32_t& pos, int32_t end) {
    bool value = true, first = true;
    // There is no precedence: "a or b and c" is worked out as (a or b) and c. Terms without a
    // joining byte before them start with "and", and an empty condition is true.
    int32_t join = 2;
    while (pos < end) {
      int32_t c = t.at(pos++);
      if (c == 5) break;
      if (c == 2 || c == 3) {
        join = c;
        continue;
      }
      bool neg = false;
      while (c == 1 && pos < end) {
        neg = !neg;
        c = t.at(pos++);
      }
      bool v;
      // Only records not yet consumed count as present, so a test placed behind the block that
      // uses an argument no longer sees it. The nested call moves the shared position past its
      // closing parenthesis.
      if (c == 0) v = find(t.at(pos++)) >= 0;
      else if (c == 4) v = cond(t, pos, end);
      else v = c >= 7;
      if (neg) v = !v;
      value = first ? v : join == 2 ? value && v : value || v;
      first = false;
    }
    return value;
  }
  void blocks(const Tpl& t, int32_t pos) {
    struct Level {
      // parent says whether the code around the condition is active, done whether one of its
      // branches has been taken. An inactive parent keeps every branch inside it inactive.
      bool parent, done;
    };
    std::vector<Level> stack;
    bool active = true;
    while (pos < t.size && !msg()) {
      int32_t b = t.at(pos);
      if (b == 0) break;
      if (b == 4 || b == 5) {
        if (stack.empty()) {
          setmsg(kErrTplBad);
          return;
        }
        if (b == 4) {
          // With a first condition that held, done is already set, so this branch stays inactive;
          // the closing 5 then restores the parent's state.
          active = stack.back().parent && !stack.back().done;
          stack.back().done = true;
        } else {
          active = stack.back().parent;
          stack.pop_back();
        }
        ++pos;
        continue;
      }
      // Blocks other than 4 and 5 carry a length byte, so a block that is not active can be
      // stepped over without reading its items.
      int32_t len = t.at(pos + 1);
      int32_t body = pos + 2, end = std::min(body + len, t.size);
      if (b == 1 || b == 6 || b == 7) {
        if (active) items(t, body, end, b);
      } else if (b == 2) {
        int32_t c = body;
        bool v = cond(t, c, end);
        stack.push_back({active, false});
        active = active && v;
        if (active) stack.back().done = true;
      } else if (b == 3) {
        if (stack.empty()) {
          setmsg(kErrTplBad);
          return;
        }
        int32_t c = body;
        bool v = cond(t, c, end);
        active = stack.back().parent && !stack.back().done && v;
        if (active) stack.back().done = true;
      } else {
        setmsg(kErrTplBad);
        return;
      }
      pos = end;
    }
  }
};

// ---------------------------------------------------------------- pattern

struct Group {
  int32_t open;         // position of the opening operation
  int32_t scan, emit;   // where the group (or this repetition) started
  // The state behind the last complete pass, or at the group's start before there is one. An
  // optional or repeated group falls back to it.
  int32_t goodscan, goodemit;
  int32_t count;
};

bool runpattern(const Tpl& t, int32_t descpos) {
  std::vector<Group> stack;
  // Stands in for a group when the stack is empty, so a failure at the outer level goes back to
  // the start of the pattern.
  Group top{1, scanpos(), epos(), scanpos(), epos(), 0};
  int32_t pending = 0, pendscan = 0, pendtok = 0;
  int32_t ndesc = t.at(descpos);
  int32_t dsize = 1 + t.pwidth();
  // Turns an error into a search for an alternative. The message and its place are kept as
  // pending, the message is cleared, scan and emission return to the start of the group or pass,
  // and the result is the next separator or close.
  auto fail = [&](int32_t pos) {
    if (!pending) {
      pending = msg();
      pendscan = scan::tokstart();
      pendtok = scan::tokstart();
    }
    setmsg(0);
    Group& g = stack.empty() ? top : stack.back();
    scanpos() = g.scan;
    setemitpos(g.emit);
    return skipalt(t, pos);
  };
  int32_t pos = 2;
  for (int32_t guard = 0; guard < 1000000; ++guard) {
    if (pos >= t.size) {
      setmsg(kErrTplBad);
      return false;
    }
    int32_t op = t.at(pos);
    switch (op) {
      case 0:
        // A failure that reaches the end found no alternative. The message and its place in the
        // line are put back, since the rewind had moved the scan.
        if (pending) {
          setmsg(pending);
          scanpos() = pendscan;
          sessionstate().tokstart = pendtok;
          return false;
        }
        return true;
      case 1: {
        int32_t len = t.at(pos + 1) - 1;
        gettoken();
        if (scan::atend()) setmsg(kErrTplKeywordEnds);
        else {
          // Characters are compared from the line itself, so a keyword may be shorter or longer
          // than the token found there. Only the line is lowered, so the template has to hold
          // lower case.
          int32_t s = scan::tokstart();
          for (int32_t i = 0; i < len && !msg(); ++i)
            if (std::tolower(uint8_t(scan::charat(s + i))) != t.at(pos + 2 + i)) setmsg(kErrTplKeyword);
          // A keyword ending in a letter or digit must not stop inside a longer word: "for" does
          // not match the start of "format".
          if (!msg() && len > 0 && std::isalnum(uint8_t(t.at(pos + 1 + len))) && std::isalnum(uint8_t(scan::charat(s + len))))
            setmsg(kErrTplKeywordPrefix);
          if (!msg()) scanpos() = s + len;
        }
        if (msg()) {
          pos = fail(pos);
          continue;
        }
        pos += oplen(t, pos);
        continue;
      }
      case 2: case 3: {
        int32_t n = 0, kind, param;
        if (op == 2) {
          n = t.at(pos + 1);
          if (n < 1 || n > ndesc) {
            setmsg(kErrTplBad);
            return false;
          }
          // Argument numbers start at 1. With narrow parameters and the descriptors at 20,
          // argument 3 is described at 20 + 1 + 2 * 2 = 25.
          int32_t d = descpos + 1 + (n - 1) * dsize;
          kind = t.at(d);
          param = t.param(d + 1);
        } else {
          kind = t.at(pos + 1);
          param = t.param(pos + 2);
        }
        record(n, kind, param);
        if (msg()) {
          // Another alternative cannot cure a malformed template or a full code area, so these two
          // end the match at once.
          if (msg() == kErrTplBad || msg() == kErrCodeFull) return false;
          pos = fail(pos);
          continue;
        }
        pos += oplen(t, pos);
        continue;
      }
      case 4:
        // With a failure pending, the next alternative is tried. Without one, the alternative just
        // read has matched and the rest are skipped, so the first match wins and a longer form
        // must stand before its own prefix.
        if (pending) {
          pending = 0;
          ++pos;
          continue;
        }
        if (stack.empty()) return true;
        pos = skipgroup(t, pos + 1);
        continue;
      case 5:
        stack.push_back({pos, scanpos(), epos(), scanpos(), epos(), 0});
        ++pos;
        continue;
      case 6: case 7: case 8: case 9: {
        if (stack.empty()) {
          setmsg(kErrTplBad);
          return false;
        }
        Group g = stack.back();
        stack.pop_back();
        if (pending) {
          // 6 and 7 may match nothing; 9 needs one complete pass, after which a failed pass only
          // ends the repetition. 8 always has to match.
          bool optional = op == 6 || op == 7 || (op == 9 && g.count > 0);
          if (optional) {
            pending = 0;
            scanpos() = g.goodscan;
            setemitpos(g.goodemit);
            ++pos;
            continue;
          }
          // A required group's failure belongs to the enclosing group.
          setmsg(pending);
          pending = 0;
          pos = fail(pos + 1);
          continue;
        }
        // Another pass needs progress in this one and something left on the line; without the
        // first test a group that matches nothing would repeat forever. Moving the good state up
        // lets a failed next pass keep what was read so far.
        if ((op == 7 || op == 9) && scanpos() != g.scan && !peekend()) {
          g.count++;
          g.scan = g.goodscan = scanpos();
          g.emit = g.goodemit = epos();
          stack.push_back(g);
          pos = g.open + 1;
          continue;
        }
        ++pos;
        continue;
      }
      default:
        setmsg(kErrTplBad);
        return false;
    }
  }
  setmsg(kErrTplBad);
  return false;
}

bool matchnested(int32_t n) {
  int32_t size = 0;
  const uint8_t* p = syntaxtemplate(n, &size);
  if (!p) {
    setmsg(kErrTplBad);
    return false;
  }
  return matchtemplate(p, size, false);
}

}  // namespace

const uint8_t* syntaxtemplate(int32_t n, int32_t* size) {
  if (curcomp && compilestate().templateaddr) {
    uint32_t a = compilestate().templateaddr;
    // An interface template lies in a module area; its length is bounded
    // by what the arena holds.
    uint32_t room = arenatop() > a ? arenatop() - a : 0;
    *size = int32_t(room > 65535 ? 65535 : room);
    return rtcheck<uint8_t>(a, 4);
  }
  if (!langbody || n < 0) return nullptr;
  // Table 30 holds two-byte offsets into table 10, with their count in the two bytes before it. n
  // starts at 0. The size returned is what remains of the language body, a bound and not the
  // template's own length.
  const uint8_t* index = langtable(30);
  const uint8_t* base = langtable(10);
  if (!index || !base || index < langbody + 2) return nullptr;
  int32_t count = geti16(index - 2);
  if (n >= count) return nullptr;
  const uint8_t* p = base + geti16(index + 2 * n);
  if (p < langbody || p >= langbody + langsize) return nullptr;
  *size = int32_t(langbody + langsize - p);
  return p;
}

bool matchtemplate(const uint8_t* p, int32_t size, bool wide) {
  if (++gdepth > kTemplateDepth) {
    --gdepth;
    setmsg(kErrTplBad);
    return false;
  }
  Tpl t{p, size, wide};
  // The first two bytes give the position of the descriptors; the pattern starts at 2. A value of
  // 1 means there is no pattern, and the emission starts at 2 instead.
  int32_t a = int32_t(int16_t(t.at(0) | t.at(1) << 8));
  if (a < 1 || a >= size) {
    --gdepth;
    setmsg(kErrTplBad);
    return false;
  }
  Emit e;
  // For a nested template this lies behind the outer record's header, so the finished code becomes
  // that record's contents.
  e.recstart = epos();
  bool ok = a == 1 ? true : runpattern(t, a);
  if (ok) {
    int32_t desc = a == 1 ? 0 : t.at(a);
    // With the descriptors at 12, two of them and narrow parameters, the emission starts at 12 + 1
    // + 4 + 2 = 19.
    int32_t emission = a == 1 ? 2 : a + 1 + desc * (1 + t.pwidth()) + 2;
    e.recend = epos();
    e.blocks(t, emission);
    if (!msg()) {
      // Every argument given must have been used.
      for (int32_t r = e.recstart; r + 3 <= e.recend; r += 3 + getu16(code() + r + 1))
        if (code()[r] != 0 && getu16(code() + r + 1) > 0) setmsg(kErrTplUnusedArg);
    }
    if (!msg()) {
      int32_t len = epos() - e.recend;
      // The ranges can overlap, hence memmove. Records from 10 to 40 and code up to 60 leave 20
      // bytes at 10 and the emit position at 30.
      std::memmove(code() + e.recstart, code() + e.recend, size_t(len));
      setemitpos(e.recstart + len);
    }
  }
  --gdepth;
  return ok && !msg();
}

void matchstatement(int32_t y) {
  int32_t size = 0;
  // Statement numbers start at 1, template indexes at 0.
  const uint8_t* t = syntaxtemplate(y - 1, &size);
  bool wide = curcomp && compilestate().templateaddr != 0;
  if (!t) {
    setmsg(kErrTplBad);
  } else if (emitcodeword(kJobExpression)) {
    emitbegin();
    if (matchtemplate(t, size, wide)) {
      emitbyte(op::END);
      // The match alone does not prove that the line was used up, so anything left behind it is an
      // error.
      if (!msg() && !peekend()) setmsg(kErrTplTrailing);
    }
  }
  // Cleared after failures too, or the next statement would be matched against this interface
  // template.
  if (curcomp) compilestate().templateaddr = 0;
}

}  // namespace vendrika
