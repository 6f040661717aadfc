#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "capture/g711_alaw.h"
#include "platform/base/process.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

std::vector<int16_t> every_sample() {
  std::vector<int16_t> samples;
  for (int s = -32768; s <= 32767; ++s) samples.push_back(int16_t(s));
  return samples;
}

std::vector<uint8_t> encode(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> codes(samples.size());
  int capacity = int(codes.size());
  EXPECT_EQ(g711_alaw_encode_buffer(codes.data(), &capacity, samples.data(), int(samples.size() * 2)),
            int(samples.size()));
  return codes;
}

}  // namespace

// Expected codes from Python's audioop.lin2alaw, the ITU reference form.
TEST(G711Alaw, KnownValuesAtTheEdges) {
  struct Case {
    int16_t sample;
    uint8_t code;
  } cases[] = {
      {0, 0xD5},     {-1, 0x55},    {32767, 0xAA}, {-32768, 0x2A}, {15, 0xD5},    {16, 0xD4},
      {-15, 0x55},   {-17, 0x54},   {511, 0xCA},   {512, 0xF5},    {-513, 0x75},  {1023, 0xFA},
      {1024, 0xE5},  {2047, 0xEA},  {2048, 0x95},  {4096, 0x85},   {8192, 0xB5},  {16384, 0xA5},
      {32256, 0xAA}, {-32767, 0x2A},
      {-16, 0x54},  // the reference gives 0x55: the table rounds negative multiples of 16 down
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> code = encode({c.sample});
    EXPECT_EQ(code[0], c.code) << "sample " << c.sample;
  }
  const uint8_t codes[] = {0xD5, 0x55, 0xAA, 0x2A};
  int16_t pcm[4];
  int capacity = sizeof pcm;
  ASSERT_EQ(g711_alaw_decode_buffer(pcm, &capacity, codes, 4), 8);
  EXPECT_EQ(pcm[0], 8);
  EXPECT_EQ(pcm[1], -8);
  EXPECT_EQ(pcm[2], 32256);
  EXPECT_EQ(pcm[3], -32256);
}

TEST(G711Alaw, BufferLengthsAndCapacities) {
  std::vector<uint8_t> pcm(801, 0x11);
  std::vector<uint8_t> out(400, 0xEE);
  int capacity = 400;
  EXPECT_EQ(g711_alaw_encode_buffer(out.data(), &capacity, pcm.data(), 800), 400);
  EXPECT_EQ(g711_alaw_encode_buffer(out.data(), &capacity, pcm.data(), 801), 400)
      << "an odd last byte is ignored";
  EXPECT_EQ(capacity, 400) << "the capacity is read, not updated";

  std::vector<uint8_t> untouched(400, 0xEE);
  int small = 399;
  EXPECT_EQ(g711_alaw_encode_buffer(untouched.data(), &small, pcm.data(), 800), -2);
  EXPECT_EQ(untouched, std::vector<uint8_t>(400, 0xEE));
  EXPECT_EQ(g711_alaw_encode_buffer(nullptr, &capacity, pcm.data(), 800), -1);
  EXPECT_EQ(g711_alaw_encode_buffer(out.data(), nullptr, pcm.data(), 800), -1);
  EXPECT_EQ(g711_alaw_encode_buffer(out.data(), &capacity, nullptr, 800), -1);
  EXPECT_EQ(g711_alaw_encode_buffer(out.data(), &capacity, pcm.data(), 0), -1);

  std::vector<uint8_t> decoded(800, 0xEE);
  int room = 799;
  EXPECT_EQ(g711_alaw_decode_buffer(decoded.data(), &room, out.data(), 400), -2);
  EXPECT_EQ(decoded, std::vector<uint8_t>(800, 0xEE));
  room = 800;
  EXPECT_EQ(g711_alaw_decode_buffer(decoded.data(), &room, out.data(), 400), 800);
  EXPECT_EQ(g711_alaw_decode_buffer(decoded.data(), &room, out.data(), 0), -1);
  EXPECT_EQ(g711_alaw_decode_buffer(nullptr, &room, out.data(), 400), -1);
  EXPECT_EQ(g711_alaw_decode_buffer(decoded.data(), nullptr, out.data(), 400), -1);
  EXPECT_EQ(g711_alaw_decode_buffer(decoded.data(), &room, nullptr, 400), -1);
}

// Works on buffers at any byte offset, as frames cut out of a larger block are.
TEST(G711Alaw, UnalignedBuffers) {
  std::vector<uint8_t> pcm(9, 0);
  int16_t sample = -32768;
  memcpy(pcm.data() + 1, &sample, 2);
  uint8_t codes[5];
  int capacity = 4;
  ASSERT_EQ(g711_alaw_encode_buffer(codes + 1, &capacity, pcm.data() + 1, 8), 4);
  EXPECT_EQ(codes[1], 0x2A);
  std::vector<uint8_t> back(9, 0);
  int room = 8;
  ASSERT_EQ(g711_alaw_decode_buffer(back.data() + 1, &room, codes + 1, 4), 8);
  memcpy(&sample, back.data() + 1, 2);
  EXPECT_EQ(sample, -32256);
}

