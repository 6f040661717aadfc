#include "platform/gui/compose.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/canvas.h"
#include "platform/gui/presenter.h"

namespace platform::gui {

namespace {

uint32_t scale_alpha(uint32_t v, uint32_t a) {
  auto m = [&](uint32_t c) { return (c * a + 127) / 255; };
  return m(v >> 24) << 24 | m((v >> 16) & 0xFF) << 16 | m((v >> 8) & 0xFF) << 8 | m(v & 0xFF);
}

}  // namespace

std::shared_ptr<gdi::Surface> compose_window(const Window* top) {
  int w = std::max(1, top->width()), h = std::max(1, top->height());
  auto out = gdi::Surface::create(w, h);
  if (top->layered_image) {
    const gdi::Surface& img = *top->layered_image;
    bool per_pixel = (top->layered_ulw_flags & ULW_ALPHA) && (top->layered_blend.AlphaFormat & AC_SRC_ALPHA) &&
                     !(top->layered_ulw_flags & ULW_OPAQUE);
    uint32_t key = gdi::pixel_from_colorref(top->layered_ulw_key) & 0xFFFFFF;
    uint32_t constant = (top->layered_ulw_flags & ULW_ALPHA) ? top->layered_blend.SourceConstantAlpha : 255;
    int cw = std::min(w, img.width()), ch = std::min(h, img.height());
    for (int y = 0; y < ch; ++y) {
      auto* dst = reinterpret_cast<uint32_t*>(out->row(y));
      for (int x = 0; x < cw; ++x) {
        uint32_t v = img.pixel(x, y);
        if (!per_pixel) v |= 0xFF000000u;
        if ((top->layered_ulw_flags & ULW_COLORKEY) && (v & 0xFFFFFF) == key) v = 0;
        if (constant != 255) v = scale_alpha(v, constant);
        dst[x] = v;
      }
    }
  } else if (top->surface) {
    const gdi::Surface& s = *top->surface;
    bool keyed = top->layered_attrs && (top->ex_style & WS_EX_LAYERED) && (top->layered_flags & LWA_COLORKEY);
    bool faded = top->layered_attrs && (top->ex_style & WS_EX_LAYERED) && (top->layered_flags & LWA_ALPHA) &&
                 top->layered_alpha != 255;
    uint32_t key = gdi::pixel_from_colorref(top->layered_key) & 0xFFFFFF;
    int cw = std::min(w, s.width()), ch = std::min(h, s.height());
    for (int y = 0; y < ch; ++y) {
      auto* dst = reinterpret_cast<uint32_t*>(out->row(y));
      const auto* src = reinterpret_cast<const uint32_t*>(s.row(y));
      for (int x = 0; x < cw; ++x) {
        uint32_t v = src[x] | 0xFF000000u;
        if (keyed && (v & 0xFFFFFF) == key) v = 0;
        else if (faded) v = scale_alpha(v, top->layered_alpha);
        dst[x] = v;
      }
    }
  }
  if (top->has_shape) {
    for (int y = 0; y < h; ++y) {
      auto* dst = reinterpret_cast<uint32_t*>(out->row(y));
      for (int x = 0; x < w; ++x)
        if (!top->shape.contains(x, y)) dst[x] = 0;
    }
  }
  return out;
}

std::shared_ptr<gdi::Surface> compose_screen() {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  auto screen = gdi::Surface::create(sw, sh);
  uint32_t bg = gdi::pixel_from_colorref(GetSysColor(COLOR_BACKGROUND));
  for (int y = 0; y < sh; ++y) std::fill_n(reinterpret_cast<uint32_t*>(screen->row(y)), sw, bg);
  auto& tops = top_levels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    const Window* t = *it;
    if (!(t->style & WS_VISIBLE) || t->minimized) continue;
    auto img = compose_window(t);
    POINT o = window_origin_on_screen(t);
    pixman_image_composite32(PIXMAN_OP_OVER, img->image(), nullptr, screen->image(), 0, 0, 0, 0, o.x,
                             o.y, img->width(), img->height());
  }
  return screen;
}

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w || !(w->ex_style & WS_EX_LAYERED)) {
      SetLastError(87);  // ERROR_INVALID_PARAMETER
      return FALSE;
    }
    w->layered_attrs = true;
    w->layered_key = key & 0xFFFFFF;
    w->layered_alpha = alpha;
    w->layered_flags = flags;
    w->layered_image.reset();
    invalidate_window(w, nullptr, true, true, true);
  }
  presenter().window_changed(hwnd, kChangeContent);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || !w->layered_attrs) return FALSE;
  if (key) *key = w->layered_key;
  if (alpha) *alpha = w->layered_alpha;
  if (flags) *flags = w->layered_flags;
  return TRUE;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* dst, SIZE* size, HDC src, POINT* src_pt,
                         COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w || !(w->ex_style & WS_EX_LAYERED) || !w->is_top_level()) {
      SetLastError(87);
      return FALSE;
    }
    if (src && size) {
      platform::gdi::Canvas c;
      if (!platform::gdi::open_canvas(src, &c) || size->cx <= 0 || size->cy <= 0) {
        SetLastError(87);
        return FALSE;
      }
      int sx = c.ox + (src_pt ? src_pt->x : 0), sy = c.oy + (src_pt ? src_pt->y : 0);
      auto img = platform::gdi::Surface::create(size->cx, size->cy);
      for (int y = 0; y < size->cy; ++y)
        for (int x = 0; x < size->cx; ++x) img->set_pixel(x, y, c.surface->pixel(sx + x, sy + y));
      w->layered_image = std::move(img);
    } else if (!w->layered_image) {
      SetLastError(87);
      return FALSE;
    }
    if (blend) w->layered_blend = *blend;
    w->layered_ulw_flags = flags;
    w->layered_ulw_key = key & 0xFFFFFF;
    w->layered_attrs = false;
  }
  if (dst || size) {
    RECT r;
    GetWindowRect(hwnd, &r);
    int x = dst ? dst->x : r.left, y = dst ? dst->y : r.top;
    int cx = size ? size->cx : r.right - r.left, cy = size ? size->cy : r.bottom - r.top;
    SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  presenter().window_changed(hwnd, kChangeContent);
  return TRUE;
}
