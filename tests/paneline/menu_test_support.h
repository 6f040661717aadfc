// Helpers of the menu tests: 24-bit BMP files to register as bitmap
// resources, and keys pressed and steps played while a menu is tracked.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/windows.h"

namespace menu_test {

// Pixel (x, y) from `color`, top row first.
inline std::vector<uint8_t> bmp(int w, int h, const std::function<COLORREF(int, int)>& color) {
  int stride = (w * 3 + 3) & ~3;
  uint32_t size = 54 + uint32_t(stride * h);
  std::vector<uint8_t> f(size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = color(x, h - 1 - y);
      uint8_t* p = &f[54 + size_t(y) * stride + size_t(x) * 3];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return f;
}

inline std::vector<uint8_t> solid(int w, int h, COLORREF c) {
  return bmp(w, h, [c](int, int) { return c; });
}

// Presses and lets go of each key in turn.
inline void press(std::initializer_list<UINT> keys) {
  for (UINT vk : keys) {
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
  }
}

// While a popup menu shows, plays `steps` one an idle turn of the menu's
// loop, each given the menu's window; once they are through the loop waits
// for input. The caller removes the handler when the menu has closed.
inline void play_on_menu(std::vector<std::function<void(HWND)>> steps) {
  auto next = std::make_shared<size_t>(0);
  platform::set_idle_handler([steps = std::move(steps), next] {
    HWND menu = FindWindowA("#32768", nullptr);
    if (!menu || *next >= steps.size()) return false;
    steps[(*next)++](menu);
    return true;
  });
}

}  // namespace menu_test
