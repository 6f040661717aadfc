// SHA-1 (FIPS 180-1), the hash inside the WS-Security password digest.
// Fed in pieces: sha1_reset, any number of sha1_input, then sha1_result.
#pragma once
#include <cstddef>
#include <cstdint>

enum Sha1Status : int {
  kSha1Success = 0,
  kSha1Null = 1,          // a null context or data pointer
  kSha1InputTooLong = 2,  // the corrupted state: more than 2^64 - 1 bits
  kSha1StateError = 3,    // input after the result was taken
};

constexpr size_t kSha1DigestSize = 20;

struct Sha1Context {
  uint32_t hash[5];
  uint32_t length_low;   // message length in bits, low half
  uint32_t length_high;  // and high half
  int block_index;       // bytes already in `block`
  uint8_t block[64];
  int computed;          // the digest has been taken
  int corrupted;         // a sticky Sha1Status once the input went wrong
};

int sha1_reset(Sha1Context* context);
int sha1_input(Sha1Context* context, const uint8_t* bytes, size_t length);
// Pads and finishes on the first call; later calls give the same digest.
int sha1_result(Sha1Context* context, uint8_t digest[kSha1DigestSize]);

// The compression of the 64 bytes in context->block.
void sha1_process_block(Sha1Context* context);
// 0x80, zeros up to 56 bytes modulo 64, then the bit length big-endian.
void sha1_pad(Sha1Context* context);
