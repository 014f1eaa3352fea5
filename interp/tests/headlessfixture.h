// A headless session over the built language description, with what it
// writes to its window caught in `shown`, and a temporary folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/evalexpr.h"
#include "interp/headless.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "search/databases.h"
#include "store/array.h"
#include "store/databank.h"

namespace vendrika {

struct HeadlessFixture : ::testing::Test {
  inline static std::string shown;
  tHeadless h;
  std::string dir;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
    shown.clear();
    outhooks = tOutHooks{};
    outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
    outhooks.windownewline = [] { shown += '\n'; };
    std::string tmpl = ::testing::TempDir() + "vdkXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    for (int32_t u = 1; u <= kUnits; ++u) unitclose(u);
    outhooks = tOutHooks{};
    exprhooks = tExprHooks{};  // later tests install their own
    headlessfree(h);
    langfree();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Console output is caught too, without its line ends.
  static void catchconsole() {
    outhooks.consoletext = outhooks.windowtext;
    outhooks.consolenewline = [] {};
  }
  void lines(const std::vector<std::string>& text) {
    for (const auto& t : text) {
      h.work.msgno = 0;
      headlesstype(t);
    }
  }
  // What the lines wrote, and nothing else since the last call.
  std::string out(const std::vector<std::string>& text) {
    shown.clear();
    lines(text);
    return shown;
  }
  std::string file(const std::string& name, const std::string& text) {
    std::string p = dir + "/" + name;
    std::FILE* f = std::fopen(p.c_str(), "w");
    if (!f) return p;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return p;
  }
  int32_t entry(const char* name, int32_t cls = kClsVariable) {
    return findsymbol(namecodeof(name, int32_t(std::strlen(name)), nullptr), cls);
  }
  int32_t& dict(int32_t i) { return h.work.dictionary.at(i); }

  // A bank as the search side writes one: one dimension and arrays over it,
  // each filled row by row.
  struct BankArray {
    const char* name;
    std::vector<uint32_t> shape;
    std::vector<std::vector<uint32_t>> rows;
  };
  static std::string makebank(const std::string& path, const char* dimension, uint32_t count,
                              const std::vector<BankArray>& arrays) {
    uint32_t m = 0;
    tBank* b = bankcreate(path.c_str(), &m);
    EXPECT_NE(b, nullptr);
    if (!b) return path;
    EXPECT_TRUE(BankAddDimension(b, dimension, count));
    for (const BankArray& a : arrays) EXPECT_TRUE(BankAddArray(b, a.name, a.shape)) << a.name;
    for (const BankArray& a : arrays) {
      uint32_t status = 0;
      tArray* t = arrayopen(b->stream, a.name, &status);
      EXPECT_NE(t, nullptr) << a.name;
      if (!t) continue;
      for (size_t r = 0; r < a.rows.size(); ++r) {
        std::vector<uint32_t> row = a.rows[r];
        EXPECT_EQ(arrayrwrow(t, 0, row.data(), uint32_t(r + 1)), 0u) << a.name;
      }
      arrayfree(t);
    }
    EXPECT_EQ(bankclose(b), 0);
    return path;
  }
  // Rows of texts, NUL-padded to the given number of words.
  static std::vector<std::vector<uint32_t>> textrows(const std::vector<const char*>& texts, size_t words) {
    std::vector<std::vector<uint32_t>> rows;
    for (const char* t : texts) {
      std::vector<uint32_t> row(words, 0);
      std::memcpy(row.data(), t, std::min(std::strlen(t), 4 * words));
      rows.push_back(row);
    }
    return rows;
  }
};

}  // namespace vendrika
