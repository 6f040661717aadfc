// CTabCtrl: the framework's class over the tab control; each call is one
// TCM_ message.
#pragma once
#include "platform/gui/tab_control.h"
#include "platform/mfc/afx_imagelist.h"
#include "platform/mfc/afx_wnd.h"

class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetItemCount() const { return int(SendMessage(TCM_GETITEMCOUNT)); }
  // Returns the new tab's index, or -1 on failure.
  LONG InsertItem(int index, TCITEM* item) {
    return LONG(SendMessage(TCM_INSERTITEMA, WPARAM(index), reinterpret_cast<LPARAM>(item)));
  }
  // The mask has TCIF_TEXT only, so the image value 0 is ignored.
  LONG InsertItem(int index, LPCTSTR text) { return InsertItem(TCIF_TEXT, index, text, 0, 0); }
  LONG InsertItem(int index, LPCTSTR text, int image) { return InsertItem(TCIF_TEXT | TCIF_IMAGE, index, text, image, 0); }
  LONG InsertItem(UINT mask, int index, LPCTSTR text, int image, LPARAM param);
  BOOL DeleteItem(int index) { return BOOL(SendMessage(TCM_DELETEITEM, WPARAM(index))); }
  BOOL DeleteAllItems() { return BOOL(SendMessage(TCM_DELETEALLITEMS)); }
  // The caller sets item->mask and, to get text, pszText and cchTextMax.
  BOOL GetItem(int index, TCITEM* item) const {
    return BOOL(SendMessage(TCM_GETITEMA, WPARAM(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int index, TCITEM* item) {
    return BOOL(SendMessage(TCM_SETITEMA, WPARAM(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL GetItemRect(int index, LPRECT rect) const {
    return BOOL(SendMessage(TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect)));
  }
  int GetCurSel() const { return int(SendMessage(TCM_GETCURSEL)); }
  // Returns the previous selection; setting it this way does not raise TCN_SELCHANGING or
  // TCN_SELCHANGE.
  int SetCurSel(int index) { return int(SendMessage(TCM_SETCURSEL, WPARAM(index))); }
  int GetCurFocus() const { return int(SendMessage(TCM_GETCURFOCUS)); }
  void SetCurFocus(int index) { SendMessage(TCM_SETCURFOCUS, WPARAM(index)); }
  // Returns the index of the tab under info->pt, or -1 when there is none.
  int HitTest(TCHITTESTINFO* info) const { return int(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  // With larger TRUE, turns a display rectangle into the window rectangle that holds it; with
  // FALSE, does the reverse.
  void AdjustRect(BOOL larger, LPRECT rect) { SendMessage(TCM_ADJUSTRECT, WPARAM(larger), reinterpret_cast<LPARAM>(rect)); }
  CSize SetItemSize(CSize size);
  // Packed like SetItemSize: the width in the low word and the height in the high word.
  void SetPadding(CSize size) { SendMessage(TCM_SETPADDING, 0, MAKELPARAM(DWORD(size.cx), DWORD(size.cy))); }
  int SetMinTabWidth(int width) { return int(SendMessage(TCM_SETMINTABWIDTH, 0, LPARAM(width))); }
  int GetRowCount() const { return int(SendMessage(TCM_GETROWCOUNT)); }
  CImageList* SetImageList(CImageList* list);
  CImageList* GetImageList() const;
};
