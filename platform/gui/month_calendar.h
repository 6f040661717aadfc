// The month calendar ("SysMonthCal32"): one month with a title row (previous
// and next month arrows), a weekday header with the Chinese day names, six
// weeks of days (the neighbouring months' days greyed), today framed and a
// "今天" row below. One day is selected, by mouse or keys (arrows, Page Up/
// Down for months, Home/End); every change of the selection sends
// MCN_SELCHANGE, and a day the user clicks also MCN_SELECT. With
// MCS_DAYSTATE, days given by MCM_SETDAYSTATE (or asked for with
// MCN_GETDAYSTATE when the month changes) are drawn bold.
#pragma once
#include "platform/base/clock.h"
#include "platform/gui/notify_codes.h"
#include "platform/gui/winuser.h"

#define MONTHCAL_CLASSA "SysMonthCal32"
#define MONTHCAL_CLASS MONTHCAL_CLASSA

#define MCS_DAYSTATE 0x0001
#define MCS_MULTISELECT 0x0002
#define MCS_WEEKNUMBERS 0x0004
#define MCS_NOTODAYCIRCLE 0x0008
#define MCS_NOTODAY 0x0010

#define MCM_FIRST 0x1000
#define MCM_GETCURSEL (MCM_FIRST + 1)
#define MCM_SETCURSEL (MCM_FIRST + 2)
#define MCM_GETMAXSELCOUNT (MCM_FIRST + 3)
#define MCM_GETMONTHRANGE (MCM_FIRST + 7)
#define MCM_SETDAYSTATE (MCM_FIRST + 8)
#define MCM_GETMINREQRECT (MCM_FIRST + 9)
#define MCM_SETTODAY (MCM_FIRST + 12)
#define MCM_GETTODAY (MCM_FIRST + 13)
#define MCM_HITTEST (MCM_FIRST + 14)
#define MCM_SETFIRSTDAYOFWEEK (MCM_FIRST + 15)
#define MCM_GETFIRSTDAYOFWEEK (MCM_FIRST + 16)

// MCM_GETMONTHRANGE: the months fully shown, or also the partly shown ones
// (the range MCM_SETDAYSTATE covers).
#define GMR_VISIBLE 0
#define GMR_DAYSTATE 1

#define MCN_FIRST (0U - 750U)
#define MCN_SELCHANGE (MCN_FIRST + 1)
#define MCN_GETDAYSTATE (MCN_FIRST + 3)
#define MCN_SELECT (MCN_FIRST + 4)

#define MCHT_TITLE 0x00010000
#define MCHT_CALENDAR 0x00020000
#define MCHT_TODAYLINK 0x00030000
#define MCHT_NEXT 0x01000000
#define MCHT_PREV 0x02000000
#define MCHT_NOWHERE 0x00000000
#define MCHT_TITLEBK MCHT_TITLE
#define MCHT_TITLEBTNNEXT (MCHT_TITLE | MCHT_NEXT | 0x0003)
#define MCHT_TITLEBTNPREV (MCHT_TITLE | MCHT_PREV | 0x0003)
#define MCHT_CALENDARBK MCHT_CALENDAR
#define MCHT_CALENDARDATE (MCHT_CALENDAR | 0x0001)
#define MCHT_CALENDARDATENEXT (MCHT_CALENDARDATE | MCHT_NEXT)
#define MCHT_CALENDARDATEPREV (MCHT_CALENDARDATE | MCHT_PREV)
#define MCHT_CALENDARDAY (MCHT_CALENDAR | 0x0002)

using LPSYSTEMTIME = SYSTEMTIME*;

// One bit per day of a month, bit 0 = the 1st.
using MONTHDAYSTATE = DWORD;
using LPMONTHDAYSTATE = DWORD*;

struct NMSELCHANGE {
  NMHDR nmhdr;
  SYSTEMTIME stSelStart;
  SYSTEMTIME stSelEnd;
};
using LPNMSELCHANGE = NMSELCHANGE*;
using NMSELECT = NMSELCHANGE;
using LPNMSELECT = NMSELCHANGE*;

struct NMDAYSTATE {
  NMHDR nmhdr;
  SYSTEMTIME stStart;
  int cDayState;
  LPMONTHDAYSTATE prgDayState;  // the control's array; the parent fills it
};
using LPNMDAYSTATE = NMDAYSTATE*;

struct MCHITTESTINFO {
  UINT cbSize;
  POINT pt;
  UINT uHit;
  SYSTEMTIME st;
};
using PMCHITTESTINFO = MCHITTESTINFO*;

namespace platform::gui {

// Civil-calendar arithmetic shared by the calendar and the date picker.
bool is_leap_year(int year);
int days_in_month(int year, int month);
// 0 = Sunday.
int day_of_week(int year, int month, int day);
// Days since 1970-01-01 and back (proleptic Gregorian).
long days_from_civil(int year, int month, int day);
void civil_from_days(long days, int* year, int* month, int* day);
// A date-and-time value checked field by field (the day against its month).
bool valid_system_time(const SYSTEMTIME& st, bool check_time);
SYSTEMTIME make_date(int year, int month, int day);

}  // namespace platform::gui
