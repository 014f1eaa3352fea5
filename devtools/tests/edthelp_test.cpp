// Alt-H and Alt-L run the help file's dialog in a framed window inside the
// console, and put the screen back when it ends.
#include <filesystem>
#include <vector>

#include "devtools/tests/edtfixture.h"

namespace vendrika {
namespace {

struct EditorHelp : EdtFixture {
  std::filesystem::path old;
  void SetUp() override {
    EdtFixture::SetUp();
    if (HasFatalFailure()) return;
    // The dialog reads the library's records into the free code space.
    ASSERT_TRUE(workcreate(work, 4096, 4096, 4096));
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old);
    workfree(work);
    EdtFixture::TearDown();
  }
  static std::vector<std::string> screen() {
    std::vector<std::string> r;
    for (int32_t y = 0; y < 25; ++y) r.push_back(row(y));
    return r;
  }
  static std::string all() {
    std::string s;
    for (const std::string& r : screen()) s += r + "\n";
    return s;
  }
};

TEST_F(EditorHelp, AltHChoosesPagesAndTheScreenComesBack) {
  std::filesystem::copy_file(VENDRIKA_BINARY_DIR "/editor.tut", dir + "/editor.tut");
  start();
  type("first line");
  std::vector<std::string> before = screen();
  EXPECT_EQ(key(19), 60);
  // The help window: inside the console from column 4 and row 2, framed.
  EXPECT_EQ(uint8_t(scrcell(activeconsole().screenbuf, 3, 1)), 218);
  // Its frame takes the text colours of the unframed console: a line, not a bar.
  EXPECT_EQ(attr(3, 1), activeconsole().consolewin.attr);
  EXPECT_NE(row(2).find("The line editor: choose a page"), std::string::npos) << all();
  EXPECT_NE(all().find("Moving"), std::string::npos);
  EXPECT_EQ(key(2), 60);   // Right: the second page
  EXPECT_EQ(key(16), 61);  // Enter: its text
  EXPECT_NE(all().find("Alt-W  write the buffer"), std::string::npos) << all();
  EXPECT_EQ(key(17), 60);  // End: the choice again
  EXPECT_EQ(key(17), 48);  // End: help is over
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(activeconsole().consolewin.left, 0);
  EXPECT_EQ(activeconsole().consolewin.frame, 0);
  EXPECT_EQ(msg(), 0);
  // Alt-L opens the key list at once; Esc leaves it without a message.
  EXPECT_EQ(key(59), 61);
  EXPECT_NE(all().find("Alt-W  write the buffer"), std::string::npos) << all();
  EXPECT_EQ(key(18), 48);
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(message(), "");
  EXPECT_EQ(screen(), before);
}

TEST_F(EditorHelp, WithoutTheHelpFileTheEditorSaysSoAndGoesOn) {
  start();
  EXPECT_EQ(key(19), 48);
  EXPECT_EQ(message(), "There is no help available at this time");
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(activeconsole().consolewin.left, 0);
  type("x");
  EXPECT_EQ(lines(), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace vendrika
