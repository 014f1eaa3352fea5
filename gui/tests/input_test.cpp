#include <gtest/gtest.h>

#include "fixture.h"
#include "gui/actions.h"
#include "mockclass.h"
#include "platform/window.h"

namespace vendrika {
namespace {

using namespace fixture;

// Window 0 with mock controls 1 (10,10 50x20), 2 (100,10 50x20) and 3
// (10,100 50x20), tab indexes 1, 3, 5.
class Input : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    mock::install({9});
    Window w;
    w.type = 4;
    w.g = {0, 0, 0, 400, 300};
    std::vector<std::pair<int32_t, Bytes>> controls;
    const int32_t geo[3][3] = {{10, 10, 1}, {100, 10, 3}, {10, 100, 5}};
    for (int i = 0; i < 3; ++i) {
      Bytes b = body(9, {0, geo[i][0], geo[i][1], 50, 20}, 33);
      b[11] = uint8_t(geo[i][2]);
      controls.push_back({i + 1, item(b)});
    }
    win = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, controls)), 0, nullptr);
    ASSERT_NE(win, nullptr);
    ASSERT_EQ(win->window, 0);
    for (tControl* c = ctl(win->child); c; c = ctl(c->next)) obj[c->number] = c;
    mock::log.clear();
  }
  void TearDown() override {
    mock::uninstall();
    Screens::TearDown();
  }
  // Sends an event at a point of window 0 (client coordinates).
  int32_t at(int32_t x, int32_t y, int32_t event) {
    wndwords.pointerx = x, wndwords.pointery = y;
    return GUIinputevent(0, event);
  }
  // Client point inside control n.
  int32_t in(int32_t n, int32_t event) { return at(obj[n]->left + 2, obj[n]->top + 2, event); }
  tScreen* win = nullptr;
  tControl* obj[4] = {};
};

using Log = std::vector<std::string>;

TEST_F(Input, PressTrackOutsideRelease) {
  mock::answers[{1, slTrackLeftUp}] = -1;
  in(1, evLeftDown);
  EXPECT_EQ(fw.tracking, ca(obj[1]));
  at(390, 290, evMove);  // far outside the control
  at(390, 290, evLeftUp);
  EXPECT_EQ(mock::log, (Log{"1:2", "1:1", "1:4"}));
  EXPECT_EQ(fw.tracking, 0u);
}

TEST_F(Input, PressAnsweredMinusTenGoesToTheObjectUnderThePointer) {
  in(1, evLeftDown);
  mock::answers[{1, slTrackLeftDown}] = -10;
  mock::log.clear();
  in(2, evLeftDown);
  EXPECT_EQ(mock::log, (Log{"1:3", "2:2"}));
  // A press on the object that tracks offers it the focus.
  mock::log.clear();
  in(2, evLeftDown);
  EXPECT_EQ(mock::log, (Log{"2:3", "2:15", "1:22", "2:21"}));
  EXPECT_EQ(fw.focus, ca(obj[2]));
  EXPECT_EQ(fw.tracking, ca(obj[2]));
}

TEST_F(Input, MoveThatEndsTrackingIsAHover) {
  in(1, evLeftDown);
  mock::answers[{1, slTrackMove}] = -1;
  mock::answers[{2, slHover}] = -1;
  mock::log.clear();
  in(2, evMove);
  EXPECT_EQ(mock::log, (Log{"1:1", "2:0"}));
  EXPECT_EQ(fw.hovered, ca(obj[2]));
  EXPECT_EQ(fw.tracking, 0u);
}

TEST_F(Input, SpaceHeldKeepsTheHover) {
  mock::answers[{1, slHover}] = -1;
  mock::answers[{2, slHover}] = -1;
  in(1, evMove);
  wndwords.space = 2;
  in(2, evMove);
  wndwords.space = 1;
  EXPECT_EQ(mock::log, (Log{"1:0"}));
  EXPECT_EQ(fw.hovered, ca(obj[1]));
}

TEST_F(Input, ModalWindowBeepsAtAPressElsewhere) {
  Window d;
  d.type = 3;
  d.modal = 1;
  d.g = {0, 50, 50, 200, 100};
  tScreen* modal = GUIscreenbuild(mod->resource(kHeadScreens, "dialog", screen(d, {})), 0, win);
  ASSERT_NE(modal, nullptr);
  ASSERT_NE(modal->window, 0);
  GUIwinactivate(modal->window, 1);
  ASSERT_EQ(wl.active, modal->window);
  int beeps = pbeepcount();
  mock::log.clear();
  EXPECT_EQ(in(1, evLeftDown), 0);
  EXPECT_EQ(pbeepcount(), beeps + 1);
  EXPECT_TRUE(mock::log.empty());
  EXPECT_EQ(wl.active, modal->window);
}

