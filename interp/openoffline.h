// OPEN offline: a file becomes the session's statement source, in line mode,
// with the listing going to a file, the standard output or nowhere.
#pragma once

#include <cstdint>

namespace vendrika {

constexpr int32_t kMsgInputOpen = 746;

// Runs the record at the code position: [10][no-reset flag][input name
// operand][output: 0 none, a name operand, or negative the standard output
// (-2 leaves the input listing off)], then a 0 word. True when the session
// now reads the file (the statement interpreter returns to the driver); false
// with msgno set when a file cannot be opened, and the session as it was.
bool openoffline();

}  // namespace vendrika
