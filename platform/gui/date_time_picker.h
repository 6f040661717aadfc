// The date-time picker ("SysDateTimePick32"): a value shown through a format
// ("HH:mm", "yyyy-M-d", literal text in single quotes) whose number fields
// are edited in place. With the focus one field is selected: Left/Right move
// between fields, Up/Down (and the spin of DTS_UPDOWN) step it, wrapping
// within the field as Windows does (23:59 stepped up is 23:00, the minute
// alone wraps), digits type it (a digit that would take the field past its
// largest value is refused, a field that can take no further digit hands on
// to the next). Without DTS_UPDOWN and DTS_TIMEFORMAT a button drops a month
// calendar down (also F4 or Alt+Down) that picks the day. Every change the
// user makes sends DTN_DATETIMECHANGE.
#pragma once
#include "platform/base/clock.h"
#include "platform/gui/month_calendar.h"
#include "platform/gui/notify_codes.h"
#include "platform/gui/winuser.h"

#define DATETIMEPICK_CLASSA "SysDateTimePick32"
#define DATETIMEPICK_CLASS DATETIMEPICK_CLASSA

#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_LONGDATEFORMAT 0x0004
#define DTS_TIMEFORMAT 0x0009
#define DTS_APPCANPARSE 0x0010
#define DTS_RIGHTALIGN 0x0020

#define DTM_FIRST 0x1000
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)
#define DTM_GETRANGE (DTM_FIRST + 3)
#define DTM_SETRANGE (DTM_FIRST + 4)
#define DTM_SETFORMATA (DTM_FIRST + 5)
#define DTM_SETFORMAT DTM_SETFORMATA
#define DTM_GETMONTHCAL (DTM_FIRST + 8)

#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1

#define DTN_FIRST (0U - 760U)
#define DTN_DATETIMECHANGE (DTN_FIRST + 1)
#define DTN_DROPDOWN (DTN_FIRST + 6)
#define DTN_CLOSEUP (DTN_FIRST + 7)

struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags;  // GDT_VALID or GDT_NONE
  SYSTEMTIME st;
};
using LPNMDATETIMECHANGE = NMDATETIMECHANGE*;
