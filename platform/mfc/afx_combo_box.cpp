/*
 * Creates the combo box control, copies an item's text into a CString, and moves a value in or out
 * of the control for dialog data exchange, loading the control or saving it back as
 * m_bSaveAndValidate says.
 */
#include "platform/mfc/afx_combo_box.h"

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_COMBOBOXA, nullptr, style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& out) const {
  int n = GetLBTextLen(index);
  // A negative length is CB_ERR for an index outside the list, so out is emptied instead of
  // filled.
  if (n < 0) {
    out.Empty();
    return;
  }
  GetLBText(index, out.GetBuffer(n));
  out.ReleaseBuffer(n);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND ctl = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) index = int(::SendMessageA(ctl, CB_GETCURSEL, 0, 0));
  else ::SendMessageA(ctl, CB_SETCURSEL, WPARAM(index), 0);
}

static void exchange_string(CDataExchange* dx, int id, CString& value, UINT find) {
  HWND ctl = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(ctl)->GetWindowText(value);
    return;
  }
  // Start index -1 searches the whole list from the top.
  int i = int(::SendMessageA(ctl, find, WPARAM(-1), reinterpret_cast<LPARAM>(LPCTSTR(value))));
  if (i >= 0) {
    ::SendMessageA(ctl, CB_SETCURSEL, WPARAM(i), 0);
  } else {
    // No such item: a drop-down list shows nothing chosen, an editable one the text.
    ::SendMessageA(ctl, CB_SETCURSEL, WPARAM(-1), 0);
    // The low two style bits give the combo type; only CBS_DROPDOWNLIST (3) has no edit text to
    // set.
    if ((::GetWindowLongA(ctl, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) ::SetWindowTextA(ctl, value);
  }
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) { exchange_string(dx, id, value, CB_FINDSTRING); }
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
  exchange_string(dx, id, value, CB_FINDSTRINGEXACT);
}
