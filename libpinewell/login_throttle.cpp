#include "libpinewell/login_throttle.h"

#include <algorithm>

namespace pinewell {
namespace {

// Ticks wrap at 2^32: compare them by their signed distance.
bool tick_before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

}  // namespace

LoginThrottle::LoginThrottle(const LoginThrottleSettings& settings) : settings_(settings) {}

void LoginThrottle::reset(const LoginThrottleSettings& settings) {
  std::lock_guard<std::mutex> guard(lock_);
  settings_ = settings;
  entries_.clear();
  recent_failures_.clear();
  global_next_turn_ = 0;
  global_turns_ = false;
}

bool LoginThrottle::over_ceiling(uint32_t now) const {
  if (settings_.global_failures_per_window <= 0) return false;
  if (int(recent_failures_.size()) < settings_.global_failures_per_window) return false;
  return now - recent_failures_.front() <= settings_.global_window_ms;
}

uint32_t LoginThrottle::global_spacing() const {
  return settings_.global_window_ms / uint32_t(std::max(settings_.global_failures_per_window, 1));
}

LoginThrottle::Entry* LoginThrottle::find(uint32_t address) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.address == address; });
  return it == entries_.end() ? nullptr : &*it;
}

const LoginThrottle::Entry* LoginThrottle::find(uint32_t address) const {
  return const_cast<LoginThrottle*>(this)->find(address);
}

uint32_t LoginThrottle::delay_for(int failures) const {
  int doublings = std::min(failures - settings_.free_failures, 20);
  uint64_t delay = uint64_t(settings_.first_delay_ms) << std::max(doublings, 0);
  return uint32_t(std::min<uint64_t>(delay, settings_.max_delay_ms));
}

void LoginThrottle::forget_stale(uint32_t now) {
  std::erase_if(entries_, [&](const Entry& e) {
    return now - e.last_failure > settings_.forget_after_ms && !tick_before(now, e.next_turn);
  });
}

long LoginThrottle::reserve(uint32_t address, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  forget_stale(now);
  uint32_t turn = now;
  Entry* entry = find(address);
  if (entry && entry->failures >= settings_.free_failures) {
    if (tick_before(now, entry->next_turn)) turn = entry->next_turn;
    if (turn - now > settings_.max_wait_ms) return -1;
    // Logins that arrive together are spread out, each a delay after the last.
    entry->next_turn = turn + delay_for(entry->failures);
  }
  if (over_ceiling(now)) {
    if (global_turns_ && tick_before(turn, global_next_turn_)) turn = global_next_turn_;
    global_next_turn_ = turn + global_spacing();
    global_turns_ = true;
  }
  return long(turn - now);
}

void LoginThrottle::failed(uint32_t address, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  Entry* entry = find(address);
  if (!entry) {
    if (int(entries_.size()) >= settings_.max_addresses) {
      // The address whose last failure is oldest makes room.
      auto oldest = std::min_element(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
        return now - a.last_failure > now - b.last_failure;
      });
      entries_.erase(oldest);
    }
    entries_.push_back(Entry{address, 0, now, now});
    entry = &entries_.back();
  }
  ++entry->failures;
  entry->last_failure = now;
  recent_failures_.push_back(now);
  while (int(recent_failures_.size()) > std::max(settings_.global_failures_per_window, 0))
    recent_failures_.pop_front();
  if (entry->failures < settings_.free_failures) return;
  uint32_t earliest = now + delay_for(entry->failures);
  if (tick_before(entry->next_turn, earliest)) entry->next_turn = earliest;
}

void LoginThrottle::succeeded(uint32_t address) {
  std::lock_guard<std::mutex> guard(lock_);
  std::erase_if(entries_, [&](const Entry& e) { return e.address == address; });
}

int LoginThrottle::failures(uint32_t address) const {
  std::lock_guard<std::mutex> guard(lock_);
  const Entry* entry = find(address);
  return entry ? entry->failures : 0;
}

LoginThrottle& login_throttle() {
  static LoginThrottle throttle;
  return throttle;
}

}  // namespace pinewell
