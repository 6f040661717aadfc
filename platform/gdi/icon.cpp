// Icons: one or more sizes of a premultiplied 32-bit image, drawn with their
// alpha.
#include <algorithm>

#include "platform/gdi/canvas.h"

using namespace platform::gdi;
using platform::LayerLock;

namespace platform::gdi {

HICON create_icon(std::vector<IconObject::Image> images) {
  // Refusing an empty list keeps at least one image in every IconObject, which GetIconInfo and
  // DrawIconEx rely on through images.front().
  if (images.empty()) return nullptr;
  auto icon = std::make_shared<IconObject>();
  icon->images = std::move(images);
  return add_object<HICON>(icon);
}

}  // namespace platform::gdi

HICON CreateIconFromPixels(int width, int height, const uint32_t* pixels) {
  if (width <= 0 || height <= 0 || !pixels) return nullptr;
  IconObject::Image img;
  img.width = width;
  img.height = height;
  img.pixels.assign(pixels, pixels + size_t(width) * height);
  return create_icon({std::move(img)});
}

HICON CreateIconIndirect(PICONINFO info) {
  if (!info) return nullptr;
  LayerLock lock;
  auto color = bitmap_of(info->hbmColor);
  auto mask = bitmap_of(info->hbmMask);
  if (!color && !mask) return nullptr;
  const Surface& cs = color ? *color->surface : *mask->surface;
  IconObject::Image img;
  img.width = cs.width();
  img.height = color ? cs.height() : cs.height() / 2;  // a mask-only icon holds both halves
  img.pixels.resize(size_t(img.width) * img.height);
  // If a 32-bit colour bitmap holds any nonzero alpha, its pixels are kept as they are and the
  // mask is ignored; otherwise the mask decides transparency and alpha is forced to 0xFF.
  bool any_alpha = false;
  if (color && cs.kind() == Surface::Kind::kColor32)
    for (int y = 0; y < img.height && !any_alpha; ++y)
      for (int x = 0; x < img.width; ++x)
        if (cs.pixel(x, y) >> 24) { any_alpha = true; break; }
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // A mask-only icon gives opaque black where the mask's top half is black, and transparency
      // where it has any colour.
      uint32_t v = color ? cs.pixel(x, y) : 0xFF000000u;
      bool transparent = false;
      if (!any_alpha && mask) transparent = (mask->surface->pixel(x, y) & 0xFFFFFF) != 0;
      if (any_alpha) img.pixels[size_t(y) * img.width + x] = v;
      else img.pixels[size_t(y) * img.width + x] = transparent ? 0 : (v | 0xFF000000u);
    }
  return create_icon({std::move(img)});
}

BOOL DestroyIcon(HICON icon) {
  if (!icon_of(icon)) return FALSE;
  // icon_of checks the type first, so a handle of another kind is never removed here.
  objects().remove(icon);
  return TRUE;
}

HICON CopyIcon(HICON icon) {
  auto i = icon_of(icon);
  if (!i) return nullptr;
  // The images are copied into a new object, so destroying either handle leaves the other intact.
  return create_icon(i->images);
}

BOOL GetIconInfo(HICON icon, PICONINFO out) {
  auto i = icon_of(icon);
  if (!i || !out) return FALSE;
  const IconObject::Image& img = i->images.front();
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = img.width;
  bi.bmiHeader.biHeight = -img.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  // A negative height asks for a top-down DIB, matching the icon's row order.
  HBITMAP color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP mask = CreateBitmap(img.width, img.height, 1, 1, nullptr);
  LayerLock lock;
  auto cb = bitmap_of(color);
  auto mb = bitmap_of(mask);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint32_t v = img.pixels[size_t(y) * img.width + x];
      cb->surface->set_pixel(x, y, v);
      // The mask is black where the pixel has any alpha and white where it is fully transparent.
      mb->surface->set_pixel(x, y, (v >> 24) ? 0xFF000000u : 0xFFFFFFFFu);
    }
  *out = ICONINFO{TRUE, DWORD(img.width / 2), DWORD(img.height / 2), mask, color};
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int w, int h, UINT, HBRUSH, UINT flags) {
  LayerLock lock;
  Canvas c;
  auto i = icon_of(icon);
  if (!i || !open_canvas(hdc, &c)) return FALSE;
  if (w <= 0 || h <= 0) {
    const IconObject::Image& first = i->images.front();
    // A size of zero or less in either direction replaces both: 32x32 with DI_DEFAULTSIZE,
    // otherwise the first image's size.
    w = (flags & DI_DEFAULTSIZE) ? 32 : first.width;
    h = (flags & DI_DEFAULTSIZE) ? 32 : first.height;
  }
  const IconObject::Image* img = i->best(w, h);
  if (!img) return FALSE;
  // This is the same centre sampling as DrawImage: drawing a 16-pixel-wide image at width 32 maps
  // columns 0 and 1 both to source column 0.
  std::vector<uint32_t> scaled(size_t(w) * h);
  for (int j = 0; j < h; ++j)
    for (int k = 0; k < w; ++k) {
      int sx = int((int64_t(2 * k + 1) * img->width) / (2 * int64_t(w)));
      int sy = int((int64_t(2 * j + 1) * img->height) / (2 * int64_t(h)));
      scaled[size_t(j) * w + k] = img->pixels[size_t(sy) * img->width + sx];
    }
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, scaled.data(), w * 4);
  composite_over(c, src, 0, 0, c.sx(x), c.sy(y), w, h, PIXMAN_OP_OVER);
  pixman_image_unref(src);
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  // DrawIcon always draws at 32x32, since both sizes are 0 and DI_DEFAULTSIZE is set.
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
