// klvc --segment: program text into the main segment of a segment file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lookup.h"
#include "compiler/lexer.h"
#include "interp/headless.h"
#include "interp/segment.h"
#include "runtime/fileunit.h"
#include "store/databank.h"
#include "store/segfile.h"
#include "tools/klvc/segment.h"

using namespace vendrika;

namespace {

struct KlvcSegment : ::testing::Test {
  std::string dir;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    char t[] = "/tmp/klvcsegXXXXXX";
    dir = mkdtemp(t);
  }
  void TearDown() override {
    langfree();
    std::filesystem::remove_all(dir);
  }
  std::string program(const std::string& name, const std::string& text) {
    std::string p = dir + "/" + name;
    std::ofstream(p) << text;
    return p;
  }
  std::vector<std::string> segments(const std::string& kzb) {
    uint32_t m;
    tBank* b = bankopen(kzb.c_str(), 1, &m);
    std::vector<std::string> names;
    if (!b) return names;
    std::vector<tSegHead> all;
    segfilelist(&b->io, &all);
    for (auto& h : all) {
      char n[8];
      segname(h.name, n);
      names.push_back(n);
    }
    bankclose(b);
    return names;
  }
};

TEST_F(KlvcSegment, WritesTheMainSegmentAndLoadsBack) {
  std::string kzb = dir + "/t.kzb";
  std::string p = program("a.klv", "variables total\ntotal = 42\n");
  std::string error;
  ASSERT_TRUE(klvcsegment(kzb, {p}, "", &error)) << error;
  EXPECT_EQ(segments(kzb), std::vector<std::string>{"(main)"});
  // Written again: replaced, not added.
  ASSERT_TRUE(klvcsegment(kzb, {p}, "", &error)) << error;
  EXPECT_EQ(segments(kzb), std::vector<std::string>{"(main)"});
  // A fresh session loads it: the variable is back with its value.
  tHeadless h;
  ASSERT_TRUE(headlesscreate(h));
  setmsg(0);
  dbopenunit(kzb.c_str(), 1, 0);
  ASSERT_EQ(msg(), 0);
  EXPECT_EQ(pakop(-1), 0);
  int32_t v = findsymbol(namecodeconst("total"), kClsVariable);
  ASSERT_GT(v, 0);
  int32_t* cell = h.work.dataarea.word(h.work.dictionary.at(v + 3));
  float f;
  std::memcpy(&f, cell, 4);
  EXPECT_TRUE(*cell == 42 || f == 42.0f) << *cell;
  // A value written back at stop survives the next load.
  *cell = 7;
  EXPECT_EQ(pakop(-2), 0);
  unitclose(1);
  headlessfree(h);
  tHeadless again;
  ASSERT_TRUE(headlesscreate(again));
  dbopenunit(kzb.c_str(), 1, 0);
  ASSERT_EQ(pakop(-1), 0);
  v = findsymbol(namecodeconst("total"), kClsVariable);
  ASSERT_GT(v, 0);
  EXPECT_EQ(*again.work.dataarea.word(again.work.dictionary.at(v + 3)), 7);
  unitclose(1);
  headlessfree(again);
}

TEST_F(KlvcSegment, FailuresNameTheirPlace) {
  std::string kzb = dir + "/t.kzb";
  std::string error;
  EXPECT_FALSE(klvcsegment(kzb, {program("b.klv", "variables total\n)(*&\n")}, "", &error));
  EXPECT_NE(error.find("b.klv:2:"), std::string::npos) << error;
  EXPECT_FALSE(klvcsegment(kzb, {program("c.klv", "variables total\n")}, "total", &error));
  EXPECT_NE(error.find("message 164"), std::string::npos) << error;
  EXPECT_FALSE(klvcsegment(kzb, {dir + "/none.klv"}, "", &error));
}

}  // namespace
