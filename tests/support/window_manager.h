// A window manager of a test's own on the test's X server: Debian's
// openbox (the kind light desktops run) or twm (an ICCCM-only, reparenting
// one), started with a home of its own so that no user's configuration is
// read, and stopped by its process id when the object goes. Include it
// after the layer's headers: it brings in Xlib.
#pragma once
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/support/spawned_program.h"

namespace test_support {

class WindowManager {
 public:
  // The installed program of that name, or empty (tests then skip).
  static std::string program(const std::string& name) { return SpawnedProgram::path_of(name); }

  // Starts `name` on `display` and waits until it manages the screen.
  bool start(const std::string& name, const std::string& display, const std::string& home) {
    std::string path = program(name);
    if (path.empty()) return false;
    std::vector<std::string> args = {path};
    if (name == "openbox") args.push_back("--sm-disable");
    if (!process_.start(args, display, home)) return false;
    return wait_until_managing(display, name == "openbox");
  }

 private:
  // A window manager takes the root's substructure redirection; one that
  // follows the freedesktop.org hints then names itself on the root.
  bool wait_until_managing(const std::string& display, bool names_itself) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    ::Window root = DefaultRootWindow(dpy);
    ::Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    bool managing = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !managing && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!process_.running()) break;
      XWindowAttributes a;
      managing = XGetWindowAttributes(dpy, root, &a) && (a.all_event_masks & SubstructureRedirectMask);
      if (managing && names_itself) {
        ::Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
        if (data) XFree(data);
        managing = count == 1;
      }
    }
    XCloseDisplay(dpy);
    return managing;
  }

  SpawnedProgram process_;
};

}  // namespace test_support
