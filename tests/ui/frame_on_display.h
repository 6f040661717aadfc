// The program's frame on an X server of the test's own, with no window
// manager or with a real one (Debian's openbox or twm, by the test's
// parameter: "none", "openbox", "twm"), driven as a user drives it: every
// click and key goes through the X server. A test lists its steps in a
// Script, run from the frame's idle loop (also inside the dialogs it
// opens; see display_script.h). Include it last: it brings in Xlib.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/framework_input.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/display_script.h"
#include "tests/ui/program_on_xvfb.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_test_input.h"

#include <X11/keysym.h>

namespace test_support {

class FrameOnDisplay : public ProgramOnXvfb, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (has_window_manager() && WindowManager::program(GetParam()).empty())
      GTEST_SKIP() << GetParam() << " is not installed (scripts/setup --test installs it)";
    ProgramOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (has_window_manager()) {
      ASSERT_TRUE(wm_.start(GetParam(), server_.display(), wm_home_.path())) << GetParam() << " did not start";
    }
    session.start(kOneCamera);
    ASSERT_TRUE(session.load_skin());
  }

  bool has_window_manager() const { return std::string(GetParam()) != "none"; }

  ::Window x_window(HWND h) { return ::Window(platform::x11_window_of(h)); }

  // The child of the root that holds a window: the window manager's frame.
  ::Window frame_of(::Window w) {
    for (int depth = 0; w && depth < 16; ++depth) {
      ::Window root, parent, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(dpy_, w, &root, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
    return 0;
  }

  bool mapped(HWND h) {
    XWindowAttributes a;
    ::Window w = x_window(h);
    return w && XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
  }

  POINT server_origin(HWND h) {
    int x = -1, y = -1;
    ::Window child;
    XTranslateCoordinates(dpy_, x_window(h), DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    return POINT{x, y};
  }

  // The layer puts the window where the server shows it.
  bool in_place(HWND h) {
    XSync(dpy_, False);
    RECT r;
    ::GetWindowRect(h, &r);
    POINT o = server_origin(h);
    return mapped(h) && o.x == r.left && o.y == r.top;
  }

  // Centred over `owner` as the server shows both.
  ::testing::AssertionResult centred_over(HWND dialog, HWND owner) {
    RECT d, o;
    ::GetWindowRect(dialog, &d);
    ::GetWindowRect(owner, &o);
    POINT ds = server_origin(dialog), os = server_origin(owner);
    int dx = (ds.x * 2 + d.right - d.left) - (os.x * 2 + o.right - o.left);
    int dy = (ds.y * 2 + d.bottom - d.top) - (os.y * 2 + o.bottom - o.top);
    if (std::abs(dx) <= 2 && std::abs(dy) <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "centre off by " << dx / 2 << "," << dy / 2;
  }

  // Whether `upper`'s frame is stacked above `lower`'s on the server.
  ::testing::AssertionResult above(HWND upper, HWND lower) {
    ::Window up = frame_of(x_window(upper)), low = frame_of(x_window(lower));
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count);
    int up_at = -1, low_at = -1;
    for (unsigned i = 0; i < count; ++i) {
      if (children[i] == up) up_at = int(i);
      if (children[i] == low) low_at = int(i);
    }
    if (children) XFree(children);
    if (up_at > low_at && low_at >= 0) return stacked_by_window_manager(x_window(upper), x_window(lower));
    return ::testing::AssertionFailure() << "stacked at " << up_at << " under " << low_at;
  }

  // A window manager that lists its stacking (openbox) must agree.
  ::testing::AssertionResult stacked_by_window_manager(::Window upper, ::Window lower) {
    long up_at, low_at;
    if (!test_support::client_stacking(dpy_, upper, lower, &up_at, &low_at) || up_at > low_at)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "_NET_CLIENT_LIST_STACKING has it at " << up_at << " under " << low_at;
  }

  void x_move(POINT pt) { test_support::x_move(dpy_, pt); }
  void x_button(POINT pt, bool down) { test_support::x_button(dpy_, pt, down); }
  void x_click(POINT pt) { test_support::x_click(dpy_, pt); }
  void x_key_event(KeySym sym, bool down) { test_support::x_key_event(dpy_, sym, down); }
  void x_key(KeySym sym, KeySym modifier = 0) { test_support::x_key(dpy_, sym, modifier); }

  // A click on the first camera's row.
  void click_camera_row(MainDlg* main) { x_click(camera_row_on_screen(*main)); }

  // No one holds the keyboard: a window manager's key combination (Alt+Tab)
  // grabs it until the window manager has seen the modifier go up, and
  // keys typed meanwhile are its own.
  bool keyboard_free() {
    bool free = XGrabKeyboard(dpy_, DefaultRootWindow(dpy_), False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                GrabSuccess;
    if (free) XUngrabKeyboard(dpy_, CurrentTime);
    XSync(dpy_, False);
    return free;
  }

  // The server's keyboard focus is on `h`'s X window.
  bool has_x_focus(HWND h) {
    ::Window focus = 0;
    int revert;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus && focus == x_window(h);
  }

  // What a window manager sends when its close is chosen for a window.
  void x_close_request(HWND h) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = x_window(h);
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, x_window(h), False, NoEventMask, &ev);
    XSync(dpy_, False);
  }

  WindowManager wm_;
  testing_support::TempDir wm_home_;
};

}  // namespace test_support
