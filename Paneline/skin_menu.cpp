/*
 * Wraps a Win32 menu so that every item is owner-drawn: each item gets a CSkinMenuItemData record
 * whose address is stored as the item's data, and m_MenuItemList keeps those records in the menu's
 * position order. SynchronizeMenu rebuilds that list from the live menu on load, before a popup
 * opens, and whenever the record count and item count differ; the add, change and remove methods
 * otherwise keep the list in step themselves. Methods given a command id first find the holding
 * menu through FindMenuOption, then repeat the call there by position. Icons come from a static
 * list of shared icon sets that the records reference-count, and measuring and drawing go through
 * the member-function pointers of one static active theme.
 */
#include "Paneline/skin_menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "Paneline/menu_theme.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_menu_hook.h"
#include "platform/base/clock.h"

// Registers both classes for MFC run-time type checks, which DYNAMIC_DOWNCAST in skin_menu_of and
// FindKeyboardShortcut relies on.
IMPLEMENT_DYNAMIC(CSkinMenuItemData, CObject)
IMPLEMENT_DYNAMIC(CSkinMenu, CMenu)

namespace {

// The default title font shared by every menu: 16 units high, bold Arial. SetMenuTitleFont
// replaces it for all menus at once.
LOGFONT title_font() {
  LOGFONT lf{};
  lf.lfHeight = 16;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

// Only a handle whose permanent MFC wrapper is a CSkinMenu yields a menu. Null, unwrapped handles
// and temporary wrappers all give null, so every recursive search below skips sub-menus that are
// not skinned.
CSkinMenu* skin_menu_of(HMENU menu) {
  return menu ? DYNAMIC_DOWNCAST(CSkinMenu, CMenu::FromHandlePermanent(menu)) : nullptr;
}

// Popup items are keyed by their sub-menu handle turned into a number, and their records store
// this key in m_nID.
UINT_PTR as_id(HMENU menu) { return reinterpret_cast<UINT_PTR>(menu); }

// The state bits of an item as GetMenuState gives them (a popup's high byte
// holds its item count, which is not a flag).
UINT state_of(HMENU menu, UINT position) {
  // A position with no item gives UINT(-1), which skips the masking so callers can still test for
  // it.
  UINT state = ::GetMenuState(menu, position, MF_BYPOSITION);
  if (state != UINT(-1) && (state & MF_POPUP)) state &= 0xFF;
  return state;
}

// The command of the item at `position`: a popup's is its sub-menu handle.
UINT command_at(HMENU menu, int position) {
  // The handle is narrowed to UINT, the same form AppendODMenu and the records use, so comparisons
  // with record ids line up.
  HMENU sub = ::GetSubMenu(menu, position);
  return sub ? UINT(as_id(sub)) : ::GetMenuItemID(menu, position);
}

CString menu_string(HMENU menu, UINT position) {
  // Labels longer than the buffer are cut short. Owner-drawn items have no system string, so they
  // give an empty one.
  char buf[1024] = {};
  ::GetMenuStringA(menu, position, buf, sizeof buf, MF_BYPOSITION);
  return CString(buf);
}

}  // namespace

// These statics are shared by every CSkinMenu: the title font, the drawing switches, the active
// theme and the shared icon list, which is created on first use.
LOGFONT CSkinMenu::m_MenuTitleFont = title_font();
BOOL CSkinMenu::m_bEnableXpBlending = TRUE;
BOOL CSkinMenu::m_bNewMenuBorderAllMenu = TRUE;
BOOL CSkinMenu::m_bSelectDisable = TRUE;
DWORD CSkinMenu::m_dwLastActiveItem = 0;
CMenuTheme* CSkinMenu::m_pActMenuDrawing = nullptr;
CTypedPtrList<CPtrList, CSkinMenuIcons*>* CSkinMenu::m_pSharedMenuIcons = nullptr;

// ---- Item records --------------------------------------------------------------------------------

CSkinMenuItemData::~CSkinMenuItemData() { SetIcons(nullptr); }

// The new set is referenced before the old one is released, so assigning a set the record already
// holds cannot drop its count to zero in between. Null only releases.
void CSkinMenuItemData::SetIcons(CSkinMenuIcons* icons) {
  if (icons) icons->AddRef();
  if (m_pMenuIcon) m_pMenuIcon->Release();
  m_pMenuIcon = icons;
}

// ---- Construction and loading --------------------------------------------------------------------

CSkinMenu::CSkinMenu(HMENU parent)
    : m_crTextColor(::GetSysColor(COLOR_WINDOWTEXT)), m_pSkinManager(&CSkinManager::instance()), m_hParentMenu(parent) {
  // Each new menu selects this mode's theme again, and because the active theme is static the
  // choice applies to all menus.
  SetMenuDrawMode(8);
}

// Destruction goes through DestroyMenu, which also deletes the owned sub-menu objects and the item
// records.
CSkinMenu::~CSkinMenu() { DestroyMenu(); }

BOOL CSkinMenu::LoadMenuA(int id) { return LoadMenuA(MAKEINTRESOURCE(id)); }

BOOL CSkinMenu::LoadMenuA(LPCSTR name) {
  // The resource is looked up in whichever module MFC finds it in. A menu that fails to load
  // returns FALSE without attaching anything.
  HMENU menu = ::LoadMenuA(AfxFindResourceHandle(name, RT_MENU), name);
  return menu ? LoadMenuA(menu) : FALSE;
}

BOOL CSkinMenu::LoadMenuA(HMENU menu) {
  // Attaching makes this object the handle's permanent wrapper, which is what lets skin_menu_of
  // find it later.
  if (!::IsMenu(menu) || !Attach(menu)) return FALSE;
  m_bIsPopupMenu = FALSE;
  int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    HMENU sub = ::GetSubMenu(menu, i);
    if (!sub) continue;
    // Each sub-menu gets its own skinned object with this menu as its parent. Its handle goes into
    // m_SubMenus so DestroyMenu can find and delete that object again.
    auto* popup = new CSkinMenu(m_hMenu);
    m_SubMenus.Add(sub);
    popup->LoadMenuA(sub);
    // This is set after the recursive load, because LoadMenuA itself marks the menu as not being a
    // popup.
    popup->m_bIsPopupMenu = TRUE;
  }
  // Once the sub-menus exist, this makes every item owner-drawn and builds the record list.
  SynchronizeMenu();
  return TRUE;
}

BOOL CSkinMenu::DestroyMenu() {
  // Sub-menu objects are found again through their handles, and a handle without a skinned wrapper
  // is skipped.
  for (INT_PTR i = m_SubMenus.GetUpperBound(); i >= 0; --i) delete skin_menu_of(m_SubMenus[i]);
  m_SubMenus.RemoveAll();
  // The records belong to this menu and are deleted along with it.
  for (INT_PTR i = 0; i < m_MenuItemList.GetSize(); ++i) delete GetRecord(i);
  m_MenuItemList.RemoveAll();
  // Check-mark images shared from a parent belong to that parent and are left alone.
  if (!m_checkmapsshare) delete m_checkmaps;
  m_checkmaps = nullptr;
  return CMenu::DestroyMenu();
}

// ---- Owner-drawn items ---------------------------------------------------------------------------

BOOL CSkinMenu::AppendMenuA(UINT flags, UINT id, LPCSTR text, int iconId) {
  return AppendODMenu(text, flags, id, iconId);
}
BOOL CSkinMenu::AppendMenuA(UINT flags, UINT id, LPCSTR text, CImageList* list, int index) {
  return AppendODMenu(text, flags, id, list, index);
}
BOOL CSkinMenu::AppendMenuA(UINT flags, UINT id, LPCSTR text, CBitmap* bitmap) {
  return AppendODMenu(text, flags, id, bitmap);
}
BOOL CSkinMenu::InsertMenuA(UINT position, UINT flags, UINT id, LPCSTR text, int iconId) {
  return InsertODMenu(position, text, flags, id, iconId);
}
BOOL CSkinMenu::InsertMenuA(UINT position, UINT flags, UINT id, LPCSTR text, CImageList* list, int index) {
  return InsertODMenu(position, text, flags, id, list, index);
}
BOOL CSkinMenu::InsertMenuA(UINT position, UINT flags, UINT id, LPCSTR text, CBitmap* bitmap) {
  return InsertODMenu(position, text, flags, id, bitmap);
}

// The appending form by number takes no icon (no image list to take it from).
BOOL CSkinMenu::AppendODMenu(LPCSTR text, UINT flags, UINT id, int iconId) {
  return AppendODMenu(text, flags, id, static_cast<CImageList*>(nullptr), iconId);
}

BOOL CSkinMenu::AppendODMenu(LPCSTR text, UINT flags, UINT id, CBitmap* bitmap) {
  int index = -1;
  // The caller holds a reference for the whole call, so the set stays alive while the record takes
  // its own reference through SetIcons.
  CSkinMenuIcons* icons = GetMenuIcon(index, bitmap);
  if (icons) icons->AddRef();
  BOOL ok = AppendODMenu(text, flags, id, icons, index);
  if (icons) icons->Release();
  return ok;
}

BOOL CSkinMenu::AppendODMenu(LPCSTR text, UINT flags, UINT id, CImageList* list, int listIndex) {
  int index = -1;
  CSkinMenuIcons* icons = GetMenuIcon(index, id, list, listIndex);
  if (icons) icons->AddRef();
  BOOL ok = AppendODMenu(text, flags, id, icons, index);
  if (icons) icons->Release();
  return ok;
}

