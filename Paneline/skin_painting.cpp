#include "Paneline/skin_painting.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

bool IsDrawable(const CImage* image) { return image && !image->IsNull(); }

// One strip of the grid; strips that the margins leave no room for are
// skipped rather than drawn mirrored.
void StretchStrip(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, SRCCOPY);
}

void CopyCorner(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy) {
  if (w <= 0 || h <= 0) return;
  BitBlt(dst, x, y, w, h, src, sx, sy, SRCCOPY);
}

// Margins beyond this are cut to it: far wider than any image or window, and
// small enough that no sum of rectangle sides and margins overflows.
constexpr int kMaxMargin = 1 << 24;

CRect LimitedMargins(const CRect& margins) {
  auto limit = [](LONG v) { return std::clamp<LONG>(v, -kMaxMargin, kMaxMargin); };
  return CRect(limit(margins.left), limit(margins.top), limit(margins.right), limit(margins.bottom));
}

void NineGrid(HDC dst, HDC src, const CRect& d, const CRect& s, const CRect& margins) {
  const CRect m = LimitedMargins(margins);
  SetStretchBltMode(dst, COLORONCOLOR);
  CopyCorner(dst, d.left, d.top, m.left, m.top, src, s.left, s.top);
  CopyCorner(dst, d.right - m.right, d.top, m.right, m.top, src, s.right - m.right, s.top);
  CopyCorner(dst, d.left, d.bottom - m.bottom, m.left, m.bottom, src, s.left, s.bottom - m.bottom);
  CopyCorner(dst, d.right - m.right, d.bottom - m.bottom, m.right, m.bottom, src, s.right - m.right,
             s.bottom - m.bottom);
  int dw = d.Width() - m.left - m.right, dh = d.Height() - m.top - m.bottom;
  int sw = s.Width() - m.left - m.right, sh = s.Height() - m.top - m.bottom;
  StretchStrip(dst, d.left, d.top + m.top, m.left, dh, src, s.left, s.top + m.top, m.left, sh);
  StretchStrip(dst, d.left + m.left, d.top, dw, m.top, src, s.left + m.left, s.top, sw, m.top);
  StretchStrip(dst, d.right - m.right, d.top + m.top, m.right, dh, src, s.right - m.right, s.top + m.top,
               m.right, sh);
  StretchStrip(dst, d.left + m.left, d.bottom - m.bottom, dw, m.bottom, src, s.left + m.left,
               s.bottom - m.bottom, sw, m.bottom);
  StretchStrip(dst, d.left + m.left, d.top + m.top, dw, dh, src, s.left + m.left, s.top + m.top, sw, sh);
}

