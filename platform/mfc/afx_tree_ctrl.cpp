/*
 * Implements the tree control's out-of-line calls. Each one fills a TVITEM or TVINSERTSTRUCT and
 * passes it by pointer through the inline GetItem, SetItem, InsertItem and HitTest message
 * wrappers in the header. item_of stamps the item handle and the TVIF_HANDLE flag, so every get or
 * set names the item; the caller then adds its own fields and buffers. Getters that ignore the
 * control's return value start from zeroed structures, so a failed call yields empty text or zero
 * data.
 */
#include "platform/mfc/afx_tree_ctrl.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_TREEVIEWA, nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selected_image, UINT state, UINT state_mask,
                                LPARAM param, HTREEITEM parent, HTREEITEM after) {
  // Zeroed first, so any field whose TVIF_ flag is absent from `mask` is left at zero; the control
  // reads only the fields that `mask` names.
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = mask;
  // The cast only satisfies the struct's non-const field; an insert reads the text and does not
  // write it.
  insert.item.pszText = const_cast<LPSTR>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selected_image;
  insert.item.state = state;
  insert.item.stateMask = state_mask;
  insert.item.lParam = param;
  return InsertItem(&insert);
}

namespace {

TVITEM item_of(HTREEITEM item, UINT mask) {
  TVITEM it{};
  // TVIF_HANDLE is always added so the control uses hItem to find the item; without it a get or
  // set would not know which item is meant.
  it.mask = TVIF_HANDLE | mask;
  it.hItem = item;
  return it;
}

}  // namespace

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Zero-filled so that a failed GetItem, whose result is ignored, returns an empty string rather
  // than stack garbage.
  char text[1024] = {};
  TVITEM it = item_of(item, TVIF_TEXT);
  it.pszText = text;
  // The count includes the terminator. Text longer than 1023 characters comes back cut to fit the
  // buffer.
  it.cchTextMax = int(sizeof text);
  GetItem(&it);
  return CString(text);
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEM it = item_of(item, TVIF_TEXT);
  it.pszText = const_cast<LPSTR>(text);
  return SetItem(&it);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selected_image) const {
  TVITEM it = item_of(item, TVIF_IMAGE | TVIF_SELECTEDIMAGE);
  // On failure, `image` and `selected_image` are left exactly as the caller passed them.
  if (!GetItem(&it)) return FALSE;
  image = it.iImage;
  selected_image = it.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selected_image) {
  TVITEM it = item_of(item, TVIF_IMAGE | TVIF_SELECTEDIMAGE);
  it.iImage = image;
  it.iSelectedImage = selected_image;
  return SetItem(&it);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEM it = item_of(item, TVIF_STATE);
  it.state = state;
  // Only the state bits set in `mask` change. For example, mask TVIS_BOLD with state 0 clears bold
  // and leaves selection and expansion alone.
  it.stateMask = mask;
  return SetItem(&it);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM it = item_of(item, TVIF_PARAM);
  // The return value is ignored; because `it` was zeroed, a bad item reads back as 0.
  GetItem(&it);
  return DWORD_PTR(it.lParam);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEM it = item_of(item, TVIF_PARAM);
  it.lParam = LPARAM(data);
  return SetItem(&it);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEM it = item_of(item, TVIF_CHILDREN);
  // True only when the query succeeds and the child count it reports is non-zero.
  return GetItem(&it) && it.cChildren != 0;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  TVHITTESTINFO info{point, 0, nullptr};
  HTREEITEM item = HitTest(&info);
  // `flags` is optional; the TVHT_ hit flags are copied out only when a pointer is given.
  if (flags) *flags = info.flags;
  return item;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL text_only) const {
  if (!rect) return FALSE;
  // TVM_GETITEMRECT takes the item handle in the first bytes of the RECT on input and overwrites
  // them with the rectangle on output, so the handle is copied into the caller's rect before
  // sending.
  std::memcpy(rect, &item, sizeof item);
  return BOOL(SendMessage(TVM_GETITEMRECT, WPARAM(text_only), reinterpret_cast<LPARAM>(rect)));
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int type) {
  // A null `list` sends a null handle, which detaches that type's list. The returned object wraps
  // whichever list was set before this call.
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(TVM_SETIMAGELIST, WPARAM(type), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr))));
}

CImageList* CTreeCtrl::GetImageList(int type) const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, WPARAM(type))));
}
