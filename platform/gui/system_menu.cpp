// The window system menu: each window's own copy of the standard menu
// (made when first asked for, so that a window can add its items), shown on
// Alt+Space or a click on the caption icon; a choice reaches the window as
// WM_SYSCOMMAND.
#include <map>
#include <mutex>
#include <vector>

#include "platform/gui/menu.h"
#include "platform/gui/menu_model.h"
#include "platform/gui/window.h"

namespace platform::gui {

namespace {

std::mutex& copies_lock() {
  static auto* m = new std::mutex();
  return *m;
}

std::map<HWND, HMENU>& copies() {
  static auto* c = new std::map<HWND, HMENU>();
  return *c;
}

// Menus of windows that are gone go with them.
void drop_dead_copies() {
  std::vector<HMENU> dead;
  {
    std::lock_guard<std::mutex> guard(copies_lock());
    for (auto it = copies().begin(); it != copies().end();) {
      if (IsWindow(it->first)) {
        ++it;
        continue;
      }
      dead.push_back(it->second);
      it = copies().erase(it);
    }
  }
  for (HMENU m : dead) DestroyMenu(m);
}

// The standard items: a window that cannot be sized, minimized or
// maximized (a dialog) gets only "move" and "close".
HMENU make_standard_menu(HWND hwnd) {
  DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
  HMENU m = CreatePopupMenu();
  bool sizable = style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  if (sizable) AppendMenuA(m, MF_STRING, SC_RESTORE, "还原(&R)");
  AppendMenuA(m, MF_STRING, SC_MOVE, "移动(&M)");
  if (sizable) {
    AppendMenuA(m, MF_STRING, SC_SIZE, "大小(&S)");
    AppendMenuA(m, MF_STRING, SC_MINIMIZE, "最小化(&N)");
    AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "最大化(&X)");
  }
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, "关闭(&C)\tAlt+F4");
  LayerLock lock;
  if (auto menu = menu_of(m)) menu->system = true;
  return m;
}

// Items greyed for what the window cannot do in its present state.
void update_items(HWND hwnd, HMENU menu) {
  DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
  bool iconic = IsIconic(hwnd), zoomed = IsZoomed(hwnd);
  auto enable = [&](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  enable(SC_RESTORE, iconic || zoomed);
  enable(SC_MOVE, !zoomed);
  enable(SC_SIZE, !zoomed && !iconic && (style & WS_THICKFRAME));
  enable(SC_MINIMIZE, !iconic && (style & WS_MINIMIZEBOX));
  enable(SC_MAXIMIZE, !zoomed && (style & WS_MAXIMIZEBOX));
  SetMenuDefaultItem(menu, SC_CLOSE, FALSE);
}

void show_system_menu(HWND hwnd, WPARAM command, LPARAM lp) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top || !(GetWindowLongA(top, GWL_STYLE) & WS_SYSMENU)) return;
  // Alt alone (lParam 0) would open a menu bar; our windows have none.
  if ((command & 0xFFF0) == SC_KEYMENU && lp != ' ') return;
  HMENU menu = GetSystemMenu(top, FALSE);
  if (!menu) return;
  update_items(top, menu);
  POINT at;
  if ((command & 0xFFF0) == SC_MOUSEMENU) {
    at = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  } else {
    RECT r;
    GetWindowRect(top, &r);
    RECT client;
    GetClientRect(top, &client);
    POINT client_origin{0, 0};
    ClientToScreen(top, &client_origin);
    // Under the caption where there is one, else at the window's corner.
    at = POINT{r.left, (GetWindowLongA(top, GWL_STYLE) & WS_CAPTION) == WS_CAPTION ? client_origin.y : r.top};
  }
  TrackPopupMenuEx(menu, TPM_LEFTBUTTON | TPM_RIGHTBUTTON, at.x, at.y, top, nullptr);
}

const bool g_installed = [] {
  set_system_menu_handler(show_system_menu);
  return true;
}();

}  // namespace

}  // namespace platform::gui

namespace platform::gui {

bool system_close_enabled(HWND hwnd) {
  HMENU menu = nullptr;
  {
    std::lock_guard<std::mutex> guard(copies_lock());
    auto it = copies().find(hwnd);
    if (it != copies().end()) menu = it->second;
  }
  if (!menu) return true;
  UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
  return state == UINT(-1) || !(state & (MF_GRAYED | MF_DISABLED));
}

}  // namespace platform::gui

using namespace platform::gui;

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  drop_dead_copies();
  HMENU existing = nullptr;
  {
    std::lock_guard<std::mutex> guard(copies_lock());
    auto it = copies().find(hwnd);
    if (it != copies().end()) existing = it->second;
    if (revert && existing) copies().erase(it);
  }
  if (revert) {
    if (existing) DestroyMenu(existing);
    return nullptr;
  }
  if (existing && IsMenu(existing)) return existing;
  HMENU made = make_standard_menu(hwnd);
  std::lock_guard<std::mutex> guard(copies_lock());
  copies()[hwnd] = made;
  return made;
}
