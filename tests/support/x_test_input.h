// The user's pointer and keys as the X server gets them (XTEST), what a
// window manager says of its stacking, and a search of the window tree: for
// tests that drive the program through a real X server. Include it last: it
// brings in Xlib.
#pragma once
#include "platform/gdi/win_defs.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <optional>
#include <vector>

namespace test_support {

// The first window at or below `w`, depth first, that `matches`; 0 when
// none does.
inline ::Window find_window(Display* dpy, ::Window w, const std::function<bool(::Window)>& matches) {
  if (matches(w)) return w;
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return 0;
  ::Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = find_window(dpy, children[i], matches);
  if (children) XFree(children);
  return found;
}

inline void x_move(Display* dpy, POINT pt) {
  XTestFakeMotionEvent(dpy, 0, pt.x, pt.y, 0);
  XSync(dpy, False);
}

inline void x_button(Display* dpy, POINT pt, bool down, unsigned button = 1) {
  XTestFakeMotionEvent(dpy, 0, pt.x, pt.y, 0);
  XTestFakeButtonEvent(dpy, button, down ? True : False, 0);
  XSync(dpy, False);
}

// A click as the user makes it: through the X server.
inline void x_click(Display* dpy, POINT pt, unsigned button = 1) {
  x_button(dpy, pt, true, button);
  x_button(dpy, pt, false, button);
}

inline void x_key_event(Display* dpy, KeySym sym, bool down) {
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down ? True : False, 0);
  XSync(dpy, False);
}

// A key pressed and released, with `modifier` (a key such as XK_Alt_L, or
// 0) held.
inline void x_key(Display* dpy, KeySym sym, KeySym modifier = 0) {
  if (modifier) x_key_event(dpy, modifier, true);
  x_key_event(dpy, sym, true);
  x_key_event(dpy, sym, false);
  if (modifier) x_key_event(dpy, modifier, false);
}

// The windows a window manager names in a property of the root window
// (_NET_CLIENT_LIST_STACKING, _NET_ACTIVE_WINDOW); nothing when it does
// not set the property.
inline std::optional<std::vector<::Window>> root_window_list(Display* dpy, const char* property) {
  ::Atom name = XInternAtom(dpy, property, False), type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy, DefaultRootWindow(dpy), name, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                     &data);
  if (!data) return std::nullopt;
  std::vector<::Window> windows;
  for (unsigned long i = 0; i < count; ++i) windows.push_back(::Window(reinterpret_cast<long*>(data)[i]));
  XFree(data);
  return windows;
}

// Where a window manager that lists its stacking (openbox) has two of its
// clients, bottom first (-1: not listed). False when it lists none.
inline bool client_stacking(Display* dpy, ::Window upper, ::Window lower, long* upper_at, long* lower_at) {
  std::optional<std::vector<::Window>> stacking = root_window_list(dpy, "_NET_CLIENT_LIST_STACKING");
  *upper_at = *lower_at = -1;
  if (!stacking) return false;
  for (size_t i = 0; i < stacking->size(); ++i) {
    if ((*stacking)[i] == upper) *upper_at = long(i);
    if ((*stacking)[i] == lower) *lower_at = long(i);
  }
  return true;
}

}  // namespace test_support
