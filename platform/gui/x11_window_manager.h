// How the display presenter's top-level X windows meet a window manager
// (ICCCM and the freedesktop.org hints): the layer draws every frame and
// caption itself, so windows ask for no decorations; owned windows are
// transient for their owner; titles are readable by old and new window
// managers; and the layer's stacking of its own windows is asked of the
// window manager when it differs. Used on the presenter's X thread only.
#pragma once
#include <X11/Xlib.h>

#include <set>
#include <string>
#include <vector>

namespace platform::gui {

class X11WindowManager {
 public:
  X11WindowManager(Display* dpy, int screen);

  // Whether a window manager runs now (it redirects the root's children).
  bool running();
  // Whether it follows the freedesktop.org hints; twm and its kind do not,
  // and know neither window types nor the Motif decoration hint.
  bool knows_extended_hints();

  // Hints given before a window is first mapped: no decorations (the layer
  // draws its own), the window's type, and the window it is transient for
  // (`owner`; 0 for none).
  void describe(::Window id, bool dialog, ::Window owner);
  void set_transient_for(::Window id, ::Window owner);

  // _NET_WM_NAME in UTF-8, WM_NAME as compound text (or plain Latin-1
  // when that says it all), and the icon names alike.
  void set_title(::Window id, const std::string& utf8);

  // Where a window's top-left corner lies on the root window.
  bool root_position(::Window id, int* x, int* y);

  // Brings the server's stacking of our managed windows in line with
  // `top_first` (ours, top of the Z order first), touching only those out
  // of order: under a reparenting window manager the frames are stacked,
  // so the request goes to the window manager. True when it asked.
  bool restack(const std::vector<::Window>& top_first);

  // Whether `w` is the frame (or, unframed, the window itself) of one of
  // the windows last restacked under a window manager.
  bool is_frame(::Window w) const { return frames_.count(w) != 0; }

 private:
  // The child of the root that holds `id` (its frame; itself when not
  // reparented); 0 when it is gone.
  ::Window frame_of(::Window id);

  Display* dpy_;
  int screen_;
  ::Window root_;
  ::Atom motif_hints_, window_type_, type_dialog_, type_normal_, supporting_check_;
  ::Atom net_wm_name_, net_wm_icon_name_, utf8_string_;
  std::set<::Window> frames_;
};

}  // namespace platform::gui
