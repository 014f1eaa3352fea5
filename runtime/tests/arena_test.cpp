/*
 * Tests 32-bit run-time addresses, the allocator behind them, little-endian field access and the
 * handle table. The arena lives as long as the process, so tests that watch its size compare with
 * a level read at their own start.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "runtime/arena.h"
#include "runtime/handles.h"

using namespace vendrika;

TEST(Arena, AddressesRoundTripAndNullIsZero) {
  void* p = getmem(100);
  ASSERT_NE(p, nullptr);
  uint32_t a = rtaddr(p);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(rtptr<void>(a), p);
  EXPECT_EQ(rtaddr(nullptr), 0u);
  EXPECT_EQ(rtptr<int>(0), nullptr);
  EXPECT_EQ(a % 16, 0u);
  EXPECT_EQ(memsize(p), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(static_cast<char*>(p)[i], 0);
  freemem(p);
}

TEST(Arena, CheckedConversionRejectsBadAddresses) {
  char* p = static_cast<char*>(getmem(64));
  uint32_t a = rtaddr(p);
  EXPECT_NE(rtcheck<char>(a, 64), nullptr);
  EXPECT_EQ(rtcheck<char>(0, 1), nullptr);           // null page
  EXPECT_EQ(rtcheck<char>(16, 4), nullptr);          // null page
  EXPECT_EQ(rtcheck<char>(0xFFFFFFF0u, 32), nullptr);  // wraps / beyond the top
  EXPECT_EQ(rtcheck<char>(arenatop(), 1), nullptr);
  rtregion r{a, 64};
  EXPECT_TRUE(r.holds(a, 64));
  EXPECT_TRUE(r.holds(a + 60, 4));
  EXPECT_FALSE(r.holds(a + 61, 4));
  EXPECT_FALSE(r.holds(a - 1, 1));
  // Added in 32 bits, a + 8 + 0xFFFFFFFF wraps to a + 7, which a plain end comparison would
  // accept.
  EXPECT_FALSE(r.holds(a + 8, 0xFFFFFFFFu));
  freemem(p);
}

TEST(Arena, RandomAllocationsKeepTheirContents) {
  std::mt19937 rng(7);
  std::map<char*, std::pair<size_t, uint8_t>> live;
  size_t before = arenainuse();
  for (int step = 0; step < 6000; ++step) {
    // An empty map forces an allocation, so the modulo by live.size() below cannot divide by zero;
    // at 300 blocks a free is forced.
    if (live.size() < 300 && (rng() % 3 != 0 || live.empty())) {
      // n can be 0, and even then getmem must return a non-null block.
      size_t n = rng() % 4 == 0 ? rng() % 200000 : rng() % 300;
      char* p = static_cast<char*>(getmem(n));
      ASSERT_NE(p, nullptr);
      uint8_t fill = uint8_t(rng());
      std::memset(p, fill, n);
      live[p] = {n, fill};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      auto [n, fill] = it->second;
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(uint8_t(it->first[i]), fill);
      freemem(it->first);
      live.erase(it);
    }
  }
  // Blocks never overlap.
  char* end = nullptr;
  // The map iterates in ascending address order, so comparing a block with the end of its
  // predecessor is enough.
  for (auto& [p, v] : live) {
    EXPECT_GE(p, end);
    end = p + v.first;
  }
  for (auto& [p, v] : live) freemem(p);
  EXPECT_EQ(arenainuse(), before);
}

TEST(Arena, FreedLargeBlocksAreReused) {
  uint32_t top0 = arenatop();
  for (int i = 0; i < 100; ++i) {
    void* p = getmem(1 << 20);
    ASSERT_NE(p, nullptr);
    freemem(p);
  }
  // 100 MiB pass through in total; growth under 3 MiB means freed blocks are handed out again.
  EXPECT_LT(arenatop() - top0, 3u << 20);
}

TEST(Arena, LittleEndianFields) {
  unsigned char b[8];
  putu32(b, 0x11223344u);
  EXPECT_EQ(b[0], 0x44);
  EXPECT_EQ(b[3], 0x11);
  EXPECT_EQ(getu32(b), 0x11223344u);
  putu16(b, 0xFFFE);
  EXPECT_EQ(geti16(b), -2);
  putf64(b, -1.5);
  EXPECT_EQ(getf64(b), -1.5);
}

TEST(Handles, PutGetTakeReuseAndLimit) {
  // put returns 0 when full, so 0 cannot be a handle; b comes back once its slot is free.
  HandleTable<std::string> t(2);
  uint32_t a = t.put("a");
  uint32_t b = t.put("b");
  EXPECT_EQ(t.put("c"), 0u);  // full
  EXPECT_EQ(*t.get(a), "a");
  EXPECT_EQ(t.get(0), nullptr);
  EXPECT_EQ(t.get(99), nullptr);
  EXPECT_EQ(*t.take(b), "b");
  EXPECT_EQ(t.get(b), nullptr);
  EXPECT_FALSE(t.remove(b));
  EXPECT_EQ(t.put("d"), b);
  EXPECT_EQ(t.count(), 2u);
}

#if defined(VENDRIKA_ASAN)
TEST(ArenaDeathTest, OverrunInsideTheArenaIsCaught) {
  char* p = static_cast<char*>(getmem(32));
  // The read happens in a child process, so p is still valid here for freemem.
  EXPECT_DEATH({ volatile char c = p[40]; (void)c; }, "");
  freemem(p);
}
#endif
