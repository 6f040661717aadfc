/*
 * Implements the throttle declared with it. One mutex guards the map of per-source failure
 * records, a shared record for sources that find the table full, the recent successful logins, the
 * recent failure ticks and a list of waiting logins in order of arrival. A login calls enter; if
 * it gets a ticket, it polls turn until kGo or kGiveUp, or calls leave when it ends first; once
 * checked, it reports failed or succeeded. A waiter goes only when its source's own delay and,
 * where it applies, the shared pace both allow it, and each kGo pushes both of those turns further
 * on.
 */
#include "libpinewell/login_throttle.h"

#include <algorithm>
#include <unordered_set>

namespace pinewell {
namespace {

// Ticks wrap at 2^32: compare them by their signed distance.
bool tick_before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }
// Example: a = 0xFFFFFFF0 and b = 0x10 give a - b = -32 as int32, so a counts as before b across
// the wrap and later_of returns b.
uint32_t later_of(uint32_t a, uint32_t b) { return tick_before(a, b) ? b : a; }

// How often the table is swept for addresses to forget.
constexpr uint32_t kSweepEveryMs = 1000;

}  // namespace

LoginThrottle::LoginThrottle(const LoginThrottleSettings& settings) : settings_(settings) {}

// Tickets handed out before a reset are no longer in the queue, so their next call to turn answers
// kGiveUp.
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

// recent_failures_ is trimmed to the ceiling's size, so its front is the oldest of the last N
// failures. With 60 per 60000 ms, sixty failures whose oldest is 49000 ms old put the throttle
// over the ceiling. A ceiling of 0 or less turns it off.
bool LoginThrottle::over_ceiling(uint32_t now) const {
  if (settings_.global_failures_per_window <= 0) return false;
  if (int(recent_failures_.size()) < settings_.global_failures_per_window) return false;
  return now - recent_failures_.front() <= settings_.global_window_ms;
}

// With the defaults, 60000 / 60 gives 1000 ms between paced turns; the max keeps a ceiling of 0
// from dividing by zero.
uint32_t LoginThrottle::global_spacing() const {
  return settings_.global_window_ms / uint32_t(std::max(settings_.global_failures_per_window, 1));
}

bool LoginThrottle::full() const { return int(records_.size()) >= settings_.max_addresses; }

const LoginThrottle::Record* LoginThrottle::find(const LoginSource& source) const {
  auto it = records_.find(source);
  return it == records_.end() ? nullptr : &it->second;
}

// A null result means the source is new and the table has room, or it logged in lately. enter
// treats null as not slowed down, and failed then creates the source's record.
LoginThrottle::Record* LoginThrottle::record_of(const LoginSource& source, uint32_t now) {
  auto it = records_.find(source);
  if (it != records_.end()) return &it->second;
  if (full() && !recently_logged_in(source, now)) return &shared_;
  return nullptr;
}

// A null record is never slowed down; with free_failures at 3, the third failure in a row starts
// the delays.
bool LoginThrottle::slowed_down(const Record* record) const {
  return record && record->failures >= settings_.free_failures;
}

bool LoginThrottle::recently_logged_in(const LoginSource& source, uint32_t now) const {
  return std::any_of(recent_logins_.begin(), recent_logins_.end(), [&](const auto& login) {
    return login.first == source && now - login.second <= settings_.recent_login_ms;
  });
}

// Unlike record_of, this exempts any source still listed among the recent logins, however old its
// login.
bool LoginThrottle::counted_as_shared_locked(const LoginSource& source) const {
  if (find(source) || !full()) return false;
  return std::none_of(recent_logins_.begin(), recent_logins_.end(),
                      [&](const auto& login) { return login.first == source; });
}

// Example with the defaults: 3 failures give 1000 ms, 4 give 2000, 5 give 4000, and 6 or more are
// capped at 8000. Fewer failures than free_failures count as 0 doublings, and capping the
// doublings at 20 keeps the shift small.
uint32_t LoginThrottle::delay_for(int failures) const {
  int doublings = std::min(failures - settings_.free_failures, 20);
  uint64_t delay = uint64_t(settings_.first_delay_ms) << std::max(doublings, 0);
  return uint32_t(std::min<uint64_t>(delay, settings_.max_delay_ms));
}

