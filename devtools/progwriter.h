// The program-text writer: the program loaded in the current session as
// program text, one file that compiles back into the segment.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

// Messages of a write that did not happen.
constexpr int32_t kWriteFileFailed = 705;  // the file could not be created or written
constexpr int32_t kWriteResources = 536;   // resources this writer cannot write yet

// Writes the file (the name of length characters, ".glm" added when it has
// no extension) through a temporary file renamed over it, so a failed write
// leaves the old file. mode is the writer mode (2 program text). Returns 0,
// or the message number that stopped the write; *why (when given) then holds
// a sentence for people. A statement without a written form still leaves
// the file, closed by its END PROGRAM line, and returns 537.
int32_t writeprogram(const char* name, int32_t length, int32_t mode, std::string* why = nullptr);

// The name of a value of the data type of that name, found from the highest
// loaded module level down; "***" when no level has the type.
void writekeyword(const char* type, int32_t value);

// Points expression operation 152 at writeprogram and 160 at opendesigner.
void installwriterhooks();

}  // namespace vendrika
