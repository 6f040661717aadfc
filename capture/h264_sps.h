// The H.264 sequence parameter set of a stored stream: picture size and frame
// timing, which the AVI writer needs before it writes its headers. The first
// SPS behind a four-byte start code in Annex B data is unescaped and parsed
// field by field in the order of the H.264 SPS, VUI and HRD syntax.
#pragma once
#include <cstddef>
#include <cstdint>

// One set of HRD parameters. NAL and VCL HRD are read into the same record,
// so the later one wins. The arrays hold at most 32 entries (cpb_cnt_minus1
// is at most 31 in a valid stream).
struct H264Hrd {
  int32_t cpb_cnt_minus1;
  int32_t bit_rate_scale;
  int32_t cpb_size_scale;
  int32_t bit_rate_value_minus1[32];
  int32_t cpb_size_value_minus1[32];
  int32_t cbr_flag[32];
  int32_t initial_cpb_removal_delay_length_minus1;
  int32_t cpb_removal_delay_length_minus1;
  int32_t dpb_output_delay_length_minus1;
  int32_t time_offset_length;
};

struct H264Vui {
  int32_t aspect_ratio_info_present_flag;
  int32_t aspect_ratio_idc;
  int32_t sar_width;
  int32_t sar_height;
  int32_t overscan_info_present_flag;
  int32_t overscan_appropriate_flag;
  int32_t video_signal_type_present_flag;
  int32_t video_format;
  int32_t video_full_range_flag;
  int32_t colour_description_present_flag;
  int32_t colour_primaries;
  int32_t transfer_characteristics;
  int32_t matrix_coefficients;
  int32_t chroma_loc_info_present_flag;
  int32_t chroma_sample_loc_type_top_field;
  int32_t chroma_sample_loc_type_bottom_field;
  int32_t timing_info_present_flag;
  int32_t num_units_in_tick;  // u(32): read as uint32_t when used
  int32_t time_scale;         // u(32): read as uint32_t when used
  int32_t fixed_frame_rate_flag;
  int32_t nal_hrd_parameters_present_flag;
  int32_t vcl_hrd_parameters_present_flag;
  int32_t low_delay_hrd_flag;
  int32_t pic_struct_present_flag;
  int32_t bitstream_restriction_flag;
  int32_t motion_vectors_over_pic_boundaries_flag;
  int32_t max_bytes_per_pic_denom;
  int32_t max_bits_per_mb_denom;
  int32_t log2_max_mv_length_horizontal;
  int32_t log2_max_mv_length_vertical;
  int32_t max_num_reorder_frames;
  int32_t max_dec_frame_buffering;
  H264Hrd hrd;
};

// Elements the stream does not carry keep what the caller's record held, so
// callers zero it first. Counts are stored as read; the arrays they index
// hold at most 256 (offset_for_ref_frame) and 32 (HRD) entries.
struct H264Sps {
  int32_t profile_idc;
  int32_t constraint_set0_flag;
  int32_t constraint_set1_flag;
  int32_t constraint_set2_flag;
  int32_t constraint_set3_flag;
  int32_t reserved_zero_4bits;
  int32_t level_idc;
  int32_t seq_parameter_set_id;

  int32_t chroma_format_idc;
  int32_t separate_colour_plane_flag;
  int32_t bit_depth_luma_minus8;
  int32_t bit_depth_chroma_minus8;
  int32_t qpprime_y_zero_transform_bypass_flag;
  int32_t seq_scaling_matrix_present_flag;
  int32_t seq_scaling_list_present_flag[8];
  int32_t scaling_list_4x4[6][16];
  int32_t scaling_list_8x8[2][64];

  int32_t log2_max_frame_num_minus4;
  int32_t pic_order_cnt_type;
  int32_t log2_max_pic_order_cnt_lsb_minus4;
  int32_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  int32_t num_ref_frames_in_pic_order_cnt_cycle;
  int32_t offset_for_ref_frame[256];

  int32_t max_num_ref_frames;
  int32_t gaps_in_frame_num_value_allowed_flag;
  int32_t pic_width_in_mbs_minus1;
  int32_t pic_height_in_map_units_minus1;
  int32_t frame_mbs_only_flag;
  int32_t mb_adaptive_frame_field_flag;
  int32_t direct_8x8_inference_flag;
  int32_t frame_cropping_flag;
  int32_t frame_crop_left_offset;
  int32_t frame_crop_right_offset;
  int32_t frame_crop_top_offset;
  int32_t frame_crop_bottom_offset;
  int32_t vui_parameters_present_flag;

  H264Vui vui;
};

// 0 when an SPS was found and parsed into `sps`, -1 when the data holds none
// (only four-byte start codes 00 00 00 01 are recognised). Logs the frame
// rate the timing information gives through the "info" logger.
int h264_parse_sps(H264Sps* sps, const uint8_t* data, int length);

// Copies a NAL unit payload with its emulation-prevention bytes removed
// (00 00 03 becomes 00 00). `out` has room for `length` bytes; returns the
// number of bytes written.
int h264_unescape_rbsp(const uint8_t* data, int length, uint8_t* out);

// MSB-first bit reader with Exp-Golomb decoding. Reading past the end gives
// zero bits and does not move, so a truncated unit parses as zeros.
struct BitReader {
  const uint8_t* start;
  const uint8_t* current;
  const uint8_t* end;  // one past the last byte
  int bits_left;       // in the current byte, 8 down to 1
};

BitReader* bitreader_create(const uint8_t* data, size_t length);
void bitreader_free(BitReader* reader);
void bitreader_init(BitReader* reader);
bool bitreader_at_end(const BitReader* reader);
// n bits (0 to 32), the first read as the most significant.
uint32_t bitreader_read_bits(BitReader* reader, int n);
uint32_t bitreader_read_byte(BitReader* reader);
// ue(v); a code longer than the 32-bit range (32 leading zeros) saturates.
uint32_t bitreader_read_ue(BitReader* reader);
// se(v), saturated to the int32_t range.
int32_t bitreader_read_se(BitReader* reader);
void bitreader_byte_align(BitReader* reader);

// Allocation helpers shared with the AVI writer.
void* alloc_zeroed(size_t size);
// 0 and a x b in *product, or -22 when the product does not fit 32 bits.
int size_mult_checked(size_t a, size_t b, size_t* product);
// Resizes `block` to count x size bytes (at least 1). On overflow or failure
// the old block is freed and null returned, so callers never keep a stale
// pointer.
void* realloc_array(void* block, size_t count, size_t size);
// Frees *pointer_address and sets it to null.
void free_and_clear(void* pointer_address);
