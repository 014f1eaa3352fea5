#include "interp/evalexpr.h"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compiler/expr.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "runtime/famframe.h"
#include "runtime/format.h"
#include "runtime/rtfile.h"
#include "runtime/rtstring.h"

namespace vendrika {

namespace {

constexpr std::array<uint8_t, 256> makelengths() {
  std::array<uint8_t, 256> a{};
#define OP(code, name, length) a[code] = length;
#include "lang/ops.def"
#undef OP
  return a;
}
constexpr std::array<uint8_t, 256> kOpLengths = makelengths();

// A stand-in for a service that is not installed: the call is recorded.
void standin(const char* name, std::initializer_list<int64_t> args = {}, const char* text = nullptr) {
  standincalls += name;
  for (int64_t a : args) standincalls += " " + std::to_string(a);
  if (text) standincalls += std::string(" '") + text + "'";
  standincalls += "\n";
}

constexpr double kTol = 1e-35;

tArea& dict() { return ws().dictionary; }
bool dictok(int32_t i, int32_t n = 1) { return i > 0 && dict().holds(i, n); }
int32_t dw(int32_t i) { return dictok(i) ? dict().at(i) : 0; }

// Length table: the language description's when it has a whole one, else
// the machine's own.
const uint8_t* lengthtable() {
  const uint8_t* t = langtable(LT_OPLENGTHS);
  if (t && langdesc.body && t + 227 <= rtptr<uint8_t>(langdesc.body) + langdesc.size) return t;
  return kOpLengths.data();
}

int32_t toint(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return int32_t(x);
}

bool missing(int32_t raw) { return raw >= 1 && raw <= 4; }

// The text of n cells, cut at the first NUL when the last byte is NUL.
int32_t celltextlen(const uint8_t* p, int32_t bytes) {
  if (bytes <= 0) return 0;
  if (p[bytes - 1] != 0) return bytes;
  return int32_t(strnlen(reinterpret_cast<const char*>(p), size_t(bytes)));
}

// Scratch for texts built outside the stack.
char bigscratch[kConcatMax + 1];

// Value-stack and cell accessors. The stack is memory of this process, not a
// file, so host order serves; the host is little-endian like the files.
static_assert(std::endian::native == std::endian::little);
inline uint32_t ldu32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline int32_t ldi32(const void* p) { return int32_t(ldu32(p)); }
inline void stu32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline double ldf64(const void* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void stf64(void* p, double v) { std::memcpy(p, &v, 8); }
inline float ldf32(const void* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void stf32(void* p, float v) { std::memcpy(p, &v, 4); }

}  // namespace

int32_t oplength(const uint8_t* p, const uint8_t* end) {
  if (p >= end) return 0;
  uint8_t op = *p;
  if (op > 226) return 0;
  int32_t n = lengthtable()[op];
  if (n) return p + n <= end ? n : 0;
  if (op == 28) n = p + 2 <= end ? 2 + p[1] : 0;
  else if (op == 100 || op == 133) {
    if (p + 5 > end) return 0;
    uint32_t c = getu32(p + 1);
    if (c > 0x10000) return 0;
    n = 5 + 4 * int32_t(c);
  } else {
    return 0;
  }
  return n && p + n <= end ? n : 0;
}

void splitfilename(const char* t, int32_t len, int32_t* dirend, int32_t* dotpos) {
  int32_t dot = len;
  for (int32_t i = len - 1; i >= 1; --i)
    if (t[i] == '.') {
      dot = i;
      break;
    }
  int32_t start = 0;
  for (int32_t i = dot - 1; i >= 0; --i)
    if (t[i] == ':' || t[i] == '\\' || t[i] == ']' || t[i] == '/') {
      start = i + 1;
      break;
    }
  *dirend = start;
  *dotpos = dot;
}

uint32_t evalexpr() {
  tWorkState& w = ws();
  tExprState& x = xs();
  tArea& data = w.dataarea;
  char* const ab = arenabase();
  uint8_t* const codeend = reinterpret_cast<uint8_t*>(ab + w.codearea.base) + 4 * int64_t(w.codearea.words);
  uint8_t* const dbase = reinterpret_cast<uint8_t*>(ab + data.base);
  int32_t* const cells = reinterpret_cast<int32_t*>(dbase);
  uint8_t* const lo = dbase + 4 * int64_t(std::max(0, data.fill));
  uint8_t* const hi = lo + kStackBytes;
  const int32_t limit = w.datalimit;
  auto addr = [ab](const uint8_t* p) { return uint32_t(reinterpret_cast<const char*>(p) - ab); };

  uint8_t* pc;
  uint8_t* s;
  uint8_t op;
  bool skip = true;  // an error exit moves the expression pointer to the end
  int32_t resume = x.resumestate;

  uint8_t* const exprstart = reinterpret_cast<uint8_t*>(ab + x.exprptr) + 4;
  if (!w.codearea.region().holds(x.exprptr, 5)) {
    setmsg(kErrUnknownOp);
    return addr(hi);
  }
  // The stack must stay below the work blocks cut from the data area's top.
  if (hi > dbase + 4 * (int64_t(data.top) + 1)) {
    s = lo;
    setmsg(kErrStackFull);
    goto fail;
  }

  // Stack checks: room to push n bytes, n bytes present to pop.
#define NEED(n)                                      \
  if (__builtin_expect(s - (n) < lo, 0)) {                                \
    setmsg(kErrStackFull);                           \
    goto fail;                                       \
  }
#define HAVE(n)                                      \
  if (__builtin_expect(s + (n) > hi, 0)) {                                \
    setmsg(kErrUnknownOp);                           \
    goto fail;                                       \
  }
#define POPI(v)          \
  HAVE(4);               \
  int32_t v = ldi32(s); \
  s += 4;
#define POPR(v)          \
  HAVE(8);               \
  double v = ldf64(s);  \
  s += 8;
#define PUSHI(v)                  \
  do {                            \
    NEED(4);                      \
    s -= 4;                       \
    stu32(s, uint32_t(int32_t(v))); \
  } while (0)
#define PUSHR(v)     \
  do {               \
    NEED(8);         \
    s -= 8;          \
    stf64(s, (v));  \
  } while (0)
  // Text on top: its length and bytes; *after* is the stack behind it.
#define POPT(t, n)                                            \
  HAVE(5);                                                    \
  uint32_t n = ldu32(s);                                     \
  if (n > uint32_t(hi - s) - 5) {                             \
    setmsg(kErrUnknownOp);                                    \
    goto fail;                                                \
  }                                                           \
  const char* t = reinterpret_cast<const char*>(s + 4);       \
  s += n + 5;
#define PUSHT(src, n)                                          \
  do {                                                         \
    int32_t n_ = int32_t(n);                                   \
    NEED(n_ + 5);                                              \
    std::memmove(s - n_ - 1, (src), size_t(n_));               \
    s -= n_ + 5;                                               \
    stu32(s, uint32_t(n_));                                   \
    s[4 + n_] = 0;                                             \
  } while (0)
#define CELLS(i, n)                                              \
  if (__builtin_expect((i) < 1 || (n) < 0 || int64_t(i) + (n) - 1 > limit, 0)) {      \
    setmsg(kErrOutsideData);                                    \
    goto fail;                                                   \
  }
#define CHECK() \
  if (msg()) goto fail;

  if (resume == 0) {
    pc = exprstart;
    s = hi;
    x.missingcode = 0;
    x.basedepth = 0;
    w.dimcount = 0;
    w.dimbase = 1;
  } else {
    pc = rtptr<uint8_t>(x.savedpc);
    s = rtptr<uint8_t>(x.savedsp);
    if (!pc || pc < exprstart || pc >= codeend || s < lo || s > hi) {
      x.resumestate = 0;
      setmsg(kErrUnknownOp);
      goto fail;
    }
    x.resumestate = 0;
    switch (resume) {
      case 29: goto op128;
      case 34: goto op138;
      case 35: goto op139;
      case 36: goto op127;
      default: goto op136;
    }
  }

  for (;;) {
    if (__builtin_expect(pc >= codeend, 0)) {
      setmsg(kErrUnknownOp);
      skip = false;
      goto fail;
    }
    op = *pc++;
    switch (op) {
      // ---- no operation --------------------------------------------------
      case 0: case 5: case 8: case 171: case 173: case 175: case 176: case 177:
      case 180: case 181: case 199: case 214:
        break;
      case 178:
      case 179:
        // Module-variable list items: the compiler writes the item's word
        // behind them and nothing reads it here.
        pc += 4;
        break;
      case 182:
      case 183:
      case 184:
        // Properties and dataset members have no storage the machine can reach.
        pc += 4;
        setmsg(kErrNoService);
        goto fail;
      case 120:
        x.exprptr = addr(pc);
        return addr(s);

      // ---- immediates and constants ---------------------------------------
      case 25:
      case 164:
        if (pc[4] == 61) {
          // An index followed by a real load: the common operand, in one step.
          int32_t i = ldi32(pc);
          CELLS(i, 1);
          int32_t raw = cells[i];
          pc += 5;
          if (__builtin_expect(missing(raw), 0)) {
            if (x.special) x.missingcode = std::max(x.missingcode, raw);
            PUSHR(0.0);
          } else {
            float f;
            std::memcpy(&f, &raw, 4);
            PUSHR(double(f));
          }
          break;
        }
        [[fallthrough]];
      case 26: case 163:
        PUSHI(ldi32(pc));
        pc += 4;
        break;
      case 27:
        PUSHR(double(ldf32(pc)));
        pc += 4;
        break;
      case 28: {
        int32_t n = pc[0];
        PUSHT(pc + 1, n);
        pc += 1 + n;
        break;
      }
      case 162:
        PUSHI(ldi32(pc) % 65536);
        pc += 4;
        break;
      case 209: {
        HAVE(4);
        stu32(s, ldu32(pc));
        pc += 4;
        break;
      }
      case 74: PUSHR(0.0); break;
      case 75: PUSHR(-1e300); break;
      case 76: PUSHR(1e300); break;
      case 132: PUSHR(1.0); break;

      // ---- conversions ----------------------------------------------------
      case 1: {
        POPT(t, n);
        double v = rdnumber(t, int(n));
        PUSHR(v);
        break;
      }
      case 2: {
        POPT(t, n);
        uint32_t c = namecodeof(t, int32_t(n), nullptr);
        PUSHI(int32_t(c));
        break;
      }
      case 3: {
        POPT(t, n);
        int32_t d = rddate(t, int(n));
        PUSHI(d);
        break;
      }
      case 4: {
        POPT(t, n);
        (void)t;
        PUSHI(n ? 1 : 0);
        break;
      }
      case 6: case 19: {
        POPI(v);
        PUSHR(double(v));
        break;
      }
      case 7: case 9: {
        HAVE(4);
        stu32(s, ldi32(s) ? 1 : 0);
        break;
      }
      case 10: {
        POPI(f);
        POPR(v);
        tNumFormat* nf = fmtcurrent();
        int32_t keepflags = nf->flags;
        if (f == 0) {
          nf->width = 0;
          nf->decimals = 0;
        } else {
          int64_t a = f < 0 ? -int64_t(f) : f;
          if (a > 65536) a %= 65536;
          nf->width = int32_t(a / 256) * (f < 0 ? -1 : 1);
          if (a % 256 >= 1) nf->decimals = int32_t(a % 256) - 1;
        }
        if (nf->decimals >= 10) {
          nf->decimals = 0;
          nf->flags |= FMT_EXPALWAYS;
          if (nf->width > 0) nf->flags |= FMT_PLUSSIGN;
        }
        char buf[kConvMax + 1];
        int n = fmtnumber(buf, v, sizeof buf);
        nf->flags = keepflags;
        PUSHT(buf, std::min(n, kConvMax));
        break;
      }
      case 11: case 12: case 13: {
        POPR(v);
        PUSHI(toint(std::trunc(v)));
        break;
      }
      case 14: {
        POPR(v);
        PUSHI(toint(roundhalf(v * 100.0)));
        break;
      }
      case 15: {
        POPR(v);
        PUSHI(std::fabs(v) > kTol ? 1 : 0);
        break;
      }
      case 16: {
        POPI(c);
        char buf[16] = {};
        int32_t n = codename(buf, uint32_t(c));
        PUSHT(buf, std::clamp(n, 0, 15));
        break;
      }
      case 17: {
        HAVE(4);
        stu32(s, uint32_t(codenumber(ldu32(s))));
        break;
      }
      case 18: {
        POPI(d);
        char buf[32] = {};
        int n = fmtdate(d, buf, fmtcurrent()->datelayout);
        PUSHT(buf, std::clamp(n, 0, 31));
        break;
      }
      case 20: {
        POPI(v);
        char buf[kConvMax + 1];
        int n = fmtnumber(buf, v * 0.01, sizeof buf);
        PUSHT(buf, std::min(n, kConvMax));
        break;
      }
      case 21: {
        POPI(v);
        if (v)
          PUSHT("TRUE", 4);
        else
          PUSHT("FALSE", 5);
        break;
      }
      case 22: {
        HAVE(4);
        stu32(s, ldi32(s) ? 20 : 6);
        break;
      }
      case 145: {
        POPI(v);
        PUSHR(v * 0.01);
        break;
      }
      case 157: {
        POPI(v);
        const char* t = itoa10(v);
        PUSHT(t, std::strlen(t));
        break;
      }
      case 223: {
        POPT(t, n);
        (void)n;
        PUSHI(strfirstchar(t));
        break;
      }
      case 224: {
        POPI(v);
        char c = char(std::abs(v % 256));
        PUSHT(&c, c ? 1 : 0);
        break;
      }
      case 226: {
        POPT(t, n);
        PUSHI(int32_t(strnlen(t, n)));
        break;
      }

      // ---- arithmetic, logic, comparisons -----------------------------------
      case 30: { HAVE(4); stu32(s, ldi32(s) == 0 ? 1 : 0); break; }
      case 31: case 32: { HAVE(4); stu32(s, 0u - ldu32(s)); break; }
      case 33: { HAVE(8); stf64(s, -ldf64(s)); break; }
      case 35: case 36: { POPI(r); HAVE(4); stu32(s, ldu32(s) * uint32_t(r)); break; }
      case 39: case 40: { POPI(r); HAVE(4); stu32(s, ldu32(s) + uint32_t(r)); break; }
      case 42: case 43: case 50: { POPI(r); HAVE(4); stu32(s, ldu32(s) - uint32_t(r)); break; }
      case 45: { POPI(r); HAVE(4); stu32(s, ldu32(s) & uint32_t(r)); break; }
      case 46: { POPI(r); HAVE(4); stu32(s, ldu32(s) | uint32_t(r)); break; }
      case 37: { POPR(r); HAVE(8); stf64(s, ldf64(s) * r); break; }
      case 41: case 165: { POPR(r); HAVE(8); stf64(s, ldf64(s) + r); break; }
      case 44: { POPR(r); HAVE(8); stf64(s, ldf64(s) - r); break; }
      case 38: {
        POPR(r);
        HAVE(8);
        if (std::fabs(r) < kTol) {
          stf64(s, 0.0);
          if (x.matherror) {
            setmsg(kErrMath);
            goto fail;
          }
        } else {
          stf64(s, ldf64(s) / r);
        }
        break;
      }
      case 34: {
        POPR(e);
        HAVE(8);
        stf64(s, powvalue(ldf64(s), e));
        CHECK();
        break;
      }
      case 49: {
        POPI(r);
        HAVE(4);
        int32_t l = ldi32(s);
        stu32(s, uint32_t(l < r ? -1 : l > r ? 1 : 0));
        break;
      }
      case 51: {
        POPR(r);
        POPR(l);
        PUSHI(l + kTol < r ? -1 : l - kTol > r ? 1 : 0);
        break;
      }
      case 48:
      case 93: {
        POPT(rt, rn);
        POPT(lt, ln);
        if (rn == 1 && rt[0] == ' ') rn = 0;
        if (ln == 1 && lt[0] == ' ') ln = 0;
        int32_t c;
        if (op == 93) {
          c = ln == rn && std::memcmp(lt, rt, ln) == 0 ? 1 : 0;
        } else {
          // Over the shorter text and its NUL: the same order as a compare
          // over the right text's length, without reading past the left one.
          uint32_t m = std::min(ln, rn);
          int d = std::memcmp(lt, rt, m);
          if (d == 0) {
            uint8_t a = m < ln ? uint8_t(lt[m]) : 0, b = m < rn ? uint8_t(rt[m]) : 0;
            d = a < b ? -1 : a > b ? 1 : 0;
          }
          c = d < 0 ? -1 : d > 0 ? 1 : 0;
        }
        PUSHI(c);
        break;
      }
      case 47: { HAVE(4); stu32(s, ldi32(s) == 0); break; }
      case 52: { HAVE(4); stu32(s, ldi32(s) != 0); break; }
      case 53: { HAVE(4); stu32(s, ldi32(s) > 0); break; }
      case 54: { HAVE(4); stu32(s, ldi32(s) >= 0); break; }
      case 55: { HAVE(4); stu32(s, ldi32(s) <= 0); break; }
      case 56: { HAVE(4); stu32(s, ldi32(s) < 0); break; }
      case 208: {
        POPR(r);
        HAVE(8);
        stf64(s, ldf64(s) == r ? 1.0 : 0.0);
        break;
      }

      // ---- mathematical functions -------------------------------------------
      case 77: case 78: {
        POPR(r);
        HAVE(8);
        double l = ldf64(s);
        stf64(s, op == 77 ? (r < l ? r : l) : (r > l ? r : l));
        break;
      }
      case 79: { HAVE(8); stf64(s, std::fabs(ldf64(s))); break; }
      case 80: case 81: {
        HAVE(8);
        double v = ldf64(s);
        if (v <= kTol) {
          stf64(s, 0.0);
          if (x.matherror) {
            setmsg(kErrMath);
            goto fail;
          }
        } else {
          stf64(s, op == 80 ? std::log(v) : std::log10(v));
        }
        break;
      }
      case 82: { HAVE(8); stf64(s, std::exp(ldf64(s))); break; }
      case 83: { HAVE(8); stf64(s, std::floor(ldf64(s))); break; }
      case 84: { HAVE(8); stf64(s, std::sqrt(ldf64(s))); break; }
      case 85: { HAVE(8); stf64(s, std::cos(ldf64(s))); break; }
      case 86: { HAVE(8); stf64(s, std::sin(ldf64(s))); break; }
      case 87: { HAVE(8); stf64(s, std::tan(ldf64(s))); break; }
      case 88: { HAVE(8); stf64(s, cotangent(ldf64(s))); break; }
      case 89: { HAVE(8); stf64(s, std::atan(ldf64(s))); break; }
      case 90: { HAVE(8); stf64(s, std::asin(ldf64(s))); break; }
      case 91: { HAVE(8); stf64(s, std::acos(ldf64(s))); break; }
      case 92: { HAVE(8); stf64(s, roundhalf(ldf64(s))); break; }
      case 57: {
        int32_t v = ldi32(pc);
        pc += 4;
        POPI(ky);
        POPI(kx);
        HAVE(8);
        stf64(s, interpolate(ldf64(s), v, kx, ky));
        CHECK();
        break;
      }
      case 146: {
        int32_t n = *pc++;
        int32_t k = std::min(n, 3);
        HAVE(8 * n);
        double a[3];
        // a1 is the deepest of the n arguments.
        for (int32_t i = 0; i < k; ++i) a[i] = ldf64(s + 8 * (n - 1 - i));
        double r = rndvalue(a, k);
        s += 8 * n;
        PUSHR(r);
        break;
      }

      // ---- text operations -------------------------------------------------
      case 123: {
        POPT(rt, rn);
        uint8_t* right = s;  // behind the right text: the left entry
        HAVE(5);
        uint32_t ln = ldu32(s);
        if (ln > uint32_t(hi - s) - 5) {
          setmsg(kErrUnknownOp);
          goto fail;
        }
        if (uint64_t(ln) + rn > uint64_t(kConcatMax)) {
          setmsg(kErrStackFull);
          goto fail;
        }
        uint8_t* leftend = right + ln + 5;
        uint8_t* ns = leftend - (ln + rn + 5);
        if (ns < lo) {
          setmsg(kErrStackFull);
          goto fail;
        }
        std::memcpy(bigscratch, rt, rn);
        std::memmove(ns + 4, right + 4, ln);
        std::memcpy(ns + 4 + ln, bigscratch, rn);
        stu32(ns, ln + rn);
        ns[4 + ln + rn] = 0;
        s = ns;
        break;
      }
      case 137: {
        uint32_t wcut = ldu32(pc);
        pc += 4;
        HAVE(5);
        uint32_t n = ldu32(s);
        if (n > uint32_t(hi - s) - 5) {
          setmsg(kErrUnknownOp);
          goto fail;
        }
        if (n > wcut) std::memset(s + 4 + wcut, 0, n - wcut);
        break;
      }
      case 211: {
        POPT(st, sn);
        POPT(pt, pn);
        (void)pn;
        char out[TRANSFERBYTES];
        int n = fmtfields(out, 0, st, int(sn), pt, sizeof out);
        PUSHT(out, std::clamp(n, 0, int(sizeof out)));
        break;
      }
      case 212: {
        POPT(pt, pn);
        (void)pn;
        POPR(v);
        char out[TRANSFERBYTES];
        int n = fmtpicture(v, pt, out, sizeof out);
        PUSHT(out, std::clamp(n, 0, int(sizeof out) - 1));
        break;
      }
      case 215: {
        POPI(n);
        POPI(start);
        POPT(t, tn);
        (void)tn;
        const char* r = strsubstr(t, start, n);
        if (!r) {
          setmsg(kErrStackFull);
          goto fail;
        }
        PUSHT(r, std::strlen(r));
        break;
      }
      case 216: case 217: case 218: case 219: case 220: {
        POPT(t, n);
        (void)n;
        const char* r = op == 216 ? strupper(t) : op == 217 ? strlower(t) : op == 218 ? strltrim(t)
                        : op == 219 ? strrtrim(t) : strtrimboth(t);
        if (!r) {
          setmsg(kErrStackFull);
          goto fail;
        }
        PUSHT(r, std::strlen(r));
        break;
      }
      case 221: case 222: {
        POPT(tt, tn);
        POPT(st, sn);
        (void)tn;
        (void)sn;
        PUSHI(op == 221 ? strindex(st, tt) : strrindex(st, tt));
        break;
      }

      // ---- loads -----------------------------------------------------------
      case 23: case 24: {
        int32_t b = w.openblock, v = 0;
        if (b > 0 && w.codearea.holds(b, 7) && w.codearea.at(b) == 29 && w.codearea.at(b + 3) <= 0)
          v = w.codearea.at(b + (op == 23 ? 5 : 6));
        PUSHI(v);
        break;
      }
      case 29: {
        int32_t e = ldi32(pc);
        pc += 4;
        int32_t v = 0;
        for (int32_t item = e, guard = 0;; item = dw(item + 2), ++guard) {
          if (item <= 0 || guard > 100000 || !dictok(item, 4)) {
            setmsg(kErrNoStorage);
            goto fail;
          }
          if ((v = dict().at(item + 3)) != 0) break;
          if (dict().at(item + 1) != 0) {
            if (!exprhooks.diskvar) {
              setmsg(kErrNoStorage);
              goto fail;
            }
            exprhooks.diskvar(item, 1);
            CHECK();
            if ((v = dw(item + 3)) != 0) break;
          }
        }
        PUSHI(v);
        break;
      }
      case 58: {
        int32_t n = *pc++;
        POPI(i);
        CELLS(i, n);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data.word(i));
        PUSHT(p, celltextlen(p, 4 * n));
        break;
      }
      case 59: case 60: case 62: case 63: case 64: case 65: {
        HAVE(4);
        int32_t i = ldi32(s);
        CELLS(i, 1);
        stu32(s, uint32_t(cells[i]));
        break;
      }
      case 61: {
        POPI(i);
        CELLS(i, 1);
        int32_t raw = cells[i];
        if (missing(raw)) {
          if (x.special) x.missingcode = std::max(x.missingcode, raw);
          PUSHR(0.0);
        } else {
          float f;
          std::memcpy(&f, &raw, 4);
          PUSHR(double(f));
        }
        break;
      }
      case 66: case 67: case 68: case 69: case 70: case 71: case 72: case 73: {
        int32_t n = op == 66 ? *pc++ : 0;
        POPI(r);
        if (!exprhooks.getwords) {
          setmsg(749);
          goto fail;
        }
        if (op == 66 && (n < 1 || n > 200)) {
          setmsg(kErrCountRange);
          goto fail;
        }
        int32_t buf[200] = {};
        exprhooks.getwords(r, op == 66 ? 4 * n : op == 69 ? 0 : op == 70 ? -2 : -1, buf);
        CHECK();
        if (op == 66) {
          const uint8_t* p = reinterpret_cast<const uint8_t*>(buf);
          PUSHT(p, celltextlen(p, 4 * n));
        } else if (op == 69) {
          if (missing(buf[0])) {
            if (x.special) x.missingcode = std::max(x.missingcode, buf[0]);
            PUSHR(0.0);
          } else {
            float f;
            std::memcpy(&f, &buf[0], 4);
            PUSHR(double(f));
          }
        } else {
          PUSHI(buf[0]);
        }
        break;
      }
      case 96: {
        int32_t e = ldi32(pc);
        pc += 4;
        if (!exprhooks.varratio) {
          setmsg(kErrNoService);
          goto fail;
        }
        double r = exprhooks.varratio(e);
        CHECK();
        PUSHI(toint(std::trunc(r)));
        break;
      }
      case 97: case 167: {
        int32_t k = *pc++;
        if (k >= tWorkState::kMaxDims) {
          setmsg(kErrCountRange);
          goto fail;
        }
        PUSHI(w.dims[k].elem + 1);
        break;
      }
      case 98: case 166: {
        int32_t e = ldi32(pc);
        pc += 4;
        PUSHI(e <= 0 ? 1 : dw(dw(e + 3) + 1));
        break;
      }
      case 149: {
        int32_t e = ldi32(pc);
        pc += 4;
        PUSHI(dw(e + 1));
        break;
      }
      case 151: case 174: {
        HAVE(4);
        int32_t i = ldi32(s);
        CELLS(i, 1);
        stu32(s, data.base + 4u * uint32_t(i));
        break;
      }
      case 159: {
        int32_t v = ldi32(pc);
        pc += 4;
        if (!exprhooks.vardescriptor) {
          setmsg(kErrNoService);
          goto fail;
        }
        int32_t d = exprhooks.vardescriptor(int32_t(uint32_t(v) >> 16), v & 0xffff);
        CHECK();
        PUSHI(d);
        break;
      }

      // ---- stores ----------------------------------------------------------
      case 101: {
        int32_t n = *pc++;
        POPT(t, tn);
        POPI(i);
        CELLS(i, n);
        uint8_t* p = reinterpret_cast<uint8_t*>(data.word(i));
        uint32_t m = std::min<uint32_t>(tn, 4u * uint32_t(n));
        std::memmove(p, t, m);
        std::memset(p + m, 0, 4u * uint32_t(n) - m);
        break;
      }
      case 102: case 103: case 105: case 106: case 107: case 108: {
        POPI(v);
        POPI(i);
        CELLS(i, 1);
        cells[i] = v;
        break;
      }
      case 104: {
        POPR(v);
        POPI(i);
        CELLS(i, 1);
        if (x.missingcode) {
          cells[i] = x.missingcode;
          x.missingcode = 0;
        } else {
          stf32(cells + i, float(v));
        }
        break;
      }
      case 109: case 110: case 111: case 112: case 113: case 114: case 115: case 116: {
        int32_t buf[200] = {};
        int32_t mode;
        if (op == 109) {
          int32_t n = *pc++;
          POPT(t, tn);
          if (n < 1 || n > 200) {
            setmsg(kErrCountRange);
            goto fail;
          }
          std::memcpy(buf, t, std::min<uint32_t>(tn, 4u * uint32_t(n)));
          mode = 4 * n;
        } else if (op == 112) {
          POPR(v);
          if (x.missingcode) {
            buf[0] = x.missingcode;
            x.missingcode = 0;
          } else {
            stf32(buf, float(v));
          }
          mode = 0;
        } else {
          POPI(v);
          buf[0] = v;
          mode = op == 113 ? -2 : -1;
        }
        POPI(r);
        if (!exprhooks.putwords) {
          setmsg(748);
          goto fail;
        }
        exprhooks.putwords(r, mode, buf);
        CHECK();
        break;
      }

      // ---- set loops and subscripts ------------------------------------------
      case 100: {
        uint8_t* head = pc - 1;
        uint32_t n = ldu32(pc);
        if (n > uint32_t(tWorkState::kMaxDims) || w.dimcount + int32_t(n) > tWorkState::kMaxDims ||
            x.basedepth >= kBaseStack || pc + 4 + 4 * n > codeend) {
          setmsg(kErrStackFull);
          goto fail;
        }
        x.basestack[x.basedepth++] = w.dimbase;
        int32_t base = w.dimcount + 1;
        for (uint32_t k = 0; k < n; ++k) {
          w.dims[base - 1 + int32_t(k)].set = ldi32(pc + 4 + 4 * k);
          w.dims[base - 1 + int32_t(k)].elem = 0;
        }
        w.dimbase = base;
        w.dimcount += int32_t(n);
        w.stepword = 0;
        pc += 4 + 4 * n;
        if (subscriptstep() == 0) {
          // A set with nothing selected: the body does not run at all.
          uint8_t* q = pc;
          for (;;) {
            int32_t len = oplength(q, codeend);
            if (len == 0 || *q == 120) {
              setmsg(kErrUnknownOp);
              goto fail;
            }
            if (*q == 99 && int64_t(ldu32(q + 1)) == (q + 1) - head) break;
            q += len;
          }
          w.dimcount -= int32_t(n);
          w.dimbase = x.basestack[--x.basedepth];
          pc = q + 5;
        }
        break;
      }
      case 99: {
        uint32_t d = ldu32(pc);
        uint8_t* head = pc - d;
        if (d == 0 || head < exprstart || *head != 100 || x.basedepth < 1) {
          setmsg(kErrUnknownOp);
          goto fail;
        }
        int32_t n = ldi32(head + 1);
        if (n < 0 || n > w.dimcount) {
          setmsg(kErrUnknownOp);
          goto fail;
        }
        w.stepword = std::max(1, n);
        if (subscriptstep() != 0) {
          pc = head + 5 + 4 * n;
        } else {
          w.dimcount -= n;
          w.dimbase = x.basestack[--x.basedepth];
          pc += 4;
        }
        break;
      }
      case 143: case 144: case 150: case 168: {
        POPI(a);
        POPI(b);
        HAVE(4);
        stu32(s, ldu32(s) + (uint32_t(b) - 1u) * uint32_t(a));
        break;
      }
      case 213: {
        int32_t e = ldi32(pc);
        pc += 4;
        // Subscripts in range pass with a compare each; anything else is
        // reported dimension by dimension.
        const tArea& d = dict();
        int32_t n = e > 0 && d.holds(e + 6) ? d.at(e + 6) : 0;
        bool inrange = n >= 1 && n <= tWorkState::kMaxDims && d.holds(e + 7, n) && s + 4 * n <= hi;
        for (int32_t j = 1; inrange && j <= n; ++j) {
          int32_t v = ldi32(s + 4 * (n - j)), dim = d.at(e + 6 + j);
          int32_t extent = dim < 0 ? -dim : dim == 0 ? 1 : d.holds(dim + 1) ? d.at(dim + 1) : 0;
          inrange = v >= 1 && v <= extent;
        }
        if (!inrange) {
          checksubscripts(e, addr(s));
          CHECK();
        }
        break;
      }

      // ---- sets, condition value, flags --------------------------------------
      case 117: case 118: {
        POPI(e);
        if (!dictok(e, 4)) {
          setmsg(kErrNoSelection);
          goto fail;
        }
        x.curset = e;
        if (op == 117) {
          setfillrange(e);
        } else if (int32_t l = dw(e + 3); dictok(l)) {
          dict().at(l) = 0;
        }
        CHECK();
        break;
      }
      case 119: {
        POPI(v);
        if (setadd(x.curset, v)) {
          int32_t keep = msg();
          setfillrange(x.curset);
          setmsg(keep);
          goto fail;
        }
        break;
      }
      case 122: {
        POPI(a);
        HAVE(4);
        int32_t b = ldi32(s);
        int32_t step = b < a ? 1 : -1;
        for (int64_t v = b; v != a; v += step) {
          if (setadd(x.curset, double(v))) {
            int32_t keep = msg();
            setfillrange(x.curset);
            setmsg(keep);
            goto fail;
          }
        }
        stu32(s, uint32_t(a));
        break;
      }
      case 133: {
        int32_t c = ldi32(pc), e = ldi32(pc + 4);
        if (c < 1 || c > 0x10000 || pc + 4 + 4 * c > codeend) {
          setmsg(kErrUnknownOp);
          goto fail;
        }
        int32_t v = dw(e + 2), hit = 0;
        for (int32_t k = 0; k < c - 1; ++k)
          if (ldi32(pc + 8 + 4 * k) == v) hit = 1;
        pc += 4 + 4 * c;
        PUSHI(hit);
        break;
      }
      case 121: { POPI(v); x.condvalue = v; break; }
      case 147: { POPR(v); x.condvalue = v; break; }
      case 148: x.readonlyopen = 1; break;

      // ---- files and disk variables --------------------------------------------
      case 94: case 95: {
        POPT(t, n);
        int32_t r = 0;
        if (n > 0 && std::memchr(t, 0, n) == nullptr) {
          if (op == 94) {
            const char* name = rtfilename(t);
            if (FILE* f = name[0] ? std::fopen(name, "r") : nullptr) {
              std::fclose(f);
              r = 1;
            }
          } else {
            r = std::remove(t) == 0 ? 1 : 0;
          }
          if (!r) w.iostatus = 0;
        }
        PUSHI(r);
        break;
      }
      case 124: {
        POPT(t, n);
        (void)n;
        POPI(a);
        POPI(b);
        if (!exprhooks.openfiledef) {
          setmsg(kErrNoService);
          goto fail;
        }
        std::string name(t);
        exprhooks.openfiledef(a, b, name.c_str());
        CHECK();
        break;
      }
      case 134: case 135: {
        int32_t v = 0;
        if (op == 134) {
          POPI(vv);
          v = vv;
        }
        if (!exprhooks.diskvar) {
          setmsg(kErrNoService);
          goto fail;
        }
        exprhooks.diskvar(v, 4);
        CHECK();
        break;
      }
      case 140: case 141: case 142: {
        POPT(t, n);
        // The path passes through the statement line, as the line holds it.
        int32_t len = int32_t(std::min<uint32_t>(n, uint32_t(kLineMax)));
        std::string path(t, size_t(len));
        if (cursession) {
          std::memcpy(ss().linebuf, path.data(), size_t(len));
          ss().linebuf[len] = 0;
        }
        int32_t dirend, dot;
        splitfilename(path.data(), len, &dirend, &dot);
        if (op == 140)
          PUSHT(path.data() + dirend, dot - dirend);
        else if (op == 141)
          PUSHT(path.data(), dirend);
        else
          PUSHT(path.data() + std::min(dot + 1, len), std::max(0, len - dot - 1));
        break;
      }

      // ---- windows, menus, pick lists -------------------------------------------
      case 129: {
        int32_t o = geti16(pc);
        pc += 2;
        const uint8_t* t = langtable(LT_MENUS);
        if (!t || o < 0) {
          setmsg(kErrNoService);
          goto fail;
        }
        PUSHI(int32_t(rtaddr(t) + uint32_t(o)));
        break;
      }
      case 136: {
        POPI(m);
        const uint8_t* p = rtcheck<uint8_t>(uint32_t(m), 2);
        if (!p) {
          setmsg(kErrBadAddress);
          goto fail;
        }
        x.keptmenu = uint32_t(m);
        x.keptcount = geti16(p);
      }
      op136 : {
        int32_t item = 0;
        if (exprhooks.runmenuscreen)
          item = exprhooks.runmenuscreen(x.keptmenu, x.keptcount);
        else
          standin("runmenuscreen", {x.keptmenu, x.keptcount});
        CHECK();
        if (x.resumestate) {
          x.resumestate = 27;
          goto suspend;
        }
        PUSHI(item);
        break;
      }
      case 130: {
        int32_t k = *pc++;
        switch (k) {
          case 0:
            // The screen under the current window comes back and the
            // console is the text window again.
            if (w.curwindow && workhooks.restorewindow) workhooks.restorewindow(w.curwindow);
            if (workhooks.consoletocurrent) workhooks.consoletocurrent();
            w.curwindow = 0;
            break;
          case 1: w.titlewindow = 0; break;
          case 2: w.menuwindow = 0; break;
          case 3:
            w.dialogwindow = 0;
            ss().errwindow = tTextWin{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            break;
          case 4: ss().errwindow = tTextWin{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; break;
          default: break;
        }
        if (exprhooks.windowclose)
          exprhooks.windowclose(k);
        else if (!workhooks.restorewindow)
          standin("windowclose", {k});
        CHECK();
        break;
      }
      case 131: {
        int32_t k = *pc++;
        POPI(win);
        switch (k) {
          case 0:
            if (win != w.curwindow && w.curwindow && workhooks.restorewindow) workhooks.restorewindow(w.curwindow);
            w.curwindow = win;
            if (workhooks.openwindow) workhooks.openwindow(win);
            break;
          case 1: w.titlewindow = win; break;
          case 2: w.menuwindow = win; break;
          case 3: w.dialogwindow = win; break;
          case 4: {
            // The error window is a copy of the window's record.
            int32_t rec = dw(win + 2);
            if (rec > 0 && dict().holds(rec, 3)) std::memcpy(static_cast<void*>(&ss().errwindow), dict().word(rec), sizeof(tTextWin));
            break;
          }
          default: break;
        }
        // A window without a save buffer in another role is drawn at once.
        if (k != 0 && k != 4 && dw(win + 1) == 0 && workhooks.openwindow) workhooks.openwindow(win);
        if (exprhooks.windowrole)
          exprhooks.windowrole(win, k);
        else if (!workhooks.openwindow)
          standin("windowrole", {win, k});
        CHECK();
        break;
      }
      case 127: {
        int32_t n = *pc++;
        POPI(e);
        x.keptset = e;
        x.keptcount = n;
      }
      op127 : {
        if (x.keptcount == 99) {
          if (exprhooks.selectsetscreen)
            exprhooks.selectsetscreen(x.keptset);
          else
            standin("selectsetscreen", {x.keptset});
        } else if (exprhooks.pickelements) {
          exprhooks.pickelements(x.keptset, x.keptcount);
        } else {
          standin("pickelements", {x.keptset, x.keptcount});
        }
        CHECK();
        if (x.resumestate) {
          x.resumestate = 36;
          goto suspend;
        }
        break;
      }
      case 128:
        pc += 3;
      op128 : {
        int32_t bytes = 0;
        if (exprhooks.picknames)
          bytes = exprhooks.picknames(addr(s), pc[-3], addr(pc - 2));
        else
          standin("picknames", {pc[-3]});
        CHECK();
        if (x.resumestate) {
          x.resumestate = 29;
          goto suspend;
        }
        HAVE(bytes);
        s += std::max(0, bytes);
        break;
      }
      case 138: {
        POPT(t, n);
        x.keptcount = 0;
        std::string pattern = n ? std::string(t, n) : std::string("*.*");
        std::snprintf(bigscratch, sizeof bigscratch, "%s", pattern.c_str());
      }
      op138 : {
        std::string chosen;
        if (exprhooks.picktexts)
          chosen = exprhooks.picktexts(bigscratch);
        else
          standin("picktexts", {}, bigscratch);
        if (x.resumestate && !msg()) {
          x.resumestate = 34;
          goto suspend;
        }
        if (msg()) chosen.clear();
        // A normal text entry, whatever the path's length.
        PUSHT(chosen.data(), std::min<size_t>(chosen.size(), kConcatMax));
        CHECK();
        break;
      }
      case 139: {
        POPT(t, n);
        if (n == 0) break;
        std::snprintf(bigscratch, sizeof bigscratch, "%.*s", int(n), t);
      }
      op139 : {
        if (exprhooks.pickfilelines)
          exprhooks.pickfilelines(bigscratch);
        else
          standin("pickfilelines", {}, bigscratch);
        CHECK();
        if (x.resumestate) {
          x.resumestate = 35;
          goto suspend;
        }
        break;
      }

      // ---- sessions, screens, development tools ----------------------------------
      case 153: {
        POPI(a);
        POPI(b);
        POPI(c);
        POPI(d);
        POPI(e);
        if (c > 0) nextdatasize = c;
        if (d > 0) nextcodesize = d;
        if (e > 0) nextdictsize = e;
        if (exprhooks.opencmdwindow)
          exprhooks.opencmdwindow(a, b);
        else
          standin("opencmdwindow", {a, b});
        CHECK();
        break;
      }
      case 154: {
        POPI(id);
        POPT(t, n);
        if (exprhooks.sendtosession)
          exprhooks.sendtosession(id, t, int32_t(n));
        else
          standin("sendtosession", {id}, t);
        CHECK();
        break;
      }
      case 155: {
        POPI(sc);
        if (exprhooks.screenbuild)
          exprhooks.screenbuild(sc);
        else
          standin("screenbuild", {sc});
        CHECK();
        break;
      }
      case 156: {
        POPI(e);
        POPT(t, n);
        if (!cursession || !dictok(e, 8)) {
          setmsg(kErrLabel);
          goto fail;
        }
        int32_t len = int32_t(std::min<uint32_t>(n, uint32_t(kLineMax)));
        std::memcpy(ss().linebuf, t, size_t(len));
        ss().linebuf[len] = 0;
        ss().scanpos = 0;
        ss().lineend = len - 1;
        int32_t el = findelement(e, 1);
        if (msg() || el < 1) {
          setmsg(kErrLabel);
          goto fail;
        }
        PUSHI(el);
        break;
      }
      case 158: {
        int32_t r = 0;
        if (exprhooks.closecurwindow)
          r = exprhooks.closecurwindow();
        else
          standin("closecurwindow");
        x.windowclosed = r ? 1 : 0;
        CHECK();
        break;
      }
      case 161: {
        POPT(t, n);
        if (exprhooks.statustext)
          exprhooks.statustext(t, int32_t(n));
        else
          standin("statustext", {}, t);
        CHECK();
        break;
      }
      case 170: {
        uint32_t v = ldu32(pc);
        pc += 4;
        int32_t h = int32_t(v / 65536), cls = int32_t(v % 65536);
        if (cls == 13) {
          PUSHI(h);
          break;
        }
        // Class 8 names no directory entry that can be read.
        if (cls == 8 || !exprhooks.resword) {
          setmsg(kErrNoService);
          goto fail;
        }
        int32_t r = exprhooks.resword(h, cls == 17 ? 14 : cls == 14 ? 26 : 20);
        CHECK();
        PUSHI(r);
        break;
      }
      case 152: {
        POPT(t, n);
        POPI(v);
        if (exprhooks.writeprogram)
          exprhooks.writeprogram(t, int32_t(n), v);
        else
          standin("writeprogram", {v}, t);
        CHECK();
        break;
      }
      case 169: case 172: {
        POPI(a);
        POPI(b);
        if (exprhooks.writeobjfile)
          exprhooks.writeobjfile(a, b, op == 169 ? 2 : 1);
        else
          standin("writeobjfile", {a, b, op == 169 ? 2 : 1});
        CHECK();
        break;
      }
      case 160: {
        // The result is the project manager screen, 0 when nothing opened.
        int32_t r = 0;
        if (exprhooks.opendesigner)
          r = exprhooks.opendesigner();
        else
          standin("opendesigner");
        CHECK();
        PUSHI(r);
        break;
      }
      case 125: {
        POPI(a);
        POPI(b);
        POPI(c);
        POPI(d);
        if (exprhooks.dumpwords)
          exprhooks.dumpwords(a, d, c, b);
        else
          standin("dumpwords", {a, d, c, b});
        CHECK();
        break;
      }
      case 126:
        if (exprhooks.memstats)
          exprhooks.memstats();
        else
          standin("memstats");
        CHECK();
        break;

      // ---- intrinsic families ---------------------------------------------------
      case 185: case 186: case 187: case 188: case 189: case 190: case 191: case 192: case 193:
      case 194: case 195: case 196: case 197: case 198: case 200: case 201: case 202: case 203:
      case 204: case 205: case 206: case 225: {
        int32_t fn = *pc++;
        famdata = data.region();
        fambadaddress = 0;
        uint32_t ns = callfamily(op, fn, addr(s));
        uint8_t* np = rtptr<uint8_t>(ns);
        if (np < lo || np > hi) {
          setmsg(kErrStackFull);
          goto fail;
        }
        s = np;
        if (fambadaddress && !msg()) setmsg(kErrBadAddress);
        CHECK();
        break;
      }
      case 207: {
        int32_t bytes = 0;
        if (exprhooks.refreshvars)
          bytes = exprhooks.refreshvars(addr(s));
        else
          standin("refreshvars");
        CHECK();
        HAVE(bytes);
        s += std::max(0, bytes);
        break;
      }

      default:
        setmsg(kErrUnknownOp);
        skip = false;
        goto fail;
    }
  }

suspend:
  x.savedpc = addr(pc);
  x.savedsp = addr(s);
  return addr(s);

fail:
  if (skip) {
    // Walk the expression from its start to its 120 so the statement after
    // it can run.
    uint8_t* q = exprstart;
    for (;;) {
      if (q >= codeend) break;
      if (*q == 120) {
        x.exprptr = addr(q + 1);
        break;
      }
      int32_t len = oplength(q, codeend);
      if (len == 0) break;
      q += len;
    }
  }
  return addr(s < lo ? lo : s > hi ? hi : s);
#undef NEED
#undef HAVE
#undef POPI
#undef POPR
#undef PUSHI
#undef PUSHR
#undef POPT
#undef PUSHT
#undef CELLS
#undef CHECK
}

}  // namespace vendrika
