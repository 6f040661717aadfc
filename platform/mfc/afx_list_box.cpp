/*
 * Holds CListBox's out-of-line parts: creation with the list box window class, reading item text
 * into a CString, hit testing, and dispatch of reflected owner-draw messages. It also has the DDX
 * helpers that move the selection between a variable and the control.
 */
#include "platform/mfc/afx_list_box.h"

IMPLEMENT_DYNAMIC(CListBox, CWnd)

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_LISTBOXA, nullptr, style, rect, parent, id);
}

namespace {

void item_text(HWND list, int index, CString& out) {
  // LB_ERR (-1) for an invalid index leaves out empty. For 5 characters on a 64-bit build the
  // buffer is 5 + 8, and ReleaseBuffer then sets the length to 5.
  int n = int(::SendMessageA(list, LB_GETTEXTLEN, WPARAM(index), 0));
  if (n < 0) {
    out.Empty();
    return;
  }
  // Room for an item's data too, which is what a list without strings returns.
  ::SendMessageA(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(out.GetBuffer(n + int(sizeof(ULONG_PTR)))));
  out.ReleaseBuffer(n);
}

}  // namespace

void CListBox::GetText(int index, CString& out) const { item_text(m_hWnd, index, out); }

UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const {
  // The low word is the nearest item's index and the high word is nonzero when the point lies
  // outside every item; 0x00010003 gives item 3 with outside TRUE.
  auto r = DWORD(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y)));
  outside = HIWORD(r) != 0;
  return LOWORD(r);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lp)); break;
    default: return CWnd::OnChildNotify(message, wp, lp, result);
  }
  if (result) *result = TRUE;
  return TRUE;
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND ctl = dx->PrepareCtrl(id);
  // Saving reads -1 when nothing is selected; loading -1 clears the selection.
  if (dx->m_bSaveAndValidate) index = int(::SendMessageA(ctl, LB_GETCURSEL, 0, 0));
  else ::SendMessageA(ctl, LB_SETCURSEL, WPARAM(index), 0);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
  HWND ctl = dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    // No match leaves the list without a selection.
    if (::SendMessageA(ctl, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(LPCTSTR(value))) == LB_ERR)
      ::SendMessageA(ctl, LB_SETCURSEL, WPARAM(-1), 0);
    return;
  }
  int i = int(::SendMessageA(ctl, LB_GETCURSEL, 0, 0));
  if (i < 0) {
    value.Empty();
    return;
  }
  item_text(ctl, i, value);
}
