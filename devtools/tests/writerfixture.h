// Helpers of the writer tests: a temporary file read back, and a
// control-type table holding template set 2 for the opcodes a test names.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/dump.h"
#include "compiler/langdesc.h"
#include "interp/headless.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika::testing {

// Reads back what the writer wrote to a temporary file.
struct Capture {
  FILE* f = tmpfile();
  ~Capture() {
    if (f) fclose(f);
  }
  std::string text() {
    fflush(f);
    std::string s;
    rewind(f);
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    return s;
  }
};

// A control-type table of our own: template set 2 for a few opcodes.
struct Table {
  std::vector<uint8_t> b = std::vector<uint8_t>(16 + 1 + 14 * 256, 0);
  Table() { putu16(b.data() + 8, 16); }
  void op(int32_t code, int32_t kind, int32_t prec, int32_t count, const std::string& tpl) {
    uint8_t* e = b.data() + 16 + 1 + 14 * code;
    e[9] = uint8_t(kind);
    e[10] = uint8_t(prec);
    e[11] = uint8_t(count);
    putu16(e + 12, uint16_t(b.size()));
    b.push_back(uint8_t(tpl.size()));
    b.insert(b.end(), tpl.begin(), tpl.end());
  }
  void op(const char* name, int32_t prec, int32_t count, const std::string& tpl) {
    for (int32_t k = 0; k < 227; ++k)
      if (opname(k) == name) return op(k, oplength(k) ? oplength(k) : 0, prec, count, tpl);
    ADD_FAILURE() << name;
  }
};

// A headless session with the built language description and a temporary
// folder of its own; lines are typed into it as a person types them.
struct HeadlessWriter : ::testing::Test {
  tHeadless h;
  std::string dir;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
    std::string tmpl = ::testing::TempDir() + "hwXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    headlessfree(h);
    langfree();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void lines(const std::vector<std::string>& text) {
    for (const auto& l : text) {
      h.work.msgno = 0;
      headlesstype(l);
      ASSERT_EQ(h.work.msgno, 0) << l;
    }
  }
  static std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

}  // namespace vendrika::testing
