// Image files: PNG through libpng, BMP by our own reader, and PNG writing for
// rendered windows. Malformed files are refused, never half-read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::gdi {

struct DecodedImage {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 32;  // of the file: 1, 4, 8, 16, 24 or 32
  bool has_alpha = false;   // the file carries an alpha channel
  // Top-down B,G,R,A pixels (0xAARRGGBB), alpha not premultiplied; images
  // without alpha have 255.
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> palette;  // 0xAARRGGBB, for files of 8 bits or fewer
};

// Images larger than this many pixels are refused (a bad header must not
// make us allocate gigabytes).
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

bool decode_png(const uint8_t* data, size_t size, DecodedImage* out);
bool decode_bmp(const uint8_t* data, size_t size, DecodedImage* out);
// Looks at the first bytes and picks the decoder.
bool decode_image(const uint8_t* data, size_t size, DecodedImage* out);
bool load_image_file(const std::string& path, DecodedImage* out);

// Encodes premultiplied 0xAARRGGBB pixels (top-down, `stride` bytes per row)
// as an RGBA PNG.
bool encode_png(const uint32_t* pixels, int width, int height, int stride,
                std::vector<uint8_t>* out);
bool write_png_file(const std::string& path, const uint32_t* pixels, int width, int height,
                    int stride);

// Premultiplies in place (each colour byte = value * alpha / 255).
void premultiply(std::vector<uint32_t>& pixels);

}  // namespace platform::gdi
