// Lines and shapes with the selected pen and brush, and the rectangle
// helpers (FillRect, FrameRect, DrawEdge, DrawFocusRect).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gdi/canvas.h"

using namespace platform::gdi;
using platform::LayerLock;

namespace {

// A selected pen draws unless its style is PS_NULL; the DC pen always draws.
bool pen_draws(const Canvas& c) {
  const PenObject* p = c.st().pen.get();
  return p && (p->dc_pen || p->style != PS_NULL);
}

// The DC pen takes its colour from the DC state, while other pens carry their own. This function
// needs a selected pen, so callers check pen_draws first.
COLORREF pen_color(const Canvas& c) {
  const PenObject* p = c.st().pen.get();
  return p->dc_pen ? c.st().dc_pen_color : p->color;
}

// Whether the n-th pixel of a line is drawn in the pen's dash pattern.
bool dash_on(int style, int n) {
  // Each pattern repeats over n. PS_DOT alternates single pixels, and PS_DASH is 18 pixels on and
  // 6 off. PS_DASHDOT adds a 3-pixel dot after the gap. PS_DASHDOTDOT adds two such dots, each
  // followed by 3 pixels off.
  switch (style) {
    case PS_DOT: return (n % 2) == 0;
    case PS_DASH: return (n % 24) < 18;
    case PS_DASHDOT: { int k = n % 30; return k < 18 || (k >= 24 && k < 27); }
    case PS_DASHDOTDOT: { int k = n % 36; return k < 18 || (k >= 24 && k < 27) || (k >= 30 && k < 33); }
    default: return true;
  }
}

// A line in surface coordinates, end point excluded, as Bresenham draws it.
void draw_line(const Canvas& c, int x0, int y0, int x1, int y1) {
  if (!pen_draws(c)) return;
  const PenObject& pen = *c.st().pen;
  COLORREF color = pen_color(c);
  int rop2 = c.st().rop2;
  int width = std::max(1, pen.width);
  // A thick horizontal or vertical line is a single filled band, centred on the line by width / 2.
  if (width > 1 && (x0 == x1 || y0 == y1)) {
    int half = width / 2;
    if (y0 == y1) {
      int a = std::min(x0, x1), b = std::max(x0, x1);
      // For example, x0 = 10 and x1 = 4 covers pixels 5 to 10, since the start is drawn and the
      // end is excluded.
      if (x1 < x0) a += 1, b += 1;  // the excluded end is the one reached last
      fill_solid(c, a, y0 - half, b - a, width, color, rop2);
    } else {
      int a = std::min(y0, y1), b = std::max(y0, y1);
      if (y1 < y0) a += 1, b += 1;
      fill_solid(c, x0 - half, a, width, b - a, color, rop2);
    }
    return;
  }
  // Integer Bresenham. dy is kept negative so that err = dx + dy balances both axes, and e2
  // decides whether x, y or both take a step.
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int n = 0;
  int x = x0, y = y0;
  // The loop stops on reaching the end point, so that point is never drawn, and a zero-length line
  // draws nothing.
  while (!(x == x1 && y == y1)) {
    // n counts every pixel, drawn or not, so dashes keep their phase along the line.
    if (dash_on(pen.style, n)) {
      // A thick diagonal line stamps a square of the pen width at each pixel.
      if (width > 1)
        fill_solid(c, x - width / 2, y - width / 2, width, width, color, rop2);
      else
        plot(c, x, y, color, rop2);
    }
    ++n;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

void frame_with_pen(const Canvas& c, int l, int t, int r, int b) {
  // The outline of a figure covers its outer ring of pixels.
  draw_line(c, l, t, r - 1, t);
  draw_line(c, r - 1, t, r - 1, b - 1);
  draw_line(c, r - 1, b - 1, l, b - 1);
  draw_line(c, l, b - 1, l, t);
}

// Even-odd scanline fill of a polygon in surface coordinates (pixel centres).
void fill_polygon(const Canvas& c, const std::vector<POINT>& pts, const BrushObject& brush) {
  if (pts.size() < 3) return;
  int miny = pts[0].y, maxy = pts[0].y;
  for (const POINT& p : pts) miny = std::min<int>(miny, p.y), maxy = std::max<int>(maxy, p.y);
  std::vector<double> xs;
  // Scans each row whose centre lies between the lowest and highest vertex. Fewer than three
  // points enclose nothing.
  for (int y = miny; y < maxy; ++y) {
    double cy = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % pts.size()];
      // The half-open test counts a vertex once between its two edges and skips horizontal edges,
      // which would otherwise divide by zero.
      if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy))
        xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / double(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // A pixel is filled when its centre lies in [xs[i], xs[i+1]). For example, crossings at 2.3
      // and 7.5 fill pixels 2 through 6.
      int x0 = int(std::ceil(xs[i] - 0.5)), x1 = int(std::ceil(xs[i + 1] - 0.5));
      fill_brush(c, x0, y, x1 - x0, 1, brush, c.st().rop2);
    }
  }
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  LayerLock lock;
  // Only the DC object is needed here. The position is stored in logical coordinates, like the one
  // LineTo sets.
  auto* o = objects().peek(hdc);
  if (!o || o->type != ObjectType::kDC) return FALSE;
  auto* dc = static_cast<DCObject*>(o);
  if (old) *old = dc->state.position;
  dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  LayerLock lock;
  Canvas c;
  if (!open_canvas(hdc, &c)) return FALSE;
  POINT from = c.st().position;
  // The ends are mapped to surface coordinates for drawing, while the new position stays logical.
  draw_line(c, c.sx(from.x), c.sy(from.y), c.sx(x), c.sy(y));
  c.dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  LayerLock lock;
  Canvas c;
  if (!pts || count < 2 || !open_canvas(hdc, &c)) return FALSE;
  // Each segment excludes its end, so joints are drawn once and the final point is not drawn.
  for (int i = 0; i + 1 < count; ++i)
    draw_line(c, c.sx(pts[i].x), c.sy(pts[i].y), c.sx(pts[i + 1].x), c.sy(pts[i + 1].y));
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  LayerLock lock;
  Canvas c;
  if (!pts || count < 2 || !open_canvas(hdc, &c)) return FALSE;
  std::vector<POINT> s(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) s[size_t(i)] = POINT{c.sx(pts[i].x), c.sy(pts[i].y)};
  // The fill goes first so that the outline lies over it. The outline then closes back to the
  // first point.
  if (c.st().brush) fill_polygon(c, s, *c.st().brush);
  for (int i = 0; i < count; ++i) {
    const POINT& a = s[size_t(i)];
    const POINT& b = s[size_t((i + 1) % count)];
    draw_line(c, a.x, a.y, b.x, b.y);
  }
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  LayerLock lock;
  Canvas c;
  if (!open_canvas(hdc, &c)) return FALSE;
  int l = c.sx(std::min(left, right)), r = c.sx(std::max(left, right));
  int t = c.sy(std::min(top, bottom)), b = c.sy(std::max(top, bottom));
  // Corners are put in order first. A zero-width or zero-height rectangle draws nothing but still
  // succeeds.
  if (r - l < 1 || b - t < 1) return TRUE;
  bool outline = pen_draws(c);
  // With an outline, the fill is inset by the pen width so that fill and outline never share a
  // pixel.
  int inset = outline ? std::max(1, c.st().pen->width) : 0;
  if (c.st().brush)
    fill_brush(c, l + inset, t + inset, r - l - 2 * inset, b - t - 2 * inset, *c.st().brush,
               c.st().rop2);
  if (outline) {
    if (c.st().pen->width > 1) {
      int w = c.st().pen->width;
      COLORREF col = pen_color(c);
      fill_solid(c, l, t, r - l, w, col, c.st().rop2);
      fill_solid(c, l, b - w, r - l, w, col, c.st().rop2);
      // The side bands run between the top and bottom bands, so no pixel is painted twice.
      fill_solid(c, l, t + w, w, b - t - 2 * w, col, c.st().rop2);
      fill_solid(c, r - w, t + w, w, b - t - 2 * w, col, c.st().rop2);
    } else {
      frame_with_pen(c, l, t, r, b);
    }
  }
  return TRUE;
}

