// WHEN lists and their actions, and the look every control painter draws
// with. A list is read at a module level's action area: clauses of an event
// byte and one action, ended by a 0 event byte (or by an action kind of no
// known length, which the list cannot be read past).
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t { kWhenClicked = 1, kWhenRightClicked = 2, kWhenLeftClicked = 3, kWhenDouble = 4, kWhenHelp = 5 };

// One switch for every WHEN action a class runs by itself: 1 on, 2 held off.
inline int32_t actionswitch = 1;

// Position of the event's action in the list at p, or 0.
int32_t GUIfindevent(int32_t p, int32_t level, int32_t event);
// Position after the action at p; 0 for a kind of no defined length or an
// action that does not fit the area.
int32_t GUIskipaction(int32_t p, int32_t level);
// Runs the action at p; 0 when it closed a window or quit, else the position
// after it.
int32_t GUIrunaction(int32_t p, int32_t level);
// n 0 "windowsnt", 1 "windows95"; always 0.
int32_t GUIsetlook(int32_t n);
// The look in use: 0 "windowsnt", 1 "windows95", -1 another or none.
int32_t GUIcurlook();
// The look the action at p switches to, -1 when it is no look switch.
int32_t GUIactionlook(int32_t p, int32_t level);
// Word k of the current look (0 without a look).
int32_t GUIlookword(int32_t k);
int32_t GUIlookbyte(int32_t k);
// The picture a glyph word of the look names (arena address), 0 none.
uint32_t GUIlookglyph(int32_t k);

}  // namespace vendrika
