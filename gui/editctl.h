// The edit-field control: item kind 1 of the control factory.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

struct tEditCtl : tControl {
  int32_t DispAlign, InBack, Frame, EnableAtPaint, DisBack, DisText, FontWeight, InText, FontFamily, FontHeight;
  int32_t SelBack, SelText, Mask;
  uint32_t Label;  // the label's counted text in the name table, 0 none
  int32_t InputMode, DispBack, DispText, InputType;
  int32_t Press;  // 1 idle, 2 the left button went down in the field
  uint32_t When;  // address of the record's WHEN list offset
  int32_t Result, KeyAction, AccelResult;
};

// The position of an event's WHEN action in the list whose offset is the
// u16 at address when (a control record's field), or -1.
int32_t GUIctlwhen(uint32_t when, int32_t level, int32_t event);
// 2 when the Alt key character is the hot key of a label (a caption in
// the name table: length, hot-key position, text), else 1.
int32_t GUIlabelaccel(uint32_t label);
// The label's hot key typed: a control without the focus takes it, one
// holding it runs its field's focus-in again. 1 on a match, else 0.
int32_t GUIctlaccel(tControl* o, uint32_t label);
// The focus an accelerator gives a control (its widget when it has it).
void GUIctltakeaccel(tControl* o);

// Builds the control from its 46-byte record; answers 46.
int32_t GUInewedit(uint8_t* record, tControl* parent);
// Installs the constructor of item kind 1.
void GUIeditregister();

}  // namespace vendrika
