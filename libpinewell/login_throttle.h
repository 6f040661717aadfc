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
// A login that waits holds a place in the queue; it gives the place back
// when it ends before its turn (its viewer left, its deadline passed, the
// server stops), so that those behind it move up.
//
// Internet viewers reach the server through bridges on the loopback address;
// they are counted under their own addresses, which their bridges know.
// Viewers see nothing but a slower answer: the protocol is the same.
#pragma once
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <vector>

namespace pinewell {

struct LoginThrottleSettings {
  int free_failures = 3;         // wrong passwords in a row answered at once
  uint32_t first_delay_ms = 1000;
  uint32_t max_delay_ms = 8000;
  uint32_t max_wait_ms = 10000;  // no login waits longer for its turn
  uint32_t forget_after_ms = 15 * 60 * 1000;
  int max_addresses = 256;
  int global_failures_per_window = 60;  // the ceiling over all addresses
  uint32_t global_window_ms = 60 * 1000;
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
  Entry enter(uint32_t address, uint32_t now);

  enum class Turn { kWait, kGo, kGiveUp };
  // Whether the waiting login's turn has come: kGo (it then leaves the
  // queue and is checked), kWait, or kGiveUp when it waited max_wait_ms
  // (it has left the queue, and is not checked).
  Turn turn(uint64_t ticket, uint32_t now);
  // The waiting login ends before its turn; its place goes to those behind.
  void leave(uint64_t ticket);

  // The outcome of a checked login.
  void failed(uint32_t address, uint32_t now);
  void succeeded(uint32_t address);

  // Wrong passwords in a row from the address.
  int failures(uint32_t address) const;
  // Logins waiting for their turn.
  int waiting() const;

 private:
  struct Record {
    uint32_t address = 0;
    int failures = 0;
    uint32_t last_failure = 0;  // tick
    uint32_t next_turn = 0;     // tick; meaningful while slowed down
  };
  struct Waiter {
    uint64_t ticket = 0;
    uint32_t address = 0;
    uint32_t entered = 0;  // tick
    bool shares_pace = false;  // waits for the pace over all addresses too
  };

  Record* find(uint32_t address);
  const Record* find(uint32_t address) const;
  bool slowed_down(const Record* record) const;
  uint32_t delay_for(int failures) const;
  void forget_stale(uint32_t now);
  bool over_ceiling(uint32_t now) const;
  uint32_t global_spacing() const;
  // The earliest tick at which a newcomer could be served, from the waiters
  // ahead of it.
  uint32_t address_estimate(const Record& record, uint32_t now) const;
  uint32_t global_estimate(uint32_t now) const;
  bool address_ready(const Waiter& w, uint32_t now) const;
  bool pace_ready(const Waiter& w, uint32_t now) const;

  LoginThrottleSettings settings_;  // guarded by lock_
  mutable std::mutex lock_;
  std::vector<Record> records_;
  std::list<Waiter> waiters_;  // in order of arrival
  uint64_t last_ticket_ = 0;
  // The ticks of the last global_failures_per_window wrong passwords, and
  // the next free turn of the shared pace.
  std::deque<uint32_t> recent_failures_;
  uint32_t global_next_turn_ = 0;
  bool global_turns_ = false;  // global_next_turn_ holds a turn
};

// The throttle of the command server's logins.
LoginThrottle& login_throttle();

}  // namespace pinewell
