// The notification-area model. See tray_icon.h.
#include "platform/gui/tray_icon.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/gui/tray_tip.h"

namespace platform {

namespace {

// Allocated once and never deleted, so the lock outlives static destruction and stays usable from
// any late caller.
std::mutex& model_lock() {
  static auto* m = new std::mutex();
  return *m;
}

std::vector<TrayIcon>& model() {
  static auto* icons = new std::vector<TrayIcon>();
  return *icons;
}

// Read and written only under model_lock().
TrayListener* g_listener = nullptr;

// The pointer is read under the lock but used after it is released, so listener callbacks run with
// no lock held.
TrayListener* listener() {
  std::lock_guard<std::mutex> guard(model_lock());
  return g_listener;
}

// The caller must hold model_lock(); an icon is known by its window and id together, so one window
// may own several icons.
std::vector<TrayIcon>::iterator find_icon(HWND hwnd, UINT id) {
  return std::find_if(model().begin(), model().end(),
                      [&](const TrayIcon& i) { return i.hwnd == hwnd && i.id == id; });
}

// The tip field is a fixed 64-byte buffer that need not end in NUL.
std::string tip_of(const NOTIFYICONDATAA& d) { return std::string(d.szTip, strnlen(d.szTip, sizeof d.szTip)); }

// Only fields whose NIF_ flag is set change. A replaced icon handle is queued rather than
// destroyed, so the destruction can happen after the lock is dropped and after the listener has
// seen the new state.
void apply(TrayIcon& icon, const NOTIFYICONDATAA& d, std::vector<HICON>* to_destroy) {
  if (d.uFlags & NIF_MESSAGE) icon.callback_message = d.uCallbackMessage;
  if (d.uFlags & NIF_ICON) {
    // The tray keeps its own copy, so the window may destroy its icon.
    if (icon.icon) to_destroy->push_back(icon.icon);
    icon.icon = d.hIcon ? CopyIcon(d.hIcon) : nullptr;
  }
  if (d.uFlags & NIF_TIP) icon.tip = tip_of(d);
}

// Icons of windows that are gone go too (the system notices them as late).
std::vector<TrayIcon> drop_dead_icons() {
  // Copies of the dead entries are returned, so that forget() can call the listener and destroy
  // handles outside the lock.
  std::vector<TrayIcon> dead;
  std::lock_guard<std::mutex> guard(model_lock());
  auto& icons = model();
  for (auto it = icons.begin(); it != icons.end();) {
    if (IsWindow(it->hwnd)) {
      ++it;
      continue;
    }
    dead.push_back(*it);
    it = icons.erase(it);
  }
  return dead;
}

// For each dead icon this tells the listener, destroys the tray's copy of the icon and posts the
// tip relay's close; a null relay is ignored.
void forget(const std::vector<TrayIcon>& dead) {
  TrayListener* l = listener();
  for (const TrayIcon& i : dead) {
    if (l) l->icon_removed(i.hwnd, i.id);
    if (i.icon) DestroyIcon(i.icon);
    gui::destroy_tray_tip(i.tip_relay);
  }
}

// The tip's tooltip follows the icon's tip text; made on first need, on
// the calling thread (the icon's window's).
void show_tip_text(HWND hwnd, UINT id, const std::string& tip, HWND relay) {
  // With no relay and no text there is nothing to show, so no tooltip is made for an empty tip.
  if (!relay && tip.empty()) return;
  if (relay) {
    gui::set_tray_tip_text(relay, tip);
    return;
  }
  // The tooltip is created outside the lock because window creation may send messages; the icon is
  // looked up again afterwards.
  HWND made = gui::create_tray_tip(tip);
  {
    std::lock_guard<std::mutex> guard(model_lock());
    auto it = find_icon(hwnd, id);
    // The icon may have been deleted meanwhile, or another call may have attached a relay already;
    // in either case the new relay stays in `made` and is closed below.
    if (it != model().end() && !it->tip_relay) {
      it->tip_relay = made;
      made = nullptr;
    }
  }
  // `made` is null when the relay was adopted, and then nothing happens.
  gui::destroy_tray_tip(made);  // the icon went meanwhile
}

}  // namespace

std::vector<TrayIcon> tray_icons() {
  // Icons of destroyed windows are pruned first, so the copy returned never lists them.
  forget(drop_dead_icons());
  std::lock_guard<std::mutex> guard(model_lock());
  return model();
}

bool find_tray_icon(HWND hwnd, UINT id, TrayIcon* out) {
  std::lock_guard<std::mutex> guard(model_lock());
  auto it = find_icon(hwnd, id);
  if (it == model().end()) return false;
  // `out` may be null when the caller only asks whether the icon exists.
  if (out) *out = *it;
  return true;
}

bool tray_icon_event(HWND hwnd, UINT id, UINT mouse_message, POINT screen) {
  TrayIcon icon;
  // The copy lets the rest run without the lock, even if the icon is deleted meanwhile.
  if (!find_tray_icon(hwnd, id, &icon)) return false;
  // The tip hears every pointer message, WM_MOUSELEAVE included, even when the icon asked for no
  // callbacks.
  gui::tray_tip_pointer(icon.tip_relay, mouse_message);
  if (!icon.callback_message || mouse_message == WM_MOUSELEAVE) return false;
  SetCursorPos(screen.x, screen.y);
  // Nonzero from PostMessageA means the message was queued; the window handles it later, on its
  // own thread.
  return PostMessageA(hwnd, icon.callback_message, WPARAM(id), LPARAM(mouse_message)) != 0;
}

bool tray_host_present() {
  TrayListener* l = listener();
  // With no listener (headless) the model itself counts as the visible tray.
  return !l || l->host_present();
}

void set_tray_listener(TrayListener* l) {
  std::lock_guard<std::mutex> guard(model_lock());
  g_listener = l;
}

}  // namespace platform

