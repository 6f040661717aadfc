// A test fixture that shows the layer's windows on an X server of its own
// through the display presenter, with a client connection of the test's own
// to read back what the server shows. Skips where Xvfb is not installed.
// Include it after the layer's headers: it brings in Xlib, whose macros
// (None, Bool, Status) clash with names above it.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/x11_presenter.h"
#include "tests/support/xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test_support {

class PresenterOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string program = XvfbServer::program();
    if (program.empty()) GTEST_SKIP() << "Xvfb is not installed; nothing is shown on an X server";
    ASSERT_TRUE(server_.start(program));
    setenv("DISPLAY", server_.display().c_str(), 1);
    dpy_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(dpy_, nullptr);
    ASSERT_TRUE(platform::use_display_presenter());
  }

  // Windows the test kept are destroyed here; any others before this runs.
  void TearDown() override {
    for (HWND h : kept_windows_)
      if (IsWindow(h)) DestroyWindow(h);
    platform::stop_display_presenter();
    if (dpy_) XCloseDisplay(dpy_);
    unsetenv("DISPLAY");
  }

  // A window of the test, destroyed at its end.
  HWND keep(HWND h) {
    kept_windows_.push_back(h);
    return h;
  }

  // A few rounds of the window thread and the X thread.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      platform::pump_messages();
      platform::update_windows();
      platform::sync_display();
    }
  }

  // Runs the window thread and the X thread until `done`, for at most 5 s.
  bool settle(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      platform::pump_messages();
      platform::update_windows();
      platform::sync_display();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // What the server shows at a screen rectangle, as opaque 0xFFRRGGBB.
  platform::WindowImage server_image(const RECT& r) {
    platform::WindowImage out;
    out.width = r.right - r.left;
    out.height = r.bottom - r.top;
    XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), r.left, r.top, unsigned(out.width),
                            unsigned(out.height), AllPlanes, ZPixmap);
    if (!img) return platform::WindowImage{};
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x)
        out.pixels.push_back(0xFF000000u | (uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF));
    XDestroyImage(img);
    return out;
  }

  // The same pixels as 0x00RRGGBB, row by row (empty when unreadable).
  std::vector<uint32_t> server_rgb(const RECT& r) {
    std::vector<uint32_t> out = server_image(r).pixels;
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
  }

  // One pixel of the screen as 0x00RRGGBB.
  uint32_t screen_pixel(int x, int y) { return server_rgb(RECT{x, y, x + 1, y + 1}).at(0); }

  // What the server shows of a window, once two reads in a row agree.
  platform::WindowImage shown(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    platform::WindowImage last;
    for (int i = 0; i < 100; ++i) {
      platform::update_windows();
      platform::sync_display();
      platform::WindowImage now = server_image(r);
      if (!now.pixels.empty() && now.pixels == last.pixels) return now;
      last = std::move(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return last;
  }

  XvfbServer server_;
  Display* dpy_ = nullptr;
  std::vector<HWND> kept_windows_;
};

}  // namespace test_support
