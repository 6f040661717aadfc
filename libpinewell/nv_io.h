// Reading and sending whole NvFrames on a connected socket.
#pragma once
#include <cstdint>
#include <functional>

namespace pinewell {

constexpr int kNvPayloadTimeoutMs = 10000;

// nv_read results.
constexpr int kNvReadOk = 0;
constexpr int kNvReadFailed = -1;     // the socket failed or the peer closed it
constexpr int kNvReadNoHeader = -2;   // nothing arrived within the header time-out
constexpr int kNvReadBadMagic = -10;  // bytes 0-1 are not "NV"
constexpr int kNvReadTooLong = -11;   // stated payload length above 0x20000
constexpr int kNvReadNoPayload = -12; // the rest of the frame did not arrive in time
constexpr int kNvReadBadFrame = -13;  // nv_check refused the frame
constexpr int kNvReadAbandoned = -14; // the reader gave the frame up (limits.abandon)

struct NvReadLimits {
  // Only a header of which no byte arrived within this counts as "no frame".
  int header_timeout_ms = 0;
  // Once the first byte is in, each further partial read may wait this long.
  int payload_timeout_ms = kNvPayloadTimeoutMs;
  // When above 0: the whole frame must be in within this of its first byte,
  // however its bytes trickle in.
  int frame_deadline_ms = 0;
  // When set: asked while the rest of a frame is awaited, at least every
  // 100 ms; true gives the frame up.
  std::function<bool()> abandon;
};

// Reads one frame into `buffer` (kNvBufferSize bytes). Only a header of
// which no byte arrived within header_timeout_ms counts as "no frame"; once
// its first byte is in, the rest of the header and the payload get
// payload_timeout_ms per partial read, so a frame is never left half-read.
int nv_read(int fd, uint8_t* buffer, int header_timeout_ms,
            int payload_timeout_ms = kNvPayloadTimeoutMs);
int nv_read(int fd, uint8_t* buffer, const NvReadLimits& limits);

// Sends all `length` bytes, looping over partial sends. Returns the length,
// or the failing send's result.
long nv_send_all(int fd, const uint8_t* data, long length);

constexpr int kNvSendIdleTimeoutMs = 10000;

struct NvSendLimits {
  // When above 0: the whole frame must have gone out within this, however
  // slowly the peer takes it.
  int frame_deadline_ms = 0;
  // When set: asked while the frame waits for room, at least every 100 ms;
  // true gives the frame up.
  std::function<bool()> abandon;
};

// As above, under limits: besides them, a send that makes no progress for
// kNvSendIdleTimeoutMs fails. A peer that reads a trickle thus never holds
// the sender past the deadline, and the sender still hears that it is to
// end while it waits. Returns the length, or -1 when the frame failed,
// timed out or was given up (part of it may then be gone).
long nv_send_all(int fd, const uint8_t* data, long length, const NvSendLimits& limits);

}  // namespace pinewell
