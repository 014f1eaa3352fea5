// The console after SELECT COMMENT=, FOREGROUND= and BACKGROUND=, with WRITE
// at two cursor places, compared with a checked-in image
// (VENDRIKA_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include "platform/tests/golden.h"
#include "textui/tests/consolefixture.h"

#include <cstdio>
#include <string>

#include "compiler/langdesc.h"
#include "gui/canvas.h"
#include "interp/headless.h"
#include "interp/lineedit.h"
#include "interp/session.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/window.h"
#include "runtime/outline.h"
#include "textui/console.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

using namespace vendrika;

namespace {

using vendrika::testing::ExpectDesktopMatchesGolden;

const char* kGolden = VENDRIKA_SOURCE_DIR "/textui/tests/golden/console_write.png";

struct ConsoleWrite : vendrika::testing::ConsoleSession {
  void SetUp() override {
    ConsoleSession::SetUp();
    // What the screen layer installs: output lines go to the current text
    // window at its cursor.
    outhooks.windowtext = [](const char* t, int32_t n) {
      for (int32_t i = 0; i < n; ++i) winputch(uint8_t(t[i]), 1, activeconsole().curtextwin);
    };
    outhooks.windownewline = [] { winnewline(activeconsole().curtextwin); };
  }
  void TearDown() override {
    outhooks = tOutHooks{};
    ConsoleSession::TearDown();
  }
  void enter(const std::string& text) {
    for (unsigned char ch : text) headlessevent(256 + ch);
    headlessevent(kKeyEnter);
    EXPECT_EQ(msg(), 0) << text;
  }
  // Runs program lines from a file of the test's own, as klvc --run does.
  void runlines(const std::string& lines) {
    std::string path = ::testing::TempDir() + "/consolewrite.klv";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(lines.c_str(), f);
    std::fclose(f);
    // A file run writes to standard output as well; here only the window
    // is looked at.
    workstate().outstream = kOutStdout;
    outhooks.consoletext = [](const char*, int32_t) {};
    outhooks.consolenewline = [] {};
    workstate().msgno = 0;
    EXPECT_TRUE(headlessrunfile(path)) << lines;
    EXPECT_EQ(msg(), 0) << lines;
    std::remove(path.c_str());
  }
  std::string row(int32_t r, int32_t left, int32_t right) {
    std::string s;
    for (int32_t col = left; col <= right; ++col) s += char(scrcell(c.screenbuf, col, r) & 0xFF);
    return s;
  }
};

TEST_F(ConsoleWrite, ColoursStatusRowsAndTwoCursorPlaces) {
  enter("select comment=2");
  enter("select foreground=yellow");
  enter("select background=navy");
  EXPECT_EQ(c.statuscount, 2);
  EXPECT_EQ(c.curtextwin.attr, 0x16);
  // Typed at the console as a person does; the second place comes from
  // variables a program file declared.
  runlines("variables\n col integer\n r integer\nend\ncol = 12\nr = 6\n");
  enter("write gotoxy(3, 4) 'first place'");
  enter("write gotoxy(col, r) ('second place')");
  int32_t top = c.curtextwin.top, left = c.curtextwin.left;
  EXPECT_EQ(row(top + 4, left + 3, left + 13), "first place");
  EXPECT_EQ(row(top + 6, left + 12, left + 23), "second place");
  EXPECT_EQ(scrcell(c.screenbuf, left + 12, top + 6) >> 8, 0x16);
  if (pfontcreate("Arial", 16, 0, false, false, false) == 0)
    GTEST_SKIP() << "the pinned font files are not installed: the image was not compared";
  ExpectDesktopMatchesGolden(kGolden, "console_write_actual.png");
}

}  // namespace
