/*
 * Turns local clock readings into the date and time texts used as folder and file names, checks
 * those names, answers the weekly schedule test and finds its next change, and creates folder
 * paths. date_text_of and hhmmss_text_of format a reading the caller holds, while today_text and
 * now_hhmmss read the clock themselves. Every schedule question goes through one per-minute test,
 * and the next-change search steps through one week minute by minute. LocalClockCache keeps the
 * last converted second between calls.
 */
#include "store/time_and_folders.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/files.h"

void date_text_of(const platform::LocalTime& time, char* out) {
  // Each field is cut by a modulo so the text never outgrows kDateTextSize; year 12345 gives
  // "2345".
  std::snprintf(out, kDateTextSize, "%04u-%02u-%02u", unsigned(time.year) % 10000,
                unsigned(time.month) % 100, unsigned(time.day) % 100);
}

void hhmmss_text_of(uint32_t seconds_of_day, char* out) {
  // Hours are kept below 100 so that six digits suffice; 90000 seconds gives "250000".
  unsigned hours = (seconds_of_day / 3600) % 100;
  std::snprintf(out, kHhmmssTextSize, "%02u%02u%02u", hours, (seconds_of_day / 60) % 60,
                seconds_of_day % 60);
}

namespace {

bool all_digits(const std::string& s, size_t from, size_t count) {
  // Stopping at the string's end makes a short name fail rather than read past it.
  for (size_t i = from; i < from + count; ++i)
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace

bool is_recording_file_name(const std::string& n) {
  // Exactly six digits, then ".mda"; "120000.MDA" fails because the compare is case-sensitive.
  return n.size() == 10 && all_digits(n, 0, 6) && n.compare(6, 4, ".mda") == 0;
}

bool is_day_folder_name(const std::string& n) {
  return n.size() == 10 && all_digits(n, 0, 4) && n[4] == '-' && all_digits(n, 5, 2) &&
         n[7] == '-' && all_digits(n, 8, 2);
}

void today_text(char* out) { date_text_of(platform::local_now(), out); }

void now_hhmmss(char* out) {
  platform::LocalTime t = platform::local_now();
  hhmmss_text_of(uint32_t(t.hour * 3600 + t.minute * 60 + t.second), out);
}

int weekday_and_minute(uint8_t* weekday, uint32_t* minute) {
  platform::LocalTime t = platform::local_now();
  if (weekday) *weekday = uint8_t(t.weekday);
  if (minute) *minute = uint32_t(t.hour * 60 + t.minute);
  return 0;
}

int day_milliseconds(uint32_t* ms) {
  if (ms) *ms = platform::local_now().ms_of_day();
  return 0;
}

platform::LocalTime LocalClockCache::now() {
  int64_t epoch_ms = platform::now_epoch_ms();
  // Floor division: at -1 ms, epoch_ms / 1000 is 0 and the remainder is -1, so second becomes -1
  // and the millisecond 999.
  int64_t second = epoch_ms / 1000 - (epoch_ms % 1000 < 0 ? 1 : 0);
  // The calendar conversion runs only when the second changes; second_ starts at INT64_MIN, so the
  // first call always converts.
  if (second != second_) {
    time_ = platform::local_time_at(second * 1000);
    second_ = second;
  }
  platform::LocalTime t = time_;
  t.millisecond = int(epoch_ms - second * 1000);
  t.epoch_ms = epoch_ms;
  return t;
}

bool weekly_schedule_active(int32_t mode, const uint8_t day_flags[7],
                            const SchedulePeriod periods[4]) {
  return weekly_schedule_active_at(mode, day_flags, periods, platform::local_now());
}

namespace {

constexpr int kMinutesOfDay = 24 * 60;
constexpr int kMinutesOfWeek = 7 * kMinutesOfDay;

bool active_in_minute(int32_t mode, const uint8_t day_flags[7], const SchedulePeriod periods[4],
                      unsigned weekday, uint32_t minute) {
  if (mode == kScheduleAlways) return true;
  if (mode != kScheduleByPeriods) return false;
  // A weekday outside 0..6 counts as inactive instead of indexing past day_flags.
  if (weekday > 6 || day_flags[weekday] == 0) return false;
  for (int i = 0; i < 4; ++i) {
    const SchedulePeriod& p = periods[i];
    // Both ends are inclusive: a period 480..1020 covers 08:00 through 17:00.
    if (p.start_minute != p.end_minute && p.start_minute <= minute && minute <= p.end_minute)
      return true;
  }
  return false;
}

}  // namespace

bool weekly_schedule_active_at(int32_t mode, const uint8_t day_flags[7],
                               const SchedulePeriod periods[4], const platform::LocalTime& time) {
  return active_in_minute(mode, day_flags, periods, unsigned(time.weekday),
                          uint32_t(time.hour * 60 + time.minute));
}

bool weekly_schedule_next_change(int32_t mode, const uint8_t day_flags[7], const SchedulePeriod periods[4],
                                 const platform::LocalTime& time, int* weekday, int* minute) {
  const int now = time.weekday * kMinutesOfDay + time.hour * 60 + time.minute;
  const bool active = weekly_schedule_active_at(mode, day_flags, periods, time);
  // The last step lands on `now` itself, whose answer equals `active`, so a schedule that never
  // changes ends with false.
  for (int ahead = 1; ahead <= kMinutesOfWeek; ++ahead) {
    const int at = (now + ahead) % kMinutesOfWeek;
    if (active_in_minute(mode, day_flags, periods, unsigned(at / kMinutesOfDay), uint32_t(at % kMinutesOfDay)) ==
        active)
      continue;
    *weekday = at / kMinutesOfDay;
    *minute = at % kMinutesOfDay;
    return true;
  }
  return false;
}

static bool create_one_folder(const std::string& folder) {
  if (CreateDirectoryA(folder.c_str(), nullptr)) return true;
  // A folder that already exists counts as made; a file of the same name fails PathIsDirectoryA.
  return GetLastError() == ERROR_ALREADY_EXISTS && PathIsDirectoryA(folder.c_str());
}

int make_dirs(const char* path) {
  if (!path || !*path) return -1;
  std::string work(path);
  int slashes = 0;
  for (size_t i = 0; i < work.size(); ++i) {
    if (work[i] != '/') continue;
    // The text before the first slash (a drive or nothing) is skipped. Each later slash creates
    // the prefix up to it, so "C:/a/b" creates only "C:/a", and "C:/a/b/" also creates "C:/a/b".
    if (++slashes < 2) continue;
    if (!create_one_folder(work.substr(0, i))) return -2;
  }
  return 0;
}
