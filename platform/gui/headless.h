// The headless presenter's side for tests and tools: windows rendered to
// images and PNG files. Input is injected with the calls of presenter.h;
// modal loops are driven with message_loop.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/winuser.h"

namespace platform {

struct WindowImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, top-down

  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  COLORREF rgb(int x, int y) const {
    uint32_t v = at(x, y);
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  BYTE alpha(int x, int y) const { return BYTE(at(x, y) >> 24); }
};

// Paints whatever waits for WM_PAINT on the calling thread, parents first.
void update_windows();
// A top-level window as it shows (layered content and colour keys applied,
// see-through pixels have alpha 0), after painting what is pending. For a
// child window: its part of its top-level window.
WindowImage render_window(HWND hwnd);
// All visible top-level windows at their places over the desktop colour.
WindowImage render_screen();
bool save_png(const WindowImage& image, const std::string& path);

// Live GDI objects (stock objects not counted), for leak checks.
struct GdiObjectCounts {
  int dcs = 0, bitmaps = 0, brushes = 0, pens = 0, fonts = 0, regions = 0, icons = 0;
};
GdiObjectCounts gdi_object_counts();

}  // namespace platform
