// A session for the statement input, the line editor and the command loop:
// work areas, the session words and the built language description.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "interp/lineedit.h"
#include "interp/session.h"
#include "interp/stmtinput.h"
#include "interp/workarea.h"

namespace vendrika {

struct InputFixture : ::testing::Test {
  tWorkState work;
  tSessionState* sess = nullptr;
  std::string dir;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(workcreate(work, 4096, 4096, 4096));
    sess = new tSessionState;
    curwork = &work;
    cursession = sess;
    char tmpl[] = "/tmp/vdkinputXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    srcreset();
    if (work.instream) instreamclose(work.instream);
    workfree(work);
    delete sess;
    curwork = nullptr;
    cursession = nullptr;
    langfree();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!std::system(cmd.c_str());
  }

  std::string file(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string stmt() const { return std::string(sess->linebuf, size_t(sess->lineend + 1)); }

  // Delivers one event to the line editor, as the session does, with its
  // follow-up event.
  int32_t key(int32_t event) {
    inputstate().event = event;
    int32_t k = lineedit(nullptr, 0, 0);
    while (int32_t f = inputstate().followup) {
      inputstate().followup = 0;
      inputstate().event = f;
      k = lineedit(nullptr, 0, 0);
    }
    return k;
  }
  int32_t type(const std::string& text) {
    int32_t k = 0;
    for (unsigned char c : text) k = key(256 + c);
    return k;
  }
  std::string edited() const { return std::string(sess->linebuf, size_t(sess->lineend)); }
};

}  // namespace vendrika