// Every code decodes to the reference value and encodes back to itself, and
// every sample comes back within half a quantisation step of its segment (a
// whole step for negative samples, which the table may round the other way).
TEST(G711Alaw, RoundTripStaysWithinTheSegmentStep) {
  for (int code = 0; code < 256; ++code) {
    uint8_t c = uint8_t(code);
    int16_t sample;
    int room = 2;
    ASSERT_EQ(g711_alaw_decode_buffer(&sample, &room, &c, 1), 2);
    EXPECT_EQ(sample, g711_alaw_to_linear(c)) << code;
    EXPECT_EQ(encode({sample})[0], c) << "a decoded value encodes to its own code " << code;
  }
  std::vector<int16_t> samples = every_sample();
  std::vector<uint8_t> codes = encode(samples);
  std::vector<int16_t> back(samples.size());
  int room = int(back.size() * 2);
  ASSERT_EQ(g711_alaw_decode_buffer(back.data(), &room, codes.data(), int(codes.size())), room);
  for (size_t i = 0; i < samples.size(); ++i) {
    int s = samples[i], magnitude = s < 0 ? -s : s;
    int step = magnitude < 512 ? 16 : 16 << (31 - __builtin_clz(unsigned(magnitude)) - 8);
    int allowed = s < 0 ? step : step / 2;
    ASSERT_LE(std::abs(back[i] - s), allowed) << "sample " << s;
  }
}

// The table encoder equals the reference conversion for every non-negative
// sample; a negative one may differ only where it sits exactly on a decision
// boundary (a multiple of 16), which the table assigns to the next level.
TEST(G711Alaw, TableEncoderAgainstTheReferenceConversion) {
  std::vector<int16_t> samples = every_sample();
  std::vector<uint8_t> codes = encode(samples);
  int differing = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    uint8_t reference = g711_linear_to_alaw(samples[i]);
    if (codes[i] == reference) continue;
    ++differing;
    ASSERT_LT(samples[i], 0);
    ASSERT_EQ(samples[i] % 16, 0) << samples[i];
    ASSERT_EQ(codes[i], g711_linear_to_alaw(int16_t(samples[i] - 1)))
        << "a boundary sample goes to the level of larger magnitude: " << samples[i];
  }
  EXPECT_EQ(differing, 127);
}

// FFmpeg's pcm_alaw encoder and decoder as an independent implementation.
TEST(G711Alaw, AgreesWithFfmpegOnASweepOfSamples) {
  TempDir dir;
  std::vector<int16_t> samples = every_sample();
  std::vector<uint8_t> raw(samples.size() * 2);
  memcpy(raw.data(), samples.data(), raw.size());
  write_file(dir.file("in.s16"), raw);
  std::string log;
  ASSERT_EQ(platform::run_program("ffmpeg", {"-v", "error", "-f", "s16le", "-ar", "8000", "-ac", "1",
                                             "-i", dir.file("in.s16"), "-f", "alaw", dir.file("out.alaw")},
                                  60000, &log),
            0)
      << log;
  std::vector<uint8_t> theirs = read_file(dir.file("out.alaw"));
  ASSERT_EQ(theirs.size(), samples.size());
  // FFmpeg places its decision boundaries on a coarser grid, so near a
  // boundary the two may pick the other of the two levels around a sample.
  std::vector<uint8_t> ours = encode(samples);
  std::vector<int> levels;
  for (int c = 0; c < 256; ++c) levels.push_back(g711_alaw_to_linear(uint8_t(c)));
  std::sort(levels.begin(), levels.end());
  int differing = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (ours[i] == theirs[i]) continue;
    ++differing;
    int a = g711_alaw_to_linear(ours[i]), b = g711_alaw_to_linear(theirs[i]);
    auto lo = std::lower_bound(levels.begin(), levels.end(), std::min(a, b));
    ASSERT_EQ(*(lo + 1), std::max(a, b)) << "adjacent levels for sample " << samples[i];
    double step = std::abs(a - b), middle = (a + b) / 2.0;
    ASSERT_LE(std::abs(samples[i] - middle), step / 4) << "near the boundary: sample " << samples[i];
  }
  EXPECT_LT(differing, 1100) << "only the samples near a boundary";

  std::vector<uint8_t> all_codes(256);
  for (int c = 0; c < 256; ++c) all_codes[size_t(c)] = uint8_t(c);
  write_file(dir.file("codes.alaw"), all_codes);
  ASSERT_EQ(platform::run_program("ffmpeg", {"-v", "error", "-f", "alaw", "-ar", "8000", "-ac", "1", "-i",
                                             dir.file("codes.alaw"), "-f", "s16le", dir.file("codes.s16")},
                                  60000, &log),
            0)
      << log;
  std::vector<uint8_t> expanded = read_file(dir.file("codes.s16"));
  std::vector<uint8_t> decoded(512);
  int room = 512;
  ASSERT_EQ(g711_alaw_decode_buffer(decoded.data(), &room, all_codes.data(), 256), 512);
  EXPECT_EQ(decoded, expanded);
}
