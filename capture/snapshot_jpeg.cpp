/*
 * Converts a YV12 picture to packed RGB with precomputed 16.16 fixed-point BT.601 tables, then
 * compresses it with libjpeg. libjpeg's errors are redirected through setjmp/longjmp, so a failed
 * write returns -1.
 */
#include "capture/snapshot_jpeg.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>

#include "platform/base/files.h"

namespace {

constexpr int kJpegQuality = 70;

// One table per coefficient, indexed by the sample byte, so the per-pixel
// work is a few additions.
struct Bt601Tables {
  std::array<int32_t, 256> luma{};      // 76309 * (Y - 16)
  std::array<int32_t, 256> red_v{};     // 104597 * (V - 128)
  std::array<int32_t, 256> green_u{};   // 25675 * (U - 128)
  std::array<int32_t, 256> green_v{};   // 53279 * (V - 128)
  std::array<int32_t, 256> blue_u{};    // 132201 * (U - 128)

  // Each coefficient is the BT.601 factor times 65536. For example, luma 76309 is about 1.164 *
  // 65536, so Y 235 with neutral chroma gives 76309 * 219 >> 16 = 254.
  Bt601Tables() {
    for (int i = 0; i < 256; ++i) {
      luma[i] = 76309 * (i - 16);
      red_v[i] = 104597 * (i - 128);
      green_u[i] = 25675 * (i - 128);
      green_v[i] = 53279 * (i - 128);
      blue_u[i] = 132201 * (i - 128);
    }
  }
};

const Bt601Tables& bt601_tables() {
  // Built once on first use; C++11 initialises a function-local static thread-safely.
  static const Bt601Tables tables;
  return tables;
}

// Drops the 16 fraction bits and clamps. For example, Y 235 with V 240 gives red (16711671 +
// 11714864) >> 16 = 433, stored as 255.
uint8_t clamp_fixed(int32_t value) { return uint8_t(std::clamp(value >> 16, 0, 255)); }

// libjpeg ends the process on an error unless error_exit returns control
// elsewhere; a full disk must cost one snapshot, not the recorder.
struct JpegErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf escape;
};

[[noreturn]] void jpeg_escape(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->escape, 1);
}

void jpeg_log_message(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::printf("jpeg: %s\n", text);
}

}  // namespace

int yv12_picture_length(int width, int height) {
  if (width <= 0 || height <= 0 || width % 2 || height % 2) return 0;
  // Computed in 64 bits so that a huge size yields 0 instead of overflowing; 640x480 gives 460800.
  int64_t length = int64_t(width) * height * 3 / 2;
  return length > INT32_MAX ? 0 : int(length);
}

std::unique_ptr<uint8_t[]> yv12_to_rgb24(int width, int height, const uint8_t* yv12, int length) {
  int needed = yv12_picture_length(width, height);
  if (!yv12 || needed == 0 || length < needed) return nullptr;
  std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[size_t(width) * height * 3]);
  if (!rgb) return nullptr;
  const Bt601Tables& t = bt601_tables();
  const int chroma_width = width / 2;
  const uint8_t* y_plane = yv12;
  const uint8_t* v_plane = yv12 + size_t(width) * height;
  const uint8_t* u_plane = v_plane + size_t(chroma_width) * (height / 2);
  uint8_t* out = rgb.get();
  for (int row = 0; row < height; ++row) {
    const uint8_t* y_row = y_plane + size_t(row) * width;
    // Rows 2k and 2k+1 share chroma row k, and below, columns 2j and 2j+1 share sample j.
    const uint8_t* v_row = v_plane + size_t(row / 2) * chroma_width;
    const uint8_t* u_row = u_plane + size_t(row / 2) * chroma_width;
    for (int x = 0; x < width; ++x) {
      int32_t y = t.luma[y_row[x]];
      uint8_t u = u_row[x / 2], v = v_row[x / 2];
      *out++ = clamp_fixed(y + t.red_v[v]);
      *out++ = clamp_fixed(y - t.green_u[u] - t.green_v[v]);
      *out++ = clamp_fixed(y + t.blue_u[u]);
    }
  }
  return rgb;
}

int write_snapshot_jpeg(const char* path, const uint8_t* rgb, int width, int height) {
  if (!path || !rgb || width <= 0 || height <= 0) return -1;
  jpeg_compress_struct cinfo;
  JpegErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.standard);
  // error_exit is replaced so that libjpeg comes back here through longjmp instead of exiting; its
  // messages go to stdout.
  errors.standard.error_exit = jpeg_escape;
  errors.standard.output_message = jpeg_log_message;
  // Read again after a longjmp, so it must live in memory, not a register.
  FILE* volatile file = nullptr;
  // setjmp answers 0 on the first pass and non-zero after jpeg_escape's longjmp; that second path
  // destroys the compressor and closes any opened file.
  if (setjmp(errors.escape)) {
    jpeg_destroy_compress(&cinfo);
    if (file) std::fclose(file);
    return -1;
  }
  jpeg_create_compress(&cinfo);
  file = platform::fopen_shared(path, "wb");
  if (!file) {
    jpeg_destroy_compress(&cinfo);
    return -1;
  }
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
  // TRUE writes complete tables; the scanlines then go in one row at a time, from the top.
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = size_t(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // finish_compress writes the end of the stream, and any write error in it also comes back
  // through the longjmp.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // libjpeg flushed and checked the stream; the close can still fail.
  return std::fclose(file) == 0 ? 0 : -1;
}