// A memory DC holding a bitmap of its own, compatible with `like`.
class ScratchBitmap {
 public:
  ScratchBitmap(HDC like, int w, int h, bool monochrome = false)
      : dc_(CreateCompatibleDC(like)),
        bitmap_(monochrome ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(like, w, h)) {
    if (dc_ && bitmap_) old_ = SelectObject(dc_, bitmap_);
  }
  ~ScratchBitmap() {
    if (dc_ && old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  ScratchBitmap(const ScratchBitmap&) = delete;
  ScratchBitmap& operator=(const ScratchBitmap&) = delete;
  bool ok() const { return dc_ && bitmap_; }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_ = nullptr;
};

// The nine grid drawn at (0, 0) of a scratch bitmap of the destination's size.
bool DrawGridToScratch(ScratchBitmap& grid, int w, int h, CImage* image, const CRect& s, const CRect& m) {
  if (!grid.ok()) return false;
  HDC src = image->GetDC();
  NineGrid(grid.dc(), src, CRect(0, 0, w, h), s, m);
  image->ReleaseDC();
  return true;
}

}  // namespace

void DrawNineGrid(CDC* dst, CImage* image, CRect* dstRect, CRect* srcRect, CRect* margins) {
  if (!dst || !IsDrawable(image)) return;
  HDC src = image->GetDC();
  NineGrid(dst->GetSafeHdc(), src, *dstRect, *srcRect, *margins);
  image->ReleaseDC();
}

void DrawNineGridTransparent(CDC* dst, CImage* image, CRect* dstRect, CRect* srcRect, CRect* margins,
                             COLORREF transparent) {
  if (!dst || !IsDrawable(image) || dstRect->Width() <= 0 || dstRect->Height() <= 0) return;
  int w = dstRect->Width(), h = dstRect->Height();
  ScratchBitmap grid(dst->GetSafeHdc(), w, h);
  if (!DrawGridToScratch(grid, w, h, image, *srcRect, *margins)) return;
  TransparentBlt(dst->GetSafeHdc(), dstRect->left, dstRect->top, w, h, grid.dc(), 0, 0, w, h, transparent);
}

void DrawNineGridMasked(CDC* dst, CImage* image, CRect* dstRect, CRect* srcRect, CRect* margins,
                        COLORREF transparent, BYTE alpha) {
  if (!dst || !IsDrawable(image) || dstRect->Width() <= 0 || dstRect->Height() <= 0) return;
  HDC target = dst->GetSafeHdc();
  int w = dstRect->Width(), h = dstRect->Height();
  ScratchBitmap grid(target, w, h);
  if (!DrawGridToScratch(grid, w, h, image, *srcRect, *margins)) return;

  // Mask bit 1 where the grid shows the colour key.
  ScratchBitmap mask(target, w, h, true);
  ScratchBitmap work(target, w, h);
  if (!mask.ok() || !work.ok()) return;
  SetBkColor(grid.dc(), transparent);
  BitBlt(mask.dc(), 0, 0, w, h, grid.dc(), 0, 0, SRCCOPY);

  BitBlt(work.dc(), 0, 0, w, h, target, dstRect->left, dstRect->top, SRCCOPY);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
  AlphaBlend(work.dc(), 0, 0, w, h, grid.dc(), 0, 0, w, h, blend);
  // Key pixels turn black, and black is then left out on the way back.
  SetBkColor(work.dc(), RGB(0, 0, 0));
  SetTextColor(work.dc(), RGB(255, 255, 255));
  BitBlt(work.dc(), 0, 0, w, h, mask.dc(), 0, 0, SRCAND);
  TransparentBlt(target, dstRect->left, dstRect->top, w, h, work.dc(), 0, 0, w, h, RGB(0, 0, 0));
}

void TileSkinImage(CDC* dst, CImage* image, int left, int top, int right, int bottom) {
  if (!dst || !IsDrawable(image)) return;
  int w = image->GetWidth(), h = image->GetHeight();
  HDC src = image->GetDC();
  // Wide steps: a bottom or right edge near the end of the int range ends
  // the loop instead of wrapping round.
  for (int64_t y = top; y < bottom; y += h)
    for (int64_t x = left; x < right; x += w) BitBlt(dst->GetSafeHdc(), int(x), int(y), w, h, src, 0, 0, SRCCOPY);
  image->ReleaseDC();
}

CRect* GetStateImageRect(CRect* out, CImage* image, UINT count, int index) {
  // A count of 0 (or one that was negative in the skin file) means one band.
  if (count == 0 || count > UINT(INT_MAX)) count = 1;
  int width = image ? image->GetWidth() : 0;
  int band = image ? image->GetHeight() / int(count) : 0;
  auto row = [band](int64_t n) { return int(std::clamp<int64_t>(n * band, INT_MIN, INT_MAX)); };
  out->SetRect(0, row(index), width, row(int64_t(index) + 1));
  return out;
}

COLORREF BlendColor(COLORREF* from, COLORREF* to, BYTE weight) {
  auto mix = [weight](int a, int b) { return (a * (255 - weight) + b * weight) / 255; };
  return RGB(mix(GetRValue(*from), GetRValue(*to)), mix(GetGValue(*from), GetGValue(*to)),
             mix(GetBValue(*from), GetBValue(*to)));
}

void CopySkinImage(CImage* source, CImage* target) {
  if (!source || source->IsNull() || !target) return;
  target->Destroy();
  int bpp = source->GetBPP();
  if (!source->IsDIBSection()) {
    // A device bitmap: its pixels are only reachable by drawing them.
    if (!target->Create(source->GetWidth(), source->GetHeight(), 32)) return;
    HDC dst = target->GetDC();
    source->BitBlt(dst, 0, 0);
    target->ReleaseDC();
    return;
  }
  if (!target->Create(source->GetWidth(), source->GetHeight(), bpp,
                      bpp == 32 ? CImage::createAlphaChannel : 0))
    return;
  size_t rowBytes = size_t(std::abs(source->GetPitch()));
  for (int y = 0; y < source->GetHeight(); ++y)
    std::memcpy(target->GetPixelAddress(0, y), source->GetPixelAddress(0, y), rowBytes);
}
