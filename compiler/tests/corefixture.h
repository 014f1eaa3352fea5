// A session's compiler core for tests: work areas, module levels, compiler
// words, and helpers that declare sets and variables as declarations would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/compstate.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "compiler/scanuse.h"
#include "compiler/when.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika::testing {

inline uint32_t code37(const char* s) { return namecodeconst(s); }

struct CoreFixture : ::testing::Test {
  tWorkState st;
  tModuleState mods;
  tCompState comp;
  tSessionState sess;

  void SetUp() override {
    ASSERT_TRUE(workcreate(st, 8192, 8192, 8192));
    curwork = &st;
    curmodules = &mods;
    curcomp = &comp;
    cursession = &sess;
    ASSERT_TRUE(modulecreate(mods.level[0], 20000, 2000, 500));
    mods.level[0].dictbase = st.dictionary.base;
    mods.level[0].dictwords = st.dictionary.words;
    mods.level[0].codebase = st.codearea.base;
    mods.level[0].codewords = st.codearea.words;
    mods.current = 0;
  }
  void TearDown() override {
    for (auto& l : mods.level) modulefree(l);
    workfree(st);
    curwork = nullptr;
    curmodules = nullptr;
    curcomp = nullptr;
    cursession = nullptr;
  }
  tArea& d() { return st.dictionary; }
  int32_t take(int32_t n) {
    int32_t at = d().fill;
    d().fill += n;
    return at;
  }
  // A set of n elements, all selected.
  int32_t makeset(const char* name, int32_t n) {
    int32_t e = dictappend(code37(name), 1, 9);
    int32_t l = take(1 + n);
    d().at(l) = n;
    for (int32_t i = 1; i <= n; ++i) d().at(l + i) = i;
    d().at(e + 1) = n;
    d().at(e + 3) = l;
    return e;
  }
  // A variable of kind k (0 real, -1 integer, n > 0 text) over dimensions.
  int32_t makevar(const char* name, int32_t kind, std::vector<int32_t> dims = {}, int32_t cls = 2) {
    int32_t e = dictappend(code37(name), cls, 6 + int32_t(dims.size()));
    int32_t t = take(3);
    d().at(t) = kind;
    d().at(t + 1) = kind > 0 ? kind : 8;
    int32_t width = kind > 0 ? (kind - 1) / 4 + 1 : 1;
    int32_t count = width;
    for (int32_t w : dims) count *= w < 0 ? -w : d().at(w + 1);
    d().at(e + 1) = count;
    d().at(e + 3) = st.dataarea.fill;
    st.dataarea.fill += count;
    d().at(e + 5) = t;
    d().at(e + 6) = int32_t(dims.size());
    for (size_t i = 0; i < dims.size(); ++i) d().at(e + 7 + int32_t(i)) = dims[i];
    return e;
  }
  // Reads the first name of a line as the recogniser leaves it.
  void firstname(const std::string& line) {
    setline(line);
    gettoken();
  }
  // A data type "colour" in the current module whose values are red, green
  // and blue.
  void colours() {
    tModuleLevel& m = mods.level[mods.current];
    setline("Colour");
    int32_t e = defineentryhere(kHeadTypes, 0);
    ASSERT_NE(e, 0);
    std::vector<uint8_t> body{0, 0, 1, 0, 3};
    for (const char* v : {"red", "green", "blue"}) {
      body.push_back(uint8_t(std::strlen(v) + 3));
      body.insert(body.end(), v, v + std::strlen(v));
      body.push_back(0);
      body.push_back(uint8_t(body.size() > 12 ? (body.size() > 20 ? 3 : 2) : 1));
    }
    putu16(body.data(), uint16_t(body.size()));
    body.insert(body.end(), 6, 0);
    std::memcpy(m.bytes() + m.areafill, body.data(), body.size());
    putu32(m.bytes() + e, uint32_t(m.areafill));
    putu16(m.bytes() + e + 4, uint16_t(body.size()));
    m.areafill += int32_t(body.size());
  }
};

}  // namespace vendrika::testing
