/*
 * Locates the first SPS unit behind a four-byte start code in Annex B data and copies its payload,
 * without emulation-prevention bytes, into a scratch buffer. It then reads that buffer field by
 * field into the caller's H264Sps. The MSB-first bit reader stops at the buffer end, and its
 * Exp-Golomb reads saturate instead of wrapping. Stream counts are capped to the array sizes
 * before they drive loops. Along the way the payload is printed as hex to standard output and the
 * frame rate is logged.
 */
#include "capture/h264_sps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/avrecord_log.h"

// ---------------------------------------------------------------- bit reader

BitReader* bitreader_create(const uint8_t* data, size_t length) {
  // Zeroed, so only start and end need setting before bitreader_init places the cursor on the
  // first bit.
  auto* reader = static_cast<BitReader*>(alloc_zeroed(sizeof(BitReader)));
  if (!reader) return nullptr;
  reader->start = data;
  reader->end = data + length;
  bitreader_init(reader);
  return reader;
}

void bitreader_free(BitReader* reader) { free(reader); }

void bitreader_init(BitReader* reader) {
  reader->current = reader->start;
  // 8 means no bit of the current byte is used yet; read_bit counts it down.
  reader->bits_left = 8;
}

bool bitreader_at_end(const BitReader* reader) { return reader->current >= reader->end; }

static uint32_t read_bit(BitReader* reader) {
  if (bitreader_at_end(reader)) return 0;
  // Decrementing before shifting means 8 left gives a shift of 7, so the most significant bit
  // comes first. After bit 0 the cursor moves to the next byte.
  reader->bits_left--;
  uint32_t bit = (*reader->current >> reader->bits_left) & 1u;
  if (reader->bits_left == 0) {
    reader->current++;
    reader->bits_left = 8;
  }
  return bit;
}

uint32_t bitreader_read_bits(BitReader* reader, int n) {
  uint32_t value = 0;
  // Reads stop at 32 bits, so an n above 32 reads only 32, and an n of 0 or less reads nothing and
  // gives 0.
  for (int i = 0; i < n && i < 32; ++i) value = (value << 1) | read_bit(reader);
  return value;
}

uint32_t bitreader_read_byte(BitReader* reader) { return bitreader_read_bits(reader, 8); }

uint32_t bitreader_read_ue(BitReader* reader) {
  // Up to 32 leading zeros are meaningful; the one that ends them is read too.
  int leading_zeros = 0;
  while (leading_zeros <= 32 && !bitreader_at_end(reader) && read_bit(reader) == 0) ++leading_zeros;
  // The loop can count 33 zeros, and capping at 32 keeps the shift within 64 bits. For bits 00111
  // the loop counts 2 zeros and consumes the 1; reading 11 gives 3, and 3 + 4 - 1 = 6.
  leading_zeros = std::min(leading_zeros, 32);
  // A value beyond 32 bits has no valid meaning: it saturates instead of
  // wrapping into a small number.
  uint64_t value = bitreader_read_bits(reader, leading_zeros) + (uint64_t(1) << leading_zeros) - 1;
  return uint32_t(std::min<uint64_t>(value, UINT32_MAX));
}

