#include <gtest/gtest.h>

#include "compiler/lexer.h"
#include "fixture.h"
#include "gui/cmdwin.h"
#include "gui/controls.h"
#include "platform/window.h"
#include "textui/textwin.h"

namespace vendrika {
namespace {

using namespace fixture;
using Log = std::vector<std::string>;

// Window 0, and "scrnkalvirocmd" as a titled window of the size given.
class CmdWindows : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIcmdreset();
    GUIwirecallouts();
    GUIinstallsessionhooks();
    Window m;
    m.type = 4;
    m.g = {0, 0, 0, 640, 480};
    main = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(m, {})), 0, nullptr);
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    GUIcmdreset();
    Screens::TearDown();
  }
  void cmdscreen(int32_t x, int32_t y, int32_t w, int32_t h) {
    Window c;
    c.type = 3;
    c.g = {0, x, y, w, h};
    mod->resource(kHeadScreens, "scrnkalvirocmd", screen(c, {}));
  }
  tSession* open(const char* name) {
    setmsg(0);
    sessionopen(namecode(name, int32_t(std::strlen(name))), 0);
    EXPECT_EQ(msg(), 0);
    return sessions.current;
  }
  // A click at the middle of a session's command window.
  void click(tSession* s) {
    tControl* o = GUIcmdobject(s);
    ASSERT_NE(o, nullptr);
    int x = (o->left + o->right) / 2, y = (o->top + o->bottom) / 2;
    pwclienttoscreen(GUIhwnd(o->window), x, y);
    clockadvance(kDoubleClickMs + 1);
    pinputmove(x, y);
    pinputbutton(0, true);
    pinputbutton(0, false);
    ppump();
  }
  tScreen* main = nullptr;
};

TEST_F(CmdWindows, ConsoleFillsTheObjectUpTo132By60) {
  cmdscreen(10, 10, 300, 200);
  tSession* a = open("a");
  ASSERT_NE(a->screen, 0);
  tControl* o = GUIcmdobject(a);
  ASSERT_NE(o, nullptr);
  tConsole& c = a->state->console;
  EXPECT_EQ(c.consolewin.right + 1, (o->fullw - 1) / c.cellw);
  EXPECT_EQ(c.consolewin.bottom + 1, (o->fullh - 1) / c.cellh);
  Window big;
  big.type = 3;
  big.g = {0, 0, 0, 4000, 3000};
  mod->resource(kHeadScreens, "scrnkalvirocmd", screen(big, {}));
  tSession* b = open("b");
  // Cells past 255 would have wrapped; the console stops at 132 x 60.
  EXPECT_EQ(b->state->console.consolewin.right, 131);
  EXPECT_EQ(b->state->console.consolewin.bottom, 59);
}

TEST_F(CmdWindows, AClickMakesItsSessionCurrent) {
  cmdscreen(10, 10, 300, 200);
  tSession* a = open("a");
  cmdscreen(320, 10, 300, 200);
  tSession* b = open("b");
  ASSERT_EQ(sessions.current, b);
  ASSERT_NE(a->screen, b->screen);
  click(a);
  EXPECT_EQ(sessions.current, a);
  EXPECT_EQ(fw.focus, ca(GUIcmdobject(a)));
  click(b);
  EXPECT_EQ(sessions.current, b);
}

TEST_F(CmdWindows, AKeyIsDeliveredAsOftenAsItRepeats) {
  cmdscreen(10, 10, 300, 200);
  tSession* a = open("a");
  click(a);
  fake::events.clear();
  pinputkey('X', true, 'x', 3);
  pinputkey('X', false);
  ppump();
  EXPECT_EQ(fake::events, (std::vector<int32_t>{256 + 'x', 256 + 'x', 256 + 'x'}));
}

// A session that keeps the focus while another window is active (a
// statement it ran from that window's menu) leaves that window its Alt
// letters; in its own active window an Alt letter is its editor's command.
TEST_F(CmdWindows, AltLettersGoToTheActiveWindowsMenuBar) {
  GUIcontrolsinstall();
  MenuEntry file;
  file.text = "File", file.hot = 1;
  MenuEntry item;
  item.text = "Open", item.hot = 1, item.when = mod->actions(When{}.on(1, acttext(7, "open")).end());
  file.kids = {item};
  uint32_t menu = mod->resource(kHeadPulldowns, "bar", pulldown({file}));
  Window w;
  w.type = 5;
  w.g = {0, 200, 250, 300, 150};
  w.menu = Module::field(menu);
  tScreen* withbar = GUIscreenbuild(mod->resource(kHeadScreens, "withbar", screen(w, {})), 0, nullptr);
  ASSERT_NE(withbar, nullptr);
  tControl* bar = ctl(withbar->Menu);
  ASSERT_NE(bar, nullptr);
  cmdscreen(10, 10, 300, 200);
  tSession* a = open("a");
  click(a);
  tControl* console = GUIcmdobject(a);
  auto alt = [](uint32_t c) {
    pinputkey(vkMenu, true);
    pinputkey(c - 32, true, c);
    pinputkey(c - 32, false);
    pinputkey(vkMenu, false);
    ppump();
  };
  // Its own window active: the session takes the letter.
  fake::events.clear();
  alt('f');
  EXPECT_EQ(GUImenutitle(bar), -1);
  EXPECT_EQ(fake::events.size(), 1u);
  // The window with the bar active, the focus still the session's.
  GUIwinactivate(withbar->window, 1);
  fw.focus = ca(console);
  fake::events.clear();
  alt('f');
  EXPECT_EQ(GUImenutitle(bar), 0);
  EXPECT_TRUE(fake::events.empty());
  for (int32_t k = 1; k <= kItemKinds; ++k) GUIsetconstructor(k, nullptr);
  menubarctor = nullptr;
}

