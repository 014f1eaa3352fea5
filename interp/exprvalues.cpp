// Expression operations on values: conversions between kinds, texts and the
// mathematical functions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "compiler/lexer.h"
#include "interp/exprvm.h"
#include "runtime/format.h"
#include "runtime/rtstring.h"

namespace vendrika {

// A text read as a real (1), a name code (2), a date (3) or a truth value
// (4: not empty).
tFlow xtextreal(tVm& vm) {
  const char* t;
  uint32_t n;
  // A pop moves only sp, so t still points at bytes in the stack just below it. The push
  // overwrites them, which is why the readers run as its argument, before it writes.
  VM_TRY(vm.poptext(t, n));
  switch (vm.op) {
    case 1: VM_TRY(vm.pushreal(rdnumber(t, int(n)))); break;
    case 2: VM_TRY(vm.pushint(int32_t(namecodeof(t, int32_t(n), nullptr)))); break;
    case 3: VM_TRY(vm.pushint(rddate(t, int(n)))); break;
    default: VM_TRY(vm.pushint(n ? 1 : 0)); break;
  }
  return tFlow::next;
}

// A real as text in the field format f: width * 256 + decimals + 1, its sign
// the sign of the width; 10 or more decimals ask for an exponent.
tFlow xrealtext(tVm& vm) {
  int32_t f;
  double v;
  VM_TRY(vm.popint(f));
  VM_TRY(vm.popreal(v));
  tNumFormat* nf = fmtcurrent();
  int32_t keepflags = nf->flags;
  if (f == 0) {
    nf->width = 0;
    nf->decimals = 0;
  } else {
    // Widened to 64 bits so that the lowest int32 can be negated. For f = -2051, a is 2051: the
    // width is 8, made -8, and the remainder 3 gives 2 decimals.
    int64_t a = f < 0 ? -int64_t(f) : f;
    if (a > 65536) a %= 65536;
    nf->width = int32_t(a / 256) * (f < 0 ? -1 : 1);
    // A remainder of 0 leaves the decimals as the current format has them: f = 2048 sets a width
    // of 8 and nothing else.
    if (a % 256 >= 1) nf->decimals = int32_t(a % 256) - 1;
  }
  // Here 10 or more is a mark and not a count. f = 2059 leaves a remainder of 11, so decimals is
  // 10 and becomes 0 with the exponent flag set.
  if (nf->decimals >= 10) {
    nf->decimals = 0;
    nf->flags |= FMT_EXPALWAYS;
    if (nf->width > 0) nf->flags |= FMT_PLUSSIGN;
  }
  char buf[kConvMax + 1];
  int n = fmtnumber(buf, v, sizeof buf);
  // The flags go back to what they were; the width and decimals set above stay in the current
  // format.
  nf->flags = keepflags;
  VM_TRY(vm.pushtext(buf, std::min(n, kConvMax)));
  return tFlow::next;
}

tFlow xrealcents(tVm& vm) {
  double v;
  VM_TRY(vm.popreal(v));
  // Rounding comes before toint, which cuts the fraction off: 0.29 * 100 is 28.999999999999996 as
  // a double and would end as 28. Values too large for a word saturate.
  VM_TRY(vm.pushint(toint(roundhalf(v * 100.0))));
  return tFlow::next;
}

tFlow xnametext(tVm& vm) {
  int32_t c;
  VM_TRY(vm.popint(c));
  char buf[16] = {};
  int32_t n = codename(buf, uint32_t(c));
  VM_TRY(vm.pushtext(buf, std::clamp(n, 0, 15)));
  return tFlow::next;
}

tFlow xnamenumber(tVm& vm) {
  VM_TRY(vm.holds(4));
  // A word replaces a word in place, so the check for 4 bytes present is enough and no room is
  // needed.
  stu32(vm.sp, uint32_t(codenumber(ldu32(vm.sp))));
  return tFlow::next;
}

tFlow xdatetext(tVm& vm) {
  int32_t d;
  VM_TRY(vm.popint(d));
  char buf[32] = {};
  int n = fmtdate(d, buf, fmtcurrent()->datelayout);
  VM_TRY(vm.pushtext(buf, std::clamp(n, 0, 31)));
  return tFlow::next;
}

tFlow xcentstext(tVm& vm) {
  int32_t v;
  VM_TRY(vm.popint(v));
  char buf[kConvMax + 1];
  int n = fmtnumber(buf, v * 0.01, sizeof buf);
  VM_TRY(vm.pushtext(buf, std::min(n, kConvMax)));
  return tFlow::next;
}

tFlow xbooltext(tVm& vm) {
  int32_t v;
  VM_TRY(vm.popint(v));
  VM_TRY(v ? vm.pushtext("TRUE", 4) : vm.pushtext("FALSE", 5));
  return tFlow::next;
}

tFlow xboolcode(tVm& vm) {
  VM_TRY(vm.holds(4));
  stu32(vm.sp, ldi32(vm.sp) ? 20 : 6);
  return tFlow::next;
}

// The error number (23) or status (24) of the open error block.
tFlow xerrnumber(tVm& vm) {
  const tWorkState& w = workstate();
  int32_t b = w.openblock, v = 0;
  // The block's extent is checked before its words are read; the furthest one needed is b + 6, for
  // status. When a test fails the pushed value stays 0.
  if (b > 0 && w.codearea.holds(b, 7) && w.codearea.at(b) == 29 && w.codearea.at(b + 3) <= 0)
    v = w.codearea.at(b + (vm.op == 23 ? 5 : 6));
  VM_TRY(vm.pushint(v));
  return tFlow::next;
}

tFlow xpushtext(tVm& vm) {
  // The text lies in the code itself: a length byte, then up to 255 bytes. pc steps over both once
  // the push has succeeded.
  int32_t n = vm.pc[0];
  VM_TRY(vm.pushtext(vm.pc + 1, n));
  vm.pc += 1 + n;
  return tFlow::next;
}

tFlow xpushkeyword(tVm& vm) {
  VM_TRY(vm.pushint(vm.operand() % 65536));
  return tFlow::next;
}

tFlow xcentsreal(tVm& vm) {
  int32_t v;
  VM_TRY(vm.popint(v));
  VM_TRY(vm.pushreal(v * 0.01));
  return tFlow::next;
}

tFlow xinttext(tVm& vm) {
  int32_t v;
  VM_TRY(vm.popint(v));
  const char* t = itoa10(v);
  VM_TRY(vm.pushtext(t, std::strlen(t)));
  return tFlow::next;
}

// Compares (48) or tests equal (93) two texts; a text of one blank counts as
// empty.
tFlow xcmptext(tVm& vm) {
  const char *rt, *lt;
  uint32_t rn, ln;
  // The right text was pushed last and so comes off first. Both stay readable after the pops
  // because nothing is pushed before the compare is done.
  VM_TRY(vm.poptext(rt, rn));
  VM_TRY(vm.poptext(lt, ln));
  if (rn == 1 && rt[0] == ' ') rn = 0;
  if (ln == 1 && lt[0] == ' ') ln = 0;
  int32_t c;
  if (vm.op == 93) {
    // The lengths are compared first, so memcmp runs just over texts of equal length.
    c = ln == rn && std::memcmp(lt, rt, ln) == 0 ? 1 : 0;
  } else {
    // Over the shorter text and its NUL: the same order as a compare over the
    // right text's length, without reading past the left one.
    uint32_t m = std::min(ln, rn);
    int d = std::memcmp(lt, rt, m);
    if (d == 0) {
      // A text that has ended counts as a NUL here. "ab" against "abc" compares 0 with 'c' and
      // gives -1, while "ab" against "ab" followed by NULs gives 0, though operation 93 calls
      // those two unequal.
      uint8_t a = m < ln ? uint8_t(lt[m]) : 0, b = m < rn ? uint8_t(rt[m]) : 0;
      d = a < b ? -1 : a > b ? 1 : 0;
    }
    c = d < 0 ? -1 : d > 0 ? 1 : 0;
  }
  VM_TRY(vm.pushint(c));
  return tFlow::next;
}

tFlow xpower(tVm& vm) {
  double e;
  VM_TRY(vm.popreal(e));
  VM_TRY(vm.holds(8));
  stf64(vm.sp, powvalue(ldf64(vm.sp), e));
  // The base was replaced in place by the power; a message set on the way makes the operation fail
  // here.
  return tVm::checked();
}

tFlow xinterpolate(tVm& vm) {
  // The inline word is read first, which also moves pc on. On the stack ky lies above kx, and the
  // real below them is replaced by the result.
  int32_t v = vm.operand(), ky, kx;
  VM_TRY(vm.popint(ky));
  VM_TRY(vm.popint(kx));
  VM_TRY(vm.holds(8));
  stf64(vm.sp, interpolate(ldf64(vm.sp), v, kx, ky));
  return tVm::checked();
}

tFlow xminmax(tVm& vm) {
  double r;
  VM_TRY(vm.popreal(r));
  VM_TRY(vm.holds(8));
  double l = ldf64(vm.sp);
  stf64(vm.sp, vm.op == 77 ? (r < l ? r : l) : (r > l ? r : l));
  return tFlow::next;
}

// The functions of one real, in place on the stack.
tFlow xmath(tVm& vm) {
  VM_TRY(vm.holds(8));
  double v = ldf64(vm.sp), r = 0;
  switch (vm.op) {
    case 79: r = std::fabs(v); break;
    case 80:
    case 81:
      // With the matherror option the statement stops with a message; without it the expression
      // goes on with the 0 just stored.
      if (v <= kTol) {
        stf64(vm.sp, 0.0);
        return exprstate().matherror ? tVm::fail(kErrMath) : tFlow::next;
      }
      r = vm.op == 80 ? std::log(v) : std::log10(v);
      break;
    case 82: r = std::exp(v); break;
    case 83: r = std::floor(v); break;
    case 84: r = std::sqrt(v); break;
    case 85: r = std::cos(v); break;
    case 86: r = std::sin(v); break;
    case 87: r = std::tan(v); break;
    case 88: r = cotangent(v); break;
    case 89: r = std::atan(v); break;
    case 90: r = std::asin(v); break;
    case 91: r = std::acos(v); break;
    default: r = roundhalf(v); break;
  }
  stf64(vm.sp, r);
  return tFlow::next;
}

tFlow xrandom(tVm& vm) {
  int32_t n = *vm.pc++;
  // At most three arguments are used, the deepest ones: with n = 5, a[0] to a[2] take the first
  // three pushed and the two on top are ignored.
  int32_t k = std::min(n, 3);
  VM_TRY(vm.holds(8 * n));
  double a[3];
  // a[0] is the deepest of the n arguments.
  for (int32_t i = 0; i < k; ++i) a[i] = ldf64(vm.sp + 8 * (n - 1 - i));
  double r = rndvalue(a, k);
  // The whole argument list comes off, used or not. With n = 0 nothing does, so the result needs
  // the room check of pushreal.
  vm.sp += 8 * n;
  VM_TRY(vm.pushreal(r));
  return tFlow::next;
}

tFlow xconcat(tVm& vm) {
  const char* rt;
  uint32_t rn;
  VM_TRY(vm.poptext(rt, rn));
  uint8_t* right = vm.sp;  // behind the right text: the left entry
  VM_TRY(vm.holds(5));
  uint32_t ln = ldu32(vm.sp);
  if (ln > uint32_t(vm.hi - vm.sp) - 5) return tVm::fail(kErrUnknownOp);
  // The sum is taken in 64 bits so that it cannot wrap. The limit also keeps the right text within
  // exprscratch.
  if (uint64_t(ln) + rn > uint64_t(kConcatMax)) return tVm::fail(kErrStackFull);
  uint8_t* leftend = right + ln + 5;
  // The joined entry ends where the left one ended and grows down by rn bytes: "ab" and "cde" make
  // a 10-byte entry starting 3 bytes below the left one.
  uint8_t* ns = leftend - (ln + rn + 5);
  if (ns < vm.lo) return tVm::fail(kErrStackFull);
  // The left text moves down over the place of the right one, so the right is saved first. It is
  // copied in after the move, because its new place overlaps the old bytes of the left.
  std::memcpy(exprscratch, rt, rn);
  std::memmove(ns + 4, right + 4, ln);
  std::memcpy(ns + 4 + ln, exprscratch, rn);
  stu32(ns, ln + rn);
  ns[4 + ln + rn] = 0;
  vm.sp = ns;
  return tFlow::next;
}

// Blanks a text in place behind its first w bytes (with NULs).
tFlow xcuttext(tVm& vm) {
  uint32_t wcut = uint32_t(vm.operand());
  VM_TRY(vm.holds(5));
  uint32_t n = ldu32(vm.sp);
  if (n > uint32_t(vm.hi - vm.sp) - 5) return tVm::fail(kErrUnknownOp);
  // The length word is kept, so the entry still takes the same stack space: "abcdef" cut at 4
  // keeps the length 6, and xtextlength reports 4. A negative operand becomes a huge wcut and cuts
  // nothing.
  if (n > wcut) std::memset(vm.sp + 4 + wcut, 0, n - wcut);
  return tFlow::next;
}

tFlow xcharpicture(tVm& vm) {
  const char *st, *pt;
  uint32_t sn, pn;
  VM_TRY(vm.poptext(st, sn));
  VM_TRY(vm.poptext(pt, pn));
  // The result is built outside the stack, because the popped source and picture still lie where
  // the push will write.
  char out[TRANSFERBYTES];
  int n = fmtfields(out, 0, st, int(sn), pt, sizeof out);
  VM_TRY(vm.pushtext(out, std::clamp(n, 0, int(sizeof out))));
  return tFlow::next;
}

tFlow xnumpicture(tVm& vm) {
  const char* pt;
  uint32_t pn;
  double v;
  VM_TRY(vm.poptext(pt, pn));
  VM_TRY(vm.popreal(v));
  char out[TRANSFERBYTES];
  int n = fmtpicture(v, pt, out, sizeof out);
  VM_TRY(vm.pushtext(out, std::clamp(n, 0, int(sizeof out) - 1)));
  return tFlow::next;
}

tFlow xsubstr(tVm& vm) {
  int32_t n, start;
  const char* t;
  uint32_t tn;
  VM_TRY(vm.popint(n));
  VM_TRY(vm.popint(start));
  VM_TRY(vm.poptext(t, tn));
  const char* r = strsubstr(t, start, n);
  if (!r) return tVm::fail(kErrStackFull);
  VM_TRY(vm.pushtext(r, std::strlen(r)));
  return tFlow::next;
}

tFlow xcasetrim(tVm& vm) {
  const char* t;
  uint32_t n;
  VM_TRY(vm.poptext(t, n));
  const char* r = vm.op == 216   ? strupper(t)
                  : vm.op == 217 ? strlower(t)
                  : vm.op == 218 ? strltrim(t)
                  : vm.op == 219 ? strrtrim(t)
                                 : strtrimboth(t);
  if (!r) return tVm::fail(kErrStackFull);
  VM_TRY(vm.pushtext(r, std::strlen(r)));
  return tFlow::next;
}

tFlow xindex(tVm& vm) {
  const char *tt, *st;
  uint32_t tn, sn;
  VM_TRY(vm.poptext(tt, tn));
  VM_TRY(vm.poptext(st, sn));
  VM_TRY(vm.pushint(vm.op == 221 ? strindex(st, tt) : strrindex(st, tt)));
  return tFlow::next;
}

tFlow xfirstchar(tVm& vm) {
  const char* t;
  uint32_t n;
  VM_TRY(vm.poptext(t, n));
  VM_TRY(vm.pushint(strfirstchar(t)));
  return tFlow::next;
}

tFlow xchartext(tVm& vm) {
  int32_t v;
  VM_TRY(vm.popint(v));
  // The remainder keeps the sign of v, hence abs: 321 and -65 both give 65, the letter A. A result
  // of 0 is pushed as an empty text.
  char c = char(std::abs(v % 256));
  VM_TRY(vm.pushtext(&c, c ? 1 : 0));
  return tFlow::next;
}

tFlow xtextlength(tVm& vm) {
  const char* t;
  uint32_t n;
  VM_TRY(vm.poptext(t, n));
  // Counts up to the first NUL, or to n when there is none, so the NULs left by xcuttext are not
  // counted.
  VM_TRY(vm.pushint(int32_t(strnlen(t, n))));
  return tFlow::next;
}

}  // namespace vendrika