int32_t bitreader_read_se(BitReader* reader) {
  int64_t k = bitreader_read_ue(reader);
  // k = 1, 2, 3, 4 map to 1, -1, 2, -2. The largest k, 4294967295, gives 2147483648, which the
  // clamp brings to INT32_MAX.
  int64_t value = (k & 1) ? (k + 1) / 2 : -(k / 2);
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Skips the rest of a partly read byte, and does nothing when bits_left is 8 or the data is
// exhausted.
void bitreader_byte_align(BitReader* reader) {
  while (reader->bits_left != 8 && !bitreader_at_end(reader)) read_bit(reader);
}

// ---------------------------------------------------------------- allocation

void* alloc_zeroed(size_t size) { return calloc(1, size ? size : 1); }

// Both factors and the product must fit 32 bits even where size_t is wider. Two 32-bit factors
// cannot overflow the 64-bit product.
int size_mult_checked(size_t a, size_t b, size_t* product) {
  if (a > UINT32_MAX || b > UINT32_MAX) return -22;
  uint64_t wide = uint64_t(a) * uint64_t(b);
  if (wide > UINT32_MAX) return -22;
  *product = size_t(wide);
  return 0;
}

void* realloc_array(void* block, size_t count, size_t size) {
  size_t bytes = 0;
  if (size_mult_checked(count, size, &bytes) < 0) {
    free(block);
    return nullptr;
  }
  // Asking for at least one byte means a null return can only signal failure.
  void* resized = realloc(block, bytes ? bytes : 1);
  if (!resized) free(block);
  return resized;
}

// Takes the pointer's address as void* so that any pointer type can be passed, and memcpy reads
// and writes the pointer without a cast to void**.
void free_and_clear(void* pointer_address) {
  void* pointer = nullptr;
  memcpy(&pointer, pointer_address, sizeof pointer);
  free(pointer);
  pointer = nullptr;
  memcpy(pointer_address, &pointer, sizeof pointer);
}

// ---------------------------------------------------------------- SPS syntax

namespace {

// Limits of the standard on counts that come from the stream: looping on a
// damaged count would run for billions of iterations or past the arrays.
constexpr uint32_t kMaxRefFramesInPocCycle = 255;
constexpr uint32_t kMaxCpbCount = 32;

void read_scaling_list(BitReader* r, int32_t* list, int size) {
  // Each entry is the previous one plus a delta, modulo 256. Once next reaches 0 no more deltas
  // are read and every remaining entry repeats last. A first delta of -8 gives (8 - 8 + 256) % 256
  // = 0, so every entry is 8.
  int64_t last = 8, next = 8;
  for (int i = 0; i < size; ++i) {
    if (next != 0) next = (last + bitreader_read_se(r) + 256) % 256;
    list[i] = int32_t(next != 0 ? next : last);
    last = list[i];
  }
}

void read_chroma_and_scaling(BitReader* r, H264Sps* sps) {
  sps->chroma_format_idc = int32_t(bitreader_read_ue(r));
  // Only chroma_format_idc 3 carries the separate-colour-plane flag.
  if (sps->chroma_format_idc == 3) sps->separate_colour_plane_flag = int32_t(bitreader_read_bits(r, 1));
  sps->bit_depth_luma_minus8 = int32_t(bitreader_read_ue(r));
  sps->bit_depth_chroma_minus8 = int32_t(bitreader_read_ue(r));
  sps->qpprime_y_zero_transform_bypass_flag = int32_t(bitreader_read_bits(r, 1));
  sps->seq_scaling_matrix_present_flag = int32_t(bitreader_read_bits(r, 1));
  if (!sps->seq_scaling_matrix_present_flag) return;
  for (int i = 0; i < 8; ++i) {
    sps->seq_scaling_list_present_flag[i] = int32_t(bitreader_read_bits(r, 1));
    if (!sps->seq_scaling_list_present_flag[i]) continue;
    // Lists 0 to 5 are 4x4 with 16 entries; lists 6 and 7 are 8x8 with 64.
    if (i < 6)
      read_scaling_list(r, sps->scaling_list_4x4[i], 16);
    else
      read_scaling_list(r, sps->scaling_list_8x8[i - 6], 64);
  }
}

void read_pic_order_count(BitReader* r, H264Sps* sps) {
  sps->log2_max_frame_num_minus4 = int32_t(bitreader_read_ue(r));
  sps->pic_order_cnt_type = int32_t(bitreader_read_ue(r));
  if (sps->pic_order_cnt_type == 0) {
    sps->log2_max_pic_order_cnt_lsb_minus4 = int32_t(bitreader_read_ue(r));
  } else if (sps->pic_order_cnt_type == 1) {
    sps->delta_pic_order_always_zero_flag = int32_t(bitreader_read_bits(r, 1));
    sps->offset_for_non_ref_pic = bitreader_read_se(r);
    sps->offset_for_top_to_bottom_field = bitreader_read_se(r);
    uint32_t count = bitreader_read_ue(r);
    sps->num_ref_frames_in_pic_order_cnt_cycle = int32_t(count);
    // The field keeps the count as read, but the loop reads at most 255 offsets, bounding it
    // within offset_for_ref_frame.
    count = std::min(count, kMaxRefFramesInPocCycle);
    for (uint32_t i = 0; i < count; ++i) sps->offset_for_ref_frame[i] = bitreader_read_se(r);
  }
}

void read_hrd(BitReader* r, H264Hrd* hrd) {
  uint32_t count_minus1 = bitreader_read_ue(r);
  hrd->cpb_cnt_minus1 = int32_t(count_minus1);
  hrd->bit_rate_scale = int32_t(bitreader_read_bits(r, 4));
  hrd->cpb_size_scale = int32_t(bitreader_read_bits(r, 4));
  // Capping before adding 1 stops a count_minus1 of UINT32_MAX from wrapping to 0; it gives 32
  // entries instead, the size of the arrays.
  uint32_t count = std::min(count_minus1, kMaxCpbCount - 1) + 1;
  for (uint32_t i = 0; i < count; ++i) {
    hrd->bit_rate_value_minus1[i] = int32_t(bitreader_read_ue(r));
    hrd->cpb_size_value_minus1[i] = int32_t(bitreader_read_ue(r));
    hrd->cbr_flag[i] = int32_t(bitreader_read_bits(r, 1));
  }
  hrd->initial_cpb_removal_delay_length_minus1 = int32_t(bitreader_read_bits(r, 5));
  hrd->cpb_removal_delay_length_minus1 = int32_t(bitreader_read_bits(r, 5));
  hrd->dpb_output_delay_length_minus1 = int32_t(bitreader_read_bits(r, 5));
  hrd->time_offset_length = int32_t(bitreader_read_bits(r, 5));
}

void read_timing(BitReader* r, H264Vui* vui) {
  vui->num_units_in_tick = int32_t(bitreader_read_bits(r, 32));
  vui->time_scale = int32_t(bitreader_read_bits(r, 32));
  vui->fixed_frame_rate_flag = int32_t(bitreader_read_bits(r, 1));
  // The u(32) fields are reinterpreted as unsigned and widened, so 2 x units cannot overflow. A
  // time_scale of 50 with 1 unit per tick logs fps=25.
  uint64_t units = uint32_t(vui->num_units_in_tick);
  if (units != 0) avrecord_log_info("fps=%d\n", int(uint32_t(vui->time_scale) / (2 * units)));
}

void read_vui(BitReader* r, H264Vui* vui) {
  vui->aspect_ratio_info_present_flag = int32_t(bitreader_read_bits(r, 1));
  if (vui->aspect_ratio_info_present_flag) {
    vui->aspect_ratio_idc = int32_t(bitreader_read_bits(r, 8));
    if (vui->aspect_ratio_idc == 255) {  // Extended_SAR
      vui->sar_width = int32_t(bitreader_read_bits(r, 16));
      vui->sar_height = int32_t(bitreader_read_bits(r, 16));
    }
  }
  vui->overscan_info_present_flag = int32_t(bitreader_read_bits(r, 1));
  if (vui->overscan_info_present_flag) vui->overscan_appropriate_flag = int32_t(bitreader_read_bits(r, 1));
  vui->video_signal_type_present_flag = int32_t(bitreader_read_bits(r, 1));
  if (vui->video_signal_type_present_flag) {
    vui->video_format = int32_t(bitreader_read_bits(r, 3));
    vui->video_full_range_flag = int32_t(bitreader_read_bits(r, 1));
    vui->colour_description_present_flag = int32_t(bitreader_read_bits(r, 1));
    if (vui->colour_description_present_flag) {
      vui->colour_primaries = int32_t(bitreader_read_bits(r, 8));
      vui->transfer_characteristics = int32_t(bitreader_read_bits(r, 8));
      vui->matrix_coefficients = int32_t(bitreader_read_bits(r, 8));
    }
  }
  vui->chroma_loc_info_present_flag = int32_t(bitreader_read_bits(r, 1));
  if (vui->chroma_loc_info_present_flag) {
    vui->chroma_sample_loc_type_top_field = int32_t(bitreader_read_ue(r));
    vui->chroma_sample_loc_type_bottom_field = int32_t(bitreader_read_ue(r));
  }
  vui->timing_info_present_flag = int32_t(bitreader_read_bits(r, 1));
  if (vui->timing_info_present_flag) read_timing(r, vui);
  vui->nal_hrd_parameters_present_flag = int32_t(bitreader_read_bits(r, 1));
  // Both HRD sets must be consumed in syntax order even though they share one record, or every
  // later field would be read from the wrong bits.
  if (vui->nal_hrd_parameters_present_flag) read_hrd(r, &vui->hrd);
  vui->vcl_hrd_parameters_present_flag = int32_t(bitreader_read_bits(r, 1));
  if (vui->vcl_hrd_parameters_present_flag) read_hrd(r, &vui->hrd);
  // The low-delay flag is in the stream only when either HRD set is.
  if (vui->nal_hrd_parameters_present_flag || vui->vcl_hrd_parameters_present_flag)
    vui->low_delay_hrd_flag = int32_t(bitreader_read_bits(r, 1));
  vui->pic_struct_present_flag = int32_t(bitreader_read_bits(r, 1));
  vui->bitstream_restriction_flag = int32_t(bitreader_read_bits(r, 1));
  if (vui->bitstream_restriction_flag) {
    vui->motion_vectors_over_pic_boundaries_flag = int32_t(bitreader_read_bits(r, 1));
    vui->max_bytes_per_pic_denom = int32_t(bitreader_read_ue(r));
    vui->max_bits_per_mb_denom = int32_t(bitreader_read_ue(r));
    vui->log2_max_mv_length_horizontal = int32_t(bitreader_read_ue(r));
    vui->log2_max_mv_length_vertical = int32_t(bitreader_read_ue(r));
    vui->max_num_reorder_frames = int32_t(bitreader_read_ue(r));
    vui->max_dec_frame_buffering = int32_t(bitreader_read_ue(r));
  }
}

// Only these four profile values carry the chroma, bit depth and scaling fields.
bool has_high_profile_fields(int32_t profile_idc) {
  return profile_idc == 100 || profile_idc == 110 || profile_idc == 122 || profile_idc == 144;
}

// Fields are read strictly in syntax order. Past the end every read yields 0 (an all-zero ue
// decodes as 0), so a truncated unit sets the remaining read fields to zero rather than failing.
void read_sps(BitReader* r, H264Sps* sps) {
  sps->profile_idc = int32_t(bitreader_read_byte(r));
  sps->constraint_set0_flag = int32_t(bitreader_read_bits(r, 1));
  sps->constraint_set1_flag = int32_t(bitreader_read_bits(r, 1));
  sps->constraint_set2_flag = int32_t(bitreader_read_bits(r, 1));
  sps->constraint_set3_flag = int32_t(bitreader_read_bits(r, 1));
  sps->reserved_zero_4bits = int32_t(bitreader_read_bits(r, 4));
  sps->level_idc = int32_t(bitreader_read_byte(r));
  sps->seq_parameter_set_id = int32_t(bitreader_read_ue(r));
  if (has_high_profile_fields(sps->profile_idc)) read_chroma_and_scaling(r, sps);
  read_pic_order_count(r, sps);
  sps->max_num_ref_frames = int32_t(bitreader_read_ue(r));
  sps->gaps_in_frame_num_value_allowed_flag = int32_t(bitreader_read_bits(r, 1));
  sps->pic_width_in_mbs_minus1 = int32_t(bitreader_read_ue(r));
  sps->pic_height_in_map_units_minus1 = int32_t(bitreader_read_ue(r));
  sps->frame_mbs_only_flag = int32_t(bitreader_read_bits(r, 1));
  if (!sps->frame_mbs_only_flag) sps->mb_adaptive_frame_field_flag = int32_t(bitreader_read_bits(r, 1));
  sps->direct_8x8_inference_flag = int32_t(bitreader_read_bits(r, 1));
  sps->frame_cropping_flag = int32_t(bitreader_read_bits(r, 1));
  if (sps->frame_cropping_flag) {
    sps->frame_crop_left_offset = int32_t(bitreader_read_ue(r));
    sps->frame_crop_right_offset = int32_t(bitreader_read_ue(r));
    sps->frame_crop_top_offset = int32_t(bitreader_read_ue(r));
    sps->frame_crop_bottom_offset = int32_t(bitreader_read_ue(r));
  }
  sps->vui_parameters_present_flag = int32_t(bitreader_read_bits(r, 1));
  if (sps->vui_parameters_present_flag) read_vui(r, &sps->vui);
  bitreader_byte_align(r);
}

// Position of the next 00 00 00 01 at or after `from` that has at least the
// NAL header byte behind it, or `length` when there is none.
int find_start_code(const uint8_t* data, int length, int from) {
  // i + 4 < length guarantees that the NAL header byte at i + 4 exists. For 00 00 00 01 67 with
  // length 5, i = 0 passes.
  for (int i = from; i + 4 < length; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) return i;
  return length;
}

// Where the unit that starts at `unit` ends: at the next four-byte start
// code (the NAL header byte does not matter there) or at the end of data.
int find_unit_end(const uint8_t* data, int length, int unit) {
  for (int i = unit; i + 4 <= length; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) return i;
  return length;
}

void print_rbsp(const uint8_t* rbsp, int length) {
  printf("%s: ", "spspps");
  for (int i = 0; i < length; ++i) printf("%02x ", rbsp[i]);
  printf("\n");
}

constexpr int kNalTypeSps = 7;

}  // namespace

// zeros counts the zero bytes copied in a row. A 03 after two or more is dropped and resets the
// count, so 00 00 03 01 becomes 00 00 01, and in 00 00 03 03 the second 03 is kept.
int h264_unescape_rbsp(const uint8_t* data, int length, uint8_t* out) {
  int written = 0, zeros = 0;
  for (int i = 0; i < length; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out[written++] = data[i];
  }
  return written;
}

int h264_parse_sps(H264Sps* sps, const uint8_t* data, int length) {
  if (!sps || !data || length <= 0) return -1;
  // find_start_code only returns positions with a byte behind the start code, so data[header] is
  // in range.
  for (int code = find_start_code(data, length, 0); code < length;) {
    int header = code + 4;
    int end = find_unit_end(data, length, header);
    if ((data[header] & 0x1f) == kNalTypeSps) {
      // The payload excludes the NAL header byte. When another start code follows at once, the
      // payload can be 0 or less; at least one byte is still allocated and unescaping then writes
      // nothing.
      int payload = end - header - 1;
      auto* rbsp = static_cast<uint8_t*>(alloc_zeroed(size_t(std::max(payload, 1))));
      if (!rbsp) return -1;
      // Unescaping never lengthens the data, so payload bytes of scratch are enough.
      int rbsp_length = h264_unescape_rbsp(data + header + 1, payload, rbsp);
      print_rbsp(rbsp, rbsp_length);
      // A reader on the stack over the scratch buffer, positioned at its first bit. The buffer can
      // be freed once read_sps returns because nothing keeps a pointer into it.
      BitReader reader{rbsp, rbsp, rbsp + rbsp_length, 8};
      read_sps(&reader, sps);
      free(rbsp);
      return 0;
    }
    // Units of other types are skipped, and the search resumes where that unit ended.
    code = find_start_code(data, length, end);
  }
  return -1;
}
