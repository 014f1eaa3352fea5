// The line list, its multiple selection and the LISTBOX and label controls,
// over item-list streams in a memory store and hand-built records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "gui/actions.h"
#include "gui/clist.h"
#include "gui/linelist.h"
#include "gui/listbox.h"
#include "gui/scrollbar.h"
#include "gui/widgets.h"
#include "interp/strm.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/tests/golden.h"
#include "platform/window.h"
#include "interp/famstore.h"
#include "store/grouptree.h"
#include "store/store.h"

namespace vendrika {
namespace {

using namespace fixture;

// Key codes of the last key as the window procedure stores them.
enum : int32_t { kUp = 188, kDown = 180, kHome = 182, kEnd = 181, kPgUp = 186, kPgDn = 185, kSpace = 189 };

class Lists : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwidgetreset();
    GUIlistsregister();
    drv = filestorecreate(0, 0);
    mem = storecreate(nullptr, drv, 0);
  }
  void TearDown() override {
    if (win) GUIdestroytree(win, false, true);
    for (int32_t kind : {2, 9, 15, 17, 19}) GUIsetconstructor(kind, nullptr);
    GUIwidgetreset();
    for (tStream* s : streams) strmrelease(s);
    for (tItemList* l : lists) listclose(l);
    storeclose(mem);
    storefree(drv);
    Screens::TearDown();
  }
  // A stream over an item list of these lines, held by built-in word k.
  tStream* lines(int32_t k, const std::vector<std::string>& text) {
    tItemList* l = listcreate(mem, 0);
    for (const std::string& t : text) listinsert(l, t.data(), uint32_t(t.size()), nullptr);
    tStream* s = strmopenfile(l, "L", 0, 0);
    EXPECT_NE(s, nullptr);
    lists.push_back(l);
    streams.push_back(s);
    var(k, int32_t(rtaddr(s)));
    return s;
  }
  tStream* numbered(int32_t k, int32_t n) {
    std::vector<std::string> t;
    for (int32_t i = 1; i <= n; ++i) t.push_back("row " + std::to_string(i));
    return lines(k, t);
  }
  void open(const std::vector<Bytes>& records) {
    Window w;
    w.type = 4;
    w.g = {0, 0, 0, 500, 400};
    std::vector<std::pair<int32_t, Bytes>> controls;
    for (size_t i = 0; i < records.size(); ++i) controls.push_back({int32_t(i + 1), item(records[i])});
    win = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, controls)), 0, nullptr);
    ASSERT_NE(win, nullptr);
  }
  // The n-th LISTBOX of the window, walking into frame panels.
  tListBox* box(int32_t n = 1) { return static_cast<tListBox*>(find(win, 2, n)); }
  static tControl* find(tControl* o, int32_t type, int32_t& n) {
    for (tControl* c = ctl(o->child); c; c = ctl(c->next)) {
      if (c->type == type && --n == 0) return c;
      if (tControl* f = find(c, type, n)) return f;
    }
    return nullptr;
  }
  tListWidget* lw(tListBox* b) { return static_cast<tListWidget*>(GUIwidget(b->widget)); }
  int32_t key(tControl* o, int32_t code, bool shiftdown = false, bool ctrldown = false) {
    wndwords.keycode = code;
    wndwords.shift = shiftdown ? 2 : 1;
    wndwords.ctrl = ctrldown ? 2 : 1;
    int32_t r = GUIslot(o, slKey);
    wndwords.shift = wndwords.ctrl = 1;
    return r;
  }
  // A click on row r (1-based on the screen) of the list.
  void click(tListBox* b, int32_t r, bool shiftdown = false, bool ctrldown = false) {
    tListWidget* l = lw(b);
    wndwords.pointerx = l->X + 5;
    wndwords.pointery = l->Y + (r - 1) * l->RowHeight + 1;
    wndwords.shift = shiftdown ? 2 : 1;
    wndwords.ctrl = ctrldown ? 2 : 1;
    GUIslot(b, slLeftDown);
    GUIslot(b, slTrackLeftUp);
    wndwords.shift = wndwords.ctrl = 1;
  }
  // Lays the list out again at a height of rows whole rows.
  void height(tListBox* b, int32_t rows) {
    tListWidget* l = lw(b);
    l->Height = rows * l->RowHeight;
    l->Bottom = l->Y + l->Height - 1;
    GUIwidgetselect(b->widget);
    GUIwlistlayout();
  }
  std::string line(tStream* s, int32_t n) {
    int32_t saved = s[13], len = 0;
    strmseek(s, 0, n);
    const char* p = strmline(s, &len);
    std::string t(p ? p : "", size_t(p ? len : 0));
    strmseek(s, 0, saved);
    return t;
  }
  // The desktop pixel at a point of the window.
  uint32_t pixel(int32_t x, int32_t y) {
    prect r = pwscreenrect(GUIhwnd(win->window));
    return desktoppixels()[(r.top + y) * desktopwidth() + r.left + x] & 0xFFFFFF;
  }
  std::string firsts(tStream* s) {
    std::string r;
    for (int32_t n = 1; n <= strmsize(s, 0); ++n) r += line(s, n).substr(0, 1);
    return r;
  }
  tStoreDriver* drv = nullptr;
  tStore* mem = nullptr;
  std::vector<tStream*> streams;
  std::vector<tItemList*> lists;
  tScreen* win = nullptr;
};

