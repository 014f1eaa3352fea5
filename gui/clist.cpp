// The column list control and its kind-10 main list.
//
// The main list (over the first column's stream) keeps the rows, the current
// row, the bars and the selection; each column is a kind-4 list over its own
// stream that is told the main list's rows just before it paints. Columns
// are read from the record only inside its column part and the record: a
// column that does not fit ends the list.
#include "gui/clist.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/linelist.h"
#include "gui/resources.h"
#include "gui/scrollbar.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "interp/strm.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

// Numbers of the kind-10 routines. GUIclistregister binds each to its function, while install and
// multiselect write the numbers into the widget's operation tables, so a new routine needs both a
// number here and a binding there.
enum : int32_t { r10Install = 70, r10Paint, r10Refresh, r10RowPaint, r10MultiSelect, r10Rebuild, r10HScrolled };
constexpr int32_t kHeader = 20, kAutoScrollMs = 100, kMinWidth = 6;

tColumnList* C(tControl* o) { return static_cast<tColumnList*>(o); }
// The cast holds only for kinds 4 and 10, so another kind gives null just as a missing widget
// does.
tListWidget* lw(int32_t index) {
  tWidget* w = GUIwidget(index);
  return w && (w->Kind == 4 || w->Kind == 10) ? static_cast<tListWidget*>(w) : nullptr;
}
bool enabled(const tControl* o) { return o->enable != 2; }

// Looks up the statement for an event in a WHEN list. An absent list and an event that is not
// found both give -1, so callers can return the answer directly.
int32_t when(tControl* o, int32_t list, int32_t event) {
  int32_t p = list ? GUIfindevent(list, o->Level, event) : 0;
  return p >= 1 ? p : -1;
}

// Runs f on every column that has a list, with the current widget saved.
template <typename F>
void eachcolumn(tColumnList* c, F f) {
  // f may select other widgets, and M() follows the selection. Restoring it here lets a kind-10
  // routine go on with its own list after the loop.
  int32_t saved = widgetregs.index;
  tColumn* col = GUIclistcolumns(c);
  for (int32_t i = 0; col && i < c->Count; ++i)
    if (col[i].ColList >= 0 && lw(col[i].ColList)) f(col[i], lw(col[i].ColList));
  GUIwidgetselect(saved);
}

// ShownRows is left out on purpose of the row position: a caller that needs it, such as paint,
// copies it itself.
void copyrows(tListWidget* to, const tListWidget* from) {
  to->CurRow = from->CurRow, to->TopRow = from->TopRow, to->StreamLine = from->StreamLine;
}

// Kind 10.

tListWidget* M() { return curlist(); }
tColumnList* owner() { return C(ctl(M()->Owner)); }
// Rows run from TopRow up to, not including, TopRow + ShownRows: with TopRow 5 and ShownRows 3,
// rows 5, 6 and 7 are in view.
bool inview(int32_t n) { return n >= M()->TopRow && n < M()->TopRow + M()->ShownRows; }

// Rows count from 1, so the mark of row n is byte n - 1, with '2' for a selected row. Without a
// selection state no row is marked.
bool marked(const tListWidget* m, int32_t n) {
  const auto* s = rtcheck<tListSelection>(m->Selection);
  const uint8_t* marks = s ? rtcheck<uint8_t>(s->Marks) : nullptr;
  return marks && n >= 1 && n <= m->LineCount && marks[n - 1] == '2';
}

// Paints one row, its number in Arg, across the whole control: the main list fills the background
// over its full width, then each visible column's list paints its own cell on top.
int32_t rowpaint() {
  tListWidget* m = M();
  int32_t n = m->Arg;
  tColumnList* c = owner();
  if (!c || !inview(n)) return 0;
  int32_t y = (n - m->TopRow) * m->RowHeight + m->Y;
  // The last row may be cut off by the lower edge. With Y 100, RowHeight 16, Bottom 139 and TopRow
  // 1, row 3 starts at 132 and gets 8 pixels.
  int32_t h = std::min(m->RowHeight, m->Bottom - y + 1);
  // With a selection state the marks decide the highlight; without one the current row is the
  // highlighted row.
  bool sel = m->Selection ? marked(m, n) : n == m->CurRow;
  GUIfillrect(m->X, y, m->Right - m->X + 1, std::max(h, 0), sel ? m->SelBackground : m->Background);
  const tListWidget main = *m;
  int32_t self = widgetregs.index;
  eachcolumn(c, [&](tColumn& col, tListWidget* l) {
    // GUIclistlayout gives columns scrolled off to the left a ColRight of 0, which ends their work
    // here.
    if (col.ColRight <= 0) return;
    // The rows are copied before the width test, so a column too narrow to paint still keeps the
    // main list's position.
    copyrows(l, &main);
    if (col.ColShown <= 0 || l->Width <= 10) return;
    GUIwidgetselect(col.ColList);
    GUIwlistop(loPaintRow, n);
  });
  GUIwidgetselect(self);
  // The focus rectangle comes last, since the cells painted above would cover it.
  if (n == m->CurRow && m->FocusMark == 2) GUIwlistfocusrect();
  return 0;
}

