/*
 * Turns chart data or a given option into a drawable axis. chartaxis runs the steps in order:
 * axisscale finds the raw range and any requested interval count, decdigits picks decimals when
 * they are still open, and axisticks sets the step and label width, calling niceaxis if no count
 * was asked for. The work state's dimension list drives the walk over the data, and the session's
 * output line serves as scratch space for measuring labels.
 */
#include "interp/axis.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/tableopts.h"
#include "interp/workarea.h"
#include "runtime/outline.h"

namespace vendrika {

namespace {

// The values of an axis option, at most 3; the count read.
int32_t optionvalues(int32_t option, double v[3]) {
  tWorkState& w = workstate();
  if (option <= 0) return 0;
  int32_t head = codeword(option);
  if (head == 99) {
    int32_t c = std::min(codeword(option + 1), 3), at = option + 2;
    int32_t keep = w.dimcount, k = 0;
    w.dimcount = 0;
    for (; k < c; ++k) {
      tOperandValue val;
      int32_t from = at;
      getoperand(&at, 2, val);
      // Cleared for each operand, because chartaxis takes a msgno left standing as a failed
      // scaling.
      w.msgno = 0;
      v[k] = val.real;
      if (at <= from) break;  // an operand that cannot be passed over ends the list
    }
    // axisscale tests dimcount next to choose between one element and a walk, so it is restored
    // after an early break too.
    w.dimcount = keep;
    return std::max(k, 0);
  }
  int32_t c = std::min(head, 3);
  for (int32_t k = 0; k < c; ++k) v[k] = std::bit_cast<float>(codeword(option + 1 + k));
  return std::max(c, 0);
}

}  // namespace

int32_t axisscale(int32_t option, int32_t pairs, int32_t n, int32_t stack, int32_t* decimals, double* minimum,
                  double* maximum) {
  tWorkState& w = workstate();
  if (*decimals != 0) {
    --*decimals;
  } else {
    int32_t width = 0, extra = 0;
    typeinfo(codeword(pairs), &width, &extra);
    *decimals = extra;
  }
  double v[3] = {0, 0, 0};
  int32_t given = optionvalues(option, v);
  double a = given == 1 || given == 3 ? v[given - 1] : 0;
  // Capped before the cast, since converting an out-of-range double to int32_t is undefined. 7.9
  // asks for 7 intervals, 0.5 for none.
  int32_t asked = std::isfinite(a) && a >= 1 ? int32_t(std::min(std::trunc(a), 2147483647.0)) : 0;
  if (given >= 2) {
    *minimum = v[0];
    *maximum = v[1];
    return asked;
  }
  bool any = false;
  double lo = 0, hi = 0;
  auto element = [&]() {
    double small = HUGE_VAL, large = -HUGE_VAL, sum = 0;
    bool seen = false;
    for (int32_t k = 0; k < n; ++k) {
      if (!skipoperand(codeword(pairs + 2 * k))) return false;
      double x = sessionstate().fmt.acc;
      if (!std::isfinite(x)) continue;
      seen = true;
      sum += std::fabs(x);
      small = std::min(small, x);
      large = std::max(large, x);
    }
    // A stack counts as one value: 3 and -4 give 7 for both ends.
    if (stack) small = large = sum;
    if (!seen) return true;
    // The first element seen replaces the initial 0, so data from 5 to 9 does not pull in zero.
    if (!any || small < lo) lo = small;
    if (!any || large > hi) hi = large;
    any = true;
    return true;
  };
  bool ok = true;
  if (w.dimcount <= 0) {
    ok = element();
  } else {
    // A chart steps only its category dimension: the caller sets the base.
    if (w.dimbase < 1) w.dimbase = 1;
    w.stepword = 0;
    for (int32_t more = subscriptstep(); more && ok; more = subscriptstep()) ok = element();
    w.stepword = 0;
  }
  if (!ok) return 0;
  *minimum = lo;
  *maximum = hi;
  return asked;
}

int32_t decdigits(int32_t axis, double low, double high) {
  double t = axis ? 10 : 1000;
  double d = high - low;
  int32_t count = 0;
  if (!(d > 0) || !std::isfinite(d)) return 0;
  // A span of 2.5 takes 3 decimals on a value axis (2500 reaches 1000) but 1 on an x axis (25
  // reaches 10).
  while (d < t && count < 5) {
    d *= 10;
    ++count;
  }
  return count;
}

void niceaxis(double low, double high, int32_t n, double* minimum, double* maximum, int32_t* count) {
  static const double v[4] = {1, 2, 5, 10};
  if (!std::isfinite(low)) low = std::isfinite(high) ? high : 0;
  if (!std::isfinite(high)) high = low;
  if (high < low) std::swap(low, high);
  if (high - low < kZeroTolerance) {
    low -= 5;
    high += 5;
  }
  n = std::max(n, 1);
  double a = (high - low) / n;
  double b = std::pow(10.0, std::floor(std::log10(a)));
  // Rounding in log10 can leave b one power of ten too low.
  if (10 * b <= a) b *= 10;
  int32_t i = 0;
  // The geometric mean of neighbouring steps is the switching point. For 0 to 100 with n = 7, a is
  // 14.29 and b is 10; 14.14 is below a, 31.6 is not, so the step is 20 and the count 5.
  while (std::sqrt(v[i] * v[i + 1]) * b < a) {
    if (++i == 3) {
      i = 0;
      b *= 10;
    }
  }
  double s = v[i] * b;
  double m1 = std::floor(low / s);
  if ((m1 + 1) * s <= low) m1 += 1;
  double m2 = std::floor(high / s) + 1;
  if ((m2 - 1) * s >= high) m2 -= 1;
  // Rounding must not leave zero intervals, as axisticks divides by the count.
  if (m2 <= m1) m2 = m1 + 1;
  *minimum = m1 * s;
  *maximum = m2 * s;
  *count = int32_t(std::min(m2 - m1, 2147483647.0));
}

void axisticks(int32_t d, int32_t* labelwidth, double* step, int32_t* count, int32_t target, double* minimum,
               double* maximum, int32_t* straddle) {
  double lo = *minimum, hi = *maximum;
  if (!std::isfinite(lo)) lo = std::isfinite(hi) ? hi : 0;
  if (!std::isfinite(hi)) hi = lo;
  if (hi < lo) std::swap(lo, hi);
  if (*count <= 0) {
    // Scaling makes the emptiness test and the widening work in units of the last decimal: 3 to 3
    // with d = 2 becomes 295 to 305, that is 2.95 to 3.05.
    double f = d > 0 ? std::pow(10.0, d) : 1;
    lo *= f;
    hi *= f;
    if (hi - lo < kZeroTolerance) {
      lo -= 5;
      hi += 5;
    }
    niceaxis(lo, hi, target, &lo, &hi, count);
    lo /= f;
    hi /= f;
  } else if (hi - lo < kZeroTolerance) {
    // A given count over an empty range would give a zero step.
    lo -= 5;
    hi += 5;
  }
  *minimum = lo;
  *maximum = hi;
  tOutState& o = sessionstate().out;
  int32_t width = 0;
  for (double x : {lo, hi}) {
    // Measuring overwrites the output line, so text still pending there is lost.
    o.linelen = 0;
    addnumber(x, 0, d);
    width = std::max(width, o.linelen + (x > 0 ? 1 : 0));
  }
  o.linelen = 0;
  *labelwidth = width;
  *step = (hi - lo) / *count;
  *straddle = hi > 0 && lo < 0 ? 1 : 0;
}

}  // namespace vendrika

namespace vendrika {

bool chartaxis(int32_t x, int32_t option, int32_t pairs, int32_t n, int32_t stack, bool zero, int32_t decimals,
               tAxis& out) {
  out = tAxis{};
  out.decimals = decimals;
  out.count = axisscale(option, pairs, n, stack, &out.decimals, &out.minimum, &out.maximum);
  // A return of 0 also means an automatic count, so only msgno tells an error apart.
  if (workstate().msgno) return false;
  if (zero) {
    out.maximum = std::max(out.maximum, 0.0);
    out.minimum = std::min(out.minimum, 0.0);
  }
  if (out.decimals >= 9) out.decimals = decdigits(x, out.minimum, out.maximum);
  if (x) out.decimals = std::min(out.decimals, 2);
  axisticks(out.decimals, &out.labelwidth, &out.step, &out.count, x ? 5 : 7, &out.minimum, &out.maximum,
            &out.straddle);
  return true;
}

}  // namespace vendrika
