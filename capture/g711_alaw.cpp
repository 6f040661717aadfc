/*
 * Converts between signed 16-bit PCM and G.711 A-law codes. The per-sample reference conversions
 * are constexpr, so the compiler runs them over every code and over every 16th non-negative sample
 * to build two lookup tables. The buffer functions convert only through those tables, moving
 * samples with memcpy at any alignment.
 */
#include "capture/g711_alaw.h"

#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "PCM buffers are little-endian and are read as native samples");

namespace {

constexpr uint8_t kEvenBitInversion = 0x55;  // G.711 inverts every even bit on the line

constexpr uint8_t linear_to_alaw(int16_t sample) {
  // A-law works on 13-bit magnitudes; the sign goes into bit 7.
  int value = sample >> 3;
  uint8_t mask = 0x80 | kEvenBitInversion;
  if (value < 0) {
    mask = kEvenBitInversion;
    // One's-complement magnitude: -1 becomes 0 and -4096 becomes 4095, so a negative 13-bit value
    // stays within the last segment end.
    value = -value - 1;
  }
  constexpr int kSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
  int segment = 0;
  while (segment < 8 && value > kSegmentEnd[segment]) ++segment;
  if (segment == 8) return uint8_t(0x7F ^ mask);
  // Four bits after the leading one. Sample 800 gives value 100, segment 2 (63 < 100 <= 127) and
  // mantissa (100 >> 2) & 0x0F = 9.
  int mantissa = segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
  return uint8_t(((segment << 4) | mantissa) ^ mask);
}

constexpr int16_t alaw_to_linear(uint8_t code) {
  code ^= kEvenBitInversion;
  int magnitude = (code & 0x0F) << 4;
  int segment = (code & 0x70) >> 4;
  // Rebuilds the middle of the step on the 16-bit scale, with 0x108 adding the leading one and
  // half a step. The code for sample 800 (segment 2, mantissa 9) returns (144 + 0x108) << 1 = 816.
  if (segment == 0)
    magnitude += 8;
  else
    magnitude = (magnitude + 0x108) << (segment - 1);
  return int16_t((code & 0x80) ? magnitude : -magnitude);
}

constexpr int kEncodeStep = 16;  // below this the 13-bit segments 0 and 1 cannot tell samples apart
// 2049 entries: 32768 / 16 steps for samples 0 to 32767, plus one for -32768.
constexpr int kEncodeEntries = 32768 / kEncodeStep + 1;

constexpr std::array<int16_t, 256> make_decode_table() {
  std::array<int16_t, 256> table{};
  for (int code = 0; code < 256; ++code) table[size_t(code)] = alaw_to_linear(uint8_t(code));
  return table;
}

// Entry i holds the code of the non-negative sample 16 x i; the last entry
// serves -32768, whose magnitude has no positive sample.
constexpr std::array<uint8_t, kEncodeEntries> make_encode_table() {
  std::array<uint8_t, kEncodeEntries> table{};
  for (int i = 0; i < kEncodeEntries - 1; ++i) table[size_t(i)] = linear_to_alaw(int16_t(i * kEncodeStep));
  table[kEncodeEntries - 1] = linear_to_alaw(-32768);
  return table;
}

constexpr auto kDecodeTable = make_decode_table();
constexpr auto kEncodeTable = make_encode_table();

static_assert(kDecodeTable[0xD5] == 8 && kDecodeTable[0x55] == -8 && kDecodeTable[0xAA] == 32256);
static_assert(kEncodeTable[0] == 0xD5 && kEncodeTable[kEncodeEntries - 1] == 0x2A);

uint8_t encode_sample(int16_t sample) {
  int value = sample;
  // Sample 100 uses entry 100 / 16 = 6, the code of 96. For -32768, 32768 / 16 = 2048 selects the
  // last entry.
  if (value >= 0) return kEncodeTable[size_t(value / kEncodeStep)];
  return kEncodeTable[size_t(-value / kEncodeStep)] & 0x7F;
}

}  // namespace

uint8_t g711_linear_to_alaw(int16_t sample) { return linear_to_alaw(sample); }
int16_t g711_alaw_to_linear(uint8_t code) { return alaw_to_linear(code); }

int g711_alaw_encode_buffer(uint8_t* out, const int* capacity, const void* pcm, int length_bytes) {
  if (!out || !capacity || !pcm || length_bytes <= 0) return -1;
  int samples = length_bytes / 2;
  if (*capacity < samples) return -2;
  const auto* in = static_cast<const uint8_t*>(pcm);
  for (int i = 0; i < samples; ++i) {
    int16_t sample;
    memcpy(&sample, in + 2 * i, sizeof sample);  // the buffer need not be aligned
    out[i] = encode_sample(sample);
  }
  return samples;
}

int g711_alaw_decode_buffer(void* pcm, const int* capacity, const uint8_t* codes, int count) {
  if (!pcm || !capacity || !codes || count <= 0) return -1;
  // Dividing the capacity instead of doubling count keeps this test from overflowing int, and
  // guarantees that the 2 x count returned at the end fits.
  if (*capacity / 2 < count) return -2;
  auto* out = static_cast<uint8_t*>(pcm);
  for (int i = 0; i < count; ++i) {
    int16_t sample = kDecodeTable[codes[i]];
    memcpy(out + 2 * i, &sample, sizeof sample);
  }
  return 2 * count;
}
