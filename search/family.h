// engsearch: the intrinsic family through which programs reach the search
// services. It takes each operation's items from the argument frame (the
// call's last argument first; words, and texts as a u32 length, the bytes
// and a NUL), calls the service, stores its result word, and answers the
// frame position behind what it consumed.
#pragma once

#include <cstdint>

#include "runtime/arena.h"

namespace vendrika {

uint32_t engsearch(int32_t op, uint32_t frame);

// The region of the arena that caller addresses (result variables, buffers,
// texts) must lie in: the session's data area. Until one is set every
// address handed out by the arena is accepted.
void engsearchregion(rtregion data);

// Status of the last call: 0, or kEngBadFrame when a frame item did not lie
// in the frame's region, or kEngBadAddress when a caller address or length
// did not lie in the data area (the service was then not called and nothing
// was written).
constexpr int32_t kEngBadFrame = 1;
constexpr int32_t kEngBadAddress = 2;
int32_t engsearchstatus();

}  // namespace vendrika
