// The network intrinsic family: interpreted programs reach conversations,
// the field scrambler, CGI input and dial-up through it. Arguments come from
// the argument frame in the arena (the call's last argument first): words,
// and texts inline as a u32 length, the bytes and a NUL. Every address from
// the frame is checked before use; a frame that cannot be read is left
// unconsumed and nothing is called.
#pragma once

#include <cstdint>

namespace vendrika {

// Answers the frame position behind the items the operation consumed.
uint32_t engnet(int op, uint32_t frame);
// The conversation operations (0, 1, 3, 14, 15, 16, 18, 19, 20), same
// numbers and frames; any other number returns the frame unchanged.
uint32_t engconv(int op, uint32_t frame);

// Room assumed behind the buffer address of operation 9 (entry names): the
// frame carries no size, so at most this many bytes are written there.
constexpr int ENGNET_NAMESROOM = 1024;

}  // namespace vendrika