TEST_F(Lists, AListBoxShowsItsStreamAndKeysMoveTheCurrentRow) {
  tStream* s = numbered(7, 30);
  open({listbox({})});
  tListBox* b = box();
  ASSERT_NE(b, nullptr);
  ASSERT_GE(b->widget, 0);
  tListWidget* l = lw(b);
  ASSERT_GT(l->RowHeight, 0);
  EXPECT_EQ(l->LineCount, 30);
  EXPECT_EQ(l->PageRows, l->Height / l->RowHeight);
  GUIsetfocus(b);
  EXPECT_EQ(l->CurRow, 1);
  EXPECT_EQ(l->FocusMark, 2);

  struct Step {
    int32_t code, rows, from, answer, row;
  };
  // Page keys step max(PageRows - 1, 1): with 0 or 1 rows a page they still
  // move one row, the right way.
  const Step steps[] = {
      {kUp, 10, 1, -1, 1},       {kDown, 10, 30, -1, 30},   {kDown, 10, 29, -1, 30}, {kPgDn, 10, 1, -1, 10},
      {kPgUp, 10, 20, -1, 11},   {kPgDn, 1, 5, -1, 6},      {kPgUp, 1, 5, -1, 4},    {kPgDn, 0, 5, -1, 6},
      {kPgUp, 0, 5, -1, 4},      {kPgDn, 10, 28, -1, 30},   {kPgUp, 10, 3, -1, 1},   {kHome, 10, 17, -1, 1},
      {kEnd, 10, 2, -1, 30},
  };
  for (const Step& st : steps) {
    height(b, st.rows);
    l->CurRow = st.from;
    l->TopRow = std::max(1, std::min(st.from, 30 - std::max(l->PageRows, 1) + 1));
    key(b, st.code);
    EXPECT_EQ(l->CurRow, st.row) << "key " << st.code << " from " << st.from << " with " << st.rows << " rows";
    EXPECT_GE(l->TopRow, 1);
  }
  // Up and Down that move commit: the stream stands on the new row.
  height(b, 10);
  l->CurRow = 3, l->TopRow = 1;
  key(b, kDown);
  EXPECT_EQ(s[13], 4);
  EXPECT_EQ(l->StreamLine, 4);
  // At the ends they move nothing and commit nothing.
  l->CurRow = 30, l->TopRow = 21;
  wndwords.keycode = kDown;
  GUIwidgetselect(b->widget);
  EXPECT_EQ(GUIwidgetkey(b->widget), acHandled);
}

TEST_F(Lists, CommitAnswersAChangeOnceAndLeavingCommits) {
  tStream* s = numbered(7, 8);
  open({listbox({})});
  tListBox* b = box();
  tListWidget* l = lw(b);
  l->CurRow = 5;
  EXPECT_EQ(GUIwidgetdblclick(b->widget), acChanged);
  EXPECT_EQ(s[13], 5);
  EXPECT_EQ(GUIwidgetdblclick(b->widget), acHandled);
  GUIsetfocus(b);
  l->CurRow = 2;
  GUIwidgetfocusout(b->widget);
  EXPECT_EQ(s[13], 2);
  EXPECT_EQ(l->FocusMark, 1);
}

TEST_F(Lists, EmptyNarrowAndOutsideRowsChangeNothing) {
  tStream* e = strmnewmem(nullptr, 0);
  streams.push_back(e);
  var(7, int32_t(rtaddr(e)));
  numbered(8, 5);
  ListRec narrow;
  narrow.g = {0, 10, 200, 8, 60};
  narrow.ref = 8;
  open({listbox({}), listbox(narrow)});
  tListBox* b = box();
  tListWidget* l = lw(b);
  EXPECT_EQ(l->LineCount, 0);
  EXPECT_EQ(l->PageRows, 0);
  EXPECT_EQ(l->ShownRows, 0);
  GUIwidgetselect(b->widget);
  l->Arg = 3;
  GUIwidgetcall(l->ListOps[loSetCurrent - kListOpFirst]);
  EXPECT_EQ(l->CurRow, 0);
  EXPECT_EQ(l->TopRow, 1);
  // A list under 10 pixels wide paints no row.
  tListBox* n = box(2);
  lineliststats = {};
  GUIbeginpaint(win->window);
  GUIwidgetpaint(n->widget);
  GUIendpaint();
  EXPECT_EQ(lineliststats.rowspainted, 0);
  // The pointer below the rows is no row: the press changes nothing.
  tListWidget* nl = lw(n);
  nl->CurRow = 2;
  wndwords.pointery = nl->Y + 5 * nl->RowHeight + 2;
  GUIwidgetmousedown(n->widget);
  EXPECT_EQ(nl->CurRow, 2);
}

TEST_F(Lists, BarsAppearByRoomAndTheLastPageIsPulledFull) {
  numbered(7, 3);
  numbered(8, 40);
  ListRec a, c;
  a.vbar = 2;
  c.ref = 8, c.vbar = 2, c.hbar = 2;
  c.g = {0, 10, 150, 120, 120};
  open({listbox(a), listbox(c)});
  // All three rows fit, yet the bar is there: it does not depend on the rows.
  tListBox* b = box();
  tListWidget* l = lw(b);
  tScrollBar* v = static_cast<tScrollBar*>(ctl(l->VScroll));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(l->Right, b->right);
  EXPECT_EQ(v->left, b->right + 1);
  EXPECT_EQ(int32_t(v->range), 3);
  // Top row 38 of 40 with a page of several rows is pulled back.
  tListBox* b2 = box(2);
  tListWidget* l2 = lw(b2);
  ASSERT_NE(l2->HScroll, 0u);
  l2->TopRow = 38;
  GUIwidgetselect(b2->widget);
  GUIwlistlayout();
  EXPECT_EQ(l2->TopRow, 40 - l2->PageRows + 1);
}

TEST_F(Lists, ACutLineWidensTheHorizontalRange) {
  lines(7, {"short", std::string(200, 'W'), "x"});
  ListRec r;
  r.hbar = 2;
  open({listbox(r)});
  tListBox* b = box();
  tListWidget* l = lw(b);
  tScrollBar* h = static_cast<tScrollBar*>(ctl(l->HScroll));
  ASSERT_NE(h, nullptr);
  GUIbeginpaint(win->window);
  GUIslot(b, slPaint);
  GUIendpaint();
  EXPECT_GT(l->TextWidth, l->Width);
  EXPECT_EQ(int32_t(h->range), l->TextWidth / ROWUNIT + 1);
  EXPECT_GT(h->page, 1);
}

