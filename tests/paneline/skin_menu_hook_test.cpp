// The popup-menu hook installed at library load: "#32768" windows of this
// thread are subclassed, restyled and framed by the active theme, other
// windows are left alone, and a plain menu still returns its command.
#include "Paneline/skin_menu_hook.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Paneline/skin_menu.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/system_settings.h"
#include "tests/paneline/menu_test_support.h"

namespace {

std::vector<UINT> g_commands;

LRESULT CALLBACK owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wp));
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// What a menu window looked like while it showed.
struct Seen {
  HWND hwnd = nullptr;
  DWORD style = 0, ex_style = 0;
  HANDLE old_proc = nullptr;
  bool has_record = false;
  RECT window{}, client{};
  platform::WindowImage image;
};

class MenuHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = owner_proc;
      wc.lpszClassName = "MenuHookTestOwner";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    ASSERT_NE(CSkinMenuHook::m_hHook, nullptr) << "installed when the library loaded";
    flags_ = platform::system_flags();
    g_commands.clear();
    owner_ = CreateWindowExA(0, "MenuHookTestOwner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner_);
  }
  void TearDown() override {
    platform::set_idle_handler({});
    platform::set_system_flags(flags_);
    g_bMenuHighContrast = FALSE;
    CSkinMenu::SetMenuDrawMode(2);
    CSkinMenu::SetNewMenuBorderAllMenu(TRUE);
    if (IsWindow(owner_)) DestroyWindow(owner_);
    platform::pump_messages();
  }

  // Opens the tray's menu (one item, command 2) at (x, y), over the
  // desktop, looks at its window, then picks the item by keyboard.
  Seen track_tray_menu(int x = 600, int y = 400) {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, IDCANCEL, "Exit");
    Seen seen;
    menu_test::play_on_menu({
        [&seen](HWND w) {
          seen.hwnd = w;
          seen.style = DWORD(GetWindowLongA(seen.hwnd, GWL_STYLE));
          seen.ex_style = DWORD(GetWindowLongA(seen.hwnd, GWL_EXSTYLE));
          seen.old_proc = GetPropA(seen.hwnd, "OldMenuProc");
          seen.has_record = CSkinMenuHook::FindMenuWindowInfo(seen.hwnd) != nullptr;
          GetWindowRect(seen.hwnd, &seen.window);
          GetClientRect(seen.hwnd, &seen.client);
          seen.image = platform::render_window(seen.hwnd);
          menu_test::press({VK_DOWN});
        },
        [](HWND) { menu_test::press({VK_RETURN}); },
    });
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTBUTTON, x, y, 0, owner_, nullptr));
    platform::set_idle_handler({});
    platform::pump_messages();
    DestroyMenu(menu);
    EXPECT_FALSE(IsWindow(seen.hwnd));
    EXPECT_EQ(CSkinMenuHook::FindMenuWindowInfo(seen.hwnd), nullptr) << "the record went with the window";
    return seen;
  }

  static COLORREF desktop() { return GetSysColor(COLOR_BACKGROUND); }

  // Every pixel between the client area and the frame line is painted:
  // the column and the row just inside the frame at the right and bottom.
  static void expect_no_black_inside_frame(const platform::WindowImage& image, int frame_right, int frame_bottom) {
    for (int y = 1; y < frame_bottom; ++y)
      ASSERT_NE(image.rgb(frame_right - 1, y), RGB(0, 0, 0)) << "column " << frame_right - 1 << ", row " << y;
    for (int x = 1; x < frame_right; ++x)
      ASSERT_NE(image.rgb(x, frame_bottom - 1), RGB(0, 0, 0)) << "row " << frame_bottom - 1 << ", column " << x;
  }
  static int width(const RECT& r) { return r.right - r.left; }
  static int height(const RECT& r) { return r.bottom - r.top; }

  platform::SystemFlags flags_;
  HWND owner_ = nullptr;
};

