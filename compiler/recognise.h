// The statement recogniser: which statement a line is, as one statement
// code kind << 12 | x << 6 | y, from the interface phrases of the loaded
// modules and then the keyword tree of the language description.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t { kErrNotName = 286, kErrNoChild = 287 };

inline int32_t stmtkind(int32_t code) { return code >> 12; }
inline int32_t stmtx(int32_t code) { return (code >> 6) & 63; }
inline int32_t stmty(int32_t code) { return code & 63; }
inline bool isstatement(int32_t code) { return code >= 4096 && stmtkind(code) <= 16; }

int32_t recognisestatement();
// K and N: arena addresses of the tree's keyword and node arrays (word 1 of
// each at index 1); count bounds both.
int32_t walkstmttree(const int32_t* k, const int32_t* n, int32_t count);
int32_t matchuserwords();

}  // namespace vendrika
