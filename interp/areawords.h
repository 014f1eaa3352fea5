// Checked words of the current session's dictionary and code area: a read
// outside the area gives 0, a write outside it is dropped by the caller's
// check first. Shared by the interpreter's files instead of each keeping its
// own copies.
#pragma once

#include <cstdint>

#include "interp/workarea.h"

namespace vendrika {

inline tArea& dictarea() { return ws().dictionary; }
inline tArea& codearea() { return ws().codearea; }

// Dictionary words i to i + n - 1 exist (index 0 is never an entry).
inline bool dictholds(int32_t i, int32_t n = 1) { return i > 0 && dictarea().holds(i, n); }
inline int32_t dictword(int32_t i) { return dictholds(i) ? dictarea().at(i) : 0; }
inline int32_t codeword(int32_t i) { return codearea().holds(i) ? codearea().at(i) : 0; }

}  // namespace vendrika
