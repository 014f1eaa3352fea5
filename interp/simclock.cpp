/*
 * Drives variables from tables over time. settime puts step, start and end into the dictionary
 * head, and seriesstep then works through a list of table and target codes at the current time.
 * steppair resolves each pair, checks that the sizes fit and passes the float rows to
 * seriesinterp, or in mode 1 to seriesstepval. Mode 1 moves the clock only after its pairs are
 * done, so a whole list sees one time; mode 2 runs again the list that mode 0 stored in the
 * procedure.
 */
#include "interp/simclock.h"

#include <bit>
#include <cmath>

#include "compiler/lookup.h"
#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"

namespace vendrika {

namespace {

constexpr int32_t kJobRate = 46;

// The dictionary holds 32-bit integers, so clock values are kept there as the bits of a float, not
// as converted numbers.
float clockword(int32_t k) { return std::bit_cast<float>(dictarea().at(k)); }
void setclock(int32_t k, float v) { dictarea().at(k) = std::bit_cast<int32_t>(v); }

// The values of real variable v of n values, brought into memory; null
// with msgno set.
float* realvalues(int32_t v, int32_t n) {
  tWorkState& w = workstate();
  if (v <= 0 || varkind(v) != 0 || varwidth(v) != 1 || dictword(v + 1) < n) {
    setmsg(kMsgSeriesPair);
    return nullptr;
  }
  diskvar(1, v);
  if (msg()) return nullptr;
  // The storage word is read after diskvar, which may have filled it in.
  int32_t cell = dictword(v + 3);
  if (cell < 1 || cell > w.datalimit || !w.dataarea.holds(cell, n)) {
    setmsg(kErrNoStorage);
    return nullptr;
  }
  return reinterpret_cast<float*>(w.dataarea.word(cell));
}

// One [table][target] pair at time t.
void steppair(int32_t tablecode, int32_t targetcode, int32_t mode, double t, double step) {
  int32_t table = findsymbol(uint32_t(tablecode), kClsVariable);
  int32_t target = findsymbol(uint32_t(targetcode), kClsVariable);
  if (!table || !target) {
    setmsg(kMsgNotAVariable);
    return;
  }
  // The table's last dimension is the time set, whose header word 4 holds
  // the variable of its members' times.
  int32_t dims = dictword(table + 6);
  int32_t set = dims >= 1 ? dictword(table + 6 + dims) : 0;
  int32_t m = set > 0 ? dictword(set + 1) : 0;
  int32_t times = set > 0 ? dictword(set + 4) : 0;
  int32_t e = dictword(target + 1);
  // The table needs one row of e values per time: a target of 3 values over 4 times takes a table
  // of exactly 12.
  if (m < 1 || times <= 0 || e < 1 || dictword(table + 1) != m * e) {
    setmsg(kMsgSeriesPair);
    return;
  }
  const float* rows = realvalues(table, m * e);
  const float* at = rows ? realvalues(times, m) : nullptr;
  float* into = at ? realvalues(target, e) : nullptr;
  if (!into) return;
  if (mode == 0) {
    if (int32_t bad = seriesinterp(rows, at, into, t, e, m)) setmsg(bad);
  } else {
    seriesstepval(rows, at, into, t, step, e, m);
  }
}

}  // namespace

int32_t seriesinterp(const float* table, const float* times, float* target, double t, int32_t e, int32_t m) {
  auto copyrow = [&](int32_t k) {
    for (int32_t i = 0; i < e; ++i) target[i] = table[size_t(k) * size_t(e) + size_t(i)];
  };
  // One time: no segment to follow, the row is the value at every time.
  if (m == 1) {
    copyrow(0);
    return 0;
  }
  // The negated test also refuses a NaN time, and it runs before the target is touched.
  for (int32_t k = 1; k < m; ++k)
    if (!(double(times[k]) > double(times[k - 1]))) return kMsgTimesOrder;
  int32_t k = 0;
  for (; k < m && t >= double(times[k]); ++k) {
    if (std::fabs(t - double(times[k])) < 1e-35) {
      copyrow(k);
      return 0;
    }
  }
  // Keeps k - 1 and k a valid segment: a time behind the last uses the last segment, one before
  // the first uses the first.
  if (k == m) k = m - 1;
  if (k == 0) k = 1;
  double t0 = times[k - 1], t1 = times[k];
  for (int32_t i = 0; i < e; ++i) {
    double a = table[size_t(k - 1) * size_t(e) + size_t(i)], b = table[size_t(k) * size_t(e) + size_t(i)];
    // With times 0 and 10 and values 5 and 25, t = 4 gives 13 and t = 12 extrapolates to 29.
    target[i] = float(a + (b - a) * (t - t0) / (t1 - t0));
  }
  return 0;
}

void seriesstepval(const float* table, const float* times, float* target, double t, double step, int32_t e,
                   int32_t m) {
  double h = step / 2;
  for (int32_t k = 0; k < m; ++k) {
    // Both ends of the window count and a later row overwrites an earlier one: with step 1 and
    // times 1 and 2, t = 1.5 leaves the row of 2. With no row in the window the target keeps its
    // values.
    if (double(times[k]) - h <= t && t <= double(times[k]) + h)
      for (int32_t i = 0; i < e; ++i) target[i] = table[size_t(k) * size_t(e) + size_t(i)];
  }
}

void settime() {
  tWorkState& w = workstate();
  if (!dictarea().holds(6)) {
    setmsg(kErrBeyondLimit);
    return;
  }
  int32_t at = w.pc + 1;
  // All three operands are read and the step checked before a clock word changes, so a failing
  // statement leaves the old clock.
  float v[3];
  for (float& f : v) {
    tOperandValue x;
    if (!getoperand(&at, 2, x)) {
      if (!msg()) setmsg(kErrBeyondLimit);
      return;
    }
    f = float(x.real);
  }
  if (!(v[0] > 0)) {
    setmsg(kMsgClockStep);
    return;
  }
  setclock(1, v[0]);
  setclock(3, v[1]);
  setclock(2, v[1]);
  setclock(4, v[2]);
  dictarea().at(5) = codeword(at);
  dictarea().at(6) = codeword(at + 1);
  w.pc = at + 1;
}

bool seriesstep(int32_t mode) {
  tWorkState& w = workstate();
  int32_t list = w.pc;
  int32_t p = w.curproc;
  if (mode == 2) {
    list = dictword(p + 2);
    if (codeword(list) != kJobRate) {
      setmsg(kMsgUnknownJob);
      return true;
    }
    // Only the first list is recorded, as word 2 is no longer 0 afterwards.
    mode = 0;
  } else if (mode == 0 && p > 0 && dictword(p + 2) == 0) {
    dictarea().at(p + 2) = list;
  }
  int32_t c = codeword(list + 1);
  if (c < 0 || !codearea().holds(list + 1, 1 + 2 * c)) {
    setmsg(kMsgUnknownJob);
    return true;
  }
  double t = clockword(2), step = clockword(1);
  if (mode == 1) {
    // The clock moves by adding the step to a single-precision time: a
    // step that cannot move it would make the loop endless.
    float next = float(t + step);
    // At time 16777216 a step of 1 rounds back to the same float and is refused here, before any
    // target is set.
    if (!(step > 0) || !(next > float(t))) {
      setmsg(kMsgClockStep);
      return true;
    }
  }
  for (int32_t k = 0; k < c && !msg(); ++k) steppair(codeword(list + 2 + 2 * k), codeword(list + 3 + 2 * k), mode, t, step);
  // Leaves pc on the last word of the list. In mode 2 that is the recorded list, so control goes
  // back to the statements behind it.
  w.pc = list + 1 + 2 * c;
  if (msg() || mode != 1) return true;
  // Half a step of slack absorbs rounding in the summed time: with step 0.1 and end 1, a time near
  // 0.9 goes on and one near 1.0 leaves, its targets already set.
  if (t + step / 2 >= double(clockword(4))) {
    procreturn();
    return false;
  }
  setclock(2, float(t + step));
  return true;
}

}  // namespace vendrika
