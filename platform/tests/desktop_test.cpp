/*
 * Drives the desktop through its message queue and framebuffer. Most tests create windows, feed in
 * input, timers or drawing, and then read back messages, regions or pixels. The fixture gives each
 * of them a virtual clock and a fresh 200 by 150 desktop, and its window procedure stores what it
 * receives in one shared vector. Input is only queued until kinds() pumps it, so a test clears the
 * vector, pumps, and compares. The font and screen box tests run without the fixture and set up
 * the desktop themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/dialogs.h"
#include "platform/font.h"
#include "platform/msgboxscreen.h"
#include "platform/queue.h"
#include "platform/window.h"

using namespace vendrika;

namespace {

std::vector<pmsg> seen;
// Validating on a paint message empties the update region; otherwise the pump in kinds() could
// find a paint message again and again.
intptr_t recorder(int win, uint32_t msg, uint32_t w, int32_t l) {
  pmsg m;
  m.win = win;
  m.msg = msg;
  m.wparam = w;
  m.lparam = l;
  seen.push_back(m);
  if (msg == msgPaint) pwvalidate(win);
  return 0;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    clockvirtual(1700000000, 1000);
    psetwndproc(recorder);
    desktopinit(200, 150);
    pinputreset();
    // Cleared last, so that anything the steps above send to recorder is dropped.
    seen.clear();
  }
  // The window procedure and the clock outlive the fixture, so both are put back for the tests
  // that follow.
  void TearDown() override {
    psetwndproc(nullptr);
    clockreal();
  }
  // A new window may still have an area to paint, so tests that expect exact messages or update
  // regions validate it first.
  int top(int x, int y, int w, int h, int owner = 0) {
    pwcreateinfo ci;
    ci.x = x, ci.y = y, ci.width = w, ci.height = h, ci.owner = owner, ci.visible = true;
    return pwcreate(ci);
  }
  // Pumps until the queue is empty or a quit message is taken, and returns the kinds in the order
  // of retrieval, without the quit. A message counts here even when its dispatch goes to a timer
  // callback and so never reaches recorder.
  std::vector<uint32_t> kinds() {
    std::vector<uint32_t> k;
    pmsg m;
    while (ppeek(m, true)) {
      if (m.msg == msgQuit) break;
      k.push_back(m.msg);
      ptranslate(m);
      pdispatch(m);
    }
    return k;
  }
  // Takes desktop coordinates, while pgetpixel counts from the origin of its context.
  static uint32_t px(int x, int y) { return desktoppixels()[y * desktopwidth() + x]; }
};

// The order of retrieval does not follow the order of the calls: the timer falls due first and the
// post comes last, yet the posted message is taken first.
TEST_F(Desktop, PostedBeforePaintBeforeTimerAndQuitLast) {
  int w = top(0, 0, 50, 50);
  pwvalidate(w);
  psettimer(w, 7, 100);
  clockadvance(100);
  pwinvalidate(w);
  ppost(w, msgUser + 1);
  EXPECT_EQ(kinds(), (std::vector<uint32_t>{msgUser + 1, msgPaint, msgTimer}));
  // Quit is posted before the user message but must come out after it.
  ppostquit();
  ppost(w, msgUser + 2);
  pmsg m;
  // Without a second argument ppeek also removes the message, so the next call gets the quit.
  ASSERT_TRUE(ppeek(m));
  EXPECT_EQ(m.msg, msgUser + 2u);
  ASSERT_TRUE(ppeek(m));
  EXPECT_EQ(m.msg, uint32_t(msgQuit));
}

TEST_F(Desktop, TimerGivesOneTickPerDueInterval) {
  int w = top(0, 0, 10, 10);
  pwvalidate(w);
  int ticks = 0;
  // Static because the lambda below captures nothing; set to zero on its own line so that a
  // repeated run in the same process starts afresh.
  static int cbticks;
  cbticks = 0;
  psettimer(w, 1, 50);
  // This timer belongs to no window. The callback counts only its own id, so a wrong id would fail
  // the test.
  psettimer(0, 995, 30, [](int, uint32_t id) { cbticks += id == 995; });
  // After 49 ms the 30 ms timer is due and the 50 ms one is not.
  clockadvance(49);
  for (uint32_t k : kinds()) ticks += k == msgTimer;
  EXPECT_EQ(ticks, 1);  // the callback timer only
  EXPECT_EQ(cbticks, 1);
  clockadvance(1000);  // many intervals pass: still one tick each
  ticks = 0;
  for (uint32_t k : kinds()) ticks += k == msgTimer;
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(cbticks, 2);
  // Only the callback timer remains, so the next pump raises cbticks from 2 to 3.
  pkilltimer(w, 1);
  clockadvance(1000);
  seen.clear();
  kinds();
  for (const pmsg& m : seen) EXPECT_NE(m.msg, uint32_t(msgTimer));  // the callback never reaches the window
  EXPECT_EQ(cbticks, 3);
}

// Feeds raw key events, pumps them through translation and compares only the character and system
// command messages, in order.
TEST_F(Desktop, KeyTranslation) {
  int w = top(0, 0, 10, 10);
  pwsetfocus(w);
  struct keycase {
    const char* name;
    // Virtual key, pressed or not, and the character that comes with it, in the order pinputkey
    // takes them.
    std::vector<std::tuple<uint32_t, bool, uint32_t>> keys;
    std::vector<std::pair<uint32_t, uint32_t>> want;  // message, wparam (keys omitted)
  };
  // Ctrl+C gives 3 because C is the third letter, and Ctrl+Enter gives 10 instead of 13. Alt gives
  // the menu command only if no other key is pressed before its release: the Alt+X case expects
  // just the system character.
  std::vector<keycase> cases = {
      {"letter", {{'A', true, 'a'}, {'A', false, 'a'}}, {{msgChar, 'a'}}},
      {"ctrl letter", {{vkControl, true, 0}, {'C', true, 'c'}, {'C', false, 'c'}, {vkControl, false, 0}}, {{msgChar, 3}}},
      {"ctrl enter", {{vkControl, true, 0}, {vkReturn, true, 13}, {vkControl, false, 0}}, {{msgChar, 10}}},
      {"alt char", {{vkMenu, true, 0}, {'X', true, 'x'}, {'X', false, 'x'}, {vkMenu, false, 0}}, {{msgSysChar, 'x'}}},
      {"alt alone", {{vkMenu, true, 0}, {vkMenu, false, 0}}, {{msgSysCommand, kSysKeyMenu}}},
      {"f10", {{vkF10, true, 0}, {vkF10, false, 0}}, {{msgSysCommand, kSysKeyMenu}}},
      {"backspace", {{vkBack, true, 8}}, {{msgChar, 8}}},
  };
  for (const keycase& c : cases) {
    seen.clear();
    // A case may leave a key down, as the backspace one does, and that must not affect the next.
    pinputreset();
    for (auto& [vk, down, ch] : c.keys) pinputkey(vk, down, ch);
    kinds();
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const pmsg& m : seen)
      if (m.msg == msgChar || m.msg == msgSysChar || m.msg == msgSysCommand) got.push_back({m.msg, m.wparam});
    EXPECT_EQ(got, c.want) << c.name;
  }
  // The text a back end also gives for Alt+letter is not typed a second
  // time; without Alt it is.
  for (bool alt : {true, false}) {
    seen.clear();
    pinputreset();
    if (alt) pinputkey(vkMenu, true);
    // With Alt held, this key press already yields the system character, so the pinputchar below
    // must add nothing.
    if (alt) pinputkey('W', true, 'w');
    pinputchar('w');
    if (alt) pinputkey(vkMenu, false);
    kinds();
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const pmsg& m : seen)
      if (m.msg == msgChar || m.msg == msgSysChar) got.push_back({m.msg, m.wparam});
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{alt ? msgSysChar : msgChar, 'w'}})) << alt;
  }
  // The system character carries the Alt bit.
  seen.clear();
  pinputkey(vkMenu, true);
  pinputkey('X', true, 'x');
  kinds();
  bool found = false;
  for (const pmsg& m : seen)
    if (m.msg == msgSysChar) found = (m.lparam & kAltContext) != 0;
  EXPECT_TRUE(found);
}

// The limits lie between the cases: 499 ms and 4 pixels still make a double click, while 501 ms or
// 5 pixels make a plain second press.
TEST_F(Desktop, DoubleClicksNeedTimeAndDistance) {
  int w = top(10, 10, 100, 100);
  pwvalidate(w);
  struct clickcase {
    const char* name;
    int dx;
    uint64_t gap;
    int button;
    uint32_t second;
  };
  const clickcase cases[] = {
      {"quick", 0, 100, 0, msgLButtonDblClk}, {"near", 4, 499, 0, msgLButtonDblClk}, {"slow", 0, 501, 0, msgLButtonDown},
      {"far", 5, 100, 0, msgLButtonDown},     {"right", 1, 10, 1, msgRButtonDblClk}, {"middle", 0, 10, 2, msgMButtonDblClk},
  };
  for (const clickcase& c : cases) {
    pinputreset();
    // A long pause keeps the first click of this case from pairing with the last press of the case
    // before.
    clockadvance(10000);
    pinputmove(50, 50);
    pinputbutton(c.button, true);
    pinputbutton(c.button, false);
    clockadvance(c.gap);
    pinputmove(50 + c.dx, 50);
    pinputbutton(c.button, true);
    // All the input is still queued here. The second press is not released, so it is the last
    // message recorded.
    seen.clear();
    kinds();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().msg, c.second) << c.name;
    EXPECT_EQ(seen.back().win, w);
  }
}

TEST_F(Desktop, CapturedPointerLeftOfWindowIsNegative) {
  int w = top(50, 50, 40, 40);
  pwvalidate(w);
  // The pointer goes to x 47, outside the window that starts at 50; the capture is what brings the
  // move to it.
  pwsetcapture(w);
  pinputmove(47, 60);
  seen.clear();
  kinds();
  ASSERT_EQ(seen.size(), 1u);
  // x is in the low half and y in the high half, relative to the window: 47 - 50 = -3 is stored as
  // 0xFFFD, so the cast to a signed 16-bit value is needed.
  EXPECT_EQ(int16_t(seen[0].lparam & 0xFFFF), -3);
  EXPECT_EQ(int16_t(seen[0].lparam >> 16), 10);
}

TEST_F(Desktop, ZOrderExposureAndHitTesting) {
  int a = top(0, 0, 100, 100);
  int b = top(50, 50, 100, 100);
  // The newest window is on top, and the list runs from top to bottom.
  EXPECT_EQ(pwzorder(), (std::vector<int>{b, a}));
  EXPECT_EQ(pwfrompoint(60, 60), b);
  EXPECT_EQ(pwfrompoint(10, 10), a);
  // The windows overlap from 50 to 100 on both axes, so 10000 - 2500 = 7500 pixels of a stay
  // visible.
  EXPECT_EQ(pwvisibleregion(a).area(), 100 * 100 - 50 * 50);
  EXPECT_TRUE(pwcovered(a, {60, 60, 70, 70}));
  EXPECT_FALSE(pwcovered(a, {0, 0, 10, 10}));
  // Both update regions are emptied first, so what a has to paint afterwards comes from the move
  // alone.
  pwvalidate(a);
  pwvalidate(b);
  // Moving b away uncovers a part of a, which then needs painting.
  pwsetpos(b, 150, 100, 40, 40);
  EXPECT_EQ(pwupdate(a).bounds(), (prect{50, 50, 100, 100}));
  // A child is clipped to its parent and hit first.
  pwcreateinfo ci;
  // With pwChild the owner is the parent. The child would reach to 120 but is cut off at the
  // parent's edge, 100.
  ci.x = 90, ci.y = 90, ci.width = 30, ci.height = 30, ci.owner = a, ci.flags = pwChild, ci.visible = true;
  int c = pwcreate(ci);
  EXPECT_EQ(pwfrompoint(95, 95), c);
  EXPECT_EQ(pwvisibleregion(c).bounds(), (prect{90, 90, 100, 100}));
  // Destroying the parent takes the child with it and leaves the desktop colour behind.
  pwdestroy(a);
  EXPECT_FALSE(pwexists(c));
  EXPECT_EQ(px(10, 10), kDesktopColour);
}

// Context coordinates start at the window's corner, so (0, 0) is desktop pixel (10, 20) and a fill
// of 5 by 5 ends at (14, 24).
TEST_F(Desktop, FillsLinesAndPixelsOnTheFramebuffer) {
  int w = top(10, 20, 50, 50);
  int dc = pdcwindow(w, false);
  pfillrect(dc, {0, 0, 5, 5}, 0xFF0000);
  EXPECT_EQ(px(10, 20), 0xFF0000u);
  EXPECT_EQ(px(14, 24), 0xFF0000u);
  EXPECT_NE(px(15, 24), 0xFF0000u);  // right and bottom excluded
  EXPECT_NE(px(14, 25), 0xFF0000u);
  // A black ground makes pixels that the lines and the circle leave alone read as 0.
  pfillrect(dc, {0, 0, 50, 50}, 0);
  pdcsetpen(dc, 0x00FF00);
  pmoveto(dc, 2, 2);
  plineto(dc, 12, 2);
  EXPECT_EQ(pgetpixel(dc, 2, 2), 0x00FF00);
  EXPECT_EQ(pgetpixel(dc, 11, 2), 0x00FF00);
  EXPECT_EQ(pgetpixel(dc, 12, 2), 0);  // end point not drawn
  pmoveto(dc, 0, 10);
  plineto(dc, 5, 15);
  EXPECT_EQ(pgetpixel(dc, 4, 14), 0x00FF00);
  EXPECT_EQ(pgetpixel(dc, 5, 15), 0);
  // Radius 5 puts the outline at (30, 25) and (25, 20); the centre must stay black, as the circle
  // is not filled.
  pcircle(dc, 25, 25, 5);
  EXPECT_EQ(pgetpixel(dc, 30, 25), 0x00FF00);
  EXPECT_EQ(pgetpixel(dc, 25, 20), 0x00FF00);
  EXPECT_EQ(pgetpixel(dc, 25, 25), 0);
  // Nothing lands outside the window.
  pfillrect(dc, {-5, -5, 100, 100}, 0x123456);
  EXPECT_EQ(px(9, 20), kDesktopColour);
  EXPECT_EQ(px(60, 20), kDesktopColour);
  pdcfree(dc);
}

// Each rectangle has 400 pixels and they share 100, so the expected areas are 100 for and, 400 -
// 100 = 300 for diff, 700 for or, 600 for xor and 400 for copy.
TEST_F(Desktop, ClipCombineModes) {
  int w = top(0, 0, 40, 40);
  struct clipcase {
    const char* name;
    pclipmode mode;
    long area;
    // Pixel 5 lies only in the first rectangle, 15 in both and 25 only in the second.
    bool in5, in15, in25;
  };
  // A clip of {0,0,20,20} is combined with {10,10,30,30}; probes on the diagonal.
  const clipcase cases[] = {
      {"and", pclipAnd, 100, false, true, false}, {"diff", pclipDiff, 300, true, false, false},
      {"or", pclipOr, 700, true, true, true},     {"xor", pclipXor, 600, true, false, true},
      {"copy", pclipCopy, 400, false, true, true},
  };
  for (const clipcase& c : cases) {
    int dc = pdcwindow(w, false);
    // Done before a clip is set, so white from the case before cannot pass for a hit.
    pfillrect(dc, {0, 0, 40, 40}, 0);
    pdcclip(dc, pclipCopy, {0, 0, 20, 20});
    pdcclip(dc, c.mode, {10, 10, 30, 30});
    EXPECT_EQ(pdcclipregion(dc).area(), c.area) << c.name;
    pfillrect(dc, {0, 0, 40, 40}, 0xFFFFFF);
    EXPECT_EQ(pgetpixel(dc, 5, 5) == 0xFFFFFF, c.in5) << c.name;
    EXPECT_EQ(pgetpixel(dc, 15, 15) == 0xFFFFFF, c.in15) << c.name;
    EXPECT_EQ(pgetpixel(dc, 25, 25) == 0xFFFFFF, c.in25) << c.name;
    // Dropping the clip gives the whole window again, 40 * 40 = 1600.
    pdcclip(dc, pclipNone, {});
    EXPECT_EQ(pdcclipregion(dc).area(), 1600);
    pdcfree(dc);
  }
}

TEST_F(Desktop, ScrollAndBlitsReadTheDesktop) {
  int w = top(20, 20, 40, 40);
  int dc = pdcwindow(w, false);
  pfillrect(dc, {0, 0, 40, 40}, 0);
  pfillrect(dc, {10, 10, 12, 12}, 0xFF00FF);
  pfillrect(dc, {0, 18, 2, 20}, 0x111111);
  // The mark at (10, 10) moves to (15, 7). Pixel (1, 19) would be filled from (-4, 22), outside
  // the rectangle, so it stays as it is.
  pscroll(dc, 5, -3, {0, 0, 20, 20});
  EXPECT_EQ(pgetpixel(dc, 15, 7), 0xFF00FF);
  EXPECT_EQ(pgetpixel(dc, 10, 10), 0);
  EXPECT_EQ(pgetpixel(dc, 1, 19), 0x111111);  // the uncovered strip keeps its pixels
  pfillrect(dc, {0, 0, 40, 40}, 0);
  pfillrect(dc, {18, 18, 22, 22}, 0xFF00FF);
  // The part of the block inside the rectangle would land at x 22 and is cut off. Pixel (19, 19)
  // is filled from (15, 19), which is black, and (21, 19) lies outside and is untouched.
  pscroll(dc, 4, 0, {0, 0, 20, 20});  // only the part inside moves, clipped to it
  EXPECT_EQ(pgetpixel(dc, 19, 19), 0);
  EXPECT_EQ(pgetpixel(dc, 21, 19), 0xFF00FF);
  // Reading from a window context reads the desktop, even outside the window.
  int mem = pdcmemory(10, 10);
  // The source starts at desktop pixel (15, 15), 5 before the window, so the first pixel is
  // desktop and the last is window.
  pblit(mem, 0, 0, 10, 10, dc, -5, -5);
  EXPECT_EQ(pgetpixel(mem, 0, 0), kDesktopColour);
  EXPECT_EQ(pgetpixel(mem, 9, 9), 0);
  // And copying back lands at the window's origin.
  pfillrect(mem, {0, 0, 10, 10}, 0x0000FF);
  pblit(dc, 30, 30, 10, 10, mem, 0, 0);
  EXPECT_EQ(px(50, 50), 0x0000FFu);
  // Doubling 10 by 10 fills desktop pixels 20 to 39, so (39, 39) is the last one covered.
  pstretch(dc, 0, 0, 20, 20, mem, 0, 0, 10, 10);
  EXPECT_EQ(px(39, 39), 0x0000FFu);
  pdcfree(mem);
  pdcfree(dc);
}

TEST_F(Desktop, PaintContextClipsToTheUpdateRegion) {
  int w = top(0, 0, 40, 40);
  pwvalidate(w);
  prect r{0, 0, 10, 10};
  pwinvalidate(w, &r);
  // Passing true clips the context to the update region and empties that region at once; the clip
  // must outlast it for the fill below.
  int dc = pdcwindow(w, true);
  EXPECT_TRUE(pwupdate(w).empty());
  pfillrect(dc, {0, 0, 40, 40}, 0xFFFFFF);
  EXPECT_EQ(px(9, 9), 0xFFFFFFu);
  EXPECT_NE(px(10, 10), 0xFFFFFFu);
  pdcfree(dc);
}

// A new caret starts with one hide. The first show brings the count to 0, two hides bring it to 2,
// and only the second show after them makes the caret visible again.
TEST_F(Desktop, CaretHidesAreCounted) {
  int w = top(0, 0, 40, 40);
  pcaretcreate(w, 12, 1);
  EXPECT_FALSE(pcaret().shown());
  pcaretshow();
  EXPECT_TRUE(pcaret().shown());
  pcarethide();
  pcarethide();
  pcaretshow();
  EXPECT_FALSE(pcaret().shown());
  pcaretshow();
  EXPECT_TRUE(pcaret().shown());
  // The caret goes away with its window.
  pwdestroy(w);
  EXPECT_EQ(pcaret().win, 0);
}

TEST(Fonts, MetricsAndTextOfThePinnedFont) {
  pfontdirs("/usr/share/fonts/truetype/liberation");
  int f = pfontcreate("Arial", 16, 400, false, false, false);
  if (!f) GTEST_SKIP() << "Liberation fonts are not installed";
  EXPECT_NE(pfontfile(f).find("LiberationSans-Regular.ttf"), std::string::npos);
  pfontmetrics m = pfontmetricsof(f);
  EXPECT_EQ(m.height, 16);
  EXPECT_EQ(m.ascent + m.descent, m.height);
  // Text width is the plain sum of the character widths here.
  EXPECT_EQ(ptextwidth(f, "iiii", 4), 4 * pcharwidth(f, 'i'));
  EXPECT_GT(pcharwidth(f, 'W'), pcharwidth(f, 'i'));
  int b = pfontcreate("Arial", 16, 700, false, false, false);
  EXPECT_NE(pfontfile(b).find("LiberationSans-Bold.ttf"), std::string::npos);
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  int c = pfontstock(pfontConsole);
  EXPECT_EQ(pfontmetricsof(c).height, 12);
  // Character 196 is the 0xC4 drawn below; at 8 pixels each, two cells cover x 0 to 15.
  EXPECT_EQ(pcharwidth(c, 196), 8);
  desktopinit(64, 32);
  int mem = pdcmemory(64, 32);
  pdcsetfont(mem, c);
  pdcsettext(mem, 0xFFFFFF, 0, true);
  const char line[] = "\xC4\xC4";
  pdrawtext(mem, 0, 0, line, 2);
  // The horizontal line joins across the two cells.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pgetpixel(mem, x, 5), 0xFFFFFF) << x;
  // The top row stays black, so the cell is not simply filled.
  EXPECT_EQ(pgetpixel(mem, 3, 0), 0);
  pdcfree(mem);
}

}  // namespace

namespace {

// With screen dialogs on, a message box is drawn and takes input from the queue until it closes.
// The tests therefore queue the closing key before they open the box.
TEST(ScreenBoxes, DrawnAboveEverythingAndClosedByKeyOrIdle) {
  desktopinit(640, 480);
  psetwndproc(nullptr);
  dialogclear();
  pwcreateinfo ci;
  ci.width = 640, ci.height = 480, ci.visible = true;
  int under = pwcreate(ci);
  pwsetfocus(under);
  screendialogs(true);
  ppost(under, msgChar, 27);  // Esc closes the box; the window below never sees it
  dlgmessagebox("Canvas", "Unable to create font", 2);
  ASSERT_EQ(dialoglog().size(), 1u);
  EXPECT_EQ(dialoglog()[0].text, "Unable to create font");
  // The box was drawn in the middle of the desktop: its title bar is navy.
  EXPECT_EQ(desktoppixels()[(480 / 2 - 40) * 640 + 320], 0x000080u);
  // The box hands the focus back when it closes.
  EXPECT_EQ(pwfocus(), under);
  pmsg m;
  EXPECT_FALSE(ppeek(m, false) && m.msg == msgChar);
  // Return, Esc and Space pressed on the keyboard close it as well: the
  // key pressed after it is left for the window below.
  for (uint32_t vk : {vkReturn, vkEscape, vkSpace}) {
    pinputkey(vk, true);
    pinputkey('X', true);
    dlgmessagebox("Canvas", "closed by a key", 0);
    EXPECT_TRUE(ppeek(m, true) && m.msg == msgKeyDown && m.wparam == 'X') << vk;
  }
  ASSERT_EQ(dialoglog().size(), 4u);
  // Headless with nothing to wait for, a box closes by itself.
  dlgmessagebox("T", "a longer text that has to be wrapped over more than one line of the box", 0);
  EXPECT_EQ(dialoglog().size(), 5u);
  // The box has to end on a quit message and yet leave it for the main loop.
  ppostquit(3);
  dlgmessagebox("T", "quit stays posted", 1);
  ASSERT_TRUE(ppeek(m, true));
  EXPECT_EQ(m.msg, uint32_t(msgQuit));
  // The switch outlasts this test, so it is turned off again.
  screendialogs(false);
}

}  // namespace