TEST_F(CmdWindows, ClosingTheWindowClosesTheSessionAndSendingBackSurvivesIt) {
  cmdscreen(10, 10, 300, 200);
  tSession* a = open("a");
  int32_t win = a->screen;
  // The main session's program closes the command window it was sent from.
  static int32_t closing = 0;
  closing = win;
  cmdloophooks.run = [](int32_t event) {
    fake::run(event);
    if (event == kEventEnter && sessions.current == &sessions.main && closing) {
      int32_t w = closing;
      closing = 0;
      GUIwinclose(w, 1);
    }
  };
  sendtosession(0, "shut", 4);
  EXPECT_EQ(GUIwinobj(win), nullptr);
  EXPECT_EQ(sessions.current, &sessions.main);
  for (int32_t i = 0; i < sessions.count; ++i) EXPECT_EQ(sessions.table[i], nullptr);
  EXPECT_EQ(fake::log.back(), "0:shut");
}

// A line sent to the main session from a command window may close a window
// over that command window (a screen's OK); the repaint that follows paints
// the command window but leaves the main session current, so the rest of
// its run never goes on with the command window's state.
TEST_F(CmdWindows, ARepaintWhileTheMainSessionRunsLeavesItCurrent) {
  cmdscreen(10, 10, 300, 200);
  tSession* a = open("a");
  ASSERT_EQ(sessions.current, a);
  static tControl* shown = nullptr;
  static std::vector<tSession*> seen;
  shown = GUIcmdobject(a);
  ASSERT_NE(shown, nullptr);
  seen.clear();
  cmdloophooks.run = [](int32_t event) {
    fake::run(event);
    if (event == kEventEnter && sessions.current == &sessions.main) {
      // The uncovered command window is painted.
      GUIslot(shown, slPaint);
    }
    seen.push_back(sessions.current);
  };
  sendtosession(0, "selok", 5);
  ASSERT_FALSE(seen.empty());
  for (tSession* s : seen) EXPECT_EQ(s, &sessions.main);
  EXPECT_EQ(sessions.current, a);
  EXPECT_EQ(fake::log.back(), "0:selok");
}

// What the display shows of a console, row by row.
std::string shownplane(const tConsole& c) {
  std::string all;
  for (int32_t r = 0; r <= c.consolewin.bottom; ++r) {
    for (int32_t col = 0; col <= c.consolewin.right; ++col) {
      char ch = char(c.plane[size_t(r) * kScreenCols + col] & 255);
      all += ch ? ch : ' ';
    }
    all += '\n';
  }
  return all;
}

TEST_F(CmdWindows, LinesARunPrintsFromItsFileAreDrawnOnceTheKeyIsDone) {
  cmdscreen(10, 10, 300, 200);
  tSession* a = open("a");
  click(a);
  // Enter runs a program read from a file: its lines reach the cells only
  // while the file is read.
  cmdloophooks.run = [](int32_t event) {
    fake::run(event);
    if (event != kEventEnter) return;
    workstate().inputmode = 1;
    tTextWin& w = activeconsole().curtextwin;
    for (char c : std::string("Yearly sums")) winputch(uint8_t(c), 1, w);
    winnewline(w);
    workstate().inputmode = 0;
  };
  tConsole& c = a->state->console;
  ASSERT_EQ(shownplane(c).find("Yearly sums"), std::string::npos);
  pinputkey(vkReturn, true, '\r');
  pinputkey(vkReturn, false);
  ppump();
  EXPECT_NE(shownplane(c).find("Yearly sums"), std::string::npos) << shownplane(c);
  EXPECT_EQ(c.unpainted, 0);
  // A key whose statement draws nothing in line mode repaints nothing.
  c.plane.assign(c.plane.size(), 0);
  pinputkey('X', true, 'x');
  pinputkey('X', false);
  ppump();
  EXPECT_EQ(shownplane(c).find("Yearly sums"), std::string::npos);
}

}  // namespace
}  // namespace vendrika
