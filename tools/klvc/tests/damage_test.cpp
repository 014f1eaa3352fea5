// The built language description and segment file, damaged one byte or one
// word at a time: each is refused at load with the start-up message, or loads and
// then serves what reads it without a crash (the sanitizer build runs this
// too). The patches come from a fixed seed, so every run tries the same ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/pakfile.h"
#include "interp/headless.h"
#include "interp/segment.h"
#include "interp/tests/segimage.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "tools/klvc/evaluate.h"
#include "tools/klvc/segment.h"

using namespace vendrika;

namespace {

// Seeds and counts; the environment may ask for other seeds to look further.
unsigned seed(unsigned fallback) {
  const char* e = std::getenv("VENDRIKA_DAMAGE_SEED");
  return e && *e ? unsigned(std::strtoul(e, nullptr, 10)) + fallback : fallback;
}
constexpr int kDescriptionPatches = 2000;
constexpr int kSegmentPatches = 400;

struct Damage : ::testing::Test {
  std::string dir;
  std::vector<uint8_t> pak;
  tOutHooks keep;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(pakreadall(VENDRIKA_BINARY_DIR "/Vendrika.pak", &pak, &why)) << why;
    char t[] = "/tmp/klvcdamageXXXXXX";
    dir = mkdtemp(t);
    keep = outhooks;
    outhooks.consoletext = outhooks.windowtext = [](const char*, int32_t) {};
    outhooks.consolenewline = outhooks.windownewline = [] {};
  }
  void TearDown() override {
    outhooks = keep;
    langfree();
    std::filesystem::remove_all(dir);
  }
};

TEST_F(Damage, DescriptionPatchesAreRefusedOrServeExpressions) {
  std::mt19937 rnd(seed(2201));
  uint32_t body = getu32(pak.data() + 24), len = getu32(pak.data() + 28);
  int refused = 0;
  std::string why, value, error;
  ASSERT_TRUE(langloadimage(pak.data(), pak.size(), &why)) << why;
  ASSERT_TRUE(klvceval("max(a, b) - n", &value, &error)) << error;
  EXPECT_EQ(value, "-3");
  for (int i = 0; i < kDescriptionPatches; ++i) {
    std::vector<uint8_t> s = pak;
    // The header, and the tables reached by 16-bit offsets, where a changed
    // byte moves what the readers follow.
    size_t at = i % 8 == 0 ? rnd() % (kPakHeaderSize + 8) : body + rnd() % std::min<uint32_t>(len, 0x7fff);
    s[at] = uint8_t(rnd());
    SCOPED_TRACE(std::to_string(at) + " = " + std::to_string(s[at]));
    if (!langloadimage(s.data(), s.size(), &why)) {
      ++refused;
      EXPECT_FALSE(why.empty());
      continue;
    }
    for (const char* e : {"1 + 2 * 3", "max(a, b) - n", "x(2) / 4", "t", "nosuchname"}) klvceval(e, &value, &error);
  }
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, kDescriptionPatches);
}

TEST_F(Damage, SegmentPatchesAreRefusedOrServeTypedLines) {
  std::string why;
  ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  vendrika::testing::SegImage good;
  ASSERT_TRUE(good.load(VENDRIKA_BINARY_DIR "/Vendrika.kzb"));
  uint32_t from = good.main.pos, to = good.main.end();
  std::string kzb = dir + "/Vendrika.kzb";
  std::mt19937 rnd(seed(2202));
  int refused = 0;
  for (int i = 0; i < kSegmentPatches; ++i) {
    vendrika::testing::SegImage s = good;
    // One patch in four falls on the module level's words, which are few.
    // A patch changes one byte of a word, or sets the whole word to an
    // extreme or to any value.
    uint32_t lo = i % 4 == 0 ? good.main.modulepos() : from;
    uint32_t at = lo + uint32_t(rnd() % (to - lo));
    uint32_t w = s.word(at);
    static const uint32_t extremes[] = {0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x00010000u};
    switch (rnd() % 3) {
      case 0: w ^= (rnd() % 255 + 1) << (8 * (rnd() % 4)); break;
      case 1: w = extremes[rnd() % 5]; break;
      default: w = uint32_t(rnd()); break;
    }
    s.setword(at, w);
    SCOPED_TRACE("word " + std::to_string(at) + " = " + std::to_string(w));
    ASSERT_TRUE(s.save(kzb));
    tHeadless h;
    ASSERT_TRUE(headlesscreate(h));
    setmsg(0);
    dbopenunit(kzb.c_str(), 1, 0);
    if (msg() != 0 || pakop(-1) != 0) {
      ++refused;
    } else {
      // What the loaded program offers is looked up, listed and compiled
      // over; its procedures are not run (a changed constant may loop).
      for (const char* line : {"write started", "write taken", "write best + added", "nosuchname = 1"})
        headlesstype(line);
    }
    unitclose(1);
    headlessfree(h);
  }
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, kSegmentPatches);
}

// klvc --start refuses a damaged segment file with the program's start-up
// message, and leaves the file as it was.
TEST_F(Damage, StartRefusesWithTheStartUpMessage) {
  std::string why;
  ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  vendrika::testing::SegImage s;
  ASSERT_TRUE(s.load(VENDRIKA_BINARY_DIR "/Vendrika.kzb"));
  // The set chain's head points far past the dictionary.
  s.setword(s.codeword(10), 0x7FFFFF00u);
  std::string kzb = dir + "/Vendrika.kzb";
  ASSERT_TRUE(s.save(kzb));
  std::vector<uint8_t> before;
  ASSERT_TRUE(pakreadall(kzb, &before, &why));
  std::string error;
  EXPECT_FALSE(klvcstart(kzb, stdout, &error));
  EXPECT_EQ(error, kzb + ": The interface description file is not well-formed. (message 737: Segment symbols cannot be read)");
  std::vector<uint8_t> after;
  ASSERT_TRUE(pakreadall(kzb, &after, &why));
  EXPECT_TRUE(after == before);
}

}  // namespace
