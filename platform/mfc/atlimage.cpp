#include "platform/mfc/atlimage.h"

#include <cstring>

#include "platform/gdi/image_codec.h"

CImage::~CImage() { Destroy(); }

BOOL CImage::Create(int w, int h, int bpp, DWORD flags) {
  return CreateEx(w, h, bpp, BI_RGB, nullptr, flags);
}

BOOL CImage::CreateEx(int w, int h, int bpp, DWORD compression, const DWORD*, DWORD flags) {
  Destroy();
  if (compression != BI_RGB || (bpp != 24 && bpp != 32) || w <= 0 || h == 0) return FALSE;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;  // positive: bottom-up, negative: top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = WORD(bpp);
  void* bits = nullptr;
  HBITMAP bm = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bm) return FALSE;
  Attach(bm, h > 0 ? DIBOR_BOTTOMUP : DIBOR_TOPDOWN);
  has_alpha_ = bpp == 32 && (flags & createAlphaChannel);
  return TRUE;
}

void CImage::Attach(HBITMAP bitmap, DIBOrientation) {
  Destroy();
  bitmap_ = bitmap;
  describe();
}

void CImage::describe() {
  DIBSECTION ds{};
  int n = ::GetObjectA(bitmap_, sizeof ds, &ds);
  width_ = ds.dsBm.bmWidth;
  height_ = ds.dsBm.bmHeight;
  bpp_ = ds.dsBm.bmBitsPixel;
  int stride = ds.dsBm.bmWidthBytes;
  auto* base = static_cast<uint8_t*>(ds.dsBm.bmBits);
  bool bottom_up = n == int(sizeof ds) && ds.dsBmih.biHeight > 0;
  if (base && bottom_up) {
    top_row_ = base + size_t(stride) * size_t(height_ - 1);
    pitch_ = -stride;
  } else {
    top_row_ = base;
    pitch_ = stride;
  }
}

HBITMAP CImage::Detach() {
  while (dc_refs_ > 0) ReleaseDC();
  HBITMAP bm = bitmap_;
  bitmap_ = nullptr;
  width_ = height_ = bpp_ = pitch_ = 0;
  top_row_ = nullptr;
  has_alpha_ = false;
  return bm;
}

void CImage::Destroy() {
  HBITMAP bm = Detach();
  if (bm) ::DeleteObject(bm);
}

HRESULT CImage::Load(LPCTSTR path) {
  platform::gdi::DecodedImage img;
  if (!path || !platform::gdi::load_image_file(path, &img)) return E_FAIL;
  bool alpha = img.bits_per_pixel == 32 && img.has_alpha;
  if (!Create(img.width, img.height, alpha ? 32 : 24, alpha ? createAlphaChannel : 0)) return E_FAIL;
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = top_row_ + ptrdiff_t(y) * pitch_;
    for (int x = 0; x < width_; ++x) {
      uint32_t v = img.pixels[size_t(y) * width_ + x];
      if (alpha) {
        std::memcpy(row + x * 4, &v, 4);
      } else {
        row[x * 3] = uint8_t(v);
        row[x * 3 + 1] = uint8_t(v >> 8);
        row[x * 3 + 2] = uint8_t(v >> 16);
      }
    }
  }
  return S_OK;
}

HRESULT CImage::Load(IStream* stream) {
  if (!stream) return E_FAIL;
  std::vector<uint8_t> bytes(stream->Remaining());
  ULONG got = 0;
  if (!bytes.empty()) stream->Read(bytes.data(), ULONG(bytes.size()), &got);
  platform::gdi::DecodedImage img;
  if (!platform::gdi::decode_image(bytes.data(), got, &img)) return E_FAIL;
  bool alpha = img.bits_per_pixel == 32 && img.has_alpha;
  if (!Create(img.width, img.height, alpha ? 32 : 24, alpha ? createAlphaChannel : 0)) return E_FAIL;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      uint32_t v = img.pixels[size_t(y) * width_ + x];
      uint8_t* p = static_cast<uint8_t*>(GetPixelAddress(x, y));
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
      if (alpha) p[3] = uint8_t(v >> 24);
    }
  return S_OK;
}

void* CImage::GetPixelAddress(int x, int y) {
  return top_row_ + ptrdiff_t(y) * pitch_ + ptrdiff_t(x) * (bpp_ / 8);
}

const void* CImage::GetPixelAddress(int x, int y) const {
  return top_row_ + ptrdiff_t(y) * pitch_ + ptrdiff_t(x) * (bpp_ / 8);
}

COLORREF CImage::GetPixel(int x, int y) const {
  const auto* p = static_cast<const uint8_t*>(GetPixelAddress(x, y));
  return RGB(p[2], p[1], p[0]);
}

void CImage::SetPixel(int x, int y, COLORREF color) {
  auto* p = static_cast<uint8_t*>(GetPixelAddress(x, y));
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
}

HDC CImage::GetDC() const {
  if (!bitmap_) return nullptr;
  if (dc_refs_++ == 0) {
    dc_ = ::CreateCompatibleDC(nullptr);
    old_bitmap_ = ::SelectObject(dc_, bitmap_);
  }
  return dc_;
}

void CImage::ReleaseDC() const {
  if (dc_refs_ <= 0) return;
  if (--dc_refs_ == 0) {
    ::SelectObject(dc_, old_bitmap_);
    ::DeleteDC(dc_);
    dc_ = nullptr;
  }
}

BOOL CImage::Draw(HDC dst, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
  HDC src = GetDC();
  if (!src) return FALSE;
  BOOL ok;
  if (has_alpha_) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ok = ::AlphaBlend(dst, x, y, w, h, src, sx, sy, sw, sh, blend);
  } else {
    ok = ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, SRCCOPY);
  }
  ReleaseDC();
  return ok;
}

BOOL CImage::BitBlt(HDC dst, int x, int y, int w, int h, int sx, int sy, DWORD rop) const {
  HDC src = GetDC();
  if (!src) return FALSE;
  BOOL ok = ::BitBlt(dst, x, y, w, h, src, sx, sy, rop);
  ReleaseDC();
  return ok;
}

BOOL CImage::StretchBlt(HDC dst, int x, int y, int w, int h, int sx, int sy, int sw, int sh, DWORD rop) const {
  HDC src = GetDC();
  if (!src) return FALSE;
  BOOL ok = ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
  ReleaseDC();
  return ok;
}

BOOL CImage::TransparentBlt(HDC dst, int x, int y, int w, int h, int sx, int sy, int sw, int sh, UINT key) const {
  HDC src = GetDC();
  if (!src) return FALSE;
  BOOL ok = ::TransparentBlt(dst, x, y, w, h, src, sx, sy, sw, sh, key);
  ReleaseDC();
  return ok;
}

BOOL CImage::AlphaBlend(HDC dst, int x, int y, BYTE alpha, BYTE op) const {
  HDC src = GetDC();
  if (!src) return FALSE;
  BLENDFUNCTION blend{op, 0, alpha, BYTE(has_alpha_ ? AC_SRC_ALPHA : 0)};
  BOOL ok = ::AlphaBlend(dst, x, y, width_, height_, src, 0, 0, width_, height_, blend);
  ReleaseDC();
  return ok;
}
