// CDateTimeCtrl: the framework's class over the date-time picker
// ("SysDateTimePick32"). Each call is the control's message.
#pragma once
#include "platform/gui/date_time_picker.h"
#include "platform/mfc/afx_month_cal.h"
#include "platform/mfc/afx_types.h"
#include "platform/mfc/afx_wnd.h"

class CDateTimeCtrl : public CWnd {
  DECLARE_DYNAMIC(CDateTimeCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Null or empty: the format the style gives.
  BOOL SetFormat(LPCTSTR format) { return BOOL(SendMessage(DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(format))); }
  // FALSE (and the value unchanged) for a time that does not exist.
  BOOL SetTime(const SYSTEMTIME* time) {
    return BOOL(SendMessage(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(time)));
  }
  BOOL SetTime(const CTime& time);
  BOOL SetTime(const CTime* time);
  // GDT_VALID when a time was written.
  DWORD GetTime(LPSYSTEMTIME time) const {
    return DWORD(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
  }
  DWORD GetTime(CTime& time) const;
  // The calendar while it is dropped down, else null.
  CMonthCalCtrl* GetMonthCalCtrl() const;
};
