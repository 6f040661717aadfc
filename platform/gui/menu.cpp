// Menu objects and the calls that build and query them.
#include "platform/gui/menu.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gdi/handle_table.h"
#include "platform/gui/control_support.h"
#include "platform/gui/menu_model.h"

namespace platform::gui {

namespace {

// The table is allocated once and never freed, so it stays usable for calls made while static
// objects are being destroyed.
gdi::HandleTable<Menu>& menus() {
  static auto* t = new gdi::HandleTable<Menu>();
  return *t;
}

// The HMENU a caller sees is the value the table's add returns, cast to a handle; menu_of turns it
// back into the Menu.
HMENU new_menu(bool popup) {
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  return reinterpret_cast<HMENU>(menus().add(std::move(m)));
}

// The menu and position an item is found at: by position, or by command
// (searching the popup menus the items open, as the system does).
struct Found {
  std::shared_ptr<Menu> menu;
  size_t index = 0;
};

// Looks in three passes: command items of this menu first, then each popup's menus depth-first,
// and only then popup items of this menu whose id matches. So if a top-level popup item and a
// command inside its submenu both carry id 5, the command wins. Depth beyond 16 stops the search,
// which also ends a loop of menus that contain one another.
bool find_by_command(const std::shared_ptr<Menu>& m, UINT id, Found* out, int depth) {
  if (!m || depth > 16) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (!it.submenu && it.id == id) {
      *out = Found{m, i};
      return true;
    }
  }
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].submenu && find_by_command(menu_of(m->items[i].submenu), id, out, depth + 1)) return true;
  // A popup item is found by command through its handle too.
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].submenu && m->items[i].id == id) {
      *out = Found{m, i};
      return true;
    }
  return false;
}

// By position only the given menu is checked, with no descent into popups; an index equal to or
// past the item count fails.
bool find(HMENU menu, UINT item, bool by_position, Found* out) {
  auto m = menu_of(menu);
  if (!m) return false;
  if (by_position) {
    if (item >= m->items.size()) return false;
    *out = Found{m, item};
    return true;
  }
  return find_by_command(m, item, out, 0);
}

// The handle is removed from the table before the depth check, so a menu at depth 17 is still
// unregistered but its children are not. A handle reached again through a loop is already gone,
// and remove yields nothing, which ends the recursion.
void destroy_tree(HMENU menu, int depth) {
  auto m = menus().remove(menu);
  if (!m || depth > 16) return;
  for (MenuItem& it : m->items)
    if (it.submenu) destroy_tree(it.submenu, depth + 1);
}

// Keeps only the flag bits that describe the item's type, dropping state bits, MF_POPUP and the
// by-position flag.
UINT type_bits(UINT flags) {
  return flags & (MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_SEPARATOR | MFT_RADIOCHECK |
                  MF_RIGHTJUSTIFY | MFT_RIGHTORDER);
}

// Translates the old MF_ state flags into MFS_ bits. MF_GRAYED and MF_DISABLED both become the
// single MFS_GRAYED bit, and item_flags maps that back to both.
UINT state_bits(UINT flags) {
  UINT s = 0;
  if (flags & (MF_GRAYED | MF_DISABLED)) s |= MFS_GRAYED;
  if (flags & MF_CHECKED) s |= MFS_CHECKED;
  if (flags & MF_HILITE) s |= MFS_HILITE;
  if (flags & MF_DEFAULT) s |= MFS_DEFAULT;
  return s;
}

