/*
 * Drives the console and its text windows on an in-memory desktop and checks them at three levels:
 * cells of the screen buffer, cells of the display plane, and desktop pixels. The fixture builds
 * an 80 x 25 console and publishes it through the global curconsole, since the tty and win calls
 * are not handed a console. The scr calls given a tScreenBuf change the buffer alone; winputs
 * changes the display too, except in line mode. In both places a cell is 16 bits, attribute in the
 * high byte and character in the low byte.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "gui/canvas.h"
#include "gui/wndproc.h"
#include "interp/workarea.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/queue.h"
#include "platform/window.h"
#include "textui/console.h"
#include "textui/textwin.h"

using namespace vendrika;

namespace {

// gtest builds a new fixture object for each test, so c starts at its defaults, but the desktop,
// the dialog log and the current console are globals that SetUp has to set again.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    clockvirtual(1700000000, 5000);
    desktopinit(800, 600);
    GUIcanvasreset();
    dialogclear();
    ASSERT_NE(GUImaincreate(0, 0, 640, 480), 0);
    GUImainshow();
    ASSERT_TRUE(consoleinit(c));
    curconsole = &c;
    c.canvaswin = 0;
    consolesize(c, 640, 300);  // 80 x 25
    // No work state by default; the line mode test installs its own.
    curwork = nullptr;
  }
  void TearDown() override {
    consolefree(c);
    // The pointer leads into the fixture, which gtest destroys after this, so it must not outlive
    // the test.
    curconsole = nullptr;
    clockreal();
  }
  // Reads the desktop, not the console. Cell and desktop coordinates agree only because the main
  // window is created at 0,0.
  static uint32_t px(int x, int y) { return desktoppixels()[y * desktopwidth() + x]; }
  // The colours found in a cell of the canvas.
  static std::set<uint32_t> cellcolours(int col, int row) {
    // A set makes the check independent of glyph shapes: a blank cell yields one colour, a cell
    // with a visible glyph more than one.
    std::set<uint32_t> s;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 8; ++x) s.insert(px(col * 8 + x, row * 12 + y));
    return s;
  }
  // Rows are kScreenCols apart however wide the console is, so columns right of the visible ones
  // can be read as well. A cell not written yet is 0, which differs from a written blank.
  uint16_t plane(int col, int row) { return c.plane[size_t(row) * kScreenCols + col]; }
  tConsole c;
};

// Sizes are pixels divided by the 8 x 12 cell: 480 / 12 gives 40 rows, so bottom is 39. 4000 x
// 4000 would give 500 x 333 cells and is cut to 132 x 60.
TEST_F(Console, DefaultsAndSizeClamp) {
  EXPECT_EQ(c.consolewin.right, 79);
  EXPECT_EQ(c.consolewin.bottom, 24);
  EXPECT_EQ(c.consolewin.attr, 0x70);
  EXPECT_EQ(c.consolewin.hiattr, 0x17);
  EXPECT_EQ(c.consolewin.msgattr, 0x02);
  consolesize(c, 640, 480);
  EXPECT_EQ(c.consolewin.right, 79);
  EXPECT_EQ(c.consolewin.bottom, 39);
  consoleattach(c, 0, 640, 480);  // the console font's 8 x 12 cells
  EXPECT_EQ(c.cellw, 8);
  EXPECT_EQ(c.cellh, 12);
  EXPECT_EQ(c.consolewin.right, 79);
  EXPECT_EQ(c.consolewin.bottom, 39);
  consolesize(c, 4000, 4000);  // far more than the buffer holds
  EXPECT_EQ(c.consolewin.right, 131);
  EXPECT_EQ(c.consolewin.bottom, 59);
  EXPECT_EQ(c.screenbuf.viscols, 132);
  EXPECT_EQ(scrcell(c.screenbuf, 131, 59), (0x70 << 8) | ' ');
}

TEST_F(Console, WritesStopAtTheRightEdgeAndNewlinesScroll) {
  std::string ninety(90, 'x');
  ttygoto(0, 3);
  ttywrite(ninety.data(), 90, 0);
  int32_t col, row;
  ttygetpos(&col, &row);
  // The cursor rests one past the last column, 79. The ten characters left over are dropped, not
  // wrapped, and column 80 of the plane stays 0.
  EXPECT_EQ(col, 80);
  EXPECT_EQ(plane(79, 3), (0x70 << 8) | 'x');
  EXPECT_EQ(plane(80, 3), 0);
  // With no text and the last argument 1 the call is a bare newline.
  ttywrite(nullptr, 0, 1);
  ttygetpos(&col, &row);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 4);
  // On the bottom row a newline scrolls the console up and clears the bottom row.
  ttygoto(0, 24);
  ttysetattr(0x17);
  ttywrite("bottom", 6, 1);
  ttygetpos(&col, &row);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(plane(0, 23), (0x17 << 8) | 'b');
  // The freed row is filled in the attribute current at the time, 0x17, not in the console's
  // default 0x70.
  EXPECT_EQ(plane(0, 24), (0x17 << 8) | ' ');
  EXPECT_EQ(cellcolours(0, 24), std::set<uint32_t>{GUIpalette(7)});
  EXPECT_GT(cellcolours(0, 23).size(), 1u);  // the scrolled text moved up
}

// The low four bits of an attribute choose the foreground and the high four the background. 0x17
// therefore draws colour 7 on colour 1, and in 0xF7 both come out white.
TEST_F(Console, AttributesPickPaletteColours) {
  struct attrcase {
    int attr;
    uint32_t fg, bg;
  };
  const attrcase cases[] = {{0x70, 0x000000, 0xFFFFFF}, {0x17, 0xFFFFFF, 0x000080}, {0xF7, 0xFFFFFF, 0xFFFFFF},
                            {0x4E, 0x808000, 0xFF0000}};
  int col = 0;
  for (const attrcase& a : cases) {
    ttygoto(col, 0);
    ttysetattr(a.attr);
    ttyputc(219);  // the full block shows the foreground
    ttyputc(' ');
    EXPECT_EQ(cellcolours(col, 0), std::set<uint32_t>{a.fg}) << a.attr;
    EXPECT_EQ(cellcolours(col + 1, 0), std::set<uint32_t>{a.bg}) << a.attr;
    col += 2;
  }
}

// ttygoto still moves the cursor, but the writes do not advance it: after four characters and a
// newline it is still at 5,6. ttyscroll reports 1 as if it had scrolled.
TEST_F(Console, QuietConsoleDrawsNothingButKeepsTheCursor) {
  c.ttyquiet = 1;
  uint32_t before = px(0, 0);
  ttygoto(5, 6);
  ttyputc('A');
  ttywrite("abc", 3, 1);
  ttyclearrect(0, 0, 10, 10);
  EXPECT_EQ(ttyscroll(0, 0, 10, 10, 1, 1), 1);
  int32_t col, row;
  ttygetpos(&col, &row);
  EXPECT_EQ(col, 5);
  EXPECT_EQ(row, 6);
  EXPECT_EQ(px(0, 0), before);
  EXPECT_EQ(plane(5, 6), 0);
}

TEST_F(Console, PauseLineClearsAndAsks) {
  ttygoto(3, 3);
  ttywrite("old", 3, 1);
  // The clearing leaves the cursor where the newline put it, so the text goes to row 4 and the
  // question to row 5. Blanks carry the message attribute 0x02, and the console's own attribute is
  // back afterwards.
  ttypause("Listing ended");  // cleared, then written from the cursor on
  EXPECT_EQ(plane(3, 3), (0x02 << 8) | ' ');
  std::string first, second;
  for (int i = 0; i < 13; ++i) first += char(plane(i, 4) & 255);
  for (int i = 0; i < 26; ++i) second += char(plane(i, 5) & 255);
  EXPECT_EQ(first, "Listing ended");
  EXPECT_EQ(second, "Press any key to continue!");
  EXPECT_EQ(c.ttyattr, 0x70);
}

// A character has class 1 and event 256 + code, so 'a' (0x61) gives 0x161. Other keys give class *
// 256: Enter, class 16, gives 0x1000. Shifted Tab is the exception, class 10 but still event
// 0x900. Class 0 gives event 0.
TEST_F(Console, KeyClassesAndEventCodes) {
  struct keycase {
    int code;
    int shift;
    int cls;
    int event;
  };
  const keycase cases[] = {
      {'a', 1, 1, 0x161},      {9, 1, 9, 0x900},     {9, 2, 10, 0x900},     {8, 1, 4, 0x400},
      {178, 1, 0, 0},          {10, 1, 10, 0xA00},   {13, 1, 16, 0x1000},   {27, 1, 18, 0x1200},
      {189, 1, 65, 0x4100},    {32, 1, 1, 0x120},    {155, 1, 32, 0x2000},  {160, 1, 0, 0},
      {161, 1, 11, 0xB00},     {163, 1, 0, 0},       {173, 1, 50, 0x3200},  {184, 1, 3, 0x300},
      {3, 1, 67, 0x4300},      {22, 1, 68, 0x4400},  {24, 1, 66, 0x4200},   {25, 1, 6, 0x600},
      {200, 1, 1, 200 + 256},
  };
  for (const keycase& k : cases) {
    // getkey and keycode both read this global. getkey does not use the key up, so keycode can be
    // asked about the same one.
    wndwords.keycode = k.code;
    wndwords.shift = k.shift;
    wndwords.keyrepeat = 2;
    int32_t cls, ch, rep;
    EXPECT_EQ(getkey(&cls, &ch, &rep), k.code);
    EXPECT_EQ(cls, k.cls) << k.code;
    EXPECT_EQ(rep, 2);
    EXPECT_EQ(ch, k.cls == 1 ? k.code : 0) << k.code;
    EXPECT_EQ(keycode(), k.event) << k.code;
  }
  // SetUp does not reset these words, so the last key must not be left for another test.
  wndwords = tWndWords{};
}

TEST_F(Console, OutputRouting) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(outbytes(f, "ab", 2), 2);
  EXPECT_EQ(outnl(f), 1);
  EXPECT_EQ(outff(f), 1);
  // C requires a reposition between writing a stream and reading it.
  rewind(f);
  char got[8] = {};
  EXPECT_EQ(fread(got, 1, 8, f), 4u);
  EXPECT_EQ(std::string(got, 4), std::string("ab\n\f"));
  fclose(f);
  ttygoto(0, 2);
  EXPECT_EQ(outbytes(stdout, "hi", 2), 2);
  // On the console a form feed reports success but leaves the row alone: only the newline after it
  // moves the cursor from row 2 to row 3.
  EXPECT_EQ(outff(stdout), 1);
  EXPECT_EQ(outnl(stdout), 1);
  EXPECT_EQ(plane(1, 2) & 255, 'i');
  int32_t col, row;
  ttygetpos(&col, &row);
  EXPECT_EQ(row, 3);
}

TEST_F(Console, LaunchFailuresShowABox) {
  // A command that succeeds shows nothing; the log was emptied in SetUp.
  launcherr("cd .");
  EXPECT_TRUE(dialoglog().empty());
  launcherr("/nonexistent/program-that-is-not-there");
  ASSERT_EQ(dialoglog().size(), 1u);
  EXPECT_EQ(dialoglog()[0].title, "/nonexistent/program-that-is-not-there");
  EXPECT_EQ(dialoglog()[0].icon, int(MSGICON_EXCLAMATION));
}

// ---- text windows and the screen buffer

std::string row(const tScreenBuf& b, int r, int from, int to) {
  // Reads the buffer, not the plane, from column from to column to inclusive, and drops the
  // attributes.
  std::string s;
  for (int col = from; col <= to; ++col) s += char(uint8_t(scrcell(b, col, r)));
  return s;
}

// The coordinates are those of the inside; a frame is drawn one cell further out. The cursor is
// not set here, so a test that needs one sets it or calls winframe.
tTextWin window(int l, int t, int r, int b, int frame = 0, int attr = 0x1F) {
  tTextWin w;
  w.left = uint8_t(l), w.top = uint8_t(t), w.right = uint8_t(r), w.bottom = uint8_t(b);
  w.frame = uint8_t(frame);
  w.attr = uint8_t(attr);
  w.frameattr = 0x1E;
  return w;
}

// The limits are those of the 132 x 60 buffer, not of the 80 x 25 shown. Five characters from
// column 129 leave three, in 129 to 131. A start outside the buffer writes nothing, even when the
// text would reach into it, as from column -3.
TEST_F(Console, WritesAreClippedToTheBuffer) {
  tScreenBuf& b = c.screenbuf;
  scrputs(b, "abcde", 5, 129, 0, 0x07);
  EXPECT_EQ(row(b, 0, 129, 131), "abc");
  scrputs(b, "zz", 2, 132, 0, 0x07);  // at and beyond the last column: nothing
  scrputs(b, "zz", 2, 200, 0, 0x07);
  scrputs(b, "zz", 2, 0, 60, 0x07);  // below the last row
  scrputs(b, "zz", 2, 0, -1, 0x07);
  scrputs(b, "zz", 2, -3, 0, 0x07);
  scrputch(b, '*', 500, 130, 59, 0x07);
  EXPECT_EQ(row(b, 59, 130, 131), "**");
  winputs("xyz", 3, 0x07, 131, 5);
  EXPECT_EQ(row(b, 5, 131, 131), "x");
  winputs("xyz", 3, 0x07, 140, 5);
  winputchn('q', 3, 0x07, 5, 61);
  // Reading past the last row gives 0 rather than a blank.
  EXPECT_EQ(scrcell(b, 0, 60), 0);
}

TEST_F(Console, FramesAndTheirGeometry) {
  tScreenBuf& b = c.screenbuf;
  tTextWin w = window(10, 5, 20, 8, 1);
  // The frame takes columns 9 to 21 and rows 4 to 9, the inside is blanked in the window's
  // attribute, and the cursor goes to its top left cell.
  winframe(w);
  EXPECT_EQ(uint8_t(scrcell(b, 9, 4)), 218);
  EXPECT_EQ(uint8_t(scrcell(b, 21, 4)), 191);
  EXPECT_EQ(uint8_t(scrcell(b, 9, 9)), 192);
  EXPECT_EQ(uint8_t(scrcell(b, 21, 9)), 217);
  EXPECT_EQ(uint8_t(scrcell(b, 15, 4)), 196);
  EXPECT_EQ(uint8_t(scrcell(b, 9, 6)), 179);
  EXPECT_EQ(scrcell(b, 10, 5), (0x1F << 8) | ' ');
  EXPECT_EQ(scrcell(b, 9, 4) >> 8, 0x1E);
  EXPECT_EQ(w.curcol, 10);
  EXPECT_EQ(w.currow, 5);
  EXPECT_EQ(uint8_t(scrcell(b, 22, 5)), ' ');  // nothing outside the frame
  EXPECT_EQ(uint8_t(scrcell(b, 8, 5)), ' ');
  // The saved area includes the frame: 13 columns by 6 rows at two bytes a cell, 156 bytes.
  EXPECT_EQ(windowsavesize(w), 2 * 13 * 6);
  // A top-only frame leaves the row below untouched; a full frame does not.
  scrputch(b, '#', 40, 30, 12, 0x07);
  tTextWin top = window(30, 10, 40, 11, 5);
  winframe(top);
  EXPECT_EQ(uint8_t(scrcell(b, 35, 9)), 205);
  EXPECT_EQ(uint8_t(scrcell(b, 35, 12)), '#');
  EXPECT_EQ(uint8_t(scrcell(b, 29, 10)), ' ');
  tTextWin full = window(30, 10, 40, 11, 1);
  winframe(full);
  EXPECT_EQ(uint8_t(scrcell(b, 35, 12)), 196);
}

TEST_F(Console, JoinedFramesJoinTheLinesAlreadyThere) {
  tScreenBuf& b = c.screenbuf;
  tTextWin left = window(2, 2, 10, 8, 1);
  winframe(left);  // its right side is column 11
  tTextWin joined = window(12, 3, 20, 6, 22);
  winframe(joined);  // its left frame column is 11, rows 2 to 7
  for (int r = 3; r <= 6; ++r) EXPECT_EQ(uint8_t(scrcell(b, 11, r)), 179) << r;
  EXPECT_EQ(uint8_t(scrcell(b, 11, 2)), 195);  // top-left over a 179
  EXPECT_EQ(uint8_t(scrcell(b, 11, 7)), 195);  // a 179 under the bottom-left
  EXPECT_EQ(uint8_t(scrcell(b, 11, 9)), 217);  // the neighbour's corner is left alone
  tTextWin high = window(12, 2, 20, 6, 22);
  // The top left corner now falls on the neighbour's corner 191 in row 1, not on its side.
  winframe(high);
  EXPECT_EQ(uint8_t(scrcell(b, 11, 1)), 204);  // anything but a 179 gives 204
  // Ending on the neighbour's corner 217 gives 193.
  tTextWin lower = window(12, 2, 20, 8, 22);
  // Redrawing the neighbour removes the joins made in its right side, so the last frame meets
  // plain lines and corners.
  winframe(left);
  winframe(lower);
  EXPECT_EQ(uint8_t(scrcell(b, 11, 9)), 193);
}

TEST_F(Console, SaveRestoreAndScroll) {
  tScreenBuf& b = c.screenbuf;
  // Ten characters from column 4 reach column 13, exactly the width of the framed window, so both
  // frame sides cover text that must come back.
  scrputs(b, "underneath", 10, 4, 4, 0x07);
  tTextWin w = window(5, 4, 12, 6, 2);
  std::vector<uint8_t> area(size_t(windowsavesize(w)), 0);
  // Has to come before winframe, or the frame itself would be saved.
  winsave(w, area.data());
  winframe(w);
  winputs("on top", 6, 0x1F, 5, 4);
  EXPECT_EQ(row(b, 4, 4, 4), std::string(1, char(186)));
  winrestore(w, area.data());
  EXPECT_EQ(row(b, 4, 4, 13), "underneath");
  EXPECT_EQ(plane(4, 4) & 255, 'u');  // the display follows

  // Scrolling moves the window's cells and blanks what it frees.
  tTextWin s = window(0, 10, 4, 12, 0, 0x07);
  for (int r = 10; r <= 12; ++r) winputs(r == 10 ? "abcde" : r == 11 ? "fghij" : "klmno", 5, 0x07, 0, r);
  winscrollup(s, 1);
  EXPECT_EQ(row(b, 10, 0, 4), "fghij");
  EXPECT_EQ(row(b, 12, 0, 4), "     ");
  // The rows were fghij, klmno and blank; moving down two puts fghij on row 12 and loses the rest.
  winscrolldown(s, 2);
  EXPECT_EQ(row(b, 12, 0, 4), "fghij");
  EXPECT_EQ(row(b, 10, 0, 4), "     ");
  winscrollleft(s, 2);  // cells move left, blanks at the right
  EXPECT_EQ(row(b, 12, 0, 4), "hij  ");
  winscrollright(s, 1);  // cells move right, blanks at the left
  EXPECT_EQ(row(b, 12, 0, 4), " hij ");
  EXPECT_EQ(plane(1, 12) & 255, 'h');
  winscrollup(s, 99);  // more than the window holds: all blank
  EXPECT_EQ(row(b, 12, 0, 4), "     ");
}

TEST_F(Console, NewlineSetAttrAndSeparator) {
  tScreenBuf& b = c.screenbuf;
  tTextWin one = window(3, 3, 9, 3);
  scrputs(b, "keep", 4, 3, 3, 0x1F);
  one.curcol = 7;
  one.currow = 3;
  winnewline(one);
  EXPECT_EQ(one.curcol, 3);
  EXPECT_EQ(one.currow, 3);
  EXPECT_EQ(row(b, 3, 3, 6), "keep");  // a one-row window does not scroll
  tTextWin two = window(3, 5, 9, 6);
  scrputs(b, "top", 3, 3, 5, 0x1F);
  two.currow = 6;
  two.curcol = 3;
  // From the bottom row the window scrolls: "top" leaves row 5 and the blank row 6 takes its
  // place.
  winnewline(two);
  EXPECT_EQ(row(b, 5, 3, 5), "   ");
  scrputs(b, "ab   ", 5, 20, 20, 0x07);
  // The blank in cell 22 after the text keeps its attribute. A run of blanks only, as on row 21,
  // is coloured to its end.
  winsetattr(20, 20, 5, 0x4E);
  EXPECT_EQ(scrcell(b, 21, 20) >> 8, 0x4E);
  EXPECT_EQ(scrcell(b, 22, 20) >> 8, 0x07);
  scrputs(b, "     ", 5, 20, 21, 0x07);
  winsetattr(20, 21, 5, 0x4E);
  EXPECT_EQ(scrcell(b, 24, 21) >> 8, 0x4E);
  tTextWin f = window(30, 30, 40, 35, 2);
  winframe(f);
  // The row is counted from the top of the screen, not of the window. The ends become joints in
  // the frame's own double line.
  winseparator(f, 32);
  EXPECT_EQ(uint8_t(scrcell(b, 29, 32)), 204);
  EXPECT_EQ(uint8_t(scrcell(b, 35, 32)), 205);
  EXPECT_EQ(uint8_t(scrcell(b, 41, 32)), 185);
}

TEST_F(Console, RepaintMakesTheDisplayEqualTheBuffer) {
  tScreenBuf& b = c.screenbuf;
  // An empty buffer: the console is cleared and nothing is drawn.
  scrrepaint();
  EXPECT_EQ(cellcolours(40, 10), std::set<uint32_t>{GUIpalette(9)});
  tTextWin w = window(10, 5, 30, 9, 1);
  winframe(w);
  winputs("Hello", 5, 0x1F, 11, 6);
  scrputs(b, "hidden from the display", 23, 2, 15, 0x4E);
  scrputch(b, ' ', 6, 50, 20, 0x30);  // a coloured bar of blanks
  // Wipes the plane so that the comparison below can only succeed if the repaint wrote the cells
  // again, including text that had reached only the buffer.
  std::fill(c.plane.begin(), c.plane.end(), 0);
  scrrepaint();
  for (int r = 0; r <= c.consolewin.bottom; ++r)
    for (int col = 0; col <= c.consolewin.right; ++col) EXPECT_EQ(plane(col, r), scrcell(b, col, r)) << col << "," << r;
  EXPECT_EQ(cellcolours(52, 20), std::set<uint32_t>{GUIpalette(14)});
}

TEST_F(Console, LineModeWritesRowsAsLines) {
  tWorkState s;
  s.inputmode = 1;
  curwork = &s;
  tScreenBuf& b = c.screenbuf;
  tTextWin w = window(0, 30, 9, 32);
  winputs("one", 3, 0x07, 0, 30);  // the buffer only
  EXPECT_EQ(plane(0, 30), 0);
  scrputs(b, "two  ", 5, 0, 31, 0x07);
  scrputs(b, "three", 5, 0, 32, 0x07);
  ttygoto(0, 0);
  // Rows 30 to 32 come out as console rows 0 to 2, from the cursor down. Blanks at the end are not
  // written: "two  " leaves cells of 0, shown here as dots, where written blanks would show as
  // spaces.
  winrefresh(w, 0);
  std::string lines;
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 10; ++col) lines += char(plane(col, r) & 255 ? plane(col, r) & 255 : '.');
    lines += '|';
  }
  EXPECT_EQ(lines, "one.......|two.......|three.....|");
  // s is local, so the global must be cleared before it goes out of scope.
  curwork = nullptr;
}

TEST_F(Console, ScreenSizeOptions) {
  scrsize(1);
  EXPECT_EQ(c.consolewin.right, 131);
  EXPECT_EQ(c.consolewin.bottom, 59);
  scrsize(0);
  EXPECT_EQ(c.consolewin.right, 79);
  EXPECT_EQ(c.consolewin.bottom, 24);
}

}  // namespace
