// Drop-down controls (item kinds 4 and 14) and their drop list: a field
// showing the current line of a bound stream with a drop button at its
// right end, and a pop-up window under it holding a line list of the same
// stream. Item kind 4 edits its field; item kind 14 only chooses lines.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

struct tDropDown : tControl {
  int32_t EnBack, EnableAtPaint, DisBack, DisText, DropHeight, FontWeight, EnText, FontFamily, FontHeight;
  int32_t SelBack, SelText;
  uint32_t ButtonBitmap, Label;
  int32_t Kept35, Kept48;  // record bytes item kind 4 keeps
  uint32_t When;           // address of the record's WHEN list offset, 0 none
  int32_t FieldInput, ButtonState;
  uint32_t DropList;  // the open drop list, 0 none
  int32_t DropWidget, DropWindow, PressState, ButtonWidth, Result, KeyAction, AccelResult;
  // 0: the clicked action is the WHEN list's; else the builder's notify
  // word, answered as the action position (1 or more), none below 1.
  int32_t Notify;
  int32_t Built;  // 2 when built at run time
  int32_t SourceWord;  // the stream a run-time drop-down's data reference names
};

struct tDropList : tControl {
  int32_t FontStyle, FontFace, FontSize, WidgetKind, Option;
  int32_t PressState;  // 1 up, 2 held
  int32_t Zone;        // 1 outside, 2 inside
  uint32_t Opener;     // the drop-down that opened the list
  int32_t FirstRelease, ScrollTimer, Result, Choice;
  int32_t Captured;  // 2 once the pointer is captured for the list's window
};

constexpr int32_t kScrollRepeatMs = 150;

// Constructors of item kinds 4 and 14 from their 53-byte records; answer 53.
int32_t GUInewdropdown(uint8_t* record, tControl* parent);
int32_t GUInewdropdown14(uint8_t* record, tControl* parent);
// A kind-4 drop-down built at run time in parent, bound to the stream
// source (a stream address; no widget when it names no live stream);
// notify is answered as its clicked action. The control, or null.
tDropDown* GUImakedropdown(tControl* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t dropheight, uint32_t source, int32_t notify);
// The value picker over a stream: a window with a scroll bar and a kind-4
// drop-down bound to it. Its window number, -1 when none was made.
int32_t GUImakepicker(uint32_t source);
// Opens or closes the drop list of a drop-down (tests and keys).
void GUIdropopen(tDropDown* d);
void GUIdropclose(tDropDown* d);
// Installs the constructors of item kinds 4 and 14.
void GUIdropdownregister();

}  // namespace vendrika