BOOL CSkinMenu::AppendODMenu(LPCSTR text, UINT flags, UINT id, CSkinMenuIcons* icons, int index) {
  // Command 0 always becomes an owner-drawn separator, and only the by-position bit of the
  // caller's flags is kept.
  if (id == 0) flags = MF_OWNERDRAW | MF_SEPARATOR | (flags & MF_BYPOSITION);
  else flags |= MF_OWNERDRAW;
  // A sub-menu appended as a popup is re-parented to this menu and takes over its colours and
  // manager. SetMenuStyles ignores zero values, so colours this menu never set do not overwrite
  // the sub-menu's.
  if (flags & MF_POPUP) {
    if (CSkinMenu* sub = skin_menu_of(reinterpret_cast<HMENU>(UINT_PTR(id)))) {
      sub->m_hParentMenu = m_hMenu;
      sub->SetMenuStyles(m_crMixedBackground, m_bFilterMixedBackground, m_crTextColor, m_crSelectColor,
                         m_crSelectFrameColor, m_crMenuBarColor, m_pSkinManager);
    }
  }
  // The record is built before the system item so that its address can be stored as the item's
  // data.
  auto* record = new CSkinMenuItemData();
  record->SetString(text);
  record->SetIcons(icons);
  record->m_nFlags = flags;
  record->m_nID = id;
  // Only a valid image index sets the icon offset and widens the menu's icon size. With index -1
  // the record gets no icon offset here.
  if (icons && index >= 0) {
    record->m_nMenuIconOffset = index;
    GrowIconSize(icons);
  }
  m_MenuItemList.Add(record);
  // A failed append leaves no record behind: the records stay in step.
  if (!::AppendMenuA(m_hMenu, flags & ~UINT(MF_OWNERDRAW), id, text)) {
    DropRecord(record);
    return FALSE;
  }
  // The new item is the last one, so its position is count - 1. Modifying it with MF_OWNERDRAW
  // stores the record's address as the item data, which CheckMenuItemData later matches.
  return ::ModifyMenuA(m_hMenu, UINT(::GetMenuItemCount(m_hMenu) - 1), flags | MF_BYPOSITION, id,
                       reinterpret_cast<LPCSTR>(record));
}

// Unlike the appending form, this one resolves iconId through IconForCommand, so a toolbar or
// bitmap resource with that number can supply the icon.
BOOL CSkinMenu::InsertODMenu(UINT position, LPCSTR text, UINT flags, UINT id, int iconId) {
  CSkinMenuIcons* icons = nullptr;
  int index = -1;
  if (iconId >= 0) IconForCommand(id, iconId, &icons, &index);
  if (icons) icons->AddRef();
  BOOL ok = InsertODMenu(position, text, flags, id, icons, index);
  if (icons) icons->Release();
  return ok;
}

BOOL CSkinMenu::InsertODMenu(UINT position, LPCSTR text, UINT flags, UINT id, CBitmap* bitmap) {
  int index = -1;
  CSkinMenuIcons* icons = GetMenuIcon(index, bitmap);
  if (icons) icons->AddRef();
  BOOL ok = InsertODMenu(position, text, flags, id, icons, index);
  if (icons) icons->Release();
  return ok;
}

BOOL CSkinMenu::InsertODMenu(UINT position, LPCSTR text, UINT flags, UINT id, CImageList* list, int listIndex) {
  int index = -1;
  CSkinMenuIcons* icons = GetMenuIcon(index, id, list, listIndex);
  if (icons) icons->AddRef();
  BOOL ok = InsertODMenu(position, text, flags, id, icons, index);
  if (icons) icons->Release();
  return ok;
}

BOOL CSkinMenu::InsertODMenu(UINT position, LPCSTR text, UINT flags, UINT id, CSkinMenuIcons* icons, int index) {
  // For a command, the holding menu and position are looked up (possibly in a sub-menu) and the
  // call repeats there by position.
  if (!(flags & MF_BYPOSITION)) {
    int at = -1;
    CSkinMenu* holder = FindMenuOption(int(position), at);
    if (!holder) return FALSE;
    return holder->InsertODMenu(UINT(at), text, flags | MF_BYPOSITION, id, icons, index);
  }
  // For a separator, every caller flag except MF_BYPOSITION is dropped.
  if (id == 0) flags = MF_OWNERDRAW | MF_SEPARATOR | MF_BYPOSITION;
  else flags |= MF_OWNERDRAW;
  if (flags & MF_POPUP)
    if (CSkinMenu* sub = skin_menu_of(reinterpret_cast<HMENU>(UINT_PTR(id)))) sub->m_hParentMenu = m_hMenu;
  // The record list must be in step before the record is inserted at the same index as the system
  // item.
  if (m_MenuItemList.GetSize() != ::GetMenuItemCount(m_hMenu)) SynchronizeMenu();
  int count = ::GetMenuItemCount(m_hMenu);
  // Out-of-range positions append. With 5 items, position 9 or -1 becomes 5.
  if (int(position) == -1 || int(position) > count) position = UINT(count);
  auto* record = new CSkinMenuItemData();
  record->SetString(text);
  record->SetIcons(icons);
  record->m_nFlags = flags;
  record->m_nID = id;
  if (icons && index >= 0) {
    record->m_nMenuIconOffset = index;
    GrowIconSize(icons);
  }
  // The record goes into the list at the item's position, so record index and menu position stay
  // equal.
  m_MenuItemList.InsertAt(INT_PTR(position), record);
  if (!::InsertMenuA(m_hMenu, position, flags & ~UINT(MF_OWNERDRAW), id, text)) {
    DropRecord(record);
    return FALSE;
  }
  return ::ModifyMenuA(m_hMenu, position, flags | MF_BYPOSITION, id, reinterpret_cast<LPCSTR>(record));
}

CSkinMenu* CSkinMenu::AppendODPopupMenu(LPCSTR text) {
  // The new popup shares this menu's check-mark images, and the share flag stops its DestroyMenu
  // from deleting them.
  auto* popup = new CSkinMenu(m_hMenu);
  popup->m_checkmaps = m_checkmaps;
  popup->m_checkmapsshare = TRUE;
  popup->m_selectcheck = m_selectcheck;
  popup->m_unselectcheck = m_unselectcheck;
  // The popup is listed as owned only when creating and appending both succeed. Otherwise the
  // object is deleted and null is returned.
  if (popup->CreatePopupMenu() && AppendODMenu(text, MF_POPUP, UINT(as_id(popup->m_hMenu)), -1)) {
    m_SubMenus.Add(popup->m_hMenu);
    return popup;
  }
  delete popup;
  return nullptr;
}

// Builds a record and rewrites the item at `position` in place. The caller takes ownership of the
// record, which is returned even when the rewrite fails and the error box is shown.
CSkinMenuItemData* CSkinMenu::NewODMenu(UINT position, UINT flags, UINT id, LPCSTR text) {
  auto* record = new CSkinMenuItemData();
  record->m_nFlags = flags;
  record->m_nID = id;
  record->SetString(text);
  if (flags & MF_POPUP)
    if (CSkinMenu* sub = skin_menu_of(reinterpret_cast<HMENU>(UINT_PTR(id)))) sub->m_hParentMenu = m_hMenu;
  // The payload depends on the kind of item: owner-drawn items carry the record's address,
  // separators carry nothing, plain items carry the record's copy of the text, and bitmap items
  // carry the text pointer as given.
  LPCSTR item = text;
  if (flags & MF_OWNERDRAW) item = reinterpret_cast<LPCSTR>(record);
  else if (flags & MF_SEPARATOR) item = nullptr;
  else if (!(flags & MF_BITMAP)) item = record->GetString();
  if (!::ModifyMenuA(m_hMenu, position, flags, id, item)) ShowLastErrorBox();
  return record;
}

BOOL CSkinMenu::MakeOwnerDrawn(UINT position, CSkinMenuItemData* record) {
  // Keeps the item's live state bits, such as checked or grayed, and takes its kind bits from the
  // record. It then turns the item owner-drawn with the record's address as its data.
  UINT state = state_of(m_hMenu, position) &
               ~UINT(MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_POPUP | MF_MENUBREAK | MF_MENUBARBREAK);
  UINT kind = record->m_nFlags & (MF_SEPARATOR | MF_POPUP | MF_MENUBREAK | MF_MENUBARBREAK);
  return ::ModifyMenuA(m_hMenu, position, MF_BYPOSITION | MF_OWNERDRAW | state | kind, record->m_nID,
                       reinterpret_cast<LPCSTR>(record));
}

// Only the first list entry for the record is removed, and the record is deleted even when it is
// not in the list.
void CSkinMenu::DropRecord(CSkinMenuItemData* record) {
  for (INT_PTR i = 0; i < m_MenuItemList.GetSize(); ++i)
    if (m_MenuItemList[i] == record) {
      m_MenuItemList.RemoveAt(i);
      break;
    }
  delete record;
}

// Bounds-checked: positions outside the list give null instead of reading past it.
CSkinMenuItemData* CSkinMenu::RecordAt(int position) const {
  if (position < 0 || position >= m_MenuItemList.GetSize()) return nullptr;
  return GetRecord(position);
}

// ---- Changing items ------------------------------------------------------------------------------

