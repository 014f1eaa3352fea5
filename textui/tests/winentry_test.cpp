/*
 * Exercises window entries kept in the work area's dictionary: opening and restoring them on a
 * console, holding one console image, drawing titles and reserving status lines. SetUp builds a
 * fresh console and work state and publishes them through curconsole and curwork, since calls such
 * as windowopen receive only a word number. Drawn text is read back from the cells of the screen
 * buffer, not from pixels. Hooks are globals that outlive the fixture, so a test that sets them
 * also resets them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "gui/canvas.h"
#include "interp/workarea.h"
#include "platform/window.h"
#include "runtime/arena.h"
#include "textui/console.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

using namespace vendrika;

namespace {

// The globals curconsole and curwork point into this object, so TearDown must null them before the
// next test builds another one.
class Entries : public ::testing::Test {
 protected:
  void SetUp() override {
    desktopinit(800, 600);
    GUIcanvasreset();
    ASSERT_NE(GUImaincreate(0, 0, 640, 480), 0);
    ASSERT_TRUE(consoleinit(c));
    curconsole = &c;
    consolesize(c, 640, 300);
    ASSERT_TRUE(workcreate(s, 4096, 64, 64));
    curwork = &s;
  }
  void TearDown() override {
    curwork = nullptr;
    workfree(s);
    consolefree(c);
    curconsole = nullptr;
    // Set only by tests that call titles(). The langdesc fields are cleared before the bytes they
    // refer to are freed.
    if (pakbody) {
      langdesc.body = 0;
      langdesc.size = 0;
      freemem(pakbody);
    }
  }
  // A window entry at word w: kind, record at word rec, save buffer at word buf.
  tTextWin* entry(int32_t w, int32_t kind, int32_t rec, int32_t buf, tTextWin win) {
    s.dictionary.at(w + 1) = kind;
    s.dictionary.at(w + 2) = rec;
    s.dictionary.at(w + 3) = buf;
    // The saved mark: 0 means no background is held, and opening a window of kind 1 turns it to 1.
    s.dictionary.at(w + 4) = 0;
    tTextWin* r = reinterpret_cast<tTextWin*>(s.dictionary.word(rec));
    *r = win;
    // The pointer leads straight into the dictionary, so a test sees what windowopen changes in
    // the record.
    return r;
  }
  static tTextWin box(int l, int t, int r, int b, int frame) {
    tTextWin w;
    w.left = uint8_t(l), w.top = uint8_t(t), w.right = uint8_t(r), w.bottom = uint8_t(b);
    w.frame = uint8_t(frame);
    w.attr = 0x1F;
    w.hiattr = 0x4E;
    return w;
  }
  std::string row(int r, int from, int to) {
    std::string out;
    for (int col = from; col <= to; ++col) out += char(uint8_t(scrcell(c.screenbuf, col, r)));
    return out;
  }
  // A language description body whose prompt table holds the given titles.
  void titles(const std::vector<std::string>& texts, const std::string& after) {
    std::vector<uint8_t> body(64, 0);
    size_t table = body.size();
    // The word at byte 24 holds the table's offset in the body, here 64. The table starts with the
    // title count, then one offset per title.
    putu16(&body[24], uint16_t(table));
    size_t n = texts.size();
    body.resize(table + 2 + 2 * n, 0);
    putu16(&body[table], uint16_t(n));
    std::vector<uint8_t> rest;
    // Offsets count from the table's start, so the texts begin behind the count and the n offsets.
    // With two titles that is 6; "Follows" takes 8 bytes with its length byte, which puts "Short"
    // at 14.
    size_t pos = 2 + 2 * n;
    auto add = [&](const std::string& t) {
      rest.push_back(uint8_t(t.size()));
      rest.insert(rest.end(), t.begin(), t.end());
    };
    // This text gets no slot in the offset array. It lies directly behind the array and is what
    // title number -1 draws.
    add(after);
    pos += after.size() + 1;
    for (size_t i = 0; i < n; ++i) {
      putu16(&body[table + 2 + 2 * i], uint16_t(pos));
      add(texts[i]);
      pos += texts[i].size() + 1;
    }
    body.insert(body.end(), rest.begin(), rest.end());
    pakbody = static_cast<uint8_t*>(getmem(body.size()));
    memcpy(pakbody, body.data(), body.size());
    langdesc.body = rtaddr(pakbody);
    langdesc.size = uint32_t(body.size());
  }
  tConsole c;
  tWorkState s;
  uint8_t* pakbody = nullptr;
};

// Window columns 5 to 14 and rows 4 to 6 grow by one cell on each side for the frame, so the
// restore has to bring back columns 4 to 15 and rows 3 to 7.
TEST_F(Entries, PopUpWindowsSaveOnceAndRestoreOnce) {
  scrputs(c.screenbuf, "background text here", 20, 4, 4, 0x07);
  tTextWin win = box(5, 4, 14, 6, 1);
  tTextWin* rec = entry(100, 1, 200, 300, win);
  tTextWin* opened = windowopen(100);
  ASSERT_EQ(opened, rec);
  EXPECT_EQ(s.dictionary.at(104), 1);
  EXPECT_EQ(rec->hiattr, c.consolewin.hiattr);  // taken from the console
  winputs("inside", 6, 0x1F, 5, 4);
  windowopen(100);  // a second open does not save the window's own cells
  windowrestore(100);
  EXPECT_EQ(row(4, 4, 23), "background text here");
  EXPECT_EQ(s.dictionary.at(104), 0);
  scrputs(c.screenbuf, "later", 5, 5, 4, 0x07);
  windowrestore(100);  // not saved any more: nothing
  EXPECT_EQ(row(4, 5, 9), "later");
  // A window drawn in place is never saved.
  entry(120, 0, 220, 320, box(40, 10, 50, 12, 0));
  windowopen(120);
  EXPECT_EQ(s.dictionary.at(124), 0);
  // Entries and records outside the dictionary are refused.
  EXPECT_EQ(windowopen(4094), nullptr);
  s.dictionary.at(131) = 1;
  s.dictionary.at(132) = 5000;  // the record would lie past the dictionary's end
  EXPECT_EQ(windowopen(130), nullptr);
}

TEST_F(Entries, ConsoleImageIsKeptOnceAndPutBackOnce) {
  textwininstall();
  scrputs(c.screenbuf, "first", 5, 0, 0, 0x07);
  c.curtextwin.left = 3;
  // Argument 0 keeps an image and 1 puts it back. The image covers the current text window as well
  // as the cells, which is why left is changed and checked too.
  workhooks.screensave(0);
  scrputs(c.screenbuf, "other", 5, 0, 0, 0x07);
  c.curtextwin.left = 9;
  workhooks.screensave(0);  // an image is held already: kept as it was
  scrputs(c.screenbuf, "third", 5, 0, 0, 0x07);
  workhooks.screensave(1);
  EXPECT_EQ(row(0, 0, 4), "first");
  EXPECT_EQ(c.curtextwin.left, 3);
  scrputs(c.screenbuf, "after", 5, 0, 0, 0x07);
  workhooks.screensave(1);  // nothing held: nothing happens
  EXPECT_EQ(row(0, 0, 4), "after");
  // Opening a window through the hook makes it the current text window.
  entry(100, 1, 200, 300, box(5, 4, 14, 6, 1));
  workhooks.openwindow(100);
  EXPECT_EQ(c.curtextwin.left, 5);
  workhooks.restorewindow(100);
  workhooks.consoletocurrent();
  EXPECT_EQ(c.curtextwin.left, c.consolewin.left);
  workhooks = tWorkHooks{};
}

TEST_F(Entries, MonochromeConsoleClearsTheWindowColours) {
  c.consolewin.attr = 0;
  tTextWin* rec = entry(100, 0, 200, 300, box(5, 4, 14, 6, 1));
  windowopen(100);
  // The record came in with attribute 0x1F; a console window with attribute 0 forces it to 0.
  EXPECT_EQ(rec->attr, 0);
  EXPECT_EQ(rec->frameattr, 0);
}

TEST_F(Entries, TitleRunsAlternateAtNulBytes) {
  const char text[] = "ab\0cd\0ef";
  // The length 6 counts shown characters only: the two NUL bytes take no cell and just switch the
  // attribute, so the next free column is 10 + 6 = 16.
  EXPECT_EQ(drawtitlerun(text, 6, 0x1F, 0x4E, 10, 3), 16);
  EXPECT_EQ(row(3, 10, 15), "abcdef");
  EXPECT_EQ(scrcell(c.screenbuf, 11, 3) >> 8, 0x1F);
  EXPECT_EQ(scrcell(c.screenbuf, 12, 3) >> 8, 0x4E);
  EXPECT_EQ(scrcell(c.screenbuf, 15, 3) >> 8, 0x1F);
}

TEST_F(Entries, WindowTitlesAreCentredOrCut) {
  titles({"Short", "A title far longer than the line"}, "Follows");
  tTextWin w = box(10, 5, 29, 8, 1);
  drawwindowtitle(w, 1);
  EXPECT_EQ(row(8, 17, 21), "Short");  // 20 wide: from 10 + (20 - 5) / 2
  EXPECT_EQ(row(8, 16, 16), " ");
  drawwindowtitle(w, 2);
  EXPECT_EQ(row(8, 10, 29), "A title far longer t");
  drawwindowtitle(w, -1);
  // (20 - 7) / 2 rounds down to 6, so the text starts at column 16.
  EXPECT_EQ(row(8, 16, 22), "Follows");
  drawwindowtitle(w, 3);  // no such title: the line is only cleared
  EXPECT_EQ(row(8, 10, 29), std::string(20, ' '));
}

TEST_F(Entries, StatusLinesReserveTwoRows) {
  c.curtextwin = c.consolewin;
  s.statuslines = 1;
  int32_t pagelength = 0;
  // Being static, the pointer can be used in the lambda without a capture.
  static int32_t* seen;
  seen = &pagelength;
  setpagelength = [](int32_t n) { *seen = n; };
  statuslineset();
  // The last text row moves from 24 to 22: row 23 takes the dividing line and row 24 the status
  // text.
  EXPECT_EQ(c.curtextwin.bottom, 22);
  EXPECT_EQ(pagelength, 22);
  EXPECT_EQ(c.statuswin.top, 24);
  EXPECT_EQ(uint8_t(scrcell(c.screenbuf, 5, 23)), 196);  // the top line of the status window
  s.statuslines = 0;
  c.curtextwin = c.consolewin;
  statuslineset();
  EXPECT_EQ(c.curtextwin.bottom, 24);
  setpagelength = nullptr;
}

}  // namespace
