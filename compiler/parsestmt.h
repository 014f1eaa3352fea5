// The grammar-driven statement parser: runs a statement grammar of the
// language description (octal-coded instruction words and keyword lists)
// against the line, writing the statement's record into the code area.
#pragma once

#include <cstdint>

namespace vendrika {

// A CALL of a name that is no procedure, and a text length out of range.
constexpr int32_t kErrNoSuchProcedure = 444;
constexpr int32_t kErrTextLength = 443;

enum : int32_t {
  kErrGrammar = 295,       // a grammar index or word out of range
  kErrGroupDepth = 482,    // groups nested deeper than the parser keeps
  kErrGrammarCodeFull = 562,
  kResumeGrammar = 45,
};

// Runs grammar entry `entry` (1 stands for the entry the description names)
// with the statement record at code index base. Leaves msgno; a prompting
// echo leaves resume state 45, and the next call goes on with the next line.
void parsestmt(int32_t entry, int32_t base);

// Writes v at code index i, raising the code fill past it; false with 562
// when i lies at or beyond the code area's top.
bool parseput(int32_t i, int32_t v);

// Grammar word j (from 1) of the loaded description; 0 with msgno 294 when
// there is no such word.
int32_t grammarword(int32_t j);
// First word of grammar entry e; 0 with msgno 294 for an entry that does not exist.
int32_t grammarstart(int32_t e);

}  // namespace vendrika
