// The console after SELECT COMMENT=, FOREGROUND= and BACKGROUND=, with WRITE
// at two cursor places, compared with a checked-in image
// (VENDRIKA_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include "platform/tests/golden.h"

#include <cstring>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "gui/canvas.h"
#include "interp/headless.h"
#include "interp/lineedit.h"
#include "interp/session.h"
#include "interp/writetext.h"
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

struct ConsoleWrite : ::testing::Test {
  tConsole c;
  tHeadless h;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
    desktopinit(320, 200);
    GUIcanvasreset();
    GUImaincreate(0, 0, 320, 200);
    GUImainshow();
    ASSERT_TRUE(consoleinit(c));
    curconsole = &c;
    c.canvaswin = 0;
    consolesize(c, 320, 200);
    textwininstall();
    ASSERT_TRUE(headlesscreate(h));
    // What the screen layer installs: output lines go to the current text
    // window at its cursor.
    outhooks.windowtext = [](const char* t, int32_t n) {
      for (int32_t i = 0; i < n; ++i) winputch(uint8_t(t[i]), 1, con().curtextwin);
    };
    outhooks.windownewline = [] { winnewline(con().curtextwin); };
  }
  void TearDown() override {
    outhooks = tOutHooks{};
    headlessfree(h);
    consolefree(c);
    curconsole = nullptr;
    langfree();
    pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  }
  void enter(const std::string& text) {
    for (unsigned char ch : text) headlessevent(256 + ch);
    headlessevent(kKeyEnter);
    EXPECT_EQ(msg(), 0) << text;
  }
  // WRITE with the cursor at column col, row row of the current text window,
  // then a text (the record the compiler makes for it).
  void writeat(int32_t col, int32_t row, const std::string& text) {
    tArea& code = ws().codearea;
    int32_t at = code.fill;
    std::vector<int32_t> words{23, kWriteCursor, 0, col, 0, 0, row, 0, kWriteLeft, kItemText, int32_t(text.size())};
    for (size_t k = 0; k < text.size(); k += 4) {
      int32_t w = 0;
      std::memcpy(&w, text.data() + k, std::min<size_t>(4, text.size() - k));
      words.push_back(w);
    }
    words.insert(words.end(), {0, 0});
    for (int32_t w : words) code.at(code.fill++) = w;
    ws().pc = at;
    ws().msgno = 0;
    writetext();
    EXPECT_EQ(msg(), 0) << text;
    code.fill = at;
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
  writeat(3, 2, "first place");
  writeat(12, 6, "second place");
  int32_t top = c.curtextwin.top, left = c.curtextwin.left;
  EXPECT_EQ(row(top + 2, left + 3, left + 13), "first place");
  EXPECT_EQ(row(top + 6, left + 12, left + 23), "second place");
  EXPECT_EQ(scrcell(c.screenbuf, left + 12, top + 6) >> 8, 0x16);
  if (pfontcreate("Arial", 16, 0, false, false, false) == 0)
    GTEST_SKIP() << "the pinned font files are not installed: the image was not compared";
  ExpectDesktopMatchesGolden(kGolden, "console_write_actual.png");
}

}  // namespace
