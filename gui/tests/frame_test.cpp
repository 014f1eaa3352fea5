/*
 * Drives a window's frame with pointer input on a clock the tests advance by hand: hit zones,
 * dragging by the title, resizing with the rubber band, and the title buttons. SetUp stores a
 * look, makes it current and builds window 0 as the parent; open then adds the window under test.
 * The tests place the pointer at window-relative points through move, press and release, which
 * pump messages so that the effects can be read at once from the screen object, wl and the
 * desktop's pixels.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "gui/actions.h"
#include "platform/window.h"

namespace vendrika {
namespace {

using namespace fixture;
using Log = std::vector<std::string>;

// Window 0 and a type-5 window at (100, 100), 300 x 200, under a look whose
// title bar is 18 pixels high with 16 x 14 glyphs.
class Frame : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    std::map<int32_t, uint32_t> glyphs;
    // Each glyph takes two consecutive words of the look, word and word + 1, here with pictures of
    // different colours. The look must be stored before GUIsetlook can use it.
    for (int32_t word : {22, 26, 28, 30, 70, 72, 77}) {
      glyphs[word] = mod->resource(kHeadPictures, "g" + std::to_string(word), picture(16, 14, 1));
      glyphs[word + 1] = mod->resource(kHeadPictures, "p" + std::to_string(word), picture(16, 14, 12));
    }
    mod->resource(kHeadPrefs, "windowsnt", look(18, glyphs));
    GUIsetlook(0);
    Window m;
    m.type = 4;
    m.g = {0, 0, 0, 640, 480};
    main = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(m, {})), 0, nullptr);
    ASSERT_NE(main, nullptr);
  }
  tScreen* open(int32_t when = 0) {
    Window w;
    w.type = 5;
    w.g = {0, 100, 100, 300, 200};
    w.when = when;
    tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, "w" + std::to_string(count++), screen(w, {})), 0, main);
    EXPECT_NE(s, nullptr);
    GUIwinactivate(s->window, 1);
    GUIwinredraw(s->window);
    ppump();
    return s;
  }
  // Pointer input at a point of window s.
  void move(tScreen* s, int32_t x, int32_t y) {
    // The window's place is read anew on each call, so after a drag the same x and y mean another
    // point of the desktop.
    const tWindowEntry& e = wl.entry[s->window];
    pinputmove(e.x + x, e.y + y);
    ppump();
  }
  // Presses are kept apart in time, so none makes a double click.
  void press(tScreen* s, int32_t x, int32_t y) {
    clockadvance(kDoubleClickMs + 1);
    move(s, x, y);
    pinputbutton(0, true);
    ppump();
  }
  void release() {
    pinputbutton(0, false);
    ppump();
  }
  tScreen* main = nullptr;
  int count = 0;
};

TEST_F(Frame, ZoneTable) {
  tScreen* s = open();
  int32_t ty = s->TitleTop + 8;
  struct Case {
    int32_t x, y, zone;
  };
  // Corners win over edges and reach along them: (290, 1), 10 pixels from the right side, is
  // already corner 7, while (150, 1) is the plain top edge 4.
  const Case cases[] = {
      {1, 100, 3},   {150, 1, 4},   {298, 100, 5},  {150, 198, 6},  {290, 1, 7},   {1, 1, 8},
      {298, 190, 9}, {1, 190, 10},  {150, ty, 2},   {150, 100, 1},  {s->SysBoxLeft, ty, 11},
      {s->MinLeft, ty, 12}, {s->MaxRight, ty, 13}, {s->CloseLeft + 1, ty, 14}, {s->RollLeft, ty, 15},
  };
  for (const Case& c : cases) EXPECT_EQ(GUIframehittest(s, c.x, c.y), c.zone) << c.x << "," << c.y;
  // Rolled up or maximised: no border zones.
  s->WinState = wsRolled;
  EXPECT_EQ(GUIframehittest(s, 1, 100), 1);
  s->WinState = wsNormal;
  // The title parts lie right to left: close, maximise, minimise, then the
  // roll-up button a glyph's width further.
  EXPECT_EQ(s->CloseRight, 300 - 1 - s->border);
  EXPECT_LT(s->MaxRight, s->CloseLeft);
  EXPECT_LT(s->MinRight, s->MaxLeft);
  EXPECT_EQ(s->RollRight, s->MinLeft - 1 - 16);
}

TEST_F(Frame, TitleDragStepsAtMostOncePer100Ms) {
  tScreen* s = open();
  int32_t x0 = wl.entry[s->window].x;
  press(s, 150, s->TitleTop + 8);
  move(s, 180, s->TitleTop + 8);
  clockadvance(60);
  ppump();
  EXPECT_EQ(wl.entry[s->window].x, x0);
  // 60 + 40 ms make up the first 100, so the window now takes the whole distance in one step, 180
  // - 150 = 30. The later move to 160 is measured from the new place and adds only 10.
  clockadvance(40);
  ppump();
  EXPECT_EQ(wl.entry[s->window].x, x0 + 30);
  // The window now lies under the pointer again; a further move waits for
  // the next step.
  move(s, 160, s->TitleTop + 8);
  clockadvance(99);
  ppump();
  EXPECT_EQ(wl.entry[s->window].x, x0 + 30);
  clockadvance(1);
  ppump();
  EXPECT_EQ(wl.entry[s->window].x, x0 + 40);
  release();
  clockadvance(500);
  ppump();
  EXPECT_EQ(wl.entry[s->window].x, x0 + 40);
}

TEST_F(Frame, RubberBandLeavesTheDesktopAsItWas) {
  tScreen* s = open();
  std::vector<uint32_t> before(desktoppixels(), desktoppixels() + desktopwidth() * desktopheight());
  press(s, 298, 100);
  move(s, 340, 100);
  EXPECT_NE(wl.bandshown, 0);
  // Going back to the starting point before the release makes the change in width 0, so the band
  // must vanish without a trace and the width stay 300.
  move(s, 298, 100);
  release();
  ppump();
  EXPECT_EQ(wl.bandshown, 0);
  EXPECT_EQ(s->fullw, 300);
  std::vector<uint32_t> after(desktoppixels(), desktoppixels() + desktopwidth() * desktopheight());
  EXPECT_TRUE(before == after);
  // Released further right, the window grows by the distance.
  press(s, 298, 100);
  move(s, 338, 100);
  release();
  EXPECT_EQ(s->fullw, 340);
}

TEST_F(Frame, TitleButtonActsOnlyWhenReleasedOnIt) {
  tScreen* s = open();
  // The number is kept because the last release destroys the window, after which s must not be
  // used.
  int32_t n = s->window;
  int32_t ty = s->TitleTop + 8;
  press(s, s->CloseLeft + 2, ty);
  move(s, 150, ty);
  release();
  EXPECT_EQ(GUIwinobj(n), s);
  press(s, s->CloseLeft + 2, ty);
  move(s, 150, ty);
  move(s, s->CloseLeft + 2, ty);
  release();
  EXPECT_EQ(GUIwinobj(n), nullptr);
}

TEST_F(Frame, CloseButtonHandsTheRequestToWhenEventThree) {
  int32_t when = mod->actions(When{}.on(3, acttext(7, "closing")).end());
  tScreen* s = open(when);
  int32_t n = s->window;
  press(s, s->CloseLeft + 2, s->TitleTop + 8);
  release();
  EXPECT_EQ(fake::log, (Log{"0:closing"}));
  // With event 3 present the close button only runs its actions, and the window stays open unless
  // they close it.
  EXPECT_EQ(GUIwinobj(n), s);
}

TEST_F(Frame, RollUpAndMaximiseButtons) {
  tScreen* s = open();
  int32_t ty = s->TitleTop + 8;
  press(s, s->RollLeft + 2, ty);
  release();
  EXPECT_EQ(s->fullh, kRolledHeight);
  press(s, s->RollLeft + 2, ty);
  release();
  EXPECT_EQ(s->fullh, 200);
  press(s, s->MaxLeft + 2, ty);
  release();
  EXPECT_EQ(s->WinState, wsMax);
  EXPECT_EQ(s->fullw, desktopwidth());
  // MaxLeft is read again here: the window is now as wide as the desktop, and its buttons have
  // moved with the right edge.
  press(s, s->MaxLeft + 2, ty);
  release();
  EXPECT_EQ(s->WinState, wsNormal);
  EXPECT_EQ(s->fullw, 300);
}

}  // namespace
}  // namespace vendrika