BOOL CSkinMenu::ModifyODMenu(UINT position, UINT flags, UINT id, LPCSTR text) {
  if (!(flags & MF_BYPOSITION)) {
    int at = -1;
    CSkinMenu* holder = FindMenuOption(int(position), at);
    return holder ? holder->ModifyODMenu(UINT(at), flags | MF_BYPOSITION, id, text) : FALSE;
  }
  // The record is found from the command at the position before the position is changed. A popup's
  // command is its sub-menu handle.
  CSkinMenuItemData* record = FindMenuItem(command_at(m_hMenu, int(position)));
  BOOL result = ::ModifyMenuA(m_hMenu, position, flags, id, text);
  if (flags & MF_POPUP)
    if (CSkinMenu* sub = skin_menu_of(reinterpret_cast<HMENU>(UINT_PTR(id)))) sub->m_hParentMenu = m_hMenu;
  if (record && result) {
    record->m_nID = id;
    record->m_nFlags = (flags & ~UINT(MF_BITMAP)) | MF_OWNERDRAW | MF_BYPOSITION;
    // The label is read back from the system item that was just changed, so the record holds the
    // text the system actually took.
    record->SetString(menu_string(m_hMenu, position));
    // The plain ModifyMenuA above replaced the owner-drawn form, so the item is turned owner-drawn
    // again.
    MakeOwnerDrawn(position, record);
  }
  return result;
}

BOOL CSkinMenu::ModifyODMenu(UINT position, UINT flags, UINT id, const CBitmap* bitmap) {
  if (!(flags & MF_BYPOSITION)) {
    int at = -1;
    CSkinMenu* holder = FindMenuOption(int(position), at);
    return holder ? holder->ModifyODMenu(UINT(at), flags | MF_BYPOSITION, id, bitmap) : FALSE;
  }
  CSkinMenuItemData* record = FindMenuItem(command_at(m_hMenu, int(position)));
  // A null bitmap is passed on as a null handle.
  BOOL result = ::ModifyMenuA(m_hMenu, position, flags | MF_BITMAP, id,
                              reinterpret_cast<LPCSTR>(bitmap ? static_cast<HBITMAP>(bitmap->m_hObject) : nullptr));
  if (record && result) {
    record->m_nID = id;
    record->m_nFlags = (flags & ~UINT(MF_BITMAP)) | MF_OWNERDRAW | MF_BYPOSITION;
    // The record keeps no text, because the item shows a picture.
    record->SetString("");
    MakeOwnerDrawn(position, record);
  }
  return result;
}

// Icon sizes only grow: the menu's icon cell becomes the largest width and height of any set
// added. A set that reports no size changes nothing.
void CSkinMenu::GrowIconSize(CSkinMenuIcons* icons) {
  int cx = 0, cy = 0;
  if (!icons || !icons->GetIconSize(&cx, &cy)) return;
  m_iconX = std::max(m_iconX, cx);
  m_iconY = std::max(m_iconY, cy);
}

// A command found in the toolbar resource takes its icon from the shared toolbar set, at that
// set's own index for the command. Otherwise iconId is treated as a bitmap resource and added to
// the shared bitmaps.
BOOL CSkinMenu::IconForCommand(UINT id, int iconId, CSkinMenuIcons** icons, int* index) {
  int image = -1;
  *icons = nullptr;
  *index = -1;
  if (LoadFromToolBar(id, UINT(iconId), image)) {
    *icons = GetToolbarIcons(UINT(iconId));
    if (*icons) *index = (*icons)->FindIndex(id);
  } else {
    *icons = GetMenuIcon(*index, iconId);
  }
  return *icons != nullptr;
}

// Every place that holds command `id` (this menu and the skinned menus below
// it) gets the text, when given, and the icon; a command found nowhere
// changes nothing.
BOOL CSkinMenu::UpdateCommandPlaces(LPCSTR text, UINT id, CSkinMenuIcons* icons, int index) {
  // These lists record each place already handled, so FindAnotherMenuOption returns the next place
  // each round instead of the same one.
  CArray<CSkinMenu*, CSkinMenu*> menus;
  CArray<int, int&> positions;
  int at = -1;
  CSkinMenu* place = FindMenuOption(int(id), at);
  if (!place) return FALSE;
  BOOL ok = TRUE;
  CSkinMenuItemData* last = nullptr;
  while (place) {
    menus.Add(place);
    positions.Add(at);
    CSkinMenuItemData* record = place->RecordAt(at);
    // The record at the found position is used when it carries the command; otherwise a search by
    // command takes over.
    if (!record || record->m_nID != id) record = place->FindMenuItem(id);
    if (record) {
      bool renamed = text && record->m_szMenuText != text;
      if (renamed) record->SetString(text);
      record->SetIcons(icons);
      record->m_nMenuIconOffset = icons ? index : -1;
      if (icons) place->GrowIconSize(icons);
      // Records lose the by-position bit here because the final ModifyMenuA addresses the item by
      // command.
      record->m_nFlags = (record->m_nFlags & ~UINT(MF_BYPOSITION)) | MF_OWNERDRAW;
      record->m_nID = id;
      // Only a changed label is written to the system item, first as a string and then back to
      // owner-drawn. An icon change alone needs no system call.
      if (renamed) {
        UINT state = state_of(place->m_hMenu, UINT(at)) & ~UINT(MF_OWNERDRAW | MF_BITMAP | MF_SEPARATOR);
        if (!::ModifyMenuA(place->m_hMenu, UINT(at), MF_BYPOSITION | MF_STRING | state, id, text) ||
            !place->MakeOwnerDrawn(UINT(at), record))
          ok = FALSE;
      }
      last = record;
    }
    place = FindAnotherMenuOption(int(id), at, menus, positions);
  }
  // If no place had a record, nothing was changed.
  if (!last) return FALSE;
  // The final write addresses the command in this menu, with the last record updated as its data.
  // A failed rename at any place still makes the result FALSE.
  return ::ModifyMenuA(m_hMenu, id, last->m_nFlags & ~UINT(MF_BYPOSITION), id, reinterpret_cast<LPCSTR>(last)) && ok;
}

BOOL CSkinMenu::ModifyODMenu(LPCSTR text, UINT id, int iconId) {
  CSkinMenuIcons* icons = nullptr;
  int index = -1;
  if (iconId >= 0) IconForCommand(id, iconId, &icons, &index);
  if (icons) icons->AddRef();
  BOOL ok = UpdateCommandPlaces(text, id, icons, index);
  if (icons) icons->Release();
  return ok;
}

BOOL CSkinMenu::ModifyODMenu(LPCSTR text, UINT id, CSkinMenuIcons* icons, int index) {
  return UpdateCommandPlaces(text, id, icons, index);
}

BOOL CSkinMenu::ModifyODMenu(LPCSTR text, UINT id, CImageList* list, int listIndex) {
  int index = -1;
  CSkinMenuIcons* icons = GetMenuIcon(index, id, list, listIndex);
  if (icons) icons->AddRef();
  BOOL ok = ModifyODMenu(text, id, icons, index);
  if (icons) icons->Release();
  return ok;
}

BOOL CSkinMenu::ModifyODMenu(LPCSTR text, UINT id, CBitmap* bitmap) {
  // A null bitmap clears the icon: the null list yields no set, so the command's icon is removed.
  if (!bitmap) return ModifyODMenu(text, id, static_cast<CImageList*>(nullptr), 0);
  // A one-image list of the current icon size is built from the bitmap, masked with the bitmap
  // background colour. GetMenuIcon extracts an icon from it before this temporary list is
  // destroyed on return.
  CImageList list;
  list.Create(m_iconX, m_iconY, ILC_MASK | ILC_COLORDDB, 1, 1);
  list.Add(bitmap, GetBitmapBackground());
  return ModifyODMenu(text, id, &list, 0);
}

BOOL CSkinMenu::ModifyODMenu(LPCSTR text, UINT id, COLORREF fill, COLORREF border, int hatch) {
  // The swatch is made compatible with the screen, and the screen DC is released once the bitmap
  // is drawn.
  HDC screen = ::GetDC(nullptr);
  CBitmap bitmap;
  ColorBitmap(CDC::FromHandle(screen), bitmap, CSize(m_iconX, m_iconY), fill, border, hatch);
  ::ReleaseDC(nullptr, screen);
  return ModifyODMenu(text, id, &bitmap);
}

// Finds the item by its current label instead of by command, looking in this menu first and then
// in the skinned sub-menus.
BOOL CSkinMenu::ModifyODMenu(LPCSTR text, LPCSTR itemText, int iconId) {
  int at = -1;
  CSkinMenu* holder = FindMenuOption(itemText, at);
  CSkinMenuItemData* record = holder ? holder->RecordAt(at) : nullptr;
  if (!record) return FALSE;
  bool renamed = text && record->m_szMenuText != text;
  if (renamed) record->SetString(text);
  // A negative iconId is stored as the offset and no icon set is looked up. A non-negative one is
  // replaced by the index in the shared bitmaps, or by -1 if adding failed.
  record->m_nMenuIconOffset = iconId;
  if (iconId >= 0) {
    int index = -1;
    CSkinMenuIcons* icons = GetMenuIcon(index, iconId);
    record->SetIcons(icons);
    record->m_nMenuIconOffset = icons ? index : -1;
    holder->GrowIconSize(icons);
  }
  // An unchanged label needs no system call, since only the record changed.
  if (!renamed) return TRUE;
  UINT state = state_of(holder->m_hMenu, UINT(at)) & ~UINT(MF_OWNERDRAW | MF_BITMAP | MF_SEPARATOR);
  return ::ModifyMenuA(holder->m_hMenu, UINT(at), MF_BYPOSITION | MF_STRING | state, record->m_nID, text) &&
         holder->MakeOwnerDrawn(UINT(at), record);
}

