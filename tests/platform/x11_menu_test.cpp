// Popup menus on an X server of the test's own, the pointer and the wheel
// moved through XTEST as a user's: a 200-item menu fits the 600-pixel
// screen, resting on its lower arrow band scrolls it, the wheel takes it
// to its end, and a click chooses its last item.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/gui/headless.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/windows.h"
#include "tests/support/presenter_on_xvfb.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

UINT g_command = 0;

LRESULT CALLBACK owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_command = LOWORD(wp);
  return DefWindowProcA(hwnd, msg, wp, lp);
}

class X11MenuTest : public test_support::PresenterOnXvfb {
 protected:
  void x_move(POINT p) {
    XTestFakeMotionEvent(dpy_, 0, p.x, p.y, 0);
    XSync(dpy_, False);
  }
  void x_button(unsigned button) {
    XTestFakeButtonEvent(dpy_, button, True, 0);
    XTestFakeButtonEvent(dpy_, button, False, 0);
    XSync(dpy_, False);
  }
};

TEST_F(X11MenuTest, AMenuTallerThanTheScreenFitsItAndItsLastItemIsChosenByMouse) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = owner_proc;
  wc.lpszClassName = "X11MenuOwner";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND owner = keep(CreateWindowExA(0, "X11MenuOwner", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                                    nullptr, nullptr, nullptr));
  settle();
  HMENU menu = CreatePopupMenu();
  for (int i = 0; i < 200; ++i) AppendMenuA(menu, MF_STRING, UINT_PTR(1000 + i), ("item " + std::to_string(i)).c_str());

  enum { kRestOnArrow, kScrolledARow, kWheel, kLastShows, kClicked } step = kRestOnArrow;
  RECT window{}, first{}, last{};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  platform::set_idle_handler([&] {
    HWND popup = FindWindowA("#32768", nullptr);
    if (!popup || !IsWindowVisible(popup)) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      EndMenu();  // a step waited in vain: the checks below fail
      return false;
    }
    platform::update_windows();
    platform::sync_display();
    switch (step) {
      case kRestOnArrow:
        GetWindowRect(popup, &window);
        GetMenuItemRect(nullptr, menu, 0, &first);
        x_move(POINT{(window.left + window.right) / 2, window.bottom - 8});
        step = kScrolledARow;
        break;
      case kScrolledARow: {
        RECT now{};
        GetMenuItemRect(nullptr, menu, 0, &now);
        if (now.top >= first.top) break;  // not yet
        x_move(POINT{(window.left + window.right) / 2, (window.top + window.bottom) / 2});
        for (int notch = 0; notch < 80; ++notch) x_button(5);
        step = kWheel;
        break;
      }
      case kWheel:
        GetMenuItemRect(nullptr, menu, 199, &last);
        if (last.bottom > window.bottom - 8) break;  // still scrolling
        step = kLastShows;
        break;
      case kLastShows:
        x_move(POINT{(last.left + last.right) / 2, (last.top + last.bottom) / 2});
        x_button(1);
        step = kClicked;
        break;
      case kClicked:
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
  });
  TrackPopupMenu(menu, TPM_LEFTBUTTON, 150, 150, 0, owner, nullptr);
  platform::set_idle_handler({});
  platform::pump_messages();
  DestroyMenu(menu);

  EXPECT_GE(window.top, 0);
  EXPECT_LE(window.bottom, 600) << "the menu fits the screen";
  EXPECT_EQ(step, kClicked);
  EXPECT_EQ(g_command, 1199u) << "the last item chosen";
}

}  // namespace
