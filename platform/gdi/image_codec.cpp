/*
 * Turns PNG and BMP bytes into DecodedImage pixels, which are top-down 0xAARRGGBB with straight
 * alpha, and turns premultiplied pixel buffers back into PNG files. decode_image picks a decoder
 * from the leading bytes, and load_image_file reads a whole file into memory before handing it to
 * decode_image. PNG goes through libpng's simplified read and write calls. BMP is parsed here, and
 * each header field and the pixel block are checked against the buffer size before they are read.
 * Both decoders refuse empty images and images over kMaxImagePixels before allocating. Writing
 * first unpremultiplies into a tight buffer, then encodes to memory, then writes the file.
 */
#include "platform/gdi/image_codec.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/paths.h"

namespace platform::gdi {

namespace {

// Little-endian reads: the bytes 0x34, 0x12 give 0x1234, and rd32 joins two such halves.
uint32_t rd16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t rd32(const uint8_t* p) { return rd16(p) | rd16(p + 2) << 16; }

// Counts the zero bits below a mask's lowest set bit. An empty mask returns 0 at once, since the
// loop below would otherwise never end.
int count_shift(uint32_t mask) {
  int s = 0;
  if (!mask) return 0;
  while (!(mask & 1)) mask >>= 1, ++s;
  return s;
}

// Scales the field selected by mask to 0..255 with rounding. For example, mask 0x7C00 gives shift
// 10 and m 31, so a field of 16 becomes (16*255+15)/31 = 132 and a field of 31 becomes 255. An
// empty mask yields 0.
uint32_t expand(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = count_shift(mask);
  uint32_t m = mask >> shift;
  v = (v & mask) >> shift;
  return uint32_t((uint64_t(v) * 255 + m / 2) / m);
}

}  // namespace

bool decode_png(const uint8_t* data, size_t size, DecodedImage* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  // The pixel count is computed in 64 bits, so huge dimensions cannot wrap below the limit.
  if (image.width == 0 || image.height == 0 ||
      int64_t(image.width) * image.height > kMaxImagePixels) {
    png_image_free(&image);
    return false;
  }
  // Whether the file has alpha is read before format is overwritten. Setting BGRA asks libpng to
  // convert every source format to four bytes per pixel.
  bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> px(size_t(image.width) * image.height);
  // Each row is width*4 bytes with no padding, which matches the vector.
  if (!png_image_finish_read(&image, nullptr, px.data(), int(image.width * 4), nullptr)) {
    png_image_free(&image);
    return false;
  }
  out->width = int(image.width);
  out->height = int(image.height);
  // Records the file's depth only as 24 or 32; the pixels are BGRA either way.
  out->bits_per_pixel = alpha ? 32 : 24;
  out->has_alpha = alpha;
  out->pixels = std::move(px);
  out->palette.clear();
  return true;
}

bool decode_bmp(const uint8_t* data, size_t size, DecodedImage* out) {
  // The minimum size is the 14-byte file header plus the smallest info header, which is 12 bytes.
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t off_bits = rd32(data + 10);
  const uint8_t* h = data + 14;
  uint32_t header_size = rd32(h);
  // The whole info header must lie inside the buffer before any of its fields is read.
  if (header_size < 12 || 14 + size_t(header_size) > size) return false;
  int64_t width, height;
  int bpp;
  uint32_t compression = 0, colors_used = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t palette_entry = 4;
  // A 12-byte header has 16-bit signed sizes and 3-byte palette entries. Larger headers have
  // 32-bit sizes and 4-byte entries.
  if (header_size == 12) {
    width = int16_t(rd16(h + 4));
    height = int16_t(rd16(h + 6));
    bpp = int(rd16(h + 10));
    palette_entry = 3;
  } else {
    if (header_size < 40) return false;
    width = int32_t(rd32(h + 4));
    height = int32_t(rd32(h + 8));
    bpp = int(rd16(h + 14));
    compression = rd32(h + 16);
    colors_used = rd32(h + 32);
    if (compression == 3) {  // BI_BITFIELDS: masks after the header or inside V4/V5
      // From a 52-byte header on, the colour masks sit inside the header at offset 40; otherwise
      // they follow it. The alpha mask is read only when the header reaches 56 bytes, and the
      // header-size check has already placed those bytes inside the buffer.
      size_t at = header_size >= 52 ? 14 + 40 : 14 + size_t(header_size);
      if (at + 12 > size) return false;
      for (int i = 0; i < 3; ++i) masks[i] = rd32(data + at + 4 * i);
      if (header_size >= 56) masks[3] = rd32(data + 14 + 52);
    }
  }
  // A negative height marks rows stored top-down; otherwise rows are stored bottom-up.
  bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0 || width * height > kMaxImagePixels) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Only uncompressed data, or bitfields at 16 or 32 bits, is read. Any other compression value is
  // refused.
  if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32))) return false;
  // Uncompressed 16-bit pixels use 5 bits each for red, green and blue.
  if (bpp == 16 && compression == 0) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  }
  // Rows are padded to 4 bytes. For example, 10 pixels at 24 bits take (240+31)/32*4 = 32 bytes.
  int64_t stride = ((width * bpp + 31) / 32) * 4;
  // The pixel block that starts at off_bits must hold every row in full, so the loop below reads
  // no byte past size.
  if (off_bits > size || int64_t(size - off_bits) < stride * height) return false;
  out->palette.clear();
  if (bpp <= 8) {
    // A colors_used of 0 means the full 1<<bpp entries, for example 256 at 8 bits.
    size_t count = colors_used ? colors_used : (size_t(1) << bpp);
    if (count > 256) return false;
    size_t at = 14 + header_size;
    // The palette must end before the pixel data starts.
    if (at + count * palette_entry > off_bits) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* q = data + at + i * palette_entry;
      out->palette.push_back(0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0]);
    }
  }
  out->width = int(width);
  out->height = int(height);
  out->bits_per_pixel = bpp;
  // Uncompressed 32-bit data starts out as having alpha, and the all-zero check below may clear
  // it. Bitfield data has alpha only when it has an alpha mask.
  out->has_alpha = bpp == 32 && (compression == 0 || masks[3] != 0);
  out->pixels.assign(size_t(width * height), 0);
  for (int64_t y = 0; y < height; ++y) {
    // Output rows are always top-down, so a bottom-up file is read starting from its last stored
    // row.
    const uint8_t* row = data + off_bits + size_t((top_down ? y : height - 1 - y) * stride);
    uint32_t* dst = out->pixels.data() + size_t(y * width);
    for (int64_t x = 0; x < width; ++x) {
      uint32_t v;
      if (bpp <= 8) {
        // At 4 bits the high nibble is the left pixel. At 1 bit the most significant bit is the
        // left pixel.
        int index = bpp == 8 ? row[x] : bpp == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF
                                                 : (row[x / 8] >> (7 - x % 8)) & 1;
        // An index past the end of the palette becomes opaque black.
        v = size_t(index) < out->palette.size() ? out->palette[size_t(index)] : 0xFF000000u;
      } else if (bpp == 24) {
        v = 0xFF000000u | uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
      } else if (bpp == 16) {
        uint32_t w = rd16(row + x * 2);
        v = 0xFF000000u | expand(w, masks[0]) << 16 | expand(w, masks[1]) << 8 | expand(w, masks[2]);
      } else if (compression == 3) {
        uint32_t w = rd32(row + x * 4);
        uint32_t a = masks[3] ? expand(w, masks[3]) : 255;
        v = a << 24 | expand(w, masks[0]) << 16 | expand(w, masks[1]) << 8 | expand(w, masks[2]);
      } else {
        // The bytes B, G, R, A read little-endian give 0xAARRGGBB directly.
        v = rd32(row + x * 4);
      }
      dst[x] = v;
    }
  }
  // A 32-bit file whose alpha bytes are all zero has no alpha: those bytes
  // are padding, and the picture is opaque.
  if (bpp == 32 && compression == 0 &&
      std::all_of(out->pixels.begin(), out->pixels.end(), [](uint32_t v) { return (v >> 24) == 0; })) {
    out->has_alpha = false;
    for (uint32_t& v : out->pixels) v |= 0xFF000000u;
  }
  return true;
}

