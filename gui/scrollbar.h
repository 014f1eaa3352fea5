// Drawn scroll bars, vertical (item kind 12) and horizontal (13): a value
// from 1 to range - page + 1 shown as a thumb between two arrows, stepped
// by the arrows and the track with a repeat, dragged with a tolerance band.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

struct tScrollBar : tControl {
  uint32_t arrow1, arrow2;  // pictures: up or left, down or right
  int32_t line, page;
  float range;
  uint32_t target;  // control that takes the focus on a press, 0 none
  int32_t arrowsize;
  int32_t part;  // 1 none, 2 track before, 3 track after, 4 second arrow, 5 thumb, 6 first arrow
  int32_t repeat;
  int32_t arrow2state, trackend, capture, afterstate, beforestate;
  int32_t ownerwidget;
  float ppv, freetrack;
  int32_t lastp, drag, thumblen, thumbpos, dragstart, trackstart, arrow1state;
  int32_t notifyanswer;
  int32_t notify;  // notify function number, 0 the default
};
// The bar's value is the header's current value.

using tNotify = int32_t (*)(tScrollBar* bar);
// A notify function's number for bars to keep (the same function, the
// same number); 0 for none.
int32_t GUInotifyfunction(tNotify fn);

int32_t GUIvsbarcreate(uint8_t* record, tControl* parent);
int32_t GUIhsbarcreate(uint8_t* record, tControl* parent);
// Builds a bar at run time with the arrows "uparrow"/"dnarrow" or
// "lfarrow"/"rgarrow"; notify is a number from GUInotifyfunction (0 the
// default). The bar, or null when memory runs out.
tScrollBar* GUImakevsbar(tControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t line, int32_t page,
                         int32_t range, int32_t notify);
tScrollBar* GUImakehsbar(tControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t line, int32_t page,
                         int32_t range, int32_t notify);
// Recomputes the thumb from the value, page and range (also done at every paint).
void GUIsbarmetrics(tScrollBar* b);

}  // namespace vendrika
