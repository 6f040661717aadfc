/*
 * Wraps an HBITMAP as a CImage. Load reads a file or decodes a stream, CreateEx makes an empty 24-
 * or 32-bit DIB section, and each reaches Attach, whose ReadLayout caches size, depth, a top-row
 * pointer and a signed pitch so rows are addressed top-down in either stored order. Pixels are
 * kept as blue, green, red, then alpha. The blits borrow one reference-counted memory DC through
 * GetDC and ReleaseDC, which Detach fully releases before handing the bitmap back.
 */
#include "platform/mfc/atlimage.h"

#include <cstring>

#include "platform/gdi/image_codec.h"
#include "platform/gui/winuser.h"

// Destroy deletes the bitmap, so one handed in through Attach goes with the object unless taken
// back with Detach first.
CImage::~CImage() { Destroy(); }

HRESULT CImage::Load(LPCSTR path) {
  // Clearing first means any failure below leaves the image empty.
  Destroy();
  if (!path || !*path) return E_FAIL;
  // LR_CREATEDIBSECTION makes it a DIB section, so ReadLayout finds addressable rows.
  auto bitmap = static_cast<HBITMAP>(
      LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap) return E_FAIL;
  Attach(bitmap);
  // Files of 32 bits carry alpha; everything else was read as 24-bit colour.
  alpha_ = bpp_ == 32;
  return S_OK;
}

HRESULT CImage::Load(IStream* stream) {
  Destroy();
  if (!stream) return E_FAIL;
  std::vector<uint8_t> bytes(stream->Remaining());
  ULONG got = 0;
  // An empty stream skips Read, so got stays 0; only the got bytes actually read are decoded.
  if (!bytes.empty()) stream->Read(bytes.data(), ULONG(bytes.size()), &got);
  platform::gdi::DecodedImage img;
  if (!platform::gdi::decode_image(bytes.data(), got, &img)) return E_FAIL;
  bool alpha = img.bits_per_pixel == 32;
  if (!Create(img.width, img.height, alpha ? 32 : 24, alpha ? createAlphaChannel : 0)) return E_FAIL;
  // pixels are row-major with width_ per row; the low byte goes to blue, so 0x80FF8040 is stored
  // as bytes 40 80 FF, plus 80 as alpha on 32-bit images.
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      uint32_t v = img.pixels[size_t(y) * width_ + x];
      auto* p = static_cast<uint8_t*>(GetPixelAddress(x, y));
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
      if (alpha) p[3] = uint8_t(v >> 24);
    }
  return S_OK;
}

BOOL CImage::Create(int width, int height, int bits_per_pixel, DWORD flags) {
  return CreateEx(width, height, bits_per_pixel, BI_RGB, nullptr, flags);
}

BOOL CImage::CreateEx(int width, int height, int bits_per_pixel, DWORD compression, const DWORD*,
                      DWORD flags) {
  Destroy();
  // A negative height is accepted: it asks for a top-down DIB, which ReadLayout detects from
  // biHeight.
  if (compression != BI_RGB || width <= 0 || height == 0 || (bits_per_pixel != 24 && bits_per_pixel != 32))
    return FALSE;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(bits_per_pixel);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return FALSE;
  Attach(bitmap);
  // Alpha needs both 32 bits and the flag, so Create(w, h, 32, 0) yields a 32-bit image that Draw
  // copies with StretchBlt.
  alpha_ = bits_per_pixel == 32 && (flags & createAlphaChannel);
  return TRUE;
}

// The orientation is the DIB section's own; it is read from the bitmap.
void CImage::Attach(HBITMAP bitmap, DIBOrientation) {
  Destroy();
  bitmap_ = bitmap;
  ReadLayout();
}

HBITMAP CImage::Detach() {
  while (dc_users_ > 0) ReleaseDC();
  HBITMAP bitmap = bitmap_;
  bitmap_ = nullptr;
  width_ = height_ = bpp_ = pitch_ = 0;
  alpha_ = false;
  top_row_ = bits_ = nullptr;
  return bitmap;
}

void CImage::Destroy() {
  if (HBITMAP bitmap = Detach()) DeleteObject(bitmap);
}

