// LoginThrottle: slows down password guessing without ever shutting the
// owner out.
//
// Per address: after a few wrong passwords in a row, each further login
// from it waits a turn of its own, spaced by a delay that doubles with every
// further failure. Logins whose turn would lie more than max_wait_ms ahead
// are not checked at all. A right password clears the address.
//
// Over all addresses, a ceiling on wrong passwords per minute: while the
// last minute holds that many, the logins of addresses that are being
// slowed down also share one pace among all, so that guesses spread over
// many addresses go no faster. The ceiling never makes a login wait longer
// than max_wait_ms either (past that it is not checked), and it never
// touches an address that is not being slowed down: an owner without a run
// of wrong passwords is never queued behind anybody's guesses.
//
// Addresses that logged in lately are never on the shared pace: the owner
// who mistyped waits only the address's own delay. Every other slowed
// address waits for the pace before its password is checked at all, right
// or wrong, so that no guess is checked faster than the pace allows.
//
// An address's wrong passwords are remembered for a day after its last one,
// so that quiet gives no free guesses back. The table of addresses holds a
// whole /16 and drops nobody to make room: when it is full, newcomers are
// counted under one shared record, always slowed and always on the shared
// pace; except the few addresses that logged in lately, which are never
// queued behind guessers.
//
// A viewer behind a relay is counted by the pair of relay and viewer (a
// LoginSource of its own) only once a login of that pair succeeded; until
// then the caller counts it under the relay.
//
// A login that waits holds a place in the queue; it gives the place back
// when it ends before its turn (its viewer left, its deadline passed, the
// server stops), so that those behind it move up.
//
// Viewers see nothing but a slower answer: the protocol is the same.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

namespace pinewell {

// Whom logins are counted under: an address, or a viewer behind a relay
// (the pair of the relay's address and the viewer's).
struct LoginSource {
  LoginSource(uint32_t address = 0) : address(address) {}
  static LoginSource relayed(uint32_t relay, uint32_t viewer) {
    LoginSource source(relay);
    source.viewer = viewer;
    source.behind_relay = true;
    return source;
  }
  bool operator==(const LoginSource&) const = default;

  uint32_t address;  // the address, or the relay's
  uint32_t viewer = 0;
  bool behind_relay = false;
};
struct LoginSourceHash {
  size_t operator()(const LoginSource& s) const {
    return std::hash<uint64_t>()(uint64_t(s.viewer) << 32 | s.address) ^ size_t(s.behind_relay);
  }
};

struct LoginThrottleSettings {
  int free_failures = 3;         // wrong passwords in a row answered at once
  uint32_t first_delay_ms = 1000;
  uint32_t max_delay_ms = 8000;
  uint32_t max_wait_ms = 10000;  // no login waits longer for its turn
  // Quiet for this long, an address's wrong passwords are forgotten.
  uint32_t forget_after_ms = 24 * 60 * 60 * 1000;
  // A record is a few dozen bytes: a /16 fits in a few MB.
  int max_addresses = 65536;
  int global_failures_per_window = 60;  // the ceiling over all addresses
  uint32_t global_window_ms = 60 * 1000;
  // Addresses that logged in lately: how many and for how long.
  int recent_logins = 16;
  uint32_t recent_login_ms = 24 * 60 * 60 * 1000;
};

class LoginThrottle {
 public:
  explicit LoginThrottle(const LoginThrottleSettings& settings = {});

  // Takes new settings and forgets every address and waiting login.
  void reset(const LoginThrottleSettings& settings);

  // A login that is to test a password arrives.
  struct Entry {
    bool refused = false;  // its turn would lie too far ahead: not checked
    uint64_t ticket = 0;   // its place in the queue; 0: checked at once
  };
  Entry enter(const LoginSource& source, uint32_t now);

  enum class Turn { kWait, kGo, kGiveUp };
  // Whether the waiting login's turn has come: kGo (it then leaves the
  // queue and is checked), kWait, or kGiveUp when it waited max_wait_ms
  // (it has left the queue, and is not checked).
  Turn turn(uint64_t ticket, uint32_t now);
  // The waiting login ends before its turn; its place goes to those behind.
  void leave(uint64_t ticket);

  // The outcome of a checked login.
  void failed(const LoginSource& source, uint32_t now);
  void succeeded(const LoginSource& source, uint32_t now);

  // Wrong passwords in a row from the source (of the shared record for
  // one counted under it).
  int failures(const LoginSource& source) const;
  // Whether the source is counted under the shared record.
  bool counted_as_shared(const LoginSource& source) const;
  // Whether a login from the source succeeded lately.
  bool logged_in_lately(const LoginSource& source, uint32_t now) const;
  // Logins waiting for their turn.
  int waiting() const;
  // Sources in the table.
  int addresses() const;

 private:
  struct Record {
    int failures = 0;
    uint32_t last_failure = 0;  // tick
    uint32_t next_turn = 0;     // tick; meaningful while slowed down
  };
  struct Waiter {
    uint64_t ticket = 0;
    LoginSource source;
    uint32_t entered = 0;   // tick
    bool own_turn = false;  // waits for its source's delay
    bool shared = false;    // counted under the shared record
    bool paced = false;     // waits for the shared pace while over the ceiling
  };

  // The record counting the source: its own, the shared one, or null.
  Record* record_of(const LoginSource& source, uint32_t now);
  const Record* find(const LoginSource& source) const;
  bool full() const;
  bool slowed_down(const Record* record) const;
  bool recently_logged_in(const LoginSource& source, uint32_t now) const;
  bool counted_as_shared_locked(const LoginSource& source) const;
  uint32_t delay_for(int failures) const;
  void forget_stale(uint32_t now);
  bool over_ceiling(uint32_t now) const;
  bool pace_applies(const Waiter& w, uint32_t now) const;
  uint32_t global_spacing() const;
  // The earliest tick at which a newcomer could be served, from the waiters
  // ahead of it.
  uint32_t own_estimate(const LoginSource& source, const Record& record, uint32_t now) const;
  uint32_t global_estimate(uint32_t now) const;
  Entry queue(Waiter waiter, uint32_t turn, uint32_t now);
  bool own_turn_ready(const Waiter& w, uint32_t now) const;
  bool pace_ready(const Waiter& w, uint32_t now) const;

  LoginThrottleSettings settings_;  // guarded by lock_
  mutable std::mutex lock_;
  std::unordered_map<LoginSource, Record, LoginSourceHash> records_;
  Record shared_;
  // Sources that logged in lately, with the tick, newest last.
  std::deque<std::pair<LoginSource, uint32_t>> recent_logins_;
  std::list<Waiter> waiters_;  // in order of arrival
  uint64_t last_ticket_ = 0;
  uint32_t last_sweep_ = 0;
  // The ticks of the last global_failures_per_window wrong passwords, and
  // the next free turn of the shared pace.
  std::deque<uint32_t> recent_failures_;
  uint32_t global_next_turn_ = 0;
  bool global_turns_ = false;  // global_next_turn_ holds a turn
};

// The throttle of the command server's logins.
LoginThrottle& login_throttle();

}  // namespace pinewell