// Copies only the fields selected by fMask into the caller's structure. Text follows MIIM_STRING,
// or MIIM_TYPE on an item that is not a bitmap, separator or owner-drawn.
void fill_info(const MenuItem& it, MENUITEMINFOA* info) {
  if (info->fMask & MIIM_ID) info->wID = it.id;
  if (info->fMask & MIIM_STATE) info->fState = it.state;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.submenu;
  if (info->fMask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checked_bitmap;
    info->hbmpUnchecked = it.unchecked_bitmap;
  }
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it.type;
  if (info->fMask & MIIM_BITMAP) info->hbmpItem = it.bitmap;
  bool wants_text = (info->fMask & MIIM_STRING) ||
                    ((info->fMask & MIIM_TYPE) && !(it.type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
  // With MIIM_TYPE, a bitmap item reports its bitmap handle through dwTypeData instead of text.
  if ((info->fMask & MIIM_TYPE) && (it.type & MFT_BITMAP))
    info->dwTypeData = reinterpret_cast<LPSTR>(it.bitmap);
  if (wants_text) {
    // With a buffer, cch becomes what copy_text_out returns. Without a buffer, or with cch 0, only
    // the text length is reported, so a caller can size a buffer first.
    if (info->dwTypeData && info->cch > 0) info->cch = UINT(copy_text_out(it.text, info->dwTypeData, int(info->cch)));
    else info->cch = UINT(it.text.size());
  }
}

// Mirror of fill_info: each field selected by fMask is overwritten, and the others keep their
// values.
void apply_info(MenuItem& it, const MENUITEMINFOA* info) {
  if (info->fMask & MIIM_ID) it.id = info->wID;
  if (info->fMask & MIIM_STATE) it.state = info->fState;
  if (info->fMask & MIIM_SUBMENU) it.submenu = info->hSubMenu;
  if (info->fMask & MIIM_CHECKMARKS) {
    it.checked_bitmap = info->hbmpChecked;
    it.unchecked_bitmap = info->hbmpUnchecked;
  }
  if (info->fMask & MIIM_DATA) it.data = info->dwItemData;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) it.type = info->fType;
  if (info->fMask & MIIM_BITMAP) it.bitmap = info->hbmpItem;
  if ((info->fMask & MIIM_TYPE) && (info->fType & MFT_BITMAP))
    it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
  bool text = (info->fMask & MIIM_STRING) ||
              ((info->fMask & MIIM_TYPE) && !(info->fType & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
  // A null dwTypeData with text selected empties the item's text.
  if (text) it.text = info->dwTypeData ? info->dwTypeData : "";
}

}  // namespace

std::shared_ptr<Menu> menu_of(HMENU menu) { return menus().get(menu); }

// Builds an item from the flags and argument forms used by AppendMenuA, InsertMenuA and
// ModifyMenuA.
MenuItem item_from_flags(UINT flags, UINT_PTR id_or_popup, LPCSTR item) {
  MenuItem it;
  it.type = type_bits(flags);
  it.state = state_bits(flags);
  if (flags & MF_POPUP) {
    // For a popup the handle is stored as the submenu and, truncated to UINT, as the id too, which
    // find_by_command's third pass matches.
    it.submenu = reinterpret_cast<HMENU>(id_or_popup);
    it.id = UINT(id_or_popup);
  } else {
    it.id = UINT(id_or_popup);
  }
  // The item argument is read by type: owner-drawn stores the pointer as item data, bitmap
  // reinterprets it as a bitmap handle, and otherwise it is text unless the item is a separator or
  // the pointer is null.
  if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(item);
  else if (flags & MF_BITMAP) it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(item));
  else if (!(flags & MF_SEPARATOR) && item) it.text = item;
  return it;
}

// Rebuilds the MF_ flag word from the stored type and state; any item with a submenu reports
// MF_POPUP.
UINT item_flags(const MenuItem& it) {
  UINT f = it.type;
  if (it.state & MFS_GRAYED) f |= MF_GRAYED | MF_DISABLED;
  if (it.state & MFS_CHECKED) f |= MF_CHECKED;
  if (it.state & MFS_HILITE) f |= MF_HILITE;
  if (it.state & MFS_DEFAULT) f |= MF_DEFAULT;
  if (it.submenu) f |= MF_POPUP;
  return f;
}

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

HMENU CreateMenu() { return new_menu(false); }
HMENU CreatePopupMenu() { return new_menu(true); }

// The handle is validated before the tree goes, so an unknown menu sets ERROR_INVALID_MENU_HANDLE
// instead of silently succeeding. Every popup reachable from the items is destroyed with it.
BOOL DestroyMenu(HMENU menu) {
  LayerLock lock;
  if (!menu_of(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  destroy_tree(menu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return menu_of(menu) ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR item) {
  LayerLock lock;
  auto m = menu_of(menu);
  if (!m) return FALSE;
  m->items.push_back(item_from_flags(flags, id_or_popup, item));
  return TRUE;
}

// By position, an index past the end appends. By command, the new item goes just before the
// matching item, possibly inside a submenu. An id that matches nothing appends to this menu.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR item) {
  LayerLock lock;
  auto m = menu_of(menu);
  if (!m) return FALSE;
  MenuItem it = item_from_flags(flags, id_or_popup, item);
  if (flags & MF_BYPOSITION) {
    size_t at = position >= m->items.size() ? m->items.size() : position;
    m->items.insert(m->items.begin() + long(at), it);
    return TRUE;
  }
  Found f;
  if (!find_by_command(m, position, &f, 0)) {
    m->items.push_back(it);
    return TRUE;
  }
  f.menu->items.insert(f.menu->items.begin() + long(f.index), it);
  return TRUE;
}

// The item is replaced whole, so fields not given by flags are reset, except the check bitmaps.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR item) {
  HMENU old_popup = nullptr;
  {
    LayerLock lock;
    Found f;
    if (!find(menu, position, flags & MF_BYPOSITION, &f)) return FALSE;
    MenuItem next = item_from_flags(flags, id_or_popup, item);
    MenuItem& cur = f.menu->items[f.index];
    // The check bitmaps stay with the item.
    next.checked_bitmap = cur.checked_bitmap;
    next.unchecked_bitmap = cur.unchecked_bitmap;
    // Only a popup that the new item no longer opens is remembered; re-pointing an item at the
    // same submenu keeps that submenu alive.
    if (cur.submenu && cur.submenu != next.submenu) old_popup = cur.submenu;
    cur = next;
  }
  // A popup menu the item no longer opens goes with it.
  if (old_popup) DestroyMenu(old_popup);
  return TRUE;
}

// Unlike DeleteMenu, the popup an item opened is not destroyed; its handle stays valid for the
// caller.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  LayerLock lock;
  Found f;
  if (!find(menu, position, flags & MF_BYPOSITION, &f)) return FALSE;
  f.menu->items.erase(f.menu->items.begin() + long(f.index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  HMENU popup = nullptr;
  {
    LayerLock lock;
    Found f;
    if (!find(menu, position, flags & MF_BYPOSITION, &f)) return FALSE;
    popup = f.menu->items[f.index].submenu;
    f.menu->items.erase(f.menu->items.begin() + long(f.index));
  }
  // Destroyed after the lock scope ends, for the same reason as in ModifyMenuA.
  if (popup) DestroyMenu(popup);
  return TRUE;
}

// An unknown handle gives -1, so a valid empty menu (0) can be told apart.
int GetMenuItemCount(HMENU menu) {
  LayerLock lock;
  auto m = menu_of(menu);
  return m ? int(m->items.size()) : -1;
}

// Only a top-level position is read; a popup item or an index out of range gives UINT(-1).
UINT GetMenuItemID(HMENU menu, int position) {
  LayerLock lock;
  auto m = menu_of(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
  const MenuItem& it = m->items[size_t(position)];
  return it.submenu ? UINT(-1) : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  LayerLock lock;
  Found f;
  if (!find(menu, item, flags & MF_BYPOSITION, &f)) return UINT(-1);
  const MenuItem& it = f.menu->items[f.index];
  // Example: a checked popup whose submenu has 3 items gives (3 << 8) | 0x08 | 0x10 = 0x318. A
  // submenu handle no longer in the table counts as 0 items.
  if (it.submenu) {
    // A popup: its item count in the high byte.
    auto sub = menu_of(it.submenu);
    UINT count = sub ? UINT(sub->items.size()) : 0;
    return (count << 8) | (item_flags(it) & 0xFF) | MF_POPUP;
  }
  return item_flags(it);
}

// On failure the buffer, if any, is emptied. A null buffer or non-positive size returns the text
// length without copying.
int GetMenuStringA(HMENU menu, UINT item, LPSTR out, int size, UINT flags) {
  LayerLock lock;
  Found f;
  if (!find(menu, item, flags & MF_BYPOSITION, &f)) {
    if (out && size > 0) out[0] = 0;
    return 0;
  }
  const std::string& text = f.menu->items[f.index].text;
  if (!out || size <= 0) return int(text.size());
  return copy_text_out(text, out, size);
}

HMENU GetSubMenu(HMENU menu, int position) {
  LayerLock lock;
  auto m = menu_of(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
  HMENU sub = m->items[size_t(position)].submenu;
  // A submenu handle that is no longer registered is reported as no submenu.
  return menu_of(sub) ? sub : nullptr;
}

// Returns the previous check state as MF_CHECKED or MF_UNCHECKED; only the MF_CHECKED bit of check
// decides the new state.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  LayerLock lock;
  Found f;
  if (!find(menu, item, check & MF_BYPOSITION, &f)) return DWORD(-1);
  MenuItem& it = f.menu->items[f.index];
  DWORD old = (it.state & MFS_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
  it.state = (it.state & ~UINT(MFS_CHECKED)) | ((check & MF_CHECKED) ? MFS_CHECKED : 0);
  return old;
}

// Returns the previous state. Either MF_GRAYED or MF_DISABLED in enable grays the item, since both
// share one stored bit.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  LayerLock lock;
  Found f;
  if (!find(menu, item, enable & MF_BYPOSITION, &f)) return -1;
  MenuItem& it = f.menu->items[f.index];
  BOOL old = (it.state & MFS_GRAYED) ? (MF_GRAYED | MF_DISABLED) : MF_ENABLED;
  it.state = (it.state & ~UINT(MFS_GRAYED)) | ((enable & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0);
  return old;
}

// Works on the given menu's own items only, with no descent into popups. By command, popup items
// are skipped; by position, they are included.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  LayerLock lock;
  auto m = menu_of(menu);
  if (!m) return FALSE;
  bool by_position = flags & MF_BYPOSITION;
  bool found = false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    UINT key = by_position ? UINT(i) : it.id;
    // Example by position with first 2, last 4, check 3: items 2 and 4 are unchecked and item 3 is
    // checked and marked as a radio item. If check lies outside the range, the range is still
    // cleared and FALSE returned.
    bool in_range = by_position ? (i >= first && i <= last) : (!it.submenu && key >= first && key <= last);
    if (!in_range) continue;
    if (key == check) {
      it.state |= MFS_CHECKED;
      it.type |= MFT_RADIOCHECK;
      found = true;
    } else {
      it.state &= ~UINT(MFS_CHECKED);
    }
  }
  return found ? TRUE : FALSE;
}

// The unchecked bitmap comes before the checked one in the arguments.
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  LayerLock lock;
  Found f;
  if (!find(menu, position, flags & MF_BYPOSITION, &f)) return FALSE;
  f.menu->items[f.index].checked_bitmap = checked;
  f.menu->items[f.index].unchecked_bitmap = unchecked;
  return TRUE;
}

// Width goes in the low word and height in the high word.
LONG GetMenuCheckMarkDimensions() {
  return LONG(MAKELONG(DWORD(GetSystemMetrics(SM_CXMENUCHECK)), DWORD(GetSystemMetrics(SM_CYMENUCHECK))));
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFOA info) {
  if (!info) return FALSE;
  LayerLock lock;
  Found f;
  if (!find(menu, item, by_position, &f)) return FALSE;
  fill_info(f.menu->items[f.index], info);
  return TRUE;
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOA info) {
  if (!info) return FALSE;
  LayerLock lock;
  Found f;
  if (!find(menu, item, by_position, &f)) return FALSE;
  apply_info(f.menu->items[f.index], info);
  return TRUE;
}

// Placement follows the same rules as InsertMenuA. The new item starts default-constructed, so
// only fields in fMask are set.
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOA info) {
  if (!info) return FALSE;
  LayerLock lock;
  auto m = menu_of(menu);
  if (!m) return FALSE;
  MenuItem it;
  apply_info(it, info);
  if (by_position) {
    size_t at = item >= m->items.size() ? m->items.size() : item;
    m->items.insert(m->items.begin() + long(at), it);
    return TRUE;
  }
  Found f;
  if (!find_by_command(m, item, &f, 0)) {
    m->items.push_back(it);
    return TRUE;
  }
  f.menu->items.insert(f.menu->items.begin() + long(f.index), it);
  return TRUE;
}

// Scans only the top-level items and returns the first one marked default. The third argument is
// ignored.
UINT GetMenuDefaultItem(HMENU menu, UINT by_position, UINT) {
  LayerLock lock;
  auto m = menu_of(menu);
  if (!m) return UINT(-1);
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MFS_DEFAULT) return by_position ? UINT(i) : m->items[i].id;
  return UINT(-1);
}

