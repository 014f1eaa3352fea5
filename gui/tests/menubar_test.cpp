// The menu bar: titles from a pull-down body, levels opened by pointer and
// keys, the WHEN action of a chosen item, placement at the work area's
// edges, and damaged bodies.
#include <gtest/gtest.h>

#include "fakeloop.h"
#include "fixture.h"
#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/tests/golden.h"

namespace vendrika {
namespace {

using namespace fixture;
using Log = std::vector<std::string>;

MenuEntry leaf(const std::string& text, int32_t flags, int32_t when, const std::string& accel = "", int32_t hot = 1) {
  MenuEntry e;
  e.text = text, e.hot = hot, e.flags = flags, e.accel = accel, e.when = when;
  return e;
}

class MenuBar : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    GUIcontrolsinstall();
  }
  void TearDown() override {
    for (int32_t k = 1; k <= kItemKinds; ++k) GUIsetconstructor(k, nullptr);
    menubarctor = nullptr;
    Screens::TearDown();
  }
  // A WHEN list whose event 1 logs "0:name".
  int32_t logs(const std::string& name) { return mod->actions(When{}.on(1, acttext(7, name)).end()); }
  // The usual menu: File (Open with an accelerator, a separator, Exit),
  // View (a checked item with an accelerator, a disabled one with a
  // separator below, a cascade), Help.
  std::vector<MenuEntry> usual() {
    return {{"File", 1, 0, "", 0,
             {leaf("Open", 2, logs("open"), "Ctrl+O"), leaf("Exit", 0, logs("exit"), "", 2)}},
            {"View", 1, 0, "", 0,
             {leaf("Checked", 4, logs("checked"), "Ctrl+K"),
              leaf("Disabled", 64 | 2, logs("disabled")),
              {"More", 1, 0, "", 0, {leaf("Deeper", 0, logs("deeper"))}}}},
            {"Help", 1, 0, "", 0, {leaf("About", 0, logs("about"))}}};
  }
  tScreen* build(const Bytes& body, Geom g = {0, 10, 10, 400, 300},
                 const std::vector<std::pair<int32_t, Bytes>>& controls = {}) {
    uint32_t menu = mod->resource(kHeadPulldowns, "menu", body);
    Window w;
    w.type = 6, w.back = 10, w.g = g;
    w.menu = Module::field(menu);
    tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, controls)), 0, nullptr);
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    GUIwinactivate(0, 1);
    GUIwinredraw(0);
    bar = ctl(s->Menu);
    return s;
  }
  void key(uint32_t vk, uint32_t ch = 0) {
    pinputkey(vk, true, ch);
    pinputkey(vk, false);
    ppump();
  }
  void alt(char c) {
    pinputkey(vkMenu, true);
    key(uint32_t(c - 32), uint32_t(c));
    pinputkey(vkMenu, false);
    ppump();
  }
  // Pointer positions in the bar window's coordinates.
  void pointer(int32_t x, int32_t y) {
    int ox = 0, oy = 0;
    pwclienttoscreen(GUIhwnd(bar->window), ox, oy);
    pinputmove(ox + x, oy + y);
  }
  void move(int32_t x, int32_t y) {
    pointer(x, y);
    ppump();
  }
  void click(int32_t x, int32_t y, bool down = true, bool up = true) {
    pointer(x, y);
    if (down) pinputbutton(0, true);
    if (up) pinputbutton(0, false);
    ppump();
  }
  // The middle of title n and of row i of level k.
  int32_t titlex(int32_t n) { return GUImenutitlex(bar, n) + 8; }
  int32_t titley() { return bar->top + 8; }
  int32_t rowy(int32_t k, int32_t i) { return GUImenurowy(bar, k, i) + GUImenurowheight(bar) / 2; }
  int32_t levelx(int32_t k) {
    int32_t r[4];
    GUImenulevelrect(bar, k, r);
    return r[0] + 30;
  }
  tControl* bar = nullptr;
};

