// Helpers of the motion detector's tests: synthetic YV12 pictures, a fixed
// local test clock, a program folder with a stand-in converter, and a JPEG
// reader built on libjpeg.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "capture/program_folder.h"
#include "platform/base/clock.h"
#include "tests/support/temp_dir.h"

namespace motion_test {

// A YV12 picture of one colour: Y plane, then V, then U.
inline std::vector<uint8_t> yv12_picture(int width, int height, uint8_t y, uint8_t u = 128,
                                         uint8_t v = 128) {
  std::vector<uint8_t> picture(size_t(width) * height * 3 / 2, y);
  size_t luma = size_t(width) * height, chroma = luma / 4;
  std::fill(picture.begin() + luma, picture.begin() + luma + chroma, v);
  std::fill(picture.begin() + luma + chroma, picture.end(), u);
  return picture;
}

// Seconds since 1970 of a local date and time.
inline int64_t local_seconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return int64_t(std::mktime(&t));
}

struct DecodedJpeg {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> pixels;  // top row first
  const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * components]; }
};

struct JpegReadErrors {
  jpeg_error_mgr standard;
  std::jmp_buf escape;
};

[[noreturn]] inline void jpeg_read_escape(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegReadErrors*>(cinfo->err)->escape, 1);
}

// A broken or missing file gives ok == false instead of ending the test.
inline DecodedJpeg read_jpeg(const std::string& path) {
  DecodedJpeg out;
  // Read again after a longjmp, so it must live in memory.
  FILE* volatile file = std::fopen(path.c_str(), "rb");
  if (!file) return out;
  jpeg_decompress_struct cinfo;
  JpegReadErrors errors;
  cinfo.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = jpeg_read_escape;
  errors.standard.emit_message = [](j_common_ptr, int) {};
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return DecodedJpeg{};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  out.width = int(cinfo.output_width);
  out.height = int(cinfo.output_height);
  out.components = cinfo.output_components;
  out.pixels.resize(size_t(out.width) * out.height * out.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out.pixels[size_t(cinfo.output_scanline) * out.width * out.components];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  out.ok = true;
  return out;
}

// A program folder holding a shell script named "ffmpeg" (none when the
// script is empty), installed as the program's folder.
class ProgramFolder {
 public:
  explicit ProgramFolder(const std::string& script = "") {
    if (!script.empty()) {
      std::string path = dir_.file("ffmpeg");
      FILE* f = std::fopen(path.c_str(), "w");
      std::fputs(("#!/bin/sh\n" + script + "\n").c_str(), f);
      std::fclose(f);
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    set_program_folder(dir_.path().c_str());
  }
  ~ProgramFolder() { set_program_folder(""); }

 private:
  testing_support::TempDir dir_;
};

// The test clock at a local time for the life of the object.
class TestClock {
 public:
  explicit TestClock(int64_t seconds) { platform::set_test_clock(seconds * 1000); }
  ~TestClock() { platform::clear_test_clock(); }
  void advance_seconds(int seconds) { platform::advance_test_clock(int64_t(seconds) * 1000); }
};

inline std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace motion_test
