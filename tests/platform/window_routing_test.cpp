// Where a click goes and what stays on top, headless: a click on a window
// that lets the point through (a group box) reaches the control beneath it
// there, else the parent; windows owned through other owned windows (a
// dialog opened from a dialog) stay above the main window when it comes up,
// and the main window leads to the dialog that was active last; windows a
// modal dialog disabled hand it their keys, activation and close requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/button.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/windows.h"

namespace {

std::vector<std::pair<HWND, UINT>> g_presses;
std::vector<std::pair<HWND, UINT>> g_keys_and_closes;

LRESULT CALLBACK probe_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) g_presses.emplace_back(hwnd, msg);
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE)) {
    g_keys_and_closes.emplace_back(hwnd, msg);
    if (msg == WM_SYSCOMMAND) return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

const char* probe_class() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = probe_proc;
    wc.lpszClassName = "RoutingProbe";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  return "RoutingProbe";
}

class WindowRouting : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    platform::pump_messages();
    g_presses.clear();
    g_keys_and_closes.clear();
  }

  HWND make(const char* cls, DWORD style, int x, int y, int w, int h, HWND parent) {
    HWND hwnd = CreateWindowExA(0, cls, "", style | WS_VISIBLE, x, y, w, h, parent, nullptr, nullptr, nullptr);
    windows_.push_back(hwnd);
    return hwnd;
  }

  static void click(int x, int y) {
    platform::inject_mouse_move(x, y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, x, y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, x, y);
    platform::pump_messages();
  }

  // Top-level windows from the top of the Z order down.
  static int z_index(HWND h) {
    struct Search { HWND wanted; int at, index; } s{h, 0, -1};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          if (w == s->wanted) s->index = s->at;
          ++s->at;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.index;
  }

  std::vector<HWND> windows_;
};

TEST_F(WindowRouting, AClickThroughAGroupBoxReachesTheControlBeneathItThenTheParent) {
  HWND page = make(probe_class(), WS_POPUP, 100, 100, 300, 200, nullptr);
  // The box comes first in its template, so it lies above what it frames.
  HWND box = make(WC_BUTTON, WS_CHILD | BS_GROUPBOX, 10, 10, 200, 150, page);
  HWND inside = make(probe_class(), WS_CHILD, 40, 40, 80, 20, page);
  ASSERT_TRUE(box && inside);

  click(100 + 50, 100 + 50);
  click(100 + 180, 100 + 130);
  ASSERT_EQ(g_presses.size(), 2u);
  EXPECT_EQ(g_presses[0].first, inside) << "the control inside the box";
  EXPECT_EQ(g_presses[1].first, page) << "no control there: the parent";
}

TEST_F(WindowRouting, DialogsOwnedThroughDialogsStayAboveTheMainWindow) {
  HWND main = make(probe_class(), WS_POPUP, 0, 0, 400, 300, nullptr);
  HWND front = make(probe_class(), WS_POPUP, 0, 0, 400, 300, main);  // the frame's front half
  HWND dialog = make(probe_class(), WS_POPUP, 50, 50, 200, 100, front);
  HWND progress = make(probe_class(), WS_POPUP, 80, 80, 100, 50, dialog);
  SetActiveWindow(progress);
  EXPECT_EQ(GetLastActivePopup(main), progress) << "the main window leads to the dialog active last";

  DestroyWindow(progress);
  EXPECT_EQ(GetActiveWindow(), dialog) << "activation goes back to the owner";
  EXPECT_EQ(GetLastActivePopup(main), dialog);

  // The main window comes up (a click on it, the tray icon): everything it
  // owns, also through another owned window, comes up above it, in order.
  SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_LT(z_index(dialog), z_index(front));
  EXPECT_LT(z_index(front), z_index(main));
}

TEST_F(WindowRouting, WindowsAModalDialogDisabledHandItTheirKeysActivationAndCloses) {
  HWND back = make(probe_class(), WS_POPUP, 0, 0, 400, 300, nullptr);
  HWND front = make(probe_class(), WS_POPUP, 0, 0, 400, 300, back);
  SetActiveWindow(front);
  HWND dialog = make(probe_class(), WS_POPUP, 50, 50, 200, 100, front);
  // The modal loop disables the dialog's owner and the top of its chain,
  // the owner still active until the dialog is shown and activated.
  EnableWindow(back, FALSE);
  EnableWindow(front, FALSE);
  SetActiveWindow(front);
  EXPECT_EQ(GetActiveWindow(), dialog) << "activation goes to the dialog";
  platform::inject_key(VK_ESCAPE, true);
  platform::inject_key(VK_ESCAPE, false);
  platform::gui::window_close_requested_by_display(front);
  platform::gui::window_close_requested_by_display(back);
  platform::pump_messages();
  ASSERT_EQ(g_keys_and_closes.size(), 1u) << "no close reaches the disabled windows";
  EXPECT_EQ(g_keys_and_closes[0], std::make_pair(dialog, UINT(WM_KEYDOWN)));
  EXPECT_EQ(GetActiveWindow(), dialog);

  // The dialog ends: the frame takes its keys and closes again.
  EnableWindow(back, TRUE);
  EnableWindow(front, TRUE);
  DestroyWindow(dialog);
  EXPECT_EQ(GetActiveWindow(), front);
  platform::gui::window_close_requested_by_display(front);
  platform::pump_messages();
  ASSERT_EQ(g_keys_and_closes.size(), 2u);
  EXPECT_EQ(g_keys_and_closes[1], std::make_pair(front, UINT(WM_SYSCOMMAND)));
}

}  // namespace