static BOOL rounded(HDC hdc, int left, int top, int right, int bottom, int ew, int eh) {
  LayerLock lock;
  Canvas c;
  if (!open_canvas(hdc, &c)) return FALSE;
  Region shape = rounded_rect_region(c.sx(left), c.sy(top), c.sx(right), c.sy(bottom), ew, eh);
  // inner is one pixel smaller on each side and has a corner ellipse 2 smaller, so shape minus
  // inner is a one-pixel ring.
  Region inner = rounded_rect_region(c.sx(left) + 1, c.sy(top) + 1, c.sx(right) - 1,
                                     c.sy(bottom) - 1, std::max(1, ew - 2), std::max(1, eh - 2));
  bool outline = pen_draws(c);
  // These regions are already in surface coordinates, so they are clipped here before painting.
  Region fill = outline ? inner : shape;
  fill.intersect(*c.clip);
  if (c.st().brush) fill_region_brush(c, fill, *c.st().brush);
  if (outline) {
    Region ring = shape;
    ring.subtract(inner);
    ring.intersect(*c.clip);
    for (const RECT& r : ring.rects())
      fill_solid(c, r.left, r.top, r.right - r.left, r.bottom - r.top, pen_color(c), c.st().rop2);
  }
  return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) { return rounded(hdc, l, t, r, b, w, h); }
