// Option lists of the table statements and the operand evaluation they
// share.
#pragma once

#include <cstdint>

namespace vendrika {

constexpr int32_t kOptionSlots = 20;
constexpr int32_t kMsgOptionSlot = 592;

// Decodes the option list behind the code position into the session's
// 20-slot option table (cleared first) and leaves the code position on the
// list's 0 word. An option word is slot (bits 0-5), form (bits 6-11) and
// shape (bits 12 up); a negative word or a slot of 20 or more is 592.
void tabledims();

// Evaluates the operand descriptor at position as a real number into the
// session's value accumulator; missing-value codes (errors below 5) are
// cleared. Returns the position behind it, 0 after an error.
int32_t skipoperand(int32_t position);

// Evaluates the operand at position as one value (no active dimensions)
// and leaves it in the transfer buffer as the wanted type: 0 a real, -1 an
// integer, n > 0 a text of n characters. Returns the position behind it, 0
// after an error.
int32_t evaloperand(int32_t position, int32_t type);

}  // namespace vendrika