void CImage::ReadLayout() {
  DIBSECTION section{};
  // GetObjectA fills a whole DIBSECTION only for DIB sections; a device bitmap gives just a BITMAP
  // and falls through.
  if (GetObjectA(bitmap_, sizeof section, &section) == int(sizeof section)) {
    width_ = section.dsBm.bmWidth;
    height_ = section.dsBm.bmHeight;
    bpp_ = section.dsBm.bmBitsPixel;
    int row_bytes = section.dsBm.bmWidthBytes;
    bits_ = static_cast<uint8_t*>(section.dsBm.bmBits);
    bool bottom_up = section.dsBmih.biHeight > 0;
    // Rows are padded to four bytes (width 5 at 24 bits takes 16). A bottom-up DIB stores the last
    // row first: with height 3 and 16-byte rows the top row is bits_ + 32 and pitch_ is -16.
    pitch_ = bottom_up ? -row_bytes : row_bytes;
    top_row_ = bottom_up && bits_ ? bits_ + ptrdiff_t(row_bytes) * (height_ - 1) : bits_;
    return;
  }
  BITMAP bm{};
  // A handle that is not a bitmap leaves every field at the zero Detach set.
  if (GetObjectA(bitmap_, sizeof bm, &bm) != int(sizeof bm)) return;
  // A device bitmap: its size is known, its rows are not ours to address.
  width_ = bm.bmWidth;
  height_ = bm.bmHeight;
  bpp_ = bm.bmBitsPixel;
}

void* CImage::GetPixelAddress(int x, int y) {
  return const_cast<void*>(static_cast<const CImage*>(this)->GetPixelAddress(x, y));
}

const void* CImage::GetPixelAddress(int x, int y) const {
  if (!top_row_) return nullptr;
  // No bounds check here; e.g. x 2, y 1 at 24 bits with pitch -16 is top_row_ - 16 + 6.
  return top_row_ + ptrdiff_t(y) * pitch_ + ptrdiff_t(x) * (bpp_ / 8);
}

COLORREF CImage::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  auto* p = static_cast<const uint8_t*>(GetPixelAddress(x, y));
  if (!p) return CLR_INVALID;
  // Bytes are stored blue first, so they are swapped into RGB order; alpha is not read.
  return RGB(p[2], p[1], p[0]);
}

void CImage::SetPixel(int x, int y, COLORREF color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  auto* p = static_cast<uint8_t*>(GetPixelAddress(x, y));
  if (!p) return;
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
  // A written 32-bit pixel is thus fully opaque under Draw's alpha blending.
  if (bpp_ == 32) p[3] = 0xFF;
}

HDC CImage::GetDC() const {
  if (!bitmap_) return nullptr;
  // Only the first caller creates the DC and nested callers share it, so two GetDC calls need two
  // ReleaseDC calls; these members change inside const methods, so they must be mutable.
  if (dc_users_++ == 0) {
    dc_ = CreateCompatibleDC(nullptr);
    dc_old_bitmap_ = SelectObject(dc_, bitmap_);
  }
  return dc_;
}

void CImage::ReleaseDC() const {
  // A call with no holders does nothing; only the last release restores the old bitmap and deletes
  // the DC.
  if (dc_users_ == 0 || --dc_users_ > 0) return;
  SelectObject(dc_, dc_old_bitmap_);
  DeleteDC(dc_);
  dc_ = nullptr;
  dc_old_bitmap_ = nullptr;
}

BOOL CImage::Draw(HDC dst, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
  HDC src = GetDC();
  if (!src) return FALSE;
  BOOL ok;
  if (HasAlphaChannel()) {
    // AC_SRC_ALPHA makes AlphaBlend expect colours already multiplied by their alpha.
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
  // alpha is an opacity for the whole image, e.g. 128 for half; the image is drawn at its own size
  // from its origin.
  BLENDFUNCTION blend{op, 0, alpha, BYTE(HasAlphaChannel() ? AC_SRC_ALPHA : 0)};
  BOOL ok = ::AlphaBlend(dst, x, y, width_, height_, src, 0, 0, width_, height_, blend);
  ReleaseDC();
  return ok;
}
