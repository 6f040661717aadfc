/*
 * Implements the clipped drawing primitives for a Canvas: solid and brush fills, single-pixel
 * plots and pixman compositing onto its surface. Every fill walks the clip's boxes through
 * for_each_span, so callers pass surface coordinates and never clip on their own. Colours pass
 * through pixel_for_target for the surface. Any raster operation other than copy reads the
 * destination pixel and combines it through apply_rop2, which, like apply_rop3, builds its result
 * from the truth table held in the operation code. fill_brush calls brush_color_at once per pixel
 * for hatched and pattern brushes.
 */
#include "platform/gdi/canvas.h"

#include <algorithm>

namespace platform::gdi {

namespace {

// Runs f(x0, x1, y) over every span of the rectangle that the clip lets through.
template <class F>
void for_each_span(const Canvas& c, int x, int y, int w, int h, F&& f) {
  // An empty or negative size returns before the clip is read, so nothing is drawn.
  if (w <= 0 || h <= 0) return;
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(c.clip->mut(), &n);
  int x_end = x + w, y_end = y + h;
  // Each clip box is intersected with the rectangle and the overlap is handed out one row at a
  // time as a half-open span [x0, x1). Example: x = 5, w = 10 against a box from 8 to 12 gives x0
  // = 8, x1 = 12.
  for (int i = 0; i < n; ++i) {
    int x0 = std::max(x, boxes[i].x1), x1 = std::min(x_end, boxes[i].x2);
    int y0 = std::max(y, boxes[i].y1), y1 = std::min(y_end, boxes[i].y2);
    if (x0 >= x1 || y0 >= y1) continue;
    for (int yy = y0; yy < y1; ++yy) f(x0, x1, yy);
  }
}

// Each pattern is eight one-byte rows. brush_color_at picks the row by y and reads bit 7 - (x mod
// 8), so the high bit of a byte is column 0.
const uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

}  // namespace

// Bit (pb * 2 + db) of the table says whether that pen/destination bit pair yields 1. Example:
// R2_COPYPEN is 13, so the table is 12 = 0b1100, bits 2 and 3, giving (p & ~d) | (p & d) = p.
uint32_t apply_rop2(int rop2, uint32_t p, uint32_t d) {
  // The R2 code minus one is a truth table over (pen bit, destination bit).
  uint32_t table = uint32_t(rop2 - 1) & 0xF;
  uint32_t out = 0;
  for (int pb = 0; pb < 2; ++pb)
    for (int db = 0; db < 2; ++db)
      if (table & (1u << (pb * 2 + db))) out |= (pb ? p : ~p) & (db ? d : ~d);
  // Alpha is always forced opaque, since the ~p and ~d terms would otherwise set or clear it.
  return (out & 0xFFFFFF) | 0xFF000000u;
}

// The five common codes are answered directly. 0xCC and 0xF0 return the source or pattern
// untouched, alpha byte included, while the other three force alpha to 0xFF.
uint32_t apply_rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x88: return (s & d & 0xFFFFFF) | 0xFF000000u;
    case 0xEE: return ((s | d) & 0xFFFFFF) | 0xFF000000u;
    case 0x66: return ((s ^ d) & 0xFFFFFF) | 0xFF000000u;
    default: break;
  }
  uint32_t out = 0;
  // Bit i of the code is the output when the pattern bit is (i & 4), the source bit (i & 2) and
  // the destination bit (i & 1), so each set bit adds one minterm. Example: 0xCC sets bits 2, 3, 6
  // and 7, all with the source bit on, which reduces to s.
  for (int i = 0; i < 8; ++i) {
    if (!(rop & (1u << i))) continue;
    uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    out |= term;
  }
  return (out & 0xFFFFFF) | 0xFF000000u;
}

void fill_solid(const Canvas& c, int x, int y, int w, int h, COLORREF color, int rop2) {
  uint32_t px = pixel_for_target(*c.surface, color);
  Surface& s = *c.surface;
  // R2_NOP leaves the destination as it is.
  if (rop2 == R2_NOP) return;
  if (rop2 == R2_COPYPEN && s.kind() == Surface::Kind::kColor32) {
    // The common case: plain 32-bit rows.
    for_each_span(c, x, y, w, h, [&](int x0, int x1, int yy) {
      // Only a 32-bit colour surface lets a row be written as a uint32_t array; other kinds go
      // through set_pixel.
      std::fill_n(reinterpret_cast<uint32_t*>(s.row(yy)) + x0, x1 - x0, px);
    });
    return;
  }
  if (rop2 == R2_COPYPEN) {
    for_each_span(c, x, y, w, h, [&](int x0, int x1, int yy) {
      for (int xx = x0; xx < x1; ++xx) s.set_pixel(xx, yy, px);
    });
    return;
  }
  // Every other raster operation reads each destination pixel and combines it with the pen pixel.
  for_each_span(c, x, y, w, h, [&](int x0, int x1, int yy) {
    for (int xx = x0; xx < x1; ++xx) s.set_pixel(xx, yy, apply_rop2(rop2, px, s.pixel(xx, yy)));
  });
}