BOOL Ellipse(HDC hdc, int l, int t, int r, int b) { return rounded(hdc, l, t, r, b, r - l, b - t); }

// ---- Rectangle helpers ------------------------------------------------------------

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  LayerLock lock;
  Canvas c;
  auto b = brush_or_sys_color(brush);
  if (!rc || !b || !open_canvas(hdc, &c)) return FALSE;
  // Only the origin is mapped; width and height come straight from rc.
  fill_brush(c, c.sx(rc->left), c.sy(rc->top), rc->right - rc->left, rc->bottom - rc->top, *b);
  return TRUE;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  LayerLock lock;
  Canvas c;
  auto b = brush_or_sys_color(brush);
  if (!rc || !b || !open_canvas(hdc, &c)) return FALSE;
  int l = c.sx(rc->left), t = c.sy(rc->top), w = rc->right - rc->left, h = rc->bottom - rc->top;
  // An empty rectangle succeeds without drawing.
  if (w <= 0 || h <= 0) return TRUE;
  fill_brush(c, l, t, w, 1, *b);
  fill_brush(c, l, t + h - 1, w, 1, *b);
  // The side columns run between the top and bottom rows, so each border pixel is painted once
  // when the rectangle is at least 2x2.
  fill_brush(c, l, t + 1, 1, h - 2, *b);
  fill_brush(c, l + w - 1, t + 1, 1, h - 2, *b);
  return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
  LayerLock lock;
  Canvas c;
  if (!rc || !open_canvas(hdc, &c)) return FALSE;
  fill_solid(c, c.sx(rc->left), c.sy(rc->top), rc->right - rc->left, rc->bottom - rc->top, 0, R2_NOT);
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
  LayerLock lock;
  Canvas c;
  if (!rc || !open_canvas(hdc, &c)) return FALSE;
  int l = c.sx(rc->left), t = c.sy(rc->top), r = c.sx(rc->right), b = c.sy(rc->bottom);
  if (r - l < 1 || b - t < 1) return TRUE;
  // Every other pixel of the outline, inverted; a second call restores it.
  auto dot = [&](int x, int y) {
    // Only pixels with an even x + y in surface coordinates are inverted, which gives a
    // checkerboard fixed to the surface.
    if (((x + y) & 1) == 0) plot(c, x, y, 0, R2_NOT);
  };
  for (int x = l; x < r; ++x) {
    dot(x, t);
    // These guards skip the second row or column when the rectangle is one pixel tall or wide.
    // Inverting those pixels twice would cancel out.
    if (b - 1 > t) dot(x, b - 1);
  }
  for (int y = t + 1; y < b - 1; ++y) {
    dot(l, y);
    if (r - 1 > l) dot(r - 1, y);
  }
  return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
  LayerLock lock;
  Canvas c;
  if (!rc || !open_canvas(hdc, &c)) return FALSE;
  RECT r = *rc;
  // Top-left and bottom-right colours of the outer and the inner line.
  auto colors = [&](UINT raised, UINT sunken, bool outer, COLORREF* tl, COLORREF* br) -> bool {
    // BF_MONO and BF_FLAT use one colour for both halves, and the line is drawn if either of its
    // bits is set.
    if (flags & BF_MONO) {
      *tl = *br = GetSysColor(COLOR_WINDOWFRAME);
      return (edge & (raised | sunken)) != 0;
    }
    if (flags & BF_FLAT) {
      *tl = *br = GetSysColor(outer ? COLOR_BTNSHADOW : COLOR_BTNFACE);
      return (edge & (raised | sunken)) != 0;
    }
    // Raised lines are light at the top-left and dark at the bottom-right, and sunken lines are
    // the reverse. BF_SOFT changes the top-left shade.
    if (edge & raised) {
      *tl = GetSysColor(outer ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
      *br = GetSysColor(outer ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
      if (flags & BF_SOFT) *tl = GetSysColor(outer ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
      return true;
    }
    if (edge & sunken) {
      *tl = GetSysColor(outer ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
      *br = GetSysColor(outer ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
      if (flags & BF_SOFT) *tl = GetSysColor(outer ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
      return true;
    }
    return false;
  };
  auto ring = [&](const RECT& q, COLORREF tl, COLORREF br) {
    int l = c.sx(q.left), t = c.sy(q.top), w = q.right - q.left, h = q.bottom - q.top;
    if (w <= 0 || h <= 0) return;
    // Top and left are drawn before bottom and right, so the full-length bottom and right lines
    // own the bottom-left and top-right corners.
    if (flags & BF_TOP) fill_solid(c, l, t, w, 1, tl);
    if (flags & BF_LEFT) fill_solid(c, l, t, 1, h, tl);
    if (flags & BF_BOTTOM) fill_solid(c, l, t + h - 1, w, 1, br);
    if (flags & BF_RIGHT) fill_solid(c, l + w - 1, t, 1, h, br);
  };
  // Moves in only the sides that were drawn.
  auto shrink = [&](RECT& q) {
    if (flags & BF_LEFT) ++q.left;
    if (flags & BF_TOP) ++q.top;
    if (flags & BF_RIGHT) --q.right;
    if (flags & BF_BOTTOM) --q.bottom;
  };
  COLORREF tl, br;
  // The outer line is drawn first. Each drawn line shrinks the rectangle by one on its flagged
  // sides, so with all four sides and both lines, {0,0,20,10} ends as {2,2,18,8}.
  if (colors(BDR_RAISEDOUTER, BDR_SUNKENOUTER, true, &tl, &br)) {
    ring(r, tl, br);
    shrink(r);
  }
  if (colors(BDR_RAISEDINNER, BDR_SUNKENINNER, false, &tl, &br)) {
    ring(r, tl, br);
    shrink(r);
  }
  // BF_MIDDLE fills whatever is left inside the lines.
  if (flags & BF_MIDDLE)
    fill_solid(c, c.sx(r.left), c.sy(r.top), r.right - r.left, r.bottom - r.top,
               GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  // BF_ADJUST writes the shrunken rectangle back to the caller.
  if (flags & BF_ADJUST) *rc = r;
  return TRUE;
}
