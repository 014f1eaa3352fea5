// Push buttons, radio buttons and check boxes driven by scripted input on
// the virtual clock, and their drawn states against golden pictures.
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

constexpr int32_t kVarLimit = 20, kVarZero = 21, kVarOpen = 22;

// Window 0 with: 1 "Go" (hot key G, tab 1), 2 a repeating button, 3 a
// disabled one, 9 a repeating one without a WHEN list; radio buttons 4, 5,
// 6 (10, 25, 50) bound to kVarLimit; 7 a radio button of value 0 bound to
// kVarZero; 8 a check box "Open" (hot key O) bound to kVarOpen.
class Buttons : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    GUIcontrolsinstall();
    std::map<int32_t, uint32_t> glyphs;
    for (int32_t k = 0; k < 8; ++k)
      glyphs[62 + k] = mod->resource(kHeadPictures, "glyph" + std::to_string(k), picture(13, 13, 2 + k));
    mod->resource(kHeadPrefs, "windowsnt", look(18, glyphs));
    GUIsetlook(0);
    int32_t go = mod->actions(When{}.on(1, acttext(7, "go")).on(5, acttext(7, "help")).end());
    int32_t rep = mod->actions(When{}.on(1, acttext(7, "rep")).end());
    int32_t chose = mod->actions(When{}.on(1, acttext(7, "chose")).end());
    std::vector<std::pair<int32_t, Bytes>> c;
    Button b1;
    b1.g = {0, 10, 10, 80, 24}, b1.caption = mod->caption("Go", 1), b1.tab = 1, b1.when = go;
    Button b2 = b1;
    b2.g.x = 100, b2.repeat = 100, b2.tab = 2, b2.when = rep, b2.caption = mod->caption("More");
    Button b3 = b1;
    b3.g.x = 190, b3.enable = 2, b3.tab = 0;
    Button b9 = b2;
    b9.g.x = 280, b9.when = 0, b9.tab = 0;
    c.push_back({1, item(pushbutton(b1))});
    c.push_back({2, item(pushbutton(b2))});
    c.push_back({3, item(pushbutton(b3))});
    const int32_t values[3] = {10, 25, 50};
    for (int32_t i = 0; i < 3; ++i) {
      Choice r;
      r.g = {0, 10, 50 + 20 * i, 120, 18};
      r.caption = mod->caption(std::to_string(values[i]), 1);
      r.ref = var(kVarLimit, 25), r.checked = values[i], r.tab = 3, r.when = chose;
      c.push_back({4 + i, item(radiobutton(r))});
    }
    Choice z;
    z.g = {0, 150, 50, 120, 18}, z.ref = var(kVarZero, 0), z.checked = 0, z.caption = mod->caption("None");
    c.push_back({7, item(radiobutton(z))});
    Choice x;
    x.g = {0, 10, 150, 160, 20}, x.ref = var(kVarOpen, 5), x.tab = 4, x.caption = mod->caption("Open", 1);
    c.push_back({8, item(checkbox(x))});
    c.push_back({9, item(pushbutton(b9))});
    Window w;
    w.type = 6, w.back = 10, w.g = {0, 0, 0, 400, 200};
    win = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, c)), 0, nullptr);
    ASSERT_NE(win, nullptr);
    for (tControl* o = ctl(win->child); o; o = ctl(o->next)) obj[o->number] = o;
    GUIwinactivate(0, 1);
    ppump();
    // Desktop point of client point (0, 0).
    pinputmove(100, 100);
    ppump();
    dx = 100 - wndwords.pointerx, dy = 100 - wndwords.pointery;
    fake::log.clear();
  }
  void TearDown() override {
    for (int32_t k = 1; k <= kItemKinds; ++k) GUIsetconstructor(k, nullptr);
    Screens::TearDown();
  }
  void move(int32_t x, int32_t y) {
    pinputmove(x + dx, y + dy);
    ppump();
  }
  void moveon(int32_t n) { move(obj[n]->left + 3, obj[n]->top + 3); }
  void button(bool down) {
    pinputbutton(0, down);
    ppump();
  }
  // Clicks far enough apart not to make a double click.
  void click(int32_t n) {
    clockadvance(kDoubleClickMs + 1);
    moveon(n);
    button(true);
    button(false);
  }
  void key(uint32_t vk, bool down, uint32_t ch = 0) {
    pinputkey(vk, down, ch);
    ppump();
  }
  void tap(uint32_t vk, uint32_t ch = 0) {
    key(vk, true, ch);
    key(vk, false);
  }
  void alt(uint32_t letter) {
    key(vkMenu, true);
    tap(letter, letter >= 'A' && letter <= 'Z' ? letter + 32 : letter);
    key(vkMenu, false);
  }
  bool repeating() { return ptimerexists(GUIhwnd(0), kControlTimer); }
  int32_t value(int32_t k) { return builtinwords()[k]; }
  tScreen* win = nullptr;
  tControl* obj[10] = {};
  int32_t dx = 0, dy = 0;
};

