// A fixture for standard controls under test: a visible top-level parent of
// a class the test registers with its own procedure (which records what
// the controls tell it), the test clock, and mouse and keyboard input
// injected at client points and handled before the call returns.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/windows.h"

namespace test_support {

// The combo box drop-down ("ComboLBox") that shows now, or null.
inline HWND shown_drop_down() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        char cls[32] = {};
        GetClassNameA(hwnd, cls, sizeof cls);
        if (std::string(cls) != "ComboLBox" || !IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

class ControlParentTest : public ::testing::Test {
 protected:
  // Call from SetUp: registers `class_name` once and makes the parent.
  void make_parent(const char* class_name, WNDPROC proc) {
    WNDCLASSA existing{};
    if (!GetClassInfoA(nullptr, class_name, &existing)) {
      WNDCLASSA wc{};
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = proc;
      wc.lpszClassName = class_name;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      ASSERT_TRUE(RegisterClassA(&wc));
    }
    platform::set_test_clock(1'700'000'000'000);
    parent_ = CreateWindowExA(0, class_name, "parent", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_TRUE(parent_);
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    platform::pump_messages();
    platform::clear_test_clock();
  }

  static POINT screen(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
  }
  static void mouse(HWND hwnd, int x, int y, bool down) {
    POINT p = screen(hwnd, x, y);
    platform::inject_mouse_move(p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, down, p.x, p.y);
    platform::pump_messages();
  }
  // Time passes first, so that separate clicks never pair into a double click.
  static void click(HWND hwnd, int x, int y) {
    platform::advance_test_clock(1000);
    mouse(hwnd, x, y, true);
    mouse(hwnd, x, y, false);
  }
  static void double_click(HWND hwnd, int x, int y) {
    click(hwnd, x, y);
    mouse(hwnd, x, y, true);
    mouse(hwnd, x, y, false);
  }
  static void key(UINT vk) {
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
    platform::pump_messages();
  }
  // `vk` pressed while `modifier` is held.
  static void chord(UINT modifier, UINT vk) {
    platform::inject_key(modifier, true);
    platform::pump_messages();
    key(vk);
    platform::inject_key(modifier, false);
    platform::pump_messages();
  }

  HWND parent_ = nullptr;
};

}  // namespace test_support
