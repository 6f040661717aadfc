/*
 * Creates the date-time picker window and adapts CTime to its SYSTEMTIME messages. Each CTime
 * overload converts its value and then calls the inline SYSTEMTIME call, so the message is sent in
 * one place only.
 */
#include "platform/mfc/afx_date_time.h"

#include "platform/mfc/afx_handle_maps.h"

IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(DATETIMEPICK_CLASSA, nullptr, style, rect, parent, id);
}

BOOL CDateTimeCtrl::SetTime(const CTime& time) {
  SYSTEMTIME st{};
  time.GetAsSystemTime(st);
  return SetTime(&st);
}

BOOL CDateTimeCtrl::SetTime(const CTime* time) {
  // A null CTime becomes a null SYSTEMTIME, which the inline SetTime sends with GDT_NONE instead
  // of GDT_VALID.
  if (!time) return SetTime(static_cast<const SYSTEMTIME*>(nullptr));
  return SetTime(*time);
}

DWORD CDateTimeCtrl::GetTime(CTime& time) const {
  SYSTEMTIME st{};
  DWORD result = GetTime(&st);
  // The caller's CTime changes only when the control wrote a valid time; for GDT_NONE or an error
  // it keeps its old value.
  if (result == GDT_VALID) time = CTime(st);
  return result;
}

CMonthCalCtrl* CDateTimeCtrl::GetMonthCalCtrl() const {
  return afx_internal::temporary_control<CMonthCalCtrl>(reinterpret_cast<HWND>(SendMessage(DTM_GETMONTHCAL)));
}