TEST_F(MenuBar, KeysOpenTitlesStepItemsAndRunTheChosenAction) {
  ASSERT_NE(build(pulldown(usual())), nullptr);
  ASSERT_NE(bar, nullptr);
  // F10 highlights the first title without opening it; Down opens it with
  // the first item selected; Enter runs that item's action and closes.
  key(vkF10);
  EXPECT_EQ(GUImenutitle(bar), 0);
  EXPECT_EQ(GUImenulevel(bar), -1);
  key(vkDown);
  EXPECT_EQ(GUImenulevel(bar), 0);
  EXPECT_EQ(GUImenuselected(bar, 0), 0);
  fake::log.clear();
  key(vkReturn, 13);
  EXPECT_EQ(fake::log, (Log{"0:open"}));
  EXPECT_EQ(GUImenutitle(bar), -1);
  EXPECT_EQ(GUImenulevel(bar), -1);
  EXPECT_EQ(menuholds, 1);
  EXPECT_NE(fw.focus, ca(bar));
  // Alt+V opens View with its first item; Up wraps to the last item, Right
  // opens that cascade, Left closes it, Left again goes to File; Right
  // from the last title wraps to the first.
  alt('v');
  EXPECT_EQ(GUImenutitle(bar), 1);
  EXPECT_EQ(GUImenuselected(bar, 0), 0);
  key(vkUp);
  EXPECT_EQ(GUImenuselected(bar, 0), 2);
  key(vkRight);
  EXPECT_EQ(GUImenulevel(bar), 1);
  EXPECT_EQ(GUImenuselected(bar, 1), 0);
  key(vkLeft);
  EXPECT_EQ(GUImenulevel(bar), 0);
  key(vkLeft);
  EXPECT_EQ(GUImenutitle(bar), 0);
  key(vkLeft);
  EXPECT_EQ(GUImenutitle(bar), 2);
  key(vkRight);
  EXPECT_EQ(GUImenutitle(bar), 0);
  // Down from the last item wraps to the first; a hot key runs its item.
  key(vkDown), key(vkDown);
  EXPECT_EQ(GUImenuselected(bar, 0), 0);
  fake::log.clear();
  key('X', 'x');
  EXPECT_EQ(fake::log, (Log{"0:exit"}));
  // The menu key with a title current closes the menu.
  key(vkF10);
  EXPECT_EQ(GUImenutitle(bar), 0);
  key(vkF10);
  EXPECT_EQ(GUImenutitle(bar), -1);
  // Up on a closed menu selects the last item of the first pull-down.
  key(vkF10);
  key(vkUp);
  EXPECT_EQ(GUImenulevel(bar), 0);
  EXPECT_EQ(GUImenuselected(bar, 0), 1);
  key(vkF10);
}

TEST_F(MenuBar, HotKeysFoldCaseAndTakeTheFirstMatch) {
  std::vector<MenuEntry> m = {{"Edit", 1, 0, "", 0,
                               {leaf("alpha", 0, logs("alpha")), leaf("Again", 0, logs("again")),
                                leaf("beta", 64, logs("beta"))}}};
  build(pulldown(m));
  for (uint32_t c : {'a', 'A'}) {
    fake::log.clear();
    alt('e');
    key(uint32_t(std::toupper(int(c))), c);
    EXPECT_EQ(fake::log, (Log{"0:alpha"}));
  }
  // A disabled item's hot key does nothing and leaves the menu open.
  alt('e');
  fake::log.clear();
  key('B', 'b');
  EXPECT_TRUE(fake::log.empty());
  EXPECT_EQ(GUImenulevel(bar), 0);
  // No match beeps and keeps the menu as it was.
  key('Q', 'q');
  EXPECT_EQ(GUImenulevel(bar), 0);
  key(vkF10);
}

// The items that switch the look carry the check mark of the look in use,
// whichever was stored as checked; other checked items keep theirs.
TEST_F(MenuBar, TheCheckMarkFollowsTheLookTheViewMenuSwitchedTo) {
  mod->resource(kHeadPrefs, "windowsnt", look(18, {}));
  mod->resource(kHeadPrefs, "windows95", look(18, {}));
  GUIsetlook(0);
  auto lookto = [&](int32_t n) { return mod->actions(When{}.on(1, act16(10, n)).end()); };
  std::vector<MenuEntry> m = {{"View", 1, 0, "", 0,
                               {leaf("NT look", 4, lookto(0)), leaf("95 look", 0, lookto(1)),
                                leaf("Kept", 4, logs("kept")), leaf("Event", 4, lookto(4352))}}};
  build(pulldown(m));
  // Marks of the four rows after choosing row `choose` (-1: none yet).
  const struct {
    int32_t choose;
    std::vector<int32_t> marks;
    int32_t look;
  } steps[] = {{-1, {1, 0, 1, 1}, 0}, {1, {0, 1, 1, 1}, 1}, {0, {1, 0, 1, 1}, 0}};
  for (const auto& s : steps) {
    if (s.choose >= 0) {
      alt('v');
      for (int32_t i = 0; i < s.choose; ++i) key(vkDown);
      key(vkReturn, 13);
    }
    EXPECT_EQ(GUIcurlook(), s.look) << s.choose;
    alt('v');
    std::vector<int32_t> got;
    for (int32_t i = 0; i < 4; ++i) got.push_back(GUImenuchecked(bar, 0, i));
    EXPECT_EQ(got, s.marks) << s.choose;
    EXPECT_EQ(GUImenuchecked(bar, 0, 4), -1);
    key(vkEscape, 27);
    key(vkF10);
  }
}

