/*
 * Implements SHA-1 over a Sha1Context. sha1_input buffers bytes into the 64-byte block, counts
 * their bits, and runs sha1_process_block each time the block fills. sha1_result pads once through
 * sha1_pad, then writes the five hash words out big-endian. An input error sticks in `corrupted`,
 * and once the result is taken further input is refused.
 */
#include "onvif/sha1.h"

#include <cstring>

namespace {

uint32_t rotate_left(uint32_t word, int bits) {
  // A shift by 32 would be undefined, so bits must be 1..31; this file calls it with 1, 5 and 30.
  return (word << bits) | (word >> (32 - bits));
}

// Adds eight bits to the 64-bit message length; false once it overflows.
bool count_byte(Sha1Context* context) {
  context->length_low += 8;
  // The low half wraps to 0 after 2^32 bits; only then is the carry taken into the high half.
  if (context->length_low != 0) return true;
  context->length_high++;
  // The high half wrapping to 0 means the message passed 2^64 - 1 bits.
  return context->length_high != 0;
}

}  // namespace

int sha1_reset(Sha1Context* context) {
  if (!context) return kSha1Null;
  std::memset(context, 0, sizeof *context);
  context->hash[0] = 0x67452301;
  context->hash[1] = 0xEFCDAB89;
  context->hash[2] = 0x98BADCFE;
  context->hash[3] = 0x10325476;
  context->hash[4] = 0xC3D2E1F0;
  return kSha1Success;
}

int sha1_input(Sha1Context* context, const uint8_t* bytes, size_t length) {
  if (length == 0) return kSha1Success;
  if (!context || !bytes) return kSha1Null;
  // Once corrupted, every later input call returns that same code.
  if (context->corrupted) return context->corrupted;
  if (context->computed) return kSha1StateError;
  for (size_t i = 0; i < length; ++i) {
    context->block[context->block_index++] = bytes[i];
    if (!count_byte(context)) {
      context->corrupted = kSha1InputTooLong;
      return kSha1InputTooLong;
    }
    // sha1_process_block resets block_index to 0, so the next byte starts a new block.
    if (context->block_index == 64) sha1_process_block(context);
  }
  return kSha1Success;
}

int sha1_result(Sha1Context* context, uint8_t digest[kSha1DigestSize]) {
  if (!context || !digest) return kSha1Null;
  if (context->corrupted) return context->corrupted;
  if (!context->computed) {
    // Padding runs only once; computed guards repeat calls so they just reread the hash.
    sha1_pad(context);
    // The message block may hold the length; it must not linger.
    std::memset(context->block, 0, sizeof context->block);
    context->length_low = 0;
    context->length_high = 0;
    context->computed = 1;
  }
  for (size_t i = 0; i < kSha1DigestSize; ++i) {
    // Byte i comes from word i / 4, most significant byte first: i = 0 takes hash[0] >> 24 and i =
    // 3 takes its low byte.
    digest[i] = uint8_t(context->hash[i / 4] >> (8 * (3 - i % 4)));
  }
  return kSha1Success;
}

void sha1_process_block(Sha1Context* context) {
  static const uint32_t kRoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    w[t] = uint32_t(context->block[t * 4]) << 24 | uint32_t(context->block[t * 4 + 1]) << 16 |
           uint32_t(context->block[t * 4 + 2]) << 8 | uint32_t(context->block[t * 4 + 3]);
  }
  // This expands the 16 message words into the 80-word schedule, each word rotated left by one.
  for (int t = 16; t < 80; ++t) w[t] = rotate_left(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = context->hash[0], b = context->hash[1], c = context->hash[2],
           d = context->hash[3], e = context->hash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    // Rounds 0-19 use choose, 20-39 and 60-79 use parity, and 40-59 use majority; the constant is
    // picked by t / 20.
    if (t < 20) {
      f = (b & c) | (~b & d);
    } else if (t < 40 || t >= 60) {
      f = b ^ c ^ d;
    } else {
      f = (b & c) | (b & d) | (c & d);
    }
    uint32_t temp = rotate_left(a, 5) + f + e + w[t] + kRoundConstants[t / 20];
    e = d;
    d = c;
    c = rotate_left(b, 30);
    b = a;
    a = temp;
  }
  context->hash[0] += a;
  context->hash[1] += b;
  context->hash[2] += c;
  context->hash[3] += d;
  context->hash[4] += e;
  context->block_index = 0;
}

void sha1_pad(Sha1Context* context) {
  // No room for the 8 length bytes after the 0x80: finish this block first.
  context->block[context->block_index++] = 0x80;
  // With 56 bytes buffered, the 0x80 lands at 56 and the index becomes 57, so the block is
  // zero-filled and processed and a fresh block takes the length. With 55 bytes the index becomes
  // 56 and the length still fits.
  if (context->block_index > 56) {
    while (context->block_index < 64) context->block[context->block_index++] = 0;
    sha1_process_block(context);
  }
  while (context->block_index < 56) context->block[context->block_index++] = 0;
  // The bit length is stored big-endian: the high half in bytes 56-59, the low half in bytes
  // 60-63.
  for (int i = 0; i < 4; ++i) {
    context->block[56 + i] = uint8_t(context->length_high >> (24 - 8 * i));
    context->block[60 + i] = uint8_t(context->length_low >> (24 - 8 * i));
  }
  sha1_process_block(context);
}
