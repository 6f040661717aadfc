/*
 * Converts between CTime's single time_t value and calendar fields in local time, using the C
 * library. mktime builds the value from fields, and localtime_r splits it back out. Every accessor
 * recomputes the fields from t_, so nothing is cached.
 */
#include "platform/mfc/afx_types.h"

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide for itself whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  // mktime normalises out-of-range fields. For example, month 13 day 1 becomes January 1 of the
  // following year. It returns -1 when the time cannot be represented.
  t_ = mktime(&tm);
}

CTime::CTime(const SYSTEMTIME& st)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond) {}

// The platform clock gives milliseconds; integer division drops the fraction, so 1500 ms becomes
// second 1.
CTime CTime::GetCurrentTime() { return CTime(time_t(platform::now_epoch_ms() / 1000)); }

struct tm CTime::fields() const {
  struct tm tm {};
  localtime_r(&t_, &tm);
  return tm;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  struct tm tm = fields();
  st.wYear = WORD(tm.tm_year + 1900);
  st.wMonth = WORD(tm.tm_mon + 1);
  st.wDayOfWeek = WORD(tm.tm_wday);
  st.wDay = WORD(tm.tm_mday);
  st.wHour = WORD(tm.tm_hour);
  st.wMinute = WORD(tm.tm_min);
  st.wSecond = WORD(tm.tm_sec);
  st.wMilliseconds = 0;
  return TRUE;
}
