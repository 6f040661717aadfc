// Image lists. Each image is kept as premultiplied 32-bit pixels and drawn
// through an icon made from them, so that a masked image, a 32-bit image with
// alpha and an icon all draw the same way.
#include "platform/gui/image_list.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gdi/handle_table.h"

namespace platform::gui {

namespace {

// One list: the shared image size, the creation flags (which decide how Add treats alpha and
// masks) and the background used by DrawEx for CLR_DEFAULT.
struct ImageList {
  int cx = 0, cy = 0;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  struct Image {
    std::vector<uint32_t> pixels;  // cx * cy, premultiplied B,G,R,A, top-down
    // Built lazily by icon_for and owned by the image. Every call that replaces or drops an image
    // destroys it first.
    HICON icon = nullptr;          // made when first drawn
  };
  std::vector<Image> images;

  ~ImageList() {
    for (Image& i : images)
      if (i.icon) DestroyIcon(i.icon);
  }
};

gdi::HandleTable<ImageList>& lists() {
  // Allocated once and never deleted, so the table is still usable while other static objects are
  // being destroyed.
  static auto* t = new gdi::HandleTable<ImageList>();
  return *t;
}

// The returned shared_ptr keeps the list alive for the caller even if its handle is removed in the
// meantime.
std::shared_ptr<ImageList> list_of(HIMAGELIST h) { return lists().get(h); }

// The pixels of a bitmap as 32-bit B,G,R,A, top-down.
bool read_bitmap(HBITMAP bitmap, std::vector<uint32_t>* out, int* w, int* h) {
  BITMAP bm{};
  if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
  *w = bm.bmWidth;
  *h = std::abs(int(bm.bmHeight));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = *w;
  // A negative height asks GetDIBits for top-down rows, so row 0 of `out` is the top of the bitmap
  // whatever the source orientation.
  bi.bmiHeader.biHeight = -*h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  out->assign(size_t(*w) * size_t(*h), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  int lines = GetDIBits(dc, bitmap, 0, UINT(*h), out->data(), &bi, DIB_RGB_COLORS);
  DeleteDC(dc);
  // Succeeds only if every row was copied. The bitmap's own colour depth is converted to 32 bits
  // by GetDIBits.
  return lines == *h;
}

// In memory order B,G,R,A, the low byte of the result is blue.
uint32_t rgb_of(uint32_t bgra) { return bgra & 0x00FFFFFFu; }
// Reorders a B,G,R,A pixel into COLORREF layout (red in the low byte), so it can be compared with
// a key colour.
COLORREF colorref_of(uint32_t bgra) {
  return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
}

// A 32-bit bitmap whose alpha bytes are all zero is treated as opaque rather than invisible.
bool has_alpha(const std::vector<uint32_t>& px) {
  return std::any_of(px.begin(), px.end(), [](uint32_t v) { return (v >> 24) != 0; });
}

// Cuts a strip into images: `transparent(x, y)` tells which pixels drop out.
template <class Transparent>
int add_strip(ImageList& list, const std::vector<uint32_t>& px, int w, int h, bool keep_alpha, Transparent transparent) {
  if (list.cx <= 0 || list.cy <= 0) return -1;
  // One image per whole tile. A strip narrower than one tile still gives one image, padded with
  // transparent zeros. Example: a 48-wide strip with cx 16 gives 3 images; a 10-wide strip gives 1
  // image whose columns 10 to 15 stay 0.
  int count = std::max(1, w / list.cx);
  int first = int(list.images.size());
  for (int n = 0; n < count; ++n) {
    ImageList::Image img;
    img.pixels.assign(size_t(list.cx) * size_t(list.cy), 0);
    for (int y = 0; y < list.cy && y < h; ++y) {
      for (int x = 0; x < list.cx && n * list.cx + x < w; ++x) {
        int sx = n * list.cx + x;
        uint32_t v = px[size_t(y) * size_t(w) + size_t(sx)];
        // The predicate gets strip coordinates (sx, y), not tile coordinates, so masks line up
        // with the whole strip.
        if (transparent(sx, y)) continue;
        // Without kept alpha every copied pixel becomes fully opaque. Transparent pixels stay 0,
        // which is the premultiplied form of full transparency.
        img.pixels[size_t(y) * size_t(list.cx) + size_t(x)] = keep_alpha ? v : (v | 0xFF000000u);
      }
    }
    list.images.push_back(std::move(img));
  }
  // Index of the first image added. Later tiles follow it consecutively.
  return first;
}

// An icon scaled to the list's size, as pixels.
std::vector<uint32_t> icon_pixels(HICON icon, int cx, int cy) {
  std::vector<uint32_t> px;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  // The DIB starts zeroed, so whatever the icon leaves undrawn comes back as transparent.
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) return px;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
  SelectObject(dc, old);
  DeleteDC(dc);
  int w = 0, h = 0;
  // A failed read leaves `px` empty, which ReplaceIcon treats as failure.
  read_bitmap(dib, &px, &w, &h);
  DeleteObject(dib);
  return px;
}

HICON icon_for(ImageList::Image& img, int cx, int cy) {
  // Made from the image's own pixels at the list size and cached until the image is replaced or
  // removed.
  if (!img.icon) img.icon = CreateIconFromPixels(cx, cy, img.pixels.data());
  return img.icon;
}

// Half of every opaque pixel mixed with the highlight colour: how a selected
// image looks.
std::vector<uint32_t> blended(const std::vector<uint32_t>& px, COLORREF with, int weight_256) {
  std::vector<uint32_t> out = px;
  uint32_t r = GetRValue(with), g = GetGValue(with), b = GetBValue(with);
  for (uint32_t& v : out) {
    uint32_t a = v >> 24;
    if (!a) continue;
    auto mix = [&](uint32_t c, uint32_t target) {
      // The highlight colour is scaled by the pixel's alpha, so the mix stays premultiplied.
      // Example: a=255, c=0, target=255 and weight 128 give (0·128 + 255·128) / 256 = 127.
      uint32_t t = target * a / 255;  // premultiplied
      return (c * uint32_t(256 - weight_256) + t * uint32_t(weight_256)) / 256;
    };
    v = (a << 24) | (mix((v >> 16) & 0xFF, r) << 16) | (mix((v >> 8) & 0xFF, g) << 8) | mix(v & 0xFF, b);
  }
  return out;
}

}  // namespace

}  // namespace platform::gui

