// The parts of module areas that read the statement line: definitions by
// the name at the scan position, WHEN clauses into the action area, data
// type descriptors and the values of data types.
#pragma once

#include <cstdint>

namespace vendrika {

// defineentry and addentryname for the word at the scan position (the scan
// does not move).
int32_t defineentryhere(int32_t head, int32_t kind);
int32_t addentrynamehere(int32_t head, int32_t kind, int32_t entry);

int32_t compilewhen(int32_t cont);
void compileaction();
// desc: 3 words (type code, length, decimals or extra). Returns the type code.
int32_t scandatatype(int32_t* desc);
int32_t findconstant(const char* listname, int32_t exact);
int32_t classkeyword(uint32_t handle);

}  // namespace vendrika
