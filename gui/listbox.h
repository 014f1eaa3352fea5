// The LISTBOX (item kind 2) and label (item kind 9) controls.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

struct tListBox : tControl {
  int32_t Align, Back;
  uint32_t Bitmaps;  // address of the variable naming the bitmap-name stream, 0 none
  int32_t ColourState, OffBack, OffText, OffSelBack, OffSelText;
  int32_t FontWeight, Text, FontFamily, FontHeight, SelBack, SelText, HBar;
  uint32_t Items;   // address of the variable naming the item stream, 0 single selection
  uint32_t HotKey;  // counted caption whose marked letter is the hot key, 0 none
  int32_t VBar;
  uint32_t When;  // address of the record's WHEN list offset
  int32_t Press;  // 1 up, 2 pressed in the list
  int32_t Unread;
  int32_t TimerState;  // 1 stopped, 2 the auto-scroll timer runs
  int32_t Result, KeyAnswer, HotKeyResult;
};

struct tLabel : tControl {
  int32_t Back, TextColour, Frame, FontHeight, FontWeight, FontFamily, TextMode;
  uint32_t Caption;  // counted text, 0 none
  uint32_t Bitmap;   // picture body, 0 none
  uint32_t Texts[3];
};

// Build the controls from their records; they answer 55 and 33.
int32_t GUInewlistbox(uint8_t* record, tControl* parent);
int32_t GUInewlabel(uint8_t* record, tControl* parent);
// The mark list (item kind 19, 41 bytes) over a kind-11 widget.
int32_t GUInewmarklist(uint8_t* record, tControl* parent);
void GUImarklistregister();
// The outline (item kind 17, 53 bytes) over a kind-12 widget.
int32_t GUIoutlinecreate(uint8_t* record, tControl* parent);
// Installs the constructors of the list controls (item kinds 2, 9, 15, 17, 19).
void GUIlistsregister();

}  // namespace vendrika
