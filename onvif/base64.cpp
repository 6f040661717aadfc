/*
 * Encodes bytes as standard Base64, three at a time. Each 24-bit group becomes four alphabet
 * characters, and "=" fills the places a short final group lacks.
 */
#include "onvif/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

size_t base64_encode(const uint8_t* bytes, char* out, size_t length) {
  if (!bytes || !out || length == 0) return 0;
  size_t written = 0;
  for (size_t i = 0; i < length; i += 3) {
    const size_t left = length - i;
    // Missing bytes count as zero. For example, a lone 0x4D gives the group 0x4D0000, whose top
    // indices 19 and 16 are followed by "==".
    const uint32_t group = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (left > 2 ? uint32_t(bytes[i + 2]) : 0);
    out[written++] = kAlphabet[(group >> 18) & 0x3F];
    out[written++] = kAlphabet[(group >> 12) & 0x3F];
    out[written++] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out[written++] = left > 2 ? kAlphabet[group & 0x3F] : '=';
  }
  out[written] = '\0';
  return written;
}