TEST_F(Lists, AOneRowStepMovesPixelsAndPaintsOneRow) {
  numbered(7, 1000);
  ListRec r;
  r.g = {0, 10, 10, 200, 0};
  open({listbox(r)});
  tListBox* b = box();
  tListWidget* l = lw(b);
  height(b, 10);
  l->Height += l->RowHeight / 2;  // a partial row below the page
  l->Bottom = l->Y + l->Height - 1;
  GUIwidgetselect(b->widget);
  GUIwlistlayout();
  ASSERT_EQ(l->ShownRows, l->PageRows + 1);
  GUIsetfocus(b);
  l->CurRow = l->PageRows, l->TopRow = 1;
  lineliststats = {};
  key(b, kDown);
  EXPECT_EQ(l->TopRow, 2);
  EXPECT_EQ(lineliststats.scrolls, 1);
  // The old row, the new row brought in, and the partial row.
  EXPECT_EQ(lineliststats.rowspainted, 3);
  // A page step brings in a page less one row, and no row twice.
  lineliststats = {};
  key(b, kPgDn);
  EXPECT_EQ(l->TopRow, l->PageRows + 1);
  EXPECT_EQ(lineliststats.rowspainted, 1 + (l->PageRows - 1) + 1);
  // A window over the list: the step repaints everything.
  pwcreateinfo ci;
  ci.width = 600, ci.height = 500, ci.visible = true;
  int32_t over = pwcreate(ci);
  ASSERT_NE(over, 0);
  lineliststats = {};
  key(b, kDown);
  EXPECT_EQ(lineliststats.scrolls, 0);
  EXPECT_EQ(lineliststats.rowspainted, 1 + l->ShownRows);
  pwdestroy(over);
}

TEST_F(Lists, HoldingBelowTheListScrollsARowEveryTick) {
  numbered(7, 50);
  open({listbox({})});
  tListBox* b = box();
  tListWidget* l = lw(b);
  // Real input on the virtual clock: the desktop point of window point (0, 0).
  GUIwirecallouts();
  GUIwinactivate(win->window, 1);
  pinputmove(100, 100);
  ppump();
  int32_t dx = 100 - wndwords.pointerx, dy = 100 - wndwords.pointery;
  auto move = [&](int32_t x, int32_t y) {
    pinputmove(x + dx, y + dy);
    ppump();
  };
  move(l->X + 5, l->Y + 2);
  pinputbutton(0, true);
  ppump();
  ASSERT_EQ(b->Press, 2);
  move(l->X + 5, b->bottom + 30);
  EXPECT_EQ(b->TimerState, 2);
  for (int32_t i = 1; i <= 3; ++i) {
    clockadvance(99);
    ppump();
    EXPECT_EQ(l->TopRow, i);
    clockadvance(1);
    ppump();
    EXPECT_EQ(l->TopRow, 1 + i);
  }
  EXPECT_EQ(l->CurRow, 1);
  // Back inside: the timer stops and the current row follows the pointer.
  move(l->X + 5, l->Y + 2 * l->RowHeight + 1);
  EXPECT_EQ(b->TimerState, 1);
  EXPECT_EQ(l->CurRow, l->TopRow + 2);
  clockadvance(500);
  ppump();
  EXPECT_EQ(l->TopRow, 4);
  pinputbutton(0, false);
  ppump();
  EXPECT_EQ(b->Press, 1);
  EXPECT_EQ(l->StreamLine, l->CurRow);
}

TEST_F(Lists, ReleasingOnAnotherRowRunsTheClickedAction) {
  numbered(7, 10);
  ListRec r;
  r.when = mod->actions(When().on(1, act(1)).end());
  ListRec none;
  none.ref = 0;
  none.g = {0, 10, 200, 100, 60};
  open({listbox(r), listbox(none)});
  tListBox* b = box();
  tListWidget* l = lw(b);
  wndwords.pointerx = l->X + 5, wndwords.pointery = l->Y + l->RowHeight + 1;
  GUIslot(b, slLeftDown);
  EXPECT_GT(GUIslot(b, slTrackLeftUp), 0);
  EXPECT_EQ(l->StreamLine, 2);
  GUIslot(b, slLeftDown);
  EXPECT_EQ(GUIslot(b, slTrackLeftUp), -1);
  // Without a data reference: no widget, no press, Tab still moves on.
  tListBox* n = box(2);
  EXPECT_EQ(n->widget, -1);
  EXPECT_EQ(GUIslot(n, slLeftDown), -1);
  GUIsetfocus(n);
  key(n, 9);
  EXPECT_EQ(fw.focus, ca(b));
}

// Multiple selection: one script of clicks and keys over six marked item
// lines, checking the marks after each step.
TEST_F(Lists, SelectionFollowsClicksKeysAndModifiers) {
  numbered(7, 6);
  tStream* items = lines(8, {"1a", "1b", "1c", "1d", "1e", "1f"});
  ListRec r;
  r.items = 8;
  open({listbox(r)});
  tListBox* b = box();
  tListWidget* l = lw(b);
  ASSERT_NE(l->Selection, 0u);
  ASSERT_EQ(l->LineCount, 6);
  GUIsetfocus(b);
  struct Step {
    const char* what;
    int32_t row, code;
    bool shift, ctrl;
    const char* marks;
  };
  const Step steps[] = {
      {"click 2", 2, 0, false, false, "121111"},
      {"shift-click 4", 4, 0, true, false, "122211"},
      {"ctrl-click 6", 6, 0, false, true, "122212"},
      {"ctrl-click 3", 3, 0, false, true, "121212"},
      {"ctrl+shift-click 5", 5, 0, true, true, "122222"},
      {"click 1", 1, 0, false, false, "211111"},
      {"down", 0, kDown, false, false, "121111"},
      {"shift+down", 0, kDown, true, false, "122111"},
      {"shift+down", 0, kDown, true, false, "122211"},
      {"ctrl+down", 0, kDown, false, true, "122211"},
      {"ctrl+space", 0, kSpace, false, true, "122221"},
      {"ctrl+space", 0, kSpace, false, true, "122211"},
      {"up", 0, kUp, false, false, "111211"},
  };
  for (const Step& st : steps) {
    if (st.row) {
      click(b, st.row, st.shift, st.ctrl);
    } else {
      wndwords.space = 2;
      key(b, st.code, st.shift, st.ctrl);
      wndwords.space = 1;
    }
    EXPECT_EQ(firsts(items), st.marks) << st.what;
  }
}

