/*
 * Checks the Newton solver for sets of equations against small systems with known roots. A table
 * of cases runs through one loop that copies the start, solves in place and compares either the
 * status alone or the unknowns with the expected roots. Residuals are callbacks that take the
 * unknowns and an equation number counted from 1; solve() supplies the shared limits and hides the
 * iteration number. The tests after the table pin what the unknowns hold at the end: the start
 * itself when it already solves the system, and the last iterate when the solve fails.
 */
#include "interp/solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vendrika {
namespace {

using Eqs = std::function<double(const float*, int32_t)>;

// One row of the table: n equations in n unknowns, so start holds n values, and roots does too
// when outcome is 1.
struct SolveCase {
  std::string name;
  int32_t n;
  std::vector<float> start;
  Eqs f;
  int32_t outcome;             // 1 converged, 0 not converged (515), -1 singular (516)
  std::vector<double> roots;   // expected when converged
  double tolerance;
};

// x is both the start and the result, because the solver works on its storage; a caller that needs
// the start again has to pass a copy.
tSolveResult solve(int32_t n, std::vector<float>& x, const Eqs& f) {
  return newtonsolve(n, kSolveIterations, x.data(), kSolveTolerance, kSolveDigits,
                     [&](const float* u, int32_t k, int32_t) { return f(u, k); });
}

// All ones is a root: an equation below n gives 1 + n - (n + 1) = 0 and the last gives 1 - 1 = 0.
// Only the last one, a product, is nonlinear.
double brown(const float* x, int32_t k, int32_t n) {
  if (k < n) {
    double s = 0.0;
    for (int32_t j = 0; j < n; ++j) s += x[j];
    return x[k - 1] + s - double(n + 1);
  }
  double p = 1.0;
  for (int32_t j = 0; j < n; ++j) p *= x[j];
  return p - 1.0;
}

TEST(Solver, OutcomesAndRoots) {
  // Has to outlive cases, since one of the residuals captures it by reference.
  auto sq = [](double v) { return v * v; };
  // Where a solve starts can decide its outcome: at (0,0) both slopes of xy-1 are 0, which makes
  // the linear step singular, while the same equations from (0.5,0.25) converge to (1,1).
  const std::vector<SolveCase> cases = {
      {"x*x-4 from 1", 1, {1}, [](const float* x, int32_t) { return double(x[0]) * x[0] - 4; }, 1, {2}, 1e-5},
      {"x*x-4 from -1", 1, {-1}, [](const float* x, int32_t) { return double(x[0]) * x[0] - 4; }, 1, {-2}, 1e-5},
      {"(x-1)^2 from 3", 1, {3}, [&](const float* x, int32_t) { return sq(x[0] - 1.0); }, 1, {1}, 1e-3},
      {"(x-1)^3 from 3", 1, {3}, [](const float* x, int32_t) { return std::pow(x[0] - 1.0, 3); }, 1, {1}, 1e-2},
      {"x*x+1 from 1", 1, {1}, [](const float* x, int32_t) { return double(x[0]) * x[0] + 1; }, 0, {}, 0},
      {"no unknown", 1, {1}, [](const float*, int32_t) { return 1.0; }, -1, {}, 0},
      {"x+y-3, x-y-1", 2, {0, 0},
       [](const float* x, int32_t k) { return k == 1 ? x[0] + x[1] - 3.0 : x[0] - x[1] - 1.0; }, 1, {2, 1}, 1e-5},
      {"x+y-3, 2x+2y-5 singular", 2, {0, 0},
       [](const float* x, int32_t k) { return k == 1 ? x[0] + x[1] - 3.0 : 2.0 * x[0] + 2.0 * x[1] - 5.0; }, -1, {},
       0},
      {"xy-1, x-y from (0,0)", 2, {0, 0},
       [](const float* x, int32_t k) { return k == 1 ? double(x[0]) * x[1] - 1.0 : double(x[0]) - x[1]; }, -1, {},
       0},
      {"xy-1, x-y from (0.5,0.25)", 2, {0.5f, 0.25f},
       [](const float* x, int32_t k) { return k == 1 ? double(x[0]) * x[1] - 1.0 : double(x[0]) - x[1]; }, 1, {1, 1},
       1e-5},
      {"sphere, plane, product", 3, {0.5f, 1.5f, 3.5f},
       [](const float* x, int32_t k) {
         double a = x[0], b = x[1], c = x[2];
         // Any ordering of 1, 2, 3 satisfies all three equations, so the expected (1,2,3) depends
         // on the ascending start.
         return k == 1 ? a * a + b * b + c * c - 14 : k == 2 ? a + b + c - 6 : a * b * c - 6;
       },
       1, {1, 2, 3}, 1e-4},
      {"Brown n=5", 5, std::vector<float>(5, 0.5f), [](const float* x, int32_t k) { return brown(x, k, 5); }, 1,
       std::vector<double>(5, 1.0), 1e-4},
      {"Brown n=10", 10, std::vector<float>(10, 0.5f), [](const float* x, int32_t k) { return brown(x, k, 10); }, 1,
       std::vector<double>(10, 1.0), 1e-4},
      {"Powell badly scaled", 2, {0, 1},
       [](const float* x, int32_t k) {
         return k == 1 ? 1e4 * x[0] * x[1] - 1.0 : std::exp(-double(x[0])) + std::exp(-double(x[1])) - 1.0001;
       },
       1, {1.0982e-5, 9.1061}, 1e-3},
      // A unit slope is judged relative to the step: with an absolute test
      // every slope near 1 of a small unknown would count as exactly 1.
      {"0.2x-0.0002 from 0.0009", 1, {0.0009f}, [](const float* x, int32_t) { return 0.2 * x[0] - 0.0002; }, 1,
       {0.001}, 1e-6},
      // All residuals 0 at the start: the step must not be 0.
      {"x-y, x+y-2 from (0,0)", 2, {0, 0},
       [](const float* x, int32_t k) { return k == 1 ? double(x[0]) - x[1] : double(x[0]) + x[1] - 2.0; }, 1, {1, 1},
       1e-5},
  };
  for (const SolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x = c.start;
    tSolveResult r = solve(c.n, x, c.f);
    if (c.outcome == 1) {
      // A converged status may be larger than 1, so only the lower bound is checked. ASSERT leaves
      // the whole test, including the remaining cases.
      ASSERT_GE(r.status, 1);
      for (size_t i = 0; i < c.roots.size(); ++i)
        EXPECT_NEAR(x[i], c.roots[i], c.tolerance * std::max(1.0, std::fabs(c.roots[i]))) << "unknown " << i + 1;
    } else {
      EXPECT_EQ(r.status, c.outcome);
    }
  }
}

// At (2,1) both residuals are exactly 0 (2+1-3 and 2-1-1), so the unknowns are compared for
// equality, without a tolerance.
TEST(Solver, SatisfiedAtTheStartConvergesInTheFirstIteration) {
  std::vector<float> x = {2, 1};
  tSolveResult r = solve(2, x, [](const float* u, int32_t k) { return k == 1 ? u[0] + u[1] - 3.0 : u[0] - u[1] - 1.0; });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(x, (std::vector<float>{2, 1}));
}

TEST(Solver, FailuresLeaveTheLastIterate) {
  // No root: the unknown keeps the value of the 25th iteration, not its start.
  std::vector<float> x = {1};
  int32_t last = 0;
  // Calls newtonsolve directly because solve() drops the iteration number that this residual
  // records.
  tSolveResult r = newtonsolve(1, kSolveIterations, x.data(), kSolveTolerance, kSolveDigits,
                               [&](const float* u, int32_t, int32_t it) {
                                 last = it;
                                 return double(u[0]) * u[0] + 1;
                               });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(last, kSolveIterations);
  EXPECT_NE(x[0], 1.0f);
  EXPECT_TRUE(std::isfinite(x[0]));

  // A residual that is not finite ends the solve: the first Newton step
  // from 4 reaches 2.5, where the residual is NaN, and the unknown keeps
  // 2.5 rather than a value computed from the NaN.
  x = {4};
  // At 4 the residual is 12 and the slope 8, so the step is 12/8 = 1.5 and lands on 2.5.
  r = solve(1, x, [](const float* u, int32_t) { return u[0] < 3 ? std::nan("") : double(u[0]) * u[0] - 4; });
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.notfinite);
  EXPECT_NEAR(x[0], 2.5, 1e-2);
}

}  // namespace
}  // namespace vendrika