// Forgets sources quiet for long, and only those: dropping any other, even
// to make room, would give it its free guesses again.
void LoginThrottle::forget_stale(uint32_t now) {
  // Sweeps at most once a second. A record goes only when it has been quiet past forget_after_ms
  // and its next turn has passed; the shared record is reset by its quiet alone.
  if (now - last_sweep_ < kSweepEveryMs) return;
  last_sweep_ = now;
  std::erase_if(records_, [&](const auto& entry) {
    const Record& r = entry.second;
    return now - r.last_failure > settings_.forget_after_ms && !tick_before(now, r.next_turn);
  });
  if (now - shared_.last_failure > settings_.forget_after_ms) shared_ = Record{};
}

bool LoginThrottle::pace_applies(const Waiter& w, uint32_t now) const {
  return w.shared || (w.paced && over_ceiling(now));
}

// Each waiter of the same source that is already queued takes one delay first. Example: 4 failures
// give 2000 ms, so with next_turn at now + 500 and two queued, the estimate is now + 4500.
uint32_t LoginThrottle::own_estimate(const LoginSource& source, const Record& record,
                                     uint32_t now) const {
  uint32_t turn = later_of(now, record.next_turn);
  for (const Waiter& w : waiters_)
    if (w.own_turn && w.source == source) turn += delay_for(record.failures);
  return turn;
}

// Each shared or paced waiter ahead costs one spacing, whether or not the ceiling still holds.
uint32_t LoginThrottle::global_estimate(uint32_t now) const {
  uint32_t turn = global_turns_ ? later_of(now, global_next_turn_) : now;
  for (const Waiter& w : waiters_)
    if (w.shared || w.paced) turn += global_spacing();
  return turn;
}

LoginThrottle::Entry LoginThrottle::queue(Waiter waiter, uint32_t turn, uint32_t now) {
  // turn is never before now here, so the unsigned difference is the wait, and a refused entry
  // gets no ticket. Tickets start at 1, which leaves 0 to mean checked at once.
  if (turn - now > settings_.max_wait_ms) return Entry{true, 0};
  waiter.ticket = ++last_ticket_;
  waiter.entered = now;
  waiters_.push_back(waiter);
  return Entry{false, waiter.ticket};
}

LoginThrottle::Entry LoginThrottle::enter(const LoginSource& source, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  forget_stale(now);
  const Record* record = record_of(source, now);
  Waiter waiter;
  waiter.source = source;
  // Sources under the shared record wait only for the pace, never for a delay of their own.
  if (record == &shared_) {
    waiter.shared = true;
    return queue(waiter, global_estimate(now), now);
  }
  // Sources without a run of wrong passwords are checked at once,
  // whatever others guess.
  if (!slowed_down(record)) return Entry{};
  waiter.own_turn = true;
  uint32_t turn = own_estimate(source, *record, now);
  // Sources that logged in lately stay off the pace even over the ceiling. For the others, the
  // turn is the later of the two estimates.
  if (over_ceiling(now) && !recently_logged_in(source, now)) {
    waiter.paced = true;
    turn = later_of(turn, global_estimate(now));
  }
  return queue(waiter, turn, now);
}

// First in line among the source's waiters, and the source's delay over.
bool LoginThrottle::own_turn_ready(const Waiter& waiter, uint32_t now) const {
  // Waiters under the shared record have no delay of their own. Any earlier waiter of the same
  // source goes first. A record that was forgotten, or erased by a success, in the meantime leaves
  // nothing to wait for.
  if (!waiter.own_turn) return true;
  for (const Waiter& w : waiters_) {
    if (&w == &waiter) break;
    if (w.own_turn && w.source == waiter.source) return false;
  }
  const Record* record = find(waiter.source);
  return !slowed_down(record) || !tick_before(now, record->next_turn);
}

