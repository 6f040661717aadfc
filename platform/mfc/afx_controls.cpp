/*
 * Implements the control and menu wrappers: creation goes through CWnd::Create with the control's
 * window class, list view helpers pack LVITEM and LVCOLUMN structs, and OnChildNotify turns a
 * WM_DRAWITEM sent back from the parent into the virtual DrawItem. Menus use two maps from HMENU
 * to CMenu: a shared, mutex-guarded map of objects that attached a handle and own it, and a
 * per-thread map of wrappers that FromHandle makes for other handles, emptied by the framework's
 * temporary cleanup without destroying those menus. A per-thread handle records the popup being
 * tracked.
 */
#include "platform/mfc/afx_controls.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/mfc/afx_handle_maps.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

// WM_DRAWITEM comes back from the parent to the control it is about.
BOOL draw_item(UINT message, LPARAM lp, const std::function<void(LPDRAWITEMSTRUCT)>& draw, LRESULT* result) {
  // Any other message returns FALSE, so the caller passes it on to CWnd::OnChildNotify.
  if (message != WM_DRAWITEM) return FALSE;
  draw(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
  // TRUE as the result tells the sender the item was drawn.
  if (result) *result = TRUE;
  return TRUE;
}

}  // namespace

// ---- CButton, CStatic, CHeaderCtrl, CScrollBar -----------------------------------------------------

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_BUTTONA, caption, style, rect, parent, id);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (draw_item(message, lp, [this](LPDRAWITEMSTRUCT d) { DrawItem(d); }, result)) return TRUE;
  return CWnd::OnChildNotify(message, wp, lp, result);
}

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_STATICA, text, style, rect, parent, id);
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (draw_item(message, lp, [this](LPDRAWITEMSTRUCT d) { DrawItem(d); }, result)) return TRUE;
  return CWnd::OnChildNotify(message, wp, lp, result);
}

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_HEADERA, nullptr, style, rect, parent, id);
}

CImageList* CHeaderCtrl::SetImageList(CImageList* list) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr))));
}

CImageList* CHeaderCtrl::GetImageList() const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST)));
}

void CHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (draw_item(message, lp, [this](LPDRAWITEMSTRUCT d) { DrawItem(d); }, result)) return TRUE;
  return CWnd::OnChildNotify(message, wp, lp, result);
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_SCROLLBARA, nullptr, style, rect, parent, id);
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) {
  if (!info) return FALSE;
  // cbSize must be set before the call; only the fields named by mask are filled.
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}

int CScrollBar::GetScrollLimit() {
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(m_hWnd, SB_CTL, &si)) return 0;
  // The highest position the thumb can reach with a page showing: nMax 100 and nPage 10 give 100 -
  // 9 = 91; with nPage 0 the max() keeps the result at nMax.
  return si.nMax - std::max<int>(int(si.nPage) - 1, 0);
}

// ---- CListCtrl --------------------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_LISTVIEWA, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertItem(int index, LPCTSTR text) { return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0); }

int CListCtrl::InsertItem(int index, LPCTSTR text, int image) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0);
}

int CListCtrl::InsertItem(UINT mask, int index, LPCTSTR text, UINT state, UINT state_mask, int image, LPARAM param) {
  LVITEM item{};
  item.mask = mask;
  item.iItem = index;
  item.pszText = const_cast<LPSTR>(text);
  item.state = state;
  item.stateMask = state_mask;
  item.iImage = image;
  item.lParam = param;
  return InsertItem(&item);
}

BOOL CListCtrl::SetItem(int index, int subitem, UINT mask, LPCTSTR text, int image, UINT state, UINT state_mask,
                        LPARAM param) {
  LVITEM item{};
  item.mask = mask;
  item.iItem = index;
  item.iSubItem = subitem;
  item.pszText = const_cast<LPSTR>(text);
  item.iImage = image;
  item.state = state;
  item.stateMask = state_mask;
  item.lParam = param;
  return SetItem(&item);
}

BOOL CListCtrl::SetItemText(int index, int subitem, LPCTSTR text) {
  LVITEM item{};
  item.iSubItem = subitem;
  item.pszText = const_cast<LPSTR>(text);
  // LVM_SETITEMTEXT takes the row in wParam and reads only iSubItem and pszText from the struct,
  // so no mask is needed.
  return BOOL(SendMessage(LVM_SETITEMTEXTA, WPARAM(index), reinterpret_cast<LPARAM>(&item)));
}

