// Fits the argument operands of a compiled call to the called procedure's
// parameters.
#pragma once

#include <cstdint>

namespace vendrika {

// The call record's argument list starts with its count word at code index
// at; the procedure entry is the word before it. Each variable argument
// gets one dimension word per dimension of its parameter (its open
// dimensions first, in order), so the call and the return read it in step
// with the parameter's elements. 211: more arguments than parameters; 216:
// an argument with more open dimensions than its parameter.
void fitcallargs(int32_t at);

}  // namespace vendrika
