// A compressed store read back in runs and with jumps, through a cache small
// enough that pages come from the file again and again.
#include <cstring>

#include "storetest.h"

namespace vendrika {
namespace {

constexpr uint32_t kLogical = 1024;

std::vector<uint8_t> mixed(uint32_t pages) {
  std::vector<uint8_t> v(size_t(pages) * kLogical);
  for (uint32_t n = 0; n < pages; ++n) mixedpage(v.data() + size_t(n) * kLogical, kLogical, n, 7);
  return v;
}

// Reads [at, at + len) and checks it against the data written.
void expectrange(tRecStream* s, const std::vector<uint8_t>& data, uint32_t at, uint32_t len) {
  SCOPED_TRACE("at " + std::to_string(at) + " len " + std::to_string(len));
  ASSERT_EQ(streamseek(s, 0, int32_t(at), 0), at);
  std::vector<uint8_t> got(len);
  ASSERT_NE(streamread(s, got.data(), len), nullptr);
  EXPECT_EQ(0, std::memcmp(got.data(), data.data() + at, len));
  EXPECT_EQ(streampos(s), at + len);
}

TEST(ReadAhead, RunsAndJumpsGiveBackWhatWasWritten) {
  TempDir d;
  const std::string file = d.file("r.st");
  // 3000 logical pages, and a tail of half a page.
  std::vector<uint8_t> data = mixed(3001);
  data.resize(data.size() - kLogical / 2);
  tStoreDriver* lv = filestorecreate(8, 0);
  tStore* st = storecreate(file.c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  tRecStream* s = streamcreate(st);
  ASSERT_NE(s, nullptr);
  // Writes of uneven sizes, so pages are filled in pieces.
  for (size_t at = 0; at < data.size();) {
    uint32_t k = uint32_t(std::min<size_t>(data.size() - at, 700 + at % 1500));
    ASSERT_NE(streamwrite(s, data.data() + at, k), nullptr);
    at += k;
  }
  // Read back before close: most pages were evicted and appended, the last ones still cached.
  expectrange(s, data, 0, uint32_t(data.size()));
  const uint32_t hdr = streamclose(s);
  ASSERT_EQ(storeclose(st), 0);

  st = storeopen(file.c_str(), lv, kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  s = streamopen(st, hdr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(streamsize(s), data.size());
  // One run in whole pages, then in pieces that straddle pages.
  expectrange(s, data, 0, uint32_t(data.size()));
  ASSERT_EQ(streamseek(s, 0, 0, 0), 0u);
  std::vector<uint8_t> got(data.size());
  for (size_t at = 0; at < data.size();) {
    uint32_t k = uint32_t(std::min<size_t>(data.size() - at, 333 + 2 * kLogical * (at % 3)));
    ASSERT_NE(streamread(s, got.data() + at, k), nullptr);
    at += k;
  }
  EXPECT_EQ(got, data);
  // Jumps: back, forward, inside one page, across a boundary, the tail.
  const struct {
    uint32_t at, len;
  } jumps[] = {
      {2000 * kLogical, 4 * kLogical}, {10 * kLogical, kLogical},         {10 * kLogical + 5, 1},
      {2999 * kLogical - 3, 6},        {512 * kLogical + 100, 8 * kLogical}, {511 * kLogical, 3 * kLogical},
      {0, 10},                         {3000 * kLogical, kLogical / 2},   {1500 * kLogical, 700 * kLogical},
  };
  for (const auto& j : jumps) expectrange(s, data, j.at, j.len);
  // Bytes behind the end are refused, whole page or not.
  ASSERT_EQ(streamseek(s, 0, 3000 * kLogical, 0), 3000 * kLogical);
  EXPECT_EQ(streamread(s, got.data(), kLogical), nullptr);
  streamclose(s);
  EXPECT_EQ(storeclose(st), 0);
  storefree(lv);
}

TEST(ReadAhead, AFailedAppendShowsAtClose) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  tStoreDriver* lv = filestorecreate(8, 0);
  tStore* st = storecreate("/dev/full", lv, 0);
  if (!st) {
    // Failing at once is as good as failing at close.
    storefree(lv);
    return;
  }
  tRecStream* s = streamcreate(st);
  std::vector<uint8_t> data = mixed(600);
  bool refused = !s;
  for (uint32_t n = 0; s && n < 600 && !refused; ++n) refused = !streamwrite(s, data.data() + size_t(n) * kLogical, kLogical);
  if (s) streamclose(s);
  EXPECT_NE(storeclose(st), 0);
  storefree(lv);
}

}  // namespace
}  // namespace vendrika
