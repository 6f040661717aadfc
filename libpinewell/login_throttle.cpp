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
  records_.clear();
  waiters_.clear();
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

LoginThrottle::Record* LoginThrottle::find(uint32_t address) {
  auto it = std::find_if(records_.begin(), records_.end(),
                         [&](const Record& r) { return r.address == address; });
  return it == records_.end() ? nullptr : &*it;
}

const LoginThrottle::Record* LoginThrottle::find(uint32_t address) const {
  return const_cast<LoginThrottle*>(this)->find(address);
}

bool LoginThrottle::slowed_down(const Record* record) const {
  return record && record->failures >= settings_.free_failures;
}

uint32_t LoginThrottle::delay_for(int failures) const {
  int doublings = std::min(failures - settings_.free_failures, 20);
  uint64_t delay = uint64_t(settings_.first_delay_ms) << std::max(doublings, 0);
  return uint32_t(std::min<uint64_t>(delay, settings_.max_delay_ms));
}

void LoginThrottle::forget_stale(uint32_t now) {
  std::erase_if(records_, [&](const Record& r) {
    return now - r.last_failure > settings_.forget_after_ms && !tick_before(now, r.next_turn);
  });
}

uint32_t LoginThrottle::address_estimate(const Record& record, uint32_t now) const {
  uint32_t turn = tick_before(now, record.next_turn) ? record.next_turn : now;
  for (const Waiter& w : waiters_)
    if (w.address == record.address) turn += delay_for(record.failures);
  return turn;
}

uint32_t LoginThrottle::global_estimate(uint32_t now) const {
  uint32_t turn = global_turns_ && tick_before(now, global_next_turn_) ? global_next_turn_ : now;
  for (const Waiter& w : waiters_)
    if (w.shares_pace) turn += global_spacing();
  return turn;
}

LoginThrottle::Entry LoginThrottle::enter(uint32_t address, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  forget_stale(now);
  const Record* record = find(address);
  // Addresses without a run of wrong passwords are checked at once,
  // whatever others guess.
  if (!slowed_down(record)) return Entry{};
  uint32_t turn = address_estimate(*record, now);
  bool shares_pace = over_ceiling(now);
  if (shares_pace) {
    uint32_t shared = global_estimate(now);
    if (tick_before(turn, shared)) turn = shared;
  }
  if (turn - now > settings_.max_wait_ms) return Entry{true, 0};
  waiters_.push_back(Waiter{++last_ticket_, address, now, shares_pace});
  return Entry{false, last_ticket_};
}

// First in line among the address's waiters, and the address's delay over.
bool LoginThrottle::address_ready(const Waiter& waiter, uint32_t now) const {
  for (const Waiter& w : waiters_) {
    if (&w == &waiter) break;
    if (w.address == waiter.address) return false;
  }
  const Record* record = find(waiter.address);
  return !slowed_down(record) || !tick_before(now, record->next_turn);
}

// The shared pace allows a turn, and no waiter ahead that could take it now.
bool LoginThrottle::pace_ready(const Waiter& waiter, uint32_t now) const {
  if (!waiter.shares_pace || !over_ceiling(now)) return true;
  if (global_turns_ && tick_before(now, global_next_turn_)) return false;
  for (const Waiter& w : waiters_) {
    if (&w == &waiter) break;
    if (w.shares_pace && address_ready(w, now)) return false;
  }
  return true;
}

LoginThrottle::Turn LoginThrottle::turn(uint64_t ticket, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = std::find_if(waiters_.begin(), waiters_.end(),
                         [&](const Waiter& w) { return w.ticket == ticket; });
  if (it == waiters_.end()) return Turn::kGiveUp;
  if (now - it->entered > settings_.max_wait_ms) {
    waiters_.erase(it);
    return Turn::kGiveUp;
  }
  if (!address_ready(*it, now) || !pace_ready(*it, now)) return Turn::kWait;
  // The next login of the address, and the next of all that share the
  // pace, wait a turn after this one.
  if (Record* record = find(it->address); slowed_down(record))
    record->next_turn = now + delay_for(record->failures);
  if (it->shares_pace && over_ceiling(now)) {
    global_next_turn_ = now + global_spacing();
    global_turns_ = true;
  }
  waiters_.erase(it);
  return Turn::kGo;
}

void LoginThrottle::leave(uint64_t ticket) {
  std::lock_guard<std::mutex> guard(lock_);
  waiters_.remove_if([ticket](const Waiter& w) { return w.ticket == ticket; });
}

int LoginThrottle::waiting() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(waiters_.size());
}

void LoginThrottle::failed(uint32_t address, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  Record* entry = find(address);
  if (!entry) {
    if (int(records_.size()) >= settings_.max_addresses) {
      // The address whose last failure is oldest makes room.
      auto oldest = std::min_element(records_.begin(), records_.end(),
                                     [&](const Record& a, const Record& b) {
                                       return now - a.last_failure > now - b.last_failure;
                                     });
      records_.erase(oldest);
    }
    records_.push_back(Record{address, 0, now, now});
    entry = &records_.back();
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
  std::erase_if(records_, [&](const Record& r) { return r.address == address; });
}

int LoginThrottle::failures(uint32_t address) const {
  std::lock_guard<std::mutex> guard(lock_);
  const Record* record = find(address);
  return record ? record->failures : 0;
}

LoginThrottle& login_throttle() {
  static LoginThrottle throttle;
  return throttle;
}

}  // namespace pinewell
