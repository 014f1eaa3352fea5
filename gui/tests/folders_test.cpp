// FOLDERS: pages built as screens, the tab press, keys and hot keys, the
// WHEN event 3 of a shown page, nested folders and damaged page lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakeloop.h"
#include "fixture.h"
#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/linelist.h"
#include "gui/listbox.h"
#include "gui/widgets.h"
#include "interp/strm.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/tests/golden.h"
#include "platform/window.h"
#include "store/store.h"

namespace vendrika {
namespace {

using namespace fixture;
using Log = std::vector<std::string>;

// One entry of a page list. hot is the place of the hot key's letter in caption, counted from 1,
// so page("About", 1) answers Alt+A; when refers to the page's stored WHEN actions.
struct Page {
  std::string caption;
  int32_t hot, when;
};

// A FOLDERS record; count is written as given (it may disagree with the pages).
Bytes folders(Geom g, int32_t style, int32_t current, const std::vector<Page>& pages, int32_t count = -1) {
  // Each entry is a length byte, the hot byte, the caption and a 16-bit when. The length counts
  // the hot byte too, so "Search" becomes 7, 1, six letters and two bytes, 10 in all.
  Bytes list;
  for (const Page& p : pages) {
    list.push_back(uint8_t(p.caption.size() + 1));
    list.push_back(uint8_t(p.hot));
    list.insert(list.end(), p.caption.begin(), p.caption.end());
    put16(list, list.size(), p.when);
  }
  Bytes b = body(5, g, 21);
  b[13] = 90, b[14] = uint8_t(current), b[15] = 1, b[16] = 2, b[17] = uint8_t(style);
  // This length takes in the page count at b[20] as well: Search, About and More need 10 + 9 + 8 =
  // 27 bytes, so 28 goes here. One byte holds it, so the entries together must stay within 254
  // bytes.
  b[19] = uint8_t(list.size() + 1);
  b[20] = uint8_t(count < 0 ? int32_t(pages.size()) : count);
  append(b, list);
  return b;
}

// Builds a window around a FOLDERS record and works it as a user would. SetUp installs the control
// constructors that building the items needs; TearDown clears them again so that no later test
// inherits them.
class Folders : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    GUIcontrolsinstall();
  }
  void TearDown() override {
    for (int32_t k = 1; k <= kItemKinds; ++k) GUIsetconstructor(k, nullptr);
    Screens::TearDown();
  }
  // A page screen (a plain panel with one check box) and its page entry.
  Page page(const std::string& name, int32_t hot, const std::vector<std::pair<int32_t, Bytes>>& controls = {}) {
    // The page's screen is stored first because event 1 of its actions refers to it through s.
    // Event 3 writes the page's name, which reaches fake::log as "0:About" and so tells when a
    // page was shown.
    Window w;
    w.type = 1, w.back = 10, w.g = {0, 0, 0, 0, 0};
    uint32_t s = mod->resource(kHeadScreens, name, screen(w, controls));
    int32_t when = mod->actions(When{}.on(1, act16(0, Module::field(s))).on(3, acttext(7, name)).end());
    return {name, hot, when};
  }
  tScreen* build(const Bytes& rec) {
    Window w;
    w.type = 6, w.back = 10, w.g = {0, 0, 0, 500, 300};
    tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, {{1, item(rec)}})), 0, nullptr);
    EXPECT_NE(s, nullptr);
    GUIwinactivate(0, 1);
    GUIwinredraw(0);
    for (tControl* o = GUIwalkobj(nullptr); o; o = GUIwalkobj(o))
      if (o->type == 5) return s;
    return s;
  }
  // Finds the first object of type 5 among the children of s and their children, and no deeper. A
  // folder nested in a page is reached by passing that page's panel instead.
  tControl* control(tScreen* s) {
    for (tControl* c = ctl(s->child); c; c = ctl(c->next)) {
      if (c->type == 5) return c;
      for (tControl* g = ctl(c->child); g; g = ctl(g->next))
        if (g->type == 5) return g;
    }
    return nullptr;
  }
  void presstab(tControl* f, int32_t page, int32_t style = 0) {
    // This has to match the control's own layout: a third of the usable width, at most 90. At a
    // width of 400 both styles reach the cap, with 394 / 3 = 131 and 359 / 3 = 119, so page 2 is
    // pressed at left + 99 in style 0 and at left + 106 in style 1.
    int32_t w = (f->width - (style ? 8 * 3 + 14 : 3) - 3) / 3;
    w = std::min(w, 90);
    wndwords.pointerx = f->left + 8 + (page - 1) * (w + (style ? 8 : 1));
    wndwords.pointery = style ? f->bottom - 5 : f->top + 10;
    GUIinputevent(0, evLeftDown);
    GUIinputevent(0, evLeftUp);
  }
  bool visible(tControl* f, int32_t page) {
    tControl* p = GUIfolderspanel(f, page);
    return p && p->visibility == 2;
  }
  void key(uint32_t vk, uint32_t ch = 0) {
    pinputkey(vk, true, ch);
    pinputkey(vk, false);
    ppump();
  }
};

