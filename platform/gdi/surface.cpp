/*
 * Holds a rectangle of pixels, either in an owned zero-filled buffer or in memory the caller
 * supplies, and exposes it to pixman as an image whose format follows the kind. create and wrap
 * set the size, kind, first row and stride before make_image builds the pixman image, so that
 * order must hold. A second x8r8g8b8 view over the same bytes is built only when first asked for,
 * and the destructor releases it with the main image. The pixel and rectangle accessors convert
 * between the stored layout and 32-bit ARGB.
 */
#include "platform/gdi/surface.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

// Mono shares the 32-bit a8r8g8b8 layout with kColor32; only kColor24 is packed into three bytes.
static pixman_format_code_t format_of(Surface::Kind kind) {
  return kind == Surface::Kind::kColor24 ? PIXMAN_r8g8b8 : PIXMAN_a8r8g8b8;
}

static int bytes_per_pixel(Surface::Kind kind) { return kind == Surface::Kind::kColor24 ? 3 : 4; }

std::shared_ptr<Surface> Surface::create(int width, int height, Kind kind) {
  std::shared_ptr<Surface> s(new Surface());
  // Sizes below 1 are raised to 1, so a zero or negative request still gives a 1x1 buffer.
  s->width_ = width < 1 ? 1 : width;
  s->height_ = height < 1 ? 1 : height;
  s->kind_ = kind;
  // Rows are padded to a multiple of 4 bytes; a 24-bit surface 5 wide needs 15 bytes per row and
  // gets stride 16.
  s->stride_ = ((s->width_ * bytes_per_pixel(kind)) + 3) & ~3;
  s->owned_.assign(size_t(s->stride_) * size_t(s->height_), 0);
  // owned_ is not resized after this, so first_row_ stays valid for the surface's life.
  s->first_row_ = s->owned_.data();
  if (kind == Kind::kMono) {
    // A new monochrome bitmap is black, and black is opaque.
    for (int y = 0; y < s->height_; ++y) {
      auto* p = reinterpret_cast<uint32_t*>(s->row(y));
      for (int x = 0; x < s->width_; ++x) p[x] = 0xFF000000u;
    }
  }
  s->make_image();
  return s;
}

std::shared_ptr<Surface> Surface::wrap(int width, int height, Kind kind, uint8_t* first_row,
                                       int stride) {
  // Nothing is clamped or copied here: the caller's memory must outlive the surface.
  std::shared_ptr<Surface> s(new Surface());
  s->width_ = width;
  s->height_ = height;
  s->kind_ = kind;
  s->first_row_ = first_row;
  s->stride_ = stride;
  s->make_image();
  return s;
}

void Surface::make_image() {
  image_ = pixman_image_create_bits(format_of(kind_), width_, height_,
                                    reinterpret_cast<uint32_t*>(first_row_), stride_);
}

Surface::~Surface() {
  if (opaque_) pixman_image_unref(opaque_);
  if (image_) pixman_image_unref(image_);
}

pixman_image_t* Surface::opaque_image() const {
  // A 24-bit surface has no alpha byte, so its main image already reads as opaque.
  if (kind_ == Kind::kColor24) return image_;
  if (!opaque_) {
    opaque_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, width_, height_,
                                       reinterpret_cast<uint32_t*>(first_row_), stride_);
  }
  return opaque_;
}

uint32_t Surface::pixel(int x, int y) const {
  // Reads outside the surface give 0 instead of touching memory.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* p = row(y);
  if (kind_ == Kind::kColor24) {
    p += x * 3;
    // Stored bytes are B,G,R: bytes 0x10,0x20,0x30 read back as 0xFF302010.
    return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  return reinterpret_cast<const uint32_t*>(p)[x];
}

void Surface::set_pixel(int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = row(y);
  if (kind_ == Kind::kColor24) {
    p += x * 3;
    p[0] = uint8_t(argb);
    p[1] = uint8_t(argb >> 8);
    p[2] = uint8_t(argb >> 16);
    return;
  }
  // Mono keeps only black or white: any nonzero RGB becomes opaque white, so 0x00000001 is stored
  // as 0xFFFFFFFF.
  if (kind_ == Kind::kMono) argb = (argb & 0xFFFFFF) ? 0xFFFFFFFFu : 0xFF000000u;
  reinterpret_cast<uint32_t*>(p)[x] = argb;
}

void Surface::read(int x, int y, int w, int h, uint32_t* out) const {
  for (int j = 0; j < h; ++j) {
    if (kind_ == Kind::kColor24) {
      for (int i = 0; i < w; ++i) out[size_t(j) * w + i] = pixel(x + i, y + j);
    } else {
      // 32-bit and mono rows are copied raw, without bounds checks.
      std::memcpy(out + size_t(j) * w, row(y + j) + x * 4, size_t(w) * 4);
    }
  }
}

void Surface::write(int x, int y, int w, int h, const uint32_t* in, const pixman_region32_t* clip) {
  auto copy_span = [&](int x0, int x1, int yy) {
    // src is found from the span's offset to the rectangle's origin in the input.
    const uint32_t* src = in + size_t(yy - y) * w + (x0 - x);
    if (kind_ == Kind::kColor32) {
      // Only kColor32 is copied raw; mono goes through set_pixel to be forced to black or white,
      // 24-bit to be repacked.
      std::memcpy(row(yy) + x0 * 4, src, size_t(x1 - x0) * 4);
      return;
    }
    for (int xx = x0; xx < x1; ++xx) set_pixel(xx, yy, src[xx - x0]);
  };
  int x_end = x + w, y_end = y + h;
  if (!clip) {
    for (int yy = y; yy < y_end; ++yy) copy_span(x, x_end, yy);
    return;
  }
  int n = 0;
  const pixman_box32_t* boxes =
      pixman_region32_rectangles(const_cast<pixman_region32_t*>(clip), &n);
  for (int i = 0; i < n; ++i) {
    // Each clip box is cut to the rectangle: columns 10..30 against a box over 20..50 leave
    // 20..30; empty results are skipped.
    int x0 = std::max(x, boxes[i].x1), x1 = std::min(x_end, boxes[i].x2);
    int y0 = std::max(y, boxes[i].y1), y1 = std::min(y_end, boxes[i].y2);
    if (x0 >= x1 || y0 >= y1) continue;
    for (int yy = y0; yy < y1; ++yy) copy_span(x0, x1, yy);
  }
}

}  // namespace platform::gdi