TEST_F(Buttons, PushButtonClicksOnlyOnAReleaseInside) {
  click(1);
  EXPECT_EQ(fake::log, (Log{"0:go"}));
  EXPECT_EQ(fw.focus, ca(obj[1]));
  // Pressed, dragged off and released outside: nothing.
  fake::log.clear();
  moveon(1);
  button(true);
  move(300, 180);
  button(false);
  EXPECT_TRUE(fake::log.empty());
  EXPECT_EQ(fw.tracking, 0u);
  // A disabled button refuses the press.
  EXPECT_EQ(GUIslot(obj[3], slLeftDown), -1);
  click(3);
  EXPECT_TRUE(fake::log.empty());
  // The help key answers WHEN event 5.
  EXPECT_GT(GUIslot(obj[1], slHelp), 0);
}

TEST_F(Buttons, RepeatingButtonClicksAtPressEachTickAndRelease) {
  moveon(2);
  button(true);
  EXPECT_EQ(fake::log, (Log{"0:rep"}));
  EXPECT_TRUE(repeating());
  clockadvance(100);
  ppump();
  EXPECT_EQ(fake::log, (Log{"0:rep", "0:rep"}));
  clockadvance(100);
  ppump();
  EXPECT_EQ(fake::log.size(), 3u);
  button(false);
  EXPECT_EQ(fake::log.size(), 4u);
  EXPECT_FALSE(repeating());
  // Off the button the ticks click nothing.
  fake::log.clear();
  clockadvance(kDoubleClickMs + 1);
  moveon(2);
  button(true);
  move(390, 190);
  clockadvance(100);
  ppump();
  EXPECT_EQ(fake::log, (Log{"0:rep"}));
  button(false);
  EXPECT_EQ(fake::log, (Log{"0:rep"}));
}

TEST_F(Buttons, RepeatWhoseClickAnswersMinusOneStartsNoTimer) {
  moveon(9);
  button(true);
  EXPECT_EQ(fw.tracking, ca(obj[9]));
  EXPECT_FALSE(repeating());
  button(false);
  EXPECT_EQ(fw.tracking, 0u);
}

TEST_F(Buttons, KeysOnAPushButton) {
  GUIsetfocus(obj[1]);
  // Space: key-down 189, the character 32, key-up 189: one press, one click.
  key(vkSpace, true, ' ');
  EXPECT_TRUE(fake::log.empty());
  key(vkSpace, false);
  EXPECT_EQ(fake::log, (Log{"0:go"}));
  tap(vkReturn, 13);
  EXPECT_EQ(fake::log, (Log{"0:go", "0:go"}));
  // Tab goes on to the next field of the tab order.
  tap(vkTab, 9);
  EXPECT_EQ(fw.focus, ca(obj[2]));
  // The hot key presses and releases the button, wherever the focus is.
  fake::log.clear();
  alt('G');
  EXPECT_EQ(fake::log, (Log{"0:go"}));
  EXPECT_EQ(fw.tracking, 0u);
}

