// Packed lines, the item hit test, the field editor and the pick list,
// driven one event at a time on a headless session and read back from the
// screen buffer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/wndproc.h"
#include "interp/cmdstate.h"
#include "interp/headless.h"
#include "runtime/arena.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "textui/menus.h"
#include "textui/tests/consolefixture.h"
#include "platform/tests/golden.h"

namespace vendrika {
namespace {

using Bytes = std::vector<uint8_t>;

// A packed record of a plain text (no runs).
Bytes rec(const std::string& body, int lead = 0) {
  if (body.empty() && lead == 0) return {0};
  Bytes b{uint8_t(body.size()), uint8_t(lead)};
  b.insert(b.end(), body.begin(), body.end());
  b.push_back(uint8_t(body.size()));
  return b;
}

Bytes list(const std::vector<std::string>& lines) {
  Bytes b{uint8_t(lines.size())};
  for (const std::string& l : lines) {
    Bytes r = rec(l);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

std::string unpacked(const uint8_t* out) { return std::string(reinterpret_cast<const char*>(out + 1), out[0]); }

struct Menus : testing::ConsoleSession {
  tTextWin win;
  int32_t loopstate = 0;  // where the session's command loop waited
  void SetUp() override {
    ConsoleSession::SetUp();
    if (HasFatalFailure()) return;
    win = c.consolewin;
    win.left = 2, win.top = 2, win.right = 31, win.bottom = 11;
    win.frame = 0;
    win.attr = 0x70;
    win.hiattr = 0x1F;
    c.curtextwin.hiattr = 0x1F;  // the pick list highlights in the current window's colours
    loopstate = exprstate().resumestate;
    exprstate().resumestate = 0;
    setmsg(0);
  }
  std::string row(int r, int from = 0, int n = 40) {
    std::string s;
    for (int x = from; x < from + n; ++x) s += char(scrcell(c.screenbuf, x, r) & 255);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  int attr(int col, int r) { return scrcell(c.screenbuf, col, r) >> 8; }
  static void ev(int cls, int ch = 0) { inputstate().event = cls * 256 + ch; }
};

// ------------------------------------------------------------ packed lines

TEST_F(Menus, UnpackExpandsRunsAndRefusesMalformedRecords) {
  uint8_t out[256];
  const Bytes good{4, 2, 9, 4, 61, 120, 4};
  ASSERT_EQ(unpackline(good.data(), good.data() + good.size(), out), good.data() + 7);
  EXPECT_EQ(unpacked(out), "  ====x");
  const Bytes empty{0};
  EXPECT_EQ(unpackline(empty.data(), empty.data() + 1, out), empty.data() + 1);
  EXPECT_EQ(out[0], 0);
  struct Bad {
    const char* why;
    Bytes b;
  };
  const Bad bad[] = {
      {"cut short", {4, 2, 9, 4, 61}},
      {"closing length differs", {4, 2, 9, 4, 61, 120, 5}},
      {"a run marker without its count and character", {2, 0, 'a', 9, 2}},
      // 200 blanks and a run of 100 would pass the 255 the length byte holds.
      {"expands past 255", {3, 200, 9, 100, 'a', 3}},
      {"three runs of 100", {9, 0, 9, 100, 'a', 9, 100, 'b', 9, 100, 'c', 9}},
  };
  for (const Bad& k : bad) EXPECT_EQ(unpackline(k.b.data(), k.b.data() + k.b.size(), out), nullptr) << k.why;
  // A run exactly filling 255 is fine.
  const Bytes full{3, 0, 9, 255, 'z', 3};
  ASSERT_NE(unpackline(full.data(), full.data() + full.size(), out), nullptr);
  EXPECT_EQ(out[0], 255);
}

TEST_F(Menus, CountsOfListsAndLibraryBlocks) {
  const Bytes small{3, 0, 0, 0};
  const uint8_t* p = small.data();
  EXPECT_EQ(packedcount(p, small.data() + small.size()), 3);
  EXPECT_EQ(p, small.data() + 1);
  const Bytes big{0, 0x2C, 0x01};
  p = big.data();
  EXPECT_EQ(packedcount(p, big.data() + big.size()), 300);
  const Bytes cut{0, 1};
  p = cut.data();
  EXPECT_EQ(packedcount(p, cut.data() + cut.size()), -1);
}

TEST_F(Menus, TextBlockIsDrawnCutToTheWindow) {
  Bytes l = list({"first", "", std::string(40, 'w'), "fourth"});
  tTextWin w = win;
  w.bottom = w.top + 2;  // three rows for four lines
  const uint8_t* behind = drawtextblock(w, l.data() + 1, l.data() + l.size(), l[0]);
  EXPECT_EQ(row(2, 2), "first");
  EXPECT_EQ(row(3, 2), "");
  EXPECT_EQ(row(4, 0, 60), "  " + std::string(30, 'w'));
  // Behind the third line: the fourth is still to come.
  ASSERT_NE(behind, nullptr);
  EXPECT_EQ(*behind, 6);
  Bytes broken{2, 1, 0, 'a'};
  EXPECT_EQ(drawtextblock(w, broken.data(), broken.data() + broken.size(), 2), nullptr);
}

// ------------------------------------------------------------ hit test

TEST_F(Menus, HitTestOverTablesAndGrids) {
  // Two selectable items and one shown only, on row 1.
  const Bytes table{3, 0, 1, 4, 0, 6, 1, 4, 2, 12, 1, 3, 1, 0, 0, 0, 0, 0, 0, 0};
  tItemLayout t{table.data(), table.data() + table.size()};
  const Bytes grid{0, 2, 1, 5, 3};
  tItemLayout g{grid.data(), grid.data() + grid.size()};
  struct Case {
    const tItemLayout* l;
    int col, row, want;
  };
  const Case cases[] = {
      {&t, 2, 3, 1},   {&t, 5, 3, 1},  {&t, 6, 3, 0},  // item 1 spans columns 2-5
      {&t, 8, 3, 0},                                    // item 2 is never hit
      {&t, 14, 3, 3},  {&t, 14, 4, 0},                  // item 3; a row below
      {&g, 4, 3, 1},   {&g, 9, 3, 2},  {&g, 14, 3, 3}, {&g, 4, 4, 4},
      {&g, 19, 3, 0},  {&g, 3, 3, 0},                   // right of the grid; left of it
  };
  for (const Case& k : cases) EXPECT_EQ(hittestitem(win, *k.l, k.l == &t ? 3 : 5, k.col, k.row), k.want) << k.col << "," << k.row;
}

// ------------------------------------------------------------ field editor

// A field table with items at (column, row, width, kind), the back link
// and item blocks (number, hot key, help, kind of value, value, lines).
struct Block {
  int item, hot, help, vkind, value;
  std::vector<std::string> lines;
};
Bytes fieldtable(const std::vector<std::array<int, 4>>& items, const std::vector<Block>& blocks = {}) {
  Bytes b{uint8_t(items.size())};
  for (auto& i : items)
    for (int v : i) b.push_back(uint8_t(v));
  for (int i = 0; i < 7; ++i) b.push_back(0);
  for (const Block& k : blocks) {
    for (int v : {k.item, k.hot, k.help, k.vkind, k.value}) b.push_back(uint8_t(v));
    Bytes l = list(k.lines);
    b.insert(b.end(), l.begin(), l.end());
  }
  b.push_back(0);
  return b;
}

struct Outcome {
  bool ended = false;
  int sel = 0;
};

struct Fields : Menus {
  Bytes table;
  tItemLayout layout;
  int n = 0, mode = 0;
  tTextWin* desc = nullptr;
  void use(Bytes t, int items) {
    table = std::move(t);
    layout = {table.data(), table.data() + table.size()};
    n = items;
  }
  Outcome start(int sel = 0) {
    exprstate().resumestate = 0;
    Outcome r;
    r.sel = sel;
    r.ended = editfields(layout, n, &r.sel, mode, win, desc);
    return r;
  }
  Outcome key(int cls, int ch = 0) {
    ev(cls, ch);
    Outcome r;
    r.ended = editfields(layout, n, &r.sel, mode, win, desc);
    return r;
  }
  int current() { return sessionstate().fieldeditor.cur; }
};

TEST_F(Fields, MovesOverTablesPassingItemsShownOnly) {
  // Row 0: items 1, 2 (shown only), 3; row 1: item 4 under item 1, item 5
  // under item 3.
  use(fieldtable({{0, 0, 6, 0}, {8, 0, 6, 2}, {16, 0, 6, 0}, {0, 1, 6, 0}, {16, 1, 6, 0}}), 5);
  struct Step {
    int cls;
    int want;
  };
  const std::vector<Step> steps = {
      {2, 3},   // Right passes item 2
      {21, 5},  // Down: the item under 3
      {2, 1},   // Right from the last wraps to 1
      {3, 5},   // Left from 1 wraps to the last
      {20, 3},  // Up: the item over 5
      {3, 1},   // Left passes item 2
      {21, 4},  // Down
      {22, 1},  // Home
  };
  ASSERT_FALSE(start().ended);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(attr(2, 2), 0x1F);
  for (const Step& s : steps) {
    Outcome r = key(s.cls);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(current(), s.want) << "key class " << s.cls;
  }
  // The highlight follows: item 1 lit, item 5 back in the text colours.
  EXPECT_EQ(attr(2, 2), 0x1F);
  EXPECT_NE(attr(18, 3), 0x1F);
  Outcome r = key(16);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.sel, 1);
  EXPECT_EQ(exprstate().resumestate, 0);
}

TEST_F(Fields, ATableOfItemsShownOnlyEndsAtOnceWithNoChoice) {
  use(fieldtable({{0, 0, 4, 2}, {6, 0, 4, 2}}), 2);
  Outcome r = start();
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.sel, 0);
  EXPECT_EQ(exprstate().resumestate, 0);
}

TEST_F(Fields, DigitsAndFunctionKeysChooseInModeThree) {
  mode = 3;
  const Bytes grid{0, 0, 0, 4, 6};
  struct Case {
    int items, cls, ch;
    bool ended;
    int sel;
  };
  const Case cases[] = {
      {12, 1, '!', true, 11}, {12, 42, 0, true, 12}, {12, 1, '3', true, 3},
      {11, 1, '@', false, 0},  // the twelfth character with 11 items
      {11, 42, 0, false, 0},   // F12 with 11 items
      {12, 1, 'x', false, 0},
  };
  for (const Case& k : cases) {
    use(grid, k.items);
    start();
    Outcome r = key(k.cls, k.ch);
    EXPECT_EQ(r.ended, k.ended) << k.items << " " << k.cls << " " << char(k.ch);
    if (k.ended) {
      EXPECT_EQ(r.sel, k.sel);
    }
  }
}

TEST_F(Fields, ALetterInModeZeroAcceptsAndComesAgain) {
  use({0, 0, 0, 4, 3}, 3);
  start(1);
  EXPECT_EQ(current(), 2);
  inputstate().followup = 0;
  Outcome r = key(1, 'q');
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.sel, 2);
  EXPECT_EQ(inputstate().followup, 256 + 'q');
}

TEST_F(Fields, EndEscAndHelpEndWithoutAChoice) {
  struct Case {
    int cls, msg, io;
  };
  mode = 1;
  use(fieldtable({{0, 0, 4, 0}, {6, 0, 4, 0}}, {{1, 'O', 7, 0, 10, {}}, {2, 'S', 9, 0, 20, {}}}), 2);
  for (Case k : {Case{17, 0, -1}, Case{18, 30, -1}, Case{19, 31, 9}, Case{72, 72, -1}}) {
    setmsg(0);
    workstate().iostatus = -1;
    start(1);
    Outcome r = key(k.cls);
    EXPECT_TRUE(r.ended) << k.cls;
    EXPECT_EQ(r.sel, 0);
    EXPECT_EQ(msg(), k.msg) << k.cls;
    EXPECT_EQ(workstate().iostatus, k.io) << k.cls;
    // The highlight is gone.
    EXPECT_EQ(attr(8, 2), 0x70) << k.cls;
  }
  setmsg(0);
}

TEST_F(Fields, HotKeysDescriptionsAndSubmenuValuesInModeOne) {
  mode = 1;
  tTextWin d = win;
  d.top = d.bottom = 14;
  desc = &d;
  use(fieldtable({{0, 0, 4, 0}, {6, 0, 5, 0}},
                 {{1, 'O', 0, 0, 10, {"Opens a file"}}, {2, 'S', 0, 1, 3, {"Saves it"}}}),
      2);
  start();
  EXPECT_EQ(row(14, 2), "Opens a file");
  // A hot key chooses its item, shows its description and gives its value:
  // a submenu's number negated.
  Outcome r = key(1, 's');
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.sel, -3);
  EXPECT_EQ(row(14, 2), "Saves it");
  start();
  r = key(1, 'z');
  EXPECT_FALSE(r.ended);
  r = key(16);
  EXPECT_EQ(r.sel, 10);
}

TEST_F(Fields, PointerOnNoItemChangesNothing) {
  use({0, 0, 0, 5, 2}, 4);  // a grid of 2 x 2 from the window's corner
  start();
  int32_t x = wndwords.pointerx, y = wndwords.pointery;
  wndwords.pointerx = 20, wndwords.pointery = 2;  // right of the grid
  Outcome r = key(62);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(current(), 1);
  // A press on item 4 makes it current and Enter follows.
  inputstate().followup = 0;
  wndwords.pointerx = 8, wndwords.pointery = 3;
  r = key(62);
  EXPECT_EQ(current(), 4);
  EXPECT_EQ(inputstate().followup, 16 * 256);
  wndwords.pointerx = x, wndwords.pointery = y;
}

// ------------------------------------------------------------ pick list

struct Picks : Menus {
  Bytes lines;
  std::unique_ptr<tMenuLineSource> src;
  int mode = 0;
  uint8_t aux[64] = {};
  int result = 0;
  void use(int count) {
    lines = {0, uint8_t(count), uint8_t(count >> 8)};
    for (int i = 1; i <= count; ++i) {
      Bytes r = rec("line " + std::to_string(i));
      lines.insert(lines.end(), r.begin(), r.end());
    }
    src = std::make_unique<tMenuLineSource>(lines.data(), lines.data() + lines.size());
  }
  bool start() {
    exprstate().resumestate = 0;
    return picklist(win, mode, *src, nullptr, aux, &result);
  }
  bool key(int cls) {
    ev(cls);
    return picklist(win, mode, *src, nullptr, aux, &result);
  }
  // The first and last line shown (the window less its status row).
  std::pair<std::string, std::string> shown() { return {row(win.top, 2), row(win.bottom - 1, 2)}; }
};

TEST_F(Picks, PagingTwentyFiveLinesInTenRows) {
  win.bottom = uint8_t(win.top + 10);  // ten rows and the status row
  use(25);
  ASSERT_FALSE(start());
  EXPECT_EQ(shown(), std::make_pair(std::string("line 1"), std::string("line 10")));
  struct Step {
    int cls;
    const char *first, *last;
    int beeps;
  };
  const Step steps[] = {
      {24, "line 11", "line 20", 0},
      {24, "line 16", "line 25", 0},
      {24, "line 16", "line 25", 1},
      {23, "line 6", "line 15", 0},
      {16, "line 6", "line 15", 1},  // Enter only beeps in a view
      {21, "line 7", "line 16", 0},
      {20, "line 6", "line 15", 0},
  };
  for (const Step& s : steps) {
    int before = pbeepcount();
    EXPECT_FALSE(key(s.cls));
    EXPECT_EQ(shown(), std::make_pair(std::string(s.first), std::string(s.last))) << s.cls;
    EXPECT_EQ(pbeepcount() - before, s.beeps) << s.cls;
  }
  EXPECT_TRUE(key(17));
  EXPECT_EQ(result, 0);
}

TEST_F(Picks, AViewThatFitsEndsOnAnyKey) {
  use(3);
  ASSERT_FALSE(start());
  EXPECT_EQ(row(win.top, 2), "line 1");
  EXPECT_TRUE(key(21));
  EXPECT_EQ(row(win.top, 2), "");
}

TEST_F(Picks, ChoosingOpensAtTheRememberedPlaceClampedToTheList) {
  mode = 1;
  win.bottom = uint8_t(win.top + 5);  // five rows
  use(12);
  aux[0] = 40, aux[1] = 9;  // a place from a longer list
  ASSERT_FALSE(start());
  EXPECT_EQ(row(win.top, 2), "line 8");
  EXPECT_EQ(attr(2, win.top + 4), 0x1F);
  EXPECT_FALSE(key(20));
  EXPECT_TRUE(key(16));
  EXPECT_EQ(result, 11);
  EXPECT_EQ(aux[0], 8);
  EXPECT_EQ(aux[1], 3);
  // Opened again where it was left.
  ASSERT_FALSE(start());
  EXPECT_EQ(attr(2, win.top + 3), 0x1F);
  EXPECT_TRUE(key(18));
  EXPECT_EQ(msg(), 30);
  EXPECT_EQ(result, 0);
  setmsg(0);
}

TEST_F(Picks, MarkingTwiceBeepsAndUnmarkingAnUnmarkedLineBeeps) {
  mode = 2;
  use(4);
  ASSERT_FALSE(start());
  int before = pbeepcount();
  key(8);
  EXPECT_EQ(aux[0], 1);
  EXPECT_EQ(row(win.top, 2, 1), "X");
  EXPECT_EQ(pbeepcount(), before);
  key(8);
  EXPECT_EQ(pbeepcount(), before + 1);
  key(21);
  key(7);
  EXPECT_EQ(pbeepcount(), before + 2);
  EXPECT_EQ(aux[1], 0);
  key(20);
  key(7);
  EXPECT_EQ(aux[0], 0);
  EXPECT_EQ(row(win.top, 2, 1), "");
  EXPECT_TRUE(key(16));
  EXPECT_EQ(result, 1);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// The statement a person types: view file "NAME" scrolls the file's lines in
// the current text window until End.
struct ViewFile : Menus {
  std::string dir;
  void SetUp() override {
    Menus::SetUp();
    if (HasFatalFailure()) return;
    char tmpl[] = "/tmp/vviewXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    menusinstall();
    exprstate().resumestate = loopstate;
    c.curtextwin = c.consolewin;
    c.curtextwin.bottom = 10;  // ten rows and the status row
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
    Menus::TearDown();
  }
  std::string file(const std::string& name, const std::string& text, bool readonly) {
    std::string p = dir + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    if (readonly) chmod(p.c_str(), 0444);
    return p;
  }
};

TEST_F(ViewFile, AReadOnlyFileScrollsAndEndsOnEnd) {
  std::string text = "first\tword\r\n";
  for (int i = 2; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  text.replace(text.find("line 3"), 6, std::string(300, 'z'));
  std::string p = file("notes.txt", text, true);
  EXPECT_NE(headlesstype("view file \"" + p + "\""), 0);
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(row(0), "first word");
  // A long line is cut at the window's width (the console is 40 cells wide).
  EXPECT_EQ(row(2, 0, kScreenCols), std::string(c.consolewin.right + 1, 'z'));
  EXPECT_EQ(row(9), "line 10");
  headlessevent(24 * 256);
  EXPECT_EQ(row(0), "line 11");
  // End closes the view: the command loop waits for the next line again.
  EXPECT_EQ(headlessevent(17 * 256), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(row(1), "");
}

TEST_F(ViewFile, AFileThatCannotBeOpenedIsReported) {
  int before = inputstate().errorcount;
  EXPECT_EQ(headlesstype("view file \"" + dir + "/none.txt\""), loopstate);
  EXPECT_EQ(inputstate().errorcount, before + 1);
}

// choosefile lists the files a pattern matches to choose one; its value is
// the path.
struct ChooseFile : ViewFile {
  void SetUp() override {
    ViewFile::SetUp();
    if (HasFatalFailure()) return;
    exprstate().resumestate = loopstate;
    for (const char* l : {"variables", "name text 255", "end"}) headlesstype(l);
    ASSERT_EQ(inputstate().errorcount, 0);
    file("a.txt", "", false);
    file("b.txt", "", false);
    file("c.dat", "", false);
  }
  int choose(const std::string& pattern) { return headlesstype("name = choosefile(\"" + pattern + "\")"); }
  // The variable as WRITE gives it to the output line.
  static std::string value() {
    static std::string written;
    written.clear();
    tOutHooks saved = outhooks;
    outhooks.windowtext = [](const char* t, int32_t n) { written.append(t, size_t(n)); };
    headlesstype("write name");
    outhooks = saved;
    return written;
  }
};

TEST_F(ChooseFile, GivesThePathChosen) {
  EXPECT_NE(choose(dir + "/*.txt"), loopstate);
  std::set<std::string> shown{row(0, 0, kScreenCols), row(1, 0, kScreenCols)};
  EXPECT_EQ(shown, (std::set<std::string>{dir + "/a.txt", dir + "/b.txt"}));
  EXPECT_EQ(row(2, 0, kScreenCols), "");
  std::string second = row(1, 0, kScreenCols);
  headlessevent(21 * 256);
  EXPECT_EQ(headlessevent(16 * 256), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
  EXPECT_NE(value().find(second), std::string::npos) << value();
}

TEST_F(ChooseFile, NoMatchAndNoChoiceAreReported) {
  struct Case {
    std::string pattern;
    int endkey;  // 0: nothing to wait for
  };
  // At the command line these messages end the statement without a report
  // (inside a procedure a handler takes them): the variable keeps its value.
  const Case cases[] = {{dir + "/*.none", 0}, {dir + "/*.txt", 17}, {dir + "/*.txt", 18}};
  headlesstype("name = 'kept'");
  for (const Case& k : cases) {
    int state = choose(k.pattern);
    if (k.endkey) state = headlessevent(k.endkey * 256);
    EXPECT_EQ(state, loopstate) << k.pattern << " " << k.endkey;
    EXPECT_EQ(inputstate().errorcount, 0) << k.pattern << " " << k.endkey;
    EXPECT_NE(value().find("kept"), std::string::npos) << k.pattern << " " << k.endkey;
  }
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// A library compiled by MENU LIBRARY, run as a dialog in the current text
// window one event at a time.
struct Dialog : ViewFile {
  std::string lib;
  void SetUp() override {
    ViewFile::SetUp();
    if (HasFatalFailure()) return;
    lib = dir + "/demo.tut";
    for (const std::string& l :
         std::vector<std::string>{"menu library \"" + lib + "\"", "Demo help", "Endtext", "page \"Keys\"", "Keys page",
                                  "Endtext", "page \"Files\"", "Files page", "second line", "Endtext", "end"})
      headlesstype(l);
    ASSERT_EQ(inputstate().errorcount, 0);
    exprstate().resumestate = 0;
    setmsg(0);
  }
  bool key(int cls) {
    ev(cls);
    return rundialog(lib.c_str(), 0);
  }
};

TEST_F(Dialog, ChoosesAPageShowsItAndChoosesAgain) {
  ASSERT_FALSE(rundialog(lib.c_str(), 0));
  EXPECT_EQ(exprstate().resumestate, 24);
  EXPECT_EQ(row(0), "Demo help");
  EXPECT_NE(row(1).find("Keys"), std::string::npos);
  EXPECT_NE(row(1).find("Files"), std::string::npos);
  EXPECT_EQ(attr(2, 1), c.curtextwin.hiattr);  // item 1 highlighted
  EXPECT_FALSE(key(2));
  EXPECT_FALSE(key(16));
  EXPECT_EQ(exprstate().resumestate, 30);
  EXPECT_EQ(row(0), "Files page");
  EXPECT_EQ(row(1), "second line");
  // The page fits: any key ends it, and the choice comes back on the item
  // after the one chosen (wrapping to the first).
  EXPECT_FALSE(key(21));
  EXPECT_EQ(exprstate().resumestate, 24);
  EXPECT_EQ(row(0), "Demo help");
  EXPECT_EQ(attr(2, 1), c.curtextwin.hiattr);
  EXPECT_TRUE(key(17));
  EXPECT_EQ(exprstate().resumestate, 0);
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(unitkind(6), kUnitClosed);
  EXPECT_EQ(row(0), "");
}

TEST_F(Dialog, ASelectionShowsThatPageAndEndsWithIt) {
  ASSERT_FALSE(rundialog(lib.c_str(), 1));
  EXPECT_EQ(exprstate().resumestate, 30);
  EXPECT_EQ(row(0), "Keys page");
  EXPECT_TRUE(key(16));
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(unitkind(6), kUnitClosed);
}

// The statement a person types: DIALOG "FILE" waits in states 25 and 31
// and the command loop goes on when it ends.
TEST_F(Dialog, TheStatementRunsTheDialogToItsEnd) {
  exprstate().resumestate = loopstate;
  EXPECT_EQ(headlesstype("dialog \"" + lib + "\""), 25);
  EXPECT_EQ(row(0), "Demo help");
  EXPECT_EQ(headlessevent(16 * 256), 31);
  EXPECT_EQ(row(0), "Keys page");
  EXPECT_EQ(headlessevent(17 * 256), 25);
  // Esc ends it, as it ends any statement that waits.
  EXPECT_EQ(headlessevent(18 * 256), loopstate);
  EXPECT_EQ(unitkind(6), kUnitClosed);
  // End ends it too, and the run goes on behind its record without a report.
  EXPECT_EQ(headlesstype("dialog \"" + lib + "\""), 25);
  EXPECT_EQ(headlessevent(17 * 256), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
  // A library that cannot be opened is reported and the loop goes on.
  int32_t before = inputstate().errorcount;
  EXPECT_EQ(headlesstype("dialog \"" + dir + "/none.tut\""), loopstate);
  EXPECT_EQ(inputstate().errorcount, before + 1);
}

// F1 while a program's statement waits for its reply asks for help: with
// SELECT HELP set, the library's dialog runs, and the statement asks again
// after it.
// The same request for help from a statement typed at the command line.
TEST_F(Dialog, HelpAtTheCommandLineRunsTheHelpLibrary) {
  exprstate().resumestate = loopstate;
  for (const char* l : {"variables", "x", "end"}) headlesstype(l);
  headlesstype("select help '" + lib + "'");
  ASSERT_EQ(inputstate().errorcount, 0);
  int32_t reading = headlesstype("read x");
  ASSERT_NE(reading, loopstate);
  EXPECT_EQ(headlessevent(19 * 256), 24);
  EXPECT_EQ(row(0), "Demo help");
  EXPECT_EQ(headlessevent(17 * 256), reading);
  EXPECT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(unitkind(6), kUnitClosed);
  headlessevent(18 * 256);
  headlesstype("select help '" + dir + "/none.tut'");
  EXPECT_EQ(headlesstype("read x"), reading);
  EXPECT_EQ(headlessevent(19 * 256), 12);
  EXPECT_EQ(headlessevent(256 + 'k'), reading);
  EXPECT_EQ(inputstate().errorcount, 0);
}

TEST_F(Dialog, HelpDuringAReplyRunsTheHelpLibrary) {
  exprstate().resumestate = loopstate;
  for (const char* l : {"variables", "x", "end", "procedure query", "read x", "end"}) headlesstype(l);
  headlesstype("select help '" + lib + "'");
  ASSERT_EQ(inputstate().errorcount, 0);
  int32_t reading = headlesstype("query");
  ASSERT_NE(reading, loopstate);
  EXPECT_EQ(headlessevent(19 * 256), 24);
  EXPECT_EQ(row(0), "Demo help");
  EXPECT_EQ(headlessevent(17 * 256), reading);
  EXPECT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(unitkind(6), kUnitClosed);
  // A library that cannot be read gives the answer without one: there is
  // no help, and a key brings the question back.
  headlessevent(18 * 256);
  headlesstype("select help '" + dir + "/none.tut'");
  EXPECT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(headlesstype("query"), reading);
  EXPECT_EQ(headlessevent(19 * 256), 12);
  EXPECT_EQ(unitkind(6), kUnitClosed);
  EXPECT_EQ(headlessevent(256 + 'k'), reading);
  EXPECT_EQ(inputstate().errorcount, 0);
}

TEST_F(Dialog, LibrariesThatCannotBeReadEndAtOnce) {
  // A store whose first words point past its end, and one with no words.
  std::string wrong = dir + "/wrong.tut", empty = dir + "/empty.tut";
  ASSERT_NE(unitcreatedb(6, wrong.c_str()), 0u);
  int32_t head[2] = {99999, 40};
  ASSERT_EQ(unitwritewords(6, head, 2, 0), 0);
  unitclose(6);
  ASSERT_NE(unitcreatedb(6, empty.c_str()), 0u);
  unitclose(6);
  struct Case {
    std::string name;
    int32_t selection, msg;
  };
  const Case cases[] = {
      {dir + "/none.tut", 0, 755}, {wrong, 0, 752}, {empty, 0, 751}, {lib, 3, 753}, {lib, 0, 0},
  };
  for (const Case& k : cases) {
    setmsg(0);
    exprstate().resumestate = 0;
    bool ended = rundialog(k.name.c_str(), k.selection);
    EXPECT_EQ(ended, k.msg != 0) << k.name;
    EXPECT_EQ(msg(), k.msg) << k.name;
    if (k.msg) {
      EXPECT_EQ(exprstate().resumestate, 0);
      EXPECT_EQ(unitkind(6), kUnitClosed) << k.name;
    }
  }
  setmsg(0);
  unitclose(6);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// MENU CHOOSE over a menu defined with its pop-up windows: the value chosen
// is stored, and the next run opens on the place of the last choice.
TEST_F(ViewFile, MenuChooseStoresTheValueAndReopensThere) {
  exprstate().resumestate = loopstate;
  const std::vector<std::string> define = {
      "variables", "pick", "end",
      "menu windows", "mw (2, 1, 30, 3)", "dw (2, 6, 30, 6)", "end",
      "menu define files popup mw dw",
      " \\Open\\  \\Save\\", "Endtext",
      "field 1 select = open action = 10", "Opens a file", "Endtext",
      "field 2 select = s action = saving", "Saves it", "Endtext",
      "menu saving", " \\Disk\\  \\Net\\", "Endtext",
      "field 1 action = 20", "Endtext", "field 2 action = 21", "Endtext", "end"};
  for (const std::string& l : define) headlesstype(l);
  ASSERT_EQ(inputstate().errorcount, 0);
  static std::string written;
  auto pick = [] {
    written.clear();
    tOutHooks saved = outhooks;
    outhooks.windowtext = [](const char* t, int32_t n) { written.append(t, size_t(n)); };
    headlesstype("write pick");
    outhooks = saved;
    return written.substr(written.find_first_not_of(' '));
  };
  EXPECT_EQ(headlesstype("menu choose files pick"), 26);
  EXPECT_EQ(row(1, 2), "  Open    Save");
  EXPECT_EQ(row(6, 2), "Opens a file");
  headlessevent(2 * 256);
  EXPECT_EQ(row(6, 2), "Saves it");
  headlessevent(16 * 256);
  EXPECT_EQ(row(1, 2), "  Disk    Net");
  headlessevent(2 * 256);
  EXPECT_EQ(headlessevent(16 * 256), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(pick(), "21");
  // Again: the submenu on Net; End goes back to Save, the hot key O chooses.
  EXPECT_EQ(headlesstype("menu choose files pick"), 26);
  EXPECT_EQ(row(1, 2), "  Disk    Net");
  EXPECT_EQ(attr(12, 1), c.consolewin.hiattr);
  headlessevent(17 * 256);
  EXPECT_EQ(row(1, 2), "  Open    Save");
  EXPECT_EQ(headlessevent(256 + 'o'), loopstate);
  EXPECT_EQ(pick(), "10");
  // Esc stores nothing.
  headlesstype("menu choose files pick");
  EXPECT_EQ(headlessevent(18 * 256), loopstate);
  EXPECT_EQ(pick(), "10");
  // A name that is no menu is refused.
  int before = inputstate().errorcount;
  headlesstype("menu choose pick pick");
  EXPECT_EQ(inputstate().errorcount, before + 1);
}

// MENU TEXT and MENU VIEW typed at the command line: their lines up to the
// closing line, drawn or shown to scroll in the current text window.
using MenuText = ViewFile;

TEST_F(MenuText, TextIsDrawnAndViewWaitsUntilEnd) {
  for (const char* l : {"menu text", "  Monthly   ----------   report", "endtext is still text", "Endtext"})
    headlesstype(l);
  EXPECT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(row(0), "  Monthly   ----------   report");
  EXPECT_EQ(row(1), "endtext is still text");
  std::vector<std::string> view{"menu view"};
  for (int i = 1; i <= 15; ++i) view.push_back("line " + std::to_string(i));
  for (const std::string& l : view) headlesstype(l);
  EXPECT_EQ(headlesstype("Endtext"), 33);
  EXPECT_EQ(row(0), "line 1");
  EXPECT_EQ(row(9), "line 10");
  EXPECT_EQ(headlessevent(21 * 256), 33);
  EXPECT_EQ(row(0), "line 2");
  EXPECT_EQ(headlessevent(17 * 256), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
}

TEST_F(MenuText, ALineLongerThanARecordIsRefused) {
  headlesstype("menu text");
  headlesstype(std::string(300, 'x'));
  EXPECT_EQ(inputstate().errorcount, 1);
}


// A menu in its pop-up window with the description of its highlighted item
// below it, beside a pick list marking lines, as the console draws them.
TEST_F(Picks, MenuWindowsBesideAMarkListMatchTheGolden) {
  exprstate().resumestate = loopstate;
  const std::vector<std::string> define = {
      "variables", "pick", "end",
      "menu windows", "mw (1, 1, 17, 3 white/blue full/double)", "dw (1, 6, 17, 6 yellow/navy)", "end",
      "menu define files popup mw dw", " \\Open\\ \\Save\\", " \\Quit\\", "Endtext",
      "field 1 action = 1", "Opens a file", "Endtext", "field 2 action = 2", "Saves a copy", "Endtext",
      "field 3 action = 3", "Ends the run", "Endtext", "end"};
  for (const std::string& l : define) headlesstype(l);
  ASSERT_EQ(inputstate().errorcount, 0);
  tTextWin all = c.consolewin;
  winframe(all);
  ASSERT_EQ(headlesstype("menu choose files pick"), 26);
  headlessevent(2 * 256);
  EXPECT_EQ(row(6, 1), "Saves a copy");
  win.left = 21, win.top = 1, win.right = 37, win.bottom = 9;
  win.frame = 1;
  mode = 2;
  use(6);
  ASSERT_FALSE(start());
  for (int k : {8, 21, 21, 8, 21}) key(k);
  EXPECT_EQ(aux[0], 1);
  EXPECT_EQ(aux[2], 1);
  if (pfontcreate("Arial", 16, 0, false, false, false) == 0)
    GTEST_SKIP() << "the pinned font files are not installed: the image was not compared";
  testing::ExpectDesktopMatchesGolden(VENDRIKA_SOURCE_DIR "/textui/tests/golden/menu_and_marks.png",
                                      "menu_and_marks_actual.png");
}

// ------------------------------------------------------------ menu screen

// Item data of menus (per menu the word count of its lines, the lines
// padded to words, its field table) followed by a window link whose word 4
// + k places menu k.
struct Screen : Fields {
  Bytes data;
  size_t statepos = 0;
  bool loop = false, linked = true;
  void menus(const std::vector<std::pair<std::vector<std::string>, Bytes>>& ms) {
    data.clear();
    std::vector<int32_t> at;
    for (const auto& [lines, table] : ms) {
      at.push_back(int32_t(data.size() / 4));
      Bytes l = list(lines);
      while (l.size() % 4) l.push_back(0);
      int32_t w = int32_t(l.size() / 4);
      for (int k = 0; k < 4; ++k) data.push_back(uint8_t(w >> (8 * k)));
      data.insert(data.end(), l.begin(), l.end());
      data.insert(data.end(), table.begin(), table.end());
      while (data.size() % 4) data.push_back(0);
    }
    statepos = data.size();
    std::vector<int32_t> words{0, 0, 0, 0, int32_t(ms.size()), 0};
    for (size_t k = 1; k < at.size(); ++k) words.push_back(at[k]);
    for (int32_t w : words)
      for (int k = 0; k < 4; ++k) data.push_back(uint8_t(w >> (8 * k)));
  }
  int32_t word(int k) { return geti32(data.data() + statepos + 4 * k); }
  Outcome screen() {
    Outcome r;
    r.ended = runmenuscreen(win, nullptr, data.data(), data.data() + data.size(),
                            linked ? data.data() + statepos : nullptr, loop, &r.sel);
    return r;
  }
  Outcome open() {
    exprstate().resumestate = 0;
    return screen();
  }
  Outcome press(int cls, int ch = 0) {
    ev(cls, ch);
    return screen();
  }
};

// "Open" gives 10, "Save" opens menu 2 whose items give 20 and 21.
const std::vector<std::pair<std::vector<std::string>, Bytes>> kTwoMenus = {
    {{"Open  Save"}, fieldtable({{0, 0, 4, 0}, {6, 0, 4, 0}}, {{1, 'O', 0, 0, 10, {}}, {2, 'S', 0, 1, 2, {}}})},
    {{"Disk  Net"}, fieldtable({{0, 0, 4, 0}, {6, 0, 3, 0}}, {{1, 'D', 0, 0, 20, {}}, {2, 'N', 0, 0, 21, {}}})},
};

TEST_F(Screen, EndInASubmenuGoesBackToTheItemThatOpenedIt) {
  menus(kTwoMenus);
  ASSERT_FALSE(open().ended);
  EXPECT_EQ(exprstate().resumestate, 26);
  EXPECT_EQ(row(2, 2), "Open  Save");
  EXPECT_FALSE(press(2).ended);
  EXPECT_FALSE(press(16).ended);  // Save opens menu 2
  EXPECT_EQ(row(2, 2), "Disk  Net");
  EXPECT_EQ(attr(2, 2), 0x1F);
  EXPECT_FALSE(press(2).ended);
  EXPECT_FALSE(press(17).ended);  // End: back on Save
  EXPECT_EQ(row(2, 2), "Open  Save");
  EXPECT_EQ(current(), 2);
  EXPECT_EQ(attr(8, 2), 0x1F);
  EXPECT_FALSE(press(16).ended);
  Outcome r = press(1, 'n');  // a hot key in the submenu
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.sel, 21);
  EXPECT_EQ(exprstate().resumestate, 0);
  // The link keeps the place: the next run opens menu 2 on its item 2, and
  // End there still goes back to Save.
  EXPECT_EQ(word(2), 2);
  EXPECT_EQ(word(3), 2);
  ASSERT_FALSE(open().ended);
  EXPECT_EQ(row(2, 2), "Disk  Net");
  EXPECT_EQ(current(), 2);
  EXPECT_FALSE(press(17).ended);
  EXPECT_EQ(row(2, 2), "Open  Save");
  EXPECT_EQ(current(), 2);
}

TEST_F(Screen, EndOnTheTopMenuStartsAgainUnlessItLoops) {
  for (bool l : {false, true}) {
    loop = l;
    setmsg(0);
    menus(kTwoMenus);
    ASSERT_FALSE(open().ended);
    EXPECT_FALSE(press(2).ended);
    Outcome r = press(17);
    EXPECT_EQ(r.ended, l);
    if (l) {
      EXPECT_EQ(r.sel, 1);
      EXPECT_EQ(msg(), 1);
    } else {
      EXPECT_EQ(exprstate().resumestate, 26);
      EXPECT_EQ(current(), 2);  // started again where it was
      EXPECT_EQ(press(16).sel, 0);  // Save opens menu 2: still waiting
      EXPECT_EQ(press(16).sel, 20);
    }
  }
  setmsg(0);
}

TEST_F(Screen, WithoutALinkDigitsChooseAndTheWindowIsCleared) {
  linked = false;
  menus({kTwoMenus[0]});
  ASSERT_FALSE(open().ended);
  Outcome r = press(1, '2');
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.sel, 2);
  EXPECT_EQ(row(2, 2), "");
  // Esc ends without a choice.
  open();
  r = press(18);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.sel, 0);
  EXPECT_EQ(msg(), 30);
  setmsg(0);
}

TEST_F(Screen, MenusThatDoNotHoldTogetherAreReported) {
  struct Case {
    const char* what;
    std::function<void(Screen&)> spoil;
  };
  const Case cases[] = {
      {"a submenu the link does not place",
       [](Screen& s) { s.data[s.statepos + 16] = 1; }},
      {"lines passing the data", [](Screen& s) { s.data[0] = 200; }},
      {"a submenu placed outside", [](Screen& s) { s.data[s.statepos + 24] = 250; }},
  };
  for (const Case& k : cases) {
    setmsg(0);
    menus(kTwoMenus);
    k.spoil(*this);
    Outcome r = open();
    if (!r.ended) r = press(2), r = press(16);
    EXPECT_TRUE(r.ended) << k.what;
    EXPECT_EQ(r.sel, 0) << k.what;
    EXPECT_EQ(msg(), 551) << k.what;
  }
  setmsg(0);
}

}  // namespace
}  // namespace vendrika
