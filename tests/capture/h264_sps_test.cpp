/*
 * Checks the H.264 sequence-parameter-set parser and its bit reader against hand-worked values,
 * libx264 output and FFmpeg's trace_headers bitstream filter. Each parse runs on an exact-size
 * heap copy into a zeroed H264Sps, so any element the stream never reaches stays zero and can be
 * compared as zero. named_fields flattens the record into FFmpeg's element names, and
 * trace_headers_sps turns ffmpeg's log for the first SPS into a map of the same kind;
 * expect_matches_trace compares the two name by name. Streams come either from libx264 through
 * key_frame_file or from SpsWriter, which writes the syntax elements bit by bit and wraps them in
 * a NAL unit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture/h264_sps.h"
#include "platform/base/avrecord_log.h"
#include "platform/base/process.h"
#include "tests/capture/h264_sps_writer.h"
#include "tests/capture/h264_sps_x264.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

// The head of a key frame from Debian's libx264 (build 164, baseline,
// ultrafast, zerolatency, 640x480 at 15 fps): SPS and PPS behind four-byte
// start codes, then the IDR slice behind a three-byte one (cut short). The
// SPS carries two emulation-prevention bytes.
const char kX264KeyFrame[] =
    "00 00 00 01 67 42 c0 16 da 02 80 f6 c0 44 00 00 03 00 04 00 00 03 00 7a 3c 58 ba 80"
    "00 00 00 01 68 ce 0f c8"
    "00 00 01 65 88 84 3a 26 28 00 09 02 c9 c9 c9 c9 c4 62 80 00 88 f4 70 00 10 3d 8e 00";

// Every parse starts from an all-zero record; tests that expect unread fields to be zero depend on
// this.
std::unique_ptr<H264Sps> zeroed_sps() { return std::make_unique<H264Sps>(); }

// Exact-size heap copies, so that AddressSanitizer sees any read past the end.
std::unique_ptr<uint8_t[]> exact_copy(const std::vector<uint8_t>& bytes) {
  auto copy = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return copy;
}

int parse(H264Sps* sps, const std::vector<uint8_t>& bytes) {
  auto copy = exact_copy(bytes);
  // The parser gets the copy rather than the vector's buffer, whose capacity may extend past its
  // size and hide an overread.
  return h264_parse_sps(sps, copy.get(), int(bytes.size()));
}

// Every element of the record under the name FFmpeg's trace_headers gives it.
std::map<std::string, int64_t> named_fields(const H264Sps& s) {
  std::map<std::string, int64_t> f;
  f["profile_idc"] = s.profile_idc;
  f["constraint_set0_flag"] = s.constraint_set0_flag;
  f["constraint_set1_flag"] = s.constraint_set1_flag;
  f["constraint_set2_flag"] = s.constraint_set2_flag;
  f["constraint_set3_flag"] = s.constraint_set3_flag;
  f["reserved_zero_4bits"] = s.reserved_zero_4bits;
  f["level_idc"] = s.level_idc;
  f["seq_parameter_set_id"] = s.seq_parameter_set_id;
  f["chroma_format_idc"] = s.chroma_format_idc;
  f["separate_colour_plane_flag"] = s.separate_colour_plane_flag;
  f["bit_depth_luma_minus8"] = s.bit_depth_luma_minus8;
  f["bit_depth_chroma_minus8"] = s.bit_depth_chroma_minus8;
  f["qpprime_y_zero_transform_bypass_flag"] = s.qpprime_y_zero_transform_bypass_flag;
  f["seq_scaling_matrix_present_flag"] = s.seq_scaling_matrix_present_flag;
  // All eight flags are entered whether or not a list was sent, so each flag the trace prints has
  // a field to compare against.
  for (int i = 0; i < 8; ++i)
    f["seq_scaling_list_present_flag[" + std::to_string(i) + "]"] = s.seq_scaling_list_present_flag[i];
  f["log2_max_frame_num_minus4"] = s.log2_max_frame_num_minus4;
  f["pic_order_cnt_type"] = s.pic_order_cnt_type;
  f["log2_max_pic_order_cnt_lsb_minus4"] = s.log2_max_pic_order_cnt_lsb_minus4;
  f["delta_pic_order_always_zero_flag"] = s.delta_pic_order_always_zero_flag;
  f["offset_for_non_ref_pic"] = s.offset_for_non_ref_pic;
  f["offset_for_top_to_bottom_field"] = s.offset_for_top_to_bottom_field;
  f["num_ref_frames_in_pic_order_cnt_cycle"] = s.num_ref_frames_in_pic_order_cnt_cycle;
  // All 256 slots are named, but only the slots ffmpeg prints are compared, because
  // expect_matches_trace walks ffmpeg's names.
  for (int i = 0; i < 256; ++i) f["offset_for_ref_frame[" + std::to_string(i) + "]"] = s.offset_for_ref_frame[i];
  f["max_num_ref_frames"] = s.max_num_ref_frames;
  // FFmpeg's name drops the "_value" that the record's field carries.
  f["gaps_in_frame_num_allowed_flag"] = s.gaps_in_frame_num_value_allowed_flag;
  f["pic_width_in_mbs_minus1"] = s.pic_width_in_mbs_minus1;
  f["pic_height_in_map_units_minus1"] = s.pic_height_in_map_units_minus1;
  f["frame_mbs_only_flag"] = s.frame_mbs_only_flag;
  f["mb_adaptive_frame_field_flag"] = s.mb_adaptive_frame_field_flag;
  f["direct_8x8_inference_flag"] = s.direct_8x8_inference_flag;
  f["frame_cropping_flag"] = s.frame_cropping_flag;
  f["frame_crop_left_offset"] = s.frame_crop_left_offset;
  f["frame_crop_right_offset"] = s.frame_crop_right_offset;
  f["frame_crop_top_offset"] = s.frame_crop_top_offset;
  f["frame_crop_bottom_offset"] = s.frame_crop_bottom_offset;
  f["vui_parameters_present_flag"] = s.vui_parameters_present_flag;
  const H264Vui& v = s.vui;
  f["aspect_ratio_info_present_flag"] = v.aspect_ratio_info_present_flag;
  f["aspect_ratio_idc"] = v.aspect_ratio_idc;
  f["sar_width"] = v.sar_width;
  f["sar_height"] = v.sar_height;
  f["overscan_info_present_flag"] = v.overscan_info_present_flag;
  f["overscan_appropriate_flag"] = v.overscan_appropriate_flag;
  f["video_signal_type_present_flag"] = v.video_signal_type_present_flag;
  f["video_format"] = v.video_format;
  f["video_full_range_flag"] = v.video_full_range_flag;
  f["colour_description_present_flag"] = v.colour_description_present_flag;
  f["colour_primaries"] = v.colour_primaries;
  f["transfer_characteristics"] = v.transfer_characteristics;
  f["matrix_coefficients"] = v.matrix_coefficients;
  f["chroma_loc_info_present_flag"] = v.chroma_loc_info_present_flag;
  f["chroma_sample_loc_type_top_field"] = v.chroma_sample_loc_type_top_field;
  f["chroma_sample_loc_type_bottom_field"] = v.chroma_sample_loc_type_bottom_field;
  f["timing_info_present_flag"] = v.timing_info_present_flag;
  // The cast to uint32_t keeps a 32-bit value with its top bit set positive in the int64 map, so
  // it is not sign-extended into a negative number.
  f["num_units_in_tick"] = uint32_t(v.num_units_in_tick);
  f["time_scale"] = uint32_t(v.time_scale);
  f["fixed_frame_rate_flag"] = v.fixed_frame_rate_flag;
  f["nal_hrd_parameters_present_flag"] = v.nal_hrd_parameters_present_flag;
  f["vcl_hrd_parameters_present_flag"] = v.vcl_hrd_parameters_present_flag;
  f["low_delay_hrd_flag"] = v.low_delay_hrd_flag;
  f["pic_struct_present_flag"] = v.pic_struct_present_flag;
  f["bitstream_restriction_flag"] = v.bitstream_restriction_flag;
  f["motion_vectors_over_pic_boundaries_flag"] = v.motion_vectors_over_pic_boundaries_flag;
  f["max_bytes_per_pic_denom"] = v.max_bytes_per_pic_denom;
  f["max_bits_per_mb_denom"] = v.max_bits_per_mb_denom;
  f["log2_max_mv_length_horizontal"] = v.log2_max_mv_length_horizontal;
  f["log2_max_mv_length_vertical"] = v.log2_max_mv_length_vertical;
  f["max_num_reorder_frames"] = v.max_num_reorder_frames;
  f["max_dec_frame_buffering"] = v.max_dec_frame_buffering;
  const H264Hrd& h = v.hrd;
  f["cpb_cnt_minus1"] = h.cpb_cnt_minus1;
  f["bit_rate_scale"] = h.bit_rate_scale;
  f["cpb_size_scale"] = h.cpb_size_scale;
  // Each of the 32 slots in every HRD array is named, so any cpb index that the trace prints finds
  // a field.
  for (int i = 0; i < 32; ++i) {
    f["bit_rate_value_minus1[" + std::to_string(i) + "]"] = h.bit_rate_value_minus1[i];
    f["cpb_size_value_minus1[" + std::to_string(i) + "]"] = h.cpb_size_value_minus1[i];
    f["cbr_flag[" + std::to_string(i) + "]"] = h.cbr_flag[i];
  }
  f["initial_cpb_removal_delay_length_minus1"] = h.initial_cpb_removal_delay_length_minus1;
  f["cpb_removal_delay_length_minus1"] = h.cpb_removal_delay_length_minus1;
  f["dpb_output_delay_length_minus1"] = h.dpb_output_delay_length_minus1;
  f["time_offset_length"] = h.time_offset_length;
  return f;
}

// The elements of the first SPS as `ffmpeg -bsf:v trace_headers` prints
// them. A name met twice (NAL, then VCL HRD) keeps the later value, as the
// record does. Parameter sets without a picture make ffmpeg fail after it
// has traced them, so only the trace counts.
std::map<std::string, int64_t> trace_headers_sps(const std::string& h264_file) {
  std::string log;
  // A single frame is copied through the trace_headers filter into the null muxer, and the filter
  // logs each header element it parses into the log string.
  int rc = platform::run_program("ffmpeg", {"-hide_banner", "-f", "h264", "-i", h264_file, "-c", "copy",
                                            "-frames:v", "1", "-bsf:v", "trace_headers", "-f", "null", "-"},
                                 60000, &log);
  // Any non-negative status passes, because ffmpeg may exit with an error after it has traced the
  // parameter sets; only the trace is used.
  EXPECT_GE(rc, 0) << log;
  std::map<std::string, int64_t> fields;
  std::istringstream lines(log);
  std::string line;
  bool in_sps = false;
  while (std::getline(lines, line)) {
    if (!in_sps) {
      // Lines are skipped until one names the Sequence Parameter Set. That header line itself is
      // not parsed as an element.
      in_sps = line.find("Sequence Parameter Set") != std::string::npos;
      continue;
    }
    // "[trace_headers @ 0x...] <bit position> <name> <bits> = <value>"
    size_t tag_end = line.find("] ");
    // The first line without a log tag ends the SPS block.
    if (tag_end == std::string::npos) break;
    std::istringstream parts(line.substr(tag_end + 2));
    std::string position, name, bits, equals;
    int64_t value = 0;
    // A line must read as position, name, bit string, "=", value: for example "24 profile_idc
    // 01000010 = 66" enters profile_idc as 66. Any other line, such as the next unit's header,
    // ends the block, so only the first SPS is read.
    if (!(parts >> position >> name >> bits >> equals >> value) || equals != "=" ||
        position.find_first_not_of("0123456789") != std::string::npos ||
        bits.find_first_not_of("01") != std::string::npos)
      break;
    // When a name repeats, the later value overwrites the earlier one.
    fields[name] = value;
  }
  // An empty map means the log held no SPS block, or held one in a layout this parser does not
  // read.
  EXPECT_FALSE(fields.empty()) << log;
  // FFmpeg names the last four bits of the constraint byte one by one.
  fields["reserved_zero_4bits"] =
      fields["constraint_set4_flag"] << 3 | fields["constraint_set5_flag"] << 2 | fields["reserved_zero_2bits"];
  // The three constraint parts were folded into reserved_zero_4bits just above: set4=1, set5=0 and
  // reserved_zero_2bits=0 give 8. They, the NAL header bits and the trailing bits have no field in
  // the record, so they are removed, and every name that remains must match a field.
  for (const char* not_in_record : {"forbidden_zero_bit", "nal_ref_idc", "nal_unit_type", "constraint_set4_flag",
                                    "constraint_set5_flag", "reserved_zero_2bits", "rbsp_stop_one_bit",
                                    "rbsp_alignment_zero_bit"})
    fields.erase(not_in_record);
  // Scaling lists appear as their deltas; the tests check the lists.
  for (auto it = fields.begin(); it != fields.end();)
    it = it->first.rfind("delta_scale[", 0) == 0 ? fields.erase(it) : std::next(it);
  return fields;
}

void expect_matches_trace(const std::vector<uint8_t>& stream, const std::string& file, const std::string& what) {
  auto sps = zeroed_sps();
  // This ASSERT returns only from the helper, so the calling test goes on to its next stream.
  ASSERT_EQ(parse(sps.get(), stream), 0) << what;
  std::map<std::string, int64_t> ours = named_fields(*sps);
  // The comparison walks ffmpeg's names, so an element missing from the trace is never compared.
  std::map<std::string, int64_t> theirs = trace_headers_sps(file);
  for (const auto& [name, value] : theirs) {
    auto it = ours.find(name);
    if (it == ours.end()) {
      // A traced name with no field in the record fails the test instead of being skipped.
      ADD_FAILURE() << what << ": no field for " << name;
      continue;
    }
    EXPECT_EQ(it->second, value) << what << ": " << name;
  }
}

// One key frame of libx264 in a file of its own, for ffmpeg to trace.
std::vector<uint8_t> key_frame_file(const TempDir& dir, const std::string& name, const X264Settings& settings,
                                    std::string* path) {
  // Exactly one frame is requested and expected.
  std::vector<std::vector<uint8_t>> frames = encode_with_libx264(settings, 1);
  EXPECT_EQ(frames.size(), 1u) << name;
  // With no frame, the path stays unset and an empty vector is returned; expect_matches_trace then
  // fails that stream, because an empty parse returns -1.
  if (frames.empty()) return {};
  *path = dir.file(name + ".h264");
  write_file(*path, frames[0]);
  return frames[0];
}

}  // namespace

// Worked example: "00100" has two leading zeros, so two more bits follow, and the value is
// 2^2-1+0=3. For se, an odd ue k maps to (k+1)/2 and an even k to -k/2, so 3 gives 2 and 4 gives
// -2.
TEST(H264BitReader, ExpGolombCodes) {
  struct Case {
    std::vector<uint8_t> bytes;
    int64_t ue, se;
  } cases[] = {
      {{0x80}, 0, 0},   // 1
      {{0x40}, 1, 1},   // 010
      {{0x60}, 2, -1},  // 011
      {{0x20}, 3, 2},   // 00100
      {{0x28}, 4, -2},  // 00101
      {{0x00, 0x01, 0x00, 0x00}, 32767, 16384},  // 15 leading zeros
  };
  // The last case has fifteen leading zeros and fifteen zero suffix bits, giving 2^15-1=32767 and,
  // as se, (32767+1)/2=16384.
  for (const Case& c : cases) {
    auto copy = exact_copy(c.bytes);
    BitReader* r = bitreader_create(copy.get(), c.bytes.size());
    EXPECT_EQ(bitreader_read_ue(r), c.ue);
    // bitreader_init rewinds to the first bit, so the same bits are read again, this time as se.
    bitreader_init(r);
    EXPECT_EQ(bitreader_read_se(r), c.se);
    bitreader_free(r);
  }
}

TEST(H264BitReader, ReadsZerosAtTheEndAndSaturatesOverlongCodes) {
  std::vector<uint8_t> bytes = {0xA5, 0x0F};
  auto copy = exact_copy(bytes);
  // The reader is built directly over the two copied bytes, with eight bits left in the current
  // byte.
  BitReader r{copy.get(), copy.get(), copy.get() + 2, 8};
  // 0xA5 is 10100101, so its first three bits are 101.
  EXPECT_EQ(bitreader_read_bits(&r, 3), 0b101u);
  // Byte alignment skips the remaining five bits of the first byte.
  bitreader_byte_align(&r);
  EXPECT_EQ(bitreader_read_byte(&r), 0x0Fu);
  EXPECT_TRUE(bitreader_at_end(&r));
  // Reads past the end give zero bits, and current stays at the end instead of moving past it.
  EXPECT_EQ(bitreader_read_bits(&r, 32), 0u);
  EXPECT_EQ(bitreader_read_ue(&r), 0u);
  EXPECT_EQ(r.current, copy.get() + 2);

  // 32 zeros, a one and 32 more bits: a value past 32 bits (and a shift that
  // would overflow a 32-bit type) must saturate.
  std::vector<uint8_t> overlong = {0, 0, 0, 0, 0xC0, 0, 0, 0, 0};
  auto long_copy = exact_copy(overlong);
  // Four zero bytes give 32 leading zeros. The first bit of 0xC0 is the marker and its second bit
  // is the top bit of the 32-bit suffix, so the code is 65 bits long.
  BitReader l{long_copy.get(), long_copy.get(), long_copy.get() + overlong.size(), 8};
  // The value would be 2^32-1 plus a suffix of 2^31, which does not fit in 32 bits, so it
  // saturates.
  EXPECT_EQ(bitreader_read_ue(&l), UINT32_MAX);
  // 65 bits are eight whole bytes plus one bit, which leaves seven bits in the ninth byte.
  EXPECT_EQ(l.current, long_copy.get() + 8) << "the whole code is consumed";
  EXPECT_EQ(l.bits_left, 7);
  bitreader_init(&l);
  EXPECT_EQ(bitreader_read_se(&l), INT32_MAX);
  bitreader_init(&l);
  // Read raw after a rewind, the bits show the layout: 32 zeros, then the marker 1.
  EXPECT_EQ(bitreader_read_bits(&l, 32), 0u);
  EXPECT_EQ(bitreader_read_bits(&l, 1), 1u);
}

TEST(H264Sps, RemovesEmulationPreventionBytes) {
  struct Case {
    std::string escaped, plain;
  } cases[] = {
      {"00 00 03 01", "00 00 01"},
      {"00 00 03 00 03", "00 00 00 03"},
      {"00 00 03 03", "00 00 03"},
      {"00 00 03 00 00 03 00", "00 00 00 00 00"},
      {"00 03 00 00", "00 03 00 00"},
  };
  // A 03 is dropped only when two zero bytes come right before it. "00 00 03 03" keeps its second
  // 03; "00 00 03 00 00 03 00" loses both 03 bytes, leaving five zeros; "00 03 00 00" has only one
  // zero before its 03 and stays whole.
  for (const Case& c : cases) {
    std::vector<uint8_t> in = from_hex(c.escaped);
    std::vector<uint8_t> out(in.size());
    // The output buffer is sized to the input and then cut to the length that is returned.
    out.resize(size_t(h264_unescape_rbsp(in.data(), int(in.size()), out.data())));
    EXPECT_EQ(out, from_hex(c.plain)) << c.escaped;
  }
}

// Expected values from `ffmpeg -bsf:v trace_headers` on the same bytes.
TEST(H264Sps, X264BaselineKeyFrame) {
  TempDir dir;
  std::string log_path = dir.file("avrecord.log");
  // The log is opened around the parse so that it captures the fps line checked at the end. It is
  // closed before the result is asserted, so a failing parse does not leave it open.
  ASSERT_EQ(avrecord_log_open(log_path.c_str()), 0);
  auto sps = zeroed_sps();
  int result = parse(sps.get(), from_hex(kX264KeyFrame));
  avrecord_log_close();
  ASSERT_EQ(result, 0);

  // Any field not listed here must be zero. Width is (39+1)*16=640 and height (29+1)*16=480, since
  // frame_mbs_only_flag is 1.
  std::map<std::string, int64_t> expected = {
      {"profile_idc", 66},
      {"constraint_set0_flag", 1},
      {"constraint_set1_flag", 1},
      {"level_idc", 22},
      {"log2_max_frame_num_minus4", 0},
      {"pic_order_cnt_type", 2},
      {"max_num_ref_frames", 1},
      {"pic_width_in_mbs_minus1", 39},
      {"pic_height_in_map_units_minus1", 29},
      {"frame_mbs_only_flag", 1},
      {"direct_8x8_inference_flag", 1},
      {"vui_parameters_present_flag", 1},
      {"aspect_ratio_info_present_flag", 1},
      {"aspect_ratio_idc", 1},
      {"timing_info_present_flag", 1},
      {"num_units_in_tick", 1},
      {"time_scale", 30},
      {"fixed_frame_rate_flag", 1},
      {"bitstream_restriction_flag", 1},
      {"motion_vectors_over_pic_boundaries_flag", 1},
      {"log2_max_mv_length_horizontal", 10},
      {"log2_max_mv_length_vertical", 10},
      {"max_dec_frame_buffering", 1},
  };
  for (const auto& [name, value] : named_fields(*sps)) {
    auto it = expected.find(name);
    EXPECT_EQ(value, it == expected.end() ? 0 : it->second) << name;
  }
  std::vector<uint8_t> log = read_file(log_path);
  // The value 15 follows from time_scale 30 divided by twice num_units_in_tick 1.
  EXPECT_NE(std::string(log.begin(), log.end()).find("info:fps=15\n"), std::string::npos);
}

TEST(H264Sps, FindsOnlyUnitsBehindFourByteStartCodes) {
  std::vector<uint8_t> key = from_hex(kX264KeyFrame);
  // These first 28 bytes are the four-byte start code and the SPS unit.
  std::vector<uint8_t> sps_unit(key.begin(), key.begin() + 28);
  auto sps = zeroed_sps();

  // Dropping the first zero leaves a three-byte start code, which the search does not accept, so
  // no SPS is found.
  std::vector<uint8_t> short_code(sps_unit.begin() + 1, sps_unit.end());  // 00 00 01 67 ...
  EXPECT_EQ(parse(sps.get(), short_code), -1);

  // A unit of type 9 before the SPS is passed over, and the SPS after it still parses.
  std::vector<uint8_t> after_aud = from_hex("00 00 00 01 09 10");
  after_aud.insert(after_aud.end(), sps_unit.begin(), sps_unit.end());
  ASSERT_EQ(parse(sps.get(), after_aud), 0);
  EXPECT_EQ(sps->pic_width_in_mbs_minus1, 39);

  // A PPS and a slice alone contain no SPS unit.
  std::vector<uint8_t> pps_and_slice(key.begin() + 28, key.end());
  EXPECT_EQ(parse(sps.get(), pps_and_slice), -1);

  // A start code in the last four bytes leaves no unit header after it.
  EXPECT_EQ(parse(sps.get(), from_hex("65 00 00 00 01")), -1) << "a start code in the last bytes";
  EXPECT_EQ(parse(sps.get(), from_hex("00 00 00 01")), -1);
  EXPECT_EQ(parse(sps.get(), {}), -1);
  // A null buffer is refused even when a length is given.
  EXPECT_EQ(h264_parse_sps(sps.get(), nullptr, 10), -1);
}

TEST(H264Sps, TruncatedUnitsParseAsZeros) {
  auto sps = zeroed_sps();
  // The stream ends after profile, constraint byte and level, so everything after them reads as
  // zero bits.
  ASSERT_EQ(parse(sps.get(), from_hex("00 00 00 01 67 42 c0 16")), 0) << "cut after level_idc";
  EXPECT_EQ(sps->profile_idc, 66);
  EXPECT_EQ(sps->level_idc, 22);
  for (const auto& [name, value] : named_fields(*sps)) {
    // The constraint flags are skipped because the constraint byte was sent.
    if (name != "profile_idc" && name != "level_idc" && name.rfind("constraint_set", 0) != 0) {
      EXPECT_EQ(value, 0) << name;
    }
  }

  auto empty = zeroed_sps();
  EXPECT_EQ(parse(empty.get(), from_hex("00 00 00 01 67")), 0) << "an SPS header without payload";
  EXPECT_EQ(empty->profile_idc, 0);
  std::vector<uint8_t> key = from_hex(kX264KeyFrame);
  // Each cut, from just past the unit header to just before the end of the SPS unit, sits at the
  // end of its own exact-size copy and must still parse.
  for (size_t cut = 5; cut < 28; ++cut) {
    auto part = zeroed_sps();
    EXPECT_EQ(parse(part.get(), std::vector<uint8_t>(key.begin(), key.begin() + long(cut))), 0) << cut;
  }
}

// Counts beyond the standard's limits stop at the limits: 255 offsets in a
// picture-order-count cycle and 32 coded picture buffers.
TEST(H264Sps, DamagedCountsStayInsideTheRecord) {
  SpsWriter w;
  // Profile 66 carries no chroma or scaling syntax, so the picture-order fields come right after
  // the identifiers.
  w.u(8, 66);
  w.u(8, 0);
  w.u(8, 30);
  w.ue(0);   // seq_parameter_set_id
  w.ue(0);   // log2_max_frame_num_minus4
  w.ue(1);   // pic_order_cnt_type
  // These are delta_pic_order_always_zero_flag 0, offset_for_non_ref_pic -1 and
  // offset_for_top_to_bottom_field 1.
  w.u(1, 0);
  w.se(-1);
  w.se(1);
  w.ue(300);  // num_ref_frames_in_pic_order_cnt_cycle
  // Only 255 offsets are written, the most the parser reads, so the bits that follow line up with
  // max_num_ref_frames.
  for (int i = 0; i < 255; ++i) w.se(i % 7 - 3);
  w.ue(3);   // max_num_ref_frames
  w.u(1, 0);
  // The picture is 22 by 18 macroblocks.
  w.ue(21);
  w.ue(17);
  // frame_mbs_only_flag is 1, so no mb_adaptive_frame_field_flag follows; then come
  // direct_8x8_inference 1 and cropping 0.
  w.u(1, 1);
  w.u(1, 1);
  w.u(1, 0);
  w.u(1, 1);  // VUI
  // Aspect ratio, overscan, video signal type and chroma location are all absent.
  w.u(1, 0);
  w.u(1, 0);
  w.u(1, 0);
  w.u(1, 0);
  w.u(1, 0);  // no timing
  w.u(1, 1);  // NAL HRD
  // A count of 41 sets exceeds the 32 slots, so only 32 sets are written.
  w.ue(40);   // cpb_cnt_minus1
  w.u(4, 2);
  w.u(4, 5);
  for (int i = 0; i < 32; ++i) {
    w.ue(uint64_t(100 + i));
    w.ue(uint64_t(200 + i));
    w.u(1, 1);
  }
  // The four 5-bit lengths, in order: initial removal delay 23, removal delay 22, output delay 21,
  // time offset 20.
  w.u(5, 23);
  w.u(5, 22);
  w.u(5, 21);
  w.u(5, 20);
  w.u(1, 0);  // VCL HRD
  w.u(1, 1);  // low_delay_hrd_flag
  // pic_struct_present_flag is 0, followed by bitstream_restriction_flag 1 and
  // motion_vectors_over_pic_boundaries_flag 1.
  w.u(1, 0);
  w.u(1, 1);
  w.u(1, 1);
  // In order: the two denominators 0, mv lengths 11 and 12, max_num_reorder_frames 1 and
  // max_dec_frame_buffering 2.
  for (int v : {0, 0, 11, 12, 1, 2}) w.ue(uint64_t(v));

  auto sps = zeroed_sps();
  ASSERT_EQ(parse(sps.get(), w.nal(0x67)), 0);
  // The count is kept as sent, even though reading stops at the limit.
  EXPECT_EQ(sps->num_ref_frames_in_pic_order_cnt_cycle, 300);
  EXPECT_EQ(sps->offset_for_ref_frame[254], 254 % 7 - 3);
  // Slot 255 is never written, so it stays zero.
  EXPECT_EQ(sps->offset_for_ref_frame[255], 0);
  EXPECT_EQ(sps->max_num_ref_frames, 3);
  EXPECT_EQ(sps->pic_width_in_mbs_minus1, 21);
  EXPECT_EQ(sps->vui.hrd.cpb_cnt_minus1, 40);
  // The last slot holds 100+31=131.
  EXPECT_EQ(sps->vui.hrd.bit_rate_value_minus1[31], 131);
  EXPECT_EQ(sps->vui.hrd.cbr_flag[31], 1);
  EXPECT_EQ(sps->vui.hrd.initial_cpb_removal_delay_length_minus1, 23);
  EXPECT_EQ(sps->vui.hrd.time_offset_length, 20);
  EXPECT_EQ(sps->vui.low_delay_hrd_flag, 1);
  EXPECT_EQ(sps->vui.max_dec_frame_buffering, 2);

  // A count of four billion ends at once instead of spinning.
  SpsWriter huge;
  huge.u(8, 66);
  huge.u(8, 0);
  huge.u(8, 30);
  huge.ue(0);
  huge.ue(0);
  huge.ue(1);
  huge.u(1, 0);
  huge.se(0);
  huge.se(0);
  // No offsets follow the count; the test would hang if the reading followed this count.
  huge.ue(0xFFFFFFFEull);
  ASSERT_EQ(parse(sps.get(), huge.nal(0x67)), 0);
  EXPECT_EQ(uint32_t(sps->num_ref_frames_in_pic_order_cnt_cycle), 0xFFFFFFFEu);
}

// Real streams from Debian's libx264 at every picture size the settings
// offer, and a high-profile interlaced stream with HRD and colour signalling,
// each compared element by element with FFmpeg's own SPS parser.
TEST(H264Sps, X264StreamsMatchTraceHeaders) {
  TempDir dir;
  std::string path;
  // Each size keeps the X264Settings defaults for everything else.
  for (auto [width, height] : {std::pair{320, 240}, {352, 288}, {640, 480}, {720, 576}, {1280, 720}, {1920, 1080}}) {
    X264Settings baseline;
    baseline.width = width;
    baseline.height = height;
    std::string name = std::to_string(width) + "x" + std::to_string(height);
    std::vector<uint8_t> frame = key_frame_file(dir, name, baseline, &path);
    expect_matches_trace(frame, path, name);
  }
  X264Settings high;
  high.width = 704;
  high.height = 576;
  high.profile = "high";
  high.preset = "veryfast";
  // The high stream has no tune set.
  high.tune = nullptr;
  // These options switch on interlacing, NAL HRD and every VUI colour and aspect field, so those
  // branches appear in the stream.
  high.options = {{"interlaced", "1"},     {"nal-hrd", "vbr"},      {"vbv-maxrate", "2000"},
                  {"vbv-bufsize", "1500"}, {"sar", "12:11"},        {"overscan", "show"},
                  {"videoformat", "pal"},  {"fullrange", "on"},     {"colorprim", "bt470bg"},
                  {"transfer", "smpte170m"}, {"colormatrix", "bt470bg"}, {"chromaloc", "1"}};
  std::vector<uint8_t> frame = key_frame_file(dir, "high", high, &path);
  expect_matches_trace(frame, path, "high interlaced");
}

// A crafted high-profile SPS that uses every branch x264 never takes:
// scaling lists (one ending early), picture order count type 1, cropping,
// an extended sample aspect ratio and both HRD sets.
TEST(H264Sps, CraftedSpsMatchesTraceHeaders) {
  // list4 runs 4, 13, ... up to 139, and list8 stays between 6 and 245.
  std::vector<int> list4(16), list8(64), wrapping(64);
  for (int i = 0; i < 16; ++i) list4[size_t(i)] = 4 + i * 9;
  for (int i = 0; i < 64; ++i) list8[size_t(i)] = 6 + (i * 37) % 240;
  // From 3 to 250 the delta is 247, which has to wrap to -9 modulo 256 to fit the signed delta.
  for (int i = 0; i < 64; ++i) wrapping[size_t(i)] = i % 2 ? 250 : 3;  // deltas that wrap around 256
  SpsWriter w;
  // Profile 100 adds the chroma, bit-depth and scaling-matrix syntax.
  w.u(8, 100);
  // Only constraint_set1_flag is set.
  w.u(4, 0b0100);
  w.u(4, 0);
  w.u(8, 40);
  w.ue(0);
  // chroma_format_idc 1 means no separate-colour-plane flag and eight lists: six 4x4 lists, then
  // two 8x8 lists.
  w.ue(1);  // chroma_format_idc
  w.ue(0);
  w.ue(0);
  w.u(1, 0);
  w.u(1, 1);  // seq_scaling_matrix_present_flag
  for (int i = 0; i < 8; ++i) {
    bool present = i == 0 || i == 3 || i == 6 || i == 7;
    w.u(1, present);
    if (i == 0) w.scaling_list(list4);
    // This list ends after five entries; the rest take the fifth value, as checked below.
    if (i == 3) w.scaling_list(list4, 5);
    if (i == 6) w.scaling_list(list8);
    if (i == 7) w.scaling_list(wrapping);
  }
  w.ue(2);  // log2_max_frame_num_minus4
  w.ue(1);  // pic_order_cnt_type
  w.u(1, 0);
  w.se(-3);
  w.se(5);
  // The cycle holds three offsets: 1, -2 and 7.
  w.ue(3);
  for (int v : {1, -2, 7}) w.se(v);
  // max_num_ref_frames is 2 and gaps are allowed; the picture is 40 macroblocks wide and 15 map
  // units high.
  w.ue(2);
  w.u(1, 1);
  w.ue(39);
  w.ue(14);
  // frame_mbs_only_flag 0 brings in mb_adaptive_frame_field_flag, set here, ahead of
  // direct_8x8_inference_flag.
  w.u(1, 0);  // frame_mbs_only_flag
  w.u(1, 1);
  w.u(1, 1);
  w.u(1, 1);  // cropping
  // The crop offsets are left 1, right 2, top 3, bottom 4.
  for (int v : {1, 2, 3, 4}) w.ue(uint64_t(v));
  w.u(1, 1);  // VUI
  w.u(1, 1);
  // aspect_ratio_idc 255 is followed by an explicit 16-bit sample aspect ratio of 4:3.
  w.u(8, 255);
  w.u(16, 4);
  w.u(16, 3);
  // Overscan present and appropriate, then video signal type with video_format 5, full range and a
  // colour description.
  w.u(1, 1);
  w.u(1, 1);
  w.u(1, 1);
  w.u(3, 5);
  w.u(1, 1);
  w.u(1, 1);
  w.u(8, 9);
  w.u(8, 16);
  w.u(8, 9);
  // Chroma location is present, with top field 1 and bottom field 2.
  w.u(1, 1);
  w.ue(1);
  w.ue(2);
  // Timing: num_units_in_tick 1001, time_scale 60000, fixed_frame_rate_flag 0.
  w.u(1, 1);
  w.u(32, 1001);
  w.u(32, 60000);
  w.u(1, 0);
  // Each HRD set holds its count minus one, both scales, then rate, size and cbr for each cpb,
  // then four 5-bit lengths.
  auto hrd = [&](int count) {
    w.ue(uint64_t(count - 1));
    w.u(4, 1);
    w.u(4, 3);
    for (int i = 0; i < count; ++i) {
      w.ue(uint64_t(1000 + i));
      w.ue(uint64_t(2000 + i));
      w.u(1, uint64_t(i & 1));
    }
    for (int v : {23, 22, 5, 24}) w.u(5, uint64_t(v));
  };
  // The NAL set has three cpbs and the VCL set one; the record keeps the VCL values, as the trace
  // map does.
  w.u(1, 1);
  hrd(3);
  w.u(1, 1);
  hrd(1);
  // low_delay_hrd_flag 0, pic_struct_present_flag 1, bitstream_restriction_flag 1 and
  // motion_vectors_over_pic_boundaries_flag 1.
  w.u(1, 0);
  w.u(1, 1);
  w.u(1, 1);
  w.u(1, 1);
  for (int v : {2, 1, 16, 15, 2, 4}) w.ue(uint64_t(v));
  std::vector<uint8_t> stream = w.nal(0x67);
  // The PPS unit from kX264KeyFrame follows the SPS.
  for (uint8_t b : from_hex("00 00 00 01 68 ce 0f c8")) stream.push_back(b);

  TempDir dir;
  write_file(dir.file("crafted.h264"), stream);
  expect_matches_trace(stream, dir.file("crafted.h264"), "crafted");

  auto sps = zeroed_sps();
  ASSERT_EQ(parse(sps.get(), stream), 0);
  EXPECT_EQ(std::vector<int>(sps->scaling_list_4x4[0], sps->scaling_list_4x4[0] + 16), list4);
  std::vector<int> early(list4.begin(), list4.begin() + 5);
  early.resize(16, list4[4]);
  EXPECT_EQ(std::vector<int>(sps->scaling_list_4x4[3], sps->scaling_list_4x4[3] + 16), early);
  EXPECT_EQ(std::vector<int>(sps->scaling_list_8x8[0], sps->scaling_list_8x8[0] + 64), list8);
  EXPECT_EQ(std::vector<int>(sps->scaling_list_8x8[1], sps->scaling_list_8x8[1] + 64), wrapping);
  // 4x4 list 1 was never sent, so it keeps the zero from zeroed_sps.
  EXPECT_EQ(sps->scaling_list_4x4[1][0], 0) << "lists not sent keep the caller's values";
}

TEST(H264Allocation, OverflowingSizesFailAndFreeTheOldBlock) {
  size_t product = 7;
  // 0x10000 squared is 2^32, which fails and leaves product unchanged. 0xFFFF squared is
  // 0xFFFE0001, just below the limit. Likewise 1*0xFFFFFFFF passes while 2*0x80000000, again 2^32,
  // fails.
  EXPECT_EQ(size_mult_checked(0x10000, 0x10000, &product), -22);
  EXPECT_EQ(product, 7u);
  EXPECT_EQ(size_mult_checked(0xFFFF, 0xFFFF, &product), 0);
  EXPECT_EQ(product, 0xFFFE0001u);
  EXPECT_EQ(size_mult_checked(1, 0xFFFFFFFF, &product), 0);
  EXPECT_EQ(size_mult_checked(2, 0x80000000, &product), -22);

  void* block = alloc_zeroed(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(block)[15], 0);
  // 4*64 gives 256 bytes, and writing the last byte touches the full new size.
  block = realloc_array(block, 4, 64);
  ASSERT_NE(block, nullptr);
  static_cast<uint8_t*>(block)[255] = 1;
  // The old block is freed here; the leak checker would notice otherwise.
  EXPECT_EQ(realloc_array(block, 0x10000, 0x10000), nullptr);

  // A zero-size request still returns a block, which free_and_clear frees before setting the
  // pointer to null.
  void* zero = realloc_array(nullptr, 0, 8);
  ASSERT_NE(zero, nullptr) << "at least one byte";
  free_and_clear(&zero);
  EXPECT_EQ(zero, nullptr);
}