BOOL CSkinMenu::SetMenuText(UINT id, CString text, UINT flags) {
  if (!(flags & MF_BYPOSITION)) {
    int at = -1;
    CSkinMenu* holder = FindMenuOption(int(id), at);
    return holder ? holder->SetMenuText(UINT(at), text, MF_BYPOSITION) : FALSE;
  }
  // In the by-position form, `id` is a position.
  CSkinMenuItemData* record = RecordAt(int(id));
  if (!record) return FALSE;
  UINT state = state_of(m_hMenu, id) & ~UINT(MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP);
  UINT command = command_at(m_hMenu, int(id));
  // The string is written to the system item first, then the item is made owner-drawn again with
  // the same command and state.
  record->SetString(text);
  ::ModifyMenuA(m_hMenu, id, MF_BYPOSITION | MF_STRING | state, command, text);
  return ::ModifyMenuA(m_hMenu, id, MF_BYPOSITION | MF_OWNERDRAW | state, command, reinterpret_cast<LPCSTR>(record));
}

BOOL CSkinMenu::GetMenuText(UINT id, CString& text, UINT flags) {
  if (!(flags & MF_BYPOSITION)) {
    int at = -1;
    CSkinMenu* holder = FindMenuOption(int(id), at);
    return holder ? holder->GetMenuText(UINT(at), text, MF_BYPOSITION) : FALSE;
  }
  CSkinMenuItemData* record = RecordAt(int(id));
  if (!record) return FALSE;
  // The text comes from the record, because owner-drawn items hold none in the system menu.
  text = record->m_szMenuText;
  return TRUE;
}

// Gives the item a new command. Only the record's id changes, and MakeOwnerDrawn writes it back to
// the system item at the found position.
BOOL CSkinMenu::Replace(UINT id, UINT newId) {
  int at = -1;
  CSkinMenu* holder = FindMenuOption(int(id), at);
  if (!holder) return FALSE;
  CSkinMenuItemData* record = holder->RecordAt(at);
  if (!record || record->m_nID != id) record = holder->FindMenuItem(id);
  if (!record) return FALSE;
  record->m_nID = newId;
  return holder->MakeOwnerDrawn(UINT(at), record);
}

namespace {

// Reads an item's data value. It gives 0 when the query fails, so the lookups below then find no
// record.
DWORD_PTR item_data(HMENU menu, UINT item, BOOL byPosition) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  return ::GetMenuItemInfoA(menu, item, byPosition, &info) ? info.dwItemData : 0;
}

}  // namespace

// The system item data already holds the record's address, so the caller's value is kept in the
// record. Only items whose data is one of this menu's records accept it.
BOOL CSkinMenu::SetItemData(UINT item, DWORD_PTR value, BOOL byPosition) {
  CSkinMenuItemData* record = CheckMenuItemData(item_data(m_hMenu, item, byPosition));
  if (!record) return FALSE;
  record->m_pData = value;
  return TRUE;
}

BOOL CSkinMenu::SetItemDataPtr(UINT item, void* value, BOOL byPosition) {
  return SetItemData(item, reinterpret_cast<DWORD_PTR>(value), byPosition);
}

DWORD CSkinMenu::GetItemData(UINT item, BOOL byPosition) const {
  CSkinMenuItemData* record = CheckMenuItemData(item_data(m_hMenu, item, byPosition));
  // 0xFFFFFFFF marks an item without a record.
  return record ? DWORD(record->m_pData) : 0xFFFFFFFFu;
}

void* CSkinMenu::GetItemDataPtr(UINT item, BOOL byPosition) const {
  CSkinMenuItemData* record = CheckMenuItemData(item_data(m_hMenu, item, byPosition));
  // An all-ones pointer marks an item without a record.
  return record ? reinterpret_cast<void*>(record->m_pData) : reinterpret_cast<void*>(~uintptr_t(0));
}

// A value for the whole menu, stored on this object only.
BOOL CSkinMenu::SetMenuData(DWORD_PTR value) {
  m_pData = value;
  return TRUE;
}

BOOL CSkinMenu::SetMenuDataPtr(void* value) { return SetMenuData(reinterpret_cast<DWORD_PTR>(value)); }

// ---- Removing items ------------------------------------------------------------------------------

BOOL CSkinMenu::RemoveByPosition(UINT position, BOOL deleteSubMenu) {
  // UINT(-1) means there is no item at that position.
  UINT state = ::GetMenuState(m_hMenu, position, MF_BYPOSITION);
  if (state == UINT(-1)) return FALSE;
  CSkinMenuItemData* record = nullptr;
  HMENU sub = ::GetSubMenu(m_hMenu, int(position));
  // A popup's record is keyed by its sub-menu handle. The sub-menu object is deleted only when
  // this menu owns it and the caller asked for deletion.
  if (sub) {
    bool owned = false;
    for (INT_PTR i = 0; i < m_SubMenus.GetSize(); ++i)
      if (m_SubMenus[i] == sub) {
        m_SubMenus.RemoveAt(i);
        owned = true;
        break;
      }
    if (owned && deleteSubMenu) delete skin_menu_of(sub);
    record = FindMenuItem(UINT(as_id(sub)));
  } else if (state & MF_SEPARATOR) {
    record = RecordAt(int(position));
  } else {
    UINT id = ::GetMenuItemID(m_hMenu, int(position));
    // A plain item drops the first record that carries the same command.
    for (INT_PTR i = 0; i < m_MenuItemList.GetSize() && !record; ++i)
      if (GetRecord(i)->m_nID == id) record = GetRecord(i);
  }
  if (record) DropRecord(record);
  // DeleteMenu also destroys a popup's sub-menu handle, while RemoveMenu leaves that handle alone.
  return deleteSubMenu ? ::DeleteMenu(m_hMenu, position, MF_BYPOSITION) : ::RemoveMenu(m_hMenu, position, MF_BYPOSITION);
}

BOOL CSkinMenu::RemoveMenu(UINT item, UINT flags) {
  // RemoveMenu keeps the sub-menu object and handle, while DeleteMenu deletes both.
  if (flags & MF_BYPOSITION) return RemoveByPosition(item, FALSE);
  int at = -1;
  CSkinMenu* holder = FindMenuOption(int(item), at);
  return holder ? holder->RemoveByPosition(UINT(at), FALSE) : FALSE;
}

BOOL CSkinMenu::DeleteMenu(UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) return RemoveByPosition(item, TRUE);
  int at = -1;
  CSkinMenu* holder = FindMenuOption(int(item), at);
  return holder ? holder->RemoveByPosition(UINT(at), TRUE) : FALSE;
}

// Returns the label's position from before the removal, or -1 when the label is not found.
int CSkinMenu::RemoveMenu(LPCSTR text, ESeperator which) {
  int at = GetMenuPosition(text);
  if (at < 0) return -1;
  switch (which) {
    case NONE: RemoveByPosition(UINT(at), FALSE); break;
    case HEAD: RemoveByPosition(UINT(at - 1), FALSE); break;
    case TAIL: RemoveByPosition(UINT(at + 1), FALSE); break;
    // The following item goes first so that removing it does not shift the one before. With the
    // label at 3, position 4 and then position 2 are removed.
    case BOTH:
      RemoveByPosition(UINT(at + 1), FALSE);
      RemoveByPosition(UINT(at - 1), FALSE);
      break;
  }
  return at;
}

// ---- Lookups -------------------------------------------------------------------------------------

CMenu* CSkinMenu::GetSubMenu(int position) const { return CMenu::GetSubMenu(position); }

// Owner-drawn items have no system label, so their record's text is compared instead.
CMenu* CSkinMenu::GetSubMenu(LPCSTR text) const {
  int count = ::GetMenuItemCount(m_hMenu);
  for (int i = 0; i < count; ++i) {
    CString label = menu_string(m_hMenu, UINT(i));
    if (label.IsEmpty() && (::GetMenuState(m_hMenu, UINT(i), MF_BYPOSITION) & MF_OWNERDRAW))
      if (CSkinMenuItemData* record = RecordAt(i)) label = record->m_szMenuText;
    if (label == text) return CMenu::GetSubMenu(i);
  }
  return nullptr;
}

// A menu whose items are all popups reports -1. Otherwise the record index of the first matching
// label is taken as the position.
int CSkinMenu::GetMenuPosition(LPCSTR text) {
  int count = ::GetMenuItemCount(m_hMenu);
  bool all_popups = count > 0;
  for (int i = 0; i < count && all_popups; ++i) all_popups = ::GetSubMenu(m_hMenu, i) != nullptr;
  if (all_popups) return -1;
  for (INT_PTR i = 0; i < m_MenuItemList.GetSize(); ++i)
    if (GetRecord(i)->m_szMenuText == text) return int(i);
  return -1;
}

// Searches this menu's records first, then the skinned sub-menus depth-first. A sub-menu that is
// this object is skipped, since it would recurse forever.
CSkinMenuItemData* CSkinMenu::FindMenuItem(UINT id) {
  for (INT_PTR i = 0; i < m_MenuItemList.GetSize(); ++i)
    if (GetRecord(i)->m_nID == id) return GetRecord(i);
  // A command of this menu without a record ends the search here.
  int count = ::GetMenuItemCount(m_hMenu);
  for (int i = 0; i < count; ++i)
    if (CSkinMenu* sub = skin_menu_of(::GetSubMenu(m_hMenu, i)))
      if (sub != this)
        if (CSkinMenuItemData* found = sub->FindMenuItem(id)) return found;
  return nullptr;
}