TEST_F(Folders, TabPressRunsEventThreeOnceAndTheHotKeyAgain) {
  for (int32_t style : {0, 1}) {
    SCOPED_TRACE(style);
    GUIscreenreset();
    std::vector<Page> pages = {page("Search", 1), page("About", 1), page("More", 1)};
    tScreen* s = build(folders({0, 10, 10, 400, 200}, style, 1, pages));
    tControl* f = control(s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GUIfolderscount(f), 3);
    EXPECT_TRUE(visible(f, 1));
    EXPECT_FALSE(visible(f, 2));
    // Drops whatever building the screen logged, so that the log below holds only what the presses
    // and keys cause.
    fake::log.clear();
    presstab(f, 2, style);
    EXPECT_EQ(GUIfolderspage(f), 2);
    EXPECT_TRUE(visible(f, 2));
    EXPECT_FALSE(visible(f, 1));
    EXPECT_EQ(fake::log, (Log{"0:About"}));
    // The tab of the page already shown is pressed, so nothing changes and event 3 must not run a
    // second time.
    presstab(f, 2, style);
    EXPECT_EQ(fake::log, (Log{"0:About"}));
    // The hot key shows the page again, running its event 3.
    pinputkey(vkMenu, true);
    key('A', 'a');
    pinputkey(vkMenu, false);
    ppump();
    EXPECT_EQ(fake::log, (Log{"0:About", "0:About"}));
    EXPECT_EQ(fw.focus, ca(f));
    // Right on the last page wraps to the first; Left goes back.
    key(vkRight);
    // The first Right goes from page 2 to 3 and this one from 3 to 1; the Left below wraps the
    // other way, from 1 to 3.
    key(vkRight);
    EXPECT_EQ(GUIfolderspage(f), 1);
    key(vkLeft);
    EXPECT_EQ(GUIfolderspage(f), 3);
    GUIwindestroy(0, 1);
  }
}

// Under-panel tabs: after a switch only the shown page's tab is drawn as
// the current one (the panel's colour), whichever page was current before,
// and a tab's caption stands on its tab's own colour, never in a box of the
// current tab's colour.
TEST_F(Folders, OnlyTheShownPagesTabIsDrawnCurrent) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  // Without the font files the tab colours are still checked; only the count of caption pixels is
  // left out.
  bool fonts = pfontcreate("Arial", 14, 700, false, false, false);
  std::vector<Page> pages = {page("Search", 1), page("About", 1), page("Hits", 1)};
  tScreen* s = build(folders({0, 10, 10, 400, 200}, 1, 1, pages));
  tControl* f = control(s);
  ASSERT_NE(f, nullptr);
  const int32_t w = std::min((f->width - (8 * 3 + 14) - 3) / 3, 90), t = f->bottom - 20;
  auto pixel = [&](int x, int y) {
    pwclienttoscreen(GUIhwnd(f->window), x, y);
    return desktoppixels()[y * desktopwidth() + x] & 0xFFFFFF;
  };
  const uint32_t current = GUIpalette(10) & 0xFFFFFF, other = GUIpalette(9) & 0xFFFFFF;
  // The control starts on page 1, so each press is a real switch, forward or back: 1 to 3, 3 to 2,
  // 2 to 1 and 1 to 3.
  for (int32_t shown : {3, 2, 1, 3}) {
    SCOPED_TRACE(shown);
    presstab(f, shown, 1);
    ASSERT_EQ(GUIfolderspage(f), shown);
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t left = f->left + 8 + i * (w + 8);
      // Inside the trapezoid, left of the caption.
      EXPECT_EQ(pixel(left + 2, t + 2), i + 1 == shown ? current : other) << "tab " << i + 1;
      if (!fonts || i + 1 == shown) continue;
      // Inside the trapezoid's narrowest row.
      int32_t boxed = 0;
      for (int32_t y = t + 2; y < t + 18; ++y)
        for (int32_t x = left + 8; x < left + w - 8; ++x) boxed += pixel(x, y) == current;
      // The scan covers 16 rows of w - 16 pixels, 1184 for a tab 90 wide. A few caption pixels may
      // happen to match, but a filled box would match far more than 8.
      EXPECT_LT(boxed, 8) << "tab " << i + 1 << "'s caption stands in a box of the current tab's colour";
    }
  }
  GUIwindestroy(0, 1);
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
}

