#include "libpinewell/online_history.h"

#include <gtest/gtest.h>

using namespace pinewell;

namespace {

TEST(RendezvousOnlineHistoryTest, RateIsHundredthsOfAPercentAnswered) {
  OnlineHistory h(3600000, 800);
  EXPECT_EQ(h.rate(), 10000);  // nothing known
  h.record(1000, true);
  h.record(2000, false);
  h.record(3000, true);
  EXPECT_EQ(h.count(), 3);
  EXPECT_EQ(h.misses(), 1);
  EXPECT_EQ(h.rate(), 6667);  // 10000 - 10000 / 3
}

TEST(RendezvousOnlineHistoryTest, OutcomesLeaveWithTheWindowAndTheCapHolds) {
  OnlineHistory h(10000, 3);
  h.record(0xFFFFF000u, false);  // just before the tick wraps
  h.record(0xFFFFF800u, true);
  h.record(0xFFFFFC00u, true);
  h.record(100, false);  // full: not kept
  EXPECT_EQ(h.count(), 3);
  EXPECT_EQ(h.misses(), 1);
  // 10000 ms after the first outcome it is still in; one more and it leaves.
  h.record(0xFFFFF000u + 10000u, true);
  EXPECT_EQ(h.count(), 3);
  h.record(0xFFFFF000u + 10001u, true);
  EXPECT_EQ(h.count(), 3);
  EXPECT_EQ(h.misses(), 0);
  EXPECT_EQ(h.rate(), 10000);
}

TEST(RendezvousOnlineHistoryTest, ThreeWindows) {
  OnlineStatistics s;
  s.record(1000, false);
  s.record(1000 + 3600000, true);  // the miss is still within the hour
  EXPECT_EQ(s.last_1h.misses(), 1);
  s.record(1001 + 3600000, true);
  EXPECT_EQ(s.last_1h.misses(), 0);
  EXPECT_EQ(s.last_1h.count(), 2);
  EXPECT_EQ(s.last_24h.count(), 3);
  EXPECT_EQ(s.last_72h.misses(), 1);
  EXPECT_EQ(s.last_72h.rate(), 6667);
}

}  // namespace
