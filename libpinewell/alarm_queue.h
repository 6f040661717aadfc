// AlarmQueue: the small bounded queue between callers handing the library
// alarm blocks and the one thread that uploads them, so that a caller never
// waits on the network. A full queue refuses the block.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace pinewell {

constexpr int kAlarmQueueCapacity = 2;
constexpr int kAlarmQueueMaxLength = 0x20000;

// alarm_pop results besides a length.
constexpr int kAlarmQueueEmpty = -1;    // nothing queued and no wait asked for
constexpr int kAlarmQueueTimedOut = -2; // nothing arrived within the wait
constexpr int kAlarmQueueClosed = -3;

struct AlarmItem {
  std::unique_ptr<uint8_t[]> data;  // the queue's own copy
  int length = 0;
  int type = 0;
  int channel = 0;
};

class AlarmQueue {
 public:
  explicit AlarmQueue(int capacity = kAlarmQueueCapacity) : capacity_(capacity) {}
  AlarmQueue(const AlarmQueue&) = delete;
  AlarmQueue& operator=(const AlarmQueue&) = delete;

  // Copies the block in: 0, or -1 when the length is outside
  // 0..kAlarmQueueMaxLength, the data is missing or the queue is full.
  int push(const void* data, int length, int type, int channel);

  // Takes the oldest block, waiting up to wait_ms for one: its length, or
  // one of the negative results above.
  int pop(int wait_ms, AlarmItem& item);

  // Ends every wait with kAlarmQueueClosed.
  void close();

  int count() const;

 private:
  const int capacity_;
  mutable std::mutex lock_;
  std::condition_variable pushed_;
  std::deque<AlarmItem> items_;  // oldest first
  bool closed_ = false;
};

}  // namespace pinewell
