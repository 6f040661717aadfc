#include "libpinewell/login_throttle.h"

#include <algorithm>
#include <unordered_set>

namespace pinewell {
namespace {

// Ticks wrap at 2^32: compare them by their signed distance.
bool tick_before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }
uint32_t later_of(uint32_t a, uint32_t b) { return tick_before(a, b) ? b : a; }

// How often the table is swept for addresses to forget.
constexpr uint32_t kSweepEveryMs = 1000;

}  // namespace

LoginThrottle::LoginThrottle(const LoginThrottleSettings& settings) : settings_(settings) {}

void LoginThrottle::reset(const LoginThrottleSettings& settings) {
  std::lock_guard<std::mutex> guard(lock_);
  settings_ = settings;
  records_.clear();
  shared_ = Record{};
  recent_logins_.clear();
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

bool LoginThrottle::full() const { return int(records_.size()) >= settings_.max_addresses; }

const LoginThrottle::Record* LoginThrottle::find(uint32_t address) const {
  auto it = records_.find(address);
  return it == records_.end() ? nullptr : &it->second;
}

LoginThrottle::Record* LoginThrottle::record_of(uint32_t address, uint32_t now) {
  auto it = records_.find(address);
  if (it != records_.end()) return &it->second;
  if (full() && !recently_logged_in(address, now)) return &shared_;
  return nullptr;
}

bool LoginThrottle::slowed_down(const Record* record) const {
  return record && record->failures >= settings_.free_failures;
}

bool LoginThrottle::recently_logged_in(uint32_t address, uint32_t now) const {
  return std::any_of(recent_logins_.begin(), recent_logins_.end(), [&](const auto& login) {
    return login.first == address && now - login.second <= settings_.recent_login_ms;
  });
}

bool LoginThrottle::counted_as_shared_locked(uint32_t address) const {
  if (find(address) || !full()) return false;
  return std::none_of(recent_logins_.begin(), recent_logins_.end(),
                      [&](const auto& login) { return login.first == address; });
}

uint32_t LoginThrottle::delay_for(int failures) const {
  int doublings = std::min(failures - settings_.free_failures, 20);
  uint64_t delay = uint64_t(settings_.first_delay_ms) << std::max(doublings, 0);
  return uint32_t(std::min<uint64_t>(delay, settings_.max_delay_ms));
}

// Forgets addresses quiet for long; and, while the table is full, those
// neither slowed down nor failed lately, to make room.
void LoginThrottle::forget_stale(uint32_t now) {
  if (now - last_sweep_ < kSweepEveryMs) return;
  last_sweep_ = now;
  bool make_room = full();
  std::erase_if(records_, [&](const auto& entry) {
    const Record& r = entry.second;
    uint32_t quiet = now - r.last_failure;
    if (quiet > settings_.forget_after_ms && !tick_before(now, r.next_turn)) return true;
    return make_room && !slowed_down(&r) && quiet > settings_.global_window_ms;
  });
  if (now - shared_.last_failure > settings_.forget_after_ms) shared_ = Record{};
}

bool LoginThrottle::pace_applies(const Waiter& w, uint32_t now) const {
  return w.shared || (w.paced && over_ceiling(now));
}

uint32_t LoginThrottle::address_estimate(uint32_t address, const Record& record,
                                         uint32_t now) const {
  uint32_t turn = later_of(now, record.next_turn);
  for (const Waiter& w : waiters_)
    if (w.own_turn && w.address == address) turn += delay_for(record.failures);
  return turn;
}

uint32_t LoginThrottle::global_estimate(uint32_t now) const {
  uint32_t turn = global_turns_ ? later_of(now, global_next_turn_) : now;
  for (const Waiter& w : waiters_)
    if (w.shared || w.paced) turn += global_spacing();
  return turn;
}

LoginThrottle::Entry LoginThrottle::queue(Waiter waiter, uint32_t turn, uint32_t now) {
  if (turn - now > settings_.max_wait_ms) return Entry{true, 0, false};
  waiter.ticket = ++last_ticket_;
  waiter.entered = now;
  waiters_.push_back(waiter);
  return Entry{false, waiter.ticket, false};
}

LoginThrottle::Entry LoginThrottle::enter(uint32_t address, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  forget_stale(now);
  const Record* record = record_of(address, now);
  if (record == &shared_) {
    Waiter waiter;
    waiter.address = address;
    waiter.shared = true;
    return queue(waiter, global_estimate(now), now);
  }
  // Addresses without a run of wrong passwords are checked at once,
  // whatever others guess.
  if (!slowed_down(record)) return Entry{};
  Waiter waiter;
  waiter.address = address;
  waiter.own_turn = true;
  uint32_t turn = address_estimate(address, *record, now);
  bool paced = over_ceiling(now) && !recently_logged_in(address, now);
  bool checked_first = paced && record->failures < settings_.typos_checked_first;
  if (paced && !checked_first) {
    waiter.paced = true;
    turn = later_of(turn, global_estimate(now));
  }
  Entry entry = queue(waiter, turn, now);
  entry.answer_paced = checked_first && !entry.refused;
  return entry;
}

LoginThrottle::Entry LoginThrottle::answer_turn(uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  Waiter waiter;
  waiter.paced = true;
  return queue(waiter, global_estimate(now), now);
}

// First in line among the address's waiters, and the address's delay over.
bool LoginThrottle::address_ready(const Waiter& waiter, uint32_t now) const {
  if (!waiter.own_turn) return true;
  for (const Waiter& w : waiters_) {
    if (&w == &waiter) break;
    if (w.own_turn && w.address == waiter.address) return false;
  }
  const Record* record = find(waiter.address);
  return !slowed_down(record) || !tick_before(now, record->next_turn);
}

// The shared pace allows a turn, and no waiter ahead that could take it
// now. One pass over those ahead: a waiter is first among its address's
// when its address has not been seen before it.
bool LoginThrottle::pace_ready(const Waiter& waiter, uint32_t now) const {
  if (!pace_applies(waiter, now)) return true;
  if (global_turns_ && tick_before(now, global_next_turn_)) return false;
  bool over = over_ceiling(now);
  std::unordered_set<uint32_t> addresses_ahead;
  for (const Waiter& w : waiters_) {
    if (&w == &waiter) break;
    bool first = !w.own_turn || addresses_ahead.insert(w.address).second;
    if (!(w.shared || (w.paced && over)) || !first) continue;
    const Record* record = w.own_turn ? find(w.address) : nullptr;
    if (!slowed_down(record) || !tick_before(now, record->next_turn)) return false;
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
  if (it->own_turn) {
    auto record = records_.find(it->address);
    if (record != records_.end() && slowed_down(&record->second))
      record->second.next_turn = now + delay_for(record->second.failures);
  }
  if (pace_applies(*it, now)) {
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

bool LoginThrottle::logged_in_lately(uint32_t address, uint32_t now) const {
  std::lock_guard<std::mutex> guard(lock_);
  return recently_logged_in(address, now);
}

int LoginThrottle::waiting() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(waiters_.size());
}

int LoginThrottle::addresses() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(records_.size());
}

void LoginThrottle::failed(uint32_t address, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  forget_stale(now);
  Record* entry = record_of(address, now);
  if (!entry) entry = &records_.emplace(address, Record{0, now, now}).first->second;
  ++entry->failures;
  entry->last_failure = now;
  recent_failures_.push_back(now);
  while (int(recent_failures_.size()) > std::max(settings_.global_failures_per_window, 0))
    recent_failures_.pop_front();
  if (entry->failures < settings_.free_failures) return;
  uint32_t earliest = now + delay_for(entry->failures);
  if (tick_before(entry->next_turn, earliest)) entry->next_turn = earliest;
}

void LoginThrottle::succeeded(uint32_t address, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  records_.erase(address);
  std::erase_if(recent_logins_, [&](const auto& login) { return login.first == address; });
  recent_logins_.emplace_back(address, now);
  while (int(recent_logins_.size()) > std::max(settings_.recent_logins, 0))
    recent_logins_.pop_front();
}

int LoginThrottle::failures(uint32_t address) const {
  std::lock_guard<std::mutex> guard(lock_);
  const Record* record = find(address);
  if (!record && counted_as_shared_locked(address)) record = &shared_;
  return record ? record->failures : 0;
}

bool LoginThrottle::counted_as_shared(uint32_t address) const {
  std::lock_guard<std::mutex> guard(lock_);
  return counted_as_shared_locked(address);
}

LoginThrottle& login_throttle() {
  static LoginThrottle throttle;
  return throttle;
}

}  // namespace pinewell