// A search with nothing excluded, so the first place holding the command is returned.
CSkinMenu* CSkinMenu::FindMenuOption(int id, int& position) {
  CArray<CSkinMenu*, CSkinMenu*> none;
  CArray<int, int&> no_positions;
  return FindAnotherMenuOption(id, position, none, no_positions);
}

// Depth-first over this menu: skinned sub-menus are searched before the items that follow them,
// and unskinned popups are not entered. Only items without a sub-menu can match, and a match
// already listed in menus/positions is passed over.
CSkinMenu* CSkinMenu::FindAnotherMenuOption(int id, int& position, CArray<CSkinMenu*, CSkinMenu*>& menus,
                                            CArray<int, int&>& positions) {
  int count = ::GetMenuItemCount(m_hMenu);
  for (int i = 0; i < count; ++i) {
    HMENU sub = ::GetSubMenu(m_hMenu, i);
    if (CSkinMenu* skinned = skin_menu_of(sub)) {
      if (skinned != this)
        if (CSkinMenu* found = skinned->FindAnotherMenuOption(id, position, menus, positions)) return found;
    } else if (!sub && ::GetMenuItemID(m_hMenu, i) == UINT(id)) {
      bool done = false;
      for (INT_PTR k = 0; k < menus.GetSize() && !done; ++k) done = menus[k] == this && positions[k] == i;
      if (!done) {
        position = i;
        return this;
      }
    }
  }
  // position is -1 whenever null is returned.
  position = -1;
  return nullptr;
}

// Matches the record label exactly, including any ampersand markers.
CSkinMenu* CSkinMenu::FindMenuOption(LPCSTR text, int& position) {
  for (INT_PTR i = 0; i < m_MenuItemList.GetSize(); ++i)
    if (GetRecord(i)->m_szMenuText == text) {
      position = int(i);
      return this;
    }
  int count = ::GetMenuItemCount(m_hMenu);
  for (int i = 0; i < count; ++i)
    if (CSkinMenu* sub = skin_menu_of(::GetSubMenu(m_hMenu, i)))
      if (sub != this)
        if (CSkinMenu* found = sub->FindMenuOption(text, position)) return found;
  position = -1;
  return nullptr;
}

// Claims the first unclaimed record with the command by setting its sync flag. This way, two items
// with the same command each get their own record during SynchronizeMenu.
CSkinMenuItemData* CSkinMenu::FindMenuList(UINT id) {
  for (INT_PTR i = 0; i < m_MenuItemList.GetSize(); ++i) {
    CSkinMenuItemData* record = GetRecord(i);
    if (record->m_nID == id && record->m_nSyncFlag == 0) {
      record->m_nSyncFlag = 1;
      return record;
    }
  }
  return nullptr;
}

// Only the addresses of this menu's own records are accepted, so data that other code set on an
// item is not mistaken for a record.
CSkinMenuItemData* CSkinMenu::CheckMenuItemData(DWORD_PTR data) const {
  for (INT_PTR i = 0; i < m_MenuItemList.GetSize(); ++i)
    if (reinterpret_cast<DWORD_PTR>(m_MenuItemList[i]) == data) return GetRecord(i);
  return nullptr;
}

void CSkinMenu::InitializeMenuList(int mark) {
  for (INT_PTR i = 0; i < m_MenuItemList.GetSize(); ++i) GetRecord(i)->m_nSyncFlag = mark;
}

// Deletes the records left unclaimed after a sync. The list still holds their pointers, so the
// caller must clear it next.
void CSkinMenu::DeleteMenuList() {
  for (INT_PTR i = 0; i < m_MenuItemList.GetSize(); ++i)
    if (GetRecord(i)->m_nSyncFlag == 0) delete GetRecord(i);
}

namespace {

// Walks any menu, wrapping unskinned sub-menus in temporary CMenu objects so every level can be
// searched. Returns the menu holding the first item with the command and, when data is given, that
// exact item data.
CMenu* find_holder(CMenu* menu, UINT id, const DWORD_PTR* data) {
  if (!menu || !::IsMenu(menu->m_hMenu)) return nullptr;
  int count = ::GetMenuItemCount(menu->m_hMenu);
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = ::GetSubMenu(menu->m_hMenu, i)) {
      CMenu* inner = CMenu::FromHandlePermanent(sub);
      if (CMenu* found = find_holder(inner ? inner : CMenu::FromHandle(sub), id, data)) return found;
    } else if (::GetMenuItemID(menu->m_hMenu, i) == id && (!data || item_data(menu->m_hMenu, UINT(i), TRUE) == *data)) {
      return menu;
    }
  }
  return nullptr;
}

}  // namespace

CMenu* CSkinMenu::FindPopupMenuFromID(CMenu* menu, UINT id) { return find_holder(menu, id, nullptr); }

// Only a handle with a permanent wrapper is searched; otherwise the null wrapper makes find_holder
// return null.
CMenu* CSkinMenu::FindPopupMenuFromID(HMENU menu, UINT id) {
  return ::IsMenu(menu) ? FindPopupMenuFromID(CMenu::FromHandlePermanent(menu), id) : nullptr;
}

CMenu* CSkinMenu::FindPopupMenuFromIDData(CMenu* menu, UINT id, DWORD_PTR data) { return find_holder(menu, id, &data); }

CMenu* CSkinMenu::FindPopupMenuFromIDData(HMENU menu, UINT id, DWORD_PTR data) {
  return ::IsMenu(menu) ? FindPopupMenuFromIDData(CMenu::FromHandlePermanent(menu), id, data) : nullptr;
}

// ---- Synchronising -------------------------------------------------------------------------------

void CSkinMenu::SynchronizeMenu() {
  // Rebuilds the record list in menu order. Every record is marked unclaimed, then for each
  // position the first unclaimed record with the same key is reused, or a new one is made.
  // Example: items A(10), a separator and B(20) with records [20, 10, 99] end as [10, a new
  // separator record, 20], and 99 is deleted.
  CPtrArray taken;
  InitializeMenuList(0);
  // Positions are walked until GetMenuState reports no item, instead of reading a count first.
  for (UINT pos = 0;; ++pos) {
    UINT state = state_of(m_hMenu, pos);
    if (state == UINT(-1)) break;
    CSkinMenuItemData* record;
    // Bitmap items get a record but are not made owner-drawn. A new record copies the raw state as
    // its flags.
    if (state & MF_BITMAP) {
      UINT id = ::GetMenuItemID(m_hMenu, int(pos));
      record = FindMenuList(id);
      if (!record) {
        record = new CSkinMenuItemData();
        record->m_nFlags = state;
        record->m_nID = id;
      }
    } else if (state & MF_POPUP) {
      HMENU sub = ::GetSubMenu(m_hMenu, int(pos));
      UINT key = UINT(as_id(sub));
      CString label = menu_string(m_hMenu, pos);
      record = FindMenuList(key);
      if (!record) {
        // A new popup record is made owner-drawn with its sub-menu handle as its key, and the
        // separator and check-bitmap bits are dropped.
        record = NewODMenu(pos, (state & ~UINT(MF_SEPARATOR | MF_USECHECKBITMAPS)) | MF_BYPOSITION | MF_OWNERDRAW | MF_POPUP,
                           key, label);
      } else if (!label.IsEmpty()) {
        record->SetString(label);
      }
      // The skinned sub-menu is re-parented on every sync, so parent links follow where the popup
      // now sits.
      if (CSkinMenu* skinned = skin_menu_of(sub)) skinned->m_hParentMenu = m_hMenu;
    } else if (state & MF_SEPARATOR) {
      record = FindMenuList(0);
      if (record) {
        record->m_nFlags = state | MF_OWNERDRAW | MF_BYPOSITION;
        MakeOwnerDrawn(pos, record);
      } else {
        record = NewODMenu(pos, state | MF_BYPOSITION | MF_OWNERDRAW, 0, "");
      }
    } else {
      UINT id = ::GetMenuItemID(m_hMenu, int(pos));
      CString label = menu_string(m_hMenu, pos);
      record = FindMenuList(id);
      if (record) {
        record->m_nFlags = state | MF_OWNERDRAW | MF_BYPOSITION;
        if (!label.IsEmpty()) record->SetString(label);
        MakeOwnerDrawn(pos, record);
      } else {
        record = NewODMenu(pos, state | MF_OWNERDRAW | MF_BYPOSITION, id, label);
      }
    }
    // Every record that is kept is marked claimed before DeleteMenuList runs.
    record->m_nSyncFlag = 1;
    taken.Add(record);
  }
  // Unclaimed old records are deleted, then the list is replaced by the kept records in position
  // order.
  DeleteMenuList();
  m_MenuItemList.RemoveAll();
  for (INT_PTR i = 0; i < taken.GetSize(); ++i) m_MenuItemList.Add(taken[i]);
}

// ---- Icons and check marks -----------------------------------------------------------------------

void CSkinMenu::SetIconSize(int cx, int cy) {
  // Sets the icon cell directly, unlike GrowIconSize, which only enlarges it. Image lists built
  // later take this size.
  m_iconX = cx;
  m_iconY = cy;
}

