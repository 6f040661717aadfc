// The part of GDI+ our code uses: an image decoded from a PNG stream (or
// file) and drawn into a device context. Images keep premultiplied 32-bit
// pixels; drawing composes them over what the DC holds.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/global_memory.h"
#include "platform/gdi/wingdi.h"

namespace Gdiplus {

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
};

enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
};

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

class Image {
 public:
  virtual ~Image() = default;
  // Reads the whole stream; a stream that holds no image gives an image
  // whose status is not Ok (as GDI+ does), never null.
  static Image* FromStream(IStream* stream, BOOL use_embedded_color_management = FALSE);
  // `path` is "ANSI" (GBK); a '\' is a separator.
  static Image* FromFile(const char* path, BOOL use_embedded_color_management = FALSE);
  UINT GetWidth() const { return UINT(width_); }
  UINT GetHeight() const { return UINT(height_); }
  Status GetLastStatus() const { return status_; }
  // Premultiplied 0xAARRGGBB, top-down (for drawing and tests).
  const std::vector<uint32_t>& pixels() const { return pixels_; }

 protected:
  Image() = default;
  bool load(const uint8_t* data, size_t size);
  int width_ = 0;
  int height_ = 0;
  Status status_ = GenericError;
  std::vector<uint32_t> pixels_;
};

class Bitmap : public Image {
 public:
  static Bitmap* FromStream(IStream* stream, BOOL use_embedded_color_management = FALSE);
};

class Graphics {
 public:
  explicit Graphics(HDC hdc) : hdc_(hdc) {}
  static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
  Status SetSmoothingMode(SmoothingMode mode) {
    mode_ = mode;
    return Ok;
  }
  SmoothingMode GetSmoothingMode() const { return mode_; }
  Status DrawImage(Image* image, INT x, INT y);
  // Scaled to w x h by nearest neighbour.
  Status DrawImage(Image* image, INT x, INT y, INT w, INT h);
  Status GetLastStatus() const { return Ok; }

 private:
  HDC hdc_;
  SmoothingMode mode_ = SmoothingModeDefault;
};

}  // namespace Gdiplus
