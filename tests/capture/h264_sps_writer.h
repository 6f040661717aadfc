// Test helper: an MSB-first bit writer for crafting H.264 parameter sets,
// with Exp-Golomb codes, scaling lists and emulation prevention.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

class SpsWriter {
 public:
  void u(int n, uint64_t v) {
    for (int i = n - 1; i >= 0; --i) bits_.push_back(int(v >> i) & 1);
  }
  void ue(uint64_t v) {
    int n = 0;
    while ((v + 1) >> (n + 1)) ++n;
    u(n, 0);
    u(n + 1, v + 1);
  }
  void se(int64_t v) { ue(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v)); }
  // A scaling list given by its values; `stop_at` ends it early with a
  // delta that makes the rest repeat the last value.
  void scaling_list(const std::vector<int>& values, size_t stop_at = SIZE_MAX) {
    int last = 8;
    for (size_t i = 0; i < values.size() && i <= stop_at; ++i) {
      int target = i == stop_at ? 0 : values[i];
      se(((target - last + 128) % 256 + 256) % 256 - 128);
      last = values[i];
    }
  }
  // rbsp_trailing_bits, then the unit behind 00 00 00 01 with emulation
  // prevention.
  std::vector<uint8_t> nal(uint8_t header) {
    u(1, 1);
    while (bits_.size() % 8) bits_.push_back(0);
    std::vector<uint8_t> out = {0, 0, 0, 1, header};
    int zeros = 0;
    for (size_t i = 0; i < bits_.size(); i += 8) {
      uint8_t b = 0;
      for (size_t j = 0; j < 8; ++j) b = uint8_t(b << 1 | bits_[i + j]);
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<int> bits_;
};

// A baseline SPS of the given size in macroblocks; with `vui`, a VUI that
// carries only the timing information (when num_units_in_tick or time_scale
// is not 0).
inline std::vector<uint8_t> baseline_sps(int width_mbs, int height_mbs, bool vui, uint32_t num_units_in_tick,
                                         uint32_t time_scale) {
  SpsWriter w;
  w.u(8, 66);
  w.u(8, 0xC0);
  w.u(8, 30);
  w.ue(0);  // seq_parameter_set_id
  w.ue(0);  // log2_max_frame_num_minus4
  w.ue(2);  // pic_order_cnt_type
  w.ue(1);  // max_num_ref_frames
  w.u(1, 0);
  w.ue(uint64_t(width_mbs - 1));
  w.ue(uint64_t(height_mbs - 1));
  w.u(1, 1);  // frame_mbs_only_flag
  w.u(1, 1);
  w.u(1, 0);  // no cropping
  w.u(1, vui);
  if (vui) {
    w.u(4, 0);  // aspect ratio, overscan, signal type, chroma location
    bool timing = num_units_in_tick || time_scale;
    w.u(1, timing);
    if (timing) {
      w.u(32, num_units_in_tick);
      w.u(32, time_scale);
      w.u(1, 1);
    }
    w.u(4, 0);  // both HRD flags, pic_struct, bitstream restriction
  }
  return w.nal(0x67);
}

}  // namespace testing_support
