// The column list (item kind 15): streams side by side as the columns of
// one list, under a header whose column edges are dragged to resize, hide
// and restore columns. One kind-10 main list holds the rows for all columns.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

struct tColumn {
  uint32_t ColLabel;  // counted label in the record: length, hot-key position, text
  int32_t ColAlign, LabelLength;
  int32_t ColLeft, ColRight, ColShown, ColWidth;
  uint32_t ColSource;   // address of the variable holding the column's stream
  uint32_t ColBitmaps;  // address of the variable holding bitmap names, 0 none
  int32_t ColWhen;      // the column's WHEN list, 0 none
  int32_t ColList;      // widget of the column's line list, -1 none
};

struct tColumnList : tControl {
  int32_t Back, ColourState, OffBack, OffText, OffSelText, OffSelBack;
  int32_t FontWeight, Text, FontFamily, FontHeight;
  int32_t HeadBack, HeadText, OffHeadBack, OffHeadText, SelText, SelBack;
  int32_t Count, HBar, VBar;
  uint32_t Items;  // address of the variable holding the item stream, 0 single selection
  int32_t When;    // the control's WHEN list, 0 none
  int32_t Active, Grab, ListTop, ListHeight, DragSlot, HeadHeight, KeyAnswer, DragX;
  int32_t EdgeHover, HeadHover, Result, TimerState, Press, First, Shown;
  uint32_t Columns;  // tColumn[Count]
};

tColumn* GUIclistcolumns(tColumnList* c);
// Builds the control from its record; answers the record length (byte 39
// + 40), or -1 when memory runs out.
int32_t GUInewclist(uint8_t* record, tControl* parent);
void GUIclistlayout(tColumnList* c);
// Installs the constructor of item kind 15 and the kind-10 main list.
void GUIclistregister();

}  // namespace vendrika