// Offers the image to each shared bitmap set in turn and keeps the first that accepts it (index 0
// or more); shared sets that are not CSkinMenuBitmaps are skipped. If none accepts, a new set with
// this menu's mask colour is tried, and it is listed only on success.
CSkinMenuIcons* CSkinMenu::AddToSharedBitmaps(int& index, const std::function<int(CSkinMenuBitmaps*)>& add) {
  if (m_pSharedMenuIcons)
    for (POSITION pos = m_pSharedMenuIcons->GetHeadPosition(); pos;) {
      auto* bitmaps = DYNAMIC_DOWNCAST(CSkinMenuBitmaps, m_pSharedMenuIcons->GetNext(pos));
      if (!bitmaps) continue;
      index = add(bitmaps);
      if (index >= 0) return bitmaps;
    }
  if (!m_pSharedMenuIcons) m_pSharedMenuIcons = new CTypedPtrList<CPtrList, CSkinMenuIcons*>(10);
  auto* bitmaps = new CSkinMenuBitmaps();
  bitmaps->m_crMask = m_bitmapBackground;
  index = add(bitmaps);
  if (index < 0) {
    delete bitmaps;
    return nullptr;
  }
  m_pSharedMenuIcons->AddTail(bitmaps);
  return bitmaps;
}

CSkinMenuIcons* CSkinMenu::GetMenuIcon(int& index, int bitmapId) {
  index = -1;
  if (bitmapId < 0) return nullptr;
  return AddToSharedBitmaps(index, [&](CSkinMenuBitmaps* set) { return set->Add(UINT(bitmapId), m_bitmapBackground); });
}

CSkinMenuIcons* CSkinMenu::GetMenuIcon(int& index, UINT id, CImageList* list, int listIndex) {
  index = -1;
  if (!list || listIndex < 0) return nullptr;
  // The icon extracted from the list is destroyed once the add returns, whether or not a set took
  // it.
  HICON icon = list->ExtractIcon(listIndex);
  if (!icon) return nullptr;
  CSkinMenuIcons* set = AddToSharedBitmaps(index, [&](CSkinMenuBitmaps* s) { return s->Add(icon, id); });
  ::DestroyIcon(icon);
  return set;
}

CSkinMenuIcons* CSkinMenu::GetMenuIcon(int& index, CBitmap* bitmap) {
  index = -1;
  if (!bitmap) return nullptr;
  return AddToSharedBitmaps(index, [&](CSkinMenuBitmaps* set) { return set->Add(bitmap, m_bitmapBackground); });
}

// Toolbar sets are shared by resource name and module, so loading the same toolbar twice reuses
// one set. A set that fails to load is not listed.
CSkinMenuIcons* CSkinMenu::GetToolbarIcons(UINT toolbarId, HINSTANCE module) {
  LPCSTR name = MAKEINTRESOURCE(LOWORD(toolbarId));
  if (m_pSharedMenuIcons)
    for (POSITION pos = m_pSharedMenuIcons->GetHeadPosition(); pos;) {
      CSkinMenuIcons* set = m_pSharedMenuIcons->GetNext(pos);
      if (set->DoMatch(name, module)) return set;
    }
  auto* set = new CSkinMenuIcons();
  set->m_crMask = m_bitmapBackground;
  if (!set->LoadToolBar(name, module)) {
    delete set;
    return nullptr;
  }
  if (!m_pSharedMenuIcons) m_pSharedMenuIcons = new CTypedPtrList<CPtrList, CSkinMenuIcons*>(10);
  m_pSharedMenuIcons->AddTail(set);
  return set;
}

// Walks the set's commands from last to first, giving every place of each command the set and an
// offset computed from the command's slot. Returns the set's reference count afterwards.
int CSkinMenu::SetMenuIcons(CSkinMenuIcons* icons) {
  for (INT_PTR k = icons->m_CommandIDs.GetUpperBound(); k >= 0; --k)
    ModifyODMenu(nullptr, UINT(icons->m_CommandIDs[k]), icons, int(3 * k));
  return icons->m_nRefCount;
}

BOOL CSkinMenu::LoadToolBar(LPCSTR name, HINSTANCE module) {
  CSkinMenuIcons* icons = GetToolbarIcons(UINT(reinterpret_cast<UINT_PTR>(name)), module);
  if (icons) SetMenuIcons(icons);
  return icons != nullptr;
}

BOOL CSkinMenu::LoadToolBar(UINT id, HINSTANCE module) { return LoadToolBar(MAKEINTRESOURCE(id), module); }

BOOL CSkinMenu::LoadToolBar(WORD* iconInfo, COLORREF transparent) {
  // CLR_NONE stands for this menu's bitmap background.
  if (transparent == CLR_NONE) transparent = m_bitmapBackground;
  CSkinMenuIcons* icons = nullptr;
  // An identical set that is already shared is reused; otherwise a new one is loaded and shared.
  if (m_pSharedMenuIcons)
    for (POSITION pos = m_pSharedMenuIcons->GetHeadPosition(); pos && !icons;) {
      CSkinMenuIcons* set = m_pSharedMenuIcons->GetNext(pos);
      if (set->DoMatch(iconInfo, transparent)) icons = set;
    }
  if (!icons) {
    icons = new CSkinMenuIcons();
    if (!icons->LoadToolBar(iconInfo, transparent)) {
      delete icons;
      return FALSE;
    }
    if (!m_pSharedMenuIcons) m_pSharedMenuIcons = new CTypedPtrList<CPtrList, CSkinMenuIcons*>(10);
    m_pSharedMenuIcons->AddTail(icons);
  }
  SetMenuIcons(icons);
  return TRUE;
}

// Every id is tried, even after a failure, and the result is TRUE only if all of them loaded.
BOOL CSkinMenu::LoadToolBars(const UINT* ids, int count, HINSTANCE module) {
  BOOL all = TRUE;
  for (int i = 0; i < count; ++i)
    if (!LoadToolBar(ids[i], module)) all = FALSE;
  return all;
}

// The toolbar resource itself tells a button's image: the buttons' images
// follow one another, separators have none.
BOOL CSkinMenu::LoadFromToolBar(UINT id, UINT toolbarId, int& imageIndex) {
  LPCSTR name = MAKEINTRESOURCE(toolbarId);
  HINSTANCE module = AfxFindResourceHandle(name, RT_TOOLBAR);
  HRSRC res = ::FindResourceA(module, name, RT_TOOLBAR);
  if (!res) return FALSE;
  const auto* words = static_cast<const WORD*>(::LockResource(::LoadResource(module, res)));
  DWORD size = ::SizeofResource(module, res);
  // The resource must hold the 8-byte header plus two bytes for each entry counted by the fourth
  // word, or nothing is read. For example, 3 entries need 14 bytes.
  if (!words || size < 8 || size < 8 + 2 * DWORD(words[3])) return FALSE;
  int image = 0;
  for (WORD i = 0; i < words[3]; ++i) {
    // Zero entries are separators and take no image. For example, entries 100, 0, 101 give command
    // 101 image 1.
    if (!words[4 + i]) continue;
    if (words[4 + i] == id) {
      if (image >= 0) imageIndex = image;
      return TRUE;
    }
    ++image;
  }
  return FALSE;
}

void CSkinMenu::LoadCheckmarkBitmap(int unselectedId, int selectedId) {
  // Both ids must be positive; otherwise nothing changes.
  if (unselectedId < 1 || selectedId < 1) return;
  m_unselectcheck = unselectedId;
  m_selectcheck = selectedId;
  // The old list is deleted only if this menu owns it. A shared list stays with its owner.
  if (m_checkmaps && !m_checkmapsshare) delete m_checkmaps;
  m_checkmaps = new CImageList();
  m_checkmapsshare = FALSE;
  m_checkmaps->Create(m_iconX, m_iconY, ILC_MASK | ILC_COLORDDB, 2, 1);
  // If either bitmap fails, the menu has no check-mark images, though the ids remain stored.
  if (!AddBitmapToImageList(m_checkmaps, UINT(unselectedId)) || !AddBitmapToImageList(m_checkmaps, UINT(selectedId))) {
    delete m_checkmaps;
    m_checkmaps = nullptr;
  }
}

BOOL CSkinMenu::AddBitmapToImageList(CImageList* list, UINT bitmapId) {
  // The system-colour mapped form is tried first, with a plain resource bitmap as the fallback.
  // The bitmap handle is freed after ImageList_AddMasked has copied it into the list.
  HBITMAP bitmap = LoadSysColorBitmap(int(bitmapId));
  if (!bitmap) bitmap = LoadResourceBitmap(MAKEINTRESOURCE(bitmapId), nullptr);
  if (!bitmap) return FALSE;
  int added = ImageList_AddMasked(list->m_hImageList, bitmap, GetBitmapBackground());
  ::DeleteObject(bitmap);
  return added >= 0;
}

HBITMAP CSkinMenu::LoadSysColorBitmap(int id) {
  LPCSTR name = MAKEINTRESOURCE(id);
  HINSTANCE module = AfxFindResourceHandle(name, RT_BITMAP);
  HRSRC res = ::FindResourceA(module, name, RT_BITMAP);
  // A resource too small to hold a header gives no mapped bitmap.
  if (!res || ::SizeofResource(module, res) < sizeof(BITMAPINFOHEADER)) return nullptr;
  auto* header = static_cast<LPBITMAPINFOHEADER>(::LockResource(::LoadResource(module, res)));
  // Only a packed DIB (as the system keeps bitmaps) has a header to read.
  if (!header || header->biSize != sizeof(BITMAPINFOHEADER) || GetBitmapColorCount(header) != 16) return nullptr;
  return AfxLoadSysColorBitmap(module, res);
}