TEST_F(Folders, PageCountsAreClampedAndEntriesReadInsideTheList) {
  std::vector<Page> pages = {page("One", 1), page("Two", 1)};
  // The list holds two entries each time. A count of 0 is raised to 1, 25 stops at the two entries
  // that are there, and 1 leaves the second entry unused.
  const struct {
    int32_t count, expect;
  } cases[] = {{0, 1}, {25, 2}, {2, 2}, {1, 1}};
  for (const auto& c : cases) {
    GUIscreenreset();
    tScreen* s = build(folders({0, 10, 10, 300, 150}, 0, 1, pages, c.count));
    tControl* f = control(s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GUIfolderscount(f), c.expect) << c.count;
    GUIwindestroy(0, 1);
  }
}

TEST_F(Folders, NestedFoldersShowsItsOwnCurrentPage) {
  Bytes inner = folders({0, 0, 0, 300, 120}, 0, 2, {page("In1", 1), page("In2", 1)});
  std::vector<Page> pages = {page("Outer1", 1), page("Outer2", 1, {{1, item(inner)}})};
  tScreen* s = build(folders({0, 10, 10, 400, 220}, 0, 1, pages));
  tControl* f = control(s);
  ASSERT_NE(f, nullptr);
  tControl* n = control(asscreen(GUIfolderspanel(f, 2)));
  ASSERT_NE(n, nullptr);
  // The inner control already exists but waits with its hidden page at visibility 1. Showing the
  // outer page must then bring up page 2, the current one in the inner record, and not page 1.
  EXPECT_EQ(n->visibility, 1);
  presstab(f, 2);
  EXPECT_EQ(n->visibility, 2);
  EXPECT_EQ(GUIfolderspage(n), 2);
  EXPECT_TRUE(visible(n, 2));
  EXPECT_FALSE(visible(n, 1));
}

// Pages are built with their screen, before the program fills what their
// lists show: a page being shown reads its lists' rows afresh.
TEST_F(Folders, AShownPageReadsItsListsRowsAfresh) {
  ListSources src;
  tStream* hits = src.make(7, {});
  ListRec r;
  r.g = {0, 10, 10, 200, 100};
  std::vector<Page> pages = {page("Search", 1), page("Hits", 1, {{1, item(listbox(r))}})};
  tScreen* s = build(folders({0, 10, 10, 400, 220}, 0, 1, pages));
  tControl* f = control(s);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(GUIfolderspanel(f, 2), nullptr);
  tListWidget* l = ListSources::first(2);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->LineCount, 1);  // the empty list's one blank line
  for (const char* t : {"Bees", "Roses", "Tulips"}) strminsert(hits, t, int32_t(std::strlen(t)), nullptr);
  presstab(f, 2);
  EXPECT_TRUE(visible(f, 2));
  EXPECT_EQ(l->LineCount, 4);
  // src is a local and goes at the end of this test, before TearDown runs, so the list that reads
  // its stream is destroyed first.
  GUIdestroytree(s, false, true);
}

TEST_F(Folders, PicturesOfBothStyles) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
  Window w;
  w.type = 6, w.back = 10, w.g = {0, 0, 0, 640, 480};
  Bytes a = folders({0, 10, 10, 300, 200}, 0, 2, {page("Search", 1), page("About", 1), page("More", 1)});
  Bytes b = folders({0, 320, 10, 300, 200}, 1, 1, {page("Left", 1), page("Right", 1)});
  GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, {{1, item(a)}, {2, item(b)}})), 0, nullptr);
  GUIwinredraw(0);
  ppump();
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/folders.png",
                                      "folders_actual.png");
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
}

}  // namespace
}  // namespace vendrika
