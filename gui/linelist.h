// The line list (widget kinds 4, 7, 8) and its multiple-selection mode.
#pragma once

#include <cstdint>

namespace vendrika {

// The multiple-selection state a list owns: row j shows the item line
// RowItems[j - 1], whose first character ("1", or "2" marked) is Marks[j - 1].
struct tListSelection {
  uint32_t Items;     // the item stream
  uint32_t RowItems;  // int32 per row
  uint32_t Marks;     // byte per row
  int32_t One;
  int32_t Anchor;      // the row Shift extends a range from
  int32_t EntryShift;  // the Shift state when the mode was entered
};

// The unit of horizontal scrolling: the window-0 font's height less 2.
extern int32_t ROWUNIT;

// Counts that show what a repaint cost (tests and benchmarks).
struct tLineListStats {
  int64_t rowspainted = 0, rowsread = 0, scrolls = 0;
};
extern tLineListStats lineliststats;

// On the current widget: scrolls by d rows after TopRow moved by d, and
// lays the list out again.
void GUIwlistscrollby(int32_t d);
void GUIwlistlayout();

}  // namespace vendrika
