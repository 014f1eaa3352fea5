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
// A loop of the loop words ("do forever", "do times N", "do while C", "do
// until C") keeps -(kLoopWordBase + word) in its header's word 3: negative
// like a handler block's trapped message, but below every message number,
// so no handler search takes it for one. Word 4 holds the count of passes,
// word 5 the passes made.
constexpr int32_t kLoopWordBase = 1 << 20;
enum : int32_t { kLoopForever = 1, kLoopTimes = 2, kLoopOver = 3, kLoopWhile = 4, kLoopUntil = 5 };
inline bool isloopword(int32_t word3) {
  return word3 <= -(kLoopWordBase + kLoopForever) && word3 >= -(kLoopWordBase + kLoopUntil);
}
// A loop word that has no loop of its own ("over", "each", "records").
constexpr int32_t kErrLoopWordUnused = 791;
// "do" followed by neither a loop word nor a set or file.
constexpr int32_t kErrLoopWordExpected = 792;

// Writes a whole word at the code fill; false with 562 when the area is full.
bool emitcodeword(int32_t w);

// Compiles the current line as statement x (compilestate().stmtx).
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
