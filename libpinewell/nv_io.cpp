/*
 * Reads and sends whole NV frames on a connected socket. nv_read waits up to the header time-out
 * for the first header bytes, then a FrameRest reads the rest in slices bounded by the payload
 * time-out, the frame deadline and 100 ms abandon polls. The limited nv_send_all sends without
 * blocking and waits for room in the same short slices, so its deadline, idle limit and abandon
 * check are all heard.
 */
#include "libpinewell/nv_io.h"

#include <algorithm>
#include <chrono>

#include "libpinewell/nv_frame.h"
#include "libpinewell/socket_io.h"

namespace pinewell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAbandonCheckMs = 100;

// The rest of a frame whose first byte is in, under the read's limits.
class FrameRest {
 public:
  // The deadline starts when the object is made, just after the header's first bytes arrived;
  // limits_ is held by reference, so the limits must outlive this object.
  FrameRest(int fd, const NvReadLimits& limits)
      : fd_(fd), limits_(limits), deadline_(Clock::now() + std::chrono::milliseconds(limits.frame_deadline_ms)) {}

  // Reads exactly `length` bytes; returns 0 or a negative nv_read result.
  int read(uint8_t* buffer, int length) {
    int got = 0;
    while (got < length) {
      int n = receive_some(buffer + got, length - got);
      if (n < 0) return n;
      got += n;
    }
    return 0;
  }

 private:
  // One partial read: its byte count, or a negative nv_read result.
  int receive_some(uint8_t* buffer, int length) {
    // idle_ms adds up the slices waited rather than measured time and restarts with each partial
    // read; e.g. with a 10000 ms payload time-out and abandon set, up to 100 empty 100 ms slices
    // pass before kNvReadNoPayload.
    int idle_ms = 0;
    for (;;) {
      if (limits_.abandon && limits_.abandon()) return kNvReadAbandoned;
      int slice = limits_.payload_timeout_ms - idle_ms;
      if (limits_.abandon) slice = std::min(slice, kAbandonCheckMs);
      if (limits_.frame_deadline_ms > 0) slice = std::min(slice, ms_to_deadline());
      int n = socket_receive_within(fd_, buffer, length, std::max(slice, 0));
      if (n < 0) return kNvReadFailed;
      if (n > 0) return n;
      idle_ms += std::max(slice, 0);
      bool overdue = limits_.frame_deadline_ms > 0 && ms_to_deadline() == 0;
      if (idle_ms >= limits_.payload_timeout_ms || overdue) return kNvReadNoPayload;
    }
  }

  int ms_to_deadline() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return int(std::max<long>(left.count(), 0));
  }

  int fd_;
  const NvReadLimits& limits_;
  Clock::time_point deadline_;
};

}  // namespace

int nv_read(int fd, uint8_t* buffer, int header_timeout_ms, int payload_timeout_ms) {
  NvReadLimits limits;
  limits.header_timeout_ms = header_timeout_ms;
  limits.payload_timeout_ms = payload_timeout_ms;
  return nv_read(fd, buffer, limits);
}

int nv_read(int fd, uint8_t* buffer, const NvReadLimits& limits) {
  // At most the header's 12 bytes are asked for, so this read never takes payload bytes.
  int first = socket_receive_within(fd, buffer, kNvHeaderSize, limits.header_timeout_ms);
  if (first < 0) return kNvReadFailed;
  if (first == 0) return kNvReadNoHeader;
  FrameRest rest(fd, limits);
  if (int r = rest.read(buffer + first, kNvHeaderSize - first); r != 0) return r;
  if (buffer[0] != 'N' || buffer[1] != 'V') return kNvReadBadMagic;
  uint32_t length = nv_payload_length(buffer);
  // Refused before reading, so the payload always fits the kNvBufferSize buffer.
  if (length > kNvMaxPayload) return kNvReadTooLong;
  if (int r = rest.read(nv_payload(buffer), int(length)); r != 0) return r;
  // The total agrees with the stated length by construction; what nv_check can still refuse here
  // is a payload under 2 bytes or a wrong fixed length.
  if (nv_check(buffer, long(length) + kNvHeaderSize) < 0) return kNvReadBadFrame;
  return kNvReadOk;
}

long nv_send_all(int fd, const uint8_t* data, long length) {
  long sent = 0;
  while (sent < length) {
    long n = socket_send_once(fd, data + sent, length - sent);
    // A send that takes nothing ends the loop with -1 instead of spinning.
    if (n <= 0) return n < 0 ? n : -1;
    sent += n;
  }
  return length;
}

long nv_send_all(int fd, const uint8_t* data, long length, const NvSendLimits& limits) {
  const Clock::time_point start = Clock::now();
  Clock::time_point progressed = start;
  auto elapsed_ms = [](Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
  };
  long sent = 0;
  while (sent < length) {
    if (limits.abandon && limits.abandon()) return -1;
    if (limits.frame_deadline_ms > 0 && elapsed_ms(start) >= limits.frame_deadline_ms) return -1;
    // Measured since the last send that took bytes, so steady progress, however slow, is only cut
    // off by frame_deadline_ms.
    if (elapsed_ms(progressed) >= kNvSendIdleTimeoutMs) return -1;
    long n = socket_send_nowait(fd, data + sent, length - sent);
    if (n < 0) return -1;
    if (n > 0) {
      progressed = Clock::now();
      sent += n;
      continue;
    }
    // No room: wait for some, but send again after each slice whatever the
    // wait says, since a socket may take data before it reports room.
    if (socket_wait_writable(fd, kAbandonCheckMs) < 0) return -1;
  }
  return length;
}

}  // namespace pinewell
