// Field-by-field little-endian access to wire and record bytes, so that no
// message is ever read or written through a padded struct.
#pragma once
#include <cstdint>
#include <cstring>

namespace pinewell {

inline void put_u16le(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

inline void put_u32le(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline uint16_t get_u16le(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t get_u32le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Addresses and ports travel as they stand in socket addresses (network
// order), so they are copied byte for byte, never swapped.
inline uint32_t get_net_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint16_t get_net_u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void put_net_u16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace pinewell
