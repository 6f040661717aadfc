// TokenBucket: a burst at once, then a steady rate. The owner keeps the
// time of its last take on whatever clock it runs and passes the seconds
// since, so that one bucket serves the per-source connection rates and the
// log's line budget alike.
#pragma once
#include <algorithm>
#include <cstdint>

namespace pinewell {

class TokenBucket {
 public:
  // Starts full.
  TokenBucket(double burst, double per_second) : burst_(burst), per_second_(per_second), tokens_(burst) {}

  // Refills for the seconds since the last take, then takes one token;
  // false when none was left.
  bool take(double seconds_since_last) {
    tokens_ = std::min(burst_, tokens_ + std::max(0.0, seconds_since_last) * per_second_);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double burst_;
  double per_second_;
  double tokens_;
};

// Milliseconds from `then` to `now` on a millisecond tick that wraps.
// Threads read the tick before they take their turn, so `now` may come
// before `then`: that is no time at all, not a wrap of the tick (weeks).
inline uint32_t ms_since(uint32_t then, uint32_t now) {
  return uint32_t(std::max<int32_t>(int32_t(now - then), 0));
}

// A token bucket on that tick: an older tick refills nothing (rather than,
// wrapped, everything). A first take finds the bucket full whatever it
// gives.
struct TickBudget {
  TokenBucket bucket;
  uint32_t at = 0;

  bool take(uint32_t now) {
    uint32_t elapsed = ms_since(at, now);
    if (elapsed > 0) at = now;
    return bucket.take(elapsed / 1000.0);
  }
};

}  // namespace pinewell
