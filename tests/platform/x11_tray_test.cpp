// The tray icon and the taskbar on an X server of the test's own, with
// stand-ins for a tray program (its own connection, as trayer would be)
// and a window manager: a tray started after the program docks the icon at
// the size its hints ask, a tray that restarts gets it again, and without
// a tray a minimized window goes to the taskbar and comes back from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/tray_icon.h"
#include "platform/gui/windows.h"
#include "platform/gui/x11_presenter.h"
#include "tests/support/presenter_on_xvfb.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr UINT kTrayNotify = WM_USER + 1001;
constexpr UINT kTrayId = 128;
constexpr uint32_t kIconRed = 0xFF0000u;

// A tray program: owns the tray selection through a connection of its own,
// announces itself on the root window and embeds the icons that ask, sizing
// them as a GTK socket does (the minimum size of their hints, else the base
// size, else one pixel).
class TrayStandIn {
 public:
  // `icon_size`: what the tray advertises, 0 for nothing; `saves_icons`:
  // whether the icons outlive the tray (its save-set) or go with it.
  TrayStandIn(const std::string& display, int icon_size, bool saves_icons) : saves_icons_(saves_icons) {
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) return;
    ::Window root = DefaultRootWindow(dpy_);
    host_ = XCreateSimpleWindow(dpy_, root, kLeft, kTop, 64, 64, 0, 0, 0);
    if (icon_size) {
      long size = icon_size;
      XChangeProperty(dpy_, host_, XInternAtom(dpy_, "_NET_SYSTEM_TRAY_ICON_SIZE", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
    }
    XMapWindow(dpy_, host_);
    Atom selection = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(dpy_, selection, host_, CurrentTime);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = root;
    ev.xclient.message_type = XInternAtom(dpy_, "MANAGER", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = long(selection);
    ev.xclient.data.l[2] = long(host_);
    XSendEvent(dpy_, root, False, StructureNotifyMask, &ev);
    XSync(dpy_, False);
  }
  ~TrayStandIn() { quit(); }

  bool running() const { return dpy_ != nullptr; }

  // The window of the last dock request that arrived, 0 while none did.
  ::Window dock_request() {
    Atom opcode = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_OPCODE", False);
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == 0)
        requested_ = ::Window(ev.xclient.data.l[2]);
    }
    return requested_;
  }

  // Takes the icon in; returns the size it was given.
  SIZE embed(::Window icon) {
    XSizeHints hints{};
    long supplied = 0;
    SIZE size{1, 1};
    if (XGetWMNormalHints(dpy_, icon, &hints, &supplied)) {
      if (hints.flags & PMinSize) size = SIZE{std::max(hints.min_width, 1), std::max(hints.min_height, 1)};
      else if (hints.flags & PBaseSize) size = SIZE{std::max(hints.base_width, 1), std::max(hints.base_height, 1)};
    }
    if (saves_icons_) XAddToSaveSet(dpy_, icon);
    XReparentWindow(dpy_, icon, host_, 0, 0);
    XResizeWindow(dpy_, icon, unsigned(size.cx), unsigned(size.cy));
    XMapWindow(dpy_, icon);
    XSync(dpy_, False);
    requested_ = 0;
    return size;
  }

  // As the tray program ending: the server takes its windows down.
  void quit() {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }

  static constexpr int kLeft = 700, kTop = 0;

 private:
  Display* dpy_ = nullptr;
  ::Window host_ = 0;
  ::Window requested_ = 0;
  bool saves_icons_;
};

class X11TrayTest : public test_support::PresenterOnXvfb {
 protected:
  // A window with a red tray icon, as the main dialog adds its own.
  void add_tray_icon() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "X11TrayIconOwner";
    RegisterClassA(&wc);
    HWND owner = keep(CreateWindowExA(0, "X11TrayIconOwner", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      nullptr, nullptr));
    std::vector<uint32_t> red(16 * 16, 0xFF000000u | kIconRed);
    NOTIFYICONDATAA nid{};
    nid.cbSize = 88;
    nid.hWnd = owner;
    nid.uID = kTrayId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayNotify;
    nid.hIcon = CreateIconFromPixels(16, 16, red.data());
    strcpy(nid.szTip, "Tarnwick看护");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    DestroyIcon(nid.hIcon);
  }

  ::Window wait_for_dock_request(TrayStandIn& tray) {
    ::Window icon = 0;
    settle([&] { return (icon = tray.dock_request()) != 0; });
    return icon;
  }

  bool viewable(::Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
  }

  // The tray docks the icon at the size its hints ask, and the icon shows.
  void expect_docked_and_visible(TrayStandIn& tray, int expected_size, const char* shot) {
    ::Window icon = wait_for_dock_request(tray);
    ASSERT_NE(icon, 0u) << "no dock request reached the tray";
    EXPECT_TRUE(platform::tray_host_present());
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy_, icon, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, expected_size);
    EXPECT_EQ(hints.min_height, expected_size);
    SIZE given = tray.embed(icon);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy_, icon, &a));
    EXPECT_GE(a.width, 16);
    EXPECT_GE(a.height, 16);
    EXPECT_EQ(a.width, given.cx);
    int cx = TrayStandIn::kLeft + given.cx / 2, cy = TrayStandIn::kTop + given.cy / 2;
    EXPECT_TRUE(settle([&] { return screen_pixel(cx, cy) == kIconRed; })) << "the docked icon does not show";
    platform::save_png(server_image(RECT{TrayStandIn::kLeft, TrayStandIn::kTop, TrayStandIn::kLeft + 64,
                                         TrayStandIn::kTop + 64}),
                       shot);
  }
};