TEST_F(MenuHookTest, ThePlainTrayMenuIsThemedAndStillReturnsItsCommand) {
  EXPECT_EQ(CSkinMenu::GetMenuDrawMode(), 2u) << "mode 2 is active after load";
  Seen s = track_tray_menu();
  EXPECT_EQ(g_commands, std::vector<UINT>{IDCANCEL});
  EXPECT_TRUE(s.has_record);
  EXPECT_NE(s.old_proc, nullptr);
  EXPECT_FALSE(s.style & WS_BORDER);
  EXPECT_FALSE(s.ex_style & (WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE));
  // Shadow off: the client area starts 2 in and ends 5 (6) before the window's edge.
  EXPECT_EQ(width(s.client), width(s.window) - 7);
  EXPECT_EQ(height(s.client), height(s.window) - 8);
  EXPECT_EQ(s.window.top, 399) << "one pixel up";

  int w = s.image.width, h = s.image.height;
  ASSERT_EQ(w, width(s.window));
  COLORREF menu = CSkinMenu::GetMenuColor(nullptr);
  COLORREF dark = DarkenColor(128, menu), light = MixColor86(GetSysColor(COLOR_WINDOW), menu);
  EXPECT_EQ(s.image.rgb(0, h / 2), dark) << "outer frame";
  EXPECT_EQ(s.image.rgb(w - 5, h / 2), dark) << "outer frame ends 4 before the right edge";
  EXPECT_EQ(s.image.rgb(w / 2, 1), light) << "inner frame";
  // The shadow darkens what was under the window: here the desktop.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.image.rgb(w - i, h / 2), DarkenColor(30 * i, desktop())) << i;
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(s.image.rgb(w / 2, h - r), DarkenColor(30 * r, desktop())) << r;
  EXPECT_EQ(s.image.rgb(w - 1, 2), desktop()) << "the shadow starts 4 rows down";
  EXPECT_EQ(s.image.rgb(w - 1, 5), DarkenColor(6 * 2, desktop()));
  EXPECT_EQ(s.image.rgb(w / 2, h - 6), light) << "the band reaches the frame";
  expect_no_black_inside_frame(s.image, w - 5, h - 5);
}

// An item the selection has left shows the menu colour again up to the
// client area's right edge: no stripe of the highlight stays behind.
TEST_F(MenuHookTest, AnItemTheSelectionLeftIsWhollyRepainted) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, IDCANCEL, "Exit");
  AppendMenuA(menu, MF_STRING, IDOK, "Open");
  platform::WindowImage image;
  RECT client{};
  POINT origin{};
  menu_test::play_on_menu({
      [](HWND) { menu_test::press({VK_DOWN}); },  // the first item lights up
      [](HWND) { menu_test::press({VK_DOWN}); },  // and is left for the second
      [&](HWND w) {
        platform::update_windows();
        image = platform::render_window(w);
        GetClientRect(w, &client);
        RECT wr;
        GetWindowRect(w, &wr);
        ClientToScreen(w, &origin);
        origin.x -= wr.left;
        origin.y -= wr.top;
        menu_test::press({VK_ESCAPE});
      },
  });
  TrackPopupMenu(menu, TPM_LEFTBUTTON, 600, 400, 0, owner_, nullptr);
  platform::set_idle_handler({});
  DestroyMenu(menu);
  ASSERT_GT(image.width, 0);
  int y = origin.y + 3;  // inside the first item
  COLORREF highlight = GetSysColor(platform::system_flags().flat_menu ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT);
  for (int x = origin.x; x < origin.x + client.right; ++x)
    ASSERT_NE(image.rgb(x, y), highlight) << "column " << x - origin.x << " of " << client.right;
}

TEST_F(MenuHookTest, AMenuFittedToTheScreensCornerStaysOnItAfterItGrows) {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  Seen s = track_tray_menu(sw - 1, sh - 1);
  EXPECT_EQ(s.window.right, sw);
  EXPECT_LE(s.window.bottom, sh);
  EXPECT_GE(s.window.bottom, sh - 1) << "still at the bottom edge";
  EXPECT_EQ(width(s.client), width(s.window) - 7) << "the frame and shadow keep their room";
  EXPECT_EQ(s.image.rgb(0, s.image.height / 2), DarkenColor(128, CSkinMenu::GetMenuColor(nullptr)));
}

TEST_F(MenuHookTest, WithTheSystemShadowOnTheFrameGoesRoundTheWholeWindow) {
  auto f = flags_;
  f.drop_shadow = true;
  platform::set_system_flags(f);
  Seen s = track_tray_menu();
  EXPECT_EQ(width(s.client), width(s.window) - 4);
  EXPECT_EQ(height(s.client), height(s.window) - 4);
  COLORREF dark = DarkenColor(128, CSkinMenu::GetMenuColor(nullptr));
  int w = s.image.width, h = s.image.height;
  EXPECT_EQ(s.image.rgb(w - 1, h / 2), dark);
  EXPECT_EQ(s.image.rgb(w / 2, h - 1), dark);
  expect_no_black_inside_frame(s.image, w - 1, h - 1);
}

