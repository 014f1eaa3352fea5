// Statements whose operands are expressions: assignments, set selections,
// and the loop and condition statements handed over by statement number.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t { kJobExpression = 11, kJobLoop = 29, kJobSelectIf = 52, kJobEnd = 50 };
// Behind the condition of "do SET if/unless": [17, 0 if | 1 unless].
enum : int32_t { kJobPassFilter = 17 };
// A DO over a variable, which has neither a selection nor records.
constexpr int32_t kErrLoopOverVariable = 440;

// Writes a whole word at the code fill; false with 562 when the area is full.
bool emitcodeword(int32_t w);

// Compiles the current line as statement x (cs().stmtx).
void xlatstatement();
void xlatbody();
void xlatassign();
void xlatsetselect(int32_t set, int32_t several);
void xlatcondition();

// Recognises and compiles one line the way the driver does for the
// statement kinds these compilers serve (11 and 12, and the job statements
// without operands). Returns the statement code, 0 after an error.
int32_t compileline();

}  // namespace vendrika
