// Base64 (RFC 4648, standard alphabet, "=" padding) for the nonce and the
// password digest of the WS-Security username token.
#pragma once
#include <cstddef>
#include <cstdint>

// Room `out` needs for `length` bytes, the terminating zero included.
constexpr size_t base64_encoded_size(size_t length) { return (length + 2) / 3 * 4 + 1; }

// Writes 4 characters per 3 bytes and a terminating zero into `out` (at
// least base64_encoded_size(length) bytes). Returns the text length; 0 and
// nothing written for a null argument or length 0.
size_t base64_encode(const uint8_t* bytes, char* out, size_t length);
