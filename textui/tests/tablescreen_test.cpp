// A table on the console: what BROWSE and the edit modes draw into the
// screen buffer, and the picture of it (VENDRIKA_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include "platform/tests/golden.h"
#include "textui/tests/consolefixture.h"

#include <string>

#include "interp/browse.h"
#include "interp/cmdloop.h"
#include "interp/headless.h"
#include "interp/lineedit.h"
#include "runtime/outline.h"
#include "textui/console.h"
#include "textui/textwin.h"

using namespace vendrika;

namespace {

using vendrika::testing::ExpectDesktopMatchesGolden;

const char* kGolden = VENDRIKA_SOURCE_DIR "/textui/tests/golden/browse_table.png";

struct TableScreen : vendrika::testing::ConsoleSession {
  void SetUp() override {
    ConsoleSession::SetUp();
    outhooks.windowtext = [](const char* t, int32_t n) {
      for (int32_t i = 0; i < n; ++i) winputch(uint8_t(t[i]), 1, activeconsole().curtextwin);
    };
    outhooks.windownewline = [] { winnewline(activeconsole().curtextwin); };
    // The text window is what the small canvas shows.
    c.curtextwin.right = uint8_t(c.screenbuf.viscols - 1);
    c.curtextwin.bottom = uint8_t(c.screenbuf.visrows - 1);
    for (const char* l : {"sets", "r 3", "c 3", "end", "variables", "t (r, c) = (1, 9)", "end"}) type(l);
  }
  void TearDown() override {
    outhooks = tOutHooks{};
    ConsoleSession::TearDown();
  }
  int32_t type(const std::string& text) {
    workstate().msgno = 0;
    return headlesstype(text);
  }
  std::string row(int32_t r) {
    std::string s;
    for (int32_t col = c.curtextwin.left; col <= c.curtextwin.right; ++col) s += char(scrcell(c.screenbuf, col, r) & 0xFF);
    return s;
  }
  // The screen row holding the text, -1 for none.
  int32_t rowof(const std::string& text) {
    for (int32_t r = c.curtextwin.top; r <= c.curtextwin.bottom; ++r)
      if (row(r).find(text) != std::string::npos) return r;
    return -1;
  }
  int32_t attrat(int32_t col, int32_t r) { return scrcell(c.screenbuf, col, r) >> 8; }
};

// The cursor cell is drawn in the window's highlight attribute and moves
// with Down; the rest of the table keeps the text attribute.
TEST_F(TableScreen, CursorCellIsHighlighted) {
  ASSERT_EQ(type("write table t value widths (6, 9)"), kResumeBrowseTable);
  int32_t r1 = rowof("R(1)"), r2 = rowof("R(2)");
  ASSERT_GE(r1, 0);
  ASSERT_EQ(r2, r1 + 1);
  const std::string line1 = row(r1);
  size_t at = line1.find('1', line1.find("R(1)") + 4);  // t(1, 1)
  ASSERT_NE(at, std::string::npos);
  int32_t col = c.curtextwin.left + int32_t(at);
  EXPECT_EQ(attrat(col, r1), c.curtextwin.hiattr);
  EXPECT_EQ(attrat(col, r2), c.curtextwin.attr);
  EXPECT_EQ(headlessevent(KC_DOWN * 256), kResumeBrowseTable);
  EXPECT_EQ(attrat(col, r1), c.curtextwin.attr);
  EXPECT_EQ(attrat(col, r2), c.curtextwin.hiattr);
  if (pfontcreate("Arial", 16, 0, false, false, false) == 0)
    GTEST_SKIP() << "the pinned font files are not installed: the image was not compared";
  ExpectDesktopMatchesGolden(kGolden, "browse_table_actual.png");
  EXPECT_EQ(headlessevent(KC_ENDKEY * 256), kResumeNextLine);
}

// A table of rows on the console: its text row is drawn in the rows and
// the cursor passes over it; after the last row the cursor starts again at
// the first variable row, one column on, and an edit lands in that cell.
TEST_F(TableScreen, TableOfRowsCursorPassesTextRows) {
  ASSERT_EQ(type("write table over (c) rows ('Top', t) value widths (6, 9)"), kResumeBrowseTable);
  int32_t top = rowof("Top"), r1 = rowof("R(1)");
  std::string screen;
  for (int32_t r = c.curtextwin.top; r <= c.curtextwin.bottom; ++r) screen += row(r) + "|\n";
  ASSERT_GE(top, 0) << screen << workstate().msgno;
  ASSERT_EQ(r1, top + 1) << row(top);
  const std::string line1 = row(r1);
  int32_t col1 = c.curtextwin.left + int32_t(line1.find('1', line1.find("R(1)") + 4));  // t(1, 1)
  int32_t col2 = c.curtextwin.left + int32_t(line1.find('4', line1.find("R(1)") + 4));  // t(1, 2)
  EXPECT_EQ(attrat(col1, r1), c.curtextwin.hiattr);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(headlessevent(KC_DOWN * 256), kResumeBrowseTable);
  EXPECT_EQ(attrat(col1, r1), c.curtextwin.attr);
  EXPECT_EQ(attrat(col2, r1), c.curtextwin.hiattr);
  EXPECT_EQ(attrat(col2, top), c.curtextwin.attr);
  EXPECT_EQ(headlessevent(KC_CHAR * 256 + '5'), kResumeBrowseCell);
  EXPECT_EQ(headlessevent(KC_ENTER * 256), kResumeBrowseTable);
  EXPECT_NE(row(rowof("R(1)")).find("        5"), std::string::npos) << row(rowof("R(1)"));
  EXPECT_EQ(headlessevent(KC_ENDKEY * 256), kResumeNextLine);
  EXPECT_EQ(workstate().msgno, 0);
}

// SHOW BROWSE of a defined table on the console: read only, Down scrolls
// the rows (the text row first) by one line, End ends the statement.
TEST_F(TableScreen, ShowBrowseScrollsTheRows) {
  for (const char* l : {"define table", "tt (c) rows ('Top', t) widths (6, 9)", "end"}) type(l);
  ASSERT_EQ(type("show tt browse"), kResumeBrowseTable);
  int32_t top = rowof("Top");
  ASSERT_GE(top, 0);
  EXPECT_EQ(rowof("R(1)"), top + 1);
  EXPECT_EQ(headlessevent(KC_DOWN * 256), kResumeBrowseTable);
  EXPECT_EQ(rowof("Top"), -1);
  EXPECT_EQ(rowof("R(1)"), top);
  EXPECT_EQ(headlessevent(KC_ENDKEY * 256), kResumeNextLine);
  EXPECT_EQ(workstate().msgno, 0);
}

}  // namespace
