// Intrinsic family of the application error system.
#pragma once

#include <cstdint>

namespace vendrika {

// Room assumed for a text variable the frame names only by address: the
// copy stops there, at the end of the data area, or earlier.
constexpr int32_t FAMTEXTROOM = 256;

// Operation op on the argument frame; returns the position behind the items
// used. Operations above 21 return the frame unchanged.
uint32_t engerror(int32_t op, uint32_t frame);

}  // namespace vendrika
