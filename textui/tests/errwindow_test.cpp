// The error report in the session's error window: drawn framed over the
// screen (compared with a checked-in image; VENDRIKA_UPDATE_GOLDEN=1 rewrites
// it), waiting for a key, and the screen under it back after the key.
#include <gtest/gtest.h>

#include "platform/tests/golden.h"
#include "textui/tests/consolefixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "gui/canvas.h"
#include "interp/cmdloop.h"
#include "interp/headless.h"
#include "interp/lineedit.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/png.h"
#include "platform/window.h"
#include "runtime/runerror.h"
#include "textui/console.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

using namespace vendrika;

namespace {

using vendrika::testing::ExpectDesktopMatchesGolden;

const char* kGolden = VENDRIKA_SOURCE_DIR "/textui/tests/golden/error_window.png";

struct ErrWindow : vendrika::testing::ConsoleSession {
  void SetUp() override {
    ConsoleSession::SetUp();
    // Something on the screen for the window to cover.
    for (int32_t row = 4; row <= 12; ++row) {
      std::string t = "line " + std::to_string(row) + " of the program's own screen";
      winputs(t.data(), int32_t(t.size()), 0x1E, 1, row);
    }
  }
  void TearDown() override {
    errwinhooks = tErrWinHooks{};
    ConsoleSession::TearDown();
  }
  static tTextWin window() {
    tTextWin w;
    w.left = 3, w.top = 6, w.right = 36, w.bottom = 11;
    w.frame = 2;
    w.attr = 0x4F;
    w.frameattr = 0x4E;
    return w;
  }
  // Characters and attributes of the cells of rows top..bottom, columns left..right.
  std::vector<uint16_t> cells(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    std::vector<uint16_t> v;
    for (int32_t r = top; r <= bottom; ++r)
      for (int32_t col = left; col <= right; ++col) v.push_back(scrcell(c.screenbuf, col, r));
    return v;
  }
  std::string row(int32_t r, int32_t left, int32_t right) {
    std::string s;
    for (int32_t col = left; col <= right; ++col) s += char(scrcell(c.screenbuf, col, r) & 0xFF);
    return s;
  }
  void type(const std::string& text) {
    for (unsigned char ch : text) headlessevent(256 + ch);
  }
};

TEST_F(ErrWindow, ReportIsFramedWaitsForAKeyAndPutsTheScreenBack) {
  sessionstate().errwindow = window();
  type("x = 1 + * 2");
  // What the window will cover, frame included, before the report.
  std::vector<uint16_t> under = cells(2, 5, 37, 12);
  int32_t dictfill = workstate().dictionary.fill;
  EXPECT_EQ(headlessevent(kKeyEnter), kResumeReport);
  EXPECT_EQ(workstate().dictionary.fill, dictfill) << "the saved screen is scratch";
  // The report stands inside the frame, in the window's colours.
  EXPECT_NE(row(6, 3, 36).find("Compile error"), std::string::npos) << row(6, 3, 36);
  EXPECT_NE(row(6, 3, 36).find("column"), std::string::npos) << row(6, 3, 36);
  EXPECT_EQ(scrcell(c.screenbuf, 3, 6) >> 8, 0x4F);
  EXPECT_NE(cells(2, 5, 37, 12), under);

  bool fonts = pfontcreate("Arial", 16, 0, false, false, false) != 0;
  if (fonts) {
    ExpectDesktopMatchesGolden(kGolden, "error_window_actual.png");
  }

  // Any key closes it: the screen under it and the text window come back,
  // and the session takes statements again.
  EXPECT_NE(headlessevent(256 + 'q'), kResumeReport);
  EXPECT_EQ(cells(2, 5, 37, 12), under);
  EXPECT_EQ(sessionstate().errsave, 0);
  EXPECT_EQ(c.curtextwin.left, c.consolewin.left);
  EXPECT_EQ(msg(), 0);
  type("write 'again'");
  EXPECT_NE(headlessevent(kKeyEnter), kResumeReport);
  EXPECT_EQ(msg(), 0);
  if (!fonts) GTEST_SKIP() << "the pinned font files are not installed: the image was not compared";
}

TEST_F(ErrWindow, NoWindowWithoutOneSetOrWithoutRoomToKeepTheScreen) {
  // All zero bytes: no window, the report goes to the normal output.
  type("x = 1 + * 2");
  EXPECT_NE(headlessevent(kKeyEnter), kResumeReport);
  EXPECT_EQ(sessionstate().errsave, 0);
  // A window set but no dictionary room for what it covers.
  sessionstate().errwindow = window();
  tArea& d = workstate().dictionary;
  int32_t top = d.top;
  d.top = d.fill + 4;
  type("x = 1 + * 2");
  EXPECT_NE(headlessevent(kKeyEnter), kResumeReport);
  EXPECT_EQ(sessionstate().errsave, 0);
  d.top = top;
}

}  // namespace
