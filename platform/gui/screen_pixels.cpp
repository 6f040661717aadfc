#include "platform/gui/screen_pixels.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gui/windows.h"
#include "platform/gui/x11_presenter.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {

namespace {

// A connection of the reader's own for one read: the presenter's belongs
// to its thread. X errors on it go to the presenter's handler, which
// notes them instead of ending the process.
struct Connection {
  Connection() {
    const char* name = std::getenv("DISPLAY");
    if (name && *name) dpy = XOpenDisplay(name);
  }
  ~Connection() {
    if (dpy) XCloseDisplay(dpy);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* dpy = nullptr;
};

bool is_rgb888(Display* dpy) {
  Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  return v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
}

}  // namespace

bool read_display_pixels(HWND window, const RECT& area, std::vector<uint32_t>* pixels) {
  int w = area.right - area.left, h = area.bottom - area.top;
  if (!pixels || w <= 0 || h <= 0) return false;
  HWND top = GetAncestor(window, GA_ROOT);
  if (!top) return false;
  // Whatever the layer handed the server shows before it is read.
  sync_display();
  if (!x11_window_of(top)) return false;
  Connection c;
  if (!c.dpy || !is_rgb888(c.dpy)) return false;
  int screen = DefaultScreen(c.dpy);
  // The server refuses a read reaching off the root window: read the part on it.
  int left = std::max(0, int(area.left)), top_y = std::max(0, int(area.top));
  int right = std::min(int(area.right), DisplayWidth(c.dpy, screen));
  int bottom = std::min(int(area.bottom), DisplayHeight(c.dpy, screen));
  std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
  if (right > left && bottom > top_y) {
    XImage* img = XGetImage(c.dpy, RootWindow(c.dpy, screen), left, top_y, unsigned(right - left),
                            unsigned(bottom - top_y), AllPlanes, ZPixmap);
    if (!img) return false;
    for (int y = top_y; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        out[size_t(y - area.top) * size_t(w) + size_t(x - area.left)] =
            uint32_t(XGetPixel(img, x - left, y - top_y)) & 0xFFFFFFu;
    XDestroyImage(img);
  }
  *pixels = std::move(out);
  return true;
}

}  // namespace platform
