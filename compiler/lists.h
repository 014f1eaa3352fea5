// Value lists and argument lists placed into a statement record: numbers,
// names of a class, sets, variables with format hints, and argument items
// whose variables are described by operand descriptors.
#pragma once

#include <cstdint>

namespace vendrika {

// Reads a list of the given kind into the code area; returns the code fill.
// count > 0: exactly that many items (no count word); 0: optional; < 0: any.
int32_t compilelist(int32_t kind, int32_t count);
// Reads one argument item at the scan position into the code area.
void parseargs();

}  // namespace vendrika
