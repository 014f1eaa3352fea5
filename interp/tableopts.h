// Option lists of the table statements and the operand evaluation they
// share.
#pragma once

#include <cstdint>

#include "runtime/fileunit.h"

namespace vendrika {

constexpr int32_t kOptionSlots = 20;
constexpr int32_t kMsgOptionSlot = 592;

// Decodes the option list behind the code position into the session's
// 20-slot option table (cleared first) and leaves the code position on the
// list's 0 word. An option word is slot (bits 0-5), form (bits 6-11) and
// shape (bits 12 up); a negative word or a slot of 20 or more is 592.
void tabledims();

constexpr int32_t kMsgNoXValues = 523;  // 514 is kMsgNoStorage (runtime/fileunit.h)

// Compiles the plot list at the session's layout position (BY set, operand
// count, operand pairs) into a layout at the code fill: a pair count, the
// pairs (descriptor position, 0) and the descriptors, each behind a 0 word.
// A variable over the BY set becomes one series per selected element (at
// most 6); a one-variable chart below mode 3 or a place-holder takes its x
// values from the first dimension set that has them. With no dimension
// active it opens the active list: the BY set, then the operands' sets, the
// x dimension last. Advances the layout position; returns the new code
// fill. An error leaves msgno set and the layout ended by a 0 word.
int32_t tablelayout(int32_t mode);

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
