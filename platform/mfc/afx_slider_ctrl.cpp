/*
 * Creates the trackbar window, and sets its range as two messages where only the second may
 * redraw.
 */
#include "platform/mfc/afx_slider_ctrl.h"

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(TRACKBAR_CLASSA, nullptr, style, rect, parent, id);
}

void CSliderCtrl::SetRange(int low, int high, BOOL redraw) {
  SendMessage(TBM_SETRANGEMIN, FALSE, LPARAM(low));
  SendMessage(TBM_SETRANGEMAX, WPARAM(redraw), LPARAM(high));
}
