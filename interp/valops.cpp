// Numeric routines of the expression machine: power, table interpolation,
// the random generator and the cotangent.
#include <cmath>
#include <cstring>

#include "interp/evalexpr.h"
#include "interp/operand.h"

namespace vendrika {

namespace {

// Process-wide, shared by every session.
struct tRandom {
  int32_t state = 566387;
  double multiplier = 1027.0;
  int32_t modulus = 1048576;
  int32_t seeded = 0;
} rng;

double undefined() {
  if (exprstate().matherror) setmsg(kErrMath);
  return 0.0;
}

}  // namespace

double powvalue(double b, double e) {
  if (b > 0) return std::pow(b, e);
  if (b == 0) return e > 0 ? 0.0 : undefined();
  double n = std::trunc(e);
  if (e != n) return undefined();
  double r = std::pow(-b, e);
  return std::fmod(n, 2.0) != 0 ? -r : r;
}

void interpsearch(const float* y, const float* x, float* out, double xv, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (xv < x[i]) {
      if (i == 0) {
        *out = y[0];
      } else {
        double x0 = x[i - 1], x1 = x[i], y0 = y[i - 1], y1 = y[i];
        *out = float(y0 + (xv - x0) * (y1 - y0) / (x1 - x0));
      }
      return;
    }
    if (xv == x[i]) {
      *out = y[i];
      return;
    }
  }
  *out = n > 0 ? y[n - 1] : 0.0f;
}

double interpolate(double xv, int32_t v, int32_t kx, int32_t ky) {
  tWorkState& w = workstate();
  tArea& d = w.dictionary;
  int32_t e = v > 0 && d.holds(v + 1) ? d.at(v + 1) : 0;
  int32_t n = e > 0 && d.holds(e + 7) && d.at(e + 6) > 0 ? dimextent(d.at(e + 7)) : 0;
  // An empty table has nothing to read; both tables must lie in the data.
  if (n < 1) return 0.0;
  auto inside = [&](int32_t k) { return k >= 1 && int64_t(k) + n - 1 <= w.datalimit; };
  if (!inside(kx) || !inside(ky)) {
    setmsg(kErrOutsideData);
    return 0.0;
  }
  const float* x = reinterpret_cast<const float*>(w.dataarea.word(kx));
  const float* y = reinterpret_cast<const float*>(w.dataarea.word(ky));
  float out = 0;
  interpsearch(y, x, &out, xv, n);
  return double(out);
}

void rndreset() { rng = tRandom{}; }

double rnd(int32_t reseed, double seed) {
  if (reseed == 0 && !rng.seeded) {
    seed = 0.0;
    reseed = 1;
  }
  if (reseed) {
    // Only the state modulo 2^20 matters to the next step; reducing first
    // keeps a large seed from overflowing the 32-bit state.
    double t = std::trunc(seed + 566387.0);
    if (!std::isfinite(t)) t = 566387.0;
    rng.state = int32_t(std::fmod(t, 1048576.0));
    rng.multiplier = 1027.0;
    rng.modulus = 1048576;
    rng.seeded = 1;
  }
  int64_t p = int64_t(std::trunc(double(rng.state) * rng.multiplier));
  rng.state = int32_t(p % rng.modulus);
  return double(rng.state) / 1048576.0;
}

double rndvalue(const double* a, int32_t k) {
  switch (k < 0 ? 0 : k > 3 ? 3 : k) {
    case 0: return rnd(0, 0);
    case 1: return rnd(1, a[0]);
    case 2: return rnd(0, 0) * (a[1] - a[0]) + a[0];
    default: return rnd(1, a[2]) * (a[1] - a[0]) + a[0];
  }
}

double cotangent(double x) { return 1.0 / std::tan(x); }

}  // namespace vendrika
