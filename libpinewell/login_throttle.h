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
// An address with only a few wrong passwords (the owner's typos) has its
// password checked at its own turn: a right one is taken at once, a wrong
// one's answer waits for a turn of the shared pace (or never comes). So
// the owner never waits for the guessers, and no guess is answered faster
// than the shared pace allows.
//
// The table of addresses holds tens of thousands; a slowed address, or one
// that failed lately, is never dropped from it, so that nobody gets free
// guesses again by sending from more addresses than it holds. When it is
// full of those, newcomers are counted under one shared record, always
// slowed and always on the shared pace; except the few addresses that
// logged in lately, which are never queued behind guessers.
//
// A login that waits holds a place in the queue; it gives the place back
// when it ends before its turn (its viewer left, its deadline passed, the
// server stops), so that those behind it move up.
//
// Viewers see nothing but a slower answer: the protocol is the same.
#pragma once
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>

namespace pinewell {

struct LoginThrottleSettings {
  int free_failures = 3;         // wrong passwords in a row answered at once
  uint32_t first_delay_ms = 1000;
  uint32_t max_delay_ms = 8000;
  uint32_t max_wait_ms = 10000;  // no login waits longer for its turn
  uint32_t forget_after_ms = 15 * 60 * 1000;
  // A record is a few dozen bytes: a /16 fits in a few MB.
  int max_addresses = 65536;
  int global_failures_per_window = 60;  // the ceiling over all addresses
  uint32_t global_window_ms = 60 * 1000;
  // Up to this many wrong passwords in a row the password is checked at
  // the address's own turn, before the shared pace.
  int typos_checked_first = 5;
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
    // Checked before its turn of the shared pace: a wrong password's
    // answer is to wait for one (answer_turn).
    bool answer_paced = false;
  };
  Entry enter(uint32_t address, uint32_t now);
  // A wrong password checked before its turn of the shared pace: a place
  // for its answer, as enter's.
  Entry answer_turn(uint32_t now);

  enum class Turn { kWait, kGo, kGiveUp };
  // Whether the waiting login's turn has come: kGo (it then leaves the
  // queue and is checked), kWait, or kGiveUp when it waited max_wait_ms
  // (it has left the queue, and is not checked).
  Turn turn(uint64_t ticket, uint32_t now);
  // The waiting login ends before its turn; its place goes to those behind.
  void leave(uint64_t ticket);

  // The outcome of a checked login.
  void failed(uint32_t address, uint32_t now);
  void succeeded(uint32_t address, uint32_t now);

  // Wrong passwords in a row from the address (of the shared record for
  // an address counted under it).
  int failures(uint32_t address) const;
  // Whether the address is counted under the shared record.
  bool counted_as_shared(uint32_t address) const;
  // Whether a login from the address succeeded lately.
  bool logged_in_lately(uint32_t address, uint32_t now) const;
  // Logins waiting for their turn.
  int waiting() const;
  // Addresses in the table.
  int addresses() const;

 private:
  struct Record {
    int failures = 0;
    uint32_t last_failure = 0;  // tick
    uint32_t next_turn = 0;     // tick; meaningful while slowed down
  };
  struct Waiter {
    uint64_t ticket = 0;
    uint32_t address = 0;
    uint32_t entered = 0;   // tick
    bool own_turn = false;  // waits for its address's delay
    bool shared = false;    // counted under the shared record
    bool paced = false;     // waits for the shared pace while over the ceiling
  };

  // The record counting the address: its own, the shared one, or null.
  Record* record_of(uint32_t address, uint32_t now);
  const Record* find(uint32_t address) const;
  bool full() const;
  bool slowed_down(const Record* record) const;
  bool recently_logged_in(uint32_t address, uint32_t now) const;
  bool counted_as_shared_locked(uint32_t address) const;
  uint32_t delay_for(int failures) const;
  void forget_stale(uint32_t now);
  bool over_ceiling(uint32_t now) const;
  bool pace_applies(const Waiter& w, uint32_t now) const;
  uint32_t global_spacing() const;
  // The earliest tick at which a newcomer could be served, from the waiters
  // ahead of it.
  uint32_t address_estimate(uint32_t address, const Record& record, uint32_t now) const;
  uint32_t global_estimate(uint32_t now) const;
  Entry queue(Waiter waiter, uint32_t turn, uint32_t now);
  bool address_ready(const Waiter& w, uint32_t now) const;
  bool pace_ready(const Waiter& w, uint32_t now) const;

  LoginThrottleSettings settings_;  // guarded by lock_
  mutable std::mutex lock_;
  std::unordered_map<uint32_t, Record> records_;
  Record shared_;
  // Addresses that logged in lately, with the tick, newest last.
  std::deque<std::pair<uint32_t, uint32_t>> recent_logins_;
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
