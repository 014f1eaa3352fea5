// The screen intrinsic families of the expression machine: engscreen (194),
// engGUI (186), engsys (225) and engtip (206). Each takes an operation
// number and an argument frame and answers the frame position behind what
// it consumed.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

uint32_t engscreen(int32_t op, uint32_t frame);
uint32_t engGUI(int32_t op, uint32_t frame);
uint32_t engsys(int32_t op, uint32_t frame);
uint32_t engtip(int32_t op, uint32_t frame);
// Puts the four dispatchers into the expression machine's family slots.
void GUIinstallscreenfamilies();

// A screen by name: the window or group object whose name starts the text
// (ignoring case), an exact match first, else the longest; its name's
// length in *namelen.
tScreen* GUIfindscreen(const char* text, uint32_t n, uint32_t* namelen = nullptr);
// A control by "screen" + one separator + "control".
tControl* GUIfindcontrol(const char* text, uint32_t n);
// True when addr is an object of a window's tree.
bool GUIliveobject(uint32_t addr);
// Radio-group refresh: every other object of the window bound to the same
// variable takes the object's value; the one shown as chosen is repainted
// and leaves the tab order; the object is repainted.
void GUIradiorefresh(tControl* o);

}  // namespace vendrika
