// The framework's thin classes over the standard controls and menus:
// CButton, CStatic, CListCtrl, CHeaderCtrl, CScrollBar and CMenu. Each call
// is the control's message; owner-drawn controls get WM_DRAWITEM back from
// their parent as the virtual DrawItem.
#pragma once
#include "platform/gui/commctrl.h"
#include "platform/gui/menu.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_imagelist.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_types.h"
#include "platform/mfc/afx_wnd.h"

// Wraps a "Button" control; the state, check and image calls each send one BM_ message to m_hWnd.
class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)

 public:
  BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  UINT GetState() const { return UINT(SendMessage(BM_GETSTATE)); }
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight); }
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE (0, 1, 2).
  int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
  // Reads the window style instead of asking the control: the low 16 bits hold the button type and
  // BS_ flags, and the high bits hold the generic WS_ ones.
  UINT GetButtonStyle() const { return UINT(GetStyle()) & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  // Returns the image the button showed before; IMAGE_ICON in wParam selects the icon slot.
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON)); }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
  // Owner-drawn buttons (BS_OWNERDRAW) draw here.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);

 protected:
  // Routes a WM_DRAWITEM sent back from the parent to DrawItem, and every other message to CWnd.
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

// Wraps a "Static" control; images go through STM_ messages and owner drawing through DrawItem.
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)

 public:
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  // STM_SETICON takes the icon in wParam, unlike STM_SETIMAGE, which takes the type there and the
  // handle in lParam.
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
  // Empty unless overridden; SS_OWNERDRAW statics reach it through OnChildNotify.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

