// The local clock as the recording store and the motion detector read it
// (dates and times as folder and file names, milliseconds of the day, the
// weekly schedule test) and the maker of '/'-separated folder paths.
// Everything uses the local time zone and the platform clock, so a test
// clock drives all of it at once.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/clock.h"
#include "store/config_files.h"

constexpr int kDateTextSize = 11;    // "YYYY-MM-DD" and its terminator
constexpr int kHhmmssTextSize = 7;   // "HHMMSS" and its terminator

// Today's date, "%04d-%02d-%02d" (month 1..12). `out` has kDateTextSize bytes.
void today_text(char* out);
// The time now, "%02d%02d%02d". `out` has kHhmmssTextSize bytes.
void now_hhmmss(char* out);
// Weekday 0..6 (0 = Sunday) and minute of the day (hour * 60 + minute); 0.
int weekday_and_minute(uint8_t* weekday, uint32_t* minute);
// Milliseconds since local midnight; 0.
int day_milliseconds(uint32_t* ms);

// The same texts from a clock reading the caller already holds: a file's
// folder, name and start time must all come from one reading.
void date_text_of(const platform::LocalTime& time, char* out);
// Seconds of the day as "HHMMSS". Hours past 23 are written as they are
// (a name moved on past midnight stays six digits and unique).
void hhmmss_text_of(uint32_t seconds_of_day, char* out);

// The names the recorder gives: "HHMMSS.mda" (six digits) for a recording
// file and "YYYY-MM-DD" for a day folder.
bool is_recording_file_name(const std::string& name);
bool is_day_folder_name(const std::string& name);

// Local time for a caller that reads the clock many times a second (a
// recorder reads it for every frame): the calendar conversion is done once
// per second of the clock and reused, with the milliseconds filled in.
class LocalClockCache {
 public:
  platform::LocalTime now();

 private:
  int64_t second_ = INT64_MIN;
  platform::LocalTime time_;
};

// The weekly schedule rule shared by recording and motion detection:
// mode 0 off, 1 always, 2 when today's flag (Sunday first) is set and one of
// the four periods has start != end and start <= minute <= end; any other
// mode is off. A period cannot run across midnight.
bool weekly_schedule_active(int32_t mode, const uint8_t day_flags[7],
                            const SchedulePeriod periods[4]);
// The same at a clock reading the caller holds.
bool weekly_schedule_active_at(int32_t mode, const uint8_t day_flags[7],
                               const SchedulePeriod periods[4], const platform::LocalTime& time);
// The first whole minute after `time` whose answer differs from the one at
// `time`: its weekday (0 = Sunday) and minute of the day. False when the
// answer never changes (off, always, or no period on any day).
bool weekly_schedule_next_change(int32_t mode, const uint8_t day_flags[7], const SchedulePeriod periods[4],
                                 const platform::LocalTime& time, int* weekday, int* minute);

// Creates the folders of a '/'-separated path. The text before the first
// '/' (a drive, or the empty text before a leading '/') and the text after
// the last '/' are never created, so a folder path ends with '/' when its
// last folder must exist. 0; -1 for a null or empty path; -2 when a folder
// cannot be created for a reason other than that it exists already (a file
// in the way counts as such a reason).
int make_dirs(const char* path);