TEST_F(X11TrayTest, ATrayStartedAfterTheProgramDocksTheIconAtTheSizeItsHintsAsk) {
  add_tray_icon();
  settle();
  EXPECT_FALSE(platform::tray_host_present()) << "no tray yet";

  TrayStandIn tray(server_.display(), 0, true);
  ASSERT_TRUE(tray.running());
  expect_docked_and_visible(tray, 24, "tray_docked_late.png");
}

// The icons outlive a tray that saves them (they come back to the root
// window) or go down with one that does not; either way the next tray gets
// them, at its own icon size when it says one.
TEST_F(X11TrayTest, ARestartedTrayGetsTheIconAgain) {
  add_tray_icon();
  settle();
  struct Case {
    int advertised;
    bool saves_icons;
    int expected;
  };
  const Case cases[] = {{0, true, 24}, {32, false, 32}, {8, true, 16}, {0, false, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE("advertised " + std::to_string(c.advertised) + (c.saves_icons ? ", saves icons" : ""));
    {
      TrayStandIn tray(server_.display(), c.advertised, c.saves_icons);
      ASSERT_TRUE(tray.running());
      expect_docked_and_visible(tray, c.expected, "tray_docked_again.png");
    }
    EXPECT_TRUE(settle([] { return !platform::tray_host_present(); })) << "the tray's end went unnoticed";
    settle();
    EXPECT_NE(screen_pixel(TrayStandIn::kLeft + 4, TrayStandIn::kTop + 4), kIconRed)
        << "the icon stays on the desktop without a tray";
  }
}

// ---- The taskbar without a tray -----------------------------------------------------

// A window manager as far as the taskbar goes: names itself as one that
// follows the freedesktop.org hints (as every one with a taskbar does),
// maps and places what asks, iconifies on WM_CHANGE_STATE (unmapping the
// window) and maps it again when the user clicks its taskbar entry.
class WindowManagerStandIn {
 public:
  explicit WindowManagerStandIn(Display* dpy) : dpy_(dpy) {
    change_state_ = XInternAtom(dpy_, "WM_CHANGE_STATE", False);
    wm_state_ = XInternAtom(dpy_, "WM_STATE", False);
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureRedirectMask | SubstructureNotifyMask);
    ::Window check = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, 0, 0);
    Atom supporting = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    for (::Window on : {DefaultRootWindow(dpy_), check})
      XChangeProperty(dpy_, on, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check),
                      1);
    XSync(dpy_, False);
  }

  void pump() {
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      switch (ev.type) {
        case MapRequest:
          XMapWindow(dpy_, ev.xmaprequest.window);
          set_state(ev.xmaprequest.window, NormalState);
          break;
        case ConfigureRequest: {
          const XConfigureRequestEvent& r = ev.xconfigurerequest;
          XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
          XConfigureWindow(dpy_, r.window, unsigned(r.value_mask), &c);
          break;
        }
        case ClientMessage:
          if (ev.xclient.message_type == change_state_ && ev.xclient.data.l[0] == IconicState) {
            iconified.push_back(ev.xclient.window);
            XUnmapWindow(dpy_, ev.xclient.window);
            set_state(ev.xclient.window, IconicState);
          }
          break;
        default: break;
      }
    }
    XFlush(dpy_);
  }

  void click_taskbar_entry(::Window w) {
    XMapWindow(dpy_, w);
    set_state(w, NormalState);
    XSync(dpy_, False);
  }

  bool was_iconified(::Window w) const { return std::find(iconified.begin(), iconified.end(), w) != iconified.end(); }

  std::vector<::Window> iconified;

 private:
  void set_state(::Window w, long state) {
    long data[2] = {state, 0};
    XChangeProperty(dpy_, w, wm_state_, wm_state_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
  }

  Display* dpy_;
  Atom change_state_, wm_state_;
};

TEST_F(X11TrayTest, AMinimizedFrameGoesToTheTaskbarAndComesBackFromIt) {
  WindowManagerStandIn wm(dpy_);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "X11TaskbarFrame";
  RegisterClassA(&wc);
  // The frame's two halves: the back window has the taskbar entry, the
  // front one is owned by it.
  HWND back = keep(CreateWindowExA(0, "X11TaskbarFrame", "Tarnwick看护", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                                   nullptr, nullptr, nullptr, nullptr));
  HWND front = keep(CreateWindowExA(0, "X11TaskbarFrame", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, back,
                                    nullptr, nullptr, nullptr));
  ::Window back_x = 0, front_x = 0;
  ASSERT_TRUE(settle([&] {
    wm.pump();
    back_x = platform::x11_window_of(back);
    front_x = platform::x11_window_of(front);
    return back_x && front_x && viewable(back_x) && viewable(front_x);
  }));

  ShowWindow(front, SW_MINIMIZE);
  ShowWindow(back, SW_MINIMIZE);
  EXPECT_TRUE(settle([&] {
    wm.pump();
    return wm.was_iconified(back_x) && wm.was_iconified(front_x);
  })) << "the minimized windows did not ask the window manager to iconify them";
  EXPECT_FALSE(viewable(back_x));
  EXPECT_FALSE(viewable(front_x));

  wm.click_taskbar_entry(back_x);
  EXPECT_TRUE(settle([&] {
    wm.pump();
    return !IsIconic(back) && !IsIconic(front) && IsWindowVisible(back) && IsWindowVisible(front);
  })) << "the taskbar did not bring the frame back";
  EXPECT_TRUE(settle([&] {
    wm.pump();
    return viewable(back_x) && viewable(front_x);
  }));
}

}  // namespace
