/*
 * Renders windows into pixel buffers for tests and tools. Each render first paints everything
 * pending through update_windows, then, under the layer lock, composes the top-level window or the
 * whole screen and copies a rectangle out of the composed surface. save_png passes the buffer to
 * the PNG writer, and gdi_object_counts repackages the GDI layer's live object counts.
 */
#include "platform/gui/headless.h"

#include <cstring>

#include "platform/gdi/image_codec.h"
#include "platform/gui/compose.h"
#include "platform/gui/window.h"

namespace platform {

namespace {

// Copies the w×h rectangle at (x, y) of the surface row by row. A negative width or height clamps
// to 0 and gives an empty image, which save_png then refuses.
WindowImage image_of(const gdi::Surface& s, int x, int y, int w, int h) {
  WindowImage out;
  out.width = std::max(0, w);
  out.height = std::max(0, h);
  out.pixels.assign(size_t(out.width) * out.height, 0);
  for (int j = 0; j < out.height; ++j)
    for (int i = 0; i < out.width; ++i) out.pixels[size_t(j) * out.width + i] = s.pixel(x + i, y + j);
  return out;
}

}  // namespace

void update_windows() {
  std::vector<HWND> order;
  {
    LayerLock lock;
    // The paint order is read under the lock, and the lock is released before any UpdateWindow
    // call runs.
    order = gui::windows_in_paint_order(gui::current_thread_id());
  }
  for (HWND h : order) UpdateWindow(h);
}

WindowImage render_window(HWND hwnd) {
  update_windows();
  LayerLock lock;
  gui::Window* w = gui::window_ptr(hwnd);
  if (!w) return WindowImage();
  gui::Window* top = gui::top_level_of(w);
  auto img = gui::compose_window(top);
  if (w == top) return image_of(*img, 0, 0, img->width(), img->height());
  // A child is cut out of its top-level composition at its origin in that surface, using the
  // child's own width and height.
  POINT o = gui::origin_in_surface(w, true);
  return image_of(*img, o.x, o.y, w->width(), w->height());
}

WindowImage render_screen() {
  update_windows();
  LayerLock lock;
  auto img = gui::compose_screen();
  return image_of(*img, 0, 0, img->width(), img->height());
}

bool save_png(const WindowImage& image, const std::string& path) {
  if (image.width <= 0 || image.height <= 0) return false;
  return gdi::write_png_file(path, image.pixels.data(), image.width, image.height, image.width * 4);
}

}  // namespace platform

namespace platform {

GdiObjectCounts gdi_object_counts() {
  gdi::ObjectCounts c = gdi::count_objects();
  return GdiObjectCounts{c.dcs, c.bitmaps, c.brushes, c.pens, c.fonts, c.regions, c.icons};
}

}  // namespace platform
