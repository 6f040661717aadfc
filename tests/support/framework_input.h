// Input for tests of windows made with the framework classes: the thread's
// messages pumped the way a program's loop does it (input offered to
// PreTranslateMessage first), and keys pressed and clicks made through the
// injected input.
#pragma once
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"

namespace test_support {

inline void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (AfxPreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// A key pressed and released, then handled.
inline void key(UINT vk) {
  platform::inject_key(vk, true);
  platform::inject_key(vk, false);
  pump();
}

// A key pressed and released while `modifier` is held.
inline void chord(UINT modifier, UINT vk) {
  platform::inject_key(modifier, true);
  key(vk);
  platform::inject_key(modifier, false);
  pump();
}

// A left click at a point on the screen, the pointer moved there first.
inline void click_at(POINT pt) {
  platform::inject_mouse_move(pt.x, pt.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, pt.x, pt.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, pt.x, pt.y);
}

// The middle of a window, in screen coordinates.
inline POINT centre_on_screen(HWND hwnd) {
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

}  // namespace test_support