TEST_F(Input, FocusVetoAndRefusal) {
  ASSERT_EQ(GUIsetfocus(obj[1]), 0);
  mock::answers[{1, slFocusOut}] = -5;
  EXPECT_EQ(GUIsetfocus(obj[2]), -5);
  EXPECT_EQ(fw.focus, ca(obj[1]));
  EXPECT_EQ(obj[1]->focusstate, 2);
  mock::answers.erase({1, slFocusOut});
  // A refusal of the focus-in gives the old focus its focus-in again; the
  // focus object still moves.
  mock::answers[{2, slFocusIn}] = -1;
  mock::log.clear();
  EXPECT_EQ(GUIsetfocus(obj[2]), 0);
  EXPECT_EQ(mock::log, (Log{"1:22", "2:21", "1:21"}));
  EXPECT_EQ(fw.focus, ca(obj[2]));
  EXPECT_EQ(obj[2]->focusstate, 1);
}

TEST_F(Input, TabOrderWrapsBothWays) {
  // The window's focus field starts at the smallest tab index.
  EXPECT_EQ(win->FocusField, ca(obj[1]));
  GUInextfld(0);
  EXPECT_EQ(fw.focus, ca(obj[2]));
  GUInextfld(0);
  EXPECT_EQ(fw.focus, ca(obj[3]));
  GUInextfld(0);
  EXPECT_EQ(fw.focus, ca(obj[1]));
  GUIprevfld(0);
  EXPECT_EQ(fw.focus, ca(obj[3]));
  GUIprevfld(0);
  EXPECT_EQ(fw.focus, ca(obj[2]));
}

TEST_F(Input, EveryCandidateRefusingEndsAfterOnePass) {
  for (int n = 1; n <= 3; ++n) mock::answers[{n, slCanFocus}] = -1;
  GUIsetfocus(nullptr);
  mock::log.clear();
  EXPECT_EQ(GUInextfld(0), 0);
  EXPECT_EQ(GUIprevfld(0), 0);
  EXPECT_EQ(fw.focus, 0u);
  EXPECT_EQ(mock::log.size(), 6u);
}

TEST_F(Input, KeyGoesToTheFocusAndANegativeAnswerIsReturned) {
  GUIsetfocus(obj[2]);
  mock::log.clear();
  EXPECT_EQ(GUIinputevent(0, evKey), 0);
  mock::answers[{2, slKey}] = -2;
  EXPECT_EQ(GUIinputevent(0, evKey), -2);
  EXPECT_EQ(mock::log, (Log{"2:16", "2:16"}));
}

TEST_F(Input, AnAnswerRunsItsActionAtTheObjectsLevel) {
  int32_t p = mod->actions(acttext(7, "clicked"));
  in(1, evLeftDown);
  mock::answers[{1, slTrackLeftUp}] = p;
  EXPECT_EQ(in(1, evLeftUp), 0);
  EXPECT_EQ(fake::log, (Log{"0:clicked"}));
  // An action that quits makes the event answer 1.
  p = mod->actions(act(2));
  mock::answers[{1, slTrackLeftUp}] = p;
  in(1, evLeftDown);
  EXPECT_EQ(in(1, evLeftUp), 1);
}

TEST_F(Input, RealInputReachesTheSlotsThroughTheWindowProcedure) {
  wndcallouts.inputevent = [](int32_t w, int32_t e) { GUIinputevent(w, e); };
  wndcallouts.closereq = GUIwinclosereq;
  pinputmove(obj[1]->left + 3, obj[1]->top + 3);
  pinputbutton(0, true);
  pinputbutton(0, false);
  ppump();
  GUIsetfocus(obj[3]);
  pinputkey('A', true, 'a');
  pinputkey('A', false);
  ppump();
  // The hover answered 0, so the object tracks from then on: the press is
  // its slot 3.
  EXPECT_EQ(mock::log, (Log{"1:0", "1:3", "1:4", "1:22", "3:21", "3:16"}));
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(Input, HelpAltAndUserMessagesGoPastTheFocus) {
  // Help: from the focus up through its parents to the first positive answer.
  int32_t p = mod->actions(acttext(7, "help"));
  GUIsetfocus(obj[2]);
  mock::answers[{2, slHelp}] = -1;
  mock::log.clear();
  GUIhelpkey(0);
  EXPECT_EQ(mock::log, (Log{"2:25"}));
  mock::answers[{2, slHelp}] = p;
  GUIhelpkey(0);
  EXPECT_EQ(fake::log, (Log{"0:help"}));
  // Alt+letter: the children's hot-key slots in order until one answers.
  mock::answers[{1, slHotKey}] = -1;
  mock::log.clear();
  wndwords.alt = 2;
  wndwords.keycode = 'b';
  EXPECT_EQ(GUIinputevent(0, evKey), 0);
  wndwords.alt = 1;
  EXPECT_EQ(mock::log, (Log{"1:17", "2:17"}));
  EXPECT_EQ(fw.altchar, 'B');
  // User messages reach the first message-hook child that takes them.
  EXPECT_EQ(GUIusermsg(0), -1);
  obj[3]->type = 21;
  mock::answers[{3, slCommand}] = 0;
  mock::log.clear();
  EXPECT_EQ(GUIusermsg(0), 0);
  EXPECT_EQ(mock::log, (Log{"3:24"}));
}

}  // namespace
}  // namespace vendrika
