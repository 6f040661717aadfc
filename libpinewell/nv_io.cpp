#include "libpinewell/nv_io.h"

#include "libpinewell/nv_frame.h"
#include "libpinewell/socket_io.h"

namespace pinewell {
namespace {

// Reads exactly `length` bytes; returns 0, kNvReadFailed or kNvReadNoPayload.
int read_rest(int fd, uint8_t* buffer, int length, int timeout_ms) {
  int got = 0;
  while (got < length) {
    int n = socket_receive_within(fd, buffer + got, length - got, timeout_ms);
    if (n < 0) return kNvReadFailed;
    if (n == 0) return kNvReadNoPayload;
    got += n;
  }
  return 0;
}

}  // namespace

int nv_read(int fd, uint8_t* buffer, int header_timeout_ms, int payload_timeout_ms) {
  int first = socket_receive_within(fd, buffer, kNvHeaderSize, header_timeout_ms);
  if (first < 0) return kNvReadFailed;
  if (first == 0) return kNvReadNoHeader;
  if (int r = read_rest(fd, buffer + first, kNvHeaderSize - first, payload_timeout_ms); r != 0) return r;
  if (buffer[0] != 'N' || buffer[1] != 'V') return kNvReadBadMagic;
  uint32_t length = nv_payload_length(buffer);
  if (length > kNvMaxPayload) return kNvReadTooLong;
  if (int r = read_rest(fd, nv_payload(buffer), int(length), payload_timeout_ms); r != 0) return r;
  if (nv_check(buffer, long(length) + kNvHeaderSize) < 0) return kNvReadBadFrame;
  return kNvReadOk;
}

long nv_send_all(int fd, const uint8_t* data, long length) {
  long sent = 0;
  while (sent < length) {
    long n = socket_send_once(fd, data + sent, length - sent);
    if (n <= 0) return n < 0 ? n : -1;
    sent += n;
  }
  return length;
}

}  // namespace pinewell