TEST_F(Buttons, ChoosingARadioButtonUnchoosesItsGroup) {
  // At construction only the chosen button (25) is a tab stop.
  EXPECT_LT(obj[4]->tabindex, 0);
  EXPECT_GT(obj[5]->tabindex, 0);
  EXPECT_LT(obj[6]->tabindex, 0);
  click(6);
  EXPECT_EQ(value(kVarLimit), 50);
  EXPECT_EQ(fake::log, (Log{"0:chose"}));
  EXPECT_LT(obj[5]->tabindex, 0);
  EXPECT_GT(obj[6]->tabindex, 0);
  for (int32_t n : {4, 5, 6}) EXPECT_EQ(obj[n]->value, 50);
  // Choosing it again runs nothing; released outside still chooses.
  fake::log.clear();
  click(6);
  EXPECT_TRUE(fake::log.empty());
  clockadvance(kDoubleClickMs + 1);
  moveon(4);
  button(true);
  move(390, 190);
  button(false);
  EXPECT_EQ(value(kVarLimit), 10);
  // A button whose value is 0 never shows chosen, so clicking it stores 0
  // each time and its WHEN-less click answers nothing.
  click(7);
  EXPECT_EQ(value(kVarZero), 0);
  EXPECT_EQ(obj[7]->tabindex, 0);
}

TEST_F(Buttons, ArrowsStepTheRadioGroupWithWrapAround) {
  GUIsetfocus(obj[5]);
  const struct {
    uint32_t vk;
    int32_t value, focus;
  } steps[] = {{vkDown, 50, 6}, {vkRight, 10, 4}, {vkUp, 50, 6}, {vkLeft, 25, 5}, {vkLeft, 10, 4}};
  for (const auto& s : steps) {
    tap(s.vk);
    EXPECT_EQ(value(kVarLimit), s.value) << s.vk;
    EXPECT_EQ(fw.focus, ca(obj[s.focus])) << s.vk;
    for (int32_t n : {4, 5, 6}) EXPECT_EQ(obj[n]->tabindex > 0, n == s.focus) << s.vk << " " << n;
  }
  // Space chooses the focused button; its hot key chooses another.
  alt('5');
  EXPECT_EQ(value(kVarLimit), 50);
  EXPECT_EQ(fw.focus, ca(obj[6]));
}

TEST_F(Buttons, CheckBoxTogglesOnlyOnAReleaseInside) {
  // Bound to 5: unchecked; one click stores 1, another 0.
  EXPECT_EQ(obj[8]->value, 5);
  click(8);
  EXPECT_EQ(value(kVarOpen), 1);
  click(8);
  EXPECT_EQ(value(kVarOpen), 0);
  clockadvance(kDoubleClickMs + 1);
  moveon(8);
  button(true);
  move(390, 190);
  button(false);
  EXPECT_EQ(value(kVarOpen), 0);
  // Space toggles once; the hot key toggles and focuses.
  GUIsetfocus(obj[8]);
  key(vkSpace, true, ' ');
  key(vkSpace, false);
  EXPECT_EQ(value(kVarOpen), 1);
  GUIsetfocus(obj[1]);
  alt('O');
  EXPECT_EQ(value(kVarOpen), 0);
  EXPECT_EQ(fw.focus, ca(obj[8]));
}

TEST_F(Buttons, DestroyStoresTheValue) {
  obj[8]->value = 1;
  obj[5]->value = 10;
  builtinwords()[kVarOpen] = 7;
  GUIwindestroy(0, 1);
  EXPECT_EQ(value(kVarOpen), 1);
}