TEST_F(MenuBar, PointerOpensTracksAndChoosesAndAPressOutsideReachesItsTarget) {
  int32_t pressed = logs("button");
  Button b;
  b.g = {0, 250, 200, 100, 30}, b.when = pressed, b.caption = mod->caption("Push");
  build(pulldown(usual()), {0, 10, 10, 400, 300}, {{1, item(pushbutton(b))}});
  // Press on File opens it with nothing selected.
  click(titlex(0), titley(), true, false);
  EXPECT_EQ(GUImenulevel(bar), 0);
  EXPECT_EQ(GUImenuselected(bar, 0), -1);
  EXPECT_EQ(menuholds, 2);
  // Moving over View opens View instead; over the cascade item its level opens.
  move(titlex(1), titley());
  EXPECT_EQ(GUImenutitle(bar), 1);
  move(levelx(0), rowy(0, 2));
  EXPECT_EQ(GUImenulevel(bar), 1);
  // Releasing over an item of the cascade chooses it.
  fake::log.clear();
  move(levelx(1), rowy(1, 0));
  click(levelx(1), rowy(1, 0), false, true);
  EXPECT_EQ(fake::log, (Log{"0:deeper"}));
  EXPECT_EQ(GUImenulevel(bar), -1);
  // A disabled cascade opens on hover but not by Right or Enter.
  std::vector<MenuEntry> m = usual();
  m[1].kids[2].flags = 64;
  GUIscreenreset();
  build(pulldown(m), {0, 10, 10, 400, 300}, {{1, item(pushbutton(b))}});
  alt('v');
  key(vkDown), key(vkDown);
  EXPECT_EQ(GUImenuselected(bar, 0), 2);
  key(vkRight);
  EXPECT_EQ(GUImenutitle(bar), 2);  // Right went on to the next title
  key(vkLeft);
  key(vkUp);
  EXPECT_EQ(GUImenuselected(bar, 0), 2);
  key(vkReturn, 13);
  EXPECT_EQ(GUImenulevel(bar), 0);
  move(levelx(0), rowy(0, 1));
  move(levelx(0), rowy(0, 2));
  EXPECT_EQ(GUImenulevel(bar), 1);
  // A press outside the bar and the levels closes the menu and then
  // reaches the button under the pointer.
  fake::log.clear();
  click(b.g.x + 30, b.g.y + 40);
  EXPECT_EQ(GUImenulevel(bar), -1);
  EXPECT_EQ(menuholds, 1);
  EXPECT_EQ(fake::log, (Log{"0:button"}));
}

TEST_F(MenuBar, LevelTwentyFourIsTheDeepest) {
  MenuEntry deepest = leaf("Leaf", 0, logs("leaf"));
  std::vector<MenuEntry> chain = {deepest};
  for (int32_t i = 0; i < 27; ++i) chain = {{"Cascade", 1, 0, "", 0, chain}};
  build(pulldown({{"Top", 1, 0, "", 0, chain}}), {0, 0, 0, 640, 480});
  alt('t');
  for (int32_t i = 0; i < 30; ++i) key(vkRight);
  EXPECT_EQ(GUImenulevel(bar), kMenuLevels - 1);
  EXPECT_EQ(GUImenuselected(bar, kMenuLevels - 1), 0);
  int32_t r[4];
  EXPECT_EQ(GUImenulevelrect(bar, kMenuLevels, r), -1);
  key(vkF10);
  EXPECT_EQ(GUImenulevel(bar), -1);
}

