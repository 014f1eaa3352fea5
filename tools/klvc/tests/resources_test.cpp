// klvc --resources against its golden listings: a small program written for
// it and the built application's segment file. Set KLVC_UPDATE=1 to rewrite
// the listings after a deliberate change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "interp/tests/headlessfixture.h"
#include "runtime/arena.h"
#include "tools/klvc/resources.h"

namespace vendrika {
namespace {

std::string golden(const std::string& name) { return std::string(VENDRIKA_SOURCE_DIR) + "/tools/klvc/golden/" + name; }

struct Resources : ::testing::Test {
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  }
  void TearDown() override { langfree(); }
  // The listing of a file, and whether it was made.
  bool listing(const std::string& file, std::string* text, std::string* why) {
    std::FILE* f = std::tmpfile();
    bool ok = klvcresources(file, f, why);
    std::rewind(f);
    text->clear();
    for (int c; (c = std::fgetc(f)) != EOF;) text->push_back(char(c));
    std::fclose(f);
    return ok;
  }
  void compare(const std::string& file, const std::string& expected) {
    std::string got, why;
    ASSERT_TRUE(listing(file, &got, &why)) << why;
    if (const char* u = std::getenv("KLVC_UPDATE"); u && *u == '1') std::ofstream(golden(expected)) << got;
    std::ifstream in(golden(expected));
    std::string want((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, want) << "rerun with KLVC_UPDATE=1 after a deliberate change";
  }
};

TEST_F(Resources, ProgramTextMatchesItsListing) { compare(golden("resources.klv"), "resources.txt"); }

TEST_F(Resources, TheApplicationMatchesItsListing) { compare(VENDRIKA_BINARY_DIR "/Vendrika.kzb", "vendrika.txt"); }

TEST_F(Resources, FailuresNameTheirCause) {
  std::string text, why;
  EXPECT_FALSE(listing("/nonexistent/program.kzb", &text, &why));
  EXPECT_NE(why.find("cannot read"), std::string::npos) << why;
  std::string bad = ::testing::TempDir() + "bad.klv";
  std::ofstream(bad) << "define datatype x\n  a\nend\ndefine datatype x\nend\n";
  why.clear();
  EXPECT_FALSE(listing(bad, &text, &why));
  EXPECT_NE(why.find("bad.klv:4"), std::string::npos) << why;
  // A block left open at the end of the text is no silent loss.
  std::ofstream(bad) << "define datatype x\n  a\n";
  why.clear();
  EXPECT_FALSE(listing(bad, &text, &why));
  EXPECT_NE(why.find("not closed"), std::string::npos) << why;
  std::remove(bad.c_str());
  // The tool itself: a wrong call shows its usage and fails.
  std::string klvc = VENDRIKA_BINARY_DIR "/tools/klvc/klvc";
  EXPECT_NE(std::system((klvc + " --resources > /dev/null 2>&1").c_str()), 0);
  EXPECT_NE(std::system((klvc + " --resources /nonexistent.kzb --pak " VENDRIKA_BINARY_DIR
                                "/Vendrika.pak > /dev/null 2>&1").c_str()), 0);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

struct DamagedMenu : HeadlessFixture {};

// A pull-down whose offsets loop is listed up to a bound, not for ever.
TEST_F(DamagedMenu, LoopingOffsetsEndTheListing) {
  lines({"define pulldown loop", "cascade \"a\"", "item \"b\"", "end", "end"});
  uint32_t handle = findresource(kHeadPulldowns, "loop");
  int32_t len = 0;
  uint8_t* b = handle ? resourcebody(handle, kHeadPulldowns, &len) : nullptr;
  ASSERT_NE(b, nullptr) << shown;
  ASSERT_EQ(len, 2 + 9 + 9);
  putu16(b + 11 + 4, 2);  // the item's next entry is the cascade holding it
  std::FILE* f = std::tmpfile();
  printresources(f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(char(c));
  std::fclose(f);
  EXPECT_NE(text.find("the offsets loop"), std::string::npos) << text;
  EXPECT_LT(text.size(), 4000u);
}

}  // namespace
}  // namespace vendrika
