/*
 * Speaks to the X window manager for top-level windows: the constructor interns every atom once,
 * describe and set_title write decoration, type, transient and title properties, and root_position
 * and frame_of read back where the manager placed a window. restack reads the root's stacking
 * order, finds each window's frame through frame_of, and asks for changes only from the first
 * misplaced window upward. Every call goes through the display and screen given at construction.
 */
#include "platform/gui/x11_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>

namespace platform::gui {

namespace {

// The Motif window manager hints as window managers read them: five longs,
// of which only the decorations are given.
struct MotifHints {
  // Xlib passes format-32 property data as an array of long, so the fields must be long even where
  // long is 64 bits.
  long flags, functions, decorations, input_mode, status;
};
// With only this flag set and decorations 0, the manager is asked to draw no title bar or border.
constexpr long kMotifDecorationsGiven = 1L << 1;

::Window window_property(Display* dpy, ::Window w, ::Atom name) {
  ::Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  ::Window out = 0;
  // Only a single 32-bit WINDOW item counts; a missing property, wrong type or wrong length gives
  // 0.
  if (XGetWindowProperty(dpy, w, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32 && count == 1)
    out = ::Window(*reinterpret_cast<long*>(data));
  if (data) XFree(data);
  return out;
}

}  // namespace

X11WindowManager::X11WindowManager(Display* dpy, int screen)
    : dpy_(dpy), screen_(screen), root_(RootWindow(dpy, screen)) {
  motif_hints_ = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
  window_type_ = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False);
  type_dialog_ = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  type_normal_ = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  supporting_check_ = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
  net_wm_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
  net_wm_icon_name_ = XInternAtom(dpy_, "_NET_WM_ICON_NAME", False);
  utf8_string_ = XInternAtom(dpy_, "UTF8_STRING", False);
}

bool X11WindowManager::running() {
  XWindowAttributes a;
  // Only one client at a time can select SubstructureRedirect on the root, so seeing it in the
  // root's event masks means some window manager is running.
  return XGetWindowAttributes(dpy_, root_, &a) && (a.all_event_masks & SubstructureRedirectMask);
}

bool X11WindowManager::knows_extended_hints() {
  ::Window check = window_property(dpy_, root_, supporting_check_);
  // The named check window must point to itself; a property left on the root by a manager that has
  // exited fails this second read.
  return check && window_property(dpy_, check, supporting_check_) == check;
}

void X11WindowManager::describe(::Window id, bool dialog, ::Window owner) {
  MotifHints hints{kMotifDecorationsGiven, 0, 0, 0, 0};
  XChangeProperty(dpy_, id, motif_hints_, motif_hints_, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
  ::Atom type = dialog ? type_dialog_ : type_normal_;
  XChangeProperty(dpy_, id, window_type_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type),
                  1);
  set_transient_for(id, owner);
}

void X11WindowManager::set_transient_for(::Window id, ::Window owner) {
  if (owner) XSetTransientForHint(dpy_, id, owner);
  else XDeleteProperty(dpy_, id, XA_WM_TRANSIENT_FOR);
}

void X11WindowManager::set_title(::Window id, const std::string& utf8) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  XChangeProperty(dpy_, id, net_wm_name_, utf8_string_, 8, PropModeReplace, bytes, int(utf8.size()));
  XChangeProperty(dpy_, id, net_wm_icon_name_, utf8_string_, 8, PropModeReplace, bytes, int(utf8.size()));
  char* list[] = {const_cast<char*>(utf8.c_str())};
  XTextProperty text{};
  // A positive result counts unconvertible characters and is still accepted; WM_NAME and
  // WM_ICON_NAME serve managers that read only the older properties.
  if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &text) >= Success) {
    XSetWMName(dpy_, id, &text);
    XSetWMIconName(dpy_, id, &text);
    XFree(text.value);
    return;
  }
  // No converter: an ASCII form, so that nothing shows garbled.
  std::string ascii;
  for (char c : utf8) ascii += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
  XStoreName(dpy_, id, ascii.c_str());
  XSetIconName(dpy_, id, ascii.c_str());
}

bool X11WindowManager::root_position(::Window id, int* x, int* y) {
  ::Window child;
  return XTranslateCoordinates(dpy_, id, root_, 0, 0, x, y, &child);
}

::Window X11WindowManager::frame_of(::Window id) {
  ::Window at = id;
  // The walk is capped at 16 levels; hitting the cap gives 0, as a failed query does.
  for (int depth = 0; depth < 16; ++depth) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy_, at, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    // The ancestor whose parent is the root is the frame a reparenting manager put around id, or
    // id itself when unmanaged.
    if (parent == root_ || parent == 0) return at;
    at = parent;
  }
  return 0;
}

bool X11WindowManager::restack(const std::vector<::Window>& top_first) {
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy_, root_, &root, &parent, &children, &count)) return false;
  // XQueryTree lists the root's children bottom to top, so the index is the stacking height.
  std::map<::Window, unsigned> height;  // bottom 0
  for (unsigned i = 0; i < count; ++i) height[children[i]] = i;
  if (children) XFree(children);
  struct Placed {
    ::Window id, frame;
    unsigned height;
  };
  std::vector<Placed> wanted;  // bottom first
  frames_.clear();
  for (auto it = top_first.rbegin(); it != top_first.rend(); ++it) {
    ::Window frame = frame_of(*it);
    frames_.insert(frame);
    auto h = height.find(frame);
    // Windows whose frame is not a root child are left out of the restacking entirely.
    if (frame && h != height.end()) wanted.push_back(Placed{*it, frame, h->second});
  }
  // From the first window that lies below the one meant to be under it,
  // each goes directly above its neighbour below, bottom up.
  bool asking = false;
  // Example: bottom-first heights 2, 5, 3, 7. At i=1, 5 > 2 and it is skipped. At i=2, 3 < 5
  // starts the asking, and both the third and the fourth window are restacked above their lower
  // neighbour.
  for (size_t i = 1; i < wanted.size(); ++i) {
    const Placed& below = wanted[i - 1];
    const Placed& self = wanted[i];
    if (!asking && self.height > below.height) continue;
    asking = true;
    XWindowChanges c{};
    c.stack_mode = Above;
    if (self.frame == self.id) {
      // Not managed (a menu, a drop-down), or no window manager: a sibling
      // of the frame below.
      c.sibling = below.frame;
      XConfigureWindow(dpy_, self.id, CWSibling | CWStackMode, &c);
    } else {
      c.sibling = below.id;
      // A managed window is restacked through the manager, relative to the client window below
      // rather than its frame.
      XReconfigureWMWindow(dpy_, self.id, screen_, CWSibling | CWStackMode, &c);
    }
  }
  // True means requests were sent and the order may change once the server and manager have acted
  // on them.
  return asking;
}

}  // namespace platform::gui
