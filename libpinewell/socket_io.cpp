/*
 * Wraps POSIX socket calls for the command server. Blocking calls are retried on EINTR and waits
 * go through poll. The listening socket is non-blocking: socket_wait_acceptable watches it
 * together with a Waker's pipe, and socket_accept then takes what waits. Accepted connections get
 * their time-outs and keep-alive from socket_set_connection_options. The zero-time poll tests let
 * a frame loop check writability, input and a closed peer between frames without blocking.
 */
#include "libpinewell/socket_io.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "libpinewell/server_log.h"

namespace pinewell {
namespace {

// Poll is restarted on EINTR with the same timeout each time, and revents is written even when
// poll fails.
int poll_one(int fd, short events, int timeout_ms, short* revents) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  *revents = p.revents;
  return r;
}

bool set_int_option(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

}  // namespace

// A negative descriptor returns -1 without calling close, so closing kInvalidSocket does nothing.
int socket_close(int fd) { return fd < 0 ? -1 : close(fd); }

void socket_shutdown(int fd) {
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

int socket_wait_readable(int fd, int timeout_ms) {
  short revents = 0;
  int r = poll_one(fd, POLLIN, timeout_ms, &revents);
  if (r < 0) return -1;
  return r > 0 ? 1 : 0;
}

int socket_receive_within(int fd, uint8_t* buffer, int length, int timeout_ms) {
  int ready = socket_wait_readable(fd, timeout_ms);
  if (ready <= 0) return ready;
  long n;
  do {
    n = recv(fd, buffer, size_t(length), 0);
  } while (n < 0 && errno == EINTR);
  // A recv of 0 (the peer closed) and a failure both map to -1, which keeps 0 for a timeout.
  return n > 0 ? int(n) : -1;
}

long socket_send_once(int fd, const uint8_t* data, long length) {
  long n;
  do {
    n = send(fd, data, size_t(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

int socket_wait_writable(int fd, int timeout_ms) {
  short revents = 0;
  int r = poll_one(fd, POLLOUT, timeout_ms, &revents);
  if (r < 0) return -1;
  return r > 0 ? 1 : 0;
}

long socket_send_nowait(int fd, const uint8_t* data, long length) {
  long n;
  do {
    n = send(fd, data, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // A full send buffer yields 0 rather than an error, so the caller can try again later. Other
  // failures stay -1.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return n;
}

bool socket_can_send_now(int fd) {
  short revents = 0;
  // POLLOUT alone is not enough. Poll also reports an error or hang-up, and a send would then
  // fail.
  return poll_one(fd, POLLOUT, 0, &revents) > 0 && (revents & POLLOUT) &&
         !(revents & (POLLERR | POLLHUP));
}

bool socket_input_waiting(int fd) {
  short revents = 0;
  return poll_one(fd, POLLIN, 0, &revents) > 0;
}

bool socket_peer_closed(int fd) {
  short revents = 0;
  // POLLRDHUP is asked for explicitly. POLLHUP, POLLERR and POLLNVAL are reported whether asked
  // for or not.
  if (poll_one(fd, POLLRDHUP, 0, &revents) <= 0) return false;
  return (revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool socket_ended_unread(int fd) {
  uint8_t byte;
  long n;
  do {
    n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // MSG_PEEK leaves any byte in place. 0 means end of stream with nothing left, and an error other
  // than would-block means failure. A waiting byte, or an open socket with nothing waiting, gives
  // false.
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

int listen_socket_open(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    server_log("bind error\n");
    return kInvalidSocket;
  }
  if (!set_int_option(fd, IPPROTO_TCP, TCP_NODELAY, 1)) server_log("set nodelay error\n");
  if (!set_int_option(fd, SOL_SOCKET, SO_REUSEADDR, 1)) server_log("setsockopt() error\n");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(uint16_t(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    server_log("bind error\n");
    close(fd);
    return kInvalidSocket;
  }
  return fd;
}

bool socket_listen(int fd, int backlog) {
  // Never blocks in accept: the accept loop takes what waits and returns.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  return listen(fd, backlog) == 0;
}

void socket_refuse(int fd) {
  // A reset rather than an orderly close: nothing is kept for a connection
  // the server never wanted, however many a flood brings.
  linger at_once{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  close(fd);
}

int socket_accept(int fd, bool* no_descriptor) {
  int accepted;
  do {
    accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  if (no_descriptor)
    *no_descriptor = accepted < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
  return accepted >= 0 ? accepted : kInvalidSocket;
}

int socket_wait_acceptable(int listen_fd, int wake_fd, int timeout_ms) {
  pollfd p[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  int r = poll(p, 2, timeout_ms);
  // A timeout, a failed wait or a wake alone all return 0. The wake pipe is not drained here, so
  // unless Waker::drain is called the next wait ends at once.
  if (r <= 0) return 0;
  return (p[0].revents & POLLIN) && !(p[0].revents & (POLLERR | POLLNVAL)) ? 1 : 0;
}

Waker::Waker() {
  // When the pipe cannot be made, both ends stay invalid. signal and drain then do nothing, and
  // wait_fd returns -1.
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = kInvalidSocket;
}

Waker::~Waker() {
  socket_close(fds_[0]);
  socket_close(fds_[1]);
}

void Waker::signal() {
  uint8_t byte = 1;
  // The pipe is non-blocking, so a write to a full pipe fails instead of blocking.
  if (fds_[1] >= 0 && write(fds_[1], &byte, 1) < 0) {
    // A full pipe is already signalled.
  }
}

void Waker::drain() {
  uint8_t bytes[64];
  // Reads until the non-blocking pipe is empty and read fails.
  while (fds_[0] >= 0 && read(fds_[0], bytes, sizeof bytes) > 0) {
  }
}

int socket_wait_readable_or_woken(int fd, const int* wake_fds, int count, int timeout_ms,
                                  bool or_writable) {
  constexpr int kMostWakers = 4;
  // At most four wakers join the wait. Wakers beyond them, and negative descriptors, are skipped.
  pollfd p[1 + kMostWakers] = {{fd, short(or_writable ? POLLIN | POLLOUT : POLLIN), 0}};
  int n = 1;
  for (int i = 0; i < count && n < 1 + kMostWakers; ++i)
    if (wake_fds[i] >= 0) p[n++] = pollfd{wake_fds[i], POLLIN, 0};
  int r;
  do {
    r = poll(p, nfds_t(n), timeout_ms);
  } while (r < 0 && errno == EINTR);
  // Masking out POLLOUT makes readiness to write alone count as 0. Readability, hang-up or an
  // error on the socket counts as 1.
  return r > 0 && (p[0].revents & ~POLLOUT) != 0 ? 1 : 0;
}

int descriptor_limit() {
  rlimit files{};
  // A failed query or an unlimited limit counts as INT_MAX, and larger limits are clamped to it.
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return INT_MAX;
  return int(std::min<rlim_t>(files.rlim_cur, INT_MAX));
}

int socket_local_port(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  return ntohs(address.sin_port);
}

void socket_set_connection_options(int fd) {
  // With SO_SNDTIMEO a blocking send that stays stuck for 10 s gives up instead of waiting
  // forever.
  timeval send_timeout{10, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout) != 0)
    server_log("set sockopt error\n");
  if (!set_int_option(fd, SOL_SOCKET, SO_KEEPALIVE, 1) ||
      !set_int_option(fd, IPPROTO_TCP, TCP_KEEPIDLE, 20) ||
      !set_int_option(fd, IPPROTO_TCP, TCP_KEEPINTVL, 3))
    server_log("WSAIOCTRL error\n");
  set_int_option(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

}  // namespace pinewell
