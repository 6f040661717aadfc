/*
 * Converts between epoch milliseconds and OnvifUtcTime fields using day-count arithmetic on the
 * proleptic Gregorian calendar. It also formats a record as the UTC text of a token's Created
 * element; onvif_utc_now reads platform::now_epoch_ms.
 */
#include "onvif/onvif_utc_time.h"

#include <cstdio>

#include "platform/base/clock.h"

OnvifUtcTime onvif_utc_now() { return onvif_utc_at(platform::now_epoch_ms()); }

OnvifUtcTime onvif_utc_at(int64_t epoch_ms) {
  constexpr int64_t kMsPerDay = 86400000;
  int64_t days = epoch_ms / kMsPerDay;
  int64_t ms_of_day = epoch_ms % kMsPerDay;
  // The % operator truncates toward zero, so a negative instant borrows a day: -1 ms gives day -1
  // and 86399999 ms, i.e. 23:59:59.
  if (ms_of_day < 0) {
    ms_of_day += kMsPerDay;
    --days;
  }
  // The proleptic Gregorian date of a day count from 1970-01-01, computed in
  // 400-year eras that start on March 1st. (<chrono>'s calendar cannot be
  // used: it does not compile for a GBK execution charset.)
  const int64_t shifted = days + 719468;
  // This is floor division, so negative day counts land in the earlier era.
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t day_of_era = shifted - era * 146097;
  // Example for epoch 0: shifted 719468 gives era 4, day_of_era 135080, year_of_era 369,
  // day_of_year 306 and month_index 10. That yields January 1, and year 369 + 1600 + 1 = 1970.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
  OnvifUtcTime time;
  time.day = int(day_of_year - (153 * month_index + 2) / 5 + 1);
  time.month = int(month_index < 10 ? month_index + 3 : month_index - 9);
  // January and February belong to the era year that began the previous March, hence the +1.
  time.year = int(year_of_era + era * 400 + (time.month <= 2 ? 1 : 0));
  const int64_t seconds = ms_of_day / 1000;
  time.hour = int(seconds / 3600);
  time.minute = int(seconds / 60 % 60);
  time.second = int(seconds % 60);
  return time;
}

int64_t onvif_epoch_ms(const OnvifUtcTime& time) {
  // The inverse of the era arithmetic above.
  const int64_t year = time.year - (time.month <= 2 ? 1 : 0);
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t month_index = time.month > 2 ? time.month - 3 : time.month + 9;
  const int64_t day_of_year = (153 * month_index + 2) / 5 + time.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const int64_t days = era * 146097 + day_of_era - 719468;
  // The fields are not range-checked; an hour of 25 simply adds its seconds to the count.
  const int64_t seconds = int64_t(time.hour) * 3600 + time.minute * 60 + time.second;
  return (days * 86400 + seconds) * 1000;
}

std::string onvif_created_text(const OnvifUtcTime& time) {
  char text[64];
  // The year is printed without zero padding, so years below 1000 come out with fewer than four
  // digits.
  std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02dZ", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}