COLORREF CSkinMenu::SetBitmapBackground(COLORREF color) {
  COLORREF old = m_bitmapBackground;
  m_bitmapBackground = color;
  return old;
}

COLORREF CSkinMenu::GetBitmapBackground() {
  // The stored value 0xFF000000 means the system button-face colour at the time of the call.
  return m_bitmapBackground == 0xFF000000 ? ::GetSysColor(COLOR_BTNFACE) : m_bitmapBackground;
}

void CSkinMenu::ColorBitmap(CDC* dc, CBitmap& bitmap, CSize size, COLORREF fill, COLORREF border, int hatch) {
  // The bitmap is filled and framed through a memory DC, and every GDI object is selected back out
  // so the bitmap and tools are free when they go out of scope. A hatch of -1 gives a solid brush;
  // any other value is used as a hatch style.
  bitmap.CreateCompatibleBitmap(dc, size.cx, size.cy);
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap* old = mem.SelectObject(&bitmap);
  CPen pen(PS_SOLID, 1, border);
  CBrush brush;
  if (hatch == -1) brush.CreateSolidBrush(fill);
  else brush.CreateHatchBrush(hatch, fill);
  CPen* old_pen = mem.SelectObject(&pen);
  CBrush* old_brush = mem.SelectObject(&brush);
  mem.Rectangle(0, 0, size.cx, size.cy);
  mem.SelectObject(old_brush);
  mem.SelectObject(old_pen);
  mem.SelectObject(old);
}

// ---- Title ---------------------------------------------------------------------------------------

BOOL CSkinMenu::SetMenuTitle(LPCSTR text, UINT titleFlags) {
  // The title lives in record 0 as a separator, and one is inserted at the top when the first item
  // is not a separator.
  if (!::IsMenu(m_hMenu)) return FALSE;
  if (m_MenuItemList.GetSize() != ::GetMenuItemCount(m_hMenu)) SynchronizeMenu();
  if (m_MenuItemList.GetSize() == 0 || !GetRecord(0)->IsSeparator())
    InsertMenuA(0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr, -1);
  if (m_MenuItemList.GetSize() == 0) return FALSE;
  CSkinMenuItemData* title = GetRecord(0);
  title->SetString(text);
  // Bit 1 always marks the record as the title. A 2 in titleFlags also starts a new column with
  // the second item through MF_MENUBREAK, which is cleared again when the 2 is absent.
  title->m_nTitleFlags = titleFlags | 1;
  // A menu holding only the title returns FALSE, even though the title was set.
  if (m_MenuItemList.GetSize() == 1) return FALSE;
  CSkinMenuItemData* second = GetRecord(1);
  UINT flags = (titleFlags & 2) ? (second->m_nFlags | MF_MENUBREAK) : (second->m_nFlags & ~UINT(MF_MENUBREAK));
  if (flags != second->m_nFlags) {
    second->m_nFlags = flags;
    MakeOwnerDrawn(1, second);
  }
  return TRUE;
}

BOOL CSkinMenu::RemoveMenuTitle() {
  // Only a title made by SetMenuTitle (a separator at position 0 marked as the title) is removed,
  // and the column break it put on the next item is taken away first.
  if (m_MenuItemList.GetSize() == 0 || !GetRecord(0)->IsSeparator() || !GetRecord(0)->IsTitle()) return FALSE;
  if (m_MenuItemList.GetSize() > 1 && (GetRecord(1)->m_nFlags & MF_MENUBREAK)) {
    GetRecord(1)->m_nFlags &= ~UINT(MF_MENUBREAK);
    MakeOwnerDrawn(1, GetRecord(1));
  }
  RemoveMenu(0, MF_BYPOSITION);
  return TRUE;
}

// Both forms change the static font, so the titles of every menu follow.
void CSkinMenu::SetMenuTitleFont(CFont* font) {
  if (font) font->GetLogFont(&m_MenuTitleFont);
}

void CSkinMenu::SetMenuTitleFont(LOGFONT* font) {
  if (font) m_MenuTitleFont = *font;
}

// ---- Settings ------------------------------------------------------------------------------------

UINT CSkinMenu::SetMenuDrawMode(UINT mode) {
  // An unknown mode leaves the theme as it was and returns UINT(-1). Otherwise the previous
  // theme's id is returned, or UINT(-1) if there was none.
  CMenuTheme* theme = FindMenuTheme(mode);
  if (!theme) return UINT(-1);
  CMenuTheme* previous = m_pActMenuDrawing;
  m_pActMenuDrawing = theme;
  return previous ? previous->m_dwThemeId : UINT(-1);
}

UINT CSkinMenu::GetMenuDrawMode() { return m_pActMenuDrawing ? m_pActMenuDrawing->m_dwThemeId : UINT(-1); }

BOOL CSkinMenu::SetSelectDisableMode(BOOL enable) {
  BOOL old = m_bSelectDisable;
  m_bSelectDisable = enable;
  return old;
}

BOOL CSkinMenu::SetXpBlendig(BOOL enable) {
  BOOL old = m_bEnableXpBlending;
  m_bEnableXpBlending = enable;
  return old;
}

BOOL CSkinMenu::SetNewMenuBorderAllMenu(BOOL all) {
  BOOL old = m_bNewMenuBorderAllMenu;
  m_bNewMenuBorderAllMenu = all;
  return old;
}

void CSkinMenu::SetMenuStyles(DWORD mixedBackground, DWORD filterMixed, DWORD textColor, DWORD selectColor,
                              DWORD selectFrameColor, DWORD menuBarColor, CSkinManager* manager) {
  // A zero argument keeps the current value of that setting.
  if (mixedBackground) m_crMixedBackground = mixedBackground;
  if (filterMixed) m_bFilterMixedBackground = BOOL(filterMixed);
  if (textColor) m_crTextColor = textColor;
  if (selectColor) m_crSelectColor = selectColor;
  if (selectFrameColor) m_crSelectFrameColor = selectFrameColor;
  if (menuBarColor) m_crMenuBarColor = menuBarColor;
  if (manager) m_pSkinManager = manager;
}

BOOL CSkinMenu::SetPopup(BOOL popup) {
  BOOL old = m_bIsPopupMenu;
  m_bIsPopupMenu = popup;
  return old;
}

void CSkinMenu::SetLastMenuRect(HDC dc, LPRECT rect) {
  // Only menu bars keep this rectangle. The rectangle given is relative to the DC's window and is
  // moved into screen coordinates by the window's origin.
  if (m_bIsPopupMenu) return;
  HWND hwnd = ::WindowFromDC(dc);
  if (!hwnd || !rect) return;
  RECT wr;
  ::GetWindowRect(hwnd, &wr);
  m_LastActiveMenuRect = *rect;
  m_LastActiveMenuRect.OffsetRect(wr.left, wr.top);
}

BOOL CSkinMenu::IsNewShell() { return g_nMenuVersionClass >= 2; }

// The argument is only checked for being a menu; the answer comes from this object. Without a
// parent, the menu is a bar unless it is marked as a popup; with a skinned parent, it counts as a
// bar when that parent is not a popup.
BOOL CSkinMenu::IsMenuBar(HMENU menu) {
  if (!::IsMenu(menu)) return FALSE;
  if (!m_hParentMenu) return !m_bIsPopupMenu;
  CSkinMenu* parent = skin_menu_of(m_hParentMenu);
  return parent ? !parent->m_bIsPopupMenu : TRUE;
}

// ---- Colours -------------------------------------------------------------------------------------

namespace {

// Gives the colour of the menu's background brush when one is set and GetObject can describe it.
// Otherwise it returns FALSE so the caller falls back.
BOOL menu_brush_color(HMENU menu, COLORREF* out) {
  if (!menu) return FALSE;
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_BACKGROUND;
  if (!::GetMenuInfo(menu, &info) || !info.hbrBack) return FALSE;
  LOGBRUSH lb{};
  if (!::GetObjectA(info.hbrBack, sizeof lb, &lb)) return FALSE;
  *out = lb.lbColor;
  return TRUE;
}

// Reads the system flat-menu setting; a failed query leaves FALSE.
BOOL flat_menus_on() {
  BOOL flat = FALSE;
  ::SystemParametersInfoA(SPI_GETFLATMENU, 0, &flat, 0);
  return flat;
}

}  // namespace

// An explicit menu brush wins. Next comes the menu-bar system colour, only for version class 7
// with flat menus on. Otherwise the menu system colour is used.
COLORREF CSkinMenu::GetMenuColor(HMENU menu) {
  COLORREF c;
  if (menu_brush_color(menu, &c)) return c;
  if (g_nMenuVersionClass == 7 && flat_menus_on()) return ::GetSysColor(COLOR_MENUBAR);
  return ::GetSysColor(COLOR_MENU);
}

COLORREF CSkinMenu::GetMenuBarColor(HMENU menu) {
  COLORREF c;
  if (menu_brush_color(menu, &c)) return c;
  // For the bar, COLOR_MENUBAR is also taken when a visual theme is active, provided the theme
  // query is available.
  if (g_nMenuVersionClass == 7 && (flat_menus_on() || (g_pfnMenuIsThemeActive && g_pfnMenuIsThemeActive())))
    return ::GetSysColor(COLOR_MENUBAR);
  return ::GetSysColor(COLOR_MENU);
}

