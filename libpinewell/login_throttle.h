// LoginThrottle: slows down password guessing from one network address.
// After a few wrong passwords in a row from an address, each further login
// from it gets a turn of its own, spaced by a delay that doubles with every
// further failure; its answer waits for that turn. Logins whose turn would
// lie too far ahead are not checked at all. A right password clears the
// address. Viewers see nothing but a slower answer: the protocol is the same.
//
// Internet viewers reach the server through bridges on the loopback address;
// they are counted under their own addresses, which their bridges know.
//
// Over all addresses, a ceiling on wrong passwords per minute: while the
// last minute holds that many, every check waits a turn of its own among
// all, so that guesses spread over many addresses go no faster. Past the
// ceiling checks are only delayed, never refused: nobody can lock the
// owner out by guessing.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace pinewell {

struct LoginThrottleSettings {
  int free_failures = 3;         // wrong passwords in a row answered at once
  uint32_t first_delay_ms = 1000;
  uint32_t max_delay_ms = 8000;
  uint32_t max_wait_ms = 10000;  // a turn further ahead is refused
  uint32_t forget_after_ms = 15 * 60 * 1000;
  int max_addresses = 256;
  int global_failures_per_window = 60;  // the ceiling over all addresses
  uint32_t global_window_ms = 60 * 1000;
};

class LoginThrottle {
 public:
  explicit LoginThrottle(const LoginThrottleSettings& settings = {});

  // Takes new settings and forgets every address.
  void reset(const LoginThrottleSettings& settings);

  // Reserves the login's turn: the ms to wait before checking it (0 for an
  // address without a run of failures while the ceiling is not reached), or
  // -1 when the address's turn would be more than max_wait_ms away (the
  // login is then not checked). The ceiling's turns only add to the wait.
  long reserve(uint32_t address, uint32_t now);
  // The outcome of a checked login.
  void failed(uint32_t address, uint32_t now);
  void succeeded(uint32_t address);

  // Wrong passwords in a row from the address.
  int failures(uint32_t address) const;

 private:
  struct Entry {
    uint32_t address = 0;
    int failures = 0;
    uint32_t last_failure = 0;  // tick
    uint32_t next_turn = 0;     // tick; meaningful while failures > free_failures
  };

  Entry* find(uint32_t address);
  const Entry* find(uint32_t address) const;
  uint32_t delay_for(int failures) const;
  void forget_stale(uint32_t now);
  bool over_ceiling(uint32_t now) const;
  uint32_t global_spacing() const;

  LoginThrottleSettings settings_;  // guarded by lock_
  mutable std::mutex lock_;
  std::vector<Entry> entries_;
  // The ticks of the last global_failures_per_window wrong passwords, and
  // the next free turn among all while over the ceiling.
  std::deque<uint32_t> recent_failures_;
  uint32_t global_next_turn_ = 0;
  bool global_turns_ = false;  // global_next_turn_ holds a turn
};

// The throttle of the command server's logins.
LoginThrottle& login_throttle();

}  // namespace pinewell
