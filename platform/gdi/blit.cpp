// Block transfers between DCs: BitBlt with the raster operations our code
// uses, nearest-neighbour StretchBlt, colour-keyed TransparentBlt, AlphaBlend,
// GradientFill and single pixels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/canvas.h"

using namespace platform::gdi;
using platform::LayerLock;

namespace {

// The third byte of a raster-operation code is its ternary index, the 8-bit truth table of the
// result; SRCCOPY gives 0xCC.
uint8_t rop_index(DWORD rop) { return uint8_t((rop >> 16) & 0xFF); }
// The truth table is indexed by pattern, source and destination bits worth 4, 2 and 1; an
// operation reads the source when the half of the table with the source bit set differs from the
// half with it clear. 0xCC gives 0x33 against 0x00, so yes; 0xF0 gives 0x30 against 0x30, so no.
bool rop_uses_source(uint8_t r) { return ((r >> 2) & 0x33) != (r & 0x33); }
// The same test for the pattern bit compares the high and low nibbles: 0xF0 gives 0xF against 0x0,
// so it uses the brush; 0xCC gives 0xC against 0xC, so not.
bool rop_uses_pattern(uint8_t r) { return ((r >> 4) & 0x0F) != (r & 0x0F); }

// Source pixels as 32-bit values, already scaled to the destination size.
struct Pixels {
  // The size of the visible part, not of the whole rectangle; px holds w * h pixels row by row.
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  bool mono = false;
};

// The part of a destination rectangle, w x h (both > 0) at (x, y) of the
// surface, that the clip and the surface let through: its offset into the
// rectangle and its size. A rectangle far larger than any surface (a wrong
// number in a skin file) is thereby cut down before anything is allocated
// for it. Empty when nothing of it shows.
struct Visible {
  int64_t i = 0, j = 0;
  int w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// The clip enters only as its bounding box; its own rectangles are kept later, when pixels are
// written. Example, with a clip covering a 100x50 surface: x = -10, y = 5, w = 30, h = 100 leave
// columns 0..19 and rows 5..49, so i = 10, j = 0, w = 20, h = 45.
Visible visible_part(const Canvas& c, int64_t x, int64_t y, int64_t w, int64_t h) {
  const pixman_box32_t* clip = pixman_region32_extents(c.clip->mut());
  const int64_t x0 = std::max<int64_t>({x, clip->x1, 0}), y0 = std::max<int64_t>({y, clip->y1, 0});
  const int64_t x1 = std::min<int64_t>({x + w, clip->x2, c.surface->width()});
  const int64_t y1 = std::min<int64_t>({y + h, clip->y2, c.surface->height()});
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0 - x, y0 - y, int(x1 - x0), int(y1 - y0)};
}

// The source offset, within an extent of `source` pixels, that destination
// pixel `i` of `dest` reads (nearest neighbour, pixel centres); mirrored
// when asked.
int64_t source_offset(int64_t i, int64_t source, int64_t dest, bool mirror) {
  // The centre of destination pixel i, (2i + 1) / 2, scaled by source / dest and floored; the
  // 128-bit product keeps huge extents from overflowing. Upscaling 3 to 6 maps i = 0..5 to
  // 0,0,1,1,2,2; downscaling 6 to 3 maps i = 0..2 to 1,3,5.
  const int64_t v = int64_t((__int128(2 * i + 1) * source) / (2 * __int128(dest)));
  return mirror ? source - 1 - v : v;
}

// Reads (sx, sy, sw, sh) of a surface, scaled to w x h by nearest neighbour,
// for the part `part` of the w x h rectangle only. Negative sizes mirror.
// Pixels outside the surface read as 0.
Pixels sample(const Surface& s, int64_t sx, int64_t sy, int64_t sw, int64_t sh, int64_t w, int64_t h,
              const Visible& part) {
  Pixels out;
  // A sign on only one of the two extents mirrors that axis, and two negative signs cancel. A
  // negative source extent moves the start to sx + sw and is then made positive.
  const bool mirror_x = (sw < 0) != (w < 0), mirror_y = (sh < 0) != (h < 0);
  if (sw < 0) { sx += sw; sw = -sw; }
  if (sh < 0) { sy += sh; sh = -sh; }
  w = std::abs(w);
  h = std::abs(h);
  out.w = part.w;
  out.h = part.h;
  out.mono = s.mono();
  out.px.resize(size_t(part.w) * size_t(part.h));
  // Unscaled, unmirrored and wholly on the surface: the rows are read in one call.
  if (sw == w && sh == h && !mirror_x && !mirror_y && sx + part.i >= 0 && sy + part.j >= 0 &&
      sx + part.i + part.w <= s.width() && sy + part.j + part.h <= s.height()) {
    s.read(int(sx + part.i), int(sy + part.j), part.w, part.h, out.px.data());
    return out;
  }
  // Source columns outside the surface read as 0; -1 marks them.
  auto on_surface = [](int64_t v, int extent) { return v >= 0 && v < extent ? int(v) : -1; };
  std::vector<int> xs(size_t(part.w));
  for (int i = 0; i < part.w; ++i)
    xs[size_t(i)] = on_surface(sx + source_offset(part.i + i, sw, w, mirror_x), s.width());
  for (int j = 0; j < part.h; ++j) {
    const int y = on_surface(sy + source_offset(part.j + j, sh, h, mirror_y), s.height());
    uint32_t* row = out.px.data() + size_t(j) * part.w;
    for (int i = 0; i < part.w; ++i) row[i] = y < 0 || xs[size_t(i)] < 0 ? 0u : s.pixel(xs[size_t(i)], y);
  }
  return out;
}

// Colour/monochrome conversion as GDI does it between DCs.
void convert_for(const Canvas& dst, const Canvas* src, Pixels& p) {
  if (!src) return;
  if (dst.surface->mono() && !p.mono) {
    // Colour to monochrome: pixels equal to the source DC's background colour become 0xFFFFFFFF
    // and all others 0xFF000000; the top byte is left out of the comparison.
    uint32_t bk = pixel_from_colorref(src->st().bk_color) & 0xFFFFFF;
    for (uint32_t& v : p.px) v = (v & 0xFFFFFF) == bk ? 0xFFFFFFFFu : 0xFF000000u;
  } else if (!dst.surface->mono() && p.mono) {
    // Monochrome to colour: set pixels take the destination's background colour and clear ones its
    // text colour.
    uint32_t one = pixel_from_colorref(dst.st().bk_color);
    uint32_t zero = pixel_from_colorref(dst.st().text_color);
    for (uint32_t& v : p.px) v = (v & 0xFFFFFF) ? one : zero;
  }
}

template <class F>
void for_each_clipped(const Canvas& c, int x, int y, int w, int h, F&& f) {
  // pixman keeps a region as disjoint rectangles, so each pixel inside both the clip and the
  // rectangle reaches f exactly once.
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(c.clip->mut(), &n);
  for (int i = 0; i < n; ++i) {
    int x0 = std::max(x, boxes[i].x1), x1 = std::min(x + w, boxes[i].x2);
    int y0 = std::max(y, boxes[i].y1), y1 = std::min(y + h, boxes[i].y2);
    for (int yy = y0; yy < y1; ++yy)
      for (int xx = x0; xx < x1; ++xx) f(xx, yy);
  }
}

// Writes source pixels through a ternary raster operation at (x, y) of the
// destination surface.
void put_pixels(const Canvas& dst, int x, int y, const Pixels& p, uint8_t rop) {
  Surface& s = *dst.surface;
  const BrushObject* brush = dst.st().brush.get();
  bool pattern = rop_uses_pattern(rop);
  // SRCCOPY needs neither pattern nor destination, so it is written in one clipped call.
  if (rop == 0xCC) {
    s.write(x, y, p.w, p.h, p.px.data(), dst.clip->get());
    return;
  }
  for_each_clipped(dst, x, y, p.w, p.h, [&](int xx, int yy) {
    // A pattern-only operation passes no pixels, and its source bits read as 0.
    uint32_t sv = p.px.empty() ? 0 : p.px[size_t(yy - y) * p.w + (xx - x)];
    uint32_t pv = 0;
    if (pattern && brush) {
      bool transparent;
      // The transparency flag from brush_color_at is not used here.
      pv = pixel_for_target(s, brush_color_at(dst, *brush, xx - dst.ox, yy - dst.oy, &transparent));
    }
    s.set_pixel(xx, yy, apply_rop3(rop, pv, sv, s.pixel(xx, yy)));
  });
}

bool blit(HDC hdc_dst, int x, int y, int w, int h, HDC hdc_src, int sx, int sy, int sw, int sh,
          DWORD rop) {
  LayerLock lock;
  Canvas dst;
  if (!open_canvas(hdc_dst, &dst)) return false;
  uint8_t r = rop_index(rop);
  // An empty extent succeeds, but only once the destination DC has opened.
  if (w == 0 || h == 0) return true;
  // A negative extent mirrors; the rectangle then runs from x + w + 1 to x
  // (the origin pixel is part of it).
  int64_t dx0 = int64_t(x) + dst.dx, dy0 = int64_t(y) + dst.dy;
  // Example, before the DC offset: x = 10 with w = -4 starts at 7 and covers 7..10.
  if (w < 0) dx0 += int64_t(w) + 1;
  if (h < 0) dy0 += int64_t(h) + 1;
  const Visible part = visible_part(dst, dx0, dy0, std::abs(int64_t(w)), std::abs(int64_t(h)));
  if (part.empty()) return true;
  const int px = int(dx0 + part.i), py = int(dy0 + part.j);
  // Operations without a source never open the source DC, which is how PatBlt can pass none.
  if (!rop_uses_source(r)) {
    Pixels none;
    none.w = part.w;
    none.h = part.h;
    put_pixels(dst, px, py, none, r);
    return true;
  }
  Canvas src;
  if (!open_canvas(hdc_src, &src)) return false;
  const int64_t ssx = int64_t(sx) + src.dx, ssy = int64_t(sy) + src.dy;
  // The common case, a plain copy between colour surfaces, goes to pixman.
  if (r == 0xCC && w == sw && h == sh && w > 0 && h > 0 && !dst.surface->mono() &&
      !src.surface->mono() && src.surface != dst.surface && ssx + part.i >= INT32_MIN &&
      ssx + part.i <= INT32_MAX && ssy + part.j >= INT32_MIN && ssy + part.j <= INT32_MAX) {
    // The surfaces must differ; a copy within one surface goes through sample, which reads
    // everything into a buffer before anything is written. The source position must also fit
    // pixman's int coordinates.
    composite_over(dst, src.surface->image(), int(ssx + part.i), int(ssy + part.j), px, py, part.w, part.h,
                   PIXMAN_OP_SRC);
    return true;
  }
  // Stretches, mirrors, monochrome and other raster operations sample the source, convert it and
  // go through put_pixels.
  Pixels p = sample(*src.surface, ssx, ssy, sw, sh, w, h, part);
  convert_for(dst, &src, p);
  put_pixels(dst, px, py, p, r);
  return true;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  return blit(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  return blit(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  // An operation that reads a source fails, since no source DC is given.
  if (rop_uses_source(rop_index(rop))) return FALSE;
  return blit(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop);
}

BOOL TransparentBlt(HDC hdc_dst, int x, int y, int w, int h, HDC hdc_src, int sx, int sy, int sw,
                    int sh, UINT key) {
  LayerLock lock;
  Canvas dst, src;
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  if (!open_canvas(hdc_dst, &dst) || !open_canvas(hdc_src, &src)) return FALSE;
  const int64_t x0 = int64_t(x) + dst.dx, y0 = int64_t(y) + dst.dy;
  const Visible part = visible_part(dst, x0, y0, w, h);
  if (part.empty()) return TRUE;
  Pixels p = sample(*src.surface, int64_t(sx) + src.dx, int64_t(sy) + src.dy, sw, sh, w, h, part);
  // The key is compared with source pixels before convert_for runs, so it names a source colour;
  // on a monochrome source any non-black key means white.
  uint32_t k = pixel_from_colorref(key) & 0xFFFFFF;
  if (p.mono) k = (k ? 0xFFFFFF : 0);
  std::vector<bool> keep(p.px.size());
  for (size_t i = 0; i < p.px.size(); ++i) keep[i] = (p.px[i] & 0xFFFFFF) != k;
  convert_for(dst, &src, p);
  Surface& s = *dst.surface;
  const int px = int(x0 + part.i), py = int(y0 + part.j);
  for_each_clipped(dst, px, py, part.w, part.h, [&](int xx, int yy) {
    size_t i = size_t(yy - py) * part.w + (xx - px);
    if (keep[i]) s.set_pixel(xx, yy, p.px[i]);
  });
  return TRUE;
}

BOOL AlphaBlend(HDC hdc_dst, int x, int y, int w, int h, HDC hdc_src, int sx, int sy, int sw,
                int sh, BLENDFUNCTION blend) {
  LayerLock lock;
  Canvas dst, src;
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || blend.BlendOp != AC_SRC_OVER) return FALSE;
  if (!open_canvas(hdc_dst, &dst) || !open_canvas(hdc_src, &src)) return FALSE;
  const int64_t x0 = int64_t(x) + dst.dx, y0 = int64_t(y) + dst.dy;
  const Visible part = visible_part(dst, x0, y0, w, h);
  if (part.empty()) return TRUE;
  Pixels p = sample(*src.surface, int64_t(sx) + src.dx, int64_t(sy) + src.dy, sw, sh, w, h, part);
  // Per-pixel alpha needs AC_SRC_ALPHA and a 32-bit colour source; otherwise the x8r8g8b8 format
  // makes pixman treat every pixel as opaque.
  bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) && src.surface->kind() == Surface::Kind::kColor32;
  // pixman uses p's buffer without copying it, so both images are released while p still lives.
  pixman_image_t* img = pixman_image_create_bits(per_pixel ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, part.w,
                                                 part.h, p.px.data(), part.w * 4);
  // The constant alpha 0..255 becomes pixman's 16-bit range, 255 * 0x101 = 0xFFFF, and the solid
  // mask multiplies every source pixel by it.
  pixman_color_t ca{0, 0, 0, uint16_t(blend.SourceConstantAlpha * 0x101)};
  pixman_image_t* mask = pixman_image_create_solid_fill(&ca);
  composite_over(dst, img, 0, 0, int(x0 + part.i), int(y0 + part.j), part.w, part.h, PIXMAN_OP_OVER, mask);
  pixman_image_unref(mask);
  pixman_image_unref(img);
  return TRUE;
}

BOOL GradientFill(HDC hdc, PTRIVERTEX v, ULONG nv, PVOID mesh, ULONG nm, ULONG mode) {
  LayerLock lock;
  Canvas c;
  if (!v || !mesh || !open_canvas(hdc, &c)) return FALSE;
  // Uses the high byte of each 16-bit channel and interpolates linearly, truncating: from 0xFF00
  // to 0 over a span of 10, position 5 gives 255 + (-255 * 5) / 10 = 128. A zero span keeps the
  // start colour.
  auto channel = [](COLOR16 a, COLOR16 b, int64_t num, int64_t den) {
    int64_t va = a >> 8, vb = b >> 8;
    return den == 0 ? int(va) : int(va + (vb - va) * num / den);
  };
  Surface& s = *c.surface;
  if (mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V) {
    auto* rects = static_cast<GRADIENT_RECT*>(mesh);
    for (ULONG m = 0; m < nm; ++m) {
      // A vertex index past nv fails the call; rectangles already drawn stay drawn.
      if (rects[m].UpperLeft >= nv || rects[m].LowerRight >= nv) return FALSE;
      TRIVERTEX a = v[rects[m].UpperLeft], b = v[rects[m].LowerRight];
      // Only the coordinates are swapped, so the UpperLeft vertex's colour always starts at the
      // left or top edge.
      if (a.x > b.x) std::swap(a.x, b.x);
      if (a.y > b.y) std::swap(a.y, b.y);
      bool horizontal = mode == GRADIENT_FILL_RECT_H;
      int x0 = c.sx(a.x), y0 = c.sy(a.y);
      int64_t span = horizontal ? b.x - a.x : b.y - a.y;
      for_each_clipped(c, x0, y0, b.x - a.x, b.y - a.y, [&](int xx, int yy) {
        int64_t pos = horizontal ? xx - x0 : yy - y0;
        COLORREF col = RGB(channel(a.Red, b.Red, pos, span), channel(a.Green, b.Green, pos, span),
                           channel(a.Blue, b.Blue, pos, span));
        s.set_pixel(xx, yy, pixel_for_target(s, col));
      });
    }
    return TRUE;
  }
  if (mode == GRADIENT_FILL_TRIANGLE) {
    auto* tris = static_cast<GRADIENT_TRIANGLE*>(mesh);
    for (ULONG m = 0; m < nm; ++m) {
      if (tris[m].Vertex1 >= nv || tris[m].Vertex2 >= nv || tris[m].Vertex3 >= nv) return FALSE;
      const TRIVERTEX& p0 = v[tris[m].Vertex1];
      const TRIVERTEX& p1 = v[tris[m].Vertex2];
      const TRIVERTEX& p2 = v[tris[m].Vertex3];
      // Twice the signed area; its sign gives the winding, and collinear vertices (zero area) draw
      // nothing.
      int64_t area = int64_t(p1.x - p0.x) * (p2.y - p0.y) - int64_t(p2.x - p0.x) * (p1.y - p0.y);
      if (area == 0) continue;
      int minx = std::min({p0.x, p1.x, p2.x}), maxx = std::max({p0.x, p1.x, p2.x});
      int miny = std::min({p0.y, p1.y, p2.y}), maxy = std::max({p0.y, p1.y, p2.y});
      for_each_clipped(c, c.sx(minx), c.sy(miny), maxx - minx, maxy - miny, [&](int xx, int yy) {
        int64_t px = xx - c.dx, py = yy - c.dy;
        // Each w is twice the signed area of the sub-triangle opposite one vertex, so w0 + w1 + w2
        // = area; a pixel counts as inside unless one has the sign opposite to area, so pixels on
        // the edges are drawn.
        int64_t w0 = int64_t(p1.x - px) * (p2.y - py) - int64_t(p2.x - px) * (p1.y - py);
        int64_t w1 = int64_t(p2.x - px) * (p0.y - py) - int64_t(p0.x - px) * (p2.y - py);
        int64_t w2 = area - w0 - w1;
        if ((area > 0 && (w0 < 0 || w1 < 0 || w2 < 0)) || (area < 0 && (w0 > 0 || w1 > 0 || w2 > 0)))
          return;
        auto mix = [&](COLOR16 a, COLOR16 b, COLOR16 cc) {
          // At p0, w0 equals area and the others are 0, which gives exactly p0's colour.
          return int(((a >> 8) * w0 + (b >> 8) * w1 + (cc >> 8) * w2) / area);
        };
        s.set_pixel(xx, yy, pixel_for_target(s, RGB(mix(p0.Red, p1.Red, p2.Red),
                                                    mix(p0.Green, p1.Green, p2.Green),
                                                    mix(p0.Blue, p1.Blue, p2.Blue))));
      });
    }
    return TRUE;
  }
  return FALSE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  LayerLock lock;
  Canvas c;
  if (!open_canvas(hdc, &c)) return CLR_INVALID;
  int sx = c.sx(x), sy = c.sy(y);
  // A point outside the clip fails with CLR_INVALID.
  if (!c.clip->contains(sx, sy)) return CLR_INVALID;
  uint32_t px = pixel_for_target(*c.surface, color);
  c.surface->set_pixel(sx, sy, px);
  // Returns the colour read back from the converted pixel, so it can differ from the one asked
  // for.
  return colorref_from_pixel(px);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  LayerLock lock;
  Canvas c;
  if (!open_canvas(hdc, &c)) return CLR_INVALID;
  int sx = c.sx(x), sy = c.sy(y);
  if (!c.clip->contains(sx, sy)) return CLR_INVALID;
  return colorref_from_pixel(c.surface->pixel(sx, sy));
}

// ---- Device-independent bitmaps ---------------------------------------------

namespace {

// Decodes a DIB (1, 4, 8, 24 or 32 bits) into top-down 32-bit pixels.
bool decode_dib(const void* bits, const BITMAPINFO* info, Pixels* out) {
  if (!bits || !info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Only uncompressed DIBs are read; a positive height means rows stored bottom-up, a negative one
  // top-down.
  if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  int w = h.biWidth, hh = std::abs(h.biHeight);
  // Rows are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes and a 16-byte stride; 10 pixels
  // at 1 bit take 4 bytes.
  int stride = ((w * bpp + 31) / 32) * 4;
  out->w = w;
  out->h = hh;
  out->px.resize(size_t(w) * hh);
  const auto* in = static_cast<const uint8_t*>(bits);
  const RGBQUAD* palette = info->bmiColors;
  for (int y = 0; y < hh; ++y) {
    const uint8_t* row = in + size_t(h.biHeight > 0 ? hh - 1 - y : y) * stride;
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      // 32-bit pixels keep their fourth byte as alpha; 24-bit and palette pixels come out opaque.
      if (bpp == 32) {
        v = uint32_t(row[x * 4]) | uint32_t(row[x * 4 + 1]) << 8 | uint32_t(row[x * 4 + 2]) << 16 |
            uint32_t(row[x * 4 + 3]) << 24;
      } else if (bpp == 24) {
        v = 0xFF000000u | uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 |
            uint32_t(row[x * 3 + 2]) << 16;
      } else {
        // At 4 bits the even pixel is the high nibble; at 1 bit the leftmost pixel is the top bit.
        int index = bpp == 8 ? row[x] : bpp == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF
                                                 : (row[x / 8] >> (7 - x % 8)) & 1;
        const RGBQUAD& q = palette[index];
        v = 0xFF000000u | q.rgbBlue | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16;
      }
      out->px[size_t(y) * w + x] = v;
    }
  }
  return true;
}

}  // namespace

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
  LayerLock lock;
  Pixels all;
  Canvas dst;
  if (!decode_dib(bits, info, &all) || !open_canvas(hdc, &dst)) return 0;
  // The whole DIB goes into a temporary surface so that sample can read it like any DC's surface.
  auto tmp = Surface::create(all.w, all.h);
  tmp->write(0, 0, all.w, all.h, all.px.data(), nullptr);
  // Source y counts from the bottom for bottom-up DIBs.
  const int64_t top = info->bmiHeader.biHeight > 0 ? int64_t(all.h) - sy - sh : sy;
  const int64_t x0 = int64_t(x) + dst.dx + (w < 0 ? int64_t(w) + 1 : 0);
  const int64_t y0 = int64_t(y) + dst.dy + (h < 0 ? int64_t(h) + 1 : 0);
  const Visible part = visible_part(dst, x0, y0, std::abs(int64_t(w)), std::abs(int64_t(h)));
  if (!part.empty()) {
    Pixels p = sample(*tmp, sx, top, sw, sh, w, h, part);
    put_pixels(dst, int(x0 + part.i), int(y0 + part.j), p, rop_index(rop));
  }
  // Returns the rectangle's height, also when none of it was visible.
  return std::abs(h);
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  // An unscaled SRCCOPY; on success it reports `lines`, the count passed in.
  int n = StretchDIBits(hdc, x, y, int(w), int(h), sx, sy, int(w), int(h), bits, info, usage, SRCCOPY);
  return n ? int(lines) : 0;
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT) {
  LayerLock lock;
  auto b = bitmap_of(bitmap);
  if (!b || !info) return 0;
  const Surface& s = *b->surface;
  BITMAPINFOHEADER& h = info->bmiHeader;
  // Null bits is a query that fills in only the header: 1 bit per pixel for a 1-bit surface, else
  // 32. A 10x20 surface at 32 bits gives a 40-byte stride and biSizeImage 800.
  if (!bits) {
    h.biWidth = s.width();
    h.biHeight = s.height();
    h.biPlanes = 1;
    h.biBitCount = WORD(s.bits_per_pixel() == 1 ? 1 : 32);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(((s.width() * h.biBitCount + 31) / 32) * 4 * s.height());
    return int(s.height());
  }
  // Only 24- and 32-bit output is copied; other depths return 0.
  if (h.biBitCount != 32 && h.biBitCount != 24) return 0;
  int bytes = h.biBitCount / 8;
  int stride = ((s.width() * bytes) + 3) & ~3;
  bool bottom_up = h.biHeight > 0;
  auto* out = static_cast<uint8_t*>(bits);
  UINT done = 0;
  for (UINT line = start; line < start + lines && int(line) < s.height(); ++line, ++done) {
    int y = bottom_up ? s.height() - 1 - int(line) : int(line);
    uint8_t* row = out + size_t(line - start) * stride;
    for (int x = 0; x < s.width(); ++x) {
      uint32_t v = s.pixel(x, y);
      // Bytes go out blue, green, red, then alpha at 32 bits.
      row[x * bytes] = uint8_t(v);
      row[x * bytes + 1] = uint8_t(v >> 8);
      row[x * bytes + 2] = uint8_t(v >> 16);
      if (bytes == 4) row[x * 4 + 3] = uint8_t(v >> 24);
    }
  }
  return int(done);
}