// The shared pace allows a turn, and no waiter ahead that could take it
// now. One pass over those ahead: a waiter is first among its source's
// when its source has not been seen before it.
bool LoginThrottle::pace_ready(const Waiter& waiter, uint32_t now) const {
  if (!pace_applies(waiter, now)) return true;
  if (global_turns_ && tick_before(now, global_next_turn_)) return false;
  bool over = over_ceiling(now);
  std::unordered_set<LoginSource, LoginSourceHash> sources_ahead;
  for (const Waiter& w : waiters_) {
    if (&w == &waiter) break;
    // Each waiter of the shared record counts as first. An own-turn waiter is first only when it
    // is the earliest of its source, and every source is noted even when it is not on the pace.
    bool first = !w.own_turn || sources_ahead.insert(w.source).second;
    if (!(w.shared || (w.paced && over)) || !first) continue;
    const Record* record = w.own_turn ? find(w.source) : nullptr;
    // A paced waiter ahead that could go now keeps the turn, so the pace serves its waiters in
    // order of arrival.
    if (!slowed_down(record) || !tick_before(now, record->next_turn)) return false;
  }
  return true;
}

LoginThrottle::Turn LoginThrottle::turn(uint64_t ticket, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = std::find_if(waiters_.begin(), waiters_.end(),
                         [&](const Waiter& w) { return w.ticket == ticket; });
  // An unknown ticket gets kGiveUp: one that left, gave up or was cleared by reset.
  if (it == waiters_.end()) return Turn::kGiveUp;
  if (now - it->entered > settings_.max_wait_ms) {
    waiters_.erase(it);
    return Turn::kGiveUp;
  }
  if (!own_turn_ready(*it, now) || !pace_ready(*it, now)) return Turn::kWait;
  // The next login of the source, and the next of all that share the
  // pace, wait a turn after this one.
  if (it->own_turn) {
    // The source's next login waits one more delay counted from now; a record erased in the
    // meantime is left alone.
    auto record = records_.find(it->source);
    if (record != records_.end() && slowed_down(&record->second))
      record->second.next_turn = now + delay_for(record->second.failures);
  }
  // pace_applies is asked again at this tick, so a paced waiter that goes after the ceiling has
  // lapsed leaves the pace as it was.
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

bool LoginThrottle::logged_in_lately(const LoginSource& source, uint32_t now) const {
  std::lock_guard<std::mutex> guard(lock_);
  return recently_logged_in(source, now);
}

int LoginThrottle::waiting() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(waiters_.size());
}

int LoginThrottle::addresses() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(records_.size());
}

void LoginThrottle::failed(const LoginSource& source, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  forget_stale(now);
  Record* entry = record_of(source, now);
  // A new source starts with 0 failures and its next turn at now. When the shared record is
  // returned, it takes the failure of every newcomer.
  if (!entry) entry = &records_.emplace(source, Record{0, now, now}).first->second;
  ++entry->failures;
  entry->last_failure = now;
  recent_failures_.push_back(now);
  // Only the ticks of the last global_failures_per_window failures are kept; with a ceiling of 0
  // or less the deque stays empty.
  while (int(recent_failures_.size()) > std::max(settings_.global_failures_per_window, 0))
    recent_failures_.pop_front();
  if (entry->failures < settings_.free_failures) return;
  // Example: the third failure at tick T gives next_turn T + 1000. The turn is only ever pushed
  // later, never pulled back by a smaller delay.
  uint32_t earliest = now + delay_for(entry->failures);
  if (tick_before(entry->next_turn, earliest)) entry->next_turn = earliest;
}

void LoginThrottle::succeeded(const LoginSource& source, uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only the source's own record is cleared, and the shared record keeps its count. Adding the
  // source again moves it to the newest end, and the oldest entries drop once there are more than
  // recent_logins.
  records_.erase(source);
  std::erase_if(recent_logins_, [&](const auto& login) { return login.first == source; });
  recent_logins_.emplace_back(source, now);
  while (int(recent_logins_.size()) > std::max(settings_.recent_logins, 0))
    recent_logins_.pop_front();
}

int LoginThrottle::failures(const LoginSource& source) const {
  std::lock_guard<std::mutex> guard(lock_);
  const Record* record = find(source);
  // A source counted under the shared record reports the shared count.
  if (!record && counted_as_shared_locked(source)) record = &shared_;
  return record ? record->failures : 0;
}

bool LoginThrottle::counted_as_shared(const LoginSource& source) const {
  std::lock_guard<std::mutex> guard(lock_);
  return counted_as_shared_locked(source);
}

LoginThrottle& login_throttle() {
  // Built on first use with the default settings; since C++11, the initialization of a
  // function-local static happens once even with several threads.
  static LoginThrottle throttle;
  return throttle;
}

}  // namespace pinewell
