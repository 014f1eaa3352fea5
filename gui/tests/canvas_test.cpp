/*
 * Exercises the window layer end to end without a real screen: an in-memory desktop, a virtual
 * clock and scripted input stand in for the machine. Each test queues input, timers or messages
 * and then calls ppump, which delivers them to the callouts that record into the variables below.
 * Drawing is judged by reading desktop pixels back, and message boxes by the dialog log. Drawing
 * calls need an open GUIbeginpaint, and time passes for timers and double clicks only when a test
 * advances the clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/canvas.h"
#include "gui/wndproc.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/queue.h"
#include "platform/window.h"
#include "runtime/arena.h"
#include "runtime/winhooks.h"

using namespace vendrika;

namespace {

// One input event with the key words as they stood during the callout. They must be copied at that
// moment, because wndwords holds only the latest values and alt falls back to 1 once the event is
// over.
struct keyevent {
  int32_t window, event, key, repeat, alt, space;
};
// The callouts installed below are lambdas that capture nothing, so whatever they record has to
// live outside the fixture object.
std::vector<keyevent> events;
std::vector<int32_t> helps, usermsgs;
int menukeys = 0;

class Canvas : public ::testing::Test {
 protected:
  // Clock, desktop, input, canvas state and dialog log are all reset before the main window is
  // created, so window numbers and box counts start afresh for each test.
  void SetUp() override {
    clockvirtual(1700000000, 5000);
    desktopinit(800, 600);
    pinputreset();
    GUIcanvasreset();
    dialogclear();
    ASSERT_NE(GUImaincreate(0, 0, 640, 480), 0);
    GUImainshow();
    events.clear();
    helps.clear();
    usermsgs.clear();
    menukeys = 0;
    wndcallouts = tWndCallouts{};
    wndcallouts.inputevent = [](int32_t w, int32_t e) {
      events.push_back({w, e, wndwords.keycode, wndwords.keyrepeat, wndwords.alt, wndwords.space});
    };
    wndcallouts.helpkey = [](int32_t w) { helps.push_back(w); };
    wndcallouts.usermsg = [](int32_t w) { usermsgs.push_back(w); };
    wndcallouts.menukey = [] { ++menukeys; };
    // Creating and showing the main window leaves messages waiting. They are delivered here and
    // their events dropped, so a test sees only what it causes itself.
    ppump();
    events.clear();
  }
  // The callouts and the clock are global. Left in place they would carry over into the next test.
  void TearDown() override {
    wndcallouts = tWndCallouts{};
    clockreal();
  }
  // Desktop pixel as 0xRRGGBB, row by row. The main window starts at (0, 0), so its client points
  // equal desktop points until a test moves it; a window opened at (100, 100) shows its own (0, 0)
  // at px(100, 100).
  static uint32_t px(int x, int y) { return desktoppixels()[y * desktopwidth() + x]; }
  static int dialogs() { return int(dialoglog().size()); }
};

// ---- native windows, timers, caret, cursors, boxes

TEST_F(Canvas, WindowNumbersRunToNinetyNineThenReuseOrFail) {
  EXPECT_EQ(GUIwinopen(0, 0, 10, 10, 42, 3), -1);  // the owner must be a window
  int n = 0;
  // The main window is number 0, so 99 further windows take 1 to 99 and fill the table.
  for (int i = 1; i <= 99; ++i) n = GUIwinopen(i, i, 10, 10, 0, 3);
  EXPECT_EQ(n, 99);
  // Freed as 40 then 12 but handed out as 12 then 40: the lowest free number is taken, not the one
  // freed last.
  GUIhwnddestroy(40);
  GUIhwnddestroy(12);
  EXPECT_EQ(GUIwinopen(0, 0, 10, 10, 0, 3), 12);
  EXPECT_EQ(GUIwinopen(0, 0, 10, 10, 0, 3), 40);
  EXPECT_EQ(dialogs(), 0);
  // With the table full again the open fails in three visible ways: it answers -1, shows one stop
  // box and posts quit. The zero count just before shows that reusing numbers raises no box.
  EXPECT_EQ(GUIwinopen(0, 0, 10, 10, 0, 3), -1);
  ASSERT_EQ(dialogs(), 1);
  EXPECT_EQ(dialoglog()[0].title, "Canvas");
  EXPECT_EQ(dialoglog()[0].text, "Too many Open windows");
  EXPECT_EQ(dialoglog()[0].icon, int(MSGICON_STOP));
  EXPECT_FALSE(ppump());  // quit was posted
}

TEST_F(Canvas, WindowKindsPlaceAndNumberTheirWindows) {
  int child = GUIwinopen(10, 20, 100, 50, 0, 1);
  int popup = GUIwinopen(300, 200, 100, 50, 0, 2);
  ASSERT_GT(child, 0);
  ASSERT_GT(popup, 0);
  EXPECT_EQ(pwparent(GUIhwnd(child)), GUImainhwnd());
  EXPECT_EQ(pwowner(GUIhwnd(popup)), 0);
  EXPECT_EQ(GUIwinnumber(GUIhwnd(popup)), popup);
  EXPECT_TRUE(pwvisible(GUIhwnd(child)));
  // Moving the main window to (5, 6) also updates canvas.mainw. The child opened at x = 10 now
  // lies at 5 + 10 = 15 on the desktop.
  GUIwinplace(0, 5, 6, 320, 240, 1);
  EXPECT_EQ(canvas.mainw, 320);
  EXPECT_EQ(pwscreenrect(GUIhwnd(child)).left, 15);  // a child moves with its parent
  EXPECT_EQ(GUIwincovered(0, 290, 190, 310, 210), 0);
  // The popup now covers 100 to 150 and so overlaps the corner of the rectangle asked about. Once
  // hidden it no longer counts as covering.
  GUIwinplace(popup, 100, 100, 50, 50, 1);
  EXPECT_EQ(GUIwincovered(0, 90, 90, 110, 110), 1);
  GUIwinshow(popup, 0);
  EXPECT_EQ(GUIwincovered(0, 90, 90, 110, 110), 0);
  int l, t, r, b;
  // Empties the update area first. Otherwise what the moves above left invalid would mix with the
  // rectangle measured below.
  pwvalidate(GUImainhwnd());
  EXPECT_EQ(GUIupdaterect(0, &l, &t, &r, &b), 0);
  GUIwinshow(popup, 2);
  GUIwinshow(popup, 0);  // hiding it uncovers part of the main window again
  EXPECT_EQ(GUIupdaterect(0, &l, &t, &r, &b), 1);
  // The update rectangle is in client coordinates: the popup stood at (100, 100) and the main
  // window at (5, 6), giving 95 and 94.
  EXPECT_EQ(l, 95);
  EXPECT_EQ(t, 94);
}

TEST_F(Canvas, PostedThenPaintThenTimer) {
  // Static, so that the capture-free lambdas can reach it, and therefore cleared by hand in case
  // the test is repeated in one process.
  static std::vector<std::string> order;
  order.clear();
  wndcallouts.usermsg = [](int32_t) { order.push_back("posted"); };
  wndcallouts.paintwin = [](int32_t) { order.push_back("paint"); };
  wndcallouts.inputevent = [](int32_t, int32_t e) { order.push_back(e == evTimer ? "timer" : "input"); };
  // The sources are made ready as timer, paint, posted message, input, yet come out as posted,
  // input, paint, timer. The order of delivery is thus a matter of rank, not of arrival. The 20 ms
  // advance makes the 10 ms timer due before the pump.
  GUIsettimer(0, 10);
  clockadvance(20);
  pwinvalidate(GUImainhwnd());
  ppost(GUImainhwnd(), 0x8001);
  pinputmove(5, 5);
  ppump();
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "input", "paint", "timer"}));
}

TEST_F(Canvas, TimersTickOnTheVirtualClock) {
  GUIsettimer(0, 50);
  static std::vector<int32_t> ticks;
  ticks.clear();
  // A timer with its own id goes to its own function and not to inputevent. Window and id are
  // packed into one number: window 0 and id 996 give 996.
  GUIsettimerid(0, 100, 996, [](int32_t w, int32_t id) { ticks.push_back(w * 1000 + id); });
  // At 60 ms only the 50 ms timer is due; the 100 ms one must still be silent.
  clockadvance(60);
  ppump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, int32_t(evTimer));
  EXPECT_TRUE(ticks.empty());
  clockadvance(500);
  ppump();
  EXPECT_EQ(events.size(), 2u);  // one tick however long it waited
  EXPECT_EQ(ticks, std::vector<int32_t>{996});
  // Each timer is stopped by its own call. Another 500 ms then adds nothing, which shows that both
  // are gone.
  GUIkilltimer(0);
  GUIkilltimerid(0, 996);
  clockadvance(500);
  ppump();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(Canvas, CaretShapesAndCursors) {
  GUIcaret(2);
  pcaretinfo c1 = pcaret();
  EXPECT_TRUE(c1.shown());
  EXPECT_EQ(c1.w, 12);
  EXPECT_EQ(c1.h, 1);
  GUIcaretpos(30, 40);
  GUIcaret(2);  // the same shape: not created again
  EXPECT_EQ(pcaret().x, 30);
  // Shape 1 only hides the caret. Asking for shape 2 again brings it back.
  GUIcaret(1);
  EXPECT_FALSE(pcaret().shown());
  GUIcaret(2);
  EXPECT_TRUE(pcaret().shown());
  // The new caret takes over the position of the old one, so x stays 30 although the size changes
  // from 12 by 1 to 1 by 12.
  GUIcaret(4);  // another shape replaces it
  EXPECT_EQ(pcaret().w, 1);
  EXPECT_EQ(pcaret().h, 12);
  EXPECT_EQ(pcaret().x, 30);
  // Here the caret is removed altogether, not just hidden: it belongs to no window afterwards, and
  // setting a position must cope with that.
  GUIcaret(7);
  EXPECT_EQ(pcaret().win, 0);
  GUIcaretpos(1, 1);  // no caret: nothing

  struct cur { int kind; pcursorkind want; };
  // Kind 99 is not a known cursor and falls back to the arrow.
  const cur cases[] = {{3, pcurArrow}, {2, pcurWait}, {4, pcurIBeam}, {9, pcurCross}, {10, pcurSplitH},
                       {11, pcurSplitHR}, {12, pcurSplitHL}, {13, pcurSplitV}, {99, pcurArrow}};
  for (const cur& c : cases) {
    GUIsetcursor(c.kind);
    EXPECT_EQ(pcursor(), c.want) << c.kind;
  }
  int32_t before = GUIsetcursor(5);
  EXPECT_EQ(GUIsetcursor(5), GUIsetcursor(5));
  EXPECT_NE(before, GUIsetcursor(6));
  // The split cursors are drawn by the layer: each has a picture.
  for (pcursorkind k : {pcurSplitH, pcurSplitV}) {
    pcursorimage img = pcursorpicture(k);
    int opaque = 0;
    // The top byte of an ARGB pixel is its alpha, so this counts the pixels that are not fully
    // transparent.
    for (uint32_t p : img.argb) opaque += (p >> 24) != 0;
    EXPECT_GT(opaque, 20);
  }
}

TEST_F(Canvas, MessageBoxIconsAndNoBoxWithoutDrawingWindow) {
  GUImsgbox("T", "one", 0);
  GUImsgbox("T", "two", 1);
  GUImsgbox("T", "three", 5);
  ASSERT_EQ(dialogs(), 3);
  EXPECT_EQ(dialoglog()[0].icon, int(MSGICON_INFO));
  EXPECT_EQ(dialoglog()[1].icon, int(MSGICON_EXCLAMATION));
  EXPECT_EQ(dialoglog()[2].icon, int(MSGICON_STOP));
  GUIbeep();
  GUIbeep();
  EXPECT_EQ(pbeepcount(), 2);
  // Afterwards the layer has no window to draw in. The box is dropped without reaching the log, so
  // the count stays at 3.
  GUIhwnddestroy(-1);
  GUImsgbox("T", "four", 0);
  EXPECT_EQ(dialogs(), 3);
}

TEST_F(Canvas, ABoxInsideADrawingLeavesTheDrawingAlone) {
  // Static because a local class cannot use the automatic variables of the function around it.
  static int32_t dcseen;
  dcseen = -1;
  // Stands for a modal box that lets other windows paint while it waits, by starting a paint of
  // its own inside messagebox.
  struct probe : dialogbackend {
    void messagebox(const std::string&, const std::string&, int) override {
      // Another window paints while the box waits.
      GUIbeginpaint(0);
      dcseen = GUIgetdc();
      GUIendpaint();
    }
    bool filechoose(const filedialog&, std::string&) override { return false; }
    bool printchoose(const printdialog&) override { return false; }
  } b;
  // The outer drawing is on a window other than 0, so a drawwin overwritten by the inner paint of
  // window 0 would show.
  int other = GUIwinopen(200, 200, 50, 50, 0, 3);
  GUIbeginpaint(other);
  int32_t dc = GUIgetdc();
  dialogsetbackend(&b);
  // An ordinary nested GUIbeginpaint shares the outer context. Inside a box the drawing state is
  // set aside, so the inner paint gets a context of its own and the outer one returns unchanged,
  // with nesting back at 1.
  GUImsgbox("Canvas", "Unable to create font", 2);
  // The backend is a local object, so it is taken out before the function can return and leave a
  // dangling pointer.
  dialogsetbackend(nullptr);
  EXPECT_NE(dcseen, dc);
  EXPECT_NE(dcseen, 0);
  EXPECT_EQ(GUIgetdc(), dc);
  EXPECT_EQ(canvas.nesting, 1);
  EXPECT_EQ(canvas.drawwin, other);
  GUIendpaint();
  EXPECT_FALSE(pdcvalid(dc));
}

TEST_F(Canvas, PendingPaintPeeksWithoutRemoving) {
  ppump();
  EXPECT_EQ(GUIpendingpaint(), 0);
  pinputmove(10, 10);
  // Waiting input alone answers 3. Once the window is also invalid the answer is 1, though the
  // pointer move is still queued, so a pending paint takes precedence.
  EXPECT_EQ(GUIpendingpaint(), 3);
  pwinvalidate(GUImainhwnd());
  EXPECT_EQ(GUIpendingpaint(), 1);
  EXPECT_EQ(GUIpendingpaint(), 1);
}

// ---- drawing

TEST_F(Canvas, NestedPaintDrawsOnTheFirstWindowAndReleasesOnce) {
  int a = GUIwinopen(100, 100, 50, 50, 0, 3);
  int b = GUIwinopen(300, 100, 50, 50, 0, 3);
  GUIbeginpaint(a);
  int32_t dc = GUIgetdc();
  // The second begin only raises the nesting count. Drawing stays on window a, so the red square
  // appears at (100, 100) and not at b's (300, 100).
  GUIbeginpaint(b);
  EXPECT_EQ(GUIgetdc(), dc);
  GUIfillrect(0, 0, 5, 5, 11);
  // Takes the nesting from 2 to 1, so the context must stay valid. Only the matching outer end
  // releases it.
  GUIendpaint();
  EXPECT_TRUE(pdcvalid(dc));
  GUIendpaint();
  EXPECT_FALSE(pdcvalid(dc));
  EXPECT_EQ(GUIgetdc(), 0);
  EXPECT_EQ(px(100, 100), 0xFF0000u);
  EXPECT_NE(px(300, 100), 0xFF0000u);
  GUIendpaint();  // an extra end changes nothing
  EXPECT_EQ(canvas.nesting, 0);
  GUIfillrect(0, 0, 5, 5, 13);  // no context: nothing
  EXPECT_EQ(px(100, 100), 0xFF0000u);
}

TEST_F(Canvas, PenStackFillsPixelsAndClips) {
  GUIbeginpaint(0);
  // The pen stack holds ten entries. Pens 1 to 10 are stored, pen 11 finds no room, and the pop
  // therefore returns 10.
  for (int i = 1; i <= 11; ++i) {
    GUIsetpen(i);
    GUIpushpen();
  }
  GUIpoppen();
  EXPECT_EQ(canvas.pen, 10);  // the eleventh push was ignored
  GUIsetmode(9);
  // Colour -1 stands for the one set by GUIsetmode, here 9, white. Width and height are counts: 10
  // plus 5 fills pixels 10 to 14.
  GUIfillrect(10, 10, 5, 5, -1);
  EXPECT_EQ(px(10, 10), 0xFFFFFFu);
  EXPECT_EQ(px(14, 14), 0xFFFFFFu);
  EXPECT_NE(px(15, 15), 0xFFFFFFu);
  // This variant takes corners instead of a size and leaves out the right and bottom edges, so 20
  // to 22 fills pixels 20 and 21.
  GUIfillrectabs(20, 20, 22, 22, 15);
  EXPECT_EQ(px(21, 21), 0x0000FFu);
  EXPECT_NE(px(22, 21), 0x0000FFu);
  GUIfillrectrgb(30, 30, 2, 2, 0x0000FF);  // red in the low byte
  EXPECT_EQ(px(30, 30), 0xFF0000u);
  GUIsetpixel(50, 50, 11);
  // Colour 17 is not drawn by GUIsetpixel, so the red from the line before remains.
  GUIsetpixel(50, 50, 17);
  EXPECT_EQ(px(50, 50), 0xFF0000u);
  // Unlike the fill, the clip rectangle includes its last row and column: pixel 9 is painted and
  // 10 is not. The later call with mode 1 lifts the clip.
  GUIcliprect(0, 0, 9, 9, 3);
  GUIfillrectabs(0, 0, 100, 100, 12);
  EXPECT_EQ(px(9, 9), 0xFFFF00u);
  EXPECT_NE(px(10, 10), 0xFFFF00u);
  GUIcliprect(0, 0, 0, 0, 1);
  GUIfillrectabs(0, 0, 100, 100, 12);
  EXPECT_EQ(px(99, 99), 0xFFFF00u);
  GUIsetpen(1);
  GUImoveto(200, 200);
  // A line leaves out its end point: 209 is black and 210 is untouched.
  GUIlineto(210, 200);
  EXPECT_EQ(px(209, 200), 0u);
  EXPECT_NE(px(210, 200), 0u);
  GUIendpaint();
  uint32_t word = rtaddr(getmem(4));
  // The low half 0x0005 reads as 5 and the high half 0xFFFE as a signed 16-bit -2. The functions
  // take an arena address, and address 0 reads as 0.
  putu32(rtptr(word), 0xFFFE0005u);
  EXPECT_EQ(GUIloword(word), 5);
  EXPECT_EQ(GUIhiword(word), -2);
  EXPECT_EQ(GUIhiword(0), 0);
  freemem(rtptr(word));
}

TEST_F(Canvas, PaletteHasItsTwentyOneColours) {
  EXPECT_EQ(GUIpalette(1), 0x000000u);
  EXPECT_EQ(GUIpalette(10), 0xC0C0C0u);
  EXPECT_EQ(GUIpalette(16), 0xFF00FFu);
  EXPECT_EQ(GUIpalette(18), 0xFFFF80u);
  EXPECT_EQ(GUIpalette(19), 0x424242u);
  EXPECT_EQ(GUIpalette(21), 0xC2C2C2u);
  // A number past the last colour answers 0, the same value as black, so the result alone cannot
  // tell the two apart.
  EXPECT_EQ(GUIpalette(22), 0u);
}

// ---- fonts and text

class Text : public Canvas {
 protected:
  // The font directory is narrowed before the first font is chosen, so that widths and pixels come
  // from one known face. The paint stays open for the whole test, because font, colour and text
  // calls all work on its context.
  void SetUp() override {
    Canvas::SetUp();
    pfontdirs("/usr/share/fonts/truetype/liberation");
    GUIbeginpaint(0);
    GUIsetfont(3, 16, 0, 0);
    // A substitute face would also give a valid font but different pixels, so the file behind the
    // font is checked. Each test reads the flag itself and skips.
    if (!pdcfont(GUIgetdc()) || pfontfile(pdcfont(GUIgetdc())).find("LiberationSans-Regular") == std::string::npos)
      skip = true;
    GUIsettextcolor(1, 9);
  }
  // The paint opened in SetUp ends before the base class cleans up, and the wider font path is
  // restored for the tests that follow.
  void TearDown() override {
    GUIendpaint();
    pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
    Canvas::TearDown();
  }
  // Columns of the window holding a dark pixel in rows y0..y1.
  static std::vector<int> inked(int x0, int x1, int y0, int y1) {
    // Each column is listed once and in rising order, so front and back are the left and right
    // ends of the ink. The far limits x1 and y1 are not included.
    std::vector<int> cols;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if ((px(x, y) & 0xFF) < 128) {
          cols.push_back(x);
          break;
        }
    return cols;
  }
  bool skip = false;
};

TEST_F(Text, WeightsFacesAndMetrics) {
  if (skip) GTEST_SKIP() << "Liberation fonts are not installed";
  // The weights checked here fit (number - 1) * 100: 5 gives 400, 10 gives 900 and 1 gives 0.
  EXPECT_EQ(GUIfontweight(5), 400);
  EXPECT_EQ(GUIfontweight(1), 0);
  EXPECT_EQ(GUIfontweight(10), 900);
  EXPECT_STREQ(GUIfontface(11), "Times New Roman");
  EXPECT_STREQ(GUIfontface(12), "");
  int mx, avg, lh;
  GUItextmetrics(&mx, &avg, &lh);
  EXPECT_EQ(lh, GUIlineheight());
  EXPECT_EQ(avg, GUIavgcharwidth());
  EXPECT_GE(mx, avg);
  EXPECT_EQ(GUIascent() + pfontmetricsof(pdcfont(GUIgetdc())).descent, 16);
  EXPECT_EQ(GUItextwidth("ab", 2), GUIcharw('a') + GUIcharw('b'));
  GUIsetfont(2, 0, 1, 8);  // the console font, whatever the other arguments
  EXPECT_EQ(GUIcharw('W'), 8);
  EXPECT_EQ(GUIlineheight(), 12);
}

TEST_F(Text, AlignmentAndEllipsis) {
  if (skip) GTEST_SKIP() << "Liberation fonts are not installed";
  const char* text = "Wide text to cut";
  int n = int(strlen(text));
  int full = GUItextwidth(text, n);
  // Half the full width guarantees that the text does not fit and has to be cut.
  int w = full / 2;
  // Mode 1: the longest prefix fitting w less three dots.
  int x = 0, len = n;
  int avail = GUItextextent(&x, w, text, &len, 1);
  EXPECT_EQ(avail, w - 3 * GUIcharw('.'));
  EXPECT_LE(GUItextwidth(text, len), avail);
  EXPECT_GT(GUItextwidth(text, len + 1), avail);
  // The length is both input and output. Each mode gets a fresh copy, since a length already cut
  // would make the next mode measure a shorter text.
  int mode0 = n;
  GUItextextent(&x, w, text, &mode0, 0);
  int mode5 = n;
  GUItextextent(&x, w, text, &mode5, 5);
  EXPECT_EQ(mode5, mode0 + 1);
  // Drawn: the prefix, then "..." right after it.
  GUIfillrect(0, 0, 640, 480, 9);
  // The white fill before each drawing removes earlier ink, which inked would otherwise count.
  EXPECT_EQ(GUItextout(10, 10, w, 20, text, n, 1), len);
  std::vector<int> cols = inked(0, 640, 10, 30);
  // Stops the test when nothing was drawn, since back and front on an empty vector are undefined.
  ASSERT_FALSE(cols.empty());
  EXPECT_GT(cols.back(), 10 + GUItextwidth(text, len));
  EXPECT_LT(cols.back(), 10 + GUItextwidth(text, len) + 3 * GUIcharw('.'));
  // Mode 3 with room to spare: ends at x + w.
  GUIfillrect(0, 0, 640, 480, 9);
  // The box runs from 10 to 310. Ink may stop up to 3 pixels short of that edge, because a
  // letter's own side space is part of its width.
  EXPECT_EQ(GUItextout(10, 50, 300, 20, "ab", 2, 3), 2);
  cols = inked(0, 640, 50, 70);
  ASSERT_FALSE(cols.empty());
  EXPECT_LE(cols.back(), 310);
  EXPECT_GE(cols.back(), 310 - 3);
  EXPECT_GE(cols.front(), 310 - GUItextwidth("ab", 2));
  // Mode 2 centres.
  x = 0, len = 2;
  GUItextextent(&x, 300, "ab", &len, 2);
  EXPECT_EQ(x, (300 - GUItextwidth("ab", 2)) / 2);
  EXPECT_EQ(GUItextout(0, 0, 10, 10, "", 0, 1), 0);
}

TEST_F(Text, UnderlineAndStrikeOutDrawLines) {
  if (skip) GTEST_SKIP() << "Liberation fonts are not installed";
  int asc = GUIascent();
  struct stylecase {
    int style;
    int row;  // a row below the baseline (underline) or through the letters (strike-out)
    bool line;
  };
  // Style 2 underlines, 4 strikes out and 1 is italic. The letter u has no descender, so the row
  // below the baseline is dark only with an underline. An ascent of 15 would put the strike-out
  // row at 15 - 5 = 10.
  const stylecase cases[] = {{0, asc + 1, false}, {2, asc + 1, true}, {4, asc - asc / 3, true}, {1, asc + 1, false}};
  for (const stylecase& c : cases) {
    GUIfillrect(0, 0, 640, 480, 9);
    GUIsetfont(3, 16, 0, c.style);
    GUItextout(10, 10, 0, 0, "uuuu", 4, 1);
    int w = GUItextwidth("uuuu", 4);
    int inked = 0;
    for (int x = 10; x < 10 + w; ++x) inked += (px(x, 10 + c.row) & 0xFF) < 128;
    // A drawn line darkens practically the whole width, with one column of tolerance, while
    // letters alone leave gaps between their stems.
    EXPECT_EQ(inked >= w - 1, c.line) << c.style;
  }
  GUIsetfont(3, 16, 7, 0);
  EXPECT_NE(pfontfile(pdcfont(GUIgetdc())).find("Bold"), std::string::npos);
  GUIsetfont(11, 16, 0, 1);
  EXPECT_NE(pfontfile(pdcfont(GUIgetdc())).find("LiberationSerif-Italic"), std::string::npos);
}

TEST_F(Text, ClippedTextStaysInItsRectangle) {
  if (skip) GTEST_SKIP() << "Liberation fonts are not installed";
  GUIfillrect(0, 0, 640, 480, 9);
  // The text starts at x = 90, left of the rectangle, and eight wide letters run past its right
  // edge at 130, so both sides have to be clipped.
  GUIexttextout(100, 100, 130, 120, 90, 100, "MMMMMMMM", 8, 0);
  for (int x : inked(0, 640, 90, 130)) {
    EXPECT_GE(x, 100);
    EXPECT_LT(x, 130);
  }
  // Partly off the window and the desktop: only what lies on them is drawn.
  GUItextout(-7, -5, 0, 0, "Wide", 4, 1);
  GUItextout(630, 470, 0, 0, "Wide", 4, 1);
  EXPECT_FALSE(inked(0, 20, 0, 12).empty());
}

TEST_F(Text, HotKeyUnderlineAndWrapping) {
  if (skip) GTEST_SKIP() << "Liberation fonts are not installed";
  GUIfillrect(0, 0, 640, 480, 9);
  GUIsetpen(1);
  // The first byte counts everything after it, the hot key position included: 1 + 6 letters = 7.
  // Position 3 counts from 1 and picks the first e.
  uint8_t caption[] = {7, 3, 'O', 'p', 'e', 'n', 'e', 'd'};
  int lh = GUIlineheight();
  GUItextbox(20, 20, 200, lh, caption, 1);
  // The hot key line lies in the last row of the text line. It must span exactly the third letter,
  // from the width of "Op" to the width of "Ope".
  int row = 20 + lh - 1;
  int x3 = 20 + GUItextwidth("Op", 2), x4 = 20 + GUItextwidth("Ope", 3);
  for (int x = x3; x < x4; ++x) EXPECT_EQ(px(x, row), 0u) << x;
  EXPECT_NE(px(x3 - 2, row), 0u);
  // Too wide for one line and room for two: the words wrap.
  GUIfillrect(0, 0, 640, 480, 9);
  uint8_t two[] = {11, 0, 'a', 'l', 'p', 'h', 'a', ' ', 'b', 'e', 't', 'a'};
  // Wide enough for "alpha b" but not for "alpha beta". Breaking inside the word would leave a b
  // on the first line, so that line must be blank after "alpha" while the second holds ink.
  int w = GUItextwidth("alpha b", 7);
  GUItextbox(20, 100, w, 2 * lh, two, 1);
  EXPECT_FALSE(inked(20, 20 + w, 100 + lh, 100 + 2 * lh).empty());
  EXPECT_EQ(inked(20 + GUItextwidth("alpha", 5) + 1, 640, 100, 100 + lh).size(), 0u);
}

TEST_F(Text, VerticalTextDrawsWhatFits) {
  if (skip) GTEST_SKIP() << "Liberation fonts are not installed";
  GUIfillrect(0, 0, 640, 480, 9);
  int lh = GUIlineheight();
  // Two line heights leave room for two of the five letters. The rest are dropped, and the answer
  // is 0.
  EXPECT_EQ(GUItextvertical(50, 50, 20, 2 * lh, "ABCDE", 5), 0);
  int rows = 0;
  for (int i = 0; i < 5; ++i) rows += !inked(50, 70, 50 + i * lh, 50 + (i + 1) * lh).empty();
  EXPECT_EQ(rows, 2);
  // With less than one line of height the answer is the negative offset that centres a single
  // line: a line height of 18 gives (9 - 18) / 2 = -4, truncated toward zero.
  EXPECT_EQ(GUItextvertical(50, 50, 20, lh / 2, "ABCDE", 5), (lh / 2 - lh) / 2);
}

// ---- memory bitmaps and pictures

TEST_F(Canvas, BitmapSlotsAreGrantedUntilAllHundredAreUsed) {
  // Without a drawing context the call fails quietly. It uses up no slot, since the loop below
  // still starts at 0, and it shows no box, since the count is still 0 later.
  EXPECT_EQ(GUIbitmapnew(4, 4), -1);  // no context
  GUIbeginpaint(0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(GUIbitmapnew(4, 4), i);
  GUIbitmapfree(37);
  EXPECT_EQ(GUIbitmapnew(4, 4), 37);
  EXPECT_EQ(dialogs(), 0);
  EXPECT_EQ(GUIbitmapnew(4, 4), -1);
  ASSERT_EQ(dialogs(), 1);
  EXPECT_EQ(dialoglog()[0].text, "No bitmap handles");
  GUIendpaint();
}

TEST_F(Canvas, SlotsCopyToAndFromTheWindow) {
  GUIbeginpaint(0);
  GUIfillrect(0, 0, 640, 480, 1);
  int s = GUIbitmapnew(20, 10);
  int t = GUIbitmapnew(20, 10);
  // Selecting a slot redirects all drawing into it, so the window's context is kept here and put
  // back before anything is copied to the window.
  int32_t win = GUIgetdc();
  GUIselectslot(s);
  GUIfillrect(0, 0, 20, 10, 11);
  // The blue corner on red marks the slot's origin, which makes every later offset visible.
  GUIfillrect(0, 0, 2, 2, 15);
  GUIsetdc(win);
  GUIblitslot(s, 100, 100);
  EXPECT_EQ(px(119, 109), 0xFF0000u);
  EXPECT_EQ(px(100, 100), 0x0000FFu);
  EXPECT_EQ(px(120, 110), 0u);
  // Moves the contents 3 pixels right, so the blue corner now covers columns 3 and 4. The copies
  // that follow look for it there.
  GUIscrollslot(s, 3, 0);
  GUIblitto(s, 200, 200, 5, 5, 0, 0);
  EXPECT_EQ(px(203, 200), 0x0000FFu);
  GUIslottoslot(t, s, 0, 0);
  EXPECT_EQ(pgetpixel(GUIslotdc(t), 4, 1), 0x0000FF);
  // The destination (10, 0) comes before the size and the source (3, 0) after it, so the blue
  // corner from column 3 lands in column 10.
  GUIblitwin(t, s, 10, 0, 5, 5, 3, 0);
  EXPECT_EQ(pgetpixel(GUIslotdc(t), 10, 0), 0x0000FF);
  // The window still shows the first copy at (100, 100). Its last pixel (119, 109) is red and
  // becomes (19, 9) in the slot.
  GUIsavetoslot(t, 100, 100);  // the window's pixels into the whole slot
  EXPECT_EQ(pgetpixel(GUIslotdc(t), 19, 9), 0xFF0000);
  GUIfillrect(300, 300, 4, 4, 12);
  GUIblitfrom(t, 300, 300, 4, 4, 0, 0);
  EXPECT_EQ(pgetpixel(GUIslotdc(t), 3, 3), 0xFFFF00);
  GUIbitmapfree(s);
  GUIblitslot(s, 0, 0);  // a freed slot does nothing
  GUIendpaint();
}

// A 4-bit picture: width, height, keyed colour, rows bottom-up padded to 4 bytes.
std::vector<uint8_t> picture(int w, int h, int keyed, uint8_t (*pixel)(int x, int y)) {
  // The bytes start at zero, which the OR below relies on when it puts two pixels into one byte.
  std::vector<uint8_t> p(5 + GUIdibimagesize(w, h));
  putu16(&p[0], uint16_t(w));
  putu16(&p[2], uint16_t(h));
  p[4] = uint8_t(keyed);
  int rowbytes = GUIdibimagesize(w, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Even columns take the high half of the byte and odd ones the low half. In a 10 by 10
      // picture a row is 5 bytes padded to 8, so pixel (0, 0) sits in byte 5 + 9 * 8 = 77.
      uint8_t& b = p[5 + size_t(h - 1 - y) * rowbytes + x / 2];
      b |= x % 2 ? pixel(x, y) : uint8_t(pixel(x, y) << 4);
    }
  return p;
}

TEST_F(Canvas, StoredPicturesDrawBottomUpRowsAndKeyedColour) {
  // Five pixels need 3 bytes, padded to 4, times 3 rows = 12. Nine pixels need 5 bytes, padded to
  // 8, times 2 rows = 16.
  EXPECT_EQ(GUIdibimagesize(5, 3), 12);
  EXPECT_EQ(GUIdibimagesize(8, 1), 4);
  EXPECT_EQ(GUIdibimagesize(9, 2), 16);
  // White everywhere (value 8 shows palette colour 9), red top-left pixel (value 10).
  auto pic = picture(10, 10, 9, [](int x, int y) -> uint8_t { return x == 0 && y == 0 ? 10 : 8; });
  GUIbeginpaint(0);
  GUIfillrect(0, 0, 640, 480, 1);
  GUIdrawdibmem(pic.data(), pic.size(), 100, 100, 30, 20, 2);
  EXPECT_EQ(px(110, 105), 0xFF0000u);  // centred: x + 10, y + 5, unscaled
  EXPECT_EQ(px(119, 114), 0xFFFFFFu);
  EXPECT_EQ(px(120, 115), 0u);
  GUIsetmode(2);  // the keyed white takes the background colour, grey
  GUIdrawdibmem(pic.data(), pic.size(), 200, 200, 0, 0, 1);
  EXPECT_EQ(px(205, 205), 0x808080u);
  EXPECT_EQ(px(200, 200), 0xFF0000u);
  GUIsetmode(0);
  // Doubling the size turns each stored pixel into 2 by 2, so the single red one also covers (301,
  // 301).
  GUIdrawdibmem(pic.data(), pic.size(), 300, 300, 20, 20, 3);  // stretched
  EXPECT_EQ(px(301, 301), 0xFF0000u);
  EXPECT_EQ(px(319, 319), 0xFFFFFFu);
  GUIdrawdibmem(pic.data(), pic.size(), 400, 400, 5, 5, 2);  // too big for the box: stretched
  EXPECT_EQ(px(404, 404), 0xFFFFFFu);
  EXPECT_EQ(px(405, 405), 0u);
  // A picture shorter than its header says draws nothing; so does one outside the arena.
  GUIdrawdibmem(pic.data(), pic.size() - 1, 500, 100, 0, 0, 1);
  EXPECT_EQ(px(500, 100), 0u);
  // GUIdrawdib takes an arena address, so the picture has to be copied out of the vector first.
  uint8_t* inarena = static_cast<uint8_t*>(getmem(pic.size()));
  memcpy(inarena, pic.data(), pic.size());
  GUIdrawdib(rtaddr(inarena), 520, 100, 0, 0, 1);
  EXPECT_EQ(px(520, 100), 0xFF0000u);
  GUIdrawdib(0, 540, 100, 0, 0, 1);
  EXPECT_EQ(px(540, 100), 0u);
  freemem(inarena);
  GUIendpaint();
}

// ---- the window procedure

TEST_F(Canvas, KeysBecomeEventsWithTheirCodes) {
  // Key events go to the window with the focus, so it is given to the main window before any key
  // is sent.
  GUIsethwndfocus(0);
  struct keycase {
    const char* name;
    std::vector<std::tuple<uint32_t, bool, uint32_t>> keys;
    std::vector<int32_t> codes;
  };
  // Each row gives key, down or up, and character, then the codes expected. Function keys are the
  // key number plus 42: 113 becomes 155 and 135 becomes 177. Space is the only row whose release
  // sends a code, and Alt with x gives one capital X.
  const keycase cases[] = {
      {"space", {{vkSpace, true, ' '}, {vkSpace, false, ' '}}, {189, 32, 189}},
      {"backspace", {{vkBack, true, 8}, {vkBack, false, 8}}, {178, 8}},
      {"alt x", {{vkMenu, true, 0}, {'X', true, 'x'}, {'X', false, 'x'}, {vkMenu, false, 0}}, {'X'}},
      {"arrows", {{vkDown, true, 0}, {vkUp, true, 0}, {vkDelete, true, 0}}, {180, 188, 179}},
      {"f2 f24", {{113, true, 0}, {135, true, 0}}, {155, 177}},
      {"ctrl c", {{vkControl, true, 0}, {'C', true, 'c'}, {vkControl, false, 0}}, {3}},
      {"shift letter", {{vkShift, true, 0}, {'A', true, 'A'}, {vkShift, false, 0}}, {'A'}},
  };
  for (const keycase& c : cases) {
    events.clear();
    pinputreset();
    for (auto& [vk, down, ch] : c.keys) pinputkey(vk, down, ch);
    ppump();
    std::vector<int32_t> codes;
    for (const keyevent& e : events) {
      EXPECT_EQ(e.event, int32_t(evKey));
      codes.push_back(e.key);
    }
    EXPECT_EQ(codes, c.codes) << c.name;
  }
  // Space: the word is 2 on the key down and 1 after the key up; Alt is 2 only during the event.
  events.clear();
  // Space yields three events (down, character, up), so index 2 is its release and index 3 is the
  // X pressed with Alt.
  pinputkey(vkSpace, true, ' ');
  pinputkey(vkSpace, false, ' ');
  pinputkey(vkMenu, true);
  pinputkey('X', true, 'x');
  ppump();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].space, 2);
  EXPECT_EQ(events[2].space, 1);
  EXPECT_EQ(events[3].alt, 2);
  EXPECT_EQ(wndwords.alt, 1);
  // F1 never reaches the focus as a key; Alt alone and F10 are the menu key.
  events.clear();
  // Alt was left held by the keys above and would otherwise affect the F1 that follows.
  pinputreset();
  pinputkey(vkF1, true);
  pinputkey(vkMenu, true);
  pinputkey(vkMenu, false);
  pinputkey(vkF10, true);
  ppump();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(helps, std::vector<int32_t>{0});
  // The counter has not been cleared since SetUp. Exactly 2 therefore also shows that Alt used
  // together with X did not count as the menu key.
  EXPECT_EQ(menukeys, 2);
  // A system character without the Alt bit is the character + 31.
  events.clear();
  // Called directly, because scripted keys with Alt held carry the Alt bit in the last argument.
  // Here it is 0, so a (97) arrives as 128.
  KLVwndproc(GUImainhwnd(), msgSysChar, 'a', 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key, 'a' + 31);
}

TEST_F(Canvas, PointerEventsAndUserMessages) {
  int w = GUIwinopen(100, 100, 50, 50, 0, 3);
  ppump();
  events.clear();
  // The capture keeps events coming to w while the pointer is outside it. Position 97 is then 97 -
  // 100 = -3, so the pointer words must be signed.
  GUIcapture(w);
  pinputmove(97, 120);
  pinputbutton(0, true);
  pinputbutton(0, false);
  // The clock has not moved since the first press, so this one arrives as a double click in place
  // of a second down event.
  pinputbutton(0, true);
  ppump();
  std::vector<int32_t> got;
  for (const keyevent& e : events) got.push_back(e.event);
  EXPECT_EQ(got, (std::vector<int32_t>{evMove, evLeftDown, evLeftUp, evLeftDouble}));
  EXPECT_EQ(wndwords.pointerx, -3);
  EXPECT_EQ(wndwords.pointery, 20);
  EXPECT_EQ(wndwords.pointerwin, w);
  events.clear();
  pinputbutton(0, false);
  pinputbutton(2, true);
  pinputbutton(2, false);
  pinputbutton(2, true);
  pinputbutton(2, false);
  pinputbutton(1, true);
  pinputbutton(1, false);
  pinputbutton(1, true);
  ppump();
  got.clear();
  for (const keyevent& e : events) got.push_back(e.event);
  // The middle double click gives nothing; the right one is event 8.
  EXPECT_EQ(got, (std::vector<int32_t>{evLeftUp, evMiddleDown, evMiddleUp, evMiddleUp, evRightDown, evRightUp, evRightDouble}));
  ppost(GUImainhwnd(), 0x8001, 7, -9);
  // Not passed on: usermsgs holds one entry, and the stored message still has the values of the
  // one before.
  ppost(GUImainhwnd(), 0xC000, 1, 1);  // beyond the user range
  ppump();
  EXPECT_EQ(usermsgs, std::vector<int32_t>{0});
  EXPECT_EQ(wndwords.usermsg.msg, 0x8001u);
  EXPECT_EQ(wndwords.usermsg.wparam, 7u);
  EXPECT_EQ(wndwords.usermsg.lparam, -9);
}

TEST_F(Canvas, PaintValidatesAndDestroyingTheMainWindowQuits) {
  static int painted;
  painted = 0;
  wndcallouts.paintwin = [](int32_t) { ++painted; };
  pwinvalidate(GUImainhwnd());
  // The callout here only counts and draws nothing, yet no paint is pending afterwards, so the
  // layer validates the window itself.
  ppump();
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(GUIpendingpaint(), 0);
  // Lets the next paint message validate the window without calling paintwin. The flag clears
  // itself, so it covers one paint only.
  canvas.validateonly = 1;
  pwinvalidate(GUImainhwnd());
  ppump();
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(canvas.validateonly, 0);
  GUIhwnddestroy(0);
  EXPECT_FALSE(ppump());
}

}  // namespace

namespace {

TEST_F(Canvas, RunTimeHooksReachTheCanvas) {
  GUIinstallhooks();
  tWinHooks& h = winhooks();
  EXPECT_TRUE(h.haswindow());
  EXPECT_EQ(h.mainhwnd(), uint32_t(GUImainhwnd()));
  // A post answers 1 for an existing window and 0 for an unknown one. After the pump, parameters
  // 1, 2 and 3 are the message number and its two arguments.
  EXPECT_EQ(h.postmessage(uint32_t(GUImainhwnd()), 0x8001, 4, 5), 1);
  EXPECT_EQ(h.postmessage(9999, 0x8001, 4, 5), 0);
  h.pumpmessages();
  EXPECT_EQ(h.lastmsgparam(1), 0x8001);
  EXPECT_EQ(h.lastmsgparam(2), 4);
  EXPECT_EQ(h.lastmsgparam(3), 5);
  GUIbeginpaint(0);
  uint32_t dc = h.getdrawdc();
  EXPECT_NE(dc, 0u);
  h.setdrawdc(0);
  EXPECT_EQ(GUIgetdc(), 0);
  // The context has to be back in place before GUIendpaint, which releases the current one.
  h.setdrawdc(dc);
  GUIendpaint();
  rtmsgbox("Title", "Through the run time", 1);
  ASSERT_EQ(dialoglog().size(), 1u);
  EXPECT_EQ(dialoglog()[0].icon, int(MSGICON_EXCLAMATION));
  GUIhwnddestroy(-1);
  EXPECT_FALSE(h.haswindow());
  // The hook table is shared by the whole process, so it is emptied to keep later tests from
  // calling into this canvas.
  winhooks() = tWinHooks{};
}

}  // namespace
