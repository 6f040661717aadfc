/*
 * Composes top-level windows into premultiplied 32-bit images and implements the layered-window
 * calls whose settings that composition reads. A window's pixels come from the image given to
 * UpdateLayeredWindow when there is one, otherwise from its ordinary surface. compose_window_area
 * copies that source with pixman, applies a colour key or constant alpha per pixel, and then
 * clears whatever lies outside the window's shape. compose_window and compose_screen build on it,
 * and compose_screen stacks the visible, non-minimized top levels over the desktop colour.
 * SetLayeredWindowAttributes and UpdateLayeredWindow each drop the other's state, change window
 * fields under the layer lock, and tell the presenter only after the lock scope closes.
 */
#include "platform/gui/compose.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/canvas.h"
#include "platform/gui/presenter.h"

namespace platform::gui {

namespace {

// Scales all four channels by a/255, rounding to nearest, so a premultiplied pixel stays
// premultiplied. For example, channel 200 at alpha 128 gives (25600+127)/255 = 100.
uint32_t scale_alpha(uint32_t v, uint32_t a) {
  auto m = [&](uint32_t c) { return (c * a + 127) / 255; };
  return m(v >> 24) << 24 | m((v >> 16) & 0xFF) << 16 | m((v >> 8) & 0xFF) << 8 | m(v & 0xFF);
}

// How a window's pixels become see-through: a colour key (compared on the
// pixel's colour, alpha ignored) and a constant alpha.
struct Keying {
  bool keyed = false;
  // Compared against the low 24 bits of a pixel, so callers mask it with 0xFFFFFF.
  uint32_t key = 0;
  uint32_t alpha = 255;  // the key wins where both apply
};

// The one per-pixel pass left: colour keys and constant alpha, which pixman
// has no operator for, on the composed rectangle only.
void apply_keying(gdi::Surface& out, const RECT& r, const Keying& k) {
  // Windows with neither a key nor a constant alpha skip the pixel loop entirely.
  if (!k.keyed && k.alpha == 255) return;
  for (int y = r.top; y < r.bottom; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out.row(y));
    for (int x = r.left; x < r.right; ++x) {
      uint32_t v = row[x];
      // A keyed pixel becomes fully transparent whatever its alpha, and constant alpha is then not
      // applied to it.
      if (k.keyed && (v & 0xFFFFFF) == k.key) row[x] = 0;
      else if (k.alpha != 255) row[x] = scale_alpha(v, k.alpha);
    }
  }
}

// Fills with zero (transparent) through pixman_fill; stride()/4 turns the byte stride into 32-bit
// words. Empty or inverted rectangles are ignored.
void clear_rect(gdi::Surface& out, int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  pixman_fill(reinterpret_cast<uint32_t*>(out.row(0)), out.stride() / 4, 32, left, top, right - left,
              bottom - top, 0);
}

}  // namespace

void compose_window_area(const Window* top, const RECT& area, gdi::Surface& out, int dx, int dy) {
  // The size is at least 1 so a zero-sized window still clips to a valid range.
  int w = std::max(1, top->width()), h = std::max(1, top->height());
  RECT a{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0), std::min<LONG>(area.right, w),
         std::min<LONG>(area.bottom, h)};
  // Nothing is touched when the requested area misses the window, which leaves `out` as it was
  // outside the window.
  if (a.right <= a.left || a.bottom <= a.top) return;
  RECT in_out{a.left + dx, a.top + dy, a.right + dx, a.bottom + dy};
  // Cleared first, so any part the source does not cover ends up transparent.
  clear_rect(out, in_out.left, in_out.top, in_out.right, in_out.bottom);

  const gdi::Surface* src = nullptr;
  pixman_image_t* src_image = nullptr;
  Keying k;
  if (top->layered_image) {
    src = top->layered_image.get();
    // Per-pixel alpha is used only with ULW_ALPHA plus AC_SRC_ALPHA and without ULW_OPAQUE; every
    // other case copies the source's opaque image.
    bool per_pixel = (top->layered_ulw_flags & ULW_ALPHA) && (top->layered_blend.AlphaFormat & AC_SRC_ALPHA) &&
                     !(top->layered_ulw_flags & ULW_OPAQUE);
    src_image = per_pixel ? src->image() : src->opaque_image();
    k.keyed = top->layered_ulw_flags & ULW_COLORKEY;
    k.key = gdi::pixel_from_colorref(top->layered_ulw_key) & 0xFFFFFF;
    // Constant alpha comes from SourceConstantAlpha only under ULW_ALPHA; otherwise the alpha
    // stays 255 (no effect).
    k.alpha = (top->layered_ulw_flags & ULW_ALPHA) ? top->layered_blend.SourceConstantAlpha : 255;
  } else if (top->surface) {
    src = top->surface.get();
    src_image = src->opaque_image();
    // Settings from SetLayeredWindowAttributes count only while the window still has
    // WS_EX_LAYERED, so clearing that style turns keying off even though the settings are kept.
    bool attrs = top->layered_attrs && (top->ex_style & WS_EX_LAYERED);
    k.keyed = attrs && (top->layered_flags & LWA_COLORKEY);
    k.key = gdi::pixel_from_colorref(top->layered_key) & 0xFFFFFF;
    k.alpha = attrs && (top->layered_flags & LWA_ALPHA) ? top->layered_alpha : 255;
  }
  if (src) {
    // The source may be smaller than the window, for example right after a resize. The copy covers
    // only the overlap, and the rest stays cleared.
    RECT c{a.left, a.top, std::min<LONG>(a.right, src->width()), std::min<LONG>(a.bottom, src->height())};
    if (c.right > c.left && c.bottom > c.top) {
      // PIXMAN_OP_SRC replaces the destination instead of blending, so the output takes the
      // source's alpha exactly.
      pixman_image_composite32(PIXMAN_OP_SRC, src_image, nullptr, out.image(), c.left, c.top, 0, 0, c.left + dx,
                               c.top + dy, c.right - c.left, c.bottom - c.top);
      apply_keying(out, RECT{c.left + dx, c.top + dy, c.right + dx, c.bottom + dy}, k);
    }
  }
  // Runs last so the shape wins over copied pixels. Everything in the destination rectangle
  // outside the shape is cleared, after the shape is moved by (dx, dy) into output coordinates.
  if (top->has_shape) {
    Region outside(in_out);
    Region shape = top->shape;
    shape.offset(dx, dy);
    outside.subtract(shape);
    for (const RECT& r : outside.rects()) clear_rect(out, r.left, r.top, r.right, r.bottom);
  }
}

