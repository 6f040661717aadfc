// NvFrame: the frames of the command protocol on TCP (and of the alarm
// upload). A 12-byte header {"N", "V", code, 0, u32 payload length, u32 0}
// and the payload; integers are little-endian.
#pragma once
#include <cstdint>
#include <memory>

namespace pinewell {

enum class NvCode : uint8_t {
  kLogin = 65,               // "A"
  kLoginReply = 66,          // "B"
  kPlayStop = 67,            // "C"
  kSnapshotTimesReply = 68,  // "D"
  kSnapshotCountReply = 69,  // "E"
  kMediaFrame = 70,          // "F"
  kCalendarReply = 71,       // "G"
  kHistoryReply = 72,        // "H"
  kCalendarRequest = 73,     // "I"
  kHistoryOpen = 74,         // "J"
  kSnapshotListOpen = 76,    // "L"
  kControl = 77,             // "M"
  kSnapshotTimes = 78,       // "N"
  kSnapshotRead = 79,        // "O"
  kSnapshotData = 80,        // "P"
  kKeepAlive = 81,           // "Q"
  kGetItems = 82,            // "R"
  kSetItems = 83,            // "S"
  kItemsReply = 85,          // "U"
};

constexpr int kNvHeaderSize = 12;
constexpr uint32_t kNvMaxPayload = 0x20000;
constexpr int kNvBufferSize = kNvHeaderSize + int(kNvMaxPayload);

// nv_check results besides the code.
constexpr int kNvTooShort = -1;        // fewer than 14 bytes: payload under 2 bytes
constexpr int kNvLengthMismatch = -2;  // total is not the stated length + 12
constexpr int kNvWrongFixedLength = -3;

// A frame buffer of kNvBufferSize bytes, zero-filled.
using NvBuffer = std::unique_ptr<uint8_t[]>;
NvBuffer nv_buffer_new();

// The fixed payload length of a code, or -1 when the sender states it.
int nv_fixed_length(int code);

inline uint8_t* nv_payload(uint8_t* frame) { return frame + kNvHeaderSize; }
inline const uint8_t* nv_payload(const uint8_t* frame) { return frame + kNvHeaderSize; }
int nv_code(const uint8_t* frame);
uint32_t nv_payload_length(const uint8_t* frame);

// MediaFrame (payload of 70): u32 timestamp (ms), u8 kind, u8 frame type,
// then the frame bytes.
constexpr int kMediaFrameHeaderSize = 6;
constexpr int kMediaFrameRoom = int(kNvMaxPayload) - kMediaFrameHeaderSize;
constexpr int kMediaKindVideo = 0;
constexpr int kMediaKindAudio = 1;
constexpr int kMediaKindHistoryEnd = 2;

// Where a MediaFrame's bytes go in a frame buffer (kMediaFrameRoom of room).
inline uint8_t* media_frame_data(uint8_t* frame) {
  return frame + kNvHeaderSize + kMediaFrameHeaderSize;
}
// Completes a 70 around `length` bytes already at media_frame_data; returns
// the bytes to send.
int media_frame_fill(uint8_t* frame, uint32_t timestamp, int kind, int frame_type, int length);

// Writes the header for `code`: a code with a fixed length gets that length,
// any other the given one. Returns the bytes to send (length + 12).
int nv_fill(uint8_t* frame, NvCode code, uint32_t payload_length);

// Checks a received frame of `total` bytes: its code, or one of the
// negative results above.
int nv_check(const uint8_t* frame, long total);

}  // namespace pinewell