int32_t paint() {
  tListWidget* m = M();
  tColumnList* c = owner();
  if (!c) return 0;
  const tListWidget main = *m;
  // The passes over the main stream and the visible columns' streams stay alive until this
  // function returns, so they span the row painting below. A deque builds each one in place and
  // does not move the earlier ones when it grows.
  std::deque<tRowPass> passes;
  passes.emplace_back(GUIwidgetstream(m));
  eachcolumn(c, [&](tColumn& col, tListWidget* l) {
    if (col.ColShown <= 0) return;
    copyrows(l, &main);
    l->ShownRows = main.ShownRows;
    passes.emplace_back(GUIwidgetstream(l));
  });
  int32_t i = 0;
  for (; i < m->ShownRows && m->TopRow + i <= m->LineCount; ++i) GUIwlistop(loPaintRow, m->TopRow + i);
  if (i < m->ShownRows && m->ShownRows > m->PageRows)
    GUIfillrect(m->X, (i)*m->RowHeight + m->Y, m->Right - m->X + 1, m->RowHeight, m->Background);
  // The bar is repainted only when the line count has changed. Its range stays at 1 or more, even
  // for an empty list.
  if (auto* v = static_cast<tScrollBar*>(ctl(m->VScroll)); v && int32_t(v->range) != m->LineCount) {
    v->range = float(std::max(m->LineCount, 1));
    GUIpaintobj(v);
    GUIwidgetbegin();
  }
  // TextWidth serves here as the column count last given to the bar, not as a width in pixels,
  // because this list scrolls sideways by whole columns.
  if (auto* h = static_cast<tScrollBar*>(ctl(m->HScroll)); h && m->TextWidth != c->Shown) {
    m->TextWidth = c->Shown;
    h->range = float(std::max(c->Shown, 1));
    GUIpaintobj(h);
    GUIwidgetbegin();
  }
  return 0;
}

// The columns follow the main list's rows and selection.
void syncrows() {
  tListWidget* m = M();
  tColumnList* c = owner();
  const auto* s = rtcheck<tListSelection>(m->Selection);
  // Without a complete selection state the columns are left alone and keep their own row painter.
  if (!c || !s || !s->RowItems || !s->Marks) return;
  const tListWidget main = *m;
  eachcolumn(c, [&](tColumn&, tListWidget* l) {
    l->Ops[opDestroy] = 0;  // the main list frees the state
    l->PageRows = main.PageRows, l->ShownRows = main.ShownRows, l->RowHeight = main.RowHeight;
    // From here on the columns paint rows by the shared marks. The state belongs to the main list
    // and is only lent to them, so this must run again whenever that state is rebuilt.
    l->ListOps[loPaintRow - kListOpFirst] = linelist::rM2PaintRow;
    l->Selection = main.Selection;
    l->LineCount = main.LineCount, l->StreamLine = main.StreamLine;
  });
}

// The main list refreshes first, because the columns take over its LineCount and StreamLine
// instead of working out their own.
int32_t refresh() {
  tListWidget* m = M();
  GUIwidgetcall(linelist::rRefresh);
  // One step is one column. Setting TextWidth to 1 also makes the next paint update the horizontal
  // bar if the number of shown columns is not 1.
  m->HStep = m->TextWidth = 1;
  tColumnList* c = owner();
  if (!c) return 0;
  const tListWidget main = *m;
  eachcolumn(c, [&](tColumn& col, tListWidget* l) {
    // ColSource is the address of a stream reference, read anew at each refresh, so a column
    // follows a reference that now names another stream. An address that fails the check gives
    // stream 0.
    const uint32_t* ref = rtcheck<uint32_t>(col.ColSource);
    l->Stream = ref ? *ref : 0;
    l->LineCount = main.LineCount, l->StreamLine = main.StreamLine;
    // GUIwlistlayout works on the selected widget, hence the selection first; eachcolumn puts the
    // main list back afterwards.
    if (col.ColShown > 0) {
      GUIwidgetselect(col.ColList);
      GUIwlistlayout();
    }
  });
  syncrows();
  return 0;
}

