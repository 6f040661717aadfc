// Gives a layered window its picture, as a skinned frame does: premultiplied
// 0xAARRGGBB pixels, `pixel(x, y)` counted from the top left, placed at `at`
// through UpdateLayeredWindow with per-pixel alpha.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/gui/windows.h"

namespace test_support {

inline bool set_layered_picture(HWND window, POINT at, int width, int height,
                                const std::function<uint32_t(int x, int y)>& pixel) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  uint32_t* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  bool done = false;
  if (bits) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) bits[y * width + x] = pixel(x, y);
    HGDIOBJ old = SelectObject(mem, dib);
    POINT src{0, 0};
    SIZE size{width, height};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    done = UpdateLayeredWindow(window, screen, &at, &size, mem, &src, 0, &blend, ULW_ALPHA);
    SelectObject(mem, old);
  }
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return done;
}

}  // namespace test_support
