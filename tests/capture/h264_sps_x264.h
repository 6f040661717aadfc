// Test helper: real H.264 from Debian's libx264, encoded in the test as the
// stream encoder does it: Annex B, parameter sets on every key frame, SEI
// units left out. Each frame is one access unit.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <x264.h>
}

namespace testing_support {

// The defaults give a 640x480, 15 fps baseline stream. `options` are parsed after the preset and
// before the profile, so the profile's limits are applied last.
struct X264Settings {
  int width = 640, height = 480, fps = 15;
  const char* profile = "baseline";
  const char* preset = "ultrafast";
  const char* tune = "zerolatency";
  std::vector<std::pair<std::string, std::string>> options;  // x264 option names and values
};

inline std::vector<std::vector<uint8_t>> encode_with_libx264(const X264Settings& s, int frame_count) {
  x264_param_t param;
  EXPECT_EQ(x264_param_default_preset(&param, s.preset, s.tune), 0);
  param.i_width = s.width;
  param.i_height = s.height;
  param.i_csp = X264_CSP_I420;
  param.i_fps_num = uint32_t(s.fps);
  param.i_fps_den = 1;
  // One key frame at least every `fps` frames, so once a second. With repeated headers, each key
  // frame carries its own SPS and PPS.
  param.i_keyint_max = s.fps;
  param.b_repeat_headers = 1;
  param.b_annexb = 1;
  param.i_log_level = X264_LOG_ERROR;
  for (const auto& [name, value] : s.options)
    EXPECT_EQ(x264_param_parse(&param, name.c_str(), value.c_str()), 0) << name;
  EXPECT_EQ(x264_param_apply_profile(&param, s.profile), 0);
  x264_t* encoder = x264_encoder_open(&param);
  EXPECT_NE(encoder, nullptr);
  // The picture is not yet allocated here, so an encoder that fails to open leaves nothing to
  // free.
  if (!encoder) return {};
  x264_picture_t picture;
  x264_picture_alloc(&picture, X264_CSP_I420, s.width, s.height);
  std::vector<std::vector<uint8_t>> frames;
  // Once the inputs run out, null pictures drain the frames the encoder still holds back.
  for (int i = 0; i < frame_count || x264_encoder_delayed_frames(encoder) > 0; ++i) {
    x264_picture_t* input = nullptr;
    if (i < frame_count) {
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
          picture.img.plane[0][y * picture.img.i_stride[0] + x] = uint8_t(x + y + 4 * i);
      for (int p = 1; p < 3; ++p)
        memset(picture.img.plane[p], 100 + 40 * p, size_t(picture.img.i_stride[p] * s.height / 2));
      picture.i_pts = i;
      input = &picture;
    }
    x264_nal_t* nals = nullptr;
    int nal_count = 0;
    x264_picture_t out;
    int size = x264_encoder_encode(encoder, &nals, &nal_count, input, &out);
    EXPECT_GE(size, 0);
    // A size of 0 means the picture was buffered with nothing output yet, so no frame is added.
    if (size <= 0) continue;
    std::vector<uint8_t> frame;
    for (int n = 0; n < nal_count; ++n)
      if (nals[n].i_type != NAL_SEI) frame.insert(frame.end(), nals[n].p_payload, nals[n].p_payload + nals[n].i_payload);
    frames.push_back(std::move(frame));
  }
  x264_picture_clean(&picture);
  x264_encoder_close(encoder);
  return frames;
}

}  // namespace testing_support
