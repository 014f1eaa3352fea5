// Equation procedures: "procedure NAME (PARAMETERS) equations" opens a body
// of one equation a line, each an expression that should become 0, up to
// END. The body is a chain in the code area: [link][expression, 147, 120]
// per equation and a last link 0; the procedure's word 7 is the first link.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t { kResumeEquation = 46 };

// After a procedure's header: when the word "equations" follows, marks the
// procedure an equation procedure and starts its body (resume state 46).
// Leaves msgno.
void equationheader();

// One line of an equation body (resume state 46). Returns true when the
// line is the END of the procedure, which the caller compiles as a
// statement; otherwise the line became an equation, or msgno is set and
// the body goes on with its next line.
bool blockcompileline();

// Last link of the body being compiled, 0 when none is open.
int32_t equationbodyopen();

}  // namespace vendrika