// The general routine runs first, so that the two entries set after it are the ones that stay in
// the table.
int32_t multiselect() {
  GUIwidgetcall(linelist::rMultiSelect);
  M()->ListOps[loRebuild - kListOpFirst] = r10Rebuild;
  M()->ListOps[loPaintRow - kListOpFirst] = r10RowPaint;
  syncrows();
  return 0;
}

// The columns hold copies of the selection address and line count, so they are given the new ones
// straight after the rebuild.
int32_t rebuild() {
  GUIwidgetcall(linelist::rM2Rebuild);
  syncrows();
  return 0;
}

// Arg holds the address of the scroll bar. Its value counts from 1 and First from 0: value 3 gives
// First 2, which puts two visible columns off to the left. The relayout must come before the
// paint, which uses the new column positions.
int32_t hscrolled() {
  auto* b = static_cast<tScrollBar*>(ctl(uint32_t(M()->Arg)));
  tListWidget* m = M();
  tColumnList* c = owner();
  if (!b || !c || b->value == m->HPos) return 0;
  m->HPos = b->value;
  c->First = b->value - 1;
  GUIslot(c, slRelayout);
  GUIpaintobj(c);
  return 0;
}

// Starts as an ordinary line list and then replaces only the entries that must act on all columns.
int32_t install() {
  GUIwidgetcall(linelist::rInstall);
  tListWidget* m = M();
  m->Ops[opPaint] = m->Ops[opRepaint] = r10Paint;
  m->Ops[opRefresh] = r10Refresh;
  m->ListOps[loPaintRow - kListOpFirst] = r10RowPaint;
  m->ListOps[loMultiSelect - kListOpFirst] = r10MultiSelect;
  m->ListOps[loHScrolled - kListOpFirst] = r10HScrolled;
  return 0;
}

// The control.

int32_t right(const tColumnList* c) { return c->right; }

// The main list paints the row backgrounds and the columns their cells, so both must get the same
// set of colours.
void colours(tColumnList* c) {
  bool off = c->enable == 2;
  auto set = [&](int32_t w) {
    GUIwidgetcolors(w, off ? c->OffText : c->Text, off ? c->OffBack : c->Back);
    GUIwidgetselcolors(w, off ? c->OffSelText : c->SelText, off ? c->OffSelBack : c->SelBack);
  };
  if (c->widget >= 0) set(c->widget);
  tColumn* col = GUIclistcolumns(c);
  for (int32_t i = 0; col && i < c->Count; ++i)
    if (col[i].ColList >= 0) set(col[i].ColList);
}

void drawheader(tColumnList* c) {
  bool off = c->enable == 2;
  int32_t back = off ? c->OffHeadBack : c->HeadBack, text = off ? c->OffHeadText : c->HeadText;
  GUIsetfont(c->FontFamily, c->FontHeight, c->FontWeight, 0);
  // x follows the end of the last visible column. With no visible column it stays at the left
  // edge, and the filler below covers the whole header.
  int32_t x = c->left;
  tColumn* col = GUIclistcolumns(c);
  for (int32_t i = 0; col && i < c->Count; ++i) {
    if (col[i].ColShown <= 0) continue;
    GUIfillrect(col[i].ColLeft, c->top, col[i].ColShown, kHeader, back);
    GUIdrawframe(col[i].ColLeft, c->top, col[i].ColLeft + col[i].ColShown - 1, c->top + kHeader - 1, 5);
    GUIsettextcolor(text, 0);
    GUItextbox(col[i].ColLeft + 2, c->top, col[i].ColShown - 5, kHeader, rtcheck<uint8_t>(col[i].ColLabel, 2), 4);
    x = col[i].ColRight + 1;
  }
  if (x < right(c)) {
    GUIfillrect(x, c->top, right(c) - x + 1, kHeader, 10);
    GUIdrawframe(x, c->top, right(c), c->top + kHeader - 1, 5);
  }
}

// Draws a header cell as pushed in: the label sits 3 pixels in and 3 down, against 2 and 0 in
// drawheader. A later drawheader call restores the normal look.
void pressedcell(tColumnList* c, const tColumn& col) {
  int32_t l = col.ColLeft, r = std::min(col.ColRight, right(c)), t = c->top, b = c->ListTop - 2;
  GUIfillrectabs(l, t, r + 1, b + 1, 10);
  GUIrectline(l, t, r, b, 2);
  GUIsettextcolor(c->enable == 2 ? c->OffHeadText : c->HeadText, 0);
  GUItextbox(l + 3, t + 3, r - l - 5, kHeader - 3, rtcheck<uint8_t>(col.ColLabel, 2), 4);
}