using namespace platform::gui;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
  // Zero or negative sizes are rejected. The growth argument is ignored.
  if (cx <= 0 || cy <= 0) return nullptr;
  auto l = std::make_shared<ImageList>();
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->images.reserve(size_t(std::max(0, initial)));
  return reinterpret_cast<HIMAGELIST>(lists().add(std::move(l)));
}

BOOL ImageList_Destroy(HIMAGELIST list) { return lists().remove(list) ? TRUE : FALSE; }

int ImageList_GetImageCount(HIMAGELIST list) {
  auto l = list_of(list);
  platform::LayerLock lock;
  // An unknown handle counts as an empty list.
  return l ? int(l->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
  auto l = list_of(list);
  if (!l) return FALSE;
  platform::LayerLock lock;
  while (l->images.size() > count) {
    if (l->images.back().icon) DestroyIcon(l->images.back().icon);
    l->images.pop_back();
  }
  while (l->images.size() < count) {
    ImageList::Image img;
    // Images added to grow the list are all zero, that is, fully transparent.
    img.pixels.assign(size_t(l->cx) * size_t(l->cy), 0);
    l->images.push_back(std::move(img));
  }
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  auto l = list_of(list);
  std::vector<uint32_t> px, mpx;
  int w = 0, h = 0, mw = 0, mh = 0;
  if (!l || !read_bitmap(image, &px, &w, &h)) return -1;
  // A mask is used only when one is given, the list was created with ILC_MASK and the mask can be
  // read.
  bool use_mask = mask && (l->flags & ILC_MASK) && read_bitmap(mask, &mpx, &mw, &mh);
  // Clearing the ILC_MASK bit lets ILC_COLOR32|ILC_MASK (0x21 → 0x20) match as well. Alpha is kept
  // only when no mask applies and some pixel has nonzero alpha.
  bool keep_alpha = !use_mask && (l->flags & 0xFE) == ILC_COLOR32 && has_alpha(px);
  platform::LayerLock lock;
  return add_strip(*l, px, w, h, keep_alpha, [&](int x, int y) {
    if (!use_mask || x >= mw || y >= mh) return false;
    // Tests the mask's blue byte: a light mask pixel (≥ 0x80) makes the image pixel transparent.
    // Pixels beyond the mask's size stay visible.
    return (rgb_of(mpx[size_t(y) * size_t(mw) + size_t(x)]) & 0xFF) >= 0x80;
  });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF key) {
  auto l = list_of(list);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!l || !read_bitmap(image, &px, &w, &h)) return -1;
  platform::LayerLock lock;
  return add_strip(*l, px, w, h, false, [&](int x, int y) {
    // Only the 24 colour bits of the key count, so any upper byte in `key` is ignored.
    return colorref_of(px[size_t(y) * size_t(w) + size_t(x)]) == (key & 0x00FFFFFFu);
  });
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  auto l = list_of(list);
  if (!l || !icon) return -1;
  // The icon is rendered at the list's size, so icons of any size are scaled to fit.
  std::vector<uint32_t> px = icon_pixels(icon, l->cx, l->cy);
  if (px.empty()) return -1;
  platform::LayerLock lock;
  if (index == -1) {
    l->images.push_back({std::move(px), nullptr});
    return int(l->images.size()) - 1;
  }
  if (index < 0 || size_t(index) >= l->images.size()) return -1;
  ImageList::Image& img = l->images[size_t(index)];
  if (img.icon) DestroyIcon(img.icon);
  img = {std::move(px), nullptr};
  return index;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
  auto l = list_of(list);
  if (!l || index < 0) return FALSE;
  // The bitmap is cut through a one-image scratch list with the same size and flags, so the mask
  // and alpha rules match ImageList_Add. Only the first tile is used.
  HIMAGELIST scratch = ImageList_Create(l->cx, l->cy, l->flags, 1, 1);
  bool ok = ImageList_Add(scratch, image, mask) == 0;
  auto s = list_of(scratch);
  if (ok && s) {
    platform::LayerLock lock;
    if (size_t(index) < l->images.size()) {
      ImageList::Image& img = l->images[size_t(index)];
      if (img.icon) DestroyIcon(img.icon);
      img = {s->images[0].pixels, nullptr};
    } else {
      ok = false;
    }
  }
  // The scratch list is destroyed on every path, including failure.
  ImageList_Destroy(scratch);
  return ok ? TRUE : FALSE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  auto l = list_of(list);
  if (!l) return FALSE;
  platform::LayerLock lock;
  if (index == -1) {
    // Icons must be destroyed by hand here, because clearing the vector drops the raw handles
    // without freeing them.
    for (auto& img : l->images)
      if (img.icon) DestroyIcon(img.icon);
    l->images.clear();
    return TRUE;
  }
  if (index < 0 || size_t(index) >= l->images.size()) return FALSE;
  if (l->images[size_t(index)].icon) DestroyIcon(l->images[size_t(index)].icon);
  l->images.erase(l->images.begin() + index);
  return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC hdc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF, UINT style) {
  auto l = list_of(list);
  if (!l) return FALSE;
  HICON icon = nullptr, temporary = nullptr;
  int cx, cy;
  COLORREF bk;
  {
    // The lock covers only choosing or building the icon. Drawing afterwards happens without it.
    platform::LayerLock lock;
    if (index < 0 || size_t(index) >= l->images.size()) return FALSE;
    cx = l->cx;
    cy = l->cy;
    bk = background == CLR_DEFAULT ? l->background : background;
    ImageList::Image& img = l->images[size_t(index)];
    if (style & ILD_MASK) {
      std::vector<uint32_t> m(img.pixels.size());
      // Mask drawing: opaque pixels become black, transparent ones white.
      for (size_t i = 0; i < m.size(); ++i) m[i] = (img.pixels[i] >> 24) ? 0xFF000000u : 0xFFFFFFFFu;
      temporary = CreateIconFromPixels(cx, cy, m.data());
    } else if (style & (ILD_BLEND25 | ILD_BLEND50)) {
      temporary = CreateIconFromPixels(
          cx, cy, blended(img.pixels, GetSysColor(COLOR_HIGHLIGHT), (style & ILD_BLEND50) ? 128 : 64).data());
    } else {
      icon = icon_for(img, cx, cy);
    }
  }
  if (temporary) icon = temporary;
  // Sizes of 0 or less mean the full image. Larger sizes are capped at the image size.
  int w = dx > 0 ? std::min(dx, cx) : cx, h = dy > 0 ? std::min(dy, cy) : cy;
  int saved = SaveDC(hdc);
  // The icon is always drawn at full size. The clip does the cropping, and RestoreDC undoes it
  // afterwards.
  IntersectClipRect(hdc, x, y, x + w, y + h);
  // The rectangle is filled only for opaque drawing with a real background colour.
  if (!(style & (ILD_TRANSPARENT | ILD_MASK)) && bk != CLR_NONE) {
    HBRUSH b = CreateSolidBrush(bk);
    RECT r{x, y, x + w, y + h};
    FillRect(hdc, &r, b);
    DeleteObject(b);
  }
  BOOL ok = DrawIconEx(hdc, x, y, icon, cx, cy, 0, nullptr, DI_NORMAL);
  RestoreDC(hdc, saved);
  if (temporary) DestroyIcon(temporary);
  return ok;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
  return ImageList_DrawEx(list, index, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  auto l = list_of(list);
  if (!l) return nullptr;
  platform::LayerLock lock;
  if (index < 0 || size_t(index) >= l->images.size()) return nullptr;
  // A new icon on every call, separate from the cached one that drawing uses.
  return CreateIconFromPixels(l->cx, l->cy, l->images[size_t(index)].pixels.data());
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  auto l = list_of(list);
  if (!l) return FALSE;
  if (cx) *cx = l->cx;
  if (cy) *cy = l->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
  auto l = list_of(list);
  if (!l || cx <= 0 || cy <= 0) return FALSE;
  // The list is emptied through ImageList_Remove, which takes the lock itself, before the lock
  // here is taken.
  ImageList_Remove(list, -1);
  platform::LayerLock lock;
  l->cx = cx;
  l->cy = cy;
  return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info) {
  auto l = list_of(list);
  if (!l || !info) return FALSE;
  platform::LayerLock lock;
  if (index < 0 || size_t(index) >= l->images.size()) return FALSE;
  *info = IMAGEINFO{};
  info->rcImage = RECT{0, 0, l->cx, l->cy};
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  auto l = list_of(list);
  if (!l) return CLR_NONE;
  platform::LayerLock lock;
  COLORREF old = l->background;
  l->background = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  auto l = list_of(list);
  return l ? l->background : CLR_NONE;
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST list) {
  auto l = list_of(list);
  if (!l) return nullptr;
  auto copy = std::make_shared<ImageList>();
  {
    platform::LayerLock lock;
    copy->cx = l->cx;
    copy->cy = l->cy;
    copy->flags = l->flags;
    copy->background = l->background;
    // Pixels are copied but icons are not, so each list builds and destroys its own icons.
    for (const auto& img : l->images) copy->images.push_back({img.pixels, nullptr});
  }
  return reinterpret_cast<HIMAGELIST>(lists().add(std::move(copy)));
}
