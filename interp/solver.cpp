#include "interp/solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vendrika {

double maxreal(double a, double b) { return a > b ? a : b; }
double minreal(double a, double b) { return a < b ? a : b; }

namespace {

// Elimination rows: row i expresses the unknown at permutation position i as
// its constant plus coefficients times unknowns (indexed by unknown, not by
// position, so later pivot swaps leave earlier rows valid).
struct tElimination {
  int32_t n;
  std::vector<int32_t> perm;  // unknown at each position
  std::vector<double> rows;   // n rows of n coefficients and the constant

  explicit tElimination(int32_t count) : n(count), perm(size_t(count)), rows(size_t(count) * size_t(count + 1)) {}
  double& coef(int32_t row, int32_t unknown) { return rows[size_t(row) * size_t(n + 1) + size_t(unknown)]; }
  double& constant(int32_t row) { return rows[size_t(row) * size_t(n + 1) + size_t(n)]; }
};

// The eliminated unknowns at positions 0 to k - 1, last first, from the
// current values of the unknowns after them.
void backsubstitute(int32_t k, float* x, tElimination& e) {
  for (int32_t i = k - 1; i >= 0; --i) {
    double v = e.constant(i);
    for (int32_t j = i + 1; j < e.n; ++j) v += e.coef(i, e.perm[size_t(j)]) * double(x[e.perm[size_t(j)]]);
    x[e.perm[size_t(i)]] = float(v);
  }
}

// The finite-difference step for an unknown. It is never 0: a step limited
// by a largest residual of 0 would make every difference 0 and count it as
// a unit slope.
double diffstep(double xj, double fmax) {
  double a = std::fabs(xj);
  double h = a < 0.0005 ? 1e-5 : a * 0.001;
  if (fmax > 0.0) h = minreal(fmax, h);
  if (a * 0.0005 > h) h = a * 1e-5;
  // The unknown is single precision: take the step it can hold.
  double held = double(float(xj + h)) - xj;
  if (held <= 0.0) {
    h = maxreal(a * 1e-5, 1e-5);
    held = double(float(xj + h)) - xj;
  }
  return held;
}

}  // namespace

tSolveResult newtonsolve(int32_t n, int32_t iterations, float* x, double tolerance, int32_t digits,
                         const tResidual& residual) {
  tSolveResult r;
  if (n < 1) {
    r.status = -1;
    return r;
  }
  tElimination e(n);
  std::vector<double> deriv(static_cast<size_t>(n));
  std::vector<float> previous(x, x + n);  // the last finite iterate
  double agreement = std::pow(10.0, -digits);
  int32_t agree = 1;
  auto notfinite = [&]() {
    for (int32_t i = 0; i < n; ++i) x[i] = previous[size_t(i)];
    r.notfinite = true;
    r.status = 0;
    return r;
  };

  for (int32_t it = 1; it <= iterations; ++it) {
    for (int32_t i = 0; i < n; ++i) e.perm[size_t(i)] = i;
    std::fill(e.rows.begin(), e.rows.end(), 0.0);
    double fmax = 0.0;
    int32_t satisfied = 0;
    for (int32_t k = 0; k < n; ++k) {
      backsubstitute(k, x, e);
      double f0 = residual(x, k + 1, it);
      if (!std::isfinite(f0)) return notfinite();
      fmax = maxreal(fmax, std::fabs(f0));
      if (std::fabs(f0) < tolerance && ++satisfied == n) {
        r.status = it;
        return r;
      }
      for (int32_t j = k; j < n; ++j) {
        int32_t u = e.perm[size_t(j)];
        float keep = x[u];
        double h = diffstep(keep, fmax);
        x[u] = float(double(keep) + h);
        backsubstitute(k, x, e);
        double f = residual(x, k + 1, it);
        x[u] = keep;
        if (!std::isfinite(f)) {
          backsubstitute(k, x, e);
          return notfinite();
        }
        double delta = f - f0;
        // Relative to the step, so small unknowns keep their true slope.
        deriv[size_t(j)] = std::fabs(delta - h) <= 1e-6 * h ? 1.0 : delta / h;
      }
      backsubstitute(k, x, e);
      // Pivot: the largest magnitude, the later one on equal magnitudes.
      int32_t p = k;
      for (int32_t j = k + 1; j < n; ++j)
        if (std::fabs(deriv[size_t(j)]) >= std::fabs(deriv[size_t(p)])) p = j;
      std::swap(e.perm[size_t(k)], e.perm[size_t(p)]);
      std::swap(deriv[size_t(k)], deriv[size_t(p)]);
      double dp = deriv[size_t(k)];
      if ((k < n - 1 && dp == 0.0) || (k == n - 1 && std::fabs(dp) < 1e-5)) {
        r.status = -1;
        return r;
      }
      double sum = 0.0;
      for (int32_t j = k + 1; j < n; ++j) {
        int32_t u = e.perm[size_t(j)];
        e.coef(k, u) = -deriv[size_t(j)] / dp;
        sum += deriv[size_t(j)] * double(x[u]);
      }
      e.constant(k) = double(x[e.perm[size_t(k)]]) + (sum - f0) / dp;
    }
    x[e.perm[size_t(n - 1)]] = float(e.constant(n - 1));
    backsubstitute(n - 1, x, e);
    for (int32_t i = 0; i < n; ++i)
      if (!std::isfinite(x[i])) return notfinite();
    if (it > 1) {
      bool same = true;
      for (int32_t i = 0; i < n; ++i)
        same = same && std::fabs(double(previous[size_t(i)]) - double(x[i])) <= std::fabs(double(x[i])) * agreement;
      agree = same ? agree + 1 : 1;
      if (agree >= 3) {
        r.status = it;
        return r;
      }
    }
    previous.assign(x, x + n);
  }
  r.status = 0;
  return r;
}

}  // namespace vendrika
