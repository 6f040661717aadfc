// Input for tests of windows made with the framework classes: the thread's
// messages pumped the way a program's loop does it (input offered to
// PreTranslateMessage first), and keys pressed through the injected input.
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

}  // namespace test_support
