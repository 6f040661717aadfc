/*
 * Implements the viewer-side test helpers: little-endian field writers and readers, frame
 * building, blocking sends, and time-limited reads over stream sockets. Each read helper polls
 * against a single deadline fixed at its start, so a frame split across several recv calls must
 * still arrive within the one timeout.
 */
#include "tests/pinewell/nv_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>  // steady_clock; <chrono> itself cannot be compiled for a GBK execution charset
#include <cstring>
#include <stdexcept>

namespace pinewell_test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 so that once the deadline has passed, poll returns at once instead of getting a
// negative, unbounded wait.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// 1 read all, 0 time-out, -1 closed.
int read_exact(int fd, uint8_t* out, size_t length, Clock::time_point deadline) {
  size_t got = 0;
  while (got < length) {
    pollfd p{fd, POLLIN, 0};
    // A poll time-out and a poll error both count as a time-out here.
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) return 0;
    long n = recv(fd, out + got, length - got, 0);
    // recv returns 0 at the end of the stream; that and an error both report -1, closed.
    if (n <= 0) return -1;
    got += size_t(n);
  }
  return 1;
}

}  // namespace

std::pair<int, int> socket_pair() {
  int fds[2];
  // SOCK_CLOEXEC keeps both descriptors out of any exec'd child process.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    throw std::runtime_error("socketpair");
  return {fds[0], fds[1]};
}

void put_u16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void put_u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

void put_text(Bytes& b, const std::string& text, size_t field) {
  // Writes exactly field bytes: longer text is cut to fit and shorter text is padded with zeros.
  for (size_t i = 0; i < field; ++i) b.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

uint32_t u32_at(const Bytes& b, size_t offset) {
  // at() throws std::out_of_range when offset + 3 is past the end, instead of reading beyond the
  // vector.
  return uint32_t(b.at(offset)) | uint32_t(b.at(offset + 1)) << 8 |
         uint32_t(b.at(offset + 2)) << 16 | uint32_t(b.at(offset + 3)) << 24;
}

uint16_t u16_at(const Bytes& b, size_t offset) {
  return uint16_t(b.at(offset) | b.at(offset + 1) << 8);
}

Bytes nv_bytes(int code, const Bytes& payload, std::optional<uint32_t> stated_length) {
  Bytes frame{'N', 'V', uint8_t(code), 0};
  // Without stated_length the length field is the real payload size; the second 32-bit header word
  // is always 0.
  put_u32(frame, stated_length.value_or(uint32_t(payload.size())));
  put_u32(frame, 0);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

void send_bytes(int fd, const Bytes& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE; any failure
    // throws.
    long n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send");
    sent += size_t(n);
  }
}

void send_frame(int fd, int code, const Bytes& payload) { send_bytes(fd, nv_bytes(code, payload)); }

std::optional<ReceivedFrame> read_frame(int fd, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t header[12];
  if (read_exact(fd, header, sizeof header, deadline) != 1) return std::nullopt;
  // Wrong magic throws instead of returning nothing, so bad bytes from the device fail the test
  // instead of looking like a time-out.
  if (header[0] != 'N' || header[1] != 'V') throw std::runtime_error("bad magic from device");
  uint32_t length = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                    uint32_t(header[7]) << 24;
  ReceivedFrame frame;
  frame.code = header[2];
  // The stated length is used with no upper bound, and a zero length returns an empty payload
  // without reading.
  frame.payload.resize(length);
  if (length > 0 && read_exact(fd, frame.payload.data(), length, deadline) != 1)
    return std::nullopt;
  return frame;
}

bool closed_within(int fd, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t sink[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
    long n = recv(fd, sink, sizeof sink, 0);
    // Incoming data is drained and discarded; only recv returning 0 or an error counts as closed.
    if (n <= 0) return true;
  }
}

bool silent_for(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  // Only a poll time-out counts as silent; data, a hang-up or an error all return false.
  return poll(&p, 1, timeout_ms) == 0;
}

}  // namespace pinewell_test
