// Compiles one expression against the loaded language description and runs
// it on the expression machine, over a fixture of declared variables:
//   A = 2.5, B = 4 (reals), N = 7 (integer), T = "hello" (text of 12),
//   S a set of 3 elements, X(S) = 10, 20, 30 (reals over S).
#pragma once

#include <string>

namespace vendrika {

// The value as text; false with *error set ("message N: text") when the
// expression does not compile or run.
bool klvceval(const std::string& expression, std::string* value, std::string* error);

}  // namespace vendrika