// UINT(-1) clears every default mark and succeeds. Otherwise every matching item is marked, so two
// items sharing an id both become default. A miss still clears the old default and returns FALSE.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
  LayerLock lock;
  auto m = menu_of(menu);
  if (!m) return FALSE;
  bool found = item == UINT(-1);
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    bool is = item != UINT(-1) && (by_position ? i == item : it.id == item);
    it.state = (it.state & ~UINT(MFS_DEFAULT)) | (is ? MFS_DEFAULT : 0);
    found = found || is;
  }
  return found ? TRUE : FALSE;
}

// Only fields selected by fMask are written; the rest of the caller's structure is left as it was.
BOOL GetMenuInfo(HMENU menu, LPMENUINFO info) {
  if (!info) return FALSE;
  LayerLock lock;
  auto m = menu_of(menu);
  if (!m) return FALSE;
  if (info->fMask & MIM_BACKGROUND) info->hbrBack = m->info.hbrBack;
  if (info->fMask & MIM_STYLE) info->dwStyle = m->info.dwStyle;
  if (info->fMask & MIM_MAXHEIGHT) info->cyMax = m->info.cyMax;
  if (info->fMask & MIM_HELPID) info->dwContextHelpID = m->info.dwContextHelpID;
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->info.dwMenuData;
  return TRUE;
}

BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info) {
  if (!info) return FALSE;
  // A std::function is used so the lambda can call itself. With MIM_APPLYTOSUBMENUS the same
  // fields go down every popup to depth 16.
  std::function<void(HMENU, int)> apply = [&](HMENU h, int depth) {
    auto m = menu_of(h);
    if (!m || depth > 16) return;
    if (info->fMask & MIM_BACKGROUND) m->info.hbrBack = info->hbrBack;
    if (info->fMask & MIM_STYLE) m->info.dwStyle = info->dwStyle;
    if (info->fMask & MIM_MAXHEIGHT) m->info.cyMax = info->cyMax;
    if (info->fMask & MIM_HELPID) m->info.dwContextHelpID = info->dwContextHelpID;
    if (info->fMask & MIM_MENUDATA) m->info.dwMenuData = info->dwMenuData;
    if (info->fMask & MIM_APPLYTOSUBMENUS)
      for (const MenuItem& it : m->items)
        if (it.submenu) apply(it.submenu, depth + 1);
  };
  LayerLock lock;
  if (!menu_of(menu)) return FALSE;
  apply(menu, 0);
  return TRUE;
}

// No menu is attached to windows here: GetMenu always gives null and SetMenu always fails.
HMENU GetMenu(HWND) { return nullptr; }
BOOL SetMenu(HWND, HMENU) { return FALSE; }
BOOL DrawMenuBar(HWND) { return TRUE; }

