// Declaration blocks: a header line and one declaration per line up to the
// block's end keyword, each parsed by its kind's grammar and turned into a
// dictionary entry with its storage in the data area.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t { kResumeDeclare = 47 };

// Starts a block of definition number `number` whose lines run grammar
// entry `grammar` (0: none) on the current line, or, with resume state 47,
// takes the next declaration line. Leaves msgno.
void defstmt(int32_t number, int32_t grammar);
// Goes on with an open block (resume state 47).
void defcontinue();

// Fills n values at data index `at` from the given values at code index
// `given` (a count word, then 32-bit reals): one value fills all, two make
// a ramp over more than two, else they are copied. integer: store whole numbers.
void datainit(int32_t at, int32_t n, int32_t given, bool integer);

// Makes the procedure symbol's words behind its link word e.
bool newsymbol(int32_t e, int32_t kind);

}  // namespace vendrika
