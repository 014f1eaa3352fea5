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

// The line list's routine numbers, for the kinds built on it.
namespace linelist {
enum : int32_t {
  rInstall = 40, rDestroy, rPaint, rKey, rFontChanged, rFocusIn, rFocusOut, rRefresh, rSetCurrent, rGoLine,
  rFocusRect, rPaintRow, rAutoScroll, rPressRow, rHScrolled, rFit, rScrollPixels, rCommit, rSetBitmaps,
  rMultiSelect, rVScrolled, rM2SetCurrent, rM2PaintRow, rM2Press, rM2Rebuild, kRoutinesEnd,
};
}  // namespace linelist

// A pass paints several rows of a stream from one seek and puts the stream
// back once, when the outermost pass on it ends; a row painted outside a
// pass puts it back itself.
class tRowPass {
 public:
  explicit tRowPass(int32_t* stream);
  ~tRowPass();
  tRowPass(const tRowPass&) = delete;
  tRowPass& operator=(const tRowPass&) = delete;

 private:
  int32_t* s;
  int32_t saved;
  bool outer;
};

// A list operation (50 to 63) of the current widget with its argument; 0
// when the widget has none.
int32_t GUIwlistop(int32_t no, int32_t arg = 0);
// Paints row n of the current list in the selected or the normal colours.
void GUIwlistpaintrowas(int32_t n, bool selected);
void GUIwlistfocusrect();

// On the current widget: scrolls by d rows after TopRow moved by d, and
// lays the list out again.
void GUIwlistscrollby(int32_t d);
void GUIwlistlayout();

}  // namespace vendrika