// An 8-byte PNG signature goes to libpng and a leading "BM" goes to the BMP reader. Input that is
// shorter or different fails.
bool decode_image(const uint8_t* data, size_t size, DecodedImage* out) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return decode_png(data, size, out);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return decode_bmp(data, size, out);
  return false;
}

bool load_image_file(const std::string& path, DecodedImage* out) {
  std::ifstream in(to_native_path(path), std::ios::binary);
  if (!in) return false;
  // Reads the whole file. An empty file fails in decode_image because it is shorter than either
  // signature.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode_image(bytes.data(), bytes.size(), out);
}

// Copies rows of stride bytes into a tight buffer and undoes premultiplication with rounding,
// clamped to 255. For example, alpha 128 with channel 64 gives (16320+64)/128 = 128. Fully
// transparent pixels become 0.
static std::vector<uint32_t> unpremultiplied(const uint32_t* pixels, int width, int height, int stride) {
  std::vector<uint32_t> px(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + ptrdiff_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      uint32_t v = row[x], a = v >> 24;
      if (a == 0) { px[size_t(y) * width + x] = 0; continue; }
      auto un = [&](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
      px[size_t(y) * width + x] =
          a << 24 | un((v >> 16) & 0xFF) << 16 | un((v >> 8) & 0xFF) << 8 | un(v & 0xFF);
    }
  }
  return px;
}

bool encode_png(const uint32_t* pixels, int width, int height, int stride, std::vector<uint8_t>* out) {
  std::vector<uint32_t> px = unpremultiplied(pixels, width, height, stride);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t bytes = 0;
  // The first call, with a null buffer, only reports the needed size in bytes. The second call
  // writes into a buffer of that size, and the final resize keeps the length actually written.
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, px.data(), width * 4, nullptr)) return false;
  out->resize(bytes);
  if (!png_image_write_to_memory(&image, out->data(), &bytes, 0, px.data(), width * 4, nullptr)) return false;
  out->resize(bytes);
  return true;
}

bool write_png_file(const std::string& path, const uint32_t* pixels, int width, int height, int stride) {
  std::vector<uint8_t> bytes;
  if (!encode_png(pixels, width, height, stride, &bytes)) return false;
  // Encoding finishes before the file is opened, so a failed encode never touches the file.
  FILE* f = std::fopen(to_native_path(path).c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Succeeds only when every byte was written and the close also succeeded.
  return std::fclose(f) == 0 && ok;
}

// Each channel is multiplied by alpha and divided by 255, rounding down. For example, alpha 128
// with channel 255 gives 128, and alpha 0 zeroes every channel. Opaque pixels are skipped and stay
// unchanged.
void premultiply(std::vector<uint32_t>& pixels) {
  for (uint32_t& v : pixels) {
    uint32_t a = v >> 24;
    if (a == 255) continue;
    auto m = [&](uint32_t c) { return c * a / 255; };
    v = a << 24 | m((v >> 16) & 0xFF) << 16 | m((v >> 8) & 0xFF) << 8 | m(v & 0xFF);
  }
}

}  // namespace platform::gdi
