/*
 * Creates the tab control window and wraps the tab messages that take a TCITEM built from
 * arguments, a size packed into one LPARAM, or an image-list handle.
 */
#include "platform/mfc/afx_tab_ctrl.h"

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_TABCONTROLA, nullptr, style, rect, parent, id);
}

LONG CTabCtrl::InsertItem(UINT mask, int index, LPCTSTR text, int image, LPARAM param) {
  TCITEM item{};
  item.mask = mask;
  // The cast only satisfies TCITEM's field type; inserting a tab reads the text and does not write
  // it.
  item.pszText = const_cast<LPSTR>(text);
  item.iImage = image;
  item.lParam = param;
  return InsertItem(index, &item);
}

CSize CTabCtrl::SetItemSize(CSize size) {
  // The width goes in the low word and the height in the high word; the previous size comes back
  // in the same packing.
  DWORD old = DWORD(SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(DWORD(size.cx), DWORD(size.cy))));
  return CSize(LOWORD(old), HIWORD(old));
}

CImageList* CTabCtrl::SetImageList(CImageList* list) {
  // Wraps the handle the control returns, which is the previous image list.
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr))));
}

CImageList* CTabCtrl::GetImageList() const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TCM_GETIMAGELIST)));
}