// Moves the drag line to x (0: only erases it), saving the pixels under it.
void dragline(tColumnList* c, int32_t x) {
  tColumn* col = GUIclistcolumns(c);
  int32_t h = c->bottom - c->top + 1 - 4;
  // The one-pixel strip for the saved background is made at the first drag and kept. relayout
  // frees it, since its height depends on the height of the control.
  if (c->DragSlot < 0 && h > 0) c->DragSlot = GUIbitmapnew(1, h);
  // The old strip goes back before the new one is saved; otherwise the saved pixels could contain
  // the line itself.
  if (c->DragX > 0) GUIblitslot(c->DragSlot, c->DragX, c->top + 2);
  c->DragX = 0;
  if (x <= 0 || !col || c->Active < 0 || c->Active >= c->Count) return;
  // Grab keeps the distance between pointer and edge. With the edge at 120 and a press at 123,
  // Grab is 3, so a pointer at 150 puts the line at 147. The line cannot go left of its column or
  // past the control.
  x = std::clamp(x - c->Grab, col[c->Active].ColLeft, right(c));
  GUIsavetoslot(c->DragSlot, x, c->top + 2);
  GUIfillrectabs(x, c->top + 2, x + 1, c->bottom - 1, 1);
  c->DragX = x;
}

// Sets EdgeHover and HeadHover (2 yes, 1 no) and, at an edge, Active. down relies on these values
// to tell a column resize from a header press or a row press.
int32_t hover(tControl* o) {
  tColumnList* c = C(o);
  if (!enabled(o)) return -1;
  c->EdgeHover = c->HeadHover = 1;
  int32_t px = wndwords.pointerx, py = wndwords.pointery;
  if (px < o->left || px > o->right || py < o->top || py > o->bottom) return -1;
  int32_t k = 1;
  tColumn* col = GUIclistcolumns(c);
  if (py < c->ListTop) {
    c->HeadHover = 2;
    for (int32_t i = 0; col && i < c->Count; ++i) {
      if (col[i].ColList < 0) continue;
      // An edge can be caught within 6 pixels on either side: for ColRight 120 that is 114 to 126.
      // Edges run from left to right, so once the pointer is before one, the later ones need no
      // test.
      if (px < col[i].ColRight - 6) break;
      if (px > col[i].ColRight + 6) continue;
      c->EdgeHover = 2;
      c->Active = i;
      // A hidden column has no edge of its own to catch. The right half of the zone of the column
      // before it stands for it, shown by cursor 11.
      bool widenshidden = i + 1 < c->Count ? col[i + 1].ColWidth == 0 : false;
      if (i == 0 && col[0].ColWidth == 0) widenshidden = true;
      k = col[i].ColRight >= right(c) ? 12 : px > col[i].ColRight && widenshidden ? 11 : 10;
      break;
    }
  }
  if (k != o->cursor) {
    o->cursor = k;
    GUIsetcursor(k);
  }
  return -1;
}

// Active tells move and up what was pressed: a column index for an edge or header cell, Count for
// the header beyond the columns, and -1 for the rows.
int32_t down(tControl* o) {
  tColumnList* c = C(o);
  if (!enabled(o)) return -1;
  // With the pointer captured, the drag can go on outside the window; up and focusout release it.
  GUIcapture(o->window);
  c->Press = 2;
  c->Result = -1;
  tColumn* col = GUIclistcolumns(c);
  int32_t px = wndwords.pointerx;
  GUIclipobj(o);
  if (c->EdgeHover == 2 && col && c->Active >= 0 && c->Active < c->Count) {
    if (px > col[c->Active].ColRight)
      while (c->Active + 1 < c->Count && col[c->Active + 1].ColWidth == 0) ++c->Active;
    c->Grab = px - col[c->Active].ColRight;
    dragline(c, px);
  } else if (c->HeadHover == 2) {
    // Count matches neither the column test nor the row test in move and up, so a press on the
    // empty part of the header does nothing.
    c->Active = c->Count;
    for (int32_t i = 0; col && i < c->Count; ++i)
      if (col[i].ColShown > 0 && col[i].ColRight > px) {
        c->Active = i;
        pressedcell(c, col[i]);
        break;
      }
  } else if (o->widget >= 0) {
    c->Active = -1;
    if (o->focusstate != 2) GUIfocuscontrol(o);
    GUIwidgetmousedown(o->widget);
  }
  GUIendpaint();
  return 0;
}

