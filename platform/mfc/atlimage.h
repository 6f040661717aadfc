// CImage: a DIB section with the image operations our code uses. Load
// reads BMP and PNG files (the content decides, not the name); 32-bit
// images keep their alpha as stored (not premultiplied), other files become
// 24-bit. Rows are bottom-up as the framework makes them, so GetPitch is
// negative and GetBits points at the top row.
#pragma once
#include "platform/gdi/global_memory.h"
#include "platform/mfc/afx_gdi.h"

// The skinning library keeps an image class of its own under the same name;
// this one's symbols carry the namespace so the two shared libraries never
// bind each other's members.
inline namespace layer_atl {

class CImage {
 public:
  static const DWORD createAlphaChannel = 0x01;
  enum DIBOrientation { DIBOR_DEFAULT, DIBOR_BOTTOMUP, DIBOR_TOPDOWN };

  CImage() = default;
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  HRESULT Load(LPCTSTR path);
  HRESULT Load(IStream* stream);
  BOOL Create(int w, int h, int bpp, DWORD flags = 0);
  BOOL CreateEx(int w, int h, int bpp, DWORD compression, const DWORD* masks = nullptr, DWORD flags = 0);
  void Destroy();
  bool IsNull() const { return bitmap_ == nullptr; }
  void Attach(HBITMAP bitmap, DIBOrientation orientation = DIBOR_DEFAULT);
  HBITMAP Detach();
  operator HBITMAP() const { return bitmap_; }  // NOLINT

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBPP() const { return bpp_; }
  int GetPitch() const { return pitch_; }
  void* GetBits() { return top_row_; }
  const void* GetBits() const { return top_row_; }
  void* GetPixelAddress(int x, int y);
  const void* GetPixelAddress(int x, int y) const;
  COLORREF GetPixel(int x, int y) const;
  void SetPixel(int x, int y, COLORREF color);
  void SetPixelRGB(int x, int y, BYTE r, BYTE g, BYTE b) { SetPixel(x, y, RGB(r, g, b)); }
  bool IsDIBSection() const { return bitmap_ != nullptr; }
  bool IsIndexed() const { return false; }
  bool IsTransparencySupported() const { return true; }
  int GetMaxColorTableEntries() const { return 0; }
  void GetColorTable(UINT, UINT, RGBQUAD*) const {}
  void SetColorTable(UINT, UINT, const RGBQUAD*) {}
  // A memory DC with the image selected; calls nest, each GetDC needs its
  // ReleaseDC.
  HDC GetDC() const;
  void ReleaseDC() const;

  // Draws with the image's alpha when it has an alpha channel.
  BOOL Draw(HDC dst, int x, int y) const { return Draw(dst, x, y, width_, height_); }
  BOOL Draw(HDC dst, int x, int y, int w, int h) const { return Draw(dst, x, y, w, h, 0, 0, width_, height_); }
  BOOL Draw(HDC dst, const RECT& rc) const { return Draw(dst, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top); }
  BOOL Draw(HDC dst, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const;
  BOOL BitBlt(HDC dst, int x, int y, DWORD rop = SRCCOPY) const { return BitBlt(dst, x, y, width_, height_, 0, 0, rop); }
  BOOL BitBlt(HDC dst, int x, int y, int w, int h, int sx, int sy, DWORD rop = SRCCOPY) const;
  BOOL StretchBlt(HDC dst, int x, int y, int w, int h, DWORD rop = SRCCOPY) const {
    return StretchBlt(dst, x, y, w, h, 0, 0, width_, height_, rop);
  }
  BOOL StretchBlt(HDC dst, int x, int y, int w, int h, int sx, int sy, int sw, int sh, DWORD rop = SRCCOPY) const;
  BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, UINT key) const {
    return TransparentBlt(dst, x, y, w, h, 0, 0, width_, height_, key);
  }
  BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, int sx, int sy, int sw, int sh, UINT key) const;
  BOOL AlphaBlend(HDC dst, int x, int y, BYTE alpha = 0xFF, BYTE op = AC_SRC_OVER) const;

 private:
  void describe();
  HBITMAP bitmap_ = nullptr;
  int width_ = 0, height_ = 0, bpp_ = 0, pitch_ = 0;
  uint8_t* top_row_ = nullptr;
  bool has_alpha_ = false;
  mutable HDC dc_ = nullptr;
  mutable HGDIOBJ old_bitmap_ = nullptr;
  mutable int dc_refs_ = 0;
};

}  // namespace layer_atl