using platform::TrayIcon;

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
  if (!data) return FALSE;
  // Pruning first keeps an entry left by a destroyed window from making a later NIM_ADD with the
  // same handle and id fail as a duplicate.
  platform::forget(platform::drop_dead_icons());
  TrayIcon changed;
  std::vector<HICON> to_destroy;
  // Records the change made under the lock, so the tip and the listener can be handled after it is
  // released.
  enum { kNone, kAdded, kChanged, kRemoved } what = kNone;
  {
    std::lock_guard<std::mutex> guard(platform::model_lock());
    auto& icons = platform::model();
    auto it = platform::find_icon(data->hWnd, data->uID);
    switch (message) {
      case NIM_ADD: {
        // A duplicate add and an add for a window that no longer exists are both refused.
        if (it != icons.end() || !IsWindow(data->hWnd)) return FALSE;
        TrayIcon icon;
        icon.hwnd = data->hWnd;
        icon.id = data->uID;
        platform::apply(icon, *data, &to_destroy);
        icons.push_back(icon);
        changed = icon;
        what = kAdded;
        break;
      }
      case NIM_MODIFY:
        if (it == icons.end()) return FALSE;
        platform::apply(*it, *data, &to_destroy);
        changed = *it;
        what = kChanged;
        break;
      case NIM_DELETE:
        if (it == icons.end()) return FALSE;
        // The relay of a deleted icon is closed below, outside the lock.
        if (it->icon) to_destroy.push_back(it->icon);
        changed = *it;
        icons.erase(it);
        what = kRemoved;
        break;
      case NIM_SETFOCUS:
      case NIM_SETVERSION:
        // Focus and version requests change nothing; they succeed only for a known icon.
        return it != icons.end() ? TRUE : FALSE;
      default:
        return FALSE;
    }
  }
  // show_tip_text takes the lock itself, so it must run after the block above has released it.
  if (what == kRemoved) platform::gui::destroy_tray_tip(changed.tip_relay);
  else if (data->uFlags & NIF_TIP)
    platform::show_tip_text(changed.hwnd, changed.id, changed.tip, changed.tip_relay);
  if (platform::TrayListener* l = platform::listener()) {
    if (what == kAdded) l->icon_added(changed);
    if (what == kChanged) l->icon_changed(changed);
    if (what == kRemoved) l->icon_removed(changed.hwnd, changed.id);
  }
  // Old icon handles go last, after the listener has received its copy of the changed entry.
  for (HICON i : to_destroy) DestroyIcon(i);
  return TRUE;
}