int32_t move(tControl* o) {
  tColumnList* c = C(o);
  if (!enabled(o)) return -1;
  if (c->Press != 2) return 0;
  tColumn* col = GUIclistcolumns(c);
  int32_t px = wndwords.pointerx, py = wndwords.pointery;
  GUIclipobj(o);
  if (c->EdgeHover == 2) {
    dragline(c, px);
  } else if (c->Active >= 0 && c->Active < c->Count && col) {
    const tColumn& k = col[c->Active];
    // Leaving the pressed cell releases it on screen and coming back presses it again. HeadHover
    // records which, and up reports a click only if it is still 2.
    bool inside = py >= o->top && py <= c->ListTop && px >= k.ColLeft && px <= k.ColRight;
    if (inside && c->HeadHover == 1) {
      c->HeadHover = 2;
      pressedcell(c, k);
    } else if (!inside && c->HeadHover == 2) {
      c->HeadHover = 1;
      drawheader(c);
    }
  } else if (c->Active == -1) {
    // A row press: drag selection, or auto-scroll beyond the rows.
    if (py >= c->ListTop && py <= o->bottom) {
      if (c->TimerState == 2) GUIkilltimer(o->window);
      c->TimerState = 1;
      // Only a list without Items follows the pointer by pressing the row under it again.
      if (!c->Items && o->widget >= 0) GUIwidgetmousedown(o->widget);
    } else if (c->TimerState == 1) {
      // The timer starts once on leaving the rows; TimerState 2 keeps further moves from
      // restarting it.
      GUIsettimer(o->window, kAutoScrollMs);
      c->TimerState = 2;
    }
  }
  GUIendpaint();
  return 0;
}

void stoptimer(tColumnList* c) {
  if (c->TimerState == 2) GUIkilltimer(c->window);
  c->TimerState = 1;
}

// The capture and the timer end before any test, so they are released even if the control was
// disabled during the press.
int32_t up(tControl* o) {
  tColumnList* c = C(o);
  c->Result = -1;
  GUIcapture(-1);
  stoptimer(c);
  tColumn* col = GUIclistcolumns(c);
  if (c->Press == 2 && enabled(o)) {
    GUIclipobj(o);
    if (c->EdgeHover == 2 && col && c->Active >= 0 && c->Active < c->Count) {
      // The line is erased while the saved pixels still match the screen, before the layout and
      // repaint change it.
      dragline(c, 0);
      o->cursor = 1;
      GUIsetcursor(1);
      tColumn& k = col[c->Active];
      // The width cannot go negative, and GUIclistlayout hides a column below kMinWidth. With
      // ColLeft 40, Grab 0 and a release at 44, the width is 4, which the layout turns into 0.
      k.ColWidth = std::max(wndwords.pointerx - c->Grab - k.ColLeft, 0);
      GUIclistlayout(c);
      drawheader(c);
      if (o->widget >= 0) GUIwidgetpaint(o->widget);
    } else if (c->HeadHover == 2 && col && c->Active >= 0 && c->Active < c->Count) {
      drawheader(c);
      c->Result = when(o, col[c->Active].ColWhen, kWhenClicked);
    } else if (c->Active == -1 && o->widget >= 0) {
      GUIwidgetdblclick(o->widget);
      c->Result = when(o, c->When, kWhenLeftClicked);
    }
    GUIendpaint();
  }
  c->EdgeHover = 1;
  c->Press = 1;
  c->Active = -1;
  return c->Result;
}

int32_t dblclick(tControl* o) {
  tColumnList* c = C(o);
  if (!enabled(o) || wndwords.pointery < c->ListTop) return -1;
  return when(o, c->When, kWhenDouble);
}

int32_t nop(tControl* o) {
  if (!enabled(o)) return -1;
  C(o)->Result = 0;
  return 0;
}

int32_t rightup(tControl* o) { return enabled(o) ? when(o, C(o)->When, kWhenRightClicked) : -1; }
int32_t canfocus(tControl* o) { return o->visibility == 2 ? 0 : -1; }

// A disabled control does not pass the key to its list but still has it translated, so Tab and
// Shift+Tab can move on from it.
int32_t key(tControl* o) {
  tColumnList* c = C(o);
  c->Result = 0;
  if (enabled(o) && o->widget >= 0) {
    GUIclipobj(o);
    c->KeyAnswer = GUIwidgetkey(o->widget);
    GUIendpaint();
  } else {
    c->KeyAnswer = GUIkeyaction();
  }
  if (c->KeyAnswer == acSpaceUp) c->Result = when(o, c->When, kWhenLeftClicked);
  else if (c->KeyAnswer == acTab) GUInextfld(o->window);
  else if (c->KeyAnswer == acBackTab) GUIprevfld(o->window);
  return c->Result;
}

