// CTreeCtrl: the framework's class over the tree view ("SysTreeView32").
// Each call is the control's message.
#pragma once
#include "platform/gui/tree_view.h"
#include "platform/mfc/afx_imagelist.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_types.h"
#include "platform/mfc/afx_wnd.h"

// Each member sends one tree-view message to m_hWnd, so every call needs the control to exist
// first, via Create or by subclassing. Items are named by HTREEITEM handles that the control hands
// out.
class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // ---- Items ----
  HTREEITEM InsertItem(LPTVINSERTSTRUCT insert) {
    // Returns null if the control refuses the insert. The handle it returns names the item in
    // every later call.
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(insert)));
  }
  HTREEITEM InsertItem(UINT mask, LPCTSTR text, int image, int selected_image, UINT state, UINT state_mask,
                       LPARAM param, HTREEITEM parent, HTREEITEM after);
  HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
    // Only TVIF_TEXT is set, so the image, state and param arguments of 0 are ignored by the
    // control.
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
  }
  HTREEITEM InsertItem(LPCTSTR text, int image, int selected_image, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selected_image, 0, 0, 0, parent, after);
  }
  // Deleting an item also deletes its whole subtree.
  BOOL DeleteItem(HTREEITEM item) { return BOOL(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
  // TVI_ROOT stands for the invisible root, so deleting it removes every item in one message.
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  // `code` is a TVE_ action such as expand, collapse or toggle. The call applies to this one item,
  // not to its children.
  BOOL Expand(HTREEITEM item, UINT code) { return BOOL(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item))); }
  BOOL GetItem(TVITEM* item) const { return BOOL(SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItem(TVITEM* item) { return BOOL(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCTSTR text);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selected_image) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selected_image);
  UINT GetItemState(HTREEITEM item, UINT mask) const {
    // The item goes in wParam and the mask in lParam; only state bits within `mask` are returned.
    return UINT(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), LPARAM(mask)));
  }
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  // Check boxes (TVS_CHECKBOXES): state image 2 is checked.
  BOOL GetCheck(HTREEITEM item) const { return ((GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) - 1) != 0; }
  BOOL SetCheck(HTREEITEM item, BOOL check = TRUE) {
    // INDEXTOSTATEIMAGEMASK shifts the image index into bits 12 to 15, so TRUE stores index 2 and
    // FALSE stores index 1. GetCheck shifts right by 12 and subtracts one, so index 1 gives FALSE
    // and index 2 gives TRUE.
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
  }
  BOOL ItemHasChildren(HTREEITEM item) const;
  UINT GetCount() const { return UINT(SendMessage(TVM_GETCOUNT)); }

  // ---- Navigation ----
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    // Returns null when no item stands in the requested relation, for example GetChildItem on a
    // leaf or GetNextSiblingItem on a last child.
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  // TVGN_ROOT ignores the item argument, so null is passed; the result is the first top-level
  // item.
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
  // The caret item is the selected one; this returns null when nothing is selected.
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  BOOL SelectItem(HTREEITEM item) { return BOOL(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item))); }
  // Scrolls so that `item` becomes the topmost visible row; the selection does not change.
  BOOL SelectSetFirstVisible(HTREEITEM item) {
    return BOOL(SendMessage(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(item)));
  }
  // Expands collapsed ancestors as needed and scrolls the item into view.
  BOOL EnsureVisible(HTREEITEM item) { return BOOL(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item))); }

  // ---- Geometry and look ----
  HTREEITEM HitTest(TVHITTESTINFO* info) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL text_only) const;
  // Counts the rows that fit fully in the client area, not the number of items.
  UINT GetVisibleCount() const { return UINT(SendMessage(TVM_GETVISIBLECOUNT)); }
  SHORT GetItemHeight() const { return SHORT(SendMessage(TVM_GETITEMHEIGHT)); }
  // The height travels as a 16-bit WORD in wParam; the previous height is returned.
  SHORT SetItemHeight(SHORT height) { return SHORT(SendMessage(TVM_SETITEMHEIGHT, WPARAM(WORD(height)))); }
  UINT GetIndent() const { return UINT(SendMessage(TVM_GETINDENT)); }
  void SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }
  CImageList* SetImageList(CImageList* list, int type);
  CImageList* GetImageList(int type) const;
  // Returns the previous background colour, so the caller can restore it later.
  COLORREF SetBkColor(COLORREF c) { return COLORREF(SendMessage(TVM_SETBKCOLOR, 0, LPARAM(c))); }
  COLORREF GetBkColor() const { return COLORREF(SendMessage(TVM_GETBKCOLOR)); }
  COLORREF SetTextColor(COLORREF c) { return COLORREF(SendMessage(TVM_SETTEXTCOLOR, 0, LPARAM(c))); }
  COLORREF GetTextColor() const { return COLORREF(SendMessage(TVM_GETTEXTCOLOR)); }
};
