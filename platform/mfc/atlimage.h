// CImage: a bitmap read from an image file (BMP or PNG; the content decides,
// not the name) or made empty, kept as a DIB section whose rows its users
// read and write in place, and selectable into a DC for drawing. Files with
// an alpha channel become 32-bit with their alpha as stored (not
// premultiplied), the others 24-bit. A positive height makes bottom-up rows
// (a negative pitch) as the framework makes them; GetBits always points at
// the top row. An attached device bitmap has a size but no rows to address.
#pragma once
#include "platform/gdi/global_memory.h"
#include "platform/mfc/afx_gdi.h"

class CImage {
 public:
  // Create flag: the 32-bit image carries an alpha channel.
  static constexpr DWORD createAlphaChannel = 0x01;
  enum DIBOrientation { DIBOR_DEFAULT, DIBOR_BOTTOMUP, DIBOR_TOPDOWN };

  CImage() = default;
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // A '\' in the path is a separator. On failure the image is left empty.
  HRESULT Load(LPCSTR path);
  HRESULT Load(IStream* stream);
  // A zero-filled DIB section of 24 or 32 bits per pixel; a negative height
  // makes top-down rows.
  BOOL Create(int width, int height, int bits_per_pixel, DWORD flags = 0);
  BOOL CreateEx(int width, int height, int bits_per_pixel, DWORD compression, const DWORD* masks = nullptr,
                DWORD flags = 0);
  // Takes ownership of a bitmap (a DIB section, or a device bitmap).
  void Attach(HBITMAP bitmap, DIBOrientation orientation = DIBOR_DEFAULT);
  HBITMAP Detach();
  void Destroy();

  bool IsNull() const { return bitmap_ == nullptr; }
  bool IsDIBSection() const { return bits_ != nullptr; }
  bool HasAlphaChannel() const { return bpp_ == 32 && alpha_; }
  bool IsIndexed() const { return false; }
  bool IsTransparencySupported() const { return true; }
  int GetMaxColorTableEntries() const { return 0; }
  void GetColorTable(UINT, UINT, RGBQUAD*) const {}
  void SetColorTable(UINT, UINT, const RGBQUAD*) {}
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBPP() const { return bpp_; }
  // Bytes from one row to the next one down; negative for bottom-up images.
  int GetPitch() const { return pitch_; }
  // The address of the top-left pixel; null for a device bitmap.
  void* GetBits() { return top_row_; }
  const void* GetBits() const { return top_row_; }
  void* GetPixelAddress(int x, int y);
  const void* GetPixelAddress(int x, int y) const;
  // CLR_INVALID outside the image or without addressable rows.
  COLORREF GetPixel(int x, int y) const;
  // A 32-bit pixel becomes opaque.
  void SetPixel(int x, int y, COLORREF color);
  void SetPixelRGB(int x, int y, BYTE r, BYTE g, BYTE b) { SetPixel(x, y, RGB(r, g, b)); }

  // A memory DC with the image selected, shared by nested callers; each
  // GetDC is matched by a ReleaseDC.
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

  operator HBITMAP() const { return bitmap_; }  // NOLINT: as the framework converts

 private:
  void ReadLayout();

  HBITMAP bitmap_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int bpp_ = 0;
  int pitch_ = 0;
  bool alpha_ = false;
  uint8_t* top_row_ = nullptr;
  uint8_t* bits_ = nullptr;
  mutable HDC dc_ = nullptr;
  mutable HGDIOBJ dc_old_bitmap_ = nullptr;
  mutable int dc_users_ = 0;
};