// The first visible column whose label has the matching key wins. A match without a WHEN list
// gives 0, which differs from the -1 for no match.
int32_t hotkey(tControl* o) {
  tColumnList* c = C(o);
  if (!enabled(o)) return -1;
  tColumn* col = GUIclistcolumns(c);
  for (int32_t i = 0; col && i < c->Count; ++i)
    if (col[i].ColShown > 0 && GUIkeyaccel(rtcheck<uint8_t>(col[i].ColLabel, 2)) == 2)
      return col[i].ColWhen ? when(o, col[i].ColWhen, kWhenClicked) : 0;
  return -1;
}

// Each tick scrolls once and sets the timer again only while the pointer is above or below the
// rows, so scrolling stops by itself when it returns.
int32_t timer(tControl* o) {
  tColumnList* c = C(o);
  stoptimer(c);
  if (!enabled(o)) return -1;
  int32_t py = wndwords.pointery;
  if ((py < c->ListTop || py > o->bottom) && o->widget >= 0) {
    GUIclipobj(o);
    GUIwidgetautoscroll(o->widget);
    GUIendpaint();
    GUIsettimer(o->window, kAutoScrollMs);
    c->TimerState = 2;
  }
  return 0;
}

int32_t paintslot(tControl* o) {
  tColumnList* c = C(o);
  c->ListHeight = o->bottom - c->ListTop + 1;
  if (o->visibility != 2) return -1;
  // ColourState remembers the enable state last passed to the lists, so the colours are sent again
  // only after a change.
  if (o->enable != c->ColourState) {
    c->ColourState = o->enable;
    colours(c);
  }
  if (c->ListHeight > 0)
    GUIfillrect(o->left, c->ListTop, o->right - o->left + 1, c->ListHeight, o->enable == 2 ? c->OffBack : c->Back);
  drawheader(c);
  if (c->ListHeight >= 0 && o->widget >= 0) GUIwidgetpaint(o->widget);
  return -1;
}

// The main list is moved to the new area first, then GUIclistlayout places the columns using the
// ListTop and ListHeight set here.
int32_t relayout(tControl* o) {
  tColumnList* c = C(o);
  c->ListTop = o->top + kHeader;
  c->ListHeight = o->bottom - c->ListTop + 1;
  if (o->widget >= 0) GUIwidgetmove(o->widget, o->left, c->ListTop, o->right - o->left + 1, c->ListHeight);
  GUIclistlayout(c);
  if (c->DragSlot >= 0) {
    GUIbitmapfree(c->DragSlot);
    c->DragSlot = -1;
  }
  return 0;
}

int32_t focusin(tControl* o) {
  if (!enabled(o)) return -1;
  if (o->widget < 0) return -1;
  GUIclipobj(o);
  GUIwidgetfocusin(o->widget);
  GUIendpaint();
  return 0;
}

// Losing the focus also ends a press in progress, so no capture or timer outlives it.
int32_t focusout(tControl* o) {
  tColumnList* c = C(o);
  c->Press = 1;
  GUIcapture(-1);
  stoptimer(c);
  GUIctlwidgetfocusout(o);
  return 0;
}

int32_t destroy(tControl* o) {
  tColumnList* c = C(o);
  tColumn* col = GUIclistcolumns(c);
  // The column lists are freed before the array, which holds their only indices here. With Count
  // at 0 afterwards, GUIclistcolumns gives null and the column loops do nothing.
  for (int32_t i = 0; col && i < c->Count; ++i) {
    GUIwidgetfree(col[i].ColList);
    col[i].ColList = -1;
  }
  GUIwidgetfree(o->widget);
  o->widget = -1;
  if (c->DragSlot >= 0) GUIbitmapfree(c->DragSlot);
  c->DragSlot = -1;
  freemem(col);
  c->Columns = 0;
  c->Count = 0;
  return 0;
}

int32_t help(tControl* o) { return when(o, C(o)->When, kWhenHelp); }

int32_t repaint(tControl* o) { return GUIctlrepaintwidget(o); }

// The table is built at the first call and kept, so each later call returns the same address.
const tClassTable& table() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slHover] = hover;
    c.slot[slTrackMove] = move;
    c.slot[slLeftDown] = down;
    c.slot[slTrackLeftUp] = up;
    c.slot[slLeftDouble] = dblclick;
    c.slot[slRightDown] = c.slot[slTrackRightDown] = nop;
    c.slot[slTrackRightUp] = rightup;
    c.slot[slCanFocus] = canfocus;
    c.slot[slKey] = key;
    c.slot[slHotKey] = hotkey;
    c.slot[slTimer] = timer;
    c.slot[slPaint] = paintslot;
    c.slot[slRelayout] = relayout;
    c.slot[slFocusIn] = focusin;
    c.slot[slFocusOut] = focusout;
    c.slot[slDestroy] = destroy;
    c.slot[slHelp] = help;
    c.slot[slWidget] = repaint;
    return c;
  }();
  return t;
}

