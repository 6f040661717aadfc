// CImage as the skinning library uses it: a bitmap read from an image file
// (BMP or PNG) or made empty, kept as a DIB section whose rows the library
// reads and writes in place, and selectable into a DC for drawing. Only the
// skinning library works with these images, so the class lives here.
#pragma once
#include "platform/gui/windows.h"

#ifndef S_OK
#define S_OK HRESULT(0)
#endif
#ifndef E_FAIL
#define E_FAIL HRESULT(0x80004005u)
#endif

class CImage {
 public:
  // Create flag: the 32-bit image carries an alpha channel.
  static constexpr DWORD createAlphaChannel = 0x01;

  CImage() = default;
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // Reads the file (the format is told by its first bytes). Images with an
  // alpha channel become 32-bit, the others 24-bit. A '\' in the path is a
  // separator. On failure the image is left empty.
  HRESULT Load(LPCSTR path);
  // A zero-filled DIB section; a positive height makes bottom-up rows (a
  // negative pitch), a negative one top-down rows. 24 or 32 bits per pixel.
  BOOL Create(int width, int height, int bits_per_pixel, DWORD flags = 0);
  // Takes ownership of a bitmap (a DIB section, or a device bitmap whose
  // rows cannot be addressed).
  void Attach(HBITMAP bitmap);
  HBITMAP Detach();
  void Destroy();

  bool IsNull() const { return bitmap_ == nullptr; }
  bool IsDIBSection() const { return bits_ != nullptr; }
  bool HasAlphaChannel() const { return bpp_ == 32 && alpha_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBPP() const { return bpp_; }
  // Bytes from one row to the next one down; negative for bottom-up images.
  int GetPitch() const { return pitch_; }
  // The address of the top-left pixel.
  void* GetBits() { return top_row_; }
  const void* GetBits() const { return top_row_; }
  void* GetPixelAddress(int x, int y);
  const void* GetPixelAddress(int x, int y) const;
  COLORREF GetPixel(int x, int y) const;
  void SetPixel(int x, int y, COLORREF color);

  // A memory DC with the image selected, shared by nested callers; each
  // GetDC is matched by a ReleaseDC.
  HDC GetDC() const;
  void ReleaseDC() const;
  // Copies the whole image to `dst` at (x, y).
  BOOL BitBlt(HDC dst, int x, int y, DWORD rop = SRCCOPY) const;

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
