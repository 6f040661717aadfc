/*
 * Reads the wall clock and the monotonic clock from clock_gettime, or from atomic test values
 * while the test clock is on. local_time_at turns an epoch instant into local calendar fields with
 * localtime_r. GetLocalTime and GetTickCount are built on these readings, so they follow the test
 * clock. Sleep always sleeps for real.
 */
#include "platform/base/clock.h"

#include <atomic>
#include <ctime>
#include <time.h>

namespace {
std::atomic<bool> fake_active{false};
std::atomic<int64_t> fake_epoch_ms{0};
std::atomic<uint64_t> fake_monotonic_ms{1000000};

int64_t system_epoch_ms() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

namespace platform {

LocalTime local_time_at(int64_t epoch_ms) {
  time_t secs = time_t(epoch_ms / 1000);
  // C++ division truncates toward zero, so negative instants need this correction; for example,
  // -1500 gives secs -1 and ms -500, which become ms 500 and secs -2, that is 1.5 s before the
  // epoch.
  int ms = int(epoch_ms % 1000);
  if (ms < 0) {
    ms += 1000;
    secs -= 1;
  }
  struct tm tm {};
  localtime_r(&secs, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.weekday = tm.tm_wday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = ms;
  t.epoch_ms = epoch_ms;
  return t;
}

int64_t now_epoch_ms() {
  return fake_active.load() ? fake_epoch_ms.load() : system_epoch_ms();
}

LocalTime local_now() { return local_time_at(now_epoch_ms()); }

uint64_t monotonic_ms() {
  // Under the test clock the monotonic reading is separate from the fake wall clock and starts at
  // its own value.
  if (fake_active.load()) return fake_monotonic_ms.load();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void set_test_clock(int64_t epoch_ms) {
  fake_epoch_ms.store(epoch_ms);
  fake_active.store(true);
}

void advance_test_clock(int64_t ms) {
  fake_epoch_ms.fetch_add(ms);
  // The wall clock may move back, but the monotonic value moves only forward, so a negative step
  // leaves it unchanged.
  if (ms > 0) fake_monotonic_ms.fetch_add(uint64_t(ms));
}

void clear_test_clock() { fake_active.store(false); }

bool test_clock_active() { return fake_active.load(); }

}  // namespace platform

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  platform::LocalTime t = platform::local_now();
  out->wYear = WORD(t.year);
  out->wMonth = WORD(t.month);
  out->wDayOfWeek = WORD(t.weekday);
  out->wDay = WORD(t.day);
  out->wHour = WORD(t.hour);
  out->wMinute = WORD(t.minute);
  out->wSecond = WORD(t.second);
  out->wMilliseconds = WORD(t.millisecond);
}

// The cast keeps the low 32 bits, so the tick wraps after about 49.7 days.
DWORD GetTickCount() { return DWORD(platform::monotonic_ms()); }

void Sleep(DWORD ms) {
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  // nanosleep writes the time still remaining into ts, so an interrupted sleep resumes with only
  // what is left.
  while (nanosleep(&ts, &ts) != 0) {
  }
}