TEST_F(MenuBar, LevelsStayOnTheWorkArea) {
  int w = 0, h = 0;
  GUIworkarea(&w, &h);
  std::vector<MenuEntry> items;
  for (int32_t i = 0; i < 12; ++i) items.push_back(leaf("Item", 0, logs("item")));
  std::vector<MenuEntry> m = {{"Low", 1, 0, "", 0, items}};
  // Near the bottom a pull-down opens above the bar.
  tScreen* s = build(pulldown(m), {0, 20, 400, 300, 60});
  alt('l');
  int32_t r[4];
  int32_t lw = GUImenulevelrect(bar, 0, r);
  ASSERT_GE(lw, 0);
  int lx = 0, ly = 0, bx = 0, by = 0;
  pwclienttoscreen(GUIhwnd(lw), lx, ly);
  pwclienttoscreen(GUIhwnd(bar->window), bx, by);
  EXPECT_EQ(ly + r[3], by + bar->top - 1);
  key(vkF10);
  GUIwindestroy(s->window, 1);
  // Near the right edge: the pull-down passes the window and gets a window
  // of its own; its cascade would pass the work area and opens to the left.
  GUIscreenreset();
  m = {{"Right", 1, 0, "", 0, {{"Cascade", 1, 0, "", 0, {leaf("A leaf with a text much wider than the room", 0, logs("leaf"))}}}}};
  build(pulldown(m), {0, 560, 10, 78, 200});
  alt('r');
  key(vkRight);
  int32_t parent[4], child[4];
  int32_t pw = GUImenulevelrect(bar, 0, parent), cw = GUImenulevelrect(bar, 1, child);
  ASSERT_GE(pw, 0);
  ASSERT_GE(cw, 0);
  EXPECT_NE(pw, bar->window);
  int px = 0, py = 0, cx = 0, cy = 0;
  pwclienttoscreen(GUIhwnd(pw), px, py);
  pwclienttoscreen(GUIhwnd(cw), cx, cy);
  EXPECT_LE(cx + child[2], w - 1);
  EXPECT_EQ(cx + child[2], px + parent[0] + 1);
  key(vkF10);
  EXPECT_EQ(GUIhwnd(pw), 0);
}

TEST_F(MenuBar, DamagedBodiesGiveABarWithoutTheBadEntries) {
  Bytes good = pulldown(usual());
  struct Case {
    const char* what;
    std::function<void(Bytes&)> harm;
    int32_t titles;  // titles reachable by Right from the first
  };
  const Case cases[] = {
      {"a next offset pointing back", [](Bytes& b) { put16(b, 2 + 4, 2); }, 1},
      {"a next offset past the body", [](Bytes& b) { put16(b, 2 + 4, 60000); }, 1},
      {"a child offset past the body", [](Bytes& b) { put16(b, 2 + 2, 60000); }, 3},
      {"a text running past the body", [](Bytes& b) { b[2 + 6] = 250; }, 0},
      {"a body length beyond its entry", [](Bytes& b) { put16(b, 0, 60000); }, 3},
      {"a body length of 2", [](Bytes& b) { put16(b, 0, 2); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GUIscreenreset();
    Bytes b = good;
    c.harm(b);
    ASSERT_NE(build(b), nullptr);
    ASSERT_NE(bar, nullptr);
    // Every key on it ends without a crash or a hang.
    alt('f');
    key(vkF10);
    key(vkDown);
    for (int32_t i = 0; i < 4; ++i) key(vkRight), key(vkDown), key(vkReturn, 13);
    if (GUImenutitle(bar) >= 0) key(vkF10);
    key(vkF10);
    int32_t seen = GUImenutitle(bar) + 1;
    for (int32_t i = 0; i < 5; ++i) {
      key(vkRight);
      seen = std::max(seen, GUImenutitle(bar) + 1);
    }
    EXPECT_EQ(seen, c.titles);
    if (GUImenutitle(bar) >= 0) key(vkF10);
  }
}

TEST_F(MenuBar, OpenPullDownPicture) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
  mod->resource(kHeadPictures, "menucheckmark", picture(7, 7, 1));
  mod->resource(kHeadPictures, "smenucheckmark", picture(7, 7, 9));
  mod->resource(kHeadPictures, "nextmenu", picture(4, 7, 1));
  mod->resource(kHeadPictures, "snextmenu", picture(4, 7, 9));
  build(pulldown(usual()));
  alt('v');
  key(vkUp);
  key(vkRight);
  alt('f');
  alt('v');
  key(vkUp);
  key(vkRight);
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/menubar.png",
                                      "menubar_actual.png");
  key(vkF10);
}

}  // namespace
}  // namespace vendrika