int CListCtrl::GetItemText(int index, int subitem, LPTSTR out, int size) const {
  LVITEM item{};
  item.iSubItem = subitem;
  item.pszText = out;
  item.cchTextMax = size;
  return int(SendMessage(LVM_GETITEMTEXTA, WPARAM(index), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int index, int subitem) const {
  // Grows the buffer until the text fits.
  for (int size = 256;; size *= 4) {
    CString text;
    int n = GetItemText(index, subitem, text.GetBuffer(size), size);
    text.ReleaseBuffer(n);
    // A result of size - 1 means the text may have been cut off, so the loop retries with four
    // times the room. A 300-character text returns 255 at size 256, then 300 at size 1024, which
    // is returned. After the read at 4194304, the first size above 1 << 20, the text is returned
    // as read.
    if (n < size - 1 || size > (1 << 20)) return text;
  }
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  return SetItem(index, 0, LVIF_PARAM, nullptr, 0, 0, 0, LPARAM(data));
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  return GetItem(&item) ? DWORD_PTR(item.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEM item{};
  item.state = state;
  item.stateMask = mask;
  // Only the bits in stateMask change; index -1 applies the change to every item.
  return SetItemState(index, &item);
}

BOOL CListCtrl::GetCheck(int index) const {
  // The state image index sits in bits 12-15, and checkboxes use 1 for unchecked and 2 for
  // checked: 2 gives 1 > 0, TRUE, and 1 gives 0, FALSE.
  return BOOL(((GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) - 1) > 0 ? TRUE : FALSE);
}

BOOL CListCtrl::SetCheck(int index, BOOL check) {
  // Writes image 2 or 1 into the state image bits only, leaving the selection and focus bits
  // alone.
  return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int first = GetNextItem(-1, LVNI_SELECTED);
  // Stored as index + 1 so that item 0 gives a non-null position.
  return first < 0 ? nullptr : reinterpret_cast<POSITION>(intptr_t(first) + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& position) const {
  int current = int(reinterpret_cast<intptr_t>(position)) - 1;
  int next = GetNextItem(current, LVNI_SELECTED);
  position = next < 0 ? nullptr : reinterpret_cast<POSITION>(intptr_t(next) + 1);
  // Returns the item the position pointed to and advances it. With items 2 and 5 selected, the
  // first position is 3; the first call returns 2 and sets it to 6, and the second returns 5 and
  // sets it to null.
  return current;
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  // LVM_GETITEMRECT reads which part to measure (LVIR_BOUNDS, LVIR_ICON, ...) from rect->left and
  // overwrites the rect with the result.
  rect->left = LONG(code);
  return BOOL(SendMessage(LVM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int index, int subitem, int area, CRect& rect) const {
  rect.left = area;
  // LVM_GETSUBITEMRECT takes the subitem in top and the area code in left; the rectangle replaces
  // both.
  rect.top = subitem;
  return BOOL(SendMessage(LVM_GETSUBITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(static_cast<RECT*>(&rect))));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = point;
  int item = HitTest(&info);
  if (flags) *flags = info.flags;
  return item;
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int subitem) {
  LVCOLUMN info{};
  info.mask = LVCF_TEXT | LVCF_FMT;
  info.pszText = const_cast<LPSTR>(heading);
  info.fmt = format;
  // -1 for width or subitem leaves that field out of the mask, so the column is inserted without
  // it.
  if (width != -1) {
    info.mask |= LVCF_WIDTH;
    info.cx = width;
  }
  if (subitem != -1) {
    info.mask |= LVCF_SUBITEM;
    info.iSubItem = subitem;
  }
  return InsertColumn(column, &info);
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  // Wraps the header's handle through afx_internal::temporary_control instead of creating a
  // CHeaderCtrl the caller would own.
  return afx_internal::temporary_control<CHeaderCtrl>(reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)));
}

CImageList* CListCtrl::SetImageList(CImageList* list, int type) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(LVM_SETIMAGELIST, WPARAM(type), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr))));
}

CImageList* CListCtrl::GetImageList(int type) const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, WPARAM(type))));
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (draw_item(message, lp, [this](LPDRAWITEMSTRUCT d) { DrawItem(d); }, result)) return TRUE;
  return CWnd::OnChildNotify(message, wp, lp, result);
}

// ---- CMenu -----------------------------------------------------------------------------------------------

namespace {

std::mutex& menu_lock() {
  // Allocated once and never freed, so menu destructors that run during static destruction can
  // still lock it; the map below follows the same rule.
  static auto* m = new std::mutex();
  return *m;
}

std::map<HMENU, CMenu*>& permanent_menus() {
  static auto* m = new std::map<HMENU, CMenu*>();
  return *m;
}

// Temporaries wrap menus nobody attached; they never destroy them.
std::map<HMENU, std::unique_ptr<CMenu>>& temporary_menus() {
  // Per thread, so it is read and written without menu_lock.
  thread_local std::map<HMENU, std::unique_ptr<CMenu>> t;
  return t;
}

void clear_temporary_menus() {
  // Handles are cleared before the wrappers are deleted, so ~CMenu cannot destroy a menu it never
  // owned.
  for (auto& [h, m] : temporary_menus()) m->m_hMenu = nullptr;
  temporary_menus().clear();
}

// Runs during static initialization and hooks clear_temporary_menus into the framework's temporary
// cleanup.
const bool g_menu_cleanup_registered = [] {
  afx_internal::add_temporary_cleanup(&clear_temporary_menus);
  return true;
}();

// Per-thread handle of the innermost popup being tracked; null outside tracking.
thread_local HMENU g_tracking_menu = nullptr;

}  // namespace