std::shared_ptr<gdi::Surface> compose_window(const Window* top) {
  int w = std::max(1, top->width()), h = std::max(1, top->height());
  auto out = gdi::Surface::create(w, h);
  compose_window_area(top, RECT{0, 0, w, h}, *out, 0, 0);
  return out;
}

std::shared_ptr<gdi::Surface> compose_screen() {
  // The screen starts filled with the desktop colour, one row at a time because rows are stride
  // apart.
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  auto screen = gdi::Surface::create(sw, sh);
  uint32_t bg = gdi::pixel_from_colorref(GetSysColor(COLOR_BACKGROUND));
  for (int y = 0; y < sh; ++y) std::fill_n(reinterpret_cast<uint32_t*>(screen->row(y)), sw, bg);
  auto& tops = top_levels();
  // top_levels() is walked from its end to its start, so its first entry is drawn last and ends up
  // on top.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    const Window* t = *it;
    if (!(t->style & WS_VISIBLE) || t->minimized) continue;
    auto img = compose_window(t);
    POINT o = window_origin_on_screen(t);
    // OVER blends each premultiplied window image, so its transparent parts show the windows and
    // desktop beneath.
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
    // Only windows with WS_EX_LAYERED accept the attributes.
    if (!w || !(w->ex_style & WS_EX_LAYERED)) {
      SetLastError(87);  // ERROR_INVALID_PARAMETER
      return FALSE;
    }
    w->layered_attrs = true;
    w->layered_key = key & 0xFFFFFF;
    w->layered_alpha = alpha;
    w->layered_flags = flags;
    // Dropping any UpdateLayeredWindow image switches composition back to the window's own
    // surface.
    w->layered_image.reset();
    if (w->is_top_level()) damage_whole(w);
    invalidate_window(w, nullptr, true, true, true);
  }
  // Called after the lock scope has closed.
  presenter().window_changed(hwnd, kChangeContent);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  // Fails when no attributes were set, including after UpdateLayeredWindow has cleared them. Null
  // out-pointers are skipped.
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
    // Unlike SetLayeredWindowAttributes, this call also requires a top-level window.
    if (!w || !(w->ex_style & WS_EX_LAYERED) || !w->is_top_level()) {
      SetLastError(87);
      return FALSE;
    }
    // New content is taken only when both a source DC and a size are given.
    if (src && size) {
      platform::gdi::Canvas c;
      if (!platform::gdi::open_canvas(src, &c) || size->cx <= 0 || size->cy <= 0) {
        SetLastError(87);
        return FALSE;
      }
      // The source origin is the canvas offset plus src_pt, or (0, 0) when src_pt is null.
      int sx = c.ox + (src_pt ? src_pt->x : 0), sy = c.oy + (src_pt ? src_pt->y : 0);
      auto img = platform::gdi::Surface::create(size->cx, size->cy);
      pixman_image_composite32(PIXMAN_OP_SRC, c.surface->image(), nullptr, img->image(), sx, sy, 0, 0, 0, 0,
                               size->cx, size->cy);
      // The window owns this copy, so later drawing on the source DC does not change what it
      // shows.
      w->layered_image = std::move(img);
      damage_whole(w);
    } else if (!w->layered_image) {
      SetLastError(87);
      return FALSE;
    }
    if (blend) w->layered_blend = *blend;
    w->layered_ulw_flags = flags;
    w->layered_ulw_key = key & 0xFFFFFF;
    // Clearing this makes GetLayeredWindowAttributes fail from now on.
    w->layered_attrs = false;
    damage_whole(w);
  }
  if (dst || size) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // A missing position or size is taken from the current window rectangle; the move runs outside
    // the lock, without changing z-order or activation.
    int x = dst ? dst->x : r.left, y = dst ? dst->y : r.top;
    int cx = size ? size->cx : r.right - r.left, cy = size ? size->cy : r.bottom - r.top;
    SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  presenter().window_changed(hwnd, kChangeContent);
  return TRUE;
}