// ---- Menu resources ------------------------------------------------------------------------------
//
// A menu resource (RT_MENU) is the standard menu template with "ANSI" (GBK)
// texts: a header of two words (version 0, offset of the items 0), then the
// items, each a flags word (MF_POPUP, MF_END on the last item of a level,
// the state bits), a command word unless the item opens a popup, and its
// NUL-terminated text; a popup's items follow it, up to the one with MF_END.
// An empty text with no other flags is a separator.

namespace {

// Reads items and appends them to menu until one carries MF_END. Words are read little-endian, and
// each read checks the bytes left first. False means the data ran out or an append failed, and the
// caller destroys the whole menu.
bool read_menu_level(HMENU menu, const uint8_t*& p, const uint8_t* end, int depth) {
  if (depth > 16) return false;
  for (;;) {
    if (end - p < 2) return false;
    UINT flags = UINT(p[0] | p[1] << 8);
    p += 2;
    UINT id = 0;
    if (!(flags & MF_POPUP)) {
      if (end - p < 2) return false;
      id = UINT(p[0] | p[1] << 8);
      p += 2;
    }
    const uint8_t* text = p;
    while (p < end && *p) ++p;
    // Text without a terminating NUL before end fails the load.
    if (p == end) return false;
    ++p;
    UINT item_flags = flags & ~UINT(MF_END);
    // Example: flags MF_END with id 0 and empty text is a separator, since MF_END is dropped
    // before the check; MF_GRAYED alone also still counts.
    bool separator = !(flags & MF_POPUP) && id == 0 && *text == 0 && !(item_flags & ~UINT(MF_GRAYED | MF_DISABLED));
    if (flags & MF_POPUP) {
      // The popup is filled before it is appended, so a failure inside can destroy it without
      // touching the parent.
      HMENU sub = CreatePopupMenu();
      if (!read_menu_level(sub, p, end, depth + 1) ||
          !AppendMenuA(menu, item_flags, reinterpret_cast<UINT_PTR>(sub), reinterpret_cast<LPCSTR>(text))) {
        DestroyMenu(sub);
        return false;
      }
    } else if (!AppendMenuA(menu, separator ? MF_SEPARATOR : item_flags, id, reinterpret_cast<LPCSTR>(text))) {
      return false;
    }
    if (flags & MF_END) return true;
  }
}

}  // namespace

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResourceA(instance, name, RT_MENU);
  if (!res) return nullptr;
  DWORD size = SizeofResource(instance, res);
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, res)));
  if (!data || size < 4) return nullptr;
  // Read within the resource: a copy with a guard of zeros after it.
  std::vector<uint8_t> copy(data, data + size);
  copy.resize(size_t(size) + 8, 0);
  // The header's second word is added to the 4 header bytes: an offset of 0 puts the first item at
  // byte 4. A non-zero first word, or an offset past the data, rejects the resource.
  const uint8_t* p = copy.data() + 4 + size_t(copy[2] | copy[3] << 8);
  if (copy[0] != 0 || copy[1] != 0 || p > copy.data() + size) return nullptr;
  HMENU menu = CreateMenu();
  // On failure the partly built menu and any popups already appended to it are destroyed together.
  if (!read_menu_level(menu, p, copy.data() + size, 0)) {
    DestroyMenu(menu);
    SetLastError(1813);
    return nullptr;
  }
  return menu;
}