TEST_F(Lists, ShiftDownAtEntryStillExtendsFromTheAnchor) {
  numbered(7, 5);
  tStream* items = lines(8, {"1", "1", "1", "1", "1"});
  ListRec r;
  r.items = 8;
  wndwords.shift = 2;
  open({listbox(r)});
  wndwords.shift = 1;
  tListBox* b = box();
  GUIsetfocus(b);
  click(b, 1);
  key(b, kDown, true);
  key(b, kDown, true);
  EXPECT_EQ(firsts(items), "22211");
}

TEST_F(Lists, RowsComeFromTheItemLinesOwnCountAndMarksGrowEmptyLines) {
  numbered(7, 6);
  // Three item lines for six source lines: three rows, marks a row apart
  // from nothing else; the unmarked line "x" is no row.
  tStream* items = lines(8, {"1a", "x", "2b", "1c"});
  ListRec r;
  r.items = 8;
  open({listbox(r)});
  tListBox* b = box();
  tListWidget* l = lw(b);
  EXPECT_EQ(l->LineCount, 3);
  auto* m = rtptr<tListSelection>(l->Selection);
  EXPECT_EQ(rtptr<int32_t>(m->RowItems)[0], 1);
  EXPECT_EQ(rtptr<int32_t>(m->RowItems)[1], 3);
  EXPECT_EQ(rtptr<int32_t>(m->RowItems)[2], 4);
  EXPECT_EQ(rtptr<uint8_t>(m->Marks)[1], '2');
  GUIsetfocus(b);
  click(b, 3);
  EXPECT_EQ(line(items, 1), "1a");
  EXPECT_EQ(line(items, 2), "x");
  EXPECT_EQ(line(items, 3), "1b");
  EXPECT_EQ(line(items, 4), "2c");
  // An item line emptied since the rows were read grows by the mark.
  strmseek(items, 0, 1);
  strmedit(items, -2, 0);
  strmmark(items);
  strmcommit(items);
  click(b, 1, false, true);
  EXPECT_EQ(line(items, 1), "2");
  EXPECT_EQ(line(items, 4), "2c");
}

TEST_F(Lists, BitmapRowsReadOnlyTwentyCharacters) {
  uint32_t pic = mod->resource(kHeadPictures, "dot", picture(6, 6, 4));
  ASSERT_NE(pic, 0u);
  lines(7, {"1", "00000000000000000001" "5"});
  lines(8, {"DOT"});
  ListRec r;
  r.bitmaps = 8;
  open({listbox(r)});
  tListBox* b = box();
  tListWidget* l = lw(b);
  ASSERT_NE(l->BitmapSource, 0u);
  GUIbeginpaint(win->window);
  GUIslot(b, slPaint);
  GUIendpaint();
  // Both rows show the bitmap: the second line's 21st character is not read.
  uint32_t fill = GUIpalette(4);
  EXPECT_EQ(pixel(l->X + 3, l->Y + 2), fill);
  EXPECT_EQ(pixel(l->X + 3, l->Y + l->RowHeight + 2), fill);
}

TEST_F(Lists, ALabelPaintsItsCaptionOverItsBackground) {
  Bytes lab = body(9, {0, 10, 10, 120, 30}, 33);
  lab[11] = 1, lab[12] = 11, lab[13] = 1;
  put16(lab, 14, mod->caption("Engines"));
  lab[18] = 1;
  lab[30] = 2;
  Bytes bare = body(9, {0, 10, 60, 120, 30}, 33);
  bare[13] = 1, bare[30] = 2;
  open({lab, bare});
  int32_t one = 1, two = 2;
  tControl* a = find(win, 9, one);
  tControl* c = find(win, 9, two);
  ASSERT_NE(c, nullptr);
  GUIbeginpaint(win->window);
  GUIslot(a, slPaint);
  GUIslot(c, slPaint);
  GUIendpaint();
  EXPECT_EQ(pixel(a->right - 3, a->bottom - 3), GUIpalette(11));
  // Back colour 0 leaves the window's own pixels.
  EXPECT_NE(pixel(c->right - 3, c->bottom - 3), GUIpalette(11));
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

using namespace fixture;

struct Col {
  std::string label;
  int32_t width, ref, when = 0;
};

// A column-list record: geometry, the control's WHEN list and item stream,
// and the columns; lenfix adds to the column part's length byte.
Bytes columnlist(Geom g, const std::vector<Col>& cols, int32_t when = 0, int32_t items = 0, int32_t lenfix = 0,
                 int32_t vbar = 1, int32_t hbar = 1) {
  Bytes b = body(15, g, 41);
  b[16] = 1, b[17] = 2, b[18] = 1;
  b[19] = 1, b[20] = 9, b[21] = 14, b[22] = 8, b[23] = 1, b[24] = 8, b[25] = 9, b[26] = 7;
  b[27] = 1, b[28] = 10, b[29] = 14, b[30] = 10;
  b[31] = uint8_t(vbar), b[32] = uint8_t(hbar);
  put16(b, 33, when);
  put32(b, 35, items);
  b[40] = uint8_t(cols.size());
  b.resize(41);
  for (const Col& c : cols) {
    // The label item: its length, the hot key's position (the first letter), the text.
    b.push_back(uint8_t(c.label.size() + 1));
    b.push_back(1);
    b.insert(b.end(), c.label.begin(), c.label.end());
    put16(b, b.size(), c.width);
    b.push_back(0);
    put32(b, b.size(), c.ref);
    put32(b, b.size(), 0);
    put16(b, b.size(), c.when);
  }
  b[39] = uint8_t(int32_t(b.size()) - 40 + lenfix);
  return b;
}

class Columns : public Lists {
 protected:
  tColumnList* build(const std::vector<Col>& cols, int32_t when = 0, int32_t lenfix = 0) {
    open({columnlist({0, 10, 10, 300, 150}, cols, when, 0, lenfix)});
    int32_t one = 1;
    return static_cast<tColumnList*>(find(win, 15, one));
  }
  int32_t at(tControl* o, int32_t x, int32_t y, int32_t slot) {
    wndwords.pointerx = x, wndwords.pointery = y;
    return GUIslot(o, slot);
  }
  void paint(tControl* o) {
    GUIbeginpaint(win->window);
    GUIslot(o, slPaint);
    GUIendpaint();
  }
};

TEST_F(Columns, DraggingAnEdgeHidesAColumnAndBringsItBack) {
  numbered(7, 12);
  numbered(8, 12);
  numbered(9, 12);
  tColumnList* c = build({{"Title", 100, 7}, {"Score", 60, 8}, {"URL", 100, 9}});
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Count, 3);
  ASSERT_GE(c->widget, 0);
  tColumn* col = GUIclistcolumns(c);
  EXPECT_EQ(col[1].ColLeft, col[0].ColRight + 1);
  int32_t head = c->top + 5;
  // Over the first edge: the split cursor; over the control's right edge,
  // the one that only widens leftwards.
  at(c, col[0].ColRight + 1, head, slHover);
  EXPECT_EQ(c->cursor, 10);
  // Drag the second column's right edge onto its left edge: hidden.
  int32_t edge = col[1].ColRight;
  at(c, edge, head, slHover);
  ASSERT_EQ(c->EdgeHover, 2);
  at(c, edge, head, slLeftDown);
  EXPECT_GT(c->DragX, 0);
  at(c, col[1].ColLeft + 3, head, slTrackMove);
  at(c, col[1].ColLeft + 3, head, slTrackLeftUp);
  EXPECT_EQ(c->DragX, 0);
  EXPECT_EQ(col[1].ColWidth, 0);
  EXPECT_EQ(col[1].ColShown, 0);
  EXPECT_EQ(col[2].ColLeft, col[0].ColRight + 1);
  EXPECT_EQ(c->Shown, 2);
  // Right of the shared edge the cursor says the hidden column widens.
  at(c, col[0].ColRight + 3, head, slHover);
  EXPECT_EQ(c->cursor, 11);
  at(c, col[0].ColRight + 3, head, slLeftDown);
  EXPECT_EQ(c->Active, 1);
  at(c, col[0].ColRight + 50, head, slTrackLeftUp);
  EXPECT_GE(col[1].ColWidth, 40);
  EXPECT_EQ(col[1].ColShown, col[1].ColWidth);
  EXPECT_EQ(c->Shown, 3);
}

