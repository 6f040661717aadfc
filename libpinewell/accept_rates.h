// How often each source address connects to the command port: a token
// bucket per source that limits its accepts, so that a flood, from one
// address or from many, costs the server no thread per connection and
// cannot keep a viewer's connection waiting behind it; and a decaying
// count of each source's recent accepts, which tells the busy sources of a
// flood from a viewer that connects now and then. It holds every address
// of a /16 that connects at once (some megabytes at most), so that a flood
// from that many addresses does not make it forget the flood's sources,
// each of which would come back with a fresh burst and look quiet.
#pragma once
#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "libpinewell/token_bucket.h"

namespace pinewell {

struct AcceptRateSettings {
  double burst = 64;            // accepts at once (a viewer opening every channel)
  double per_second = 3;        // accepts a second after the burst
  double busy_half_life_s = 10;  // how fast a source's count fades
  size_t max_sources = 65536;
};

class AcceptRates {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AcceptRates(const AcceptRateSettings& settings = {}) : settings_(settings) {}

  // Counts a connection from `source` (network order); false when the
  // source is over its rate (the connection is then refused; it still
  // counts towards the source's busyness).
  bool admit(uint32_t source, Clock::time_point now);
  // The source's recent connections, each fading with the half-life; 0
  // for a source not seen lately.
  double busyness(uint32_t source, Clock::time_point now) const;
  // Whether the source is in the table still: one that connected and has
  // been forgotten since was crowded out by a flood, or went quiet long
  // ago.
  bool remembers(uint32_t source) const { return sources_.contains(source); }

 private:
  struct Source {
    TokenBucket accepts;
    double busy = 0;
    Clock::time_point seen;
  };
  double faded(const Source& s, Clock::time_point now) const;
  void make_room(Clock::time_point now);

  AcceptRateSettings settings_;
  std::unordered_map<uint32_t, Source> sources_;
};

}  // namespace pinewell
