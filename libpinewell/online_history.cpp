/*
 * Keeps a capped, time-windowed queue of heartbeat outcomes with a running miss count, adjusted on
 * each push and pop so rate needs no scan.
 */
#include "libpinewell/online_history.h"

namespace pinewell {

void OnlineHistory::forget_older_than_window(uint32_t now) {
  while (!entries_.empty() && now - entries_.front().tick > window_ms_) {
    if (!entries_.front().answered) --misses_;
    entries_.pop_front();
  }
}

void OnlineHistory::record(uint32_t now, bool answered) {
  forget_older_than_window(now);
  // When full, the outcome is dropped and not counted.
  if (entries_.size() >= cap_) return;
  entries_.push_back(Entry{now, answered});
  if (!answered) ++misses_;
}

uint16_t OnlineHistory::rate() const {
  if (entries_.empty()) return 10000;
  return uint16_t(10000 - misses_ * 10000 / count());
}

}  // namespace pinewell
