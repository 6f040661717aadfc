// The notification-area icon model, headless: Shell_NotifyIcon add, modify
// and delete, the callback message on clicks, and a right click that opens
// a popup menu whose item sends its command, as the main window does it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/tray_icon.h"
#include "platform/gui/windows.h"

namespace {

// The icon's callback message and id. The owner proc acts only on callbacks that carry this id.
constexpr UINT kTrayNotify = WM_USER + 1001;
constexpr UINT kTrayId = 128;

// Everything the owner proc handled, as "tray:<mouse message>" and "command:<id>" entries. It is
// cleared in each SetUp.
std::vector<std::string> g_log;
// Screen rectangle of the popup menu, saved by the idle handler while the menu is open.
RECT g_menu_rect{};

bool has(const std::string& e) { return std::find(g_log.begin(), g_log.end(), e) != g_log.end(); }

// Answers its tray icon the way the main window does.
LRESULT CALLBACK tray_owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kTrayNotify) {
    // A callback for any other icon id returns 1, so a test can tell it apart from a handled
    // callback, which returns 0.
    if (wp != kTrayId) return 1;
    g_log.push_back("tray:" + std::to_string(lp));
    // lp carries the mouse message. A left press or double click shows the window.
    if (lp == WM_LBUTTONDOWN || lp == WM_LBUTTONDBLCLK) ShowWindow(hwnd, SW_SHOWNORMAL);
    if (lp == WM_RBUTTONUP) {
      HMENU menu = CreatePopupMenu();
      AppendMenuA(menu, MF_STRING, IDCANCEL, "退出");
      POINT at;
      GetCursorPos(&at);
      // The item's command reaches the window as WM_COMMAND. The menu is destroyed only after
      // TrackPopupMenu has returned and the menu has closed.
      TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, hwnd, nullptr);
      DestroyMenu(menu);
    }
    return 0;
  }
  if (msg == WM_COMMAND) {
    // The command id is the low word of wp.
    g_log.push_back("command:" + std::to_string(LOWORD(wp)));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// The tray model calls this on add, change and remove. It records the tip, or the id on removal,
// so a test can check the order of model events.
struct RecordingListener : platform::TrayListener {
  std::vector<std::string> events;
  void icon_added(const platform::TrayIcon& i) override { events.push_back("added:" + i.tip); }
  void icon_changed(const platform::TrayIcon& i) override { events.push_back("changed:" + i.tip); }
  void icon_removed(HWND, UINT id) override { events.push_back("removed:" + std::to_string(id)); }
};

HICON small_icon() {
  // A 16 by 16 icon with every pixel set to the same value.
  std::vector<uint32_t> px(16 * 16, 0xFF2040C0u);
  return CreateIconFromPixels(16, 16, px.data());
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window class is registered once per process; the function-local static keeps later
    // SetUps from registering it again.
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = tray_owner_proc;
      wc.lpszClassName = "TrayTestOwner";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    g_log.clear();
    platform::set_test_clock(1'700'000'000'000);
    window_ = CreateWindowExA(0, "TrayTestOwner", "main", WS_POPUP, 100, 100, 200, 150, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_TRUE(window_);
    platform::set_tray_listener(&listener_);
  }
  void TearDown() override {
    // The listener and idle handler are removed first. The NIM_DELETE result is not checked,
    // because a test may already have deleted the icon.
    platform::set_tray_listener(nullptr);
    platform::set_idle_handler({});
    NOTIFYICONDATAA d = data();
    Shell_NotifyIconA(NIM_DELETE, &d);
    if (IsWindow(window_)) DestroyWindow(window_);
    platform::pump_messages();
    platform::clear_test_clock();
  }
  NOTIFYICONDATAA data() const {
    // Data for this window's icon with id, callback message and tip, and flags naming all three
    // plus the icon. hIcon stays null for callers to fill.
    NOTIFYICONDATAA d{};
    d.cbSize = 88;
    d.hWnd = window_;
    d.uID = kTrayId;
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = kTrayNotify;
    std::strcpy(d.szTip, "Tarnwick看护");
    return d;
  }

  HWND window_ = nullptr;
  RecordingListener listener_;
};

TEST_F(TrayTest, IconsAreAddedChangedAndDeletedInTheModel) {
  HICON icon = small_icon();
  NOTIFYICONDATAA d = data();
  d.hIcon = icon;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
  // A second NIM_ADD with the same window and id fails.
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &d)) << "one icon per window and id";
  DestroyIcon(icon);  // the tray keeps its own copy
  platform::TrayIcon seen;
  ASSERT_TRUE(platform::find_tray_icon(window_, kTrayId, &seen));
  EXPECT_EQ(seen.tip, "Tarnwick看护");
  EXPECT_EQ(seen.callback_message, kTrayNotify);
  ICONINFO info{};
  // GetIconInfo hands back colour and mask bitmaps owned by the caller, so they are deleted after
  // the check.
  EXPECT_TRUE(GetIconInfo(seen.icon, &info));
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);

  // A tip that fills the whole field is cut at its end, not read past it.
  d.uFlags = NIF_TIP;
  // The memset leaves szTip without a terminating zero, and the model keeps only the field's 64
  // characters.
  std::memset(d.szTip, 'x', sizeof d.szTip);
  ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &d));
  ASSERT_TRUE(platform::find_tray_icon(window_, kTrayId, &seen));
  EXPECT_EQ(seen.tip, std::string(64, 'x'));
  EXPECT_EQ(seen.callback_message, kTrayNotify) << "fields not named by the flags stay";

  // After the delete, a second delete, a modify and a click event all fail, because no icon with
  // this window and id is left.
  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &d));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &d));
  EXPECT_FALSE(platform::tray_icon_event(window_, kTrayId, WM_LBUTTONDOWN, POINT{0, 0}));
  EXPECT_EQ(listener_.events,
            (std::vector<std::string>{"added:Tarnwick看护", "changed:" + std::string(64, 'x'), "removed:128"}));

  // An icon whose window is gone leaves the tray.
  HWND other = CreateWindowExA(0, "TrayTestOwner", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  NOTIFYICONDATAA o = data();
  o.hWnd = other;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &o));
  DestroyWindow(other);
  // Only the other window's icon was in the model at this point, so the list ends up empty.
  EXPECT_TRUE(platform::tray_icons().empty());
}

