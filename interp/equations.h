// Calls of equation procedures: the parameters hold the unknowns, the body
// one equation a line; the call solves them and leaves the last iterate.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kErrUnknownCount = 420,  // the parameters do not hold one value per equation
  kErrEquationWaits = 421, // an equation operation that would wait for input
  kErrNoDerivative = 516,
  kErrIterationLimit = 515,
};

// Solves the equations of the procedure being called (curproc), whose
// parameters have their arguments' values, then returns from it.
void solvestmt();

}  // namespace vendrika
