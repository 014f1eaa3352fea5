// An editor on a session of its own with an 80 x 25 console drawn on a
// headless canvas, driven by events (command x 256 + character) and prompt
// answers the way the command loop delivers them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devtools/edt.h"
#include "gui/canvas.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "textui/console.h"
#include "textui/textwin.h"

namespace vendrika {

struct EdtFixture : ::testing::Test {
  tSessionState* session = nullptr;
  tWorkState work;
  tExprState expr;
  tConsole console;
  std::string dir;

  void SetUp() override {
    clockvirtual(1700000000, 5000);
    desktopinit(640, 300);
    GUIcanvasreset();
    ASSERT_NE(GUImaincreate(0, 0, 640, 300), 0);
    GUImainshow();
    session = new tSessionState;
    cursession = session;
    curwork = &work;
    curexpr = &expr;
    ASSERT_TRUE(consoleinit(console));
    curconsole = &console;
    console.canvaswin = 0;
    consolesize(console, 640, 300);  // 80 x 25
    std::string tmpl = ::testing::TempDir() + "edtXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    edtrelease(session);
    delete session;
    cursession = nullptr;
    curwork = nullptr;
    curexpr = nullptr;
    consolefree(console);
    curconsole = nullptr;
    clockreal();
    edtwritefault = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static void setline(const std::string& s) {
    std::memcpy(sessionstate().linebuf, s.data(), s.size());
    sessionstate().linebuf[s.size()] = 0;
    sessionstate().lineend = int32_t(s.size()) - 1;
  }
  // Starts the editor, with a file name operand or none.
  void start(const std::string& name = "") {
    setline(name);
    exprstate().resumestate = 0;
    inputstate().event = 0;
    edtrun();
    ASSERT_EQ(exprstate().resumestate, 48);
  }
  static int32_t key(int32_t cmd, int32_t ch = 0) {
    inputstate().event = cmd * 256 + ch;
    edtrun();
    return exprstate().resumestate;
  }
  static void type(const std::string& s) {
    for (char c : s) key(1, uint8_t(c));
  }
  // Answers the prompt the editor waits at.
  static int32_t answer(const std::string& s) {
    setline(s);
    inputstate().event = kEnterEvent;
    edtrun();
    return exprstate().resumestate;
  }
  static constexpr int32_t kEnterEvent = 16 * 256;

  static tEditBuffer& cur() { return *edt().cur; }
  // The current buffer's lines, leaving it on its current line.
  static std::vector<std::string> lines(int32_t n = -1) {
    tEditBuffer& b = n < 0 ? cur() : edt().buf[n];
    std::vector<std::string> v;
    int32_t keep = edline(b);
    for (int32_t i = 1; i <= edcount(b); ++i) {
      edgo(b, i);
      v.push_back(edtext(b));
    }
    if (keep >= 1) edgo(b, keep);
    return v;
  }
  static std::vector<int> marks() {
    tEditBuffer& b = cur();
    std::vector<int> v;
    int32_t keep = edline(b);
    for (int32_t i = 1; i <= edcount(b); ++i) {
      edgo(b, i);
      v.push_back(edmark(b));
    }
    if (keep >= 1) edgo(b, keep);
    return v;
  }
  // Fills the current buffer with lines "1" to "n" (or the texts given).
  static void fill(const std::vector<std::string>& text) {
    tEditBuffer& b = cur();
    for (size_t i = 0; i < text.size(); ++i) {
      if (i > 0) key(12);
      type(text[i]);
    }
    key(22);
    ASSERT_EQ(int32_t(text.size()), edcount(b));
  }
  static std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back(std::to_string(i));
    return v;
  }
  static void go(int32_t line) {
    key(53);
    answer(std::to_string(line));
    ASSERT_EQ(line, edline(cur()));
  }
  // The characters of a screen row from column c, n cells.
  static std::string row(int32_t r, int32_t c = 0, int32_t n = 80) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += char(scrcell(activeconsole().screenbuf, c + i, r) & 255);
    return s;
  }
  static int attr(int32_t c, int32_t r) { return scrcell(activeconsole().screenbuf, c, r) >> 8; }
  static std::string message() {
    std::string s = row(0, 13, 67);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  static std::string readfile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void writefile(const std::string& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
  }
};

}  // namespace vendrika
