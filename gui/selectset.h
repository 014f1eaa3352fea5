// The set-selection screens of the expression machine's set-selection
// operation (form 99).
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

// Opens "scrnselectset" over the current window with an object holding the
// set, then "scrnsetsselect" over it; the second screen, or 0 with msgno
// 587 when either screen is missing (the first stays open without the
// second).
uint32_t selectsetscreen(int32_t set);

// The set a "scrnselectset" screen was opened for, 0 when it is none.
int32_t selectsetof(const tControl* screen);

}  // namespace vendrika
