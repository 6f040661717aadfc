// CComboBox: the framework's class over the "ComboBox" control, with data
// exchange of its selection and text.
#pragma once
#include "platform/gui/combo_box.h"
#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_wnd.h"

// Each member sends one combo box message to m_hWnd and casts the reply to its return type; CB_ERR
// (-1) marks a failed lookup or a bad index.
class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Returns the new item's index, which for a sorted combo box is where it was placed, not the
  // end.
  int AddString(LPCTSTR text) { return int(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCTSTR text) {
    return int(SendMessage(CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text)));
  }
  // Returns the count of items left, or CB_ERR for an index outside the list.
  int DeleteString(UINT index) { return int(SendMessage(CB_DELETESTRING, WPARAM(index))); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  // -1 when nothing is chosen.
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int index) { return int(SendMessage(CB_SETCURSEL, WPARAM(index))); }
  int GetLBText(int index, LPTSTR out) const {
    return int(SendMessage(CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(out)));
  }
  // Sizes a CString from GetLBTextLen and fills it; an index outside the list yields an empty
  // string.
  void GetLBText(int index, CString& out) const;
  int GetLBTextLen(int index) const { return int(SendMessage(CB_GETLBTEXTLEN, WPARAM(index))); }
  DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(index))); }
  int SetItemData(int index, DWORD_PTR data) { return int(SendMessage(CB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
  // Uses the same per-item slot as GetItemData, so the pointer and integer forms overwrite each
  // other.
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  // Searches from the item after start and wraps to the top, matching the beginning of the text
  // without regard to case; start -1 covers the whole list.
  int FindString(int start, LPCTSTR text) const {
    return int(SendMessage(CB_FINDSTRING, WPARAM(start), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int start, LPCTSTR text) const {
    return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(text)));
  }
  // Finds as FindString does, then selects the match and returns its index; the selection stays as
  // it was when nothing matches.
  int SelectString(int start, LPCTSTR text) {
    return int(SendMessage(CB_SELECTSTRING, WPARAM(start), reinterpret_cast<LPARAM>(text)));
  }

  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, WPARAM(show)); }
  BOOL GetDroppedState() const { return BOOL(SendMessage(CB_GETDROPPEDSTATE)); }
  void GetDroppedControlRect(LPRECT rect) const { SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  int GetDroppedWidth() const { return int(SendMessage(CB_GETDROPPEDWIDTH)); }
  int SetDroppedWidth(UINT width) { return int(SendMessage(CB_SETDROPPEDWIDTH, WPARAM(width))); }
  int GetItemHeight(int index) const { return int(SendMessage(CB_GETITEMHEIGHT, WPARAM(index))); }
  // Index -1 addresses the selection field instead of the list items.
  int SetItemHeight(int index, UINT height) { return int(SendMessage(CB_SETITEMHEIGHT, WPARAM(index), LPARAM(height))); }
  int GetTopIndex() const { return int(SendMessage(CB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return int(SendMessage(CB_SETTOPINDEX, WPARAM(index))); }

  // The edit child of a CBS_DROPDOWN combo box.
  BOOL LimitText(int max) { return BOOL(SendMessage(CB_LIMITTEXT, WPARAM(max))); }
  // Start of the edit selection in the low word, end in the high word.
  DWORD GetEditSel() const { return DWORD(SendMessage(CB_GETEDITSEL)); }
  BOOL SetEditSel(int start, int end) { return BOOL(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end))); }
  void Clear() { SendMessage(WM_CLEAR); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
};

// The chosen index (-1 for none); the text (of the chosen item, or typed);
// DDX_CBString chooses the first item starting with the value, the Exact
// form only an item equal to it.
void AFXAPI DDX_CBIndex(CDataExchange* dx, int id, int& index);
void AFXAPI DDX_CBString(CDataExchange* dx, int id, CString& value);
// Both save the control's window text, so an editable combo box gives whatever was typed even when
// it matches no item.
void AFXAPI DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