TEST_F(MenuHookTest, HighContrastFramesInButtonTextWithoutAShadow) {
  g_bMenuHighContrast = TRUE;
  Seen s = track_tray_menu();
  int w = s.image.width, h = s.image.height;
  EXPECT_EQ(s.image.rgb(0, h / 2), GetSysColor(COLOR_BTNTEXT));
  EXPECT_NE(s.image.rgb(w - 1, h / 2), DarkenColor(30, desktop()));
}

TEST_F(MenuHookTest, ModesAndTheAllMenusSwitchDecideWhoFramesThePopup) {
  EXPECT_EQ(CSkinMenu::SetMenuDrawMode(42), UINT(-1));
  EXPECT_EQ(CSkinMenu::GetMenuDrawMode(), 2u);

  // Odd modes leave the frame to the system.
  EXPECT_EQ(CSkinMenu::SetMenuDrawMode(3), 2u);
  Seen odd = track_tray_menu();
  EXPECT_TRUE(odd.style & WS_BORDER);
  EXPECT_TRUE(odd.has_record) << "subclassed all the same";
  EXPECT_EQ(width(odd.client), width(odd.window) - 6);

  // The base theme frames in the highlight colour.
  CSkinMenu::SetMenuDrawMode(0);
  Seen base = track_tray_menu();
  EXPECT_FALSE(base.style & WS_BORDER);
  EXPECT_EQ(base.image.rgb(0, base.image.height / 2), GetSysColor(COLOR_HIGHLIGHT));

  // Plain menus keep the system frame once the switch is off.
  CSkinMenu::SetMenuDrawMode(8);
  CSkinMenu::SetNewMenuBorderAllMenu(FALSE);
  Seen plain = track_tray_menu();
  EXPECT_TRUE(plain.style & WS_BORDER);
  EXPECT_EQ(width(plain.client), width(plain.window) - 6);
  EXPECT_EQ(g_commands.size(), 3u);
}

TEST_F(MenuHookTest, WindowsOfOtherClassesAndTakenWindowsAreLeftAlone) {
  HWND other = CreateWindowExA(0, "MenuHookTestOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(CSkinMenuHook::SubclassMenuWindow(other, FALSE));
  EXPECT_EQ(GetPropA(other, "OldMenuProc"), nullptr);
  EXPECT_EQ(CSkinMenuHook::FindMenuWindowInfo(other), nullptr);
  DestroyWindow(other);

  // A menu window whose property someone else set keeps its procedure.
  HWND taken = CreateWindowExA(0, "#32768", "", WS_POPUP | WS_BORDER, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(taken);
  if (CSkinMenuHook::FindMenuWindowInfo(taken)) CSkinMenuHook::UnsubclassMenuWindow(taken);
  auto own = GetWindowLongPtrA(taken, GWL_WNDPROC);
  SetPropA(taken, "OldMenuProc", reinterpret_cast<HANDLE>(1));
  EXPECT_FALSE(CSkinMenuHook::SubclassMenuWindow(taken, TRUE));
  EXPECT_EQ(GetWindowLongPtrA(taken, GWL_WNDPROC), own);
  RemovePropA(taken, "OldMenuProc");
  DestroyWindow(taken);
}

TEST_F(MenuHookTest, TheWindowMenuIsThemedAndPrintsWithItsFrame) {
  HMENU system = GetSystemMenu(owner_, FALSE);
  ASSERT_TRUE(system);
  DWORD style = 0;
  platform::WindowImage printed;
  COLORREF frame_colour = 0;
  menu_test::play_on_menu({[&](HWND w) {
    style = DWORD(GetWindowLongA(w, GWL_STYLE));
    // WM_PRINT into a memory DC draws the themed frame around the system's part.
    RECT r;
    GetWindowRect(w, &r);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(r.right - r.left, r.bottom - r.top, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(mem, bm);
    SendMessageA(w, WM_PRINT, reinterpret_cast<WPARAM>(mem), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    frame_colour = GetPixel(mem, 0, (r.bottom - r.top) / 2);
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    menu_test::press({VK_ESCAPE});
  }});
  TrackPopupMenu(system, TPM_LEFTBUTTON, 300, 300, 0, owner_, nullptr);
  platform::set_idle_handler({});
  EXPECT_TRUE(style != 0 && !(style & WS_BORDER)) << "the system menu is themed too";
  EXPECT_EQ(frame_colour, DarkenColor(128, CSkinMenu::GetMenuColor(nullptr)));
}

}  // namespace
