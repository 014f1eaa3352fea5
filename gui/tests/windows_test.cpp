/*
 * Opens small screens, drives them through the window calls, action lists and posted messages, and
 * checks what becomes of the window list, the pixels and the message queue. Window 0 is the screen
 * opened first, without a parent, and closing it ends the program, which shows as ppump()
 * returning false. Mock controls write to a shared log, so the order in which windows die can be
 * read from the positions of their entries. Tests clear that log just before the step they
 * examine.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "gui/actions.h"
#include "mockclass.h"
#include "platform/window.h"

namespace vendrika {
namespace {

using namespace fixture;
using Log = std::vector<std::string>;

class Windows : public Screens {
 protected:
  // The mock class must exist before open() builds a control of class 9. Screens::SetUp comes
  // first, and TearDown undoes the steps in reverse.
  void SetUp() override {
    Screens::SetUp();
    mock::install({9});
    GUIwirecallouts();
  }
  void TearDown() override {
    mock::uninstall();
    Screens::TearDown();
  }
  // Opens a screen with one mock control numbered control (0: none).
  tScreen* open(const std::string& name, Window w, tControl* parent, int32_t control = 0) {
    std::vector<std::pair<int32_t, Bytes>> cs;
    if (control) cs.push_back({control, item(body(9, {0, 5, 5, 20, 10}, 33))});
    tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, name, screen(w, cs)), 0, parent);
    EXPECT_NE(s, nullptr) << name;
    return s;
  }
  tScreen* main(int32_t control = 0) {
    Window w;
    w.type = 4;
    w.g = {0, 0, 0, 640, 480};
    return open("main", w, nullptr, control);
  }
  static Window typed(int32_t type, int32_t x = 40, int32_t y = 40, int32_t wd = 300, int32_t h = 200) {
    Window w;
    w.type = type;
    w.g = {0, x, y, wd, h};
    return w;
  }
  // Position in the mock log of the entry "number:23" that a control writes when it is destroyed,
  // or -1 when there is none. A smaller position means destroyed earlier.
  static int32_t destroyed(int32_t number) {
    auto it = std::find(mock::log.begin(), mock::log.end(), std::to_string(number) + ":23");
    return it == mock::log.end() ? -1 : int32_t(it - mock::log.begin());
  }
};

TEST_F(Windows, ClosingWindowZeroClosesTheOthersFirst) {
  tScreen* m = main(1);
  tScreen* a = open("a", typed(3), m, 2);
  tScreen* b = open("b", typed(3, 80, 80), m, 3);
  int32_t an = a->window;
  GUIwinactivate(an, 1);
  GUIwinactivate(b->window, 1);
  // An entry left in the z-order without an object is passed over.
  int32_t stray = 77;
  // Links entry 77 in as the new front of the z-order, with the old front behind it. It has no
  // screen object, so the closing loop meets it before any real window.
  wl.entry[stray].znext = wl.zhead;
  wl.entry[stray].inz = true;
  wl.zhead = stray;
  mock::log.clear();
  GUIwinclose(0, 1);
  ASSERT_GE(destroyed(1), 0);
  EXPECT_LT(destroyed(2), destroyed(1));
  EXPECT_LT(destroyed(3), destroyed(1));
  EXPECT_FALSE(ppump());  // quit was posted
  EXPECT_EQ(GUIwinobj(0), nullptr);
  EXPECT_EQ(GUIwinobj(an), nullptr);
}

// With a and window 0 in the list, closing a makes window 0 both active and front. The program
// goes on, because only closing window 0 posts the quit.
TEST_F(Windows, ClosingAWindowActivatesTheFrontOne) {
  tScreen* m = main();
  tScreen* a = open("a", typed(3), m);
  int32_t an = a->window;
  GUIwinactivate(an, 1);
  EXPECT_EQ(wl.active, an);
  GUIwinclose(an, 1);
  EXPECT_EQ(wl.active, 0);
  EXPECT_EQ(wl.zhead, 0);
  EXPECT_TRUE(ppump());
}

TEST_F(Windows, ResizeMoveAndRollUpKeepTheirLimits) {
  tScreen* m = main();
  tScreen* a = open("a", typed(4, 40, 40, 300, 200), m);
  int32_t n = a->window;
  // The window is 300 wide and is asked to lose 200, but the width stops at 125. The result is the
  // part really applied: 300 - 125 = 175.
  EXPECT_EQ(GUIwinresizew(n, 200, 5), 175);
  EXPECT_EQ(a->fullw, 125);
  // A window kept inside its parent keeps 50 pixels inside when moved far left.
  Window in = typed(4, 40, 40, 200, 100);
  in.kind = 2;
  tScreen* k = open("inside", in, m);
  ASSERT_TRUE(k->WinFlags & wfInside);
  GUIwinmove(k->window, -1000, 0);
  // With a full width of 200 the left edge stops at 50 - 200 = -150, so the right 50 pixels stay
  // within the parent.
  EXPECT_EQ(wl.entry[k->window].x + k->left, 50 - k->fullw);
  // Rolling up leaves 26 pixels; rolling down gives the height back.
  GUIwinrollup(n);
  EXPECT_EQ(a->fullh, 26);
  EXPECT_EQ(a->WinState, wsRolled);
  GUIwinrollup(n);
  EXPECT_EQ(a->fullh, 200);
  EXPECT_EQ(a->WinState, wsNormal);
}

TEST_F(Windows, TitlePartsByTypeAttributeAndModal) {
  struct Case {
    const char* what;
    int32_t type;
    bool fixed, modal;
    int32_t buttons, flags;
  };
  // Type 4 adds the minimise, maximise and system buttons to what type 3 has, and type 5 adds
  // roll-up. A fixed size takes away the maximise button and the border flag; a modal window loses
  // only the minimise button.
  const Case cases[] = {
      {"type 3", 3, false, false, tbClose | tbCaption, wfTitle},
      {"type 4", 4, false, false, tbMin | tbMax | tbSys | tbClose | tbCaption, wfTitle | wfBorder},
      {"type 5", 5, false, false, tbMin | tbMax | tbSys | tbClose | tbRoll | tbCaption, wfTitle | wfBorder | wfType5},
      {"fixed size", 5, true, false, tbMin | tbSys | tbClose | tbRoll | tbCaption, wfTitle | wfType5},
      {"modal", 4, false, true, tbMax | tbSys | tbClose | tbCaption, wfTitle | wfBorder | wfModal},
  };
  tScreen* m = main();
  int i = 0;
  for (const Case& c : cases) {
    Window w = typed(c.type);
    w.fixedsize = c.fixed;
    w.modal = c.modal;
    tScreen* s = open("t" + std::to_string(i++), w, m);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->TitleButtons, c.buttons) << c.what;
    EXPECT_EQ(s->WinFlags, c.flags) << c.what;
  }
}

TEST_F(Windows, CentringAndSizesRelativeToTheWorkArea) {
  // A position of -1 asks for centring, each axis by itself: in a work area 800 wide, a window of
  // 200 starts at 300. A negative width is taken off the work area instead, so -20 gives 780.
  tScreen* c = open("centred", typed(3, -1, -1, 200, 100), nullptr);
  int32_t ww, wh;
  GUIworkarea(&ww, &wh);
  EXPECT_EQ(wl.entry[0].x, (ww - 200) / 2);
  EXPECT_EQ(wl.entry[0].y, (wh - 100) / 2);
  GUIscreenreset();
  tScreen* r = open("narrow", typed(3, 0, 0, -20, 100), nullptr);
  EXPECT_EQ(r->fullw, ww - 20);
  (void)c;
}

TEST_F(Windows, BackgroundSeventeenIsNotFilled) {
  Window w = typed(1, 0, 0, 100, 100);
  w.type = 3;
  w.back = 17;
  w.frame = 2;
  tScreen* m = main();
  GUIbeginpaint(0);
  // The colour must be on the desktop before the window opens, because the test later looks for it
  // through the unfilled interior. The corner pixel belongs to the frame and has the frame's own
  // colour.
  GUIfillrect(0, 0, 640, 480, 12);
  GUIendpaint();
  tScreen* s = open("clear", w, m);
  GUIwinredraw(s->window);
  int x = 0, y = 0;
  pwclienttoscreen(GUIhwnd(s->window), x, y);
  const uint32_t* px = desktoppixels();
  // Inside the frame the window shows what the desktop had there.
  EXPECT_EQ(px[size_t((y + 50) * desktopwidth() + x + 50)], GUIpalette(12));
  EXPECT_EQ(px[size_t(y * desktopwidth() + x)], GUIpalette(1));
}

// A when list that handles the request decides the outcome: here it only shows a text, so the
// window stays. Without a list the request closes the window.
TEST_F(Windows, ResultOfCloseRequestDependsOnTheWhenList) {
  tScreen* m = main();
  int32_t when = mod->actions(When{}.on(3, acttext(7, "bye")).end());
  Window w = typed(3);
  w.when = when;
  tScreen* a = open("asks", w, m);
  int32_t an = a->window;
  GUIwinclosereq(an);
  EXPECT_EQ(fake::log, (Log{"0:bye"}));
  EXPECT_EQ(GUIwinobj(an), a);
  tScreen* b = open("plain", typed(3), m);
  int32_t bn = b->window;
  GUIwinclosereq(bn);
  EXPECT_EQ(GUIwinobj(bn), nullptr);
  // A close posted to the native window reaches the request too.
  ppost(GUIhwnd(an), 16);
  ppump();
  EXPECT_EQ(fake::log, (Log{"0:bye", "0:bye"}));
}

TEST_F(Windows, FrameStylesDrawTheirBorders) {
  main();
  for (int32_t style = 0; style <= 15; ++style) {
    GUIbeginpaint(0);
    EXPECT_EQ(GUIdrawframe(10, 10, 60, 40, style), GUIbordwidth(style)) << style;
    GUIendpaint();
    // The span from 10 to 60 counts both ends, hence 51. A border of 2 on either side leaves 47.
    // Style 13 takes one pixel off each side, whatever GUIbordwidth answers for it.
    EXPECT_EQ(wl.inner[4], 51 - 2 * (style == 13 ? 1 : GUIbordwidth(style))) << style;
  }
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// The message loop turns the request into an ordinary close of window 0 and then returns. The
// request is used up by then, and the child's control is destroyed before the main window's.
TEST_F(Windows, TerminationRequestShutsDownAsClosingWindowZero) {
  tScreen* m = main(1);
  tScreen* a = open("a", typed(3), m, 2);
  GUIwinactivate(a->window, 1);
  mock::log.clear();
  pinterrupt();
  messageloop();
  EXPECT_FALSE(pinterrupted());
  EXPECT_EQ(GUIwinobj(0), nullptr);
  EXPECT_LT(destroyed(2), destroyed(1));
  EXPECT_FALSE(ppump());
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(Windows, ActionsOpenAndCloseWindows) {
  tScreen* m = main();
  Window w = typed(3);
  uint32_t h = mod->resource(kHeadScreens, "child", screen(w, {}));
  int32_t open = mod->actions(act16(0, Module::field(h)));
  fw.curentry = 0;
  // The result is the index of the next action. The open action takes three words, hence open + 3,
  // while the close action below is a single word.
  EXPECT_EQ(GUIrunaction(open, 0), open + 3);
  tScreen* c = GUIwinobj(wl.zhead);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c, m);
  int32_t cn = c->window;
  // Close (5) and cancel (6) close the current window; for window 0 they
  // quit and answer 0.
  fw.curentry = cn;
  int32_t close = mod->actions(act(5));
  EXPECT_EQ(GUIrunaction(close, 0), close + 1);
  EXPECT_EQ(GUIwinobj(cn), nullptr);
  EXPECT_TRUE(ppump());
  fw.curentry = 0;
  int32_t cancel = mod->actions(act(6));
  EXPECT_EQ(GUIrunaction(cancel, 0), 0);
  EXPECT_FALSE(ppump());
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// Leaving the application sets the active window to -1. Coming back activates the modal window
// with one beep. While layoutbusy is 2 a change is ignored, so the modal window stays active.
TEST_F(Windows, ApplicationActivationComesBackToTheModalWindow) {
  tScreen* m = main();
  Window d = typed(3);
  d.modal = 1;
  tScreen* modal = open("modal", d, m);
  GUIwinactivate(modal->window, 1);
  GUIappactivate(0, 0);
  EXPECT_EQ(wl.active, -1);
  int beeps = pbeepcount();
  GUIappactivate(0, 1);
  EXPECT_EQ(pbeepcount(), beeps + 1);
  EXPECT_EQ(wl.active, modal->window);
  // The same state twice changes nothing; nor does a build under way.
  GUIappactivate(0, 1);
  EXPECT_EQ(pbeepcount(), beeps + 1);
  build.layoutbusy = 2;
  GUIappactivate(0, 0);
  EXPECT_EQ(wl.active, modal->window);
  build.layoutbusy = 1;
}

}  // namespace
}  // namespace vendrika
