/*
 * Emulates DrawStateA for icon and bitmap images. In the plain state the image goes straight to
 * DrawIconEx or BitBlt. For the mono and disabled states, render draws the image off-screen
 * through render_over, reads every pixel back with GetPixel, and reduces it to a shape held in
 * Rendered. paint_shape then sets each shape pixel on the target with SetPixelV: in the brush
 * colour for mono, or as a highlight and shadow pair for disabled.
 */
#include <vector>

#include "platform/gdi/wingdi.h"
#include "platform/gui/winuser.h"

namespace {

// An image drawn at w by h and stored row-major, so pixel (x, y) is at index y * w + x. colour is
// the image over black, and shape flags the same indices; both have w * h entries.
struct Rendered {
  int w = 0, h = 0;
  std::vector<COLORREF> colour;
  std::vector<bool> shape;
};

// Returns 0 by 0 when the handle cannot be queried, which DrawStateA then rejects. An icon reports
// its colour bitmap's size, else its mask's, and both bitmaps GetIconInfo hands back are deleted.
SIZE image_size(UINT type, LPARAM data) {
  if (type == DST_BITMAP) {
    BITMAP bm{};
    if (GetObjectA(reinterpret_cast<HBITMAP>(data), sizeof bm, &bm)) return SIZE{bm.bmWidth, bm.bmHeight};
    return SIZE{0, 0};
  }
  ICONINFO ii{};
  if (!GetIconInfo(reinterpret_cast<HICON>(data), &ii)) return SIZE{0, 0};
  BITMAP bm{};
  GetObjectA(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// The image over a background colour, read back pixel by pixel.
std::vector<COLORREF> render_over(UINT type, LPARAM data, int w, int h, COLORREF background) {
  // Each call makes and frees its own memory DC and 32-bit bitmap. An icon is scaled to w by h. A
  // bitmap is copied unscaled from its top-left corner, so any area beyond the source keeps the
  // background colour.
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  HBRUSH fill = CreateSolidBrush(background);
  RECT r{0, 0, w, h};
  FillRect(mem, &r, fill);
  DeleteObject(fill);
  if (type == DST_ICON) {
    DrawIconEx(mem, 0, 0, reinterpret_cast<HICON>(data), w, h, 0, nullptr, DI_NORMAL);
  } else {
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old_src = SelectObject(src, reinterpret_cast<HBITMAP>(data));
    BitBlt(mem, 0, 0, w, h, src, 0, 0, SRCCOPY);
    SelectObject(src, old_src);
    DeleteDC(src);
  }
  std::vector<COLORREF> out(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[size_t(y) * w + x] = GetPixel(mem, x, y);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  return out;
}

// An icon's shape is where it covers what is under it; a bitmap's is where
// it is not white (as a conversion to one colour sees it).
Rendered render(UINT type, LPARAM data, int w, int h) {
  Rendered r;
  r.w = w;
  r.h = h;
  r.colour = render_over(type, data, w, h, RGB(0, 0, 0));
  r.shape.resize(r.colour.size());
  // A pixel the icon covers comes out the same over black and over white. A see-through pixel
  // takes each background's colour, so the two differ and the pixel is left out of the shape.
  if (type == DST_ICON) {
    std::vector<COLORREF> on_white = render_over(type, data, w, h, RGB(255, 255, 255));
    for (size_t i = 0; i < r.colour.size(); ++i) r.shape[i] = r.colour[i] == on_white[i];
  } else {
    // Only exact white is left out: RGB(250, 250, 250), for example, is still part of the shape.
    for (size_t i = 0; i < r.colour.size(); ++i) r.shape[i] = r.colour[i] != RGB(255, 255, 255);
  }
  return r;
}

void paint_shape(HDC hdc, const Rendered& r, int x, int y, COLORREF color) {
  for (int j = 0; j < r.h; ++j)
    for (int i = 0; i < r.w; ++i)
      if (r.shape[size_t(j) * r.w + i]) SetPixelV(hdc, x + i, y + j, color);
}

// The mono colour is the brush's LOGBRUSH colour when a brush is given and can be read, and the
// DC's text colour otherwise.
COLORREF brush_color(HDC hdc, HBRUSH brush) {
  LOGBRUSH lb{};
  if (brush && GetObjectA(brush, sizeof lb, &lb)) return lb.lbColor;
  return GetTextColor(hdc);
}

}  // namespace

BOOL DrawStateA(HDC hdc, HBRUSH brush, DRAWSTATEPROC, LPARAM data, WPARAM, int x, int y, int cx, int cy,
                UINT flags) {
  // The low four bits of flags select the image type. The drawing procedure and wParam arguments
  // are never read.
  UINT type = flags & 0x000F;
  if ((type != DST_ICON && type != DST_BITMAP) || !data) return FALSE;
  // A zero in either cx or cy replaces both with the image's own size.
  if (cx == 0 || cy == 0) {
    SIZE s = image_size(type, data);
    cx = s.cx;
    cy = s.cy;
  }
  if (cx <= 0 || cy <= 0) return FALSE;
  if (!(flags & (DSS_MONO | DSS_DISABLED))) {
    if (type == DST_ICON) return DrawIconEx(hdc, x, y, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
    HDC src = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(src, reinterpret_cast<HBITMAP>(data));
    BOOL ok = BitBlt(hdc, x, y, cx, cy, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    return ok;
  }
  Rendered r = render(type, data, cx, cy);
  // The highlight is drawn one pixel down and right, then the shadow is drawn at (x, y) on top of
  // it, so only the highlight's lower-right edge stays visible.
  if (flags & DSS_DISABLED) {
    paint_shape(hdc, r, x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    paint_shape(hdc, r, x, y, GetSysColor(COLOR_BTNSHADOW));
  } else {
    paint_shape(hdc, r, x, y, brush_color(hdc, brush));
  }
  return TRUE;
}
