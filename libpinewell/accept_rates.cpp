#include "libpinewell/accept_rates.h"

#include <algorithm>
#include <cmath>

namespace pinewell {
namespace {

double seconds_between(AcceptRates::Clock::time_point from, AcceptRates::Clock::time_point to) {
  return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

// Below this a source counts as not seen lately.
constexpr double kForgotten = 0.05;

}  // namespace

double AcceptRates::faded(const Source& s, Clock::time_point now) const {
  return s.busy * std::exp2(-seconds_between(s.seen, now) / settings_.busy_half_life_s);
}

void AcceptRates::make_room(Clock::time_point now) {
  std::erase_if(sources_, [&](const auto& entry) { return faded(entry.second, now) < kForgotten; });
  if (sources_.size() < settings_.max_sources) return;
  auto quietest = std::min_element(sources_.begin(), sources_.end(), [&](const auto& a, const auto& b) {
    return faded(a.second, now) < faded(b.second, now);
  });
  sources_.erase(quietest);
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
