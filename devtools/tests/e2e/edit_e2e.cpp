// A command-window session types EDIT on an example program, changes its
// title, writes it and leaves, then runs the program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/langdesc.h"
#include "devtools/edt.h"
#include "gui/canvas.h"
#include "interp/headless.h"
#include "interp/lineedit.h"
#include "interp/runjobs.h"
#include "interp/stmtinput.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "runtime/outline.h"
#include "textui/console.h"
#include "textui/textwin.h"

namespace vendrika {
namespace {

std::string shown;

std::string readfile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void keys(const std::string& text) {
  for (unsigned char c : text) headlessevent(256 + c);
}

struct EditSession : ::testing::Test {
  tHeadless h;
  tConsole console;
  std::filesystem::path dir, home;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    clockvirtual(1700000000, 5000);
    desktopinit(640, 300);
    GUIcanvasreset();
    ASSERT_NE(GUImaincreate(0, 0, 640, 300), 0);
    GUImainshow();
    ASSERT_TRUE(consoleinit(console));
    curconsole = &console;
    console.canvaswin = 0;
    consolesize(console, 640, 300);
    shown.clear();
    outhooks = tOutHooks{};
    outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
    outhooks.windownewline = [] { shown += '\n'; };
    outhooks.consoletext = outhooks.windowtext;
    outhooks.consolenewline = outhooks.windownewline;
    ASSERT_TRUE(headlesscreate(h));
    installfilehooks();
    edtinstall();
    std::string tmpl = ::testing::TempDir() + "edite2eXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    std::filesystem::create_directories(dir / "examples");
    std::filesystem::copy_file(VENDRIKA_SOURCE_DIR "/app/examples/totals.klv", dir / "examples/totals.klv");
    home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(home);
    headlessfree(h);
    EXPECT_EQ(edtcount(), 0);
    editorstep = nullptr;
    sessionrelease = nullptr;
    outhooks = tOutHooks{};
    langfree();
    consolefree(console);
    curconsole = nullptr;
    clockreal();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TEST_F(EditSession, EditWriteLeaveAndRun) {
  std::string original = readfile(dir / "examples/totals.klv");
  ASSERT_NE(original.find("write center 'Monthly totals'"), std::string::npos);
  ASSERT_EQ(headlesstype("edit \"examples/totals.klv\""), 48) << shown << " msg " << h.work.msgno;
  EXPECT_EQ(edt().cur->FileName, "examples/totals.klv");
  // Alt-N: find the title; F19 cuts the rest of the line; type the new one.
  EXPECT_EQ(headlessevent(40 * 256), 53);
  keys("center");
  // The prompt is on the status row; the answer puts the row back.
  EXPECT_EQ(scrcell(console.screenbuf, 1, 1) & 255, 'F');
  EXPECT_EQ(headlessevent(kKeyEnter), 48);
  EXPECT_EQ(scrcell(console.screenbuf, 1, 1) & 255, 'A');
  EXPECT_EQ(scrcell(console.screenbuf, 58, 1) & 255, 'B');
  for (int i = 0; i < 8; ++i) headlessevent(2 * 256);
  EXPECT_EQ(headlessevent(49 * 256), 48);
  keys("Yearly sums'");
  EXPECT_EQ(edtext(*edt().cur), "write center 'Yearly sums'");
  EXPECT_EQ(headlessevent(51 * 256), 48);  // Alt-W
  EXPECT_EQ(edt().cur->BufFlags & kBufModified, 0u);
  // Esc leaves: the command loop waits for the next statement line.
  EXPECT_EQ(headlessevent(18 * 256), 5);
  EXPECT_EQ(edt().keep, 1);
  std::string now = readfile(dir / "examples/totals.klv");
  EXPECT_NE(now.find("write center 'Yearly sums'\n"), std::string::npos);
  EXPECT_EQ(now.find("Monthly totals'"), std::string::npos);
  EXPECT_EQ(readfile(dir / "examples/totals.~lv"), original);
  h.work.msgno = 0;
  shown.clear();
  headlesstype("run examples/totals.klv");
  EXPECT_NE(shown.find("Yearly sums"), std::string::npos) << shown;
  EXPECT_NE(shown.find("1,450"), std::string::npos) << shown;
  // Esc kept the buffers: EDIT with an empty name shows them as they were.
  EXPECT_EQ(edt().keep, 1);
  EXPECT_EQ(headlesstype("edit \"\""), 48);
  EXPECT_EQ(edt().keep, 0);
  EXPECT_EQ(edtext(*edt().cur), "write center 'Yearly sums'");
  // EDIT alone does the same.
  EXPECT_EQ(headlessevent(18 * 256), 5);
  EXPECT_EQ(edt().keep, 1);
  EXPECT_EQ(headlesstype("edit"), 48) << shown << " msg " << h.work.msgno;
  EXPECT_EQ(edt().keep, 0);
  EXPECT_EQ(edtext(*edt().cur), "write center 'Yearly sums'");
  // With a name the file is read anew into the current buffer.
  EXPECT_EQ(headlessevent(18 * 256), 5);
  EXPECT_EQ(headlesstype("edit \"examples/totals.klv\""), 48);
  EXPECT_EQ(edtext(*edt().cur), "* Monthly totals: declarations, a procedure, loops and a condition.");
  EXPECT_EQ(headlessevent(58 * 256), 5);
}

}  // namespace
}  // namespace vendrika
