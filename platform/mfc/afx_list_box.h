// CListBox: the framework's class over the "ListBox" control, with data
// exchange of its selection. Owner-drawn list boxes draw and measure their
// items in DrawItem and MeasureItem, reached through the parent's
// reflection of WM_DRAWITEM and WM_MEASUREITEM.
#pragma once
#include "platform/gui/list_box.h"
#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_wnd.h"

// Every member wraps one LB_ message sent through SendMessage and casts the result to int, so
// LB_ERR arrives as -1 and LB_ERRSPACE as -2.
class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Returns the new item's index, which a sorted list box chooses by the item's place in the
  // order.
  int AddString(LPCTSTR text) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // An index of -1 appends the item; the string is not sorted into place even with LBS_SORT.
  int InsertString(int index, LPCTSTR text) {
    return int(SendMessage(LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text)));
  }
  // Returns the number of items left after the deletion.
  int DeleteString(UINT index) { return int(SendMessage(LB_DELETESTRING, WPARAM(index))); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
  int SetCurSel(int index) { return int(SendMessage(LB_SETCURSEL, WPARAM(index))); }
  // out must hold GetTextLen(index) + 1 characters; the return is the length copied.
  int GetText(int index, LPTSTR out) const {
    return int(SendMessage(LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(out)));
  }
  void GetText(int index, CString& out) const;
  int GetTextLen(int index) const { return int(SendMessage(LB_GETTEXTLEN, WPARAM(index))); }
  DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(index))); }
  int SetItemData(int index, DWORD_PTR data) { return int(SendMessage(LB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  // Stores the pointer as item data; the list box neither copies nor frees what it points to.
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  int GetItemRect(int index, LPRECT rect) const {
    return int(SendMessage(LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect)));
  }
  int GetItemHeight(int index) const { return int(SendMessage(LB_GETITEMHEIGHT, WPARAM(index))); }
  int SetItemHeight(int index, UINT height) { return int(SendMessage(LB_SETITEMHEIGHT, WPARAM(index), LPARAM(height))); }
  int GetTopIndex() const { return int(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return int(SendMessage(LB_SETTOPINDEX, WPARAM(index))); }
  int GetCaretIndex() const { return int(SendMessage(LB_GETCARETINDEX)); }
  // Finds the first item that starts with text, ignoring case, searching after start and wrapping
  // round; a start of -1 searches from the top. FindStringExact instead matches the whole string.
  int FindString(int start, LPCTSTR text) const {
    return int(SendMessage(LB_FINDSTRING, WPARAM(start), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int start, LPCTSTR text) const {
    return int(SendMessage(LB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(text)));
  }
  // Searches like FindString, then selects the item found and scrolls it into view.
  int SelectString(int start, LPCTSTR text) {
    return int(SendMessage(LB_SELECTSTRING, WPARAM(start), reinterpret_cast<LPARAM>(text)));
  }
  // The item at a client point; `outside` is TRUE when no item is under it.
  UINT ItemFromPoint(CPoint point, BOOL& outside) const;

  // Both do nothing here; an owner-drawn list box subclass overrides them.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

// The selected index (-1 for none), and the selected item's text.
void AFXAPI DDX_LBIndex(CDataExchange* dx, int id, int& index);
void AFXAPI DDX_LBString(CDataExchange* dx, int id, CString& value);