COLORREF brush_color_at(const Canvas& c, const BrushObject& brush, int x, int y,
                        bool* transparent) {
  *transparent = false;
  // A DC brush or system-colour brush wins over the style and paints one colour, so position and
  // brush origin do not matter for it.
  if (brush.dc_brush) return c.st().dc_brush_color;
  if (brush.sys_color >= 0) return GetSysColor(brush.sys_color);
  // The brush origin shifts the pattern. The double modulo below wraps negative offsets: bx = -3
  // gives ((-3 % 8) + 8) % 8 = 5.
  int bx = x - c.st().brush_org.x, by = y - c.st().brush_org.y;
  switch (brush.style) {
    case BS_SOLID: return brush.color;
    case BS_HATCHED: {
      int hatch = std::clamp(brush.hatch, 0, 5);
      bool on = (kHatch[hatch][((by % 8) + 8) % 8] >> (7 - ((bx % 8) + 8) % 8)) & 1;
      if (on) return brush.color;
      // Clear hatch bits paint the background colour, unless the background mode is TRANSPARENT,
      // in which case the caller skips the pixel.
      if (c.st().bk_mode == TRANSPARENT) *transparent = true;
      return c.st().bk_color;
    }
    case BS_PATTERN: {
      const Surface& p = *brush.pattern;
      uint32_t v = p.pixel(((bx % p.width()) + p.width()) % p.width(),
                           ((by % p.height()) + p.height()) % p.height());
      // A monochrome pattern takes the DC's colours: 1 = background, 0 = text.
      if (p.mono()) return (v & 0xFFFFFF) ? c.st().bk_color : c.st().text_color;
      // A colour pattern's pixel is turned back into a COLORREF so the caller can map it to the
      // target.
      return colorref_from_pixel(v);
    }
    // BS_NULL and any unknown style paint nothing.
    default:
      *transparent = true;
      return 0;
  }
}

void fill_brush(const Canvas& c, int x, int y, int w, int h, const BrushObject& brush, int rop2) {
  // A null brush draws nothing unless a DC-brush or system-colour flag overrides it.
  if (brush.style == BS_NULL && !brush.dc_brush && brush.sys_color < 0) return;
  // Brushes that paint one colour everywhere are resolved once and filled through fill_solid;
  // brush_color_at never sets the transparent flag on these paths.
  if ((brush.style == BS_SOLID) || brush.dc_brush || brush.sys_color >= 0) {
    bool transparent;
    fill_solid(c, x, y, w, h, brush_color_at(c, brush, x, y, &transparent), rop2);
    return;
  }
  Surface& s = *c.surface;
  for_each_span(c, x, y, w, h, [&](int x0, int x1, int yy) {
    for (int xx = x0; xx < x1; ++xx) {
      bool transparent;
      // brush_color_at takes device coordinates, so ox/oy are removed from the surface position
      // first. Transparent pixels keep the destination.
      COLORREF col = brush_color_at(c, brush, xx - c.ox, yy - c.oy, &transparent);
      if (transparent) continue;
      uint32_t px = pixel_for_target(s, col);
      s.set_pixel(xx, yy, rop2 == R2_COPYPEN ? px : apply_rop2(rop2, px, s.pixel(xx, yy)));
    }
  });
}

void fill_region_brush(const Canvas& c, const Region& surface_region, const BrushObject& brush) {
  // Each rectangle of the region is filled with the default copy raster operation.
  for (const RECT& r : surface_region.rects())
    fill_brush(c, r.left, r.top, r.right - r.left, r.bottom - r.top, brush);
}

void plot(const Canvas& c, int x, int y, COLORREF color, int rop2) {
  // The single pixel is tested against the clip, since no span walk does it here.
  if (!c.clip->contains(x, y)) return;
  Surface& s = *c.surface;
  uint32_t px = pixel_for_target(s, color);
  s.set_pixel(x, y, rop2 == R2_COPYPEN ? px : apply_rop2(rop2, px, s.pixel(x, y)));
}

void composite_over(const Canvas& c, pixman_image_t* src, int src_x, int src_y, int x, int y,
                    int w, int h, pixman_op_t op, pixman_image_t* mask, int mask_x, int mask_y) {
  if (w <= 0 || h <= 0) return;
  pixman_image_t* dst = c.surface->image();
  // The clip is attached to the destination image only for this composite and detached afterwards,
  // so later use of the image is not clipped by this DC.
  pixman_image_set_clip_region32(dst, c.clip->mut());
  pixman_image_composite32(op, src, mask, dst, src_x, src_y, mask_x, mask_y, x, y, w, h);
  pixman_image_set_clip_region32(dst, nullptr);
}

}  // namespace platform::gdi