TEST_F(TrayTest, ClicksReachTheWindowAsItsCallbackMessage) {
  NOTIFYICONDATAA d = data();
  d.hIcon = nullptr;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
  EXPECT_FALSE(IsWindowVisible(window_));
  // The event also puts the cursor at the given point, which GetCursorPos reads back as x 900. The
  // pump then delivers the callback.
  ASSERT_TRUE(platform::tray_icon_event(window_, kTrayId, WM_LBUTTONDOWN, POINT{900, 1000}));
  platform::pump_messages();
  EXPECT_TRUE(has("tray:" + std::to_string(WM_LBUTTONDOWN)));
  EXPECT_TRUE(IsWindowVisible(window_)) << "a left click brings the window back";
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 900);
  // Sent straight to the window with id 7, the callback is not handled, and the proc returns 1.
  EXPECT_EQ(SendMessageA(window_, kTrayNotify, 7, WM_LBUTTONDOWN), 1) << "another icon id";
}

TEST_F(TrayTest, RightClickOpensTheMenuAtTheCursorAndItsItemSendsTheCommand) {
  NOTIFYICONDATAA d = data();
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
  // The window stays hidden, as when the program sits in the tray.
  HWND menu_window = nullptr;
  // step lets the idle handler act only on its first call. After that it returns false.
  int step = 0;
  platform::set_idle_handler([&] {
    if (step++ > 0) return false;
    // While the menu is open, the handler finds the menu window by its class, saves its rectangle
    // and clicks the item, which closes the menu.
    menu_window = FindWindowA("#32768", nullptr);
    GetWindowRect(menu_window, &g_menu_rect);
    // The menu's one item lies just inside its frame.
    POINT p{g_menu_rect.left + 20, g_menu_rect.top + 8};
    platform::inject_mouse_move(p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, p.x, p.y);
    return true;
  });
  // The right-button-up at 700,600 opens the menu with its top left corner at that cursor point.
  ASSERT_TRUE(platform::tray_icon_event(window_, kTrayId, WM_RBUTTONUP, POINT{700, 600}));
  platform::pump_messages();
  platform::pump_messages();
  ASSERT_TRUE(menu_window);
  EXPECT_EQ(g_menu_rect.left, 700);
  EXPECT_EQ(g_menu_rect.top, 600);
  EXPECT_FALSE(IsWindow(menu_window));
  EXPECT_TRUE(has("command:" + std::to_string(IDCANCEL)));
  // A right click does not show the window, unlike a left one.
  EXPECT_FALSE(IsWindowVisible(window_));
}

}  // namespace
