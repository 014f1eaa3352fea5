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

// The element lines of the set a "scrnselectset" screen holds and their
// marks ("1" for the members selected now), as two streams the screen's
// object owns (freed with it, or when they are made again); their handles
// go into the program's variables at linesvar and marksvar. Msgno 494 when
// the screen is no such screen (0 into both).
void selectsetlines(const tControl* screen, uint32_t linesvar, uint32_t marksvar);
// Makes the elements marked in those lines the set's selection; with
// nothing marked it stays as it was (said on the standard error); a screen
// without lines is msgno 494. Both read and change the set in the session
// that opened the screens (msgno 495 when it has ended).
void selectsetstore(const tControl* screen);

}  // namespace vendrika