TEST_F(Columns, RowsAndHeaderCellsRunTheirWhenEvents) {
  numbered(7, 12);
  numbered(8, 12);
  int32_t cell = mod->actions(When().on(1, act(1)).end());
  int32_t rows = mod->actions(When().on(3, act(1)).on(4, act(1)).end());
  tColumnList* c = build({{"Title", 100, 7, cell}, {"Score", 60, 8}}, rows);
  ASSERT_NE(c, nullptr);
  tColumn* col = GUIclistcolumns(c);
  tListWidget* m = static_cast<tListWidget*>(GUIwidget(c->widget));
  int32_t head = c->top + 5;
  // A cell pressed, left and released outside runs nothing; inside, its event 1.
  at(c, col[0].ColLeft + 20, head, slHover);
  at(c, col[0].ColLeft + 20, head, slLeftDown);
  at(c, col[0].ColLeft + 20, c->ListTop + 40, slTrackMove);
  EXPECT_EQ(c->HeadHover, 1);
  EXPECT_EQ(at(c, col[0].ColLeft + 20, c->ListTop + 40, slTrackLeftUp), -1);
  at(c, col[0].ColLeft + 20, head, slHover);
  at(c, col[0].ColLeft + 20, head, slLeftDown);
  EXPECT_GT(at(c, col[0].ColLeft + 20, head, slTrackLeftUp), 0);
  // Right of every cell: nothing pressed, nothing run.
  at(c, c->right - 2, head, slHover);
  at(c, c->right - 2, head, slLeftDown);
  EXPECT_EQ(at(c, c->right - 2, head, slTrackLeftUp), -1);
  // A row click commits and runs event 3; a double click event 4; Space
  // released event 3.
  int32_t y = c->ListTop + m->RowHeight + 2;
  at(c, col[0].ColLeft + 5, y, slHover);
  at(c, col[0].ColLeft + 5, y, slLeftDown);
  int32_t r3 = at(c, col[0].ColLeft + 5, y, slTrackLeftUp);
  EXPECT_GT(r3, 0);
  EXPECT_EQ(m->StreamLine, 2);
  int32_t r4 = at(c, col[0].ColLeft + 5, y, slLeftDouble);
  EXPECT_GT(r4, 0);
  EXPECT_NE(r3, r4);
  wndwords.space = 1;
  EXPECT_EQ(key(c, kSpace), r3);
  EXPECT_EQ(at(c, col[0].ColLeft + 5, head, slLeftDouble), -1);
}

TEST_F(Columns, AShortColumnLeavesItsLastCellsBlank) {
  numbered(7, 6);
  lines(8, {"AAAA", "AAAA"});
  tColumnList* c = build({{"Title", 100, 7}, {"Short", 100, 8}});
  ASSERT_NE(c, nullptr);
  tColumn* col = GUIclistcolumns(c);
  tListWidget* m = static_cast<tListWidget*>(GUIwidget(c->widget));
  GUIsetfocus(c);
  paint(c);
  // Ink in the short column's cell of row r.
  auto ink = [&](int32_t r) {
    int32_t n = 0;
    int32_t y0 = c->ListTop + (r - 1) * m->RowHeight;
    for (int32_t y = y0 + 1; y < y0 + m->RowHeight - 1; ++y)
      for (int32_t x = col[1].ColLeft + 2; x < col[1].ColLeft + 60; ++x) n += pixel(x, y) != GUIpalette(9);
    return n;
  };
  EXPECT_GT(ink(2), 0);
  EXPECT_EQ(ink(4), 0);
  EXPECT_EQ(ink(6), 0);
}

