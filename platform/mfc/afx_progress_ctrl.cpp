/*
 * Out-of-line progress bar members: Create by class name, and GetRange reading both limits through
 * one PBRANGE.
 */
#include "platform/mfc/afx_progress_ctrl.h"

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(PROGRESS_CLASSA, nullptr, style, rect, parent, id);
}

void CProgressCtrl::GetRange(int& low, int& high) const {
  PBRANGE range{0, 0};
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  low = range.iLow;
  high = range.iHigh;
}