// Wraps a header control, the row of column titles; its item calls pass the caller's HDITEM
// straight to the control.
class CHeaderCtrl : public CWnd {
  DECLARE_DYNAMIC(CHeaderCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetItemCount() const { return int(SendMessage(HDM_GETITEMCOUNT)); }
  int InsertItem(int position, HDITEM* item) {
    return int(SendMessage(HDM_INSERTITEMA, WPARAM(position), reinterpret_cast<LPARAM>(item)));
  }
  BOOL DeleteItem(int position) { return BOOL(SendMessage(HDM_DELETEITEM, WPARAM(position))); }
  BOOL GetItem(int position, HDITEM* item) const {
    return BOOL(SendMessage(HDM_GETITEMA, WPARAM(position), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int position, HDITEM* item) {
    return BOOL(SendMessage(HDM_SETITEMA, WPARAM(position), reinterpret_cast<LPARAM>(item)));
  }
  BOOL GetItemRect(int index, LPRECT rect) const {
    return BOOL(SendMessage(HDM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect)));
  }
  BOOL Layout(HDLAYOUT* layout) { return BOOL(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(layout))); }
  int HitTest(LPHDHITTESTINFO info) { return int(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  // Converts a display order, which changes when columns are dragged, to the item index.
  int OrderToIndex(int order) const { return int(SendMessage(HDM_ORDERTOINDEX, WPARAM(order))); }
  // Handles pass through CImageList::FromHandle; SetImageList returns the list the header held
  // before.
  CImageList* SetImageList(CImageList* list);
  CImageList* GetImageList() const;
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

// Wraps a list view control; the convenience overloads fill an LVITEM or LVCOLUMN and send the
// matching message.
class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // ---- Items ----
  int GetItemCount() const { return int(SendMessage(LVM_GETITEMCOUNT)); }
  // Preallocates room for count items; for an LVS_OWNERDATA list it sets the number of rows
  // instead.
  BOOL SetItemCount(int count) { return BOOL(SendMessage(LVM_SETITEMCOUNT, WPARAM(count))); }
  // Returns the new item's index, or -1 on failure; iSubItem must be 0 for an insert.
  int InsertItem(const LVITEM* item) { return int(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item))); }
  int InsertItem(int index, LPCTSTR text);
  int InsertItem(int index, LPCTSTR text, int image);
  // The control uses only the members named in mask.
  int InsertItem(UINT mask, int index, LPCTSTR text, UINT state, UINT state_mask, int image, LPARAM param);
  BOOL DeleteItem(int index) { return BOOL(SendMessage(LVM_DELETEITEM, WPARAM(index))); }
  BOOL DeleteAllItems() { return BOOL(SendMessage(LVM_DELETEALLITEMS)); }
  BOOL GetItem(LVITEM* item) const { return BOOL(SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(const LVITEM* item) { return BOOL(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(int index, int subitem, UINT mask, LPCTSTR text, int image, UINT state, UINT state_mask,
               LPARAM param);
  BOOL SetItemText(int index, int subitem, LPCTSTR text);
  // Copies at most size - 1 characters plus the terminator into out and returns the count.
  int GetItemText(int index, int subitem, LPTSTR out, int size) const;
  // Returns the full text however long it is, retrying with a larger buffer.
  CString GetItemText(int index, int subitem) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  // Changes only the state bits set in mask, leaving the others as they were.
  BOOL SetItemState(int index, UINT state, UINT mask);
  BOOL SetItemState(int index, LVITEM* item) {
    return BOOL(SendMessage(LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(item)));
  }
  UINT GetItemState(int index, UINT mask) const { return UINT(SendMessage(LVM_GETITEMSTATE, WPARAM(index), LPARAM(mask))); }
  BOOL GetCheck(int index) const;
  BOOL SetCheck(int index, BOOL check = TRUE);
  // Searches from after index, where -1 means from the start, for the next item with the LVNI_
  // relation in flags; returns -1 when there is none.
  int GetNextItem(int index, int flags) const { return int(SendMessage(LVM_GETNEXTITEM, WPARAM(index), LPARAM(flags))); }
  // Selected items: a position is the index + 1, null after the last one.
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& position) const;
  UINT GetSelectedCount() const { return UINT(SendMessage(LVM_GETSELECTEDCOUNT)); }
  int GetSelectionMark() const { return int(SendMessage(LVM_GETSELECTIONMARK)); }
  int SetSelectionMark(int index) { return int(SendMessage(LVM_SETSELECTIONMARK, 0, LPARAM(index))); }
  // The compare callback receives the lParam of two items plus data and returns a negative, zero
  // or positive value to order them.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    return BOOL(SendMessage(LVM_SORTITEMS, WPARAM(data), reinterpret_cast<LPARAM>(compare)));
  }
  BOOL RedrawItems(int first, int last) { return BOOL(SendMessage(LVM_REDRAWITEMS, WPARAM(first), LPARAM(last))); }
  BOOL Update(int index) { return BOOL(SendMessage(LVM_UPDATE, WPARAM(index))); }

  // ---- Geometry ----
  BOOL GetItemRect(int index, LPRECT rect, UINT code) const;
  BOOL GetSubItemRect(int index, int subitem, int area, CRect& rect) const;
  int HitTest(LVHITTESTINFO* info) const { return int(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  // Returns the item under point in client coordinates, or -1; flags receives the LVHT_ bits.
  int HitTest(CPoint point, UINT* flags = nullptr) const;
  // Also fills iSubItem in report view with the column under the point.
  int SubItemHitTest(LVHITTESTINFO* info) {
    return int(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  int GetCountPerPage() const { return int(SendMessage(LVM_GETCOUNTPERPAGE)); }
  int GetTopIndex() const { return int(SendMessage(LVM_GETTOPINDEX)); }
  // With partial_ok TRUE, an item already partly in view is left without scrolling.
  BOOL EnsureVisible(int index, BOOL partial_ok) {
    return BOOL(SendMessage(LVM_ENSUREVISIBLE, WPARAM(index), LPARAM(partial_ok)));
  }
  // Scrolls by cx pixels across and cy pixels down; in report view the vertical amount is rounded
  // to whole rows.
  BOOL Scroll(CSize size) { return BOOL(SendMessage(LVM_SCROLL, WPARAM(size.cx), LPARAM(size.cy))); }
  BOOL GetViewRect(LPRECT rect) const { return BOOL(SendMessage(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(rect))); }
  int GetStringWidth(LPCTSTR text) const { return int(SendMessage(LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text))); }

  // ---- Columns ----
  int InsertColumn(int column, const LVCOLUMN* info) {
    return int(SendMessage(LVM_INSERTCOLUMNA, WPARAM(column), reinterpret_cast<LPARAM>(info)));
  }
  // format is an LVCFMT_ alignment; -1 for width or subitem leaves that field unset.
  int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subitem = -1);
  BOOL DeleteColumn(int column) { return BOOL(SendMessage(LVM_DELETECOLUMN, WPARAM(column))); }
  BOOL GetColumn(int column, LVCOLUMN* info) const {
    return BOOL(SendMessage(LVM_GETCOLUMNA, WPARAM(column), reinterpret_cast<LPARAM>(info)));
  }
  BOOL SetColumn(int column, const LVCOLUMN* info) {
    return BOOL(SendMessage(LVM_SETCOLUMNA, WPARAM(column), reinterpret_cast<LPARAM>(info)));
  }
  int GetColumnWidth(int column) const { return int(SendMessage(LVM_GETCOLUMNWIDTH, WPARAM(column))); }
  BOOL SetColumnWidth(int column, int width) {
    return BOOL(SendMessage(LVM_SETCOLUMNWIDTH, WPARAM(column), MAKELPARAM(DWORD(width), 0)));
  }
  // In report view the header lives inside the list view; the caller does not own the returned
  // wrapper.
  CHeaderCtrl* GetHeaderCtrl() const;

  // ---- Look ----
  CImageList* SetImageList(CImageList* list, int type);
  CImageList* GetImageList(int type) const;
  // Replaces all extended style bits, since wParam 0 means no mask; returns the previous ones.
  DWORD SetExtendedStyle(DWORD style) { return DWORD(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(style))); }
  DWORD GetExtendedStyle() const { return DWORD(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  BOOL SetBkColor(COLORREF c) { return BOOL(SendMessage(LVM_SETBKCOLOR, 0, LPARAM(c))); }
  COLORREF GetBkColor() const { return COLORREF(SendMessage(LVM_GETBKCOLOR)); }
  BOOL SetTextColor(COLORREF c) { return BOOL(SendMessage(LVM_SETTEXTCOLOR, 0, LPARAM(c))); }
  COLORREF GetTextColor() const { return COLORREF(SendMessage(LVM_GETTEXTCOLOR)); }
  BOOL SetTextBkColor(COLORREF c) { return BOOL(SendMessage(LVM_SETTEXTBKCOLOR, 0, LPARAM(c))); }
  COLORREF GetTextBkColor() const { return COLORREF(SendMessage(LVM_GETTEXTBKCOLOR)); }

  // Owner-drawn rows (LVS_OWNERDRAWFIXED) draw here.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

// Wraps a scroll bar control; every call names SB_CTL, which means this window is the bar, not a
// bar built into another window.
class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void GetScrollRange(LPINT min, LPINT max) const { ::GetScrollRange(m_hWnd, SB_CTL, min, max); }
  void SetScrollRange(int min, int max, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, min, max, redraw); }
  // Shows or hides the control window itself with ShowWindow.
  void ShowScrollBar(BOOL show = TRUE) { ::ShowWindow(m_hWnd, show ? SW_SHOW : SW_HIDE); }
  // arrows is an ESB_ value that chooses which arrows to enable or disable.
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return BOOL(SendMessage(SBM_ENABLE_ARROWS, arrows)); }
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw); }
  // Sets cbSize and fMask itself; returns FALSE for a null info.
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL);
  // The highest reachable position, nMax less the page size minus one; 0 when the range cannot be
  // read.
  int GetScrollLimit();
};

// Wraps a menu handle. An object that created, loaded or attached a menu is its registered owner
// and destroys it; FromHandle gives short-lived per-thread wrappers for other handles.
class CMenu : public CObject {
  DECLARE_DYNCREATE(CMenu)

