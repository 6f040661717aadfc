// G.711 A-law, the form in which the system's sound travels and is stored:
// 8000 samples per second, one byte per sample. Whole buffers are converted
// by table lookup; samples are signed 16-bit little-endian mono.
#pragma once
#include <cstdint>

// Compresses length_bytes / 2 samples (an odd last byte is ignored) into
// `out`. Returns the number of bytes written: -1 when a pointer is null or
// the length is 0, -2 (nothing written) when *capacity is below
// length_bytes / 2. A negative sample takes the code of its magnitude with
// the sign bit cleared, which may be one step off the standard's rounding at
// exact multiples of 16.
int g711_alaw_encode_buffer(uint8_t* out, const int* capacity, const void* pcm, int length_bytes);

// Expands `count` codes into 16-bit samples. Returns the number of bytes
// written: -1 when a pointer is null or the count is 0, -2 (nothing written)
// when *capacity is below 2 x count.
int g711_alaw_decode_buffer(void* pcm, const int* capacity, const uint8_t* codes, int count);

// The per-sample conversions in the standard's reference form, from which
// the tables are built.
uint8_t g711_linear_to_alaw(int16_t sample);
int16_t g711_alaw_to_linear(uint8_t code);
