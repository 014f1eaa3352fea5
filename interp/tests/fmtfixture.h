// A headless session for the console executors: lines typed or run from a
// file, what the output line writes collected, and the values of variables.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/headless.h"
#include "interp/runjobs.h"
#include "runtime/outline.h"

namespace vendrika {

inline std::string fmtwritten;

struct FmtSession : ::testing::Test {
  tHeadless h;
  std::string dir;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
    fmtwritten.clear();
    outhooks.windowtext = [](const char* t, int32_t n) { fmtwritten.append(t, size_t(n)); };
    outhooks.windownewline = [] { fmtwritten += '\n'; };
    // Console lines in a file run are also window lines: keep one copy.
    outhooks.consoletext = [](const char*, int32_t) {};
    outhooks.consolenewline = [] {};
    char tmpl[] = "/tmp/vdkfmtXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    outhooks = tOutHooks{};
    headlessfree(h);
    langfree();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!std::system(cmd.c_str());
  }
  int32_t line(const std::string& text) {
    h.work.msgno = 0;
    return headlesstype(text);
  }
  int32_t lines(const std::vector<std::string>& text) {
    int32_t rs = 0;
    for (const auto& t : text) rs = line(t);
    return rs;
  }
  std::string file(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Runs a program file as klvc does: what it writes goes to the output.
  void runfile(const std::string& text) {
    installfilehooks();
    h.work.outstream = kOutStdout;
    ASSERT_TRUE(headlessrunfile(file("prog.klv", text)));
  }
  int32_t entry(const char* name, int32_t cls = kClsVariable) {
    return findsymbol(namecodeof(name, int32_t(std::strlen(name)), nullptr), cls);
  }
  float real(const char* name, int32_t k = 0) {
    int32_t e = entry(name);
    EXPECT_GT(e, 0) << name;
    if (e <= 0) return -1e30f;
    return std::bit_cast<float>(h.work.dataarea.at(h.work.dictionary.at(e + 3) + k));
  }
  int32_t count(const std::string& text) const {
    int32_t n = 0;
    for (size_t at = fmtwritten.find(text); at != std::string::npos; at = fmtwritten.find(text, at + 1)) ++n;
    return n;
  }
  bool said(int32_t m) const { return fmtwritten.find(msgtext(m)) != std::string::npos; }
};

}  // namespace vendrika
