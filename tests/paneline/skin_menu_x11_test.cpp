// The program's tray menu opened over a tray panel, a window of another
// program (its own X connection), as the X server shows it: the themed
// frame's soft shadow darkens the panel's own pixels, not the desktop colour
// the layer alone knows, and no pixel between the client area and the frame
// is left black. The picture is kept as tray_menu_over_tray_panel.png in the
// test's folder for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Paneline/skin_menu.h"
#include "platform/gui/headless.h"
#include "platform/gui/presenter.h"
#include "ui/main_dlg.h"
#include "tests/support/presenter_on_xvfb.h"

namespace {

constexpr COLORREF kPanel = RGB(0xdc, 0xda, 0xd5);
constexpr int kPanelTop = 568;

class TrayMenuOverAPanel : public test_support::PresenterOnXvfb {
 protected:
  // A panel along the screen's bottom edge, as a desktop's tray shows.
  void show_panel() {
    ::Window root = DefaultRootWindow(dpy_);
    unsigned long pixel = (GetRValue(kPanel) << 16) | (GetGValue(kPanel) << 8) | GetBValue(kPanel);
    panel_ = XCreateSimpleWindow(dpy_, root, 0, kPanelTop, 800, 600 - kPanelTop, 0, 0, pixel);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(dpy_, panel_, CWOverrideRedirect, &a);
    XMapWindow(dpy_, panel_);
    XSync(dpy_, False);
  }

  ::Window panel_ = 0;
};

TEST_F(TrayMenuOverAPanel, TheShadowDarkensThePanelAndTheFrameHasNoSeam) {
  show_panel();
  ASSERT_EQ(screen_pixel(400, 590), uint32_t(0xdcdad5));
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TrayPanelMenuOwner";
  RegisterClassA(&wc);
  // The main window hides in the tray: the menu's owner is not shown.
  HWND owner = keep(CreateWindowExA(0, "TrayPanelMenuOwner", "owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr));
  settle();
  SetCursorPos(760, 586);  // on the panel, where its icons sit

  RECT window{};
  platform::WindowImage menu, around;
  int tries = 0;
  platform::set_idle_handler([&] {
    HWND popup = FindWindowA("#32768", nullptr);
    if (!popup || !IsWindowVisible(popup)) return false;
    platform::update_windows();
    platform::sync_display();
    GetWindowRect(popup, &window);
    menu = server_image(window);
    int w = menu.width, h = menu.height;
    bool shown = w > 8 && menu.rgb(w / 2, h - 1) == DarkenColor(30, kPanel);
    if (!shown && ++tries < 200) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return true;
    }
    around = server_image(RECT{window.left - 40, window.top - 20, 800, 600});
    platform::set_idle_handler({});
    EndMenu();  // no key reaches a menu whose owner hides
    return true;
  });
  MainDlg::TrackTrayMenu(CWnd::FromHandle(owner));
  platform::set_idle_handler({});
  platform::pump_messages();
  platform::save_png(around, "tray_menu_over_tray_panel.png");

  ASSERT_GT(menu.width, 8);
  int w = menu.width, h = menu.height;
  EXPECT_LE(window.right, 800) << "kept on the screen";
  ASSERT_GT(window.bottom, kPanelTop + 8) << "the menu's foot lies on the panel";
  // The bottom shadow and the right shadow's lower rows lie on the panel.
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(menu.rgb(w / 2, h - r), DarkenColor(30 * r, kPanel)) << "bottom row " << r;
  int on_panel = kPanelTop - window.top + 1;
  for (int i = 1; i <= 4; ++i)
    for (int y = std::max(on_panel, 8); y <= h - 5; ++y)
      ASSERT_EQ(menu.rgb(w - i, y), DarkenColor(30 * i, kPanel)) << "right column " << i << ", row " << y;
  // Nothing between the client area and the frame line is left unpainted.
  for (int y = 1; y < h - 5; ++y) ASSERT_NE(menu.rgb(w - 6, y), RGB(0, 0, 0)) << "column w - 6, row " << y;
  for (int x = 1; x < w - 5; ++x) ASSERT_NE(menu.rgb(x, h - 6), RGB(0, 0, 0)) << "row h - 6, column " << x;
  EXPECT_EQ(menu.rgb(0, h / 2), DarkenColor(128, CSkinMenu::GetMenuColor(nullptr))) << "the themed frame";
}

}  // namespace