TEST_F(Buttons, HotKeyMatchesTheCaptionLetterInEitherCase) {
  uint8_t cap[] = {4, 2, 'a', 'b', 'c'};
  fw.altchar = 'B';
  EXPECT_EQ(GUIkeyaccel(cap), 2);
  fw.altchar = 'C';
  EXPECT_EQ(GUIkeyaccel(cap), 1);
  uint8_t none[] = {4, 0, 'a', 'b', 'c'}, past[] = {2, 5, 'a'};
  EXPECT_EQ(GUIkeyaccel(none), 1);
  EXPECT_EQ(GUIkeyaccel(past), 1);
  EXPECT_EQ(GUIkeyaccel(nullptr), 1);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

using namespace fixture;

// Push buttons raised, pressed, focused and disabled with a bitmap, a
// caption or both; radio buttons and check boxes in their four glyph states.
class ButtonPictures : public Screens {
 protected:
  void SetUp() override {
    pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
    if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
    Screens::SetUp();
    GUIwirecallouts();
    GUIcontrolsinstall();
  }
  void TearDown() override {
    for (int32_t k = 1; k <= kItemKinds; ++k) GUIsetconstructor(k, nullptr);
    Screens::TearDown();
    pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  }
};

TEST_F(ButtonPictures, StatesOfTheThreeClasses) {
  std::map<int32_t, uint32_t> glyphs;
  for (int32_t k = 0; k < 8; ++k)
    glyphs[62 + k] = mod->resource(kHeadPictures, "glyph" + std::to_string(k), picture(13, 13, 2 + k));
  mod->resource(kHeadPrefs, "windowsnt", look(18, glyphs));
  GUIsetlook(0);
  int32_t pic = Module::field(mod->resource(kHeadPictures, "pic", picture(16, 16, 4)));
  int32_t off = Module::field(mod->resource(kHeadPictures, "off", picture(16, 16, 12)));
  std::vector<std::pair<int32_t, Bytes>> c;
  int32_t n = 1;
  // Rows: caption, bitmap, both; columns: raised, pressed, focused, disabled.
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 4; ++col) {
      Button b;
      b.g = {0, 20 + 110 * col, 20 + 40 * row, 96, 28};
      b.frame = 7, b.pressframe = 6;
      if (row != 1) b.caption = mod->caption("Search", 1);
      if (row != 0) b.bitmap = pic, b.offbitmap = off;
      b.enable = col == 3 ? 2 : 1;
      b.tab = n;
      c.push_back({n++, item(pushbutton(b))});
    }
  builtinwords()[30] = 1;
  builtinwords()[31] = 0;
  for (int32_t col = 0; col < 4; ++col) {
    Choice r;
    r.g = {0, 20 + 110 * col, 150, 100, 20};
    r.caption = mod->caption("Radio", 1);
    r.ref = col % 2 ? 30 : 31;
    r.checked = 1;
    r.enable = col >= 2 ? 2 : 1;
    c.push_back({n++, item(radiobutton(r))});
    Choice x = r;
    x.g.y = 180;
    x.caption = mod->caption("Check", 1);
    c.push_back({n++, item(checkbox(x))});
  }
  Window w;
  w.type = 6, w.back = 10, w.g = {0, 0, 0, 640, 480};
  tScreen* win = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, c)), 0, nullptr);
  ASSERT_NE(win, nullptr);
  std::vector<tControl*> o;
  for (tControl* k = ctl(win->child); k; k = ctl(k->next)) o.push_back(k);
  GUIwinredraw(0);
  // Column 2: pressed; column 3: focused.
  for (int32_t row = 0; row < 3; ++row) GUIslot(o[size_t(row * 4 + 1)], slLeftDown);
  GUIcanceltrack();
  GUIsetfocus(nullptr);
  // Only one control holds the focus; the picture shows the mark on three.
  for (int32_t row = 0; row < 3; ++row) o[size_t(row * 4 + 2)]->focusstate = 2;
  GUIwinredraw(0);
  ppump();
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/buttons.png",
                                      "buttons_actual.png");
}

}  // namespace
}  // namespace vendrika
