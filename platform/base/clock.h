// The local wall clock and the millisecond tick, with a test clock that
// replaces both: tests set a time and move it on by hand.
#pragma once
#include <cstdint>

#include "platform/base/win_types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* out);
// Milliseconds since an arbitrary start, wrapping at 2^32 as on Windows.
DWORD GetTickCount();
void Sleep(DWORD ms);

namespace platform {

struct LocalTime {
  int year = 0;
  int month = 0;    // 1..12
  int day = 0;      // 1..31
  int weekday = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int64_t epoch_ms = 0;  // the instant it was read from

  // Milliseconds since local midnight, the system's own time stamp.
  uint32_t ms_of_day() const {
    return uint32_t(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
  }
};

LocalTime local_now();
LocalTime local_time_at(int64_t epoch_ms);
int64_t now_epoch_ms();
// Monotonic milliseconds; under the test clock it moves only with
// advance_test_clock.
uint64_t monotonic_ms();

// Test clock. While set, local_now, GetLocalTime, GetTickCount and
// monotonic_ms read it instead of the system clocks.
void set_test_clock(int64_t epoch_ms);
void advance_test_clock(int64_t ms);
void clear_test_clock();
bool test_clock_active();

}  // namespace platform
