// The line list (widget kinds 4, 7 and 8): the lines of a stream as rows,
// with a current row, keys, mouse, scroll bars and a horizontal shift; and
// its multiple-selection mode, whose marks live in the first characters of
// an item stream's lines.
//
// The list copies no line: row n is the source's line n, read when painted.
// The source's position is the committed row; painting moves it and puts it
// back once per pass, so a pass over an item list walks its lines in order
// instead of from the committed line for every row.
//
// Invariants: 1 <= TopRow; PageRows <= LineCount; row n is visible when
// TopRow <= n < TopRow + ShownRows; its y is (n - TopRow) * RowHeight + Y.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/canvas.h"
#include "gui/linelist.h"
#include "gui/resources.h"
#include "gui/scrollbar.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "interp/strm.h"
#include "runtime/arena.h"
#include "textui/console.h"

namespace vendrika {

int32_t ROWUNIT = 0;
tLineListStats lineliststats;

namespace {

using namespace linelist;

tListWidget* L() { return curlist(); }
int32_t* S() { return GUIwidgetstream(curlist()); }
tListSelection* SEL() { return rtcheck<tListSelection>(L()->Selection); }

bool ctrl() { return wndwords.ctrl == 2; }
bool shift() { return wndwords.shift == 2; }

// A list operation of the current widget by number, with its argument.
int32_t op(int32_t no, int32_t arg = 0) { return GUIwlistop(no, arg); }

int32_t rowy(int32_t n) { return (n - L()->TopRow) * L()->RowHeight + L()->Y; }
bool visible(int32_t n) { return n >= L()->TopRow && n < L()->TopRow + L()->ShownRows; }

using Pass = tRowPass;

// Scroll bars.

tScrollBar* vbar() { return static_cast<tScrollBar*>(ctl(L()->VScroll)); }
tScrollBar* hbar() { return static_cast<tScrollBar*>(ctl(L()->HScroll)); }

// Repainting a bar clips to the bar: the widget's clip comes back after.
void paintbar(tScrollBar* b) {
  if (!b) return;
  GUIpaintobj(b);
  GUIwidgetbegin();
}

// After a move: the bar's value follows TopRow.
void followbar() {
  tScrollBar* b = vbar();
  if (b && b->value != L()->TopRow) {
    b->value = L()->TopRow;
    paintbar(b);
  }
}

int32_t vscrolled(tScrollBar* b);
int32_t hscrolled(tScrollBar* b);

void shrinkowner(tControl* o, bool vertical, int32_t d) {
  tListWidget* l = L();
  if (vertical) {
    l->Right -= d, l->Width -= d;
    o->right -= d, o->width -= d;
  } else {
    l->Bottom -= d, l->Height -= d;
    o->bottom -= d, o->height -= d;
  }
}

void addbar(bool vertical) {
  tListWidget* l = L();
  tControl* o = ctl(l->Owner);
  tControl* p = o ? ctl(o->parent) : nullptr;
  if (!p) return;
  shrinkowner(o, vertical, 16);
  // Bars sit in the owner's parent beside the owner, in its coordinates.
  int32_t rx = o->left - p->left, ry = o->top - p->top;
  tScrollBar* b =
      vertical
          ? GUImakevsbar(p, o->right + 1 - p->left, ry, 16, l->Bottom - o->top + 1, 1, std::max(l->PageRows, 1),
                         std::max(l->LineCount, 1), GUInotifyfunction(vscrolled))
          : GUImakehsbar(p, rx, o->bottom + 1 - p->top, l->Right - o->left + 1, 16, l->HStep, 1, 1,
                         GUInotifyfunction(hscrolled));
  if (!b) {
    shrinkowner(o, vertical, -16);
    return;
  }
  b->value = 1;
  b->number = 0;
  b->target = ca(o);
  b->ownerwidget = widgetregs.index;
  (vertical ? l->VScroll : l->HScroll) = ca(b);
}

void dropbar(bool vertical) {
  tListWidget* l = L();
  uint32_t& a = vertical ? l->VScroll : l->HScroll;
  tControl* b = ctl(a);
  if (!b) return;
  GUIdestroytree(b, false, true);
  a = 0;
  if (tControl* o = ctl(l->Owner)) shrinkowner(o, vertical, -16);
}

void layout() {
  tListWidget* l = L();
  if (l->RowHeight <= 0) {
    l->PageRows = l->ShownRows = 0;
    return;
  }
  tControl* o = ctl(l->Owner);
  if (o && l->VBarMode == 2) {
    bool may = l->Right - l->X > (vbar() ? 20 : 36) &&
               l->Bottom - o->top > 3 * l->RowHeight + (l->HBarMode == 2 && !hbar() ? 16 : 0);
    if (may && !vbar()) addbar(true);
    if (!may && vbar()) dropbar(true);
  }
  if (o && l->HBarMode == 2) {
    bool may = l->Right - l->X + 1 > 42 && l->Bottom - l->Y + 1 > 2 * l->RowHeight + (hbar() ? 0 : 16);
    if (may && !hbar()) addbar(false);
    if (!may && hbar()) dropbar(false);
  }
  l->PageRows = std::max(l->Height, 0) / l->RowHeight;
  l->ShownRows = l->PageRows;
  if (l->PageRows > l->LineCount) l->PageRows = l->ShownRows = l->LineCount;
  else if (l->Height % l->RowHeight) ++l->ShownRows;
  if (tScrollBar* b = vbar()) {
    // The float range holds row counts past 2^24 only approximately; the
    // bar's own arithmetic rounds, the list keeps the exact count.
    b->range = float(std::max(l->LineCount, 1));
    b->page = std::max(l->PageRows, 1);
    tControl* p = ctl(b->parent);
    if (o && p) {
      b->left = o->right + 1, b->right = b->left + 15;
      b->top = o->top, b->bottom = l->Bottom;
      b->height = b->bottom - b->top + 1;
    }
    if (l->LineCount - l->TopRow + 1 < l->PageRows) l->TopRow = std::max(l->LineCount - l->PageRows + 1, 1);
    if (b->value != l->TopRow) b->value = l->TopRow;
  }
  if (tScrollBar* b = hbar(); b && o) {
    b->left = o->left, b->right = l->Right;
    b->width = b->right - b->left + 1;
    b->top = o->bottom + 1, b->bottom = b->top + 15;
  }
}

// Painting.

void focusrect() {
  tListWidget* l = L();
  if (!visible(l->CurRow) || l->CurRow < 1) return;
  int32_t y = rowy(l->CurRow);
  GUIdotrect(l->X + l->LeftMargin, y, l->Right, y + l->RowHeight - 1, 7, 12);
}

// Draws the row's bitmap: the row's line (its first 20 characters) is a line
// number of the bitmap source, whose line names a bitmap resource.
void rowbitmap(const char* text, int32_t len, int32_t y) {
  tListWidget* l = L();
  int32_t* b = strmvalid(l->BitmapSource) ? strmget(l->BitmapSource) : nullptr;
  if (!b) return;
  char digits[21] = {};
  std::memcpy(digits, text, size_t(std::clamp(len, 0, 20)));
  int32_t k = std::atoi(digits);
  if (k < 1 || strmseek(b, 0, k) != 0) return;
  int32_t n = 0;
  const char* name = strmline(b, &n);
  n = std::clamp(n, 0, 20);
  char lower[21] = {};
  for (int32_t i = 0; i < n; ++i) lower[i] = char(std::tolower(uint8_t(name[i])));
  uint32_t handle = resfindname(kHeadPictures, lower);
  uint32_t body = handle ? resaddr(kHeadPictures, handle) : 0;
  const uint8_t* head = rtcheck<uint8_t>(body, 4);
  if (head) GUIdrawdib(body, l->X + 2, y, geti16(head), geti16(head + 2), 2);
}

void rowtext(int32_t n, int32_t y) {
  tListWidget* l = L();
  int32_t* s = S();
  // A line that cannot be positioned is a blank row, never the last one read.
  if (!s || strmseek(s, 0, n) != 0) return;
  int32_t len = 0;
  const char* t = strmline(s, &len);
  if (!t) len = 0;
  ++lineliststats.rowsread;
  if (l->BitmapSource) {
    rowbitmap(t, len, y);
  } else {
    int32_t left = l->X + l->TextShift + l->LeftMargin + 2;
    int32_t drawn = GUItextout(left, y, l->Right - (l->X + l->TextShift) + 1 - l->LeftMargin - 2, l->RowHeight, t,
                               len, l->Align);
    tScrollBar* b = hbar();
    if (b && drawn < len) {
      if (b->page == 1) b->page = std::max((l->Width - l->LeftMargin - 2) / std::max(ROWUNIT, 1) - 1, 1);
      int32_t w = GUItextwidth(t, len);
      if (w > l->TextWidth) {
        l->TextWidth = w;
        b->range = float(w / std::max(ROWUNIT, 1) + 1);
        paintbar(b);
      }
    }
  }
  if (n == l->CurRow && l->FocusMark == 2 && l->ListOps[loFocusRect - kListOpFirst]) op(loFocusRect);
}

}  // namespace

// One row in the given colours, with the source put back unless in a pass.
void GUIwlistpaintrowas(int32_t n, bool selected) {
  tListWidget* l = L();
  if (l->Width < 10 || !visible(n)) return;
  Pass pass(S());
  int32_t y = rowy(n);
  int32_t fg = selected ? l->SelForeground : l->Foreground, bg = selected ? l->SelBackground : l->Background;
  GUIsettextcolor(fg, bg);
  int32_t left = l->X + l->TextShift + l->LeftMargin;
  GUIfillrect(left, y, l->Right - left + 1, l->RowHeight, bg);
  ++lineliststats.rowspainted;
  if (n <= l->LineCount) rowtext(n, y);
}

namespace {

int32_t paintrow() {
  int32_t n = L()->Arg;
  GUIwlistpaintrowas(n, n == L()->CurRow);
  return 0;
}

void paintrows(int32_t from, int32_t to) {
  Pass pass(S());
  for (int32_t n = from; n <= to; ++n) op(loPaintRow, n);
}

int32_t paint() {
  tListWidget* l = L();
  if (l->Width < 10) return 0;
  Pass pass(S());
  int32_t i = 0;
  for (; i < l->ShownRows && l->TopRow + i <= l->LineCount; ++i) op(loPaintRow, l->TopRow + i);
  if (i < l->ShownRows && l->ShownRows > l->PageRows) {
    int32_t left = l->X + l->TextShift;
    GUIfillrect(left, rowy(l->TopRow + i), l->Right - left + 1, l->RowHeight, l->Background);
  }
  return 0;
}

// Scrolling: TopRow already moved by d (positive: the rows moved down).
int32_t scrollpixels() {
  tListWidget* l = L();
  int32_t d = l->Arg;
  GUIscrollrect(0, d * l->RowHeight, l->X, l->Y, l->X + l->Width, l->Y + l->PageRows * l->RowHeight);
  ++lineliststats.scrolls;
  return 0;
}

bool mustrepaint() {
  tListWidget* l = L();
  tControl* o = ctl(l->Owner);
  if (!o) return true;
  int32_t win = o->window;
  int32_t ey = win >= 0 && win < 100 ? wl.entry[win].y : 0;
  int32_t ww = 0, wh = 0;
  GUIworkarea(&ww, &wh);
  if (ey + l->Bottom > wh) return true;
  return GUIwincovered(win, l->X, l->Y, l->Right + 1, l->Bottom + 1) != 0;
}

void scrollby(int32_t d) {
  tListWidget* l = L();
  if (d == 0) return;
  if (std::abs(d) >= l->PageRows || mustrepaint()) {
    GUIwidgetcall(l->Ops[opPaint]);
    return;
  }
  op(loScrollPixels, d);
  Pass pass(S());
  if (d > 0) paintrows(l->TopRow, l->TopRow + d - 1);
  else paintrows(l->TopRow + l->PageRows + d, l->TopRow + l->PageRows - 1);
  if (l->ShownRows > l->PageRows) op(loPaintRow, l->TopRow + l->PageRows);
}

// Brings row n into view: repainted among the whole rows, else scrolled to
// the top (it was above) or to the last whole row (it was below).
void intoview(int32_t n) {
  tListWidget* l = L();
  if (n >= l->TopRow && n < l->TopRow + l->PageRows) {
    op(loPaintRow, n);
  } else if (n < l->TopRow) {
    int32_t d = l->TopRow - n;
    l->TopRow = n;
    scrollby(d);
  } else {
    int32_t top = std::max(n - l->PageRows + 1, 1);
    int32_t d = l->TopRow - top;
    l->TopRow = top;
    if (d) scrollby(d);
    else op(loPaintRow, n);
  }
}

int32_t clamprow(int32_t n) { return std::min(std::max(n, 1), L()->LineCount); }

int32_t setcurrent() {
  tListWidget* l = L();
  Pass pass(S());  // every row this call paints from one seek
  int32_t n = clamprow(l->Arg);
  int32_t old = l->CurRow;
  l->CurRow = n;
  op(loPaintRow, old);
  if (n <= 0) return 0;
  intoview(n);
  return 0;
}

int32_t goline() {
  op(loSetCurrent, L()->StreamLine);
  return 0;
}

int32_t focusrectop() {
  focusrect();
  return 0;
}

int32_t rowat() {
  tListWidget* l = L();
  int32_t ry = wndwords.pointery - l->Y;
  if (l->RowHeight <= 0 || ry < 0 || ry / l->RowHeight >= l->ShownRows) return -1;
  int32_t r = l->TopRow + ry / l->RowHeight;
  return r <= l->LineCount ? r : -1;
}

int32_t press() {
  tListWidget* l = L();
  Pass pass(S());  // every row this call paints from one seek
  int32_t r = rowat();
  if (r > 0 && r != l->CurRow) {
    int32_t old = l->CurRow;
    l->CurRow = r;
    op(loPaintRow, old);
    op(loPaintRow, r);
  }
  return 0;
}

int32_t autoscroll() {
  tListWidget* l = L();
  Pass pass(S());  // every row this call paints from one seek
  int32_t y = wndwords.pointery;
  if (y > l->Y && y <= 32767) {
    if (l->TopRow + l->PageRows - 1 < l->LineCount) {
      ++l->TopRow;
      scrollby(-1);
    }
  } else if (l->TopRow > 1) {
    --l->TopRow;
    scrollby(1);
  }
  followbar();
  return 0;
}

int32_t commit() {
  tListWidget* l = L();
  // No current row yet: nothing to commit.
  if (l->StreamLine == l->CurRow || l->CurRow < 1) return acHandled;
  l->StreamLine = l->CurRow;
  if (int32_t* s = S()) strmseek(s, 0, l->CurRow);
  return acChanged;
}

int32_t setbitmaps() {
  const uint32_t* ref = rtcheck<uint32_t>(uint32_t(L()->Arg));
  // Only a live stream names bitmaps; anything else leaves a text list.
  L()->BitmapSource = ref && strmvalid(*ref) ? *ref : 0;
  return 0;
}

int32_t fit() {
  tListWidget* l = L();
  tControl* o = ctl(l->Owner);
  if (!o) return 0;
  bool bars = l->VBarMode == 2 || l->HBarMode == 2;
  tControl* ref = bars ? ctl(o->parent) : o;
  if (!ref) ref = o;
  int32_t right = l->X + l->Width - 1, bottom = l->Y + l->Height - 1;
  if (bars) {
    right = ref->right - ref->border;
    bottom = ref->bottom - ref->border;
  }
  if (int32_t* c = GUIlayout(ctl(ref->parent))) {
    if (ref->right > c[2] && ref->left < c[2]) right = c[2];
    if (ref->bottom > c[3] && ref->top < c[3]) bottom = c[3];
  }
  if (vbar()) right -= 16;
  if (hbar()) bottom -= 16;
  if (right == l->Right && bottom == l->Bottom) return 0;
  l->Right = right, l->Bottom = bottom;
  l->Width = right - l->X + 1, l->Height = bottom - l->Y + 1;
  if (bars) {
    o->right = right, o->bottom = bottom;
    o->width = o->right - o->left + 1, o->height = o->bottom - o->top + 1;
  }
  layout();
  return 0;
}

// Keys.

// Page Up and Down step a page less one row, at least one row.
int32_t pagestep() { return std::max(L()->PageRows - 1, 1); }

void spacekey(bool down);

int32_t key() {
  tListWidget* l = L();
  Pass pass(S());  // every row this call paints from one seek
  int32_t cls = 0;
  getkey(&cls, nullptr, nullptr);
  int32_t a = acHandled;
  switch (cls) {
    case 2:
    case 3: a = l->Kind == 8 ? acNone : acHandled; break;
    case 9: a = acTab; break;
    case 10: a = acBackTab; break;
    case 16: a = acEnter; break;
    case 20:
      if (l->CurRow > 1) op(loSetCurrent, l->CurRow - 1), a = acChanged;
      break;
    case 21:
      if (l->CurRow < l->LineCount) op(loSetCurrent, l->CurRow + 1), a = acChanged;
      break;
    case 22: op(loSetCurrent, 1); break;
    case 17:
      op(loSetCurrent, l->LineCount);
      if (l->ShownRows > l->PageRows) op(loPaintRow, l->LineCount + 1);
      break;
    case 23: op(loSetCurrent, l->CurRow - pagestep()); break;
    case 24: op(loSetCurrent, l->CurRow + pagestep()); break;
    case 65:
      spacekey(wndwords.space == 2);
      a = wndwords.space == 2 ? acSpaceDown : acSpaceUp;
      break;
    default: a = acNone;
  }
  followbar();
  return a;
}

int32_t fontchanged() {
  tListWidget* l = L();
  l->RowHeight = l->RowGap + l->FontHeight;
  layout();
  return 0;
}

int32_t focusin() {
  tListWidget* l = L();
  if (int32_t* s = S()) l->StreamLine = s[13];
  if (l->Kind != 8) l->FocusMark = 2;
  if (l->CurRow != l->StreamLine) {
    int32_t old = l->CurRow;
    l->CurRow = clamprow(l->StreamLine);
    op(loPaintRow, old);
    op(loPaintRow, l->CurRow);
  } else if (l->Kind != 8) {
    focusrect();
  }
  return 0;
}

int32_t focusout() {
  tListWidget* l = L();
  l->FocusMark = 1;
  op(loPaintRow, l->CurRow);
  l->StreamLine = l->CurRow;
  if (int32_t* s = S(); s && l->CurRow > 0) strmseek(s, 0, l->CurRow);
  return 0;
}

int32_t refresh() {
  tListWidget* l = L();
  tControl* o = ctl(l->Owner);
  const uint32_t* ref = o && o->dataref > 0 ? rtcheck<uint32_t>(uint32_t(o->dataref)) : nullptr;
  l->Stream = ref ? *ref : 0;
  int32_t* s = S();
  l->LineCount = s ? strmsize(s, 0) : 0;
  l->StreamLine = s ? s[13] : 0;
  l->CurRow = l->LineCount ? clamprow(l->StreamLine) : 0;
  if (l->Selection && l->ListOps[loRebuild - kListOpFirst]) op(loRebuild);
  else layout();
  return 0;
}

int32_t destroy() {
  tListWidget* l = L();
  if (tListSelection* m = SEL()) {
    freemem(rtcheck<void>(m->RowItems));
    freemem(rtcheck<void>(m->Marks));
    freemem(m);
  }
  l->Selection = 0;
  return 0;
}

// The scroll-bar callbacks select the widget their bar names.
bool selectbar(tScrollBar* b) {
  tWidget* w = GUIwidget(b->ownerwidget);
  if (!w || (w->Kind != 4 && (w->Kind < 7 || w->Kind > 12))) return false;
  GUIwidgetselect(b->ownerwidget);
  if (!S() && w->Kind != 12) return false;
  GUIsetfont(w->FontFamily, w->FontHeight, w->FontWeight, 0);
  return true;
}

// The bars' notify functions run the widget's own callback operation.
int32_t vscrolled(tScrollBar* b) { return selectbar(b) ? op(loVScrolled, int32_t(ca(b))) : 0; }
int32_t hscrolled(tScrollBar* b) { return selectbar(b) ? op(loHScrolled, int32_t(ca(b))) : 0; }

int32_t vscrolledop() {
  auto* b = static_cast<tScrollBar*>(ctl(uint32_t(L()->Arg)));
  if (!b) return 0;
  tListWidget* l = L();
  int32_t d = l->TopRow - b->value;
  if (d != 0) {
    l->TopRow = std::max(b->value, 1);
    tControl* o = ctl(l->Owner);
    if (o) GUIclipobj(o);
    GUIwidgetbegin();
    scrollby(d);
    if (o) GUIendpaint();
  }
  return 0;
}

int32_t hscrolledop() {
  auto* b = static_cast<tScrollBar*>(ctl(uint32_t(L()->Arg)));
  if (!b) return 0;
  tListWidget* l = L();
  if (b->value == l->HPos) return 0;
  l->TextShift += (l->HPos - b->value) * std::max(ROWUNIT, 1);
  l->HPos = b->value;
  tControl* o = ctl(l->Owner);
  if (o) GUIclipobj(o);
  GUIwidgetbegin();
  GUIwidgetcall(l->Ops[opPaint]);
  if (o) GUIendpaint();
  return 0;
}

// Multiple selection.

char markof(int32_t i) { return char(rtptr<uint8_t>(SEL()->Marks)[i]); }

// Writes mark c into row i's item line and commits it. An empty or
// shortened line grows by one first, so no other byte is overwritten.
void setmark(int32_t i, char c) {
  tListSelection* m = SEL();
  rtptr<uint8_t>(m->Marks)[i] = uint8_t(c);
  int32_t* items = strmvalid(m->Items) ? strmget(m->Items) : nullptr;
  if (!items || strmseek(items, 0, rtptr<int32_t>(m->RowItems)[i]) != 0) return;
  int32_t len = 0;
  strmline(items, &len);
  char* p = strmedit(items, len > 0 ? 0 : 1, 0);
  if (!p) return;
  *p = c;
  strmmark(items);
  strmcommit(items);
}

void togglemark(int32_t i) { setmark(i, markof(i) == '2' ? '1' : '2'); }

bool hasarrays() {
  tListSelection* m = SEL();
  return m && m->RowItems && m->Marks;
}

void clearmarks() {
  if (!hasarrays()) return;
  for (int32_t i = 0; i < L()->LineCount; ++i)
    if (markof(i) == '2') {
      setmark(i, '1');
      op(loPaintRow, i + 1);
    }
}

// Marks the rows between the anchor and n (n itself not included).
void markrange(int32_t n) {
  tListSelection* m = SEL();
  int32_t from = m->Anchor > n ? n + 1 : m->Anchor, to = m->Anchor > n ? m->Anchor : n - 1;
  for (int32_t r = std::max(from, 1); r <= std::min(to, L()->LineCount); ++r)
    if (markof(r - 1) != '2') {
      setmark(r - 1, '2');
      op(loPaintRow, r);
    }
}

int32_t m2rebuild() {
  tListWidget* l = L();
  tListSelection* m = SEL();
  if (!m) return 0;
  freemem(rtcheck<void>(m->RowItems));
  freemem(rtcheck<void>(m->Marks));
  m->RowItems = m->Marks = 0;
  int32_t* s = S();
  int32_t* items = strmvalid(m->Items) ? strmget(m->Items) : nullptr;
  int32_t n = s ? strmsize(s, 0) : 0;
  // Only the item stream's own lines are rows; a line that fails to
  // position ends them, so no row ever names another row's item.
  if (items) n = std::min(n, strmsize(items, 0));
  else n = 0;
  void* rows = getmem(size_t(std::max(n, 1)) * 4);
  void* marks = getmem(size_t(std::max(n, 1)) * 4);
  if (!rows || !marks) {
    freemem(rows), freemem(marks);
    l->LineCount = 0;
    layout();
    return 0;
  }
  m->RowItems = rtaddr(rows), m->Marks = rtaddr(marks);
  int32_t j = 0;
  if (items) {
    int32_t saved = items[13];
    for (int32_t k = 1; k <= n; ++k) {
      if (strmseek(items, 0, k) != 0) break;
      int32_t len = 0;
      const char* t = strmline(items, &len);
      if (!t || len < 1 || (t[0] != '1' && t[0] != '2')) continue;
      static_cast<int32_t*>(rows)[j] = k;
      static_cast<uint8_t*>(marks)[j] = uint8_t(t[0]);
      ++j;
    }
    strmseek(items, 0, saved);
  }
  l->LineCount = j;
  if (l->CurRow > j) l->CurRow = j;
  layout();
  return 0;
}

int32_t m2setcurrent() {
  tListWidget* l = L();
  int32_t n = clamprow(l->Arg);
  int32_t old = l->CurRow;
  l->CurRow = n;
  if (n > 0 && hasarrays()) {
    tListSelection* m = SEL();
    if (!ctrl()) clearmarks();
    // Shift always extends from the anchor, whatever Shift was when the
    // mode was entered.
    if (shift()) {
      markrange(n);
      setmark(n - 1, '2');
    } else if (!ctrl()) {
      setmark(n - 1, '2');
      m->Anchor = n;
    }
  }
  if (old > 0) op(loPaintRow, old);
  if (n > 0) intoview(n);
  return 0;
}

int32_t m2press() {
  tListWidget* l = L();
  int32_t old = l->CurRow, r = rowat();
  if (r == -1 || !hasarrays()) return 0;
  tListSelection* m = SEL();
  l->CurRow = r;
  if (!ctrl()) clearmarks();
  if (old != r) op(loPaintRow, old);
  if (!shift()) {
    m->Anchor = r;
    togglemark(r - 1);
  } else {
    markrange(r);
    setmark(r - 1, '2');
  }
  op(loPaintRow, r);
  return 0;
}

int32_t m2paintrow() {
  tListWidget* l = L();
  int32_t n = l->Arg;
  if (!hasarrays() || n < 1 || n > l->LineCount) {
    // Below the rows: the band only.
    if (hasarrays()) GUIwlistpaintrowas(n, false);
    return 0;
  }
  GUIwlistpaintrowas(n, markof(n - 1) == '2');
  return 0;
}

void spacekey(bool down) {
  tListWidget* l = L();
  tListSelection* m = SEL();
  if (!m || l->CurRow < 1 || !hasarrays()) return;
  if (down && ctrl()) {
    if (!shift()) {
      togglemark(l->CurRow - 1);
    } else {
      clearmarks();
      setmark(l->CurRow - 1, '2');
    }
    m->Anchor = l->CurRow;
    op(loPaintRow, l->CurRow);
    return;
  }
  int32_t* items = strmvalid(m->Items) ? strmget(m->Items) : nullptr;
  if (items) strmseek(items, 0, rtptr<int32_t>(m->RowItems)[l->CurRow - 1]);
}

int32_t multiselect() {
  tListWidget* l = L();
  if (l->Selection) return 0;
  const uint32_t* ref = rtcheck<uint32_t>(uint32_t(l->Arg));
  if (!ref || !strmvalid(*ref)) return 0;
  auto* m = static_cast<tListSelection*>(getmem(sizeof(tListSelection)));
  if (!m) return 0;
  *m = tListSelection{};
  m->Items = *ref;
  m->One = 1;
  m->Anchor = 1;
  m->EntryShift = wndwords.shift;
  l->Selection = rtaddr(m);
  l->ListOps[loSetCurrent - kListOpFirst] = rM2SetCurrent;
  l->ListOps[loPaintRow - kListOpFirst] = rM2PaintRow;
  l->ListOps[loPressRow - kListOpFirst] = rM2Press;
  l->ListOps[loRebuild - kListOpFirst] = rM2Rebuild;
  GUIwidgetcall(l->Ops[opRefresh]);
  return 0;
}

int32_t install() {
  tListWidget* l = L();
  l->Ops[opDestroy] = rDestroy;
  l->Ops[opPaint] = l->Ops[opRepaint] = rPaint;
  l->Ops[opKey] = rKey;
  l->Ops[opFontChanged] = rFontChanged;
  l->Ops[opPress] = 0;
  l->Ops[opFocusIn] = rFocusIn;
  l->Ops[opFocusOut] = rFocusOut;
  l->Ops[opRefresh] = rRefresh;
  const int32_t ops[] = {rSetCurrent, rGoLine,    rFocusRect,    rPaintRow, rAutoScroll, rPressRow,   rHScrolled,
                         rFit,        rScrollPixels, rCommit,    rSetBitmaps, rMultiSelect, 0,         rVScrolled};
  std::copy(std::begin(ops), std::end(ops), l->ListOps);
  l->Right = l->X + l->Width - 1;
  l->Bottom = l->Y + l->Height - 1;
  l->TopRow = 1;
  l->HPos = l->HStep = l->TextWidth = l->RowGap = l->FocusMark = l->VBarMode = l->HBarMode = 1;
  if (ROWUNIT == 0) {
    GUIbeginpaint(0);
    ROWUNIT = std::max(GUIlineheight() - 2, 1);
    GUIendpaint();
  }
  return 0;
}


}  // namespace

namespace {
// Streams in a pass, outermost first.
std::vector<int32_t*> passes;
}  // namespace

tRowPass::tRowPass(int32_t* src)
    : s(src), saved(src ? src[13] : 0), outer(src && std::find(passes.begin(), passes.end(), src) == passes.end()) {
  if (outer) passes.push_back(s);
}

tRowPass::~tRowPass() {
  if (!outer) return;
  passes.erase(std::find(passes.begin(), passes.end(), s));
  if (s[13] != saved) strmseek(s, 0, saved);
}

int32_t GUIwlistop(int32_t no, int32_t arg) {
  tListWidget* l = L();
  int32_t r = l->ListOps[no - kListOpFirst];
  if (!r) return 0;
  l->Arg = arg;
  return GUIwidgetcall(r);
}

void GUIwlistscrollby(int32_t d) { scrollby(d); }
void GUIwlistfocusrect() { focusrect(); }
void GUIwlistlayout() { layout(); }

void GUIlinelistregister() {
  GUIwidgetsetroutine(rInstall, install);
  GUIwidgetsetroutine(rDestroy, destroy);
  GUIwidgetsetroutine(rPaint, paint);
  GUIwidgetsetroutine(rKey, key);
  GUIwidgetsetroutine(rFontChanged, fontchanged);
  GUIwidgetsetroutine(rFocusIn, focusin);
  GUIwidgetsetroutine(rFocusOut, focusout);
  GUIwidgetsetroutine(rRefresh, refresh);
  GUIwidgetsetroutine(rSetCurrent, setcurrent);
  GUIwidgetsetroutine(rGoLine, goline);
  GUIwidgetsetroutine(rFocusRect, focusrectop);
  GUIwidgetsetroutine(rPaintRow, paintrow);
  GUIwidgetsetroutine(rAutoScroll, autoscroll);
  GUIwidgetsetroutine(rPressRow, press);
  GUIwidgetsetroutine(rHScrolled, hscrolledop);
  GUIwidgetsetroutine(rFit, fit);
  GUIwidgetsetroutine(rScrollPixels, scrollpixels);
  GUIwidgetsetroutine(rCommit, commit);
  GUIwidgetsetroutine(rSetBitmaps, setbitmaps);
  GUIwidgetsetroutine(rMultiSelect, multiselect);
  GUIwidgetsetroutine(rVScrolled, vscrolledop);
  GUIwidgetsetroutine(rM2SetCurrent, m2setcurrent);
  GUIwidgetsetroutine(rM2PaintRow, m2paintrow);
  GUIwidgetsetroutine(rM2Press, m2press);
  GUIwidgetsetroutine(rM2Rebuild, m2rebuild);
  for (int32_t kind : {4, 7, 8}) GUIwidgetsetinstaller(kind, rInstall);
}

}  // namespace vendrika