// Reads the columns of the record's column part; the count read.
int32_t readcolumns(const uint8_t* r, tColumn* col, int32_t count) {
  // Byte 39 holds the length of the column part, which starts at byte 40 with the column count;
  // the entries follow from byte 41.
  int32_t end = 40 + r[39], p = 41;
  for (int32_t i = 0; i < count; ++i) {
    int32_t n = p < end ? r[p] : 0;
    // An entry is a length byte, n label bytes and 13 bytes of fields. At p 41 with n 5, the label
    // is 42 to 46, the fields 47 to 59 and the next entry starts at 60, so end must be at least
    // 60.
    if (n < 1 || p + n + 14 > end) return i;
    tColumn& k = col[i];
    // The label is not copied: ColLabel points at the length byte inside the record, which must
    // therefore stay in place as long as the control.
    k.ColLabel = rtaddr(r + p);
    k.LabelLength = n;
    p += n + 1;
    k.ColWidth = geti16(r + p);
    k.ColAlign = r[p + 2];
    k.ColSource = refaddr(r + p + 3);
    k.ColBitmaps = refaddr(r + p + 7);
    k.ColWhen = getu16(r + p + 11);
    k.ColList = -1;
    p += 13;
  }
  return count;
}

}  // namespace

// Gives null for no control, no columns or an array that fails the check, so callers test the
// result before indexing. The size checked covers all Count entries.
tColumn* GUIclistcolumns(tColumnList* c) {
  return c && c->Count > 0 ? rtcheck<tColumn>(c->Columns, uint32_t(sizeof(tColumn)) * uint32_t(c->Count)) : nullptr;
}

// Gives each column its place from left to right, starting after First visible columns. Columns
// without a list take no part and keep their values.
void GUIclistlayout(tColumnList* c) {
  int32_t x = c->left, f = c->First;
  c->Shown = 0;
  tColumn* col = GUIclistcolumns(c);
  int32_t saved = widgetregs.index;
  for (int32_t i = 0; col && i < c->Count; ++i) {
    tColumn& k = col[i];
    if (k.ColList < 0) continue;
    if (k.ColWidth < kMinWidth) {
      k.ColWidth = 0;
      k.ColLeft = k.ColRight = x;
      k.ColShown = 0;
      // A hidden column must not use up a scroll step. With First 1 and widths 0, 80, 60, f
      // becomes 2 at column 0, so column 1 is scrolled off and column 2 comes first.
      if (f >= i) ++f;
      continue;
    }
    // Columns scrolled out of view count as well, because Shown becomes the range of the
    // horizontal bar.
    ++c->Shown;
    if (f > i) {
      k.ColLeft = k.ColRight = k.ColShown = 0;
    } else if (x >= right(c)) {
      k.ColLeft = k.ColRight = right(c);
      k.ColShown = 0;
    } else {
      k.ColLeft = x;
      k.ColShown = k.ColWidth;
      k.ColRight = x + k.ColWidth - 1;
      // Only the visible part is cut and ColWidth is kept. With x 200, width 80 and a right edge
      // of 250, ColRight goes from 279 to 250 and ColShown is 51.
      if (k.ColRight > right(c)) {
        k.ColRight = right(c);
        k.ColShown = right(c) - x + 1;
      }
      GUIwidgetmove(k.ColList, k.ColLeft, c->ListTop, k.ColShown - 3, c->ListHeight);
      x = k.ColRight + 1;
    }
  }
  GUIwidgetselect(saved);
}

