/*
 * Checks that the virtual clock stands still between explicit advances, and that the real clock
 * can be switched back on.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

using namespace vendrika;

TEST(Clock, VirtualClockMovesOnlyWhenAdvanced) {
  clockvirtual(1700000000);  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(clocknow(), 1700000000);
  uint64_t t0 = clockms();
  clockadvance(1500);
  EXPECT_EQ(clockms() - t0, 1500u);
  // Seconds are whole: 1500 ms moves the time by 1.
  EXPECT_EQ(clocknow(), 1700000001);
  std::tm tm = clocklocal();
  EXPECT_EQ(tm.tm_year + 1900, 2023);
  EXPECT_EQ(tm.tm_mon + 1, 11);
  EXPECT_EQ(tm.tm_mday, 14);
  EXPECT_EQ(tm.tm_hour, 22);
  clockreal();
  EXPECT_FALSE(clockisvirtual());
  EXPECT_GT(clocknow(), 1700000000);
}