 public:
  CMenu() = default;
  // A menu this object holds is destroyed with it.
  ~CMenu() override;
  // Not copyable, so no copy can share the handle with its owner.
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // The menu this object wraps, or null.
  HMENU m_hMenu = nullptr;
  // Lets a CMenu be passed where an HMENU is expected.
  operator HMENU() const { return m_hMenu; }  // NOLINT
  HMENU GetSafeHmenu() const;
  // Returns the registered owner for menu if there is one, else a per-thread wrapper freed at the
  // next temporary cleanup; null for a null handle.
  static CMenu* PASCAL FromHandle(HMENU menu);
  // Returns only the registered owner, or null.
  static CMenu* PASCAL FromHandlePermanent(HMENU menu);
  // Registers this object as the owner of menu; a null handle returns FALSE and changes nothing.
  BOOL Attach(HMENU menu);
  HMENU Detach();

  // Each creator returns FALSE when the system call fails, since Attach rejects a null handle.
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL LoadMenu(LPCTSTR name) { return Attach(::LoadMenuA(nullptr, name)); }
  BOOL LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL DestroyMenu();

  // flags choose whether item is text (MF_STRING) or another form; MF_POPUP makes id a submenu
  // handle.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR item = nullptr) { return ::AppendMenuA(m_hMenu, flags, id, item); }
  BOOL AppendMenu(UINT flags, UINT_PTR id, const CBitmap* bitmap);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCTSTR item = nullptr) {
    return ::InsertMenuA(m_hMenu, position, flags, id, item);
  }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCTSTR item = nullptr) {
    return ::ModifyMenuA(m_hMenu, position, flags, id, item);
  }
  // Removes the item but keeps any popup it opens alive, unlike DeleteMenu, which destroys that
  // popup.
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  UINT GetMenuItemCount() const { return UINT(::GetMenuItemCount(m_hMenu)); }
  // (UINT)-1 for an item that opens a popup.
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
  int GetMenuString(UINT id, LPTSTR out, int size, UINT flags) const {
    return ::GetMenuStringA(m_hMenu, id, out, size, flags);
  }
  // Fills out with the whole text, sized by a first call that only measures it.
  int GetMenuString(UINT id, CString& out, UINT flags) const;
  // Null when the item at position opens no popup; otherwise a wrapper from FromHandle.
  CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
  // Returns the previous check state, or (UINT)-1 when the item does not exist.
  UINT CheckMenuItem(UINT id, UINT check) { return UINT(::CheckMenuItem(m_hMenu, id, check)); }
  UINT EnableMenuItem(UINT id, UINT enable) { return UINT(::EnableMenuItem(m_hMenu, id, enable)); }
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
  }
  BOOL SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked, const CBitmap* checked);
  // by_position FALSE means item is a command id, TRUE a zero-based position; info->cbSize must be
  // set.
  BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL by_position = FALSE) {
    return ::GetMenuItemInfoA(m_hMenu, item, by_position, info);
  }
  BOOL SetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL by_position = FALSE) {
    return ::SetMenuItemInfoA(m_hMenu, item, by_position, info);
  }
  BOOL InsertMenuItem(UINT item, LPMENUITEMINFO info, BOOL by_position = FALSE) {
    return ::InsertMenuItemA(m_hMenu, item, by_position, info);
  }
  UINT GetDefaultItem(UINT flags, BOOL by_position = FALSE) { return ::GetMenuDefaultItem(m_hMenu, by_position, flags); }
  BOOL SetDefaultItem(UINT item, BOOL by_position = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, by_position); }
  BOOL GetMenuInfo(LPMENUINFO info) const { return ::GetMenuInfo(m_hMenu, info); }
  BOOL SetMenuInfo(LPCMENUINFO info) { return ::SetMenuInfo(m_hMenu, info); }

  // While it runs, TrackingMenu() is this menu: the owner's WM_MEASUREITEM
  // finds owner-drawn items through it.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect = nullptr);
  BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* wnd, LPTPMPARAMS params);
  static HMENU PASCAL TrackingMenu();
  // The menu (this one or a popup of it) whose item has `id` (a command,
  // or a popup's handle as WM_MEASUREITEM carries it).
  static CMenu* PASCAL FindPopupMenuFromID(CMenu* menu, UINT id);

  // Owner-drawn items, called for WM_MEASUREITEM / WM_DRAWITEM of ODT_MENU.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  // Empty unless overridden; an override sets itemWidth and itemHeight in mis for the owner-drawn
  // item.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
};
