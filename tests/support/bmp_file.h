// The bytes of a 24-bit BMP file, as the skins carry their images: for the
// skin tests' pictures and the skin fuzzer's.
#pragma once
#include <cstdint>
#include <vector>

namespace testing_support {

// width x height pixels, top row first, each 0x00BBGGRR (a COLORREF); the
// file stores its rows bottom-up, each padded to four bytes.
inline std::vector<uint8_t> bmp24_bytes(int width, int height, const std::vector<uint32_t>& pixels) {
  auto put16 = [](std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto put32 = [&](std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  };
  int stride = (width * 3 + 3) & ~3;
  std::vector<uint8_t> out = {'B', 'M'};
  put32(out, uint32_t(54 + stride * height));
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, uint32_t(width));
  put32(out, uint32_t(height));
  put16(out, 1);
  put16(out, 24);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = pixels[size_t(y) * size_t(width) + size_t(x)];
      out.push_back(uint8_t(c >> 16));
      out.push_back(uint8_t(c >> 8));
      out.push_back(uint8_t(c));
    }
    out.resize(out.size() + size_t(stride - width * 3), 0);
  }
  return out;
}

}  // namespace testing_support
