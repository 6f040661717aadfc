/*
 * Tests the alarm queue. Push copies a block along with its type and channel, and pop hands back
 * the oldest copy with its length. The queue holds at most two blocks and refuses negative
 * lengths, oversized lengths and null data with a length. A timed pop ends with a time-out, with
 * the length of a block pushed meanwhile, or with the closed result once another thread calls
 * close.
 */
#include "libpinewell/alarm_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace pinewell {
namespace {

TEST(AlarmQueueTest, HandsOutPrivateCopiesOldestFirst) {
  AlarmQueue queue;
  std::vector<uint8_t> block{1, 2, 3, 4};
  ASSERT_EQ(queue.push(block.data(), 4, 7, 3), 0);
  ASSERT_EQ(queue.push(block.data(), 2, 8, 4), 0);
  // Changing the caller's vector after the push must not show in the popped item, which proves
  // push kept its own copy.
  block[0] = 99;  // the caller's buffer is its own again at once

  AlarmItem item;
  // A pop with a zero wait returns the item's length, here 4, and the block pushed first comes out
  // first.
  ASSERT_EQ(queue.pop(0, item), 4);
  EXPECT_EQ(item.type, 7);
  EXPECT_EQ(item.channel, 3);
  EXPECT_EQ(std::memcmp(item.data.get(), "\x01\x02\x03\x04", 4), 0);
  ASSERT_EQ(queue.pop(0, item), 2);
  EXPECT_EQ(item.type, 8);
  EXPECT_EQ(item.channel, 4);
  // Once both blocks are taken, a zero-wait pop reports empty at once.
  EXPECT_EQ(queue.pop(0, item), kAlarmQueueEmpty);
}

TEST(AlarmQueueTest, RefusesBadLengthsMissingDataAndAThirdBlock) {
  std::vector<uint8_t> big(kAlarmQueueMaxLength + 1);
  struct Case {
    const void* data;
    int length;
    int result;
  } cases[] = {
      {big.data(), -1, -1},
      {big.data(), kAlarmQueueMaxLength + 1, -1},
      {nullptr, 5, -1},
      {nullptr, 0, 0},
      {big.data(), kAlarmQueueMaxLength, 0},
  };
  // Each case gets a fresh queue so that a successful push cannot fill it for the next case. Null
  // data is accepted only with length 0, and exactly kAlarmQueueMaxLength is the largest length
  // taken.
  for (const Case& c : cases) {
    AlarmQueue queue;
    EXPECT_EQ(queue.push(c.data, c.length, 0, 0), c.result) << c.length;
  }

  AlarmQueue queue;
  EXPECT_EQ(queue.push(big.data(), 10, 0, 0), 0);
  EXPECT_EQ(queue.push(big.data(), 10, 0, 0), 0);
  // The queue holds two blocks, so the third push gets -1.
  EXPECT_EQ(queue.push(big.data(), 10, 0, 0), -1);
  AlarmItem item;
  ASSERT_EQ(queue.pop(0, item), 10);
  EXPECT_EQ(queue.push(big.data(), 10, 0, 0), 0);  // room again once one is taken
  EXPECT_EQ(queue.count(), 2);
}

TEST(AlarmQueueTest, WaitsForAPushAndEndsWaitsWhenClosed) {
  AlarmQueue queue;
  AlarmItem item;
  // With nothing queued, a 20 ms wait ends with the time-out result.
  EXPECT_EQ(queue.pop(20, item), kAlarmQueueTimedOut);

  std::thread pusher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.push("abc", 3, 1, 2);
  });
  // The long wait ends as soon as the other thread pushes, and returns that block's length, 3.
  EXPECT_EQ(queue.pop(60000, item), 3);
  pusher.join();

  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.close();
  });
  // Close wakes the blocked pop, which returns the closed result instead of waiting out the full
  // 60 s.
  EXPECT_EQ(queue.pop(60000, item), kAlarmQueueClosed);
  closer.join();
}

}  // namespace
}  // namespace pinewell
