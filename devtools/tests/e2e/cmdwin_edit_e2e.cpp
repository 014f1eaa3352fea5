// The application a person runs, in-process on a headless desktop: a click
// on main's "Command window" button opens a command window, and keys typed
// into it EDIT an example program, change its title, write it with Alt-W,
// leave with Esc and RUN it. The editor draws into the command window's own
// console cells.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devtools/edt.h"
#include "gui/startup.h"
#include "gui/sessions.h"
#include "devtools/tests/e2e/appfixture.h"
#include "interp/cmdstate.h"
#include "interp/runjobs.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/png.h"
#include "platform/queue.h"
#include "platform/window.h"
#include "runtime/outline.h"
#include "textui/console.h"
#include "textui/textwin.h"

namespace fs = std::filesystem;

namespace vendrika {
namespace {

std::string readfile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What the program wrote, and the console rows the editor showed once
// Alt-W had written the file (with the session whose console it was).
std::string shown;
std::vector<std::string> rows;
// The console rows while the editor's help showed its key list.
std::vector<std::string> help;
// The console rows once the RUN had printed its totals.
std::vector<std::string> ran;
tSession* editedin = nullptr;
std::string shot;
bool opened = false;

// The rows of the current console as text.
std::vector<std::string> consolerows() {
  std::vector<std::string> r;
  const tScreenBuf& b = activeconsole().screenbuf;
  for (int32_t y = 0; y < b.visrows; ++y) {
    std::string line;
    for (int32_t x = 0; x < b.viscols; ++x) {
      char c = char(scrcell(b, x, y) & 255);
      line += c ? c : ' ';
    }
    r.push_back(line);
  }
  return r;
}

void key(uint32_t vk, uint32_t ch = 0) {
  pinputkey(vk, true, ch);
  pinputkey(vk, false, ch);
}

void type(const std::string& text) {
  for (char c : text) pinputchar(uint8_t(c));
}

void alt(char letter) {
  pinputkey(vkMenu, true);
  key(uint32_t(letter), uint32_t(letter | 0x20));
  pinputkey(vkMenu, false);
}

// What a person does once the demo search has written its page.
void person() {
  // main stands at 20, 20: its "Command window" button.
  pinputmove(229, 176);
  pinputbutton(0, true);
  pinputbutton(0, false);
  type("edit \"examples/totals.klv\"");
  key(vkReturn, '\r');
  alt('N');
  type("center");
  key(vkReturn, '\r');
  for (int i = 0; i < 8; ++i) key(vkRight);
  // Shift+F9 is F19: the rest of the line goes.
  pinputkey(vkShift, true);
  key(vkF1 + 8);
  pinputkey(vkShift, false);
  type("Yearly sums'");
  alt('W');
  // Help from the run folder's help library, then End twice: out of the
  // page and out of help.
  alt('L');
  key(vkEnd);
  key(vkEnd);
  key(vkEscape, 27);
  type("run examples/totals.klv");
  key(vkReturn, '\r');
}

void capture(const char* t, int32_t n) {
  std::string s(t, size_t(n));
  shown += s;
  // Written where a person sees it: the current session's text window.
  tTextWin& w = activeconsole().curtextwin;
  for (char c : s) {
    if (w.curcol > w.right) winnewline(w);
    winputch(uint8_t(c), 1, w);
  }
  if (!opened && shown.find("results.htm") != std::string::npos) opened = true, person();
  // The RUN's last line: every window is asked to close.
  if (!ran.empty() || shown.find("Yearly sums") == std::string::npos || shown.find("1,450") == std::string::npos)
    return;
  ran = consolerows();
  for (int win : pwzorder()) ppost(win, msgClose);
}

void (*realstep)() = nullptr;

class CommandWindowEdit : public e2e::AppRun {
 protected:
  void SetUp() override {
    AppRun::SetUp();
    if (dir.empty() || HasFatalFailure()) return;
    shown.clear();
    rows.clear();
    help.clear();
    ran.clear();
    editedin = nullptr;
    opened = false;
    const char* s = std::getenv("VENDRIKA_EDITSHOT");
    shot = s ? s : "";
    outhooks.windowtext = capture;
    outhooks.windownewline = [] {
      shown += "\n";
      winnewline(activeconsole().curtextwin);
    };
    outhooks.windowwidth = [] { return int32_t(activeconsole().curtextwin.right - activeconsole().curtextwin.left + 1); };
    edtinstall();
    realstep = editorstep;
    editorstep = [] {
      realstep();
      if (exprstate().resumestate == 61 && help.empty()) help = consolerows();
      if (inputstate().event != 51 * 256) return;
      rows = consolerows();
      editedin = sessions.current;
      if (!shot.empty()) pngwrite(shot, desktopwidth(), desktopheight(), desktoppixels(), desktopwidth());
    };
  }
  void TearDown() override {
    if (!dir.empty()) {
      editorstep = nullptr;
      sessionrelease = nullptr;
      outhooks = tOutHooks{};
    }
    AppRun::TearDown();
  }
};

TEST_F(CommandWindowEdit, EditWriteLeaveAndRunTypedIntoTheCommandWindow) {
  fs::path file = dir / "run/examples/totals.klv";
  std::string original = readfile(file);
  ASSERT_NE(original.find("write center 'Monthly totals'"), std::string::npos);
  EXPECT_EQ(WinMain(1, 0, "", 1), 0);
  ASSERT_TRUE(opened) << shown;
  // The editor drew in the command window's session, not main's.
  ASSERT_FALSE(rows.empty()) << "the editor never wrote the file: " << shown;
  EXPECT_NE(editedin, &sessions.main);
  std::string screen;
  for (const std::string& r : rows) screen += r + "\n";
  // The status row: the buffer and the file name; the message row; the
  // changed line shown.
  EXPECT_NE(rows[1].find("examples/totals.klv"), std::string::npos) << screen;
  EXPECT_NE(rows[1].find("B1 "), std::string::npos) << screen;
  EXPECT_NE(rows[0].find("Written OK"), std::string::npos) << screen;
  EXPECT_NE(screen.find("write center 'Yearly sums'"), std::string::npos) << screen;
  // Alt-L showed the help library's key list in the command window.
  std::string keys;
  for (const std::string& r : help) keys += r + "\n";
  EXPECT_NE(keys.find("Alt-W  write the buffer"), std::string::npos) << keys;
  // The file holds the new title, its backup the old text whole.
  std::string now = readfile(file);
  EXPECT_NE(now.find("write center 'Yearly sums'\n"), std::string::npos) << now;
  EXPECT_EQ(now.find("Monthly totals'"), std::string::npos);
  EXPECT_EQ(readfile(dir / "run/examples/totals.~lv"), original);
  // The RUN printed the new title and the program's totals.
  EXPECT_NE(shown.find("Yearly sums"), std::string::npos) << shown;
  EXPECT_NE(shown.find("1,450"), std::string::npos) << shown;
  // ... into the command window's cells, where the editor was.
  std::string after;
  for (const std::string& r : ran) after += r + "\n";
  EXPECT_NE(after.find("Yearly sums"), std::string::npos) << after;
  EXPECT_NE(after.find("run examples/totals.klv"), std::string::npos) << after;
}

}  // namespace
}  // namespace vendrika
