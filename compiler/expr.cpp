/*
 * Compiles an expression from the scanner into byte code in the code area. compileexpr keeps the
 * operators that wait for their right side, and calls compileoperand, which emits one operand and
 * returns the operator behind it; variables go through xlatname and xlatvarref, element names
 * through findelement. Types, conversions, operators and functions are read from the tables of the
 * language description. The emit position, the scan position and the index groups in dims are
 * shared state, and emitbegin must come before the first emit. Once a message is set, the emit
 * functions that append code do nothing.
 */
#include "compiler/expr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "compiler/builtins.h"
#include "compiler/compstate.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "compiler/scanuse.h"
#include "compiler/when.h"
#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/workarea.h"

namespace vendrika {

using namespace scan;

namespace {

// A table of the language description by its entry number, or null.
const uint8_t* langtable(int32_t n) {
  // The directory is a row of 2-byte offsets, so entry 4 needs at least 10 bytes. An offset of 0
  // or past the end counts as no table.
  if (!langbody || langsize < 2 * n + 2) return nullptr;
  int32_t off = geti16(langbody + 2 * n);
  if (off <= 0 || off >= langsize) return nullptr;
  return langbody + off;
}

bool inlang(const uint8_t* p, int32_t n) {
  return langbody && p >= langbody && p + n <= langbody + langsize;
}

// Number of value types.
int32_t ntypes() {
  const uint8_t* c = langtable(1);
  return c ? c[0] : 0;
}

int32_t convcell(int32_t a, int32_t b) {
  const uint8_t* c = langtable(1);
  int32_t t = c ? c[0] : 0;
  if (a < 0 || b < 0 || a >= t || b >= t || !inlang(c, 1 + t + t * t)) return 255;
  // Table 1 holds the type count t, then t fallback types, then a t by t grid of conversions. With
  // t = 7, going from 2 to 3 reads byte 1 + 7 + 14 + 3 = 25. 255 means no direct way, which is
  // also the answer for types out of range.
  return c[1 + t + a * t + b];
}

// An operator: its value bytes and the table whose cells it indexes.
struct tOper {
  // In the record, byte 0 is the level, byte 1 is 1 for a unary operator, byte 2 is an extra code
  // byte or 0, and byte 3 is the row in the cell table.
  const uint8_t* rec = nullptr;
  const uint8_t* table = nullptr;
};

tOper matchoperator(int32_t entry) {
  const uint8_t* t = langtable(entry);
  if (!t || !inlang(t, 3)) return {};
  // The operator words start behind the table's first two bytes, which hold the offset of its
  // cells.
  if (int32_t off = matchin(t + 2, size_t(langsize - (t + 2 - langbody)))) {
    if (!inlang(t + 2 + off, 4)) return {};
    return {t + 2 + off, t};
  }
  return {};
}

// The 2-byte cell of an operator for the given types; null when out of the table.
const uint8_t* opcell(const tOper& o, int32_t left, int32_t right) {
  int32_t t = ntypes();
  int32_t cells = geti16(o.table);
  int32_t row = o.rec[3];
  // A unary operator has one cell per operand type, a binary one a cell per pair. With t = 7, row
  // 1, right 2 and left 3, the index is (7 + 2) * 7 + 3 = 66, which is byte 132 of the cells.
  int32_t idx = o.rec[1] == 1 ? row * t + right : (row * t + right) * t + left;
  const uint8_t* p = o.table + cells + 2 * idx;
  return inlang(p, 2) ? p : nullptr;
}

// The operator record last returned by compileoperand and its table.
const uint8_t* lasttable = nullptr;

// The innermost group: entries dimbase..dimcount (1-based).
bool groupempty() { return workstate().dimcount < workstate().dimbase; }

// Returns the type reached, or -1 with the message set. The steps are collected first, so a
// conversion that fails emits nothing.
int32_t emitconversion(int32_t from, int32_t to) {
  if (from == to) return to;
  std::vector<uint8_t> seq;
  xlatpath(from, to, seq);
  if (msg()) return -1;
  for (uint8_t b : seq) emitbyte(b);
  return msg() ? -1 : to;
}

}  // namespace

uint8_t* emitbytes() { return reinterpret_cast<uint8_t*>(workstate().codearea.word(workstate().emitbase)); }

void emitbegin() {
  // Bytes are counted from the word before the free one, so position 4 is the first byte of the
  // first free word.
  workstate().emitbase = workstate().codearea.fill - 1;
  compilestate().emitpos = 4;
}

bool emitroom(int32_t n) {
  tWorkState& s = workstate();
  // Sets fill to the word behind the last byte used. With base 10 and position 4, one byte gives
  // 10 + 1 + 1 = 12 and five bytes give 13.
  int64_t fill = int64_t(s.emitbase) + (int64_t(compilestate().emitpos) + n - 1) / 4 + 1;
  if (fill > s.codearea.top + 1) {
    setmsg(kErrCodeFull);
    return false;
  }
  s.codearea.fill = int32_t(fill);
  return true;
}

void emitbyte(int32_t b) {
  // Doing nothing after an error lets callers emit several items and test msg() once.
  if (msg() || !emitroom(1)) return;
  emitbytes()[compilestate().emitpos++] = uint8_t(b);
}

void emitword(int32_t w) {
  if (msg() || !emitroom(4)) return;
  putu32(emitbytes() + compilestate().emitpos, uint32_t(w));
  compilestate().emitpos += 4;
}

void emitstring(const char* text, int32_t n) {
  if (msg()) return;
  // The length goes into one byte in front of the text.
  if (n < 0 || n > 255) {
    setmsg(kErrTextTooLong);
    return;
  }
  if (!emitroom(1 + n)) return;
  uint8_t* b = emitbytes() + compilestate().emitpos;
  b[0] = uint8_t(n);
  std::memcpy(b + 1, text, size_t(n));
  compilestate().emitpos += 1 + n;
}

void emitpatch(int32_t pos, int32_t w) {
  // A position outside the bytes already emitted is ignored.
  if (pos < 4 || pos + 4 > compilestate().emitpos) return;
  putu32(emitbytes() + pos, uint32_t(w));
}

// Opens a gap of n bytes at positions[index] and keeps the recorded positions valid. With
// positions 9 and 14, inserting one byte at the first gives 10 and 15. The entry at index moves
// past the new bytes, so a second conversion of the same operand runs after the first.
void emitinsert(const uint8_t* bytes, int32_t n, int32_t* positions, int32_t index, int32_t count) {
  if (msg() || n <= 0) return;
  int32_t at = positions[index];
  if (at < 4 || at > compilestate().emitpos || !emitroom(n)) {
    if (!msg()) setmsg(kErrCodeFull);
    return;
  }
  uint8_t* b = emitbytes();
  // The ranges overlap, hence memmove; emitroom has claimed the space beforehand.
  std::memmove(b + at + n, b + at, size_t(compilestate().emitpos - at));
  std::memcpy(b + at, bytes, size_t(n));
  compilestate().emitpos += n;
  for (int32_t i = 0; i < count; ++i)
    if (i != index && positions[i] > at) positions[i] += n;
  positions[index] += n;
  // Placeholders still to be patched move with the code.
  tWorkState& s = workstate();
  for (int32_t k = 0; k < std::min(s.dimcount, int32_t(tWorkState::kMaxDims)); ++k)
    if (s.dims[k].patch > at) s.dims[k].patch += n;
}

// Appends the code bytes that lead from type a to type b. With no direct conversion it steps to
// a's fallback type and tries again from there.
int32_t xlatpath(int32_t a, int32_t b, std::vector<uint8_t>& seq) {
  const uint8_t* c = langtable(1);
  int32_t t = c ? c[0] : 0;
  if (a < 0 || b < 0 || a >= t || b >= t) {
    setmsg(kErrBadTable);
    return 255;
  }
  int32_t cell = convcell(a, b);
  // Each fallback step must reach a new type: at most t of them.
  for (int32_t steps = 0; cell == 255; ++steps) {
    int32_t n = c[1 + a];
    int32_t via = convcell(a, n);
    // Stops on a table that leads in a circle, to an unknown type or to a step with no conversion.
    if (steps >= t || n == a || n >= t || via == 255) {
      setmsg(kErrBadTable);
      return 255;
    }
    // A cell of 0 means that the value can stay as it is, so no byte is needed.
    if (via) seq.push_back(uint8_t(via));
    a = n;
    cell = convcell(a, b);
  }
  if (cell == 0) return 0;
  // This conversion takes its format from a word pushed just before it, the one that xlatname
  // noted from the first number variable.
  if (cell == op::REALTOTEXT) {
    seq.push_back(op::INT);
    uint8_t w[4];
    putu32(w, uint32_t(compilestate().formathint));
    seq.insert(seq.end(), w, w + 4);
  }
  seq.push_back(uint8_t(cell));
  return cell;
}

// One slot per level holds an operator whose right side is still to come; higher levels bind
// tighter. If + has level 2 and * level 3, then in a + b * c the * leaves + waiting, and the end
// of the expression applies * first, then +. Equal levels apply from left to right. A negative
// wanted leaves the type unconverted.
int32_t compileexpr(int32_t setcontext, int32_t wanted) {
  struct tLevel {
    tOper op;
    int32_t ltype = 0;
  } lv[6];
  // Where the code of each waiting operator's left operand ends; a later conversion of that
  // operand is inserted there.
  int32_t pos[6] = {};
  // What the last operand offers as context for the next one, so that a value behind a variable
  // can be read as one of its set's elements or keywords. A context given by the caller goes
  // first.
  int32_t prevset = 0;
  int32_t type = 0;
  int32_t t = ntypes();
  if (t <= 0) {
    setmsg(kErrBadTable);
    return -1;
  }
  for (;;) {
    int32_t outset = 0;
    const uint8_t* rec = compileoperand(setcontext ? setcontext : prevset, &type, wanted, &outset);
    if (msg()) return -1;
    tOper next{rec, lasttable};
    prevset = outset;
    // A prefix operator comes back before its operand is compiled, so no waiting operator has its
    // right side yet.
    bool prefix = rec && rec[1] == 1 && lasttable == langtable(2);
    int32_t p = rec ? std::min<int32_t>(rec[0], 5) : 0;
    // Operators apply left to right when precedence is off; a prefix
    // operator keeps its level, since nothing stands before it yet.
    if (rec && !compilestate().precedence && !prefix) p = 0;
    if (!prefix) {
      for (int32_t l = 5; l >= p; --l) {
        if (!lv[l].op.rec) continue;
        tOper& o = lv[l].op;
        bool unary = o.rec[1] == 1;
        // Each round either emits the operation or converts an operand and looks again. The guard
        // bounds the rounds should the table never settle.
        for (int32_t guard = 0;; ++guard) {
          const uint8_t* cell = opcell(o, lv[l].ltype, type);
          if (!cell || guard > 2 * t) {
            setmsg(kErrBadTable);
            return -1;
          }
          // A cell's first byte is 255 for types that do not fit, 0 for a conversion, or else the
          // operation to emit, with the result type in the second byte.
          if (cell[0] == 255) {
            setmsg(unary ? 245 : 246);
            return -1;
          }
          if (cell[0] != 0) {
            emitbyte(cell[0]);
            if (o.rec[2]) emitbyte(o.rec[2]);
            type = cell[1];
            break;
          }
          if (unary) {
            // A cell that asks for the type it already has would loop.
            if (cell[1] == type || cell[1] >= t) {
              setmsg(kErrBadTable);
              return -1;
            }
            type = emitconversion(type, cell[1]);
          } else {
            // For a binary operator the byte packs both target types: with t = 7, 23 means left 23
            // % 7 = 2 and right 23 / 7 = 3.
            int32_t lt = cell[1] % t, rt = cell[1] / t;
            if ((lt == lv[l].ltype && rt == type) || rt >= t) {
              setmsg(kErrBadTable);
              return -1;
            }
            if (lt != lv[l].ltype) {
              std::vector<uint8_t> seq;
              xlatpath(lv[l].ltype, lt, seq);
              if (msg()) return -1;
              // The right operand's code already follows the left one's, so the left conversion
              // has to go in between. The right one can simply be appended.
              emitinsert(seq.data(), int32_t(seq.size()), pos, l, 6);
              lv[l].ltype = lt;
            }
            if (rt != type) type = emitconversion(type, rt);
          }
          if (msg()) return -1;
        }
        if (msg()) return -1;
        lv[l].op = {};
      }
    }
    if (!rec) {
      if (wanted >= 0 && type != wanted) emitconversion(type, wanted);
      return msg() ? -1 : type;
    }
    if (lv[p].op.rec) {
      // Only a second prefix operator in a row can find its level taken.
      setmsg(245);
      return -1;
    }
    lv[p] = {next, type};
    pos[p] = compilestate().emitpos;
    for (int32_t l = p + 1; l < 6; ++l) lv[l].op = {};
  }
}

int32_t xlatparen(int32_t setcontext, int32_t wanted) {
  gettoken();
  if (!issym(cLParen)) {
    setmsg(247);
    return -1;
  }
  // Restored afterwards because compiling the inner expression may leave the comma mode changed.
  int32_t keep = sessionstate().commamode;
  int32_t t = compileexpr(setcontext, wanted);
  sessionstate().commamode = keep;
  if (msg()) return -1;
  // The inner expression has already read the token that stopped it, so the ')' is tested without
  // fetching another.
  if (!issym(cRParen)) {
    setmsg(146);
    return -1;
  }
  return t;
}

int32_t vartype(int32_t entry, int32_t* ctx, int32_t* width) {
  *width = 1;
  // Without a usable type descriptor the variable counts as a one-word real.
  int32_t t = dictword(entry + 5);
  if (t <= 0 || !dictholds(t, 3)) return kTypeReal;
  int32_t k = dictarea().at(t);
  // A positive kind is a text length in characters, four to a word: 10 characters take (10 - 1) /
  // 4 + 1 = 3 words.
  if (k > 0) {
    *width = (k - 1) / 4 + 1;
    return kTypeText;
  }
  int32_t w2 = dictarea().at(t + 2);
  switch (k) {
    case 0: return kTypeReal;
    case -1:
      // A positive context is a set whose elements may be named; a negative one, as for kind -7,
      // is a value class with keywords.
      if (w2 > 10) *ctx = w2;
      return kTypeInteger;
    case -7:
      *ctx = -w2;
      return kTypeInteger;
    case -2: return kTypeCode;
    case -3: return kTypeMoney;
    case -4: return kTypeDate;
    case -5: return kTypeReal;
    case -15: return kTypeText;
    default:
      if (k <= -6 && k >= -14) return kTypeInteger;
      return -1;
  }
}

// Type of a module variable or member from its descriptor kind and length.
static int32_t modtype(int32_t kind, int32_t len, int32_t* ctx, int32_t* width) {
  *width = 1;
  if (kind > 0) {
    *width = (kind - 1) / 4 + 1;
    return kTypeText;
  }
  (void)len;
  switch (kind) {
    case 0: return kTypeReal;
    case -1: case -13: return kTypeInteger;
    case -7: *ctx = -len; return kTypeInteger;
    case -2: return kTypeCode;
    case -3: return kTypeMoney;
    case -4: return kTypeDate;
    case -5: return kTypeReal;
    case -15: return kTypeText;
    default:
      if (kind <= -6 && kind >= -14) return kTypeInteger;
      return -1;
  }
}

// Emits the reference to the name found by parseoperand and returns its type; the caller adds the
// load. A flag of 1 selects LOADREF there and 0 selects LOADIDX, so each branch must set it to
// suit what it emitted.
int32_t xlatname(int32_t* flag, int32_t* outset, int32_t* width) {
  tCompState& c = compilestate();
  *flag = 0;
  *width = 1;
  int32_t ctx = 0;
  int32_t type = -1;
  switch (c.operandclass) {
    case kClsBuiltin:
      if (c.foundentry == 5) {
        setmsg(247);
        return -1;
      }
      emitbyte(op::IMMEDIATE);
      // Puts 7 in the top four bits and the entry below: entry 3 becomes 0x70000003.
      emitword(int32_t(7u << 28 | uint32_t(c.foundentry)));
      *flag = 1;
      type = kTypeReal;
      break;
    case kClsSet:
      emitbyte(op::IMMEDIATE);
      emitword(int32_t(7u << 28 | uint32_t(c.foundvalue)));
      *flag = 1;
      type = kTypeElement;
      break;
    case kClsDataset: {
      uint32_t h = uint32_t(c.foundentry);
      int32_t len = 0;
      int32_t kind = varinfo(h, c.foundvalue, &len);
      emitbyte(op::MODVAR);
      // The member number goes into the upper 16 bits and the handle, shifted right by 14, into
      // the lower ones.
      emitword(c.foundvalue * 65536 + int32_t(h >> 14));
      type = modtype(kind, len, &ctx, width);
      if (kind == -13) emitbyte(op::MODVARREF);
      break;
    }
    case kClsProperty: {
      emitbyte(op::PROPERTY);
      emitword(c.foundentry);
      int32_t kind = inlang(langbody + c.foundentry, 2) ? geti16(langbody + c.foundentry) : 0;
      if (kind == 3) {
        type = kTypeText;
      } else {
        if (kind > 3) ctx = -kind;
        type = kTypeInteger;
      }
      break;
    }
    case kClsOperation: {
      // MEMBER takes the place of a MODVARREF that ended the code so far. The first test makes
      // sure that there is a byte to look at.
      if (c.emitpos > 4 && emitbytes()[c.emitpos - 1] == op::MODVARREF) --c.emitpos;
      emitbyte(op::MEMBER);
      emitword(c.foundvalue * 65536 + int32_t(uint32_t(c.foundentry) >> 14));
      type = kTypeInteger;
      break;
    }
    case kClsVariable:
    case kClsVariable2: {
      int32_t e = c.foundentry;
      type = vartype(e, &ctx, width);
      if (type < 0) {
        setmsg(250);
        return -1;
      }
      // A number variable's own format word serves its conversions.
      int32_t t = dictword(e + 5);
      // The first number variable in the expression decides. One is added so that 0 can keep
      // meaning "none yet".
      if (c.formathint == 0 && t > 0 && dictholds(t, 3) && dictarea().at(t) == 0) c.formathint = dictarea().at(t + 2) + 1;
      // Looks one token ahead for a '(' and goes back, because xlatvarref reads the parenthesis
      // itself.
      int32_t save = scanpos();
      gettoken();
      bool paren = issym(cLParen);
      scanpos() = save;
      xlatvarref(e, paren ? 0 : 1, flag);
      break;
    }
    default:
      setmsg(250);
      return -1;
  }
  if (msg()) return -1;
  *outset = ctx;
  return type;
}

namespace {

// Whether the bytes from `from` to the emit position are a subscript that
// cannot leave the dimension (a set, or -extent): a constant inside it, or
// an index name or the current member of the dimension's own set.
bool constantsubscript(int32_t from, int32_t set) {
  const uint8_t* b = emitbytes() + from;
  if (compilestate().emitpos - from == 2 && b[0] == op::DIMELEM) {
    int32_t k = b[1];
    return set > 0 && k < workstate().dimcount && k < tWorkState::kMaxDims && workstate().dims[k].set == set;
  }
  if (compilestate().emitpos - from == 5 && b[0] == op::CONTEXTSET) return set > 0 && geti32(b + 1) == set;
  if (compilestate().emitpos - from != 5 || b[0] != op::INT) return false;
  int32_t v = geti32(emitbytes() + from + 1);
  // A dimension is a set when positive, whose size is in its word 1, or a plain extent when
  // negative: for -12 the constants 1 to 12 pass.
  int32_t extent = set < 0 ? -set : set > 0 ? dictword(set + 1) : 1;
  return v >= 1 && v <= extent;
}

}  // namespace

// Mode 0 reads subscripts from the line, 1 fills them in, and 2 fills them in from the current
// index group even outside iteration mode. Emits the base, one subscript per dimension, then the
// operations that fold them into one index.
int32_t xlatvarref(int32_t e, int32_t mode, int32_t* flag) {
  tWorkState& s = workstate();
  int32_t idx = dictword(e + 3);
  // A variable with a place in the data area is addressed directly; the others go by their
  // dictionary entry.
  if (idx >= 1 && idx <= s.dataarea.fill - 1) {
    emitbyte(op::IMMEDIATE);
    emitword(idx);
  } else {
    emitbyte(op::ITEMREF);
    emitword(e);
    *flag = 1;
  }
  int32_t count = dictword(e + 1);
  // With 30000 elements or more, or no valid count, subscripts are compiled as integers instead of
  // elements.
  bool large = count <= 0 || count >= 30000;
  int32_t ndim = dictword(e + 6);
  if (ndim < 0 || ndim > tWorkState::kMaxDims || (ndim && !dictholds(e + 7, ndim))) {
    setmsg(250);
    return -1;
  }
  bool explicitsubs = false;
  // Saved and cleared so that an element 0 in these subscripts leads to a check of this variable
  // and not of the one around it.
  int32_t keepzero = compilestate().elementzero;
  compilestate().elementzero = 0;
  if (ndim && mode == 0) {
    gettoken();  // the '('
    explicitsubs = true;
  }
  int32_t keep = sessionstate().commamode;
  bool computed = false;
  for (int32_t i = 0; i < ndim && !msg(); ++i) {
    int32_t set = dictword(e + 7 + i);
    if (mode == 0) {
      // Cleared for each subscript and restored after it, since here a comma separates the
      // dimensions.
      sessionstate().commamode = 0;
      int32_t from = compilestate().emitpos;
      compileexpr(set > 0 ? set : 0, large ? kTypeInteger : kTypeElement);
      sessionstate().commamode = keep;
      if (msg()) return -1;
      if (!constantsubscript(from, set)) computed = true;
      if (large) emitbyte(op::TOINT);
      if (issym(cRParen)) {
        // A ')' before the last dimension hands the rest to the implied form: for three
        // dimensions, x(2) gives the first and the other two are filled in.
        mode = 1;
      } else if (!issym(cComma)) {
        setmsg(146);
        return -1;
      }
      continue;
    }
    bool done = false;
    if (compilestate().itermode || mode == 2) {
      // Searches the innermost group alone, by set and not by name.
      for (int32_t k = s.dimbase; k <= s.dimcount && k <= tWorkState::kMaxDims; ++k) {
        auto& d = s.dims[k - 1];
        if (d.set == set) {
          emitbyte(op::GROUPELEM);
          emitbyte(k - 1);
          if (d.patch) {
            emitpatch(d.patch, set);
            d.patch = 0;
          }
          done = true;
          break;
        }
      }
    }
    if (!done) {
      // No index runs over this set, so its first element is used.
      emitbyte(op::SETFIRST);
      emitword(set);
    }
    if (large) emitbyte(op::TOINT);
  }
  // Mode is still 0 when a comma followed the last dimension, which means too many subscripts.
  if (mode == 0 && explicitsubs && !issym(cRParen)) {
    setmsg(146);
    return -1;
  }
  // Element 0 names nothing, and a computed subscript may fall outside its
  // dimension: such subscripts are checked when they run, so they never
  // reach another variable's cells.
  if ((compilestate().subscriptcheck || compilestate().elementzero || (computed && compilestate().checkcomputed)) && ndim) {
    emitbyte(op::SUBCHECK);
    emitword(e);
  }
  compilestate().elementzero = keepzero;
  if (ndim) {
    // Works from the last dimension but one back to the first. Three dimensions emit the extents
    // of the second and first, then the cell width; the last extent is not needed.
    for (int32_t i = ndim - 2; i >= 0; --i) {
      int32_t set = dictword(e + 7 + i);
      if (set < 0) {
        emitbyte(op::INT);
        emitword(-set);
      } else {
        emitbyte(op::SETSIZE);
        emitword(set);
      }
      emitbyte(explicitsubs ? op::COMBINE : op::COMBINEIMP);
    }
    emitbyte(op::INT);
    emitword(varwidth(e));
    emitbyte(explicitsubs ? op::COMBINELAST : op::COMBINEIMPLAST);
  }
  return msg() ? -1 : 0;
}

// Opens a new innermost group behind the existing ones and enters the names in the parentheses.
// The caller has to close it again with dropgroup. Without a '(' the group stays empty and the
// token is given back.
void xlatdimsets(int32_t strict) {
  tWorkState& s = workstate();
  int32_t base = s.dimcount + 1;
  s.dimbase = base;
  gettoken();
  if (!issym(cLParen)) {
    scanpos() = tokstart();
    return;
  }
  int32_t keep = sessionstate().commamode;
  sessionstate().commamode = 0;
  int32_t depth = 1;
  while (depth > 0) {
    gettoken();
    if (atend()) {
      setmsg(243);
      break;
    }
    if (issym(cLParen)) {
      ++depth;
    } else if (issym(cRParen)) {
      --depth;
    } else if (issym(cComma)) {
    } else if (toktype() == kName) {
      // A variable is not an index name: an error when strict, otherwise passed over.
      if (findsymbol(tokvalue(), kClsVariable) || findsymbol(tokvalue(), kClsVariable2)) {
        if (strict) {
          setmsg(244);
          break;
        }
        continue;
      }
      if (s.dimcount >= tWorkState::kMaxDims) {
        setmsg(kErrTooManyDims);
        break;
      }
      // The set stays 0 until the first use of the name shows which set it runs over.
      auto& d = s.dims[s.dimcount++];
      d = {};
      d.name = tokvalue();
    } else if (strict) {
      setmsg(242);
      break;
    }
  }
  sessionstate().commamode = keep;
}

// Makes a group from the variable's own dimensions. Iteration mode is switched on so that
// variables without subscripts pick up its elements; switching it off again is left to the caller.
void xlatvardims(int32_t e) {
  tWorkState& s = workstate();
  s.dimbase = s.dimcount + 1;
  int32_t ndim = dictword(e + 6);
  for (int32_t i = 0; i < ndim; ++i) {
    if (s.dimcount >= tWorkState::kMaxDims) {
      setmsg(kErrTooManyDims);
      return;
    }
    auto& d = s.dims[s.dimcount++];
    d = {};
    d.set = dictword(e + 7 + i);
  }
  compilestate().itermode = 1;
}

int32_t emitsetloop() {
  tWorkState& s = workstate();
  int32_t head = compilestate().emitpos;
  emitbyte(op::LOOPHEAD);
  emitword(s.dimcount - s.dimbase + 1);
  for (int32_t k = s.dimbase; k <= s.dimcount; ++k) {
    auto& d = s.dims[k - 1];
    // An unknown set is written as 0 and its position kept, to be filled in when the index is
    // first used.
    d.patch = d.set ? 0 : compilestate().emitpos;
    emitword(d.set);
  }
  return head;
}

void dropgroup(int32_t base, int32_t outerbase) {
  // Drops the entries from base on and makes the enclosing group the innermost again. The caller
  // must have saved both numbers before opening the group.
  tWorkState& s = workstate();
  s.dimcount = std::max(0, base - 1);
  s.dimbase = std::max(1, outerbase);
}

// Returns the 1-based number of the element named on the line, or 0 with 241 for a number out of
// range and 240 for anything else. Labels are tried before plain numbers: with labels 10, 20, 30
// the input 20 gives element 2. Of equal labels the first wins.
int32_t findelement(int32_t set, int32_t labelled) {
  (void)labelled;
  tWorkState& s = workstate();
  int32_t n = dictword(set + 1);
  int32_t lab = dictword(set + 7);
  // The labels in word 4 serve when word 7 names none.
  if (!lab) lab = dictword(set + 4);
  int32_t base = lab ? dictword(lab + 3) : 0;
  // Labels only when they are in memory; otherwise numbers must be given.
  bool labels = lab && base >= 1 && n > 0 && int64_t(base) + n * int64_t(varwidth(lab)) <= s.dataarea.fill;
  int32_t kind = labels ? varkind(lab) : 0;
  int32_t start = scanpos();
  int32_t keepstart = sessionstate().namestart;
  // Name-coded labels may begin with a digit.
  if (labels && kind == -2) sessionstate().namestart = 36;
  gettoken();
  // Put back at once, so that the wider rule holds for this one token.
  sessionstate().namestart = keepstart;
  int32_t type = toktype();
  if (labels) {
    int32_t w = varwidth(lab);
    // A text label is compared with a copy from the line: a quoted text, a
    // bare word up to '-', ')', a blank or ',', or the label's width.
    std::string cand;
    int32_t candend = scanpos();
    if (kind > 0 && type != kEnd) {
      char first = charat(tokstart());
      if (first == '\'' || first == '"') {
        scanpos() = tokstart();
        cand = scantext();
        candend = scanpos();
      } else {
        int32_t e = tokstart();
        if (labelled) {
          e = std::min(tokstart() + kind, sessionstate().lineend + 1);
        } else {
          while (e <= sessionstate().lineend && !std::strchr("-) ,", charat(e))) ++e;
        }
        cand.assign(sessionstate().linebuf + tokstart(), size_t(e - tokstart()));
        while (!cand.empty() && cand.back() == ' ') cand.pop_back();
        candend = e;
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      int32_t cell = s.dataarea.at(base + i * w);
      bool hit = false;
      if (kind == 0 && (type == kInteger || type == kReal)) {
        float f;
        std::memcpy(&f, &cell, 4);
        double v = type == kInteger ? double(int32_t(tokvalue())) : tokreal();
        // Real labels match within 0.005, so 1.504 finds the label 1.5.
        hit = std::fabs(double(f) - v) <= 0.005;
      } else if (kind == -2 && type == kName) {
        hit = uint32_t(cell) == tokvalue();
      } else if (kind == -1 && type == kInteger) {
        hit = cell == int32_t(tokvalue());
      } else if (kind > 0 && !cand.empty()) {
        std::string lbl(reinterpret_cast<const char*>(s.dataarea.word(base + i * w)), size_t(kind));
        // A stored label ends at its first zero byte; trailing blanks are cut next, to match a
        // bare word from the line.
        lbl = lbl.substr(0, lbl.find('\0'));
        while (!lbl.empty() && lbl.back() == ' ') lbl.pop_back();
        hit = lbl == cand;
        // The label may span several tokens, so the scan moves behind the whole of it.
        if (hit) scanpos() = candend;
      }
      if (hit) return i + 1;
    }
    // Read again as an ordinary token.
    scanpos() = start;
    gettoken();
    type = toktype();
  }
  if (type == kInteger) {
    int32_t v = int32_t(tokvalue());
    if (v >= 1 && v <= n) return v;
    setmsg(241);
    return 0;
  }
  setmsg(240);
  return 0;
}

// Tries the possible meanings of the next token in a fixed order and emits the first that fits.
// Returns the operator behind the operand, or null when the expression ends or has failed, so
// callers must test msg().
const uint8_t* compileoperand(int32_t setcontext, int32_t* type, int32_t wanted, int32_t* outset) {
  tCompState& c = compilestate();
  tWorkState& s = workstate();
  *outset = 0;
  gettoken();
  // Goes back to the token's first character, with the blanks before it skipped, so that every
  // later attempt restarts at the same place.
  scanpos() = tokstart();
  int32_t start = tokstart();
  lasttable = nullptr;

  auto after = [&]() -> const uint8_t* {
    gettoken();
    if (atend()) return nullptr;
    int32_t behind = scanpos();
    scanpos() = tokstart();
    tOper o = matchoperator(3);
    if (o.rec) {
      lasttable = o.table;
      return o.rec;
    }
    // Not an operator: the token stays the current one, and the caller can test it for ')' or ','.
    scanpos() = behind;
    return nullptr;
  };

  if (issym(cLParen)) {
    // Rule 1: a parenthesised expression.
    xlatparen(setcontext, kTypeReal);
    *type = kTypeReal;
    return msg() ? nullptr : after();
  }
  // Returned before any operand is emitted, with *type left unchanged.
  if (tOper o = matchoperator(2); o.rec) {
    lasttable = o.table;
    return o.rec;
  }
  scanpos() = start;
  gettoken();
  if (setcontext < 0 && toktype() == kName) {
    // Rule 3: a keyword of the context's value class.
    scanpos() = start;
    int32_t v = classkeyword(uint32_t(-setcontext));
    if (!msg() && v) {
      emitbyte(op::KEYWORD);
      // The class goes in the upper half and the keyword's number in the lower: class 40 with
      // keyword 3 gives 2621443.
      emitword(int32_t(uint32_t(-setcontext) * 65536u + uint32_t(v)));
      *type = kTypeElement;
      return msg() ? nullptr : after();
    }
    // Not a keyword of the class: the message is cleared and the name read again with its ordinary
    // meaning.
    setmsg(0);
    scanpos() = start;
    gettoken();
  }
  bool quoted = issym(cApos) || issym(cQuote);
  if (setcontext > 0 && (toktype() != kSymbol || quoted)) {
    scanpos() = start;
    int32_t e = findelement(setcontext, 0);
    if (e > 0 || msg() == 241) {
      // An out-of-range number is compiled as element 0 and noted here, which makes xlatvarref add
      // a check at run time.
      if (e == 0) c.elementzero = 1;
      setmsg(0);
      emitbyte(op::INT);
      emitword(e);
      *type = kTypeElement;
      return msg() ? nullptr : after();
    }
    // A number that names no element stands; a name or a text goes on.
    if (toktype() != kName && !quoted) return nullptr;
    setmsg(0);
    scanpos() = start;
    gettoken();
  }
  switch (toktype()) {
    case kInteger: {
      int32_t v = int32_t(tokvalue());
      emitbyte(op::INT);
      // A small integer is passed off as an element when one is wanted, which saves the
      // conversion.
      emitword(v);
      *type = wanted == kTypeElement && v >= -32767 && v <= 32767 ? kTypeElement : kTypeInteger;
      return msg() ? nullptr : after();
    }
    case kReal:
      emitbyte(op::REAL);
      // The token already holds the real's bits as one word.
      emitword(int32_t(tokvalue()));
      *type = kTypeReal;
      return msg() ? nullptr : after();
    case kSymbol:
      if (issym(cApos) || issym(cQuote)) {
        scanpos() = start;
        std::string t = scantext();
        emitbyte(op::TEXT);
        emitstring(t.data(), int32_t(t.size()));
        *type = kTypeText;
        return msg() ? nullptr : after();
      }
      setmsg(249);
      return nullptr;
    case kName:
      break;
    default:
      setmsg(249);
      return nullptr;
  }

  // A name.
  int32_t nameend = scanpos();
  parseoperand();
  int32_t cls = c.operandclass;
  // An unknown name is no error yet, as it may still be an index name, a function or the current
  // element.
  if (msg() == 101) setmsg(0);
  if (msg()) return nullptr;
  bool settarget = false;
  if (cls == kClsSet || cls == kClsFile) {
    bool colon = charat(nameend) == ':';
    // Where an element is expected, a bare set name means the set's current element and is left to
    // the later rules.
    settarget = setcontext != 0 && !colon;
  }
  if (cls == kClsTable) {
    int32_t entry = c.foundentry;
    xlatparen(setcontext, kTypeReal);
    // The two variables of the table are referenced with mode 2, so their subscripts come from the
    // open index group.
    for (int32_t k = 1; k <= 2 && !msg(); ++k) {
      int32_t flag = 0;
      xlatvarref(dictword(entry + k), 2, &flag);
      if (flag) emitbyte(op::TEXTWIDTH);
    }
    emitbyte(op::TABLEFN);
    emitword(entry);
    *type = kTypeReal;
    return msg() ? nullptr : after();
  }
  if (!settarget && (cls == kClsBuiltin || cls == kClsSet || cls == kClsVariable || cls == kClsDataset ||
                     cls == kClsProperty || cls == kClsOperation)) {
    int32_t flag = 0, width = 1;
    int32_t t = xlatname(&flag, outset, &width);
    if (msg()) return nullptr;
    // The load operations are numbered by type, so the type is added to the first of the row.
    emitbyte((flag ? op::LOADREF : op::LOADIDX) + t);
    if (t == kTypeText) emitbyte(width);
    *type = t;
    return msg() ? nullptr : after();
  }
  if (cls >= 0 && !settarget) {
    setmsg(250);
    return nullptr;
  }
  // Rule 10: an index name of the dimension table.
  scanpos() = start;
  gettoken();
  uint32_t code = tokvalue();
  if (!c.itermode && !groupempty()) {
    // Runs over all groups, not just the innermost, so an inner term can use the indexes of the
    // loops around it.
    for (int32_t k = 1; k <= s.dimcount && k <= tWorkState::kMaxDims; ++k) {
      auto& d = s.dims[k - 1];
      if (!d.name || d.name != code) continue;
      emitbyte(op::DIMELEM);
      emitbyte(k - 1);
      // The first use in a set context binds the index to that set and fills the gap in the loop
      // head, which was written before the set was known.
      if (d.set == 0 && d.patch && setcontext > 0) {
        d.set = setcontext;
        emitpatch(d.patch, setcontext);
        d.patch = 0;
      }
      if (setcontext > 0) {
        *type = kTypeElement;
      } else {
        emitbyte(op::TOINT);
        *type = kTypeInteger;
      }
      return msg() ? nullptr : after();
    }
  }
  // Rule 11: an intrinsic function.
  scanpos() = start;
  const uint8_t* ft = langtable(4);
  int32_t off = ft ? matchin(ft, size_t(langsize - (ft - langbody))) : 0;
  if (off && inlang(ft + off, 3)) {
    const uint8_t* f = ft + off;
    // A function record holds its operation, its result type and its form; what follows depends on
    // the form.
    int32_t fop = f[0], form = f[2];
    *type = f[1];
    auto needparen = [&](int32_t err) {
      gettoken();
      if (!issym(cLParen)) {
        setmsg(err);
        return false;
      }
      return true;
    };
    auto closeparen = [&]() {
      if (!issym(cRParen)) setmsg(146);
    };
    int32_t keep = sessionstate().commamode;
    switch (form) {
      case 0:
        if (fop == op::NAMEDSET) {
          if (!needparen(257)) return nullptr;
          gettoken();
          if (toktype() != kName) {
            setmsg(249);
            return nullptr;
          }
          int32_t set = findsymbol(tokvalue(), kClsSet);
          if (!set) {
            setmsg(250);
            return nullptr;
          }
          emitbyte(op::SETPUSH);
          emitword(set);
          compileexpr(setcontext, kTypeText);
          if (msg()) return nullptr;
          closeparen();
        }
        emitbyte(fop);
        break;
      case 1: {
        if (!inlang(f, 5)) break;
        emitbyte(f[3]);
        int32_t save = scanpos();
        gettoken();
        scanpos() = save;
        if (!issym(cLParen)) {
          setmsg(251);
          return nullptr;
        }
        // Iteration mode is off in the loop, because index names are looked up only then.
        int32_t keepiter = c.itermode;
        c.itermode = 0;
        int32_t base = s.dimcount + 1, outer = s.dimbase;
        xlatdimsets(1);
        if (msg()) return nullptr;
        int32_t head = emitsetloop();
        save = scanpos();
        gettoken();
        scanpos() = save;
        if (issym(cLParen)) {
          xlatparen(setcontext, f[4]);
        } else {
          int32_t t2 = 0, os = 0;
          const uint8_t* r = compileoperand(setcontext, &t2, f[4], &os);
          (void)r;
          // The operand has already read the operator behind it. Going back lets the final after()
          // find it, so in a sum over i of x(i) + 1 the 1 is added outside the loop.
          scanpos() = tokstart();
          if (!msg() && t2 != f[4]) emitconversion(t2, f[4]);
        }
        if (msg()) return nullptr;
        // An index the term did not use: a set's own name runs over that
        // set; any other name leaves the loop nothing to run over.
        for (int32_t k = base; k <= s.dimcount && k <= tWorkState::kMaxDims; ++k) {
          auto& d = s.dims[k - 1];
          if (d.set != 0) continue;
          int32_t set = d.name ? findsymbol(d.name, kClsSet) : 0;
          if (!set || !d.patch) {
            setmsg(kErrIndexUnused);
            return nullptr;
          }
          d.set = set;
          emitpatch(d.patch, set);
          d.patch = 0;
        }
        emitbyte(fop);
        emitbyte(op::LOOPEND);
        // Stored as a distance, so it still holds when a conversion is later inserted in front of
        // the whole loop.
        emitword(c.emitpos - head);
        dropgroup(base, outer);
        c.itermode = keepiter;
        break;
      }
      case 2: {
        if (!inlang(f, 5)) break;
        // The first byte starts the result, and the function's operation then takes in the
        // arguments one at a time: three arguments emit it three times.
        emitbyte(f[3]);
        if (!needparen(252)) return nullptr;
        do {
          sessionstate().commamode = 0;
          compileexpr(setcontext, f[4]);
          sessionstate().commamode = keep;
          if (msg()) return nullptr;
          emitbyte(fop);
        } while (issym(cComma));
        closeparen();
        break;
      }
      case 3: {
        if (!inlang(f, 4)) break;
        if (!needparen(253)) return nullptr;
        // Kind 0 takes a list of module variables, 1 and 2 exactly that many, 3 to 10 one symbol
        // of that class, and 13 to 20 a counted list of symbols of class kind - 10.
        int32_t kind = f[3];
        int32_t countpos = 0, n = 0;
        if (kind >= 3 && kind <= 10) emitbyte(fop);
        if (kind >= 13 && kind <= 20) {
          emitbyte(fop);
          countpos = c.emitpos;
          emitword(0);
        }
        sessionstate().commamode = 0;
        for (;;) {
          gettoken();
          // An empty list is accepted for the two list kinds alone.
          if (issym(cRParen) && (kind == 0 || kind >= 13)) break;
          if (toktype() != kName) {
            setmsg(254);
            break;
          }
          if (kind <= 2) {
            // A module variable: a member of a dataset or instance.
            parseoperand();
            if (msg() || c.operandclass != kClsDataset) {
              if (!msg() || msg() == 101) setmsg(255);
              break;
            }
            int32_t len = 0;
            uint32_t h = uint32_t(c.foundentry);
            int32_t vk = varinfo(h, c.foundvalue, &len);
            emitbyte(kind == 0 ? (fop == op::MODLIST && vk == -7 ? op::MODLISTKIND : fop) : op::MODVAR);
            emitword(c.foundvalue * 65536 + int32_t(h >> 14));
          } else {
            int32_t cls2 = kind <= 10 ? kind : kind - 10;
            int32_t e = findsymbol(tokvalue(), cls2);
            if (!e) {
              setmsg(255);
              break;
            }
            emitword(e);
          }
          ++n;
          gettoken();
          if (issym(cComma)) {
            if ((kind >= 1 && kind <= 2 && n >= kind) || (kind >= 3 && kind <= 10)) {
              setmsg(256);
              break;
            }
            continue;
          }
          if (issym(cRParen)) {
            if (kind >= 1 && kind <= 2 && n != kind) setmsg(256);
            break;
          }
          setmsg(256);
          break;
        }
        sessionstate().commamode = keep;
        if (msg()) return nullptr;
        if (kind == 1 || kind == 2) emitbyte(fop);
        // The count is worked out from the bytes written: three names end 16 bytes past countpos,
        // and (16 - 4) / 4 = 3.
        if (countpos) emitpatch(countpos, (c.emitpos - countpos - 4) / 4);
        break;
      }
      case 4:
        if (!inlang(f, 4)) break;
        xlatparen(setcontext, f[3]);
        if (msg()) return nullptr;
        emitbyte(fop);
        break;
      case 5: {
        if (!inlang(f, 4)) break;
        int32_t n = 0;
        int32_t save = scanpos();
        gettoken();
        if (issym(cLParen)) {
          do {
            sessionstate().commamode = 0;
            compileexpr(setcontext, f[3]);
            sessionstate().commamode = keep;
            if (msg()) return nullptr;
            ++n;
          } while (issym(cComma));
          closeparen();
        } else {
          // The argument list may be missing altogether; the function then gets a count of 0.
          scanpos() = save;
        }
        emitbyte(fop);
        emitbyte(n);
        break;
      }
      default: {
        // From form 6 on, the form gives the number of arguments, so form 6 takes two. Each has
        // its own type byte in the record.
        int32_t args = form - 4;
        if (!inlang(f, 3 + args)) {
          setmsg(kErrBadTable);
          return nullptr;
        }
        if (!needparen(257)) return nullptr;
        for (int32_t k = 0; k < args; ++k) {
          sessionstate().commamode = 0;
          compileexpr(setcontext, f[3 + k]);
          sessionstate().commamode = keep;
          if (msg()) return nullptr;
          if (k + 1 < args && !issym(cComma)) {
            setmsg(146);
            return nullptr;
          }
        }
        closeparen();
        emitbyte(fop);
        break;
      }
    }
    if (msg()) return nullptr;
    return after();
  }
  // Rule 12: a name standing for the context set's current element.
  if (setcontext > 0 && setcontext != c.selecting) {
    scanpos() = start;
    gettoken();
    emitbyte(op::CONTEXTSET);
    emitword(setcontext);
    *type = kTypeElement;
    return msg() ? nullptr : after();
  }
  setmsg(259);
  return nullptr;
}

}  // namespace vendrika
