// A block of pixels that the drawing calls work on: 32-bit B,G,R,A (the
// common case), 24-bit B,G,R (24-bit DIB sections and images) or monochrome
// (kept as 32-bit black and white, told apart by a flag). pixman does the
// compositing and scaling on it.
#pragma once
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gdi {

class Surface {
 public:
  enum class Kind { kColor32, kColor24, kMono };

  // Owned, zero-filled pixels.
  static std::shared_ptr<Surface> create(int width, int height, Kind kind = Kind::kColor32);
  // Pixels that live elsewhere (a DIB section's memory): `stride` may be
  // negative for bottom-up rows, `first_row` then points at the top row.
  static std::shared_ptr<Surface> wrap(int width, int height, Kind kind, uint8_t* first_row,
                                       int stride);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  Kind kind() const { return kind_; }
  bool mono() const { return kind_ == Kind::kMono; }
  int bits_per_pixel() const { return kind_ == Kind::kColor24 ? 24 : kind_ == Kind::kMono ? 1 : 32; }
  uint8_t* row(int y) const { return first_row_ + std::ptrdiff_t(y) * stride_; }
  int stride() const { return stride_; }
  pixman_image_t* image() const { return image_; }
  // The same pixels seen with the alpha byte ignored (opaque), for blits
  // that must not read alpha.
  pixman_image_t* opaque_image() const;

  // 32-bit pixel access, whatever the kind (24-bit pixels read as opaque).
  uint32_t pixel(int x, int y) const;
  void set_pixel(int x, int y, uint32_t argb);
  // Copies of rectangular areas as 32-bit pixels; the rectangle must lie
  // inside the surface.
  void read(int x, int y, int w, int h, uint32_t* out) const;
  void write(int x, int y, int w, int h, const uint32_t* in, const pixman_region32_t* clip);

 private:
  Surface() = default;
  void make_image();

  int width_ = 0;
  int height_ = 0;
  Kind kind_ = Kind::kColor32;
  std::vector<uint8_t> owned_;
  uint8_t* first_row_ = nullptr;
  int stride_ = 0;
  pixman_image_t* image_ = nullptr;
  mutable pixman_image_t* opaque_ = nullptr;
};

// COLORREF (0x00BBGGRR) <-> opaque 32-bit pixel (0xAARRGGBB).
inline uint32_t pixel_from_colorref(uint32_t c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline uint32_t colorref_from_pixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
inline pixman_color_t pixman_color_from_pixel(uint32_t p) {
  auto expand = [](uint32_t v) { return uint16_t((v & 0xFF) * 0x101); };
  return pixman_color_t{expand(p >> 16), expand(p >> 8), expand(p), expand(p >> 24)};
}

}  // namespace platform::gdi
