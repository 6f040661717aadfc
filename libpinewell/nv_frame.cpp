/*
 * Builds and checks NV frame headers. A table of fixed payload lengths, indexed by code, lets
 * nv_fill override a caller's length for those codes and lets nv_check refuse a received frame
 * whose stated length differs from its code's.
 */
#include "libpinewell/nv_frame.h"

#include <array>

#include "libpinewell/byte_order.h"

namespace pinewell {
namespace {

// Every code not set here stays -1, meaning the sender states the payload length.
constexpr std::array<int, 256> fixed_lengths = [] {
  std::array<int, 256> table{};
  table.fill(-1);
  table[65] = 104;  // login
  table[66] = 74;   // login reply
  table[67] = 2;    // play / stop
  table[69] = 4;    // snapshot count reply
  table[71] = 44;   // calendar reply
  table[73] = 12;   // calendar request
  table[74] = 40;   // history open
  table[76] = 8;    // snapshot list open
  table[77] = 8;    // control
  table[78] = 8;    // snapshot times
  table[79] = 8;    // snapshot read
  table[81] = 4;    // keep-alive
  return table;
}();

}  // namespace

NvBuffer nv_buffer_new() { return std::make_unique<uint8_t[]>(size_t(kNvBufferSize)); }

int nv_fixed_length(int code) {
  return code >= 0 && code < 256 ? fixed_lengths[size_t(code)] : -1;
}

int nv_code(const uint8_t* frame) { return frame[2]; }

uint32_t nv_payload_length(const uint8_t* frame) { return get_u32le(frame + 4); }

int nv_fill(uint8_t* frame, NvCode code, uint32_t payload_length) {
  int fixed = nv_fixed_length(int(code));
  // Example: nv_fill(frame, NvCode::kKeepAlive, 999) writes length 4, since code 81 is fixed, and
  // returns 16.
  uint32_t length = fixed >= 0 ? uint32_t(fixed) : payload_length;
  frame[0] = 'N';
  frame[1] = 'V';
  frame[2] = uint8_t(code);
  frame[3] = 0;
  put_u32le(frame + 4, length);
  put_u32le(frame + 8, 0);
  return int(length) + kNvHeaderSize;
}

int media_frame_fill(uint8_t* frame, uint32_t timestamp, int kind, int frame_type, int length) {
  uint8_t* payload = nv_payload(frame);
  put_u32le(payload, timestamp);
  payload[4] = uint8_t(kind);
  payload[5] = uint8_t(frame_type);
  // Code 70 has no fixed length, so the stated payload is the bytes plus the 6-byte media header:
  // 1000 bytes give a length of 1006 and 1018 bytes to send.
  return nv_fill(frame, NvCode::kMediaFrame, uint32_t(length + kMediaFrameHeaderSize));
}

int nv_check(const uint8_t* frame, long total) {
  if (total < kNvHeaderSize + 2) return kNvTooShort;
  uint32_t length = nv_payload_length(frame);
  // Compared in 64 bits so that a huge stated length plus 12 cannot wrap around and match.
  if (uint64_t(total) != uint64_t(length) + kNvHeaderSize) return kNvLengthMismatch;
  int code = nv_code(frame);
  int fixed = nv_fixed_length(code);
  if (fixed >= 0 && uint32_t(fixed) != length) return kNvWrongFixedLength;
  return code;
}

}  // namespace pinewell
