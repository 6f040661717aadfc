// CMonthCalCtrl: the framework's class over the month calendar
// ("SysMonthCal32"). Each call is the control's message; dates come and go
// as SYSTEMTIME or as CTime at midnight.
#pragma once
#include "platform/gui/month_calendar.h"
#include "platform/mfc/afx_types.h"
#include "platform/mfc/afx_wnd.h"

class CMonthCalCtrl : public CWnd {
  DECLARE_DYNAMIC(CMonthCalCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  BOOL GetCurSel(LPSYSTEMTIME date) const {
    return BOOL(SendMessage(MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(date)));
  }
  BOOL GetCurSel(CTime& date) const;
  BOOL SetCurSel(const SYSTEMTIME* date) { return BOOL(SendMessage(MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(date))); }
  BOOL SetCurSel(const CTime& date);
  BOOL GetToday(LPSYSTEMTIME date) const { return BOOL(SendMessage(MCM_GETTODAY, 0, reinterpret_cast<LPARAM>(date))); }
  BOOL GetToday(CTime& date) const;
  void SetToday(const SYSTEMTIME* date) { SendMessage(MCM_SETTODAY, 0, reinterpret_cast<LPARAM>(date)); }
  // Bits for the months MCM_GETMONTHRANGE gives with GMR_DAYSTATE (MCS_DAYSTATE only).
  BOOL SetDayState(int months, LPMONTHDAYSTATE states) {
    return BOOL(SendMessage(MCM_SETDAYSTATE, WPARAM(months), reinterpret_cast<LPARAM>(states)));
  }
  int GetMonthRange(LPSYSTEMTIME first, LPSYSTEMTIME last, DWORD flags) const;
  DWORD HitTest(PMCHITTESTINFO info) { return DWORD(SendMessage(MCM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  BOOL GetMinReqRect(RECT* rect) const {
    return BOOL(SendMessage(MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(rect)));
  }
  int GetMaxSelCount() const { return int(SendMessage(MCM_GETMAXSELCOUNT)); }
  // 0 = Monday ... 6 = Sunday.
  int GetFirstDayOfWeek(BOOL* changed = nullptr) const;
  BOOL SetFirstDayOfWeek(int day, int* old = nullptr);
};
