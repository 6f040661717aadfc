// TokenBucket: a burst at once, then a steady rate. The owner keeps the
// time of its last take on whatever clock it runs and passes the seconds
// since, so that one bucket serves the per-source connection rates and the
// log's line budget alike.
#pragma once
#include <algorithm>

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

}  // namespace pinewell
