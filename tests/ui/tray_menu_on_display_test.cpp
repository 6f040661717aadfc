// The program's tray menu as the X server shows it: the skinning library's
// menu hook gives the plain menu the active theme's flat frame and a soft
// shadow over what lies under it, and the menu still returns "退出". A
// screenshot of the menu is left in the test's folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Paneline/skin_menu.h"
#include "platform/gui/headless.h"
#include "platform/gui/presenter.h"
#include "ui/main_dlg.h"
#include "tests/support/presenter_on_xvfb.h"

namespace {

// Collects the command id of every WM_COMMAND the owner window receives, so the test can check
// which item the keyboard chose from the menu.
std::vector<UINT> g_commands;

// Records only the low word of wParam, which is the command id, and leaves every message to
// default processing.
LRESULT CALLBACK owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wp));
  return DefWindowProcA(hwnd, msg, wp, lp);
}

class TrayMenuOnDisplay : public test_support::PresenterOnXvfb {};

TEST_F(TrayMenuOnDisplay, ShowsTheThemedFrameAndShadowAndReturnsExit) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = owner_proc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "TrayMenuOwner";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND owner = CreateWindowExA(0, "TrayMenuOwner", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  // Lets the owner reach the server before the cursor is placed; the test expects the menu at
  // 200,149, next to this cursor.
  settle();
  SetCursorPos(200, 150);

  const COLORREF white = RGB(255, 255, 255);
  // The left edge is expected in the menu colour darkened by 128; the shadow is checked as white
  // darkened, because the white owner lies under it.
  const COLORREF frame = DarkenColor(128, CSkinMenu::GetMenuColor(nullptr));
  RECT window{};
  platform::WindowImage shot;
  bool themed = false;
  // A shared counter gives the handler a single count of tries even if the handler object is
  // copied.
  auto tries = std::make_shared<int>(0);
  platform::set_idle_handler([&, tries] {
    HWND menu = FindWindowA("#32768", nullptr);
    if (!menu || !IsWindowVisible(menu)) return false;
    // At most 199 samples, 10 ms apart; after that the menu is chosen anyway, so a menu that never
    // looks themed still closes and fails the expectations instead of hanging.
    if (!themed && ++*tries < 200) {
      platform::update_windows();
      platform::sync_display();
      GetWindowRect(menu, &window);
      shot = server_image(window);
      int w = shot.width, h = shot.height;
      // Themed means the frame colour on the left edge, the first and fourth shadow columns on the
      // right (darkened by 30 and 120), and the first shadow row at the bottom.
      themed = w > 8 && shot.rgb(0, h / 2) == frame && shot.rgb(w - 1, h / 2) == DarkenColor(30, white) &&
               shot.rgb(w - 4, h / 2) == DarkenColor(120, white) && shot.rgb(w / 2, h - 1) == DarkenColor(30, white);
      if (!themed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return true;
    }
    // Down then Return picks the item the keyboard reaches first, which the test expects to be
    // IDCANCEL.
    platform::inject_key(VK_DOWN, true);
    platform::inject_key(VK_DOWN, false);
    platform::inject_key(VK_RETURN, true);
    platform::inject_key(VK_RETURN, false);
    // Cleared at once so the keys are pressed only once.
    platform::set_idle_handler({});
    return true;
  });
  MainDlg::TrackTrayMenu(CWnd::FromHandle(owner));
  platform::set_idle_handler({});
  // Delivers pending messages before g_commands is checked.
  platform::pump_messages();
  platform::save_png(shot, "tray_menu_on_display.png");

  EXPECT_TRUE(themed) << "the frame and shadow never showed on the server";
  EXPECT_EQ(window.left, 200);
  EXPECT_EQ(window.top, 149) << "themed popups sit one pixel higher";
  ASSERT_GT(shot.width, 8);
  int w = shot.width, h = shot.height;
  // Column i from the right is darkened by 30·i: 30, 60, 90, 120 for i = 1..4. Rows up from the
  // bottom follow the same steps.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(shot.rgb(w - i, h / 2), DarkenColor(30 * i, white)) << "right shadow " << i;
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(shot.rgb(w / 2, h - r), DarkenColor(30 * r, white)) << "bottom shadow " << r;
  EXPECT_EQ(shot.rgb(w - 1, 1), white) << "the shadow starts 4 rows down, over the owner";
  EXPECT_EQ(shot.rgb(w - 5, h / 2), frame) << "the frame ends 4 pixels before the right edge";
  EXPECT_EQ(g_commands, std::vector<UINT>{IDCANCEL}) << "退出 is command 2";
  DestroyWindow(owner);
}

}  // namespace
