// Region objects (lists of rectangles through pixman) and the calls that
// paint them.
#include <cmath>

#include "platform/gdi/canvas.h"

using namespace platform::gdi;
using platform::LayerLock;

// Wraps the region in a shared RegionObject and registers it in the object table, which hands back
// the HRGN.
static HRGN add_region(Region r) {
  auto o = std::make_shared<RegionObject>();
  o->region = std::move(r);
  return add_object<HRGN>(o);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  Region r;
  // Swapped corners are put in order, so (10, 10, 0, 0) gives the same region as (0, 0, 10, 10).
  r.set_rect(std::min(left, right), std::min(top, bottom), std::max(left, right),
             std::max(top, bottom));
  return add_region(std::move(r));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
  return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

namespace platform::gdi {

// Rows of a rectangle with corners rounded by an ellipse of ew x eh: each
// row one span.
Region rounded_rect_region(int left, int top, int right, int bottom, int ew, int eh) {
  Region r;
  int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return r;
  // The ellipse size is clamped to the range from 1 to the rectangle's own width and height.
  ew = std::min(std::max(ew, 1), w);
  eh = std::min(std::max(eh, 1), h);
  double a = ew / 2.0, b = eh / 2.0;
  for (int y = 0; y < h; ++y) {
    // Distance into the rounded corner band, measured at the row centre.
    double cy = y + 0.5;
    double inset = 0;
    // Rows within b of the top or bottom are inset by the ellipse's horizontal gap at that height.
    // For example, with ew = eh = 10, a = b = 5. Row 0 has cy 0.5 and t 0.9, so the inset is 5 -
    // 5*sqrt(0.19) = 2.82, which rounds to 3 pixels on each side.
    if (cy < b) {
      double t = (b - cy) / b;
      inset = a - a * std::sqrt(std::max(0.0, 1 - t * t));
    } else if (cy > h - b) {
      double t = (cy - (h - b)) / b;
      inset = a - a * std::sqrt(std::max(0.0, 1 - t * t));
    }
    int in = int(std::lround(inset));
    r.unite_rect(left + in, top + y, right - in, top + y + 1);
  }
  return r;
}

}  // namespace platform::gdi

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h) {
  return add_region(rounded_rect_region(left, top, right, bottom, w, h));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  // An ellipse is a rounded rectangle whose corner ellipse spans the whole box.
  return add_region(rounded_rect_region(left, top, right, bottom, right - left, bottom - top));
}

// a is needed for every mode, and b for every mode except RGN_COPY. The result is built in a copy
// and moved in last, so dst may be the same handle as a or b.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  LayerLock lock;
  auto d = region_of(dst), ra = region_of(a);
  if (!d || !ra) return ERROR;
  if (mode == RGN_COPY) {
    d->region = ra->region;
    return d->region.kind();
  }
  auto rb = region_of(b);
  if (!rb) return ERROR;
  Region out = ra->region;
  switch (mode) {
    case RGN_AND: out.intersect(rb->region); break;
    case RGN_OR: out.unite(rb->region); break;
    case RGN_DIFF: out.subtract(rb->region); break;
    // XOR is the union minus the overlap.
    case RGN_XOR: {
      Region both = ra->region;
      both.intersect(rb->region);
      out.unite(rb->region);
      out.subtract(both);
      break;
    }
    default: return ERROR;
  }
  d->region = std::move(out);
  return d->region.kind();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  LayerLock lock;
  auto r = region_of(rgn);
  if (!r) return ERROR;
  r->region.offset(dx, dy);
  return r->region.kind();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  LayerLock lock;
  auto r = region_of(rgn);
  return r && r->region.contains(x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* rc) {
  LayerLock lock;
  auto r = region_of(rgn);
  if (!r || !rc) return FALSE;
  // Any overlap between the rectangle and the region counts.
  Region probe(*rc);
  probe.intersect(r->region);
  return !probe.empty();
}

int GetRgnBox(HRGN rgn, LPRECT out) {
  LayerLock lock;
  auto r = region_of(rgn);
  if (!r || !out) return ERROR;
  *out = r->region.box();
  return r->region.kind();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  LayerLock lock;
  auto ra = region_of(a), rb = region_of(b);
  if (!ra || !rb) return FALSE;
  return pixman_region32_equal(ra->region.mut(), rb->region.mut());
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  LayerLock lock;
  auto r = region_of(rgn);
  if (!r) return FALSE;
  r->region.set_rect(left, top, right, bottom);
  return TRUE;
}

// Maps a region from logical to surface coordinates by the canvas offset, then clips it. Each
// painting call below goes through this step.
static Region to_surface(const Canvas& c, const Region& logical) {
  Region r = logical;
  r.offset(c.dx, c.dy);
  r.intersect(*c.clip);
  return r;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  LayerLock lock;
  Canvas c;
  auto r = region_of(rgn);
  auto b = brush_or_sys_color(brush);
  if (!r || !b || !open_canvas(hdc, &c)) return FALSE;
  fill_region_brush(c, to_surface(c, r->region), *b);
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  LayerLock lock;
  Canvas c;
  auto r = region_of(rgn);
  // PaintRgn uses the brush selected in the DC and fails when no brush is selected.
  if (!r || !open_canvas(hdc, &c) || !c.st().brush) return FALSE;
  fill_region_brush(c, to_surface(c, r->region), *c.st().brush);
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) {
  LayerLock lock;
  Canvas c;
  auto r = region_of(rgn);
  auto b = brush_or_sys_color(brush);
  if (!r || !b || !open_canvas(hdc, &c)) return FALSE;
  // The frame is the region minus itself shrunk by (w, h) on every side.
  Region inner = r->region;
  // Shrinks the region by intersecting it with copies shifted by -w, 0 and w horizontally and by
  // -h, 0 and h vertically. A pixel stays in inner only if every shifted copy covers it. For a
  // 10x10 rectangle with w = h = 1, inner is 8x8 and the frame is a one-pixel ring. A w or h of 0
  // gives a single unshifted step along that axis.
  for (int dy = -h; dy <= h; dy += std::max(1, h))
    for (int dx = -w; dx <= w; dx += std::max(1, w)) {
      Region moved = r->region;
      moved.offset(dx, dy);
      inner.intersect(moved);
    }
  Region frame = r->region;
  frame.subtract(inner);
  fill_region_brush(c, to_surface(c, frame), *b);
  return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  LayerLock lock;
  Canvas c;
  auto r = region_of(rgn);
  if (!r || !open_canvas(hdc, &c)) return FALSE;
  // Inverts each surface rectangle of the clipped region with R2_NOT.
  for (const RECT& rc : to_surface(c, r->region).rects())
    fill_solid(c, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0, R2_NOT);
  return TRUE;
}
