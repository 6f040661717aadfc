// The login throttle's turns, on explicit ticks.
#include "libpinewell/login_throttle.h"

#include <gtest/gtest.h>

#include <map>

using namespace pinewell;

namespace {

constexpr uint32_t kAddress = 0x0100007f;
constexpr uint32_t kOther = 0x0200007f;
constexpr uint32_t kStep = 50;  // how often a waiting login asks for its turn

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

// Asks for the turn every kStep until it comes or is given up; the wait,
// or -1 when the login is not checked.
long wait_turn(LoginThrottle& t, LoginThrottle::Entry entry, uint32_t& now) {
  if (entry.refused) return -1;
  if (entry.ticket == 0) return 0;
  uint32_t start = now;
  for (;;) {
    LoginThrottle::Turn turn = t.turn(entry.ticket, now);
    if (turn == LoginThrottle::Turn::kGo) return long(now - start);
    if (turn == LoginThrottle::Turn::kGiveUp) return -1;
    now += kStep;
  }
}

// A login arrives at `now`, waits its turn and fails there; the wait.
long failing_login(LoginThrottle& t, uint32_t address, uint32_t& now) {
  long wait = wait_turn(t, t.enter(address, now), now);
  if (wait >= 0) t.failed(address, now);
  return wait;
}

TEST(LoginThrottle, DelayGrowsAfterTheFreeFailuresAndRightPasswordClears) {
  LoginThrottle t(settings());
  uint32_t now = 5000;
  std::vector<long> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(failing_login(t, kAddress, now));
  EXPECT_EQ(waits, (std::vector<long>{0, 0, 0, 1000, 2000, 4000, 8000, 8000}));
  EXPECT_EQ(t.enter(kOther, now).ticket, 0u) << "other addresses are not slowed";

  now += 8000;
  EXPECT_EQ(wait_turn(t, t.enter(kAddress, now), now), 0);
  t.succeeded(kAddress, now);
  EXPECT_EQ(t.failures(kAddress), 0);
  EXPECT_EQ(t.enter(kAddress, now).ticket, 0u);
}

// Many connections at once from a slowed address: each waits a turn of its
// own, none beyond the bound; one that leaves gives its place back.
TEST(LoginThrottle, LoginsArrivingTogetherTakeTurnsAndLeavingGivesThePlaceBack) {
  LoginThrottle t(settings());
  uint32_t now = 100;
  for (int i = 0; i < 3; ++i) failing_login(t, kAddress, now);
  std::vector<LoginThrottle::Entry> entries;
  for (int i = 0; i < 14; ++i) entries.push_back(t.enter(kAddress, now));
  int refused = 0;
  for (const auto& e : entries) refused += e.refused ? 1 : 0;
  EXPECT_EQ(refused, 4) << "turns more than 10 s ahead are not given";
  EXPECT_EQ(t.waiting(), 10);

  // The second leaves (its viewer went): the third takes its place.
  t.leave(entries[1].ticket);
  EXPECT_EQ(t.waiting(), 9);
  std::map<size_t, uint32_t> served;
  uint32_t start = now;
  for (; t.waiting() > 0 && now - start <= 12000; now += kStep) {
    for (size_t i = 0; i < 10; ++i) {
      if (i == 1 || served.count(i)) continue;
      LoginThrottle::Turn turn = t.turn(entries[i].ticket, now);
      if (turn != LoginThrottle::Turn::kWait) served[i] = turn == LoginThrottle::Turn::kGo ? now - start : 0;
    }
  }
  EXPECT_EQ(served[0], 1000u);
  EXPECT_EQ(served[2], 2000u) << "moved up into the place given back";
  EXPECT_EQ(served[9], 9000u);
  EXPECT_EQ(t.failures(kAddress), 3) << "logins not checked are not failures";
}

TEST(LoginThrottle, AddressesAreForgottenAndTheTableIsBounded) {
  LoginThrottle t(settings());
  uint32_t now = 0xFFFFF000;  // the tick wraps on the way
  for (int i = 0; i < 5; ++i) failing_login(t, kAddress, now);
  EXPECT_NE(t.enter(kAddress, now).ticket, 0u);
  t.reset(settings());
  for (int i = 0; i < 5; ++i) failing_login(t, kAddress, now);
  now += 70000;
  EXPECT_EQ(t.enter(kAddress, now).ticket, 0u);
  EXPECT_EQ(t.failures(kAddress), 0);

  // A full table drops nobody who failed: a fifth address is counted under
  // the shared record, and so is a sixth a minute on (making room would
  // give the dropped address its free guesses again).
  LoginThrottleSettings remembering = settings();
  remembering.forget_after_ms = 15 * 60 * 1000;
  t.reset(remembering);
  for (uint32_t a = 1; a <= 4; ++a) {
    for (int i = 0; i < (a == 1 ? 3 : 1); ++i) t.failed(a, now);
    now += 10;
  }
  t.failed(5, now);
  for (uint32_t a = 1; a <= 4; ++a) EXPECT_FALSE(t.counted_as_shared(a));
  EXPECT_TRUE(t.counted_as_shared(5));
  EXPECT_EQ(t.addresses(), 4);
  now += 61000;
  t.failed(6, now);
  EXPECT_TRUE(t.counted_as_shared(6));
  EXPECT_EQ(t.failures(1), 3);
  EXPECT_EQ(t.failures(2), 1);
}

// A table full of addresses that guessed: newcomers share one slowed
// record on the shared pace, from their first login on; an address that
// logged in lately is never among them.
TEST(LoginThrottle, NewcomersToAFullTableShareOnePaceButNotTheOwner) {
  LoginThrottleSettings s = settings();
  s.global_failures_per_window = 10;
  s.global_window_ms = 10000;  // one shared turn a second
  LoginThrottle t(s);
  uint32_t now = 0xFFFFF000;
  t.succeeded(100, now);
  for (uint32_t a = 1; a <= 4; ++a)
    for (int i = 0; i < 3; ++i) t.failed(a, now);

  std::vector<LoginThrottle::Entry> newcomers;
  for (uint32_t a = 10; a < 30; ++a) newcomers.push_back(t.enter(a, now));
  int queued = 0, refused = 0;
  for (const auto& e : newcomers) {
    queued += e.ticket != 0 ? 1 : 0;
    refused += e.refused ? 1 : 0;
  }
  EXPECT_EQ(queued, 11) << "turns a second apart, up to the 10 s bound";
  EXPECT_EQ(refused, 9);
  EXPECT_EQ(t.enter(100, now).ticket, 0u) << "the owner's address waits for nobody";

  std::vector<uint32_t> turns;
  std::vector<bool> done(newcomers.size(), false);
  uint32_t start = now;
  for (size_t left = size_t(queued); left > 0 && now - start <= 12000; now += kStep) {
    for (size_t i = 0; i < newcomers.size(); ++i) {
      if (done[i] || newcomers[i].ticket == 0) continue;
      LoginThrottle::Turn turn = t.turn(newcomers[i].ticket, now);
      if (turn == LoginThrottle::Turn::kWait) continue;
      done[i] = true;
      --left;
      if (turn == LoginThrottle::Turn::kGo) {
        turns.push_back(now - start);
        t.failed(uint32_t(10 + i), now);
      }
    }
  }
  ASSERT_GE(turns.size(), 10u);
  for (size_t i = 1; i < turns.size(); ++i) EXPECT_GE(turns[i] - turns[i - 1], 1000u);
  EXPECT_TRUE(t.counted_as_shared(12));
  EXPECT_GE(t.failures(12), 10);
}

// Past the ceiling, a slowed address that did not log in lately has its
// password checked only at a turn of the shared pace, from its first slowed
// login on: a right fourth guess gets no earlier check than a wrong one.
// An address that logged in lately (the owner's, after a few typos) is
// checked at its own turn.
TEST(LoginThrottle, PastTheCeilingOnlyAddressesThatLoggedInLatelyAreCheckedBeforeThePace) {
  LoginThrottleSettings s = settings();
  s.max_addresses = 256;
  s.global_failures_per_window = 10;
  s.global_window_ms = 10000;  // one shared turn a second
  LoginThrottle t(s);
  uint32_t now = 1000;
  t.succeeded(100, now);
  for (uint32_t a : {1u, 2u, 3u, 100u})
    for (int i = 0; i < 3; ++i) t.failed(a, now);

  std::vector<LoginThrottle::Entry> guesses;
  for (uint32_t a : {1u, 2u, 3u}) guesses.push_back(t.enter(a, now));
  LoginThrottle::Entry owner = t.enter(100, now);
  EXPECT_EQ(wait_turn(t, owner, now), 1000) << "the owner's own delay only";
  std::vector<uint32_t> checked_at;
  for (const auto& g : guesses) {
    wait_turn(t, g, now);
    checked_at.push_back(now - 1000);
  }
  EXPECT_EQ(checked_at, (std::vector<uint32_t>{1000, 2000, 3000})) << "a turn of the pace each";
}

// Guesses spread over many addresses: past the ceiling the slowed addresses
// share one pace, but nobody waits beyond the per-address bound, and an
// address without a run of wrong passwords (the owner's) waits for nobody.
TEST(LoginThrottle, CeilingPacesGuessersButNeverQueuesTheOwnerOrBeyondTheBound) {
  LoginThrottleSettings s = settings();
  s.max_addresses = 256;
  s.global_failures_per_window = 30;
  s.global_window_ms = 30000;  // one shared turn a second
  LoginThrottle t(s);
  uint32_t now = 0xFFFFF000;  // the tick wraps on the way
  // Ten addresses, three wrong passwords each: the ceiling is reached and
  // each of them is slowed down.
  for (uint32_t a = 1; a <= 10; ++a)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(failing_login(t, a, now), 0);

  // The owner (no failures) and a neighbour with a typo or two are checked
  // at once, however many guessers queue.
  std::vector<LoginThrottle::Entry> guesses;
  for (uint32_t a = 1; a <= 10; ++a) guesses.push_back(t.enter(a, now));
  t.failed(200, now);
  t.failed(200, now);
  EXPECT_EQ(t.enter(100, now).ticket, 0u);
  EXPECT_EQ(t.enter(200, now).ticket, 0u);

  // The guesses: their own delay (1 s) and one shared turn a second; the
  // turns beyond 10 s are not given.
  guesses.push_back(t.enter(1, now));
  int queued = 0;
  for (const auto& g : guesses) queued += g.ticket != 0 ? 1 : 0;
  EXPECT_EQ(queued, 11);
  EXPECT_TRUE(t.enter(2, now).refused) << "its turn would lie beyond 10 s";
  std::vector<uint32_t> turns;
  uint32_t start = now;
  std::vector<bool> done(guesses.size(), false);
  uint32_t given_up_at = 0;
  for (size_t left = guesses.size(); left > 0 && now - start <= 12000; now += kStep) {
    for (size_t i = 0; i < guesses.size(); ++i) {
      if (done[i]) continue;
      LoginThrottle::Turn turn = t.turn(guesses[i].ticket, now);
      if (turn == LoginThrottle::Turn::kWait) continue;
      done[i] = true;
      --left;
      if (turn == LoginThrottle::Turn::kGo)
        turns.push_back(now - start);
      else
        given_up_at = now - start;
    }
  }
  ASSERT_EQ(turns.size(), 10u);
  for (size_t i = 1; i < turns.size(); ++i) EXPECT_GE(turns[i] - turns[i - 1], 1000u);
  EXPECT_LE(turns.back(), 10000u);
  // The last one's turn slipped behind the others: given up at the bound,
  // not queued on.
  EXPECT_GT(given_up_at, 10000u);
  EXPECT_LE(given_up_at, 10000u + kStep);
  EXPECT_EQ(t.waiting(), 0);

  // A minute without wrong passwords lifts the ceiling; the addresses' own
  // delays stay.
  now += 60001;
  LoginThrottle::Entry after = t.enter(4, now);
  EXPECT_EQ(wait_turn(t, after, now), 0);
}

// Quiet gives no free guesses back: wrong passwords are remembered for a
// day after the last one, and a full table makes no room, so a newcomer to
// it waits for the shared pace from its first login on.
TEST(LoginThrottle, WrongPasswordsAreRememberedForADayOfQuiet) {
  LoginThrottleSettings s;  // the defaults but a small table
  s.max_addresses = 4;
  LoginThrottle t(s);
  uint32_t now = 0xFFFFF000;  // the tick wraps on the way
  for (int i = 0; i < 3; ++i) t.failed(1, now);
  for (int i = 0; i < 2; ++i) t.failed(2, now);
  t.failed(3, now);
  t.failed(4, now);

  now += 16 * 60 * 1000;
  LoginThrottle::Entry slowed = t.enter(1, now);
  EXPECT_NE(slowed.ticket, 0u) << "still slowed after 16 minutes of quiet";
  t.leave(slowed.ticket);
  EXPECT_EQ(t.failures(2), 2);
  LoginThrottle::Entry newcomer = t.enter(5, now);
  EXPECT_NE(newcomer.ticket, 0u) << "a newcomer to the full table waits its turn";
  t.leave(newcomer.ticket);

  now += 24 * 60 * 60 * 1000;
  EXPECT_EQ(t.enter(1, now).ticket, 0u) << "a day of quiet: forgotten";
  EXPECT_EQ(t.failures(2), 0);
  EXPECT_EQ(t.enter(5, now).ticket, 0u);
}

}  // namespace