COLORREF CSkinMenu::GetMenuBarColorXP() {
  if (g_nMenuVersionClass == 2 || g_nMenuVersionClass == 5) return ::GetSysColor(COLOR_MENU);
  return ::GetSysColor(COLOR_BTNFACE);
}

COLORREF CSkinMenu::GetMenuBarColor2003() {
  if (g_nMenuVersionClass == 2 || g_nMenuVersionClass == 5) return ::GetSysColor(COLOR_MENU);
  // Blends a slightly darkened window colour with the caption colour, then snaps the result to the
  // nearest colour the screen can show before the exact-match substitutions below.
  COLORREF c = MixColor70(DarkenColor(10, ::GetSysColor(COLOR_WINDOW)), ::GetSysColor(COLOR_ACTIVECAPTION));
  HDC screen = ::GetDC(nullptr);
  c = ::GetNearestColor(screen, c);
  ::ReleaseDC(nullptr, screen);
  // Three blends that look poor on the classic schemes get hand-picked shades.
  switch (c) {
    case 0xF0C5AC: return 0xF5C2A3;
    case 0xE6E6E6: return 0xE5D7D7;
    case 0xCCDCD6: return 0xAADADA;
    default: return c;
  }
}

// ---- Owner draw ----------------------------------------------------------------------------------

void CSkinMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  // Without an active theme or a measure function, nothing is measured.
  pItemMeasureFkt measure = m_pActMenuDrawing ? m_pActMenuDrawing->m_pMeasureItem : nullptr;
  if (!measure) return;
  auto* as_menu = reinterpret_cast<HMENU>(UINT_PTR(mis->itemID));
  BOOL bar = IsMenuBar(as_menu);
  CSkinMenu* target = this;
  // For a popup item of a menu that is not a bar, the parent menu object does the measuring.
  if (!bar && m_hParentMenu && ::IsMenu(as_menu))
    if (CSkinMenu* parent = skin_menu_of(m_hParentMenu)) target = parent;
  (target->*measure)(mis, bar);
}

void CSkinMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
  BOOL bar = !m_hParentMenu && !m_bIsPopupMenu;
  // On a bar, a drawn item that was the last active one and is no longer hot-lit stops being
  // remembered.
  if (bar && m_dwLastActiveItem == DWORD(dis->itemData) && !(dis->itemState & ODS_HOTLIGHT)) m_dwLastActiveItem = 0;
  pItemDrawFkt draw = m_pActMenuDrawing ? m_pActMenuDrawing->m_pDrawItem : nullptr;
  if (draw) (this->*draw)(dis, bar);
}

void CSkinMenu::DrawTitle(LPDRAWITEMSTRUCT dis, BOOL isMenuBar) {
  pItemDrawFkt title = m_pActMenuDrawing ? m_pActMenuDrawing->m_pDrawTitle : nullptr;
  if (title) (this->*title)(dis, isMenuBar);
}

BOOL CSkinMenu::EraseBkgnd(HWND hwnd, HDC dc) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  // No menu is given, so the plain menu colour is used.
  CDC::FromHandle(dc)->FillSolidRect(&r, GetMenuColor(nullptr));
  return TRUE;
}

// ---- Host glue -----------------------------------------------------------------------------------

BOOL CSkinMenu::OnMeasureItem(const MSG* msg) {
  // Handles only the measure messages of owner-drawn menus; anything else returns FALSE so the
  // host processes it.
  if (!msg || msg->message != WM_MEASUREITEM) return FALSE;
  auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(msg->lParam);
  if (!mis || mis->CtlType != ODT_MENU) return FALSE;
  CMenu* menu = nullptr;
  auto* as_menu = reinterpret_cast<HMENU>(UINT_PTR(mis->itemID));
  // When the item id is a menu handle, the popup's own wrapper measures it. Otherwise the item is
  // searched by id and item data in the tracking menu, the window's menu and its system menu, in
  // that order.
  if (::IsMenu(as_menu)) {
    menu = CMenu::FromHandlePermanent(as_menu);
  } else {
    for (HMENU place : {CMenu::TrackingMenu(), ::GetMenu(msg->hwnd), ::GetSystemMenu(msg->hwnd, FALSE)})
      if (!menu && place) menu = FindPopupMenuFromIDData(place, mis->itemID, mis->itemData);
  }
  if (!menu) return FALSE;
  menu->MeasureItem(mis);
  return TRUE;
}

void CSkinMenu::OnInitMenuPopup(HWND hwnd, CMenu* popup, UINT, BOOL) {
  // The hook is told which menu is opening, even when that menu is not skinned.
  CSkinMenuHook::m_hPendingMenu = popup ? popup->m_hMenu : nullptr;
  CSkinMenu* menu = popup ? skin_menu_of(popup->m_hMenu) : nullptr;
  if (!menu) return;
  menu->m_hOwnerWnd = hwnd;
  menu->OnInitMenuPopup();
  CSkinMenu* parent = skin_menu_of(menu->m_hParentMenu);
  if (!parent) return;
  // The parent counts its open popups, and only the first popup of a bar triggers the redraw of
  // the bar's last active item.
  ++parent->m_nOpenPopups;
  if (parent->m_bIsPopupMenu || parent->m_nOpenPopups != 1 || parent->m_LastActiveMenuRect.IsRectEmpty()) return;
  CRect r = parent->m_LastActiveMenuRect;
  // The rectangle grows 10 pixels right and down, then both corners are turned into client
  // coordinates and the area is redrawn along with the frame.
  r.right += 10;
  r.bottom += 10;
  ::ScreenToClient(hwnd, reinterpret_cast<POINT*>(&r.left));
  ::ScreenToClient(hwnd, reinterpret_cast<POINT*>(&r.right));
  ::RedrawWindow(hwnd, &r, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

LRESULT CSkinMenu::FindKeyboardShortcut(UINT ch, UINT, CMenu* menu) {
  CSkinMenu* skinned = menu ? DYNAMIC_DOWNCAST(CSkinMenu, menu) : nullptr;
  if (!skinned) return 0;
  // Looks in each label for '&' followed by the lowercased key, so a match depends on the label's
  // mnemonic. The first match in position order is executed.
  std::string key = "&";
  key += char(std::tolower(int(ch & 0xFF)));
  // Resyncs first so that record indexes equal the menu positions given in the result.
  if (skinned->m_MenuItemList.GetSize() != ::GetMenuItemCount(skinned->m_hMenu)) skinned->SynchronizeMenu();
  for (INT_PTR i = 0; i < skinned->m_MenuItemList.GetSize(); ++i) {
    std::string text = static_cast<LPCSTR>(skinned->GetRecord(i)->m_szMenuText);
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (text.find(key) != std::string::npos) return MAKELRESULT(WORD(i), MNC_EXECUTE);
  }
  return 0;
}

void CSkinMenu::OnSysColorChange() {
  // System colour changes are passed on at most once every 2000 ms. The unsigned subtraction keeps
  // the test right when the tick count wraps.
  static DWORD last = 0;
  static bool ever = false;
  DWORD now = GetTickCount();
  if (ever && now - last < 2000) return;
  ever = true;
  last = now;
  if (!m_pSharedMenuIcons) return;
  for (POSITION pos = m_pSharedMenuIcons->GetHeadPosition(); pos;) m_pSharedMenuIcons->GetNext(pos)->OnSysColorChange();
}

void CSkinMenu::OnInitMenuPopup() {
  // Opening marks this menu as a popup and rebuilds its records from the live menu before it is
  // drawn.
  m_bIsPopupMenu = TRUE;
  SynchronizeMenu();
  if (g_nMenuVersionClass == 7) {
    // The system draws its own glyphs for these commands; neighbours keep it from it.
    Replace(SC_RESTORE, SC_RESTORE + 1);
    Replace(SC_CLOSE, SC_CLOSE + 1);
    Replace(SC_MINIMIZE, SC_MINIMIZE + 1);
  }
}

BOOL CSkinMenu::OnUnInitPopupMenu() {
  if (g_nMenuVersionClass == 7) {
    // Puts the three commands back. Once SC_CLOSE is restored, the owner window's frame is
    // refreshed with SWP_FRAMECHANGED.
    if (Replace(SC_CLOSE + 1, SC_CLOSE) && ::IsWindow(m_hOwnerWnd))
      ::SetWindowPos(m_hOwnerWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    Replace(SC_RESTORE + 1, SC_RESTORE);
    Replace(SC_MINIMIZE + 1, SC_MINIMIZE);
  }
  CSkinMenu* parent = skin_menu_of(m_hParentMenu);
  if (!parent) return FALSE;
  // Closing balances the count raised in OnInitMenuPopup. For a bar parent the count is reset to
  // zero and the enlarged last active rectangle is redrawn, and only then is TRUE returned.
  --parent->m_nOpenPopups;
  if (parent->m_bIsPopupMenu) return FALSE;
  parent->m_nOpenPopups = 0;
  if (!parent->m_LastActiveMenuRect.IsRectEmpty() && ::IsWindow(m_hOwnerWnd)) {
    CRect r = parent->m_LastActiveMenuRect;
    r.right += 10;
    r.bottom += 10;
    ::ScreenToClient(m_hOwnerWnd, reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(m_hOwnerWnd, reinterpret_cast<POINT*>(&r.right));
    ::RedrawWindow(m_hOwnerWnd, &r, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
  return TRUE;
}
