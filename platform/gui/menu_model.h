// The menu objects behind HMENUs, shared by the menu calls, the popup menu
// window and the system menu. Internal to the layer; items are read and
// written with the layer lock held, and never while a window procedure runs.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/layer_lock.h"
#include "platform/gui/menu.h"

namespace platform::gui {

struct MenuItem {
  UINT type = MFT_STRING;  // MFT_* bits
  UINT state = 0;          // MFS_* bits
  UINT id = 0;
  HMENU submenu = nullptr;
  std::string text;        // "ANSI"; '\t' separates the shortcut text
  HBITMAP bitmap = nullptr;  // MFT_BITMAP items
  HBITMAP checked_bitmap = nullptr;
  HBITMAP unchecked_bitmap = nullptr;
  ULONG_PTR data = 0;

  bool separator() const { return type & MFT_SEPARATOR; }
  bool disabled() const { return state & MFS_GRAYED; }
  bool owner_drawn() const { return type & MFT_OWNERDRAW; }
  // The item id as WM_MEASUREITEM and WM_DRAWITEM carry it: popups pass
  // their menu handle there.
  UINT notify_id() const { return submenu ? UINT(reinterpret_cast<uintptr_t>(submenu)) : id; }
};

struct Menu {
  bool popup = true;
  bool system = false;  // a window's system menu: choices become WM_SYSCOMMAND
  std::vector<MenuItem> items;
  MENUINFO info{sizeof(MENUINFO), 0, 0, 0, nullptr, 0, 0};
  HWND window = nullptr;  // the "#32768" window while the menu shows
};

std::shared_ptr<Menu> menu_of(HMENU menu);
// Builds an item from the flags of AppendMenu/InsertMenu/ModifyMenu.
MenuItem item_from_flags(UINT flags, UINT_PTR id_or_popup, LPCSTR item);
// MF_* flags of an item as GetMenuState reports them.
UINT item_flags(const MenuItem& item);

}  // namespace platform::gui