TEST_F(Columns, ALengthByteTooShortEndsTheColumns) {
  numbered(7, 3);
  numbered(8, 3);
  // The column part claims room for the first column only.
  tColumnList* c = build({{"One", 80, 7}, {"Two", 80, 8}}, 0, -17);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Count, 1);
  EXPECT_EQ(c->Shown, 1);
}

TEST_F(Columns, TheBarScrollsByWholeColumns) {
  numbered(7, 30);
  numbered(8, 30);
  numbered(9, 30);
  open({columnlist({0, 10, 10, 300, 150}, {{"A", 5, 7}, {"B", 80, 8}, {"C", 80, 9}}, 0, 0, 0, 2, 2)});
  int32_t one = 1;
  auto* c = static_cast<tColumnList*>(find(win, 15, one));
  ASSERT_NE(c, nullptr);
  tListWidget* m = static_cast<tListWidget*>(GUIwidget(c->widget));
  auto* h = static_cast<tScrollBar*>(ctl(m->HScroll));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(m->VScroll, 0u);
  tColumn* col = GUIclistcolumns(c);
  // The hidden first column takes no room and no bar position.
  EXPECT_EQ(col[1].ColLeft, c->left);
  h->value = 2;
  GUIbeginpaint(win->window);
  GUIwidgetselect(c->widget);
  GUIwlistop(loHScrolled, int32_t(ca(h)));
  GUIendpaint();
  EXPECT_EQ(c->First, 1);
  EXPECT_EQ(col[1].ColShown, 0);
  EXPECT_EQ(col[2].ColLeft, c->left);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

using namespace fixture;

Bytes marklist(Geom g, int32_t ref, int32_t marks, int32_t when) {
  Bytes b = body(19, g, 41);
  b[11] = 9, b[12] = 2;
  put32(b, 13, ref);
  b[17] = 1, b[18] = 8, b[19] = 14;
  put32(b, 20, marks);
  b[25] = 1, b[29] = 7, b[30] = 9;
  put16(b, 32, 1);
  b[34] = 2, b[36] = 2;
  put16(b, 37, when);
  b[39] = 8, b[40] = 1;
  return b;
}

class Marks : public Lists {
 protected:
  void SetUp() override {
    Lists::SetUp();
    std::map<int32_t, uint32_t> glyphs;
    glyphs[66] = mod->resource(kHeadPictures, "off", picture(12, 12, 4));
    glyphs[67] = mod->resource(kHeadPictures, "on", picture(12, 12, 5));
    mod->resource(kHeadPrefs, "windowsnt", look(18, glyphs));
    GUIsetlook(0);
  }
};

TEST_F(Marks, ClicksInTheMarkColumnSpaceAndEnter) {
  lines(7, {"Hedgerow", "Meadow", "Orchard"});
  tStream* m = lines(8, {"1", "0", ""});
  int32_t w = mod->actions(When().on(1, act(1)).end());
  open({marklist({0, 10, 10, 200, 100}, 7, 8, w)});
  int32_t one = 1;
  tControl* k = find(win, 19, one);
  ASSERT_NE(k, nullptr);
  ASSERT_GE(k->widget, 0);
  tListWidget* l = static_cast<tListWidget*>(GUIwidget(k->widget));
  EXPECT_EQ(l->LeftMargin, 16);
  auto press = [&](int32_t row, int32_t x) {
    wndwords.pointerx = l->X + x, wndwords.pointery = l->Y + (row - 1) * l->RowHeight + 2;
    GUIslot(k, slLeftDown);
    return GUIslot(k, slTrackLeftUp);
  };
  // Beside the mark column: the row is committed, no mark changes.
  EXPECT_EQ(press(2, 60), -1);
  EXPECT_EQ(firsts(m), "10");
  EXPECT_EQ(l->StreamLine, 2);
  // In the mark column: the mark flips and the clicked action runs.
  EXPECT_GT(press(2, 5), 0);
  EXPECT_EQ(firsts(m), "11");
  // The empty third mark line grows by the mark.
  EXPECT_GT(press(3, 5), 0);
  EXPECT_EQ(line(m, 3), "1");
  // Space released flips the current row's mark; pressed it does not.
  wndwords.space = 2;
  key(k, kSpace);
  EXPECT_EQ(line(m, 3), "1");
  wndwords.space = 1;
  EXPECT_GT(key(k, kSpace), 0);
  EXPECT_EQ(line(m, 3), "0");
  // Enter commits, even with the pointer resting on the mark column.
  wndwords.pointerx = l->X + 5, wndwords.pointery = l->Y + 2;
  key(k, kUp);
  key(k, 13);
  EXPECT_EQ(line(m, 2), "1");
  EXPECT_EQ(l->StreamLine, 2);
  // The marks drawn: the marked bitmap on row 1, the unmarked one on row 3.
  GUIbeginpaint(win->window);
  GUIslot(k, slPaint);
  GUIendpaint();
  EXPECT_EQ(pixel(l->X + 4, l->Y + 4), GUIpalette(5));
  EXPECT_EQ(pixel(l->X + 4, l->Y + 2 * l->RowHeight + 4), GUIpalette(4));
}

TEST_F(Marks, WithoutDataNoWidgetAndNoMarks) {
  lines(7, {"a", "b"});
  open({marklist({0, 10, 10, 200, 100}, 0, 0, 0), marklist({0, 10, 150, 200, 100}, 7, 0, 0)});
  int32_t one = 1, two = 2;
  tControl* bare = find(win, 19, one);
  tControl* k = find(win, 19, two);
  EXPECT_EQ(bare->widget, -1);
  EXPECT_EQ(GUIslot(bare, slLeftDown), -1);
  tListWidget* l = static_cast<tListWidget*>(GUIwidget(k->widget));
  wndwords.pointerx = l->X + 5, wndwords.pointery = l->Y + 2;
  GUIslot(k, slLeftDown);
  EXPECT_EQ(GUIslot(k, slTrackLeftUp), -1);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

using namespace fixture;

Bytes outline(Geom g, int32_t ref, int32_t when, int32_t open = 0, int32_t closed = 0, int32_t item = 0) {
  Bytes b = body(17, g, 53);
  b[12] = 9, b[13] = 2;
  put32(b, 14, ref);
  b[18] = 1, b[19] = 8, b[20] = 14, b[22] = 1, b[26] = 7, b[27] = 9;
  put16(b, 30, open), put16(b, 32, closed), put16(b, 34, item);
  put16(b, 43, 1);
  b[45] = 2, b[48] = 2;
  put16(b, 49, when);
  b[51] = 8, b[52] = 1;
  return b;
}

class Outline : public Lists {
 protected:
  void SetUp() override {
    Lists::SetUp();
    folders = keyfilecreate(mem, 1, 0, 0);
    items = keyfilecreate(mem, 1, 0, 0);
    root = kvtreeopen(mem, folders, items);
    ASSERT_NE(root, nullptr);
  }
  void TearDown() override {
    if (c) TreeCursorFree(&c);
    kvtreeclose(root);
    listclose(root);
    keyfileclose(folders);
    keyfileclose(items);
    Lists::TearDown();
  }
  // Garden (Meadow, Orchard) and All (Hedgerow), closed; the cursor in word 7.
  void engines() {
    ASSERT_EQ(kvtreeset(root, "", "Garden", kTreeFolder, -1), 0);
    ASSERT_EQ(kvtreeset(root, "Garden", "Meadow", kTreeItem, -1), 0);
    ASSERT_EQ(kvtreeset(root, "Garden", "Orchard", kTreeItem, -1), 0);
    ASSERT_EQ(kvtreeset(root, "", "All", kTreeFolder, -1), 0);
    ASSERT_EQ(kvtreeset(root, "All", "Hedgerow", kTreeItem, -1), 0);
    c = TreeCursorCreate(root);
    ASSERT_NE(c, nullptr);
    famhandleadd(rtaddr(c), kHandleCursor);
    var(7, int32_t(rtaddr(c)));
  }
  tControl* build(int32_t when = 0, bool icons = false) {
    int32_t o = 0, k = 0, i = 0;
    if (icons) {
      o = Module::field(mod->resource(kHeadPictures, "open", picture(12, 12, 4)));
      k = Module::field(mod->resource(kHeadPictures, "closed", picture(12, 12, 5)));
      i = Module::field(mod->resource(kHeadPictures, "leaf", picture(12, 12, 6)));
    }
    open({outline({0, 10, 10, 220, 160}, 7, when, o, k, i)});
    int32_t one = 1;
    return find(win, 17, one);
  }
  tListWidget* lw(tControl* o) { return static_cast<tListWidget*>(GUIwidget(o->widget)); }
  // The labels of the visible rows.
  std::string rows() {
    std::string out;
    if (TreeReset(c) != 0) return out;
    char n[64];
    int32_t kind, id;
    while (TreeNextOpen(c) == 0 && TreeGetNode(c, n, sizeof n, &kind, nullptr, 0, &id) == 0) out += std::string(n) + " ";
    return out;
  }
  void at(tControl* o, int32_t row, int32_t x, int32_t slot) {
    tListWidget* l = lw(o);
    wndwords.pointerx = l->X + x, wndwords.pointery = l->Y + (row - 1) * l->RowHeight + 2;
    GUIslot(o, slot);
  }
  tKeyFile* folders = nullptr;
  tKeyFile* items = nullptr;
  tItemList* root = nullptr;
  tTreeCursor* c = nullptr;
};

TEST_F(Outline, PlusAndMinusOpenAndCloseTheFolderInTheTree) {
  engines();
  tControl* o = build();
  ASSERT_NE(o, nullptr);
  ASSERT_GE(o->widget, 0);
  tListWidget* l = lw(o);
  EXPECT_EQ(l->LineCount, 2);
  GUIsetfocus(o);
  key(o, kDown);
  EXPECT_EQ(l->CurRow, 2);
  wndwords.keycode = '+';
  GUIslot(o, slKey);
  EXPECT_EQ(l->LineCount, 4);
  EXPECT_EQ(rows(), "All Garden Meadow Orchard ");
  wndwords.keycode = '-';
  GUIslot(o, slKey);
  EXPECT_EQ(l->LineCount, 2);
  EXPECT_EQ(rows(), "All Garden ");
  // Up on row 1 moves nothing; Home always answers a move.
  key(o, kHome);
  EXPECT_EQ(l->CurRow, 1);
}

TEST_F(Outline, EnterTogglesFoldersAndRunsTheActionOnItems) {
  engines();
  int32_t w = mod->actions(When().on(1, act(1)).end());
  tControl* o = build(w);
  tListWidget* l = lw(o);
  GUIsetfocus(o);
  EXPECT_EQ(key(o, 13), 0);  // All opens
  EXPECT_EQ(rows(), "All Hedgerow Garden ");
  key(o, kDown);
  // The program moves the shared cursor between calls: Enter still acts on
  // the current row.
  TreeReset(c);
  TreeNextOpen(c);
  EXPECT_GT(key(o, 13), 0);  // an item: the clicked action
  EXPECT_EQ(l->CurRow, 2);
  key(o, kDown);
  TreeReset(c);
  EXPECT_EQ(key(o, 13), 0);  // Garden opens, not All
  EXPECT_EQ(rows(), "All Hedgerow Garden Meadow Orchard ");
}

TEST_F(Outline, IconClicksToggleLabelClicksSelectDoubleClicksToggle) {
  engines();
  int32_t w = mod->actions(When().on(1, act(1)).end());
  tControl* o = build(w, true);
  tListWidget* l = lw(o);
  ASSERT_EQ(l->RowHeight, std::max(12, l->FontHeight) + 2);
  // The label of row 2 only makes it current.
  at(o, 2, 30, slLeftDown);
  at(o, 2, 30, slTrackLeftUp);
  EXPECT_EQ(l->CurRow, 2);
  EXPECT_EQ(l->LineCount, 2);
  // Its icon toggles it.
  at(o, 2, 5, slLeftDown);
  at(o, 2, 5, slTrackLeftUp);
  EXPECT_EQ(rows(), "All Garden Meadow Orchard ");
  // Beside every label: nothing is hit.
  at(o, 1, 200, slLeftDown);
  EXPECT_EQ(l->CurRow, 2);
  // A double click on a folder toggles it and runs the clicked action.
  wndwords.pointerx = l->X + 30, wndwords.pointery = l->Y + 2;
  EXPECT_GT(GUIslot(o, slLeftDouble), 0);
  EXPECT_EQ(rows(), "All Hedgerow Garden Meadow Orchard ");
  // Items are indented past the folders.
  GUIbeginpaint(win->window);
  GUIslot(o, slPaint);
  GUIendpaint();
  EXPECT_EQ(pixel(l->X + 5, l->Y + l->RowHeight + 5), l->Background ? GUIpalette(l->Background) : 0u);
  EXPECT_EQ(pixel(l->X + 15, l->Y + l->RowHeight + 5), GUIpalette(6));
}

TEST_F(Outline, AWordThatIsNoCursorGivesNoRows) {
  engines();
  var(7, int32_t(rtaddr(c)) + 4);
  tControl* o = build();
  ASSERT_NE(o, nullptr);
  GUIsetfocus(o);
  EXPECT_EQ(key(o, 13), 0);
  EXPECT_EQ(rows(), "All Garden ");
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

using namespace fixture;

// The lists drawn with the pinned fonts and compared with checked-in
// images; VENDRIKA_UPDATE_GOLDEN=1 rewrites them.
class ListGolden : public Outline {
 protected:
  void SetUp() override {
    pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
    if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
    Outline::SetUp();
    std::map<int32_t, uint32_t> glyphs;
    glyphs[66] = mod->resource(kHeadPictures, "checkoff", picture(12, 12, 9));
    glyphs[67] = mod->resource(kHeadPictures, "checkon", picture(12, 12, 1));
    for (const char* arrow : {"uparrow", "dnarrow", "lfarrow", "rgarrow"})
      mod->resource(kHeadPictures, arrow, picture(7, 7, 1));
    mod->resource(kHeadPrefs, "windowsnt", look(18, glyphs));
    GUIsetlook(0);
  }
  void TearDown() override {
    Outline::TearDown();
    pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  }
  void settle() {
    for (int32_t n = 0; n < 100; ++n)
      if (GUIwinobj(n)) GUIwinredraw(n);
    ppump();
  }
  void compare(const std::string& name) {
    std::string golden = std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/" + name + ".png";
    vendrika::testing::ExpectDesktopMatchesGolden(golden, name + "_actual.png", 500);
  }
  tColumnList* hits() {
    lines(7, {"Orchard apples", "Meadow flowers", "Hedgerow birds", "Garden paths", "Pond life", "Bee keeping",
              "Old roses", "Wild herbs"});
    lines(8, {"0.91", "0.84", "0.77", "0.65", "0.52", "0.43", "0.31", "0.20"});
    lines(9, {"http://orchard.example/apples", "http://meadow.example/", "http://hedge.example/birds",
              "http://garden.example/paths", "http://pond.example/", "http://bees.example/", "http://roses.example/",
              "http://herbs.example/"});
    open({columnlist({0, 20, 20, 360, 140}, {{"Title", 130, 7}, {"Score", 60, 8}, {"URL", 200, 9}}, 0, 0, 0, 2, 2)});
    int32_t one = 1;
    return static_cast<tColumnList*>(find(win, 15, one));
  }
};

TEST_F(ListGolden, AColumnListWithAHiddenColumnTheFocusAndBothBars) {
  tColumnList* c = hits();
  ASSERT_NE(c, nullptr);
  tColumn* col = GUIclistcolumns(c);
  col[1].ColWidth = 0;
  GUIclistlayout(c);
  GUIsetfocus(c);
  key(c, kDown);
  settle();
  compare("columnlist");
}

TEST_F(ListGolden, TheDragLineMidDrag) {
  tColumnList* c = hits();
  ASSERT_NE(c, nullptr);
  settle();
  tColumn* col = GUIclistcolumns(c);
  GUIbeginpaint(win->window);
  wndwords.pointerx = col[0].ColRight, wndwords.pointery = c->top + 5;
  GUIslot(c, slHover);
  GUIslot(c, slLeftDown);
  wndwords.pointerx = col[0].ColRight + 60;
  GUIslot(c, slTrackMove);
  GUIendpaint();
  ASSERT_GT(c->DragX, 0);
  compare("dragline");
  wndwords.pointerx = col[0].ColRight;
  GUIslot(c, slTrackLeftUp);
  EXPECT_EQ(c->DragX, 0);
}

TEST_F(ListGolden, AListBoxInMultipleSelectionAMarkListAnOutlineAndALabel) {
  engines();
  var(8, 0);
  numbered(10, 8);
  lines(11, {"1", "2", "2", "1", "2", "1", "1", "1"});
  lines(12, {"Hedgerow", "Meadow", "Orchard"});
  lines(13, {"1", "0", "1"});
  ListRec r;
  r.ref = 10, r.items = 11, r.vbar = 2;
  r.g = {0, 20, 20, 160, 120};
  uint32_t pic = mod->resource(kHeadPictures, "leaf", picture(12, 12, 5));
  Bytes lab = body(9, {0, 200, 170, 160, 40}, 33);
  lab[11] = 4, lab[12] = 14, lab[13] = 6;
  put16(lab, 14, mod->caption("Engines"));
  lab[18] = 1;
  put16(lab, 22, Module::field(pic));
  lab[30] = 2;
  open({listbox(r), marklist({0, 200, 20, 160, 80}, 12, 13, 0), outline({0, 20, 170, 160, 100}, 7, 0), lab});
  int32_t one = 1;
  tControl* o = find(win, 17, one);
  ASSERT_NE(o, nullptr);
  GUIsetfocus(o);
  key(o, kDown);
  wndwords.keycode = '+';
  GUIslot(o, slKey);
  settle();
  compare("lists");
}

}  // namespace
}  // namespace vendrika