CMenu::~CMenu() {
  (void)g_menu_cleanup_registered;
  // Only the object registered for the handle destroys it, so FromHandle wrappers and detached
  // objects leave the menu alive.
  if (m_hMenu && FromHandlePermanent(m_hMenu) == this) DestroyMenu();
}

HMENU CMenu::GetSafeHmenu() const { return afx_internal::not_null(this) ? m_hMenu : nullptr; }

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
  std::lock_guard<std::mutex> guard(menu_lock());
  auto it = permanent_menus().find(menu);
  return it == permanent_menus().end() ? nullptr : it->second;
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  if (CMenu* p = FromHandlePermanent(menu)) return p;
  // A handle with no owner gets one wrapper per thread, reused on later calls and freed at the
  // next temporary cleanup, so callers must not keep the pointer past that.
  auto& slot = temporary_menus()[menu];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    slot->m_hMenu = menu;
  }
  return slot.get();
}

BOOL CMenu::Attach(HMENU menu) {
  if (!menu) return FALSE;
  m_hMenu = menu;
  std::lock_guard<std::mutex> guard(menu_lock());
  permanent_menus()[menu] = this;
  auto t = temporary_menus().find(menu);
  if (t != temporary_menus().end()) {
    // The thread's temporary wrapper for this handle is deleted, with its handle cleared first so
    // its destructor leaves the menu alone; a pointer FromHandle returned for it earlier now
    // points to a deleted object.
    t->second->m_hMenu = nullptr;
    temporary_menus().erase(t);
  }
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  {
    std::lock_guard<std::mutex> guard(menu_lock());
    auto it = permanent_menus().find(h);
    // Erased only if this object is the registered owner, so detaching a wrapper does not
    // unregister another object.
    if (it != permanent_menus().end() && it->second == this) permanent_menus().erase(it);
  }
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const CBitmap* bitmap) {
  return ::AppendMenuA(m_hMenu, flags | MF_BITMAP, id,
                       reinterpret_cast<LPCSTR>(bitmap ? static_cast<HBITMAP>(bitmap->m_hObject) : nullptr));
}

int CMenu::GetMenuString(UINT id, CString& out, UINT flags) const {
  // The first call, with no buffer, returns the text length; the second reads the text into n + 1
  // characters, which leaves room for the terminator. A 5-character item gives n = 5, a
  // 6-character buffer and a CString of length 5.
  int n = ::GetMenuStringA(m_hMenu, id, nullptr, 0, flags);
  n = ::GetMenuStringA(m_hMenu, id, out.GetBuffer(n + 1), n + 1, flags);
  out.ReleaseBuffer(n);
  return n;
}

BOOL CMenu::SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked, const CBitmap* checked) {
  return ::SetMenuItemBitmaps(m_hMenu, position, flags,
                              unchecked ? static_cast<HBITMAP>(unchecked->m_hObject) : nullptr,
                              checked ? static_cast<HBITMAP>(checked->m_hObject) : nullptr);
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT) {
  return TrackPopupMenuEx(flags, x, y, wnd, nullptr);
}

BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* wnd, LPTPMPARAMS params) {
  HMENU outer = g_tracking_menu;
  // Saved and restored around the call, so when a popup tracked from inside another closes,
  // TrackingMenu() again gives the outer one.
  g_tracking_menu = m_hMenu;
  BOOL r = ::TrackPopupMenuEx(m_hMenu, flags, x, y, wnd ? wnd->m_hWnd : nullptr, params);
  g_tracking_menu = outer;
  return r;
}

HMENU CMenu::TrackingMenu() { return g_tracking_menu; }

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

CMenu* CMenu::FindPopupMenuFromID(CMenu* menu, UINT id) {
  if (!menu || !menu->m_hMenu) return nullptr;
  int count = ::GetMenuItemCount(menu->m_hMenu);
  for (int i = 0; i < count; ++i) {
    HMENU sub = ::GetSubMenu(menu->m_hMenu, i);
    if (sub) {
      // A popup item is matched by the low 32 bits of its handle, the form WM_MEASUREITEM carries;
      // the menu holding the item is returned, not the popup.
      if (UINT(reinterpret_cast<uintptr_t>(sub)) == id) return menu;
      // Depth-first: a popup's own items are searched before the next item of this menu, and
      // FromHandle may create per-thread wrappers for popups no object owns.
      if (CMenu* found = FindPopupMenuFromID(FromHandle(sub), id)) return found;
    } else if (::GetMenuItemID(menu->m_hMenu, i) == id) {
      return menu;
    }
  }
  return nullptr;
}

// Empty by default; subclasses that draw their own menu items override both.
void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}
