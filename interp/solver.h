#ifndef VENDRIKA_INTERP_SOLVER_H
#define VENDRIKA_INTERP_SOLVER_H

// The derivative-free Newton solver of equation procedures: one equation at
// a time is linearised by finite differences, solved for the unknown with
// the largest partial derivative, and that unknown is eliminated from the
// later equations; back substitution gives the new iterate.

#include <cstdint>
#include <functional>

namespace vendrika {

// Residual of equation k (1-based) at the unknowns as they stand, in the
// given iteration (1-based).
using tResidual = std::function<double(const float* x, int32_t k, int32_t iteration)>;

struct tSolveResult {
  // Iterations used (>= 1) when converged, 0 when not converged within the
  // limit or a residual was not finite, -1 when an equation has no usable
  // derivative.
  int32_t status = 0;
  bool notfinite = false;  // a residual was NaN or infinite
};

constexpr int32_t kSolveIterations = 25;
constexpr double kSolveTolerance = 1e-6;
constexpr int32_t kSolveDigits = 4;

// Solves n equations for the n single-precision unknowns x, which keep the
// last iterate (the last finite one when a residual is not finite).
tSolveResult newtonsolve(int32_t n, int32_t iterations, float* x, double tolerance, int32_t digits,
                         const tResidual& residual);

double maxreal(double a, double b);
double minreal(double a, double b);

}  // namespace vendrika

#endif
