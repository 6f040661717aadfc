/*
 * Out-of-line parts of the month calendar wrapper. Create passes the control's class name to
 * CWnd::Create. The CTime overloads go through a zeroed SYSTEMTIME and the SYSTEMTIME overloads.
 * The range and first-day calls unpack the control's answer into optional out-parameters.
 */
#include "platform/mfc/afx_month_cal.h"

IMPLEMENT_DYNAMIC(CMonthCalCtrl, CWnd)

BOOL CMonthCalCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(MONTHCAL_CLASSA, nullptr, style, rect, parent, id);
}

BOOL CMonthCalCtrl::GetCurSel(CTime& date) const {
  SYSTEMTIME st{};
  if (!GetCurSel(&st)) return FALSE;
  // Only the date is kept: the CTime is built at midnight, whatever time st holds.
  date = CTime(st.wYear, st.wMonth, st.wDay, 0, 0, 0);
  return TRUE;
}

BOOL CMonthCalCtrl::SetCurSel(const CTime& date) {
  SYSTEMTIME st{};
  date.GetAsSystemTime(st);
  return SetCurSel(&st);
}

BOOL CMonthCalCtrl::GetToday(CTime& date) const {
  SYSTEMTIME st{};
  if (!GetToday(&st)) return FALSE;
  date = CTime(st.wYear, st.wMonth, st.wDay, 0, 0, 0);
  return TRUE;
}

int CMonthCalCtrl::GetMonthRange(LPSYSTEMTIME first, LPSYSTEMTIME last, DWORD flags) const {
  SYSTEMTIME range[2]{};
  int months = int(SendMessage(MCM_GETMONTHRANGE, flags, reinterpret_cast<LPARAM>(range)));
  if (first) *first = range[0];
  if (last) *last = range[1];
  return months;
}

int CMonthCalCtrl::GetFirstDayOfWeek(BOOL* changed) const {
  DWORD r = DWORD(SendMessage(MCM_GETFIRSTDAYOFWEEK));
  if (changed) *changed = HIWORD(r) != 0;
  return int(LOWORD(r));
}

BOOL CMonthCalCtrl::SetFirstDayOfWeek(int day, int* old) {
  DWORD r = DWORD(SendMessage(MCM_SETFIRSTDAYOFWEEK, 0, LPARAM(day)));
  // The previous first day is the low word of the result; the return value is TRUE whatever the
  // control answered.
  if (old) *old = int(LOWORD(r));
  return TRUE;
}
