// OnlineHistory: the outcomes of the device's heartbeats (answered or
// missed) over a sliding window, from which the online rates reported to the
// rendezvous server and to LAN searchers are made.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

namespace pinewell {

class OnlineHistory {
 public:
  OnlineHistory(uint32_t window_ms, size_t cap) : window_ms_(window_ms), cap_(cap) {}

  // Forgets the outcomes older than the window, then keeps this one unless
  // the list is full. Ticks wrap; ages are unsigned differences.
  void record(uint32_t now, bool answered);

  int count() const { return int(entries_.size()); }
  int misses() const { return misses_; }
  // Hundredths of a percent answered: 10000 - misses * 10000 / count, and
  // 10000 while nothing is known.
  uint16_t rate() const;

 private:
  struct Entry {
    uint32_t tick;
    bool answered;
  };
  void forget_older_than_window(uint32_t now);

  uint32_t window_ms_;
  size_t cap_;
  std::deque<Entry> entries_;
  int misses_ = 0;
};

// The three lists the device reports: the last 72 hours, 24 hours and hour.
struct OnlineStatistics {
  OnlineHistory last_72h{259200000u, 57600};
  OnlineHistory last_24h{86400000u, 19200};
  OnlineHistory last_1h{3600000u, 800};

  void record(uint32_t now, bool answered) {
    last_72h.record(now, answered);
    last_24h.record(now, answered);
    last_1h.record(now, answered);
  }
};

}  // namespace pinewell
