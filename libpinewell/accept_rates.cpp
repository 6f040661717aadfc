#include "libpinewell/accept_rates.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace pinewell {
namespace {

double seconds_between(AcceptRates::Clock::time_point from, AcceptRates::Clock::time_point to) {
  return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

// Below this a source counts as not seen lately.
constexpr double kForgotten = 0.05;
// The share of the table kept when it is full.
constexpr double kRoomLeft = 0.875;

}  // namespace

double AcceptRates::faded(const Source& s, Clock::time_point now) const {
  return s.busy * std::exp2(-seconds_between(s.seen, now) / settings_.busy_half_life_s);
}

// Forgets the sources not seen lately and, if that leaves the table
// nearly full, the quietest others down to kRoomLeft of it: making room
// costs a pass over the table, and it must not come with every new source
// of a flood from more addresses than the table holds.
void AcceptRates::make_room(Clock::time_point now) {
  std::erase_if(sources_, [&](const auto& entry) { return faded(entry.second, now) < kForgotten; });
  const size_t kept = size_t(double(settings_.max_sources) * kRoomLeft);
  if (sources_.size() <= kept) return;
  std::vector<std::pair<double, uint32_t>> by_busyness;
  by_busyness.reserve(sources_.size());
  for (const auto& [source, s] : sources_) by_busyness.emplace_back(faded(s, now), source);
  auto first_kept = by_busyness.end() - std::ptrdiff_t(kept);
  std::nth_element(by_busyness.begin(), first_kept, by_busyness.end());
  for (auto it = by_busyness.begin(); it != first_kept; ++it) sources_.erase(it->second);
}

bool AcceptRates::admit(uint32_t source, Clock::time_point now) {
  auto it = sources_.find(source);
  if (it == sources_.end()) {
    if (sources_.size() >= settings_.max_sources) make_room(now);
    it = sources_.emplace(source, Source{TokenBucket(settings_.burst, settings_.per_second), 0, now}).first;
  }
  Source& s = it->second;
  bool within_rate = s.accepts.take(seconds_between(s.seen, now));
  s.busy = faded(s, now) + 1;
  s.seen = now;
  return within_rate;
}

double AcceptRates::busyness(uint32_t source, Clock::time_point now) const {
  auto it = sources_.find(source);
  return it == sources_.end() ? 0 : faded(it->second, now);
}

}  // namespace pinewell