// Builds the control from its record and returns the length of the record, 40 bytes plus the
// column part, or -1 when memory runs out.
int32_t GUInewclist(uint8_t* r, tControl* parent) {
  auto* c = static_cast<tColumnList*>(getmem(sizeof(tColumnList)));
  if (!c) return -1;
  std::memset(static_cast<void*>(c), 0, sizeof *c);
  GUIctlinit(c, parent ? parent->Level : 0);
  c->ControlJump = GUIregisterclass(&table());
  c->type = r[0];
  c->x = geti16(r + 3), c->y = geti16(r + 5), c->width = geti16(r + 7), c->height = geti16(r + 9);
  c->tabindex = r[16];
  c->tabstop = r[17];
  // A disabled parent disables the control whatever the record says.
  c->enable = parent && parent->enable == 2 ? 2 : (r[18] == 2 ? 2 : 1);
  c->visibility = parent ? parent->visibility : 2;
  if (c->visibility != 1 && c->visibility != 2) c->visibility = 2;
  c->Text = r[19], c->Back = r[20], c->OffText = r[21], c->OffBack = r[22];
  c->OffSelText = r[23], c->OffSelBack = r[24], c->SelText = r[25], c->SelBack = r[26];
  c->HeadText = r[27], c->HeadBack = r[28], c->OffHeadText = r[29], c->OffHeadBack = r[30];
  c->VBar = r[31], c->HBar = r[32];
  c->When = getu16(r + 33);
  c->Items = refaddr(r + 35);
  c->framestyle = 9;
  c->ColourState = c->enable;
  c->widget = -1;
  int32_t len = r[39] + 40;
  if (!parent || !GUImakeframe(c, parent, 17)) GUIlinkobj(c, parent);
  if (const tScreen* p = asscreen(parent)) c->FontWeight = p->Attr[4], c->FontFamily = p->Attr[6], c->FontHeight = p->Attr[7];
  c->HeadHeight = kHeader;
  c->EdgeHover = c->HeadHover = c->TimerState = c->Press = 1;
  c->Active = c->DragSlot = -1;
  c->ListTop = c->top + kHeader;
  c->ListHeight = c->bottom - c->ListTop + 1;
  int32_t count = r[39] >= 1 ? r[40] : 0;
  if (count > 0) {
    auto* col = static_cast<tColumn*>(getmem(sizeof(tColumn) * size_t(count)));
    if (!col) {
      GUIdeleteobj(c);
      return -1;
    }
    std::memset(static_cast<void*>(col), 0, sizeof(tColumn) * size_t(count));
    c->Count = readcolumns(r, col, count);
    c->Columns = rtaddr(col);
  }
  tColumn* col = GUIclistcolumns(c);
  GUIbeginpaint(c->window);
  for (int32_t i = 0; col && i < c->Count; ++i) {
    tColumn& k = col[i];
    const uint32_t* ref = rtcheck<uint32_t>(k.ColSource);
    // A column without a valid stream keeps ColList -1. It stays in the array, so the indices of
    // the others hold, but the layout passes over it.
    if (!k.ColSource || !ref || !strmvalid(*ref)) continue;
    // dataref names the stream of the list being created: each column's in turn, then the first
    // column's for the main list.
    c->dataref = int32_t(k.ColSource);
    // The list starts with width 0; GUIclistlayout gives it its real place once all the lists
    // exist.
    k.ColList = GUIwidgetcreate(c->left, c->ListTop, 0, c->ListHeight, 4, c);
    if (k.ColList < 0) continue;
    if (k.ColAlign) GUIwidgetalign(k.ColList, k.ColAlign);
    if (k.ColBitmaps) GUIwidgetsetbitmaps(k.ColList, k.ColBitmaps);
    GUIwidgetfont(k.ColList, c->FontFamily, c->FontHeight, c->FontWeight);
  }
  c->dataref = col ? int32_t(col[0].ColSource) : 0;
  // The main list runs over the first column's stream, so without a list for that column none is
  // made and widget stays -1.
  if (c->dataref && col[0].ColList >= 0) {
    c->widget = GUIwidgetcreate(c->left, c->ListTop, c->right - c->left + 1, c->ListHeight, 10, c);
    if (c->widget >= 0) {
      if (c->HBar == 2) GUIwidgethscroll(c->widget);
      if (c->VBar == 2) GUIwidgetvscroll(c->widget);
      GUIwidgetfont(c->widget, c->FontFamily, c->FontHeight, c->FontWeight);
      if (c->Items) GUIwidgetmultisel(c->widget, c->Items);
      else GUIwidgetrefresh(c->widget);
      colours(c);
    }
  }
  GUIclistlayout(c);
  GUIendpaint();
  return len;
}

// Must run before the first column list is built: it supplies the kind-10 installer that
// GUIwidgetcreate needs and the constructor for control type 15.
void GUIclistregister() {
  GUIwidgetsetroutine(r10Install, install);
  GUIwidgetsetroutine(r10Paint, paint);
  GUIwidgetsetroutine(r10Refresh, refresh);
  GUIwidgetsetroutine(r10RowPaint, rowpaint);
  GUIwidgetsetroutine(r10MultiSelect, multiselect);
  GUIwidgetsetroutine(r10Rebuild, rebuild);
  GUIwidgetsetroutine(r10HScrolled, hscrolled);
  GUIwidgetsetinstaller(10, r10Install);
  GUIsetconstructor(15, GUInewclist);
}

}  // namespace vendrika
