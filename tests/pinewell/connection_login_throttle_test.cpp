// The login throttle's turns, on explicit ticks.
#include "libpinewell/login_throttle.h"

#include <gtest/gtest.h>

using namespace pinewell;

namespace {

constexpr uint32_t kAddress = 0x0100007f;
constexpr uint32_t kOther = 0x0200007f;

LoginThrottleSettings settings() {
  LoginThrottleSettings s;
  s.free_failures = 3;
  s.first_delay_ms = 1000;
  s.max_delay_ms = 8000;
  s.max_wait_ms = 10000;
  s.forget_after_ms = 60000;
  s.max_addresses = 4;
  return s;
}

// A login arrives at `now`, waits its turn and fails there; the wait.
long failing_login(LoginThrottle& t, uint32_t address, uint32_t& now) {
  long wait = t.reserve(address, now);
  if (wait > 0) now += uint32_t(wait);
  if (wait >= 0) t.failed(address, now);
  return wait;
}

TEST(LoginThrottle, DelayGrowsAfterTheFreeFailuresAndRightPasswordClears) {
  LoginThrottle t(settings());
  uint32_t now = 5000;
  std::vector<long> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(failing_login(t, kAddress, now));
  EXPECT_EQ(waits, (std::vector<long>{0, 0, 0, 1000, 2000, 4000, 8000, 8000}));
  EXPECT_EQ(t.reserve(kOther, now), 0) << "other addresses are not slowed";

  now += 8000;
  EXPECT_EQ(t.reserve(kAddress, now), 0);
  t.succeeded(kAddress);
  EXPECT_EQ(t.failures(kAddress), 0);
  EXPECT_EQ(t.reserve(kAddress, now), 0);
}

TEST(LoginThrottle, LoginsArrivingTogetherGetTurnsOfTheirOwnUpToTheLimit) {
  LoginThrottle t(settings());
  uint32_t now = 100;
  for (int i = 0; i < 3; ++i) failing_login(t, kAddress, now);
  // Many connections at once: each waits a delay longer than the last.
  std::vector<long> waits;
  for (int i = 0; i < 14; ++i) waits.push_back(t.reserve(kAddress, now));
  EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000,
                                      -1, -1, -1, -1}));
  EXPECT_EQ(t.failures(kAddress), 3) << "refused logins were never checked";
}

TEST(LoginThrottle, AddressesAreForgottenAndTheTableIsBounded) {
  LoginThrottle t(settings());
  uint32_t now = 0xFFFFF000;  // the tick wraps on the way
  for (int i = 0; i < 5; ++i) failing_login(t, kAddress, now);
  EXPECT_GT(t.reserve(kAddress, now), 0);
  now += 70000;
  EXPECT_EQ(t.reserve(kAddress, now), 0);
  EXPECT_EQ(t.failures(kAddress), 0);

  // A fifth address pushes out the one whose last failure is oldest.
  for (uint32_t a = 1; a <= 5; ++a) {
    t.failed(a, now);
    now += 10;
  }
  EXPECT_EQ(t.failures(1), 0);
  for (uint32_t a = 2; a <= 5; ++a) EXPECT_EQ(t.failures(a), 1);
}

// Guesses spread over many addresses: past the ceiling every check waits a
// turn among all, spaced so that the ceiling holds, and none is refused.
TEST(LoginThrottle, CeilingOverAllAddressesDelaysEveryCheckButRefusesNone) {
  LoginThrottleSettings s = settings();
  s.max_addresses = 256;
  s.global_failures_per_window = 4;
  s.global_window_ms = 60000;
  LoginThrottle t(s);
  uint32_t now = 0xFFFFF000;  // the tick wraps on the way
  for (uint32_t a = 1; a <= 3; ++a) EXPECT_EQ(failing_login(t, a, now), 0);
  EXPECT_EQ(t.reserve(100, now), 0) << "below the ceiling nothing waits";
  t.failed(4, now);

  // Now at the ceiling: fresh addresses, right passwords too, take turns.
  std::vector<long> waits;
  for (uint32_t a = 10; a < 16; ++a) waits.push_back(t.reserve(a, now));
  EXPECT_EQ(waits, (std::vector<long>{0, 15000, 30000, 45000, 60000, 75000}));
  // An address of its own run of failures waits the longer of its turns.
  uint32_t later = now + 1000;
  for (int i = 0; i < 3; ++i) t.failed(7, later);
  EXPECT_EQ(t.reserve(7, later), 89000);

  // A minute without wrong passwords lifts it.
  now = later + 60001;
  EXPECT_EQ(t.reserve(200, now), 0);
}

}  // namespace
