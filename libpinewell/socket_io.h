// The few socket operations the command server needs, on POSIX sockets.
// Waits are bounded by poll; every send passes MSG_NOSIGNAL, so a viewer
// that vanished never raises SIGPIPE in the host program.
#pragma once
#include <cstdint>

namespace pinewell {

constexpr int kInvalidSocket = -1;

// Closes the socket; returns 0 or -1.
int socket_close(int fd);
// Ends both directions of a connected socket without closing it: a thread
// blocked on it wakes with the end of the stream or a failed send.
void socket_shutdown(int fd);

// Waits up to timeout_ms for the socket to become readable. Returns 1
// readable (data, end of stream or an error is waiting), 0 timed out, -1 the
// wait itself failed.
int socket_wait_readable(int fd, int timeout_ms);

// One receive of at most `length` bytes after waiting up to timeout_ms.
// Returns the byte count, 0 when nothing arrived in time, -1 when the socket
// failed or the peer closed it.
int socket_receive_within(int fd, uint8_t* buffer, int length, int timeout_ms);

// One send without SIGPIPE; returns what send returned.
long socket_send_once(int fd, const uint8_t* data, long length);

// Waits up to timeout_ms for the socket to take data: 1 it can (or it
// failed, which the next send tells), 0 timed out, -1 the wait failed.
int socket_wait_writable(int fd, int timeout_ms);
// One send that never waits: the bytes sent, 0 when there is no room,
// -1 when the socket failed.
long socket_send_nowait(int fd, const uint8_t* data, long length);

// Zero-time tests used between frames: can the socket take more data at once,
// is input waiting.
bool socket_can_send_now(int fd);
bool socket_input_waiting(int fd);
// Zero-time test: the peer has closed the connection (or it failed or
// was shut down here), whatever input it left unread.
bool socket_peer_closed(int fd);
// Zero-time test: the connection has ended (closed by the peer or failed)
// and holds nothing unread.
bool socket_ended_unread(int fd);

// A TCP socket bound to any local address at `port` (0 = a free port chosen
// by the system), with TCP_NODELAY and SO_REUSEADDR set. Returns the socket
// or kInvalidSocket ("bind error\n").
int listen_socket_open(int port);

// Listens with at most `backlog` connections queued for their accept,
// without blocking in accept; false on failure.
bool socket_listen(int fd, int backlog);
// The next pending connection (a blocking socket), or kInvalidSocket when
// none waits or none can be taken; `no_descriptor` (when given) tells the
// latter: the process or the system has no descriptor (or memory) free.
int socket_accept(int fd, bool* no_descriptor = nullptr);
// Closes an accepted connection that is refused, with a reset.
void socket_refuse(int fd);

// Waits up to timeout_ms for the listening socket to have a connection
// waiting or for the waker to be signalled. 1 a connection waits, 0 not.
int socket_wait_acceptable(int listen_fd, int wake_fd, int timeout_ms);

// A pipe whose signal ends a socket_wait_acceptable at once.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  int wait_fd() const { return fds_[0]; }
  // Never blocks: a waker that is signalled already stays signalled.
  void signal();
  // Takes the signals back, so that the next wait waits again.
  void drain();

 private:
  int fds_[2] = {kInvalidSocket, kInvalidSocket};
};

// Waits up to timeout_ms for the socket to become readable (or, with
// `or_writable`, able to take data) or for one of the `count` wakers'
// descriptors to be signalled. 1 the socket is readable, 0 not (woken,
// writable, timed out, or the wait failed).
int socket_wait_readable_or_woken(int fd, const int* wake_fds, int count, int timeout_ms,
                                  bool or_writable = false);

// How many descriptors the process may have open at once (its limit of
// open files), at most INT_MAX.
int descriptor_limit();

// The local port a bound socket has, or -1.
int socket_local_port(int fd);

// Options of an accepted viewer connection: a 10 s send time-out, TCP
// keep-alive after 20 s idle probing every 3 s, TCP_NODELAY.
void socket_set_connection_options(int fd);

}  // namespace pinewell
