/*
 * A mutex-guarded deque of owned copies whose capacity is checked at push time; push wakes waiters
 * through one condition variable. close sets a flag that wakes every waiter and makes each later
 * pop report closed, even while blocks are still queued.
 */
#include "libpinewell/alarm_queue.h"

#include <cstring>

namespace pinewell {

int AlarmQueue::push(const void* data, int length, int type, int channel) {
  if (length < 0 || length > kAlarmQueueMaxLength || (!data && length > 0)) return -1;
  // The copy is made outside the lock; a refused block costs only the copy.
  AlarmItem item;
  item.data = std::make_unique<uint8_t[]>(size_t(length) + 1);
  if (length > 0) std::memcpy(item.data.get(), data, size_t(length));
  item.length = length;
  item.type = type;
  item.channel = channel;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Checked under the lock so two pushers cannot both take the last place; a refused item's copy
    // is freed on return.
    if (int(items_.size()) >= capacity_) return -1;
    items_.push_back(std::move(item));
  }
  pushed_.notify_all();
  return 0;
}

int AlarmQueue::pop(int wait_ms, AlarmItem& item) {
  std::unique_lock<std::mutex> guard(lock_);
  if (items_.empty() && !closed_) {
    if (wait_ms <= 0) return kAlarmQueueEmpty;
    // wait_for with a predicate returns false only when the wait ran out with nothing queued and
    // the queue still open.
    if (!pushed_.wait_for(guard, std::chrono::milliseconds(wait_ms),
                          [&] { return !items_.empty() || closed_; }))
      return kAlarmQueueTimedOut;
  }
  // Tested before the items, so blocks left queued after close are never handed out.
  if (closed_) return kAlarmQueueClosed;
  item = std::move(items_.front());
  items_.pop_front();
  // A zero-length block gives 0, apart from every negative result.
  return item.length;
}

void AlarmQueue::close() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
  }
  pushed_.notify_all();
}

int AlarmQueue::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(items_.size());
}

}  // namespace pinewell
