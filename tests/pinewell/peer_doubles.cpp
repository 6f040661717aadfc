/*
 * Test doubles for the far side of a peer session, each run by background threads on loopback UDP.
 * UdtShim's thread takes what UDT sends from its own UDP socket to the shim's public address,
 * wraps it as kDirectData or kRelayedData for the route set last, and hands incoming direct data,
 * or relayed data the relay has marked delivered, back to UDT; every other datagram is kept for
 * the test under the lock. UdtCommandPipe pumps one accepted loopback TCP connection to and from a
 * UDT socket with two threads. RelayDouble pairs two endpoints per session id and forwards relayed
 * data between them. Each UDP double stops when a byte is written to its stop pipe, and its thread
 * is joined before its sockets are closed.
 */
#include "tests/pinewell/peer_doubles.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace pinewell_test {
namespace {

using pinewell::Endpoint;
using Clock = std::chrono::steady_clock;

// kDelivered is the value the relay writes into a relayed datagram's leg byte once it has passed
// the datagram on.
constexpr int kDirectData = 65, kRelayedData = 66, kRelayRequestT = 84, kRelayRequestU = 85,
              kRelayReady = 86, kDelivered = 2;

void send_datagram(int socket, const uint8_t* data, size_t bytes, Endpoint to) {
  sockaddr_in a = pinewell::socket_address(to);
  sendto(socket, data, bytes, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void send_datagram(int socket, const Bytes& bytes, Endpoint to) {
  send_datagram(socket, bytes.data(), bytes.size(), to);
}

// The socket was bound to port 0, so its port is the one the kernel picked.
Endpoint bound_endpoint(const char* ip, int socket) {
  return loopback_endpoint(ip, local_port_of(socket));
}

// Waits for the socket or the stop pipe; false when it is time to stop.
// What came before the stop is still carried: a viewer's last datagram
// (UDT's shutdown) must not go with its shim, or the device holds the
// viewer's place until UDT gives the connection up.
bool wait_input(int socket, int stop_fd, bool* readable) {
  // Polls at most 200 ms. A poll error or a timeout keeps the loop going, and a pending datagram
  // wins over the stop pipe. Stop takes effect only when the stop pipe is readable and the socket
  // is not.
  pollfd p[2] = {{socket, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  *readable = false;
  if (poll(p, 2, 200) < 0) return true;
  *readable = (p[0].revents & POLLIN) != 0;
  return *readable || !p[1].revents;
}

// One datagram and its sender; the byte count, or -1.
long receive(int socket, uint8_t* buffer, size_t size, Endpoint* from) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  // MSG_DONTWAIT keeps the serve thread from blocking. On failure n is -1 and *from holds the
  // zeroed address.
  long n = recvfrom(socket, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &length);
  *from = Endpoint{a.sin_addr.s_addr, a.sin_port};
  return n;
}

// Filtered under the caller's lock, so the result is a copy that later datagrams do not change.
std::vector<RdvMessage> of_code(const std::vector<RdvMessage>& all, int code) {
  std::vector<RdvMessage> out;
  for (const RdvMessage& m : all)
    if (m.code == code) out.push_back(m);
  return out;
}

template <typename Count>
bool wait_until(Count count, size_t wanted, int timeout_ms) {
  // count() is called again on every 5 ms pass. When enough has already arrived, true comes back
  // at once, even with a zero time-out.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (count() < wanted) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void stop_thread(int stop_pipe[2], std::thread& thread) {
  // The byte is never read, so every later wait_input sees the stop, and the join below cannot
  // hang on a waiting poll.
  if (write(stop_pipe[1], "x", 1) != 1) {
  }
  if (thread.joinable()) thread.join();
}

}  // namespace

UdtShim::UdtShim(const char* public_ip, const char* udt_ip) {
  public_socket_ = bound_udp_socket(public_ip, 0);
  udt_socket_ = bound_udp_socket(udt_ip, 0);
  if (public_socket_ < 0 || udt_socket_ < 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error("shim sockets");
  public_ = bound_endpoint(public_ip, public_socket_);
  udt_ = bound_endpoint(udt_ip, udt_socket_);
  // Started last: serve compares senders with udt_, so both endpoints must be set before it runs.
  thread_ = std::thread([this] { serve(); });
}

UdtShim::~UdtShim() {
  // The thread is joined first so serve never polls or sends on a closed descriptor.
  stop_thread(stop_pipe_, thread_);
  // The UDT socket's UDP socket is UDT's to close.
  if (!udt_socket_given_) close(udt_socket_);
  for (int s : {public_socket_, stop_pipe_[0], stop_pipe_[1]}) close(s);
}

void UdtShim::route_direct(Endpoint device) {
  // serve's wrap reads the route on its own thread, hence the lock.
  std::lock_guard<std::mutex> guard(lock_);
  route_to_ = device;
  relayed_ = false;
}

void UdtShim::route_relayed(Endpoint relay, uint32_t id, int leg) {
  std::lock_guard<std::mutex> guard(lock_);
  route_to_ = relay;
  relayed_ = true;
  relay_id_ = id;
  relay_leg_ = leg;
}

void UdtShim::send(int code, const Bytes& payload, Endpoint to) {
  send_datagram(public_socket_, rdv_bytes(code, payload), to);
}

std::vector<RdvMessage> UdtShim::received(int code) const {
  std::lock_guard<std::mutex> guard(lock_);
  return of_code(received_, code);
}

bool UdtShim::wait_for(int code, size_t count, int timeout_ms) const {
  return wait_until([&] { return received(code).size(); }, count, timeout_ms);
}

void UdtShim::wrap(const uint8_t* data, long bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  // Until a route is set, UDT's datagrams are dropped.
  if (!route_to_.known()) return;
  Bytes payload;
  // The relay header is 8 bytes: the 4-byte id, the leg byte and three zeros. A 100-byte UDT
  // datagram becomes a 108-byte payload, matching unwrap's skip and the relay's leg byte at offset
  // 12.
  if (relayed_) {
    put_u32(payload, relay_id_);
    payload.push_back(uint8_t(relay_leg_));
    payload.insert(payload.end(), 3, 0);
  }
  payload.insert(payload.end(), data, data + bytes);
  send_datagram(public_socket_, rdv_bytes(relayed_ ? kRelayedData : kDirectData, payload),
                route_to_);
}

void UdtShim::unwrap(const RdvMessage& m) {
  // serve passes relayed data here only with a payload longer than 8, so the subtraction stays
  // positive.
  size_t skip = m.code == kRelayedData ? 8 : 0;
  send_datagram(public_socket_, m.payload.data() + skip, m.payload.size() - skip, udt_);
  ++delivered_;
}

void UdtShim::serve() {
  uint8_t buffer[4096];
  bool readable = false;
  while (wait_input(public_socket_, stop_pipe_[0], &readable)) {
    if (!readable) continue;
    Endpoint from;
    long n = receive(public_socket_, buffer, sizeof buffer, &from);
    if (n <= 0) continue;
    // Anything from UDT's own socket is outgoing UDT traffic, which is never recorded.
    if (from == udt_) {
      wrap(buffer, n);
      continue;
    }
    if (n < 8) continue;
    // The code sits at byte 4 and the payload starts at byte 8.
    RdvMessage m{buffer[4], Bytes(buffer + 8, buffer + n), from};
    bool data = m.code == kDirectData ||
                (m.code == kRelayedData && m.payload.size() > 8 && m.payload[4] == kDelivered);
    if (data) {
      unwrap(m);
    } else {
      std::lock_guard<std::mutex> guard(lock_);
      received_.push_back(m);
    }
  }
}

namespace {

UDTSOCKET udt_socket_on(UdtShim& shim) {
  UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
  int segment = 1400;
  // The segment size a viewer uses.
  UDT::setsockopt(u, 0, UDT_MSS, &segment, sizeof segment);
  // A test's viewer does not wait for a device that is gone.
  linger no_linger{0, 0};
  UDT::setsockopt(u, 0, UDT_LINGER, &no_linger, sizeof no_linger);
  // take_udt_socket marks the socket as UDT's, so the shim's destructor leaves it open.
  if (UDT::bind2(u, shim.take_udt_socket()) == UDT::ERROR) {
    UDT::close(u);
    return UDT::INVALID_SOCK;
  }
  return u;
}

}  // namespace

UDTSOCKET udt_connect_through(UdtShim& shim) {
  UDTSOCKET u = udt_socket_on(shim);
  if (u == UDT::INVALID_SOCK) return u;
  // UDT's peer is the shim, so all its datagrams reach the public socket from udt_ and get
  // wrapped.
  sockaddr_in far_end = pinewell::socket_address(shim.public_endpoint());
  if (UDT::connect(u, reinterpret_cast<sockaddr*>(&far_end), sizeof far_end) == UDT::ERROR) {
    UDT::close(u);
    return UDT::INVALID_SOCK;
  }
  return u;
}

std::unique_ptr<UdtCommandConnection> command_connection_through(UdtShim& shim) {
  UDTSOCKET udt = udt_connect_through(shim);
  if (udt == UDT::INVALID_SOCK) return nullptr;
  return std::make_unique<UdtCommandConnection>(udt);
}

UDTSOCKET udt_listen_on(UdtShim& shim) {
  UDTSOCKET u = udt_socket_on(shim);
  if (u == UDT::INVALID_SOCK || UDT::listen(u, 10) == UDT::ERROR) {
    UDT::close(u);
    return UDT::INVALID_SOCK;
  }
  return u;
}

UdtCommandPipe::UdtCommandPipe(UDTSOCKET udt) : udt_(udt) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = pinewell::socket_address(loopback_endpoint("127.0.0.1", 0));
  socklen_t size = sizeof a;
  // Port 0 with backlog 1; getsockname then reads back the port the kernel chose.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    throw std::runtime_error("pipe listener");
  port_ = ntohs(a.sin_port);
  int timeout_ms = 100;
  // The 100 ms receive time-out lets udt_to_tcp look at stop_ between reads.
  UDT::setsockopt(udt_, 0, UDT_RCVTIMEO, &timeout_ms, sizeof timeout_ms);
  up_ = std::thread([this] { tcp_to_udt(); });
  down_ = std::thread([this] { udt_to_tcp(); });
}

UdtCommandPipe::~UdtCommandPipe() {
  stop_ = true;
  // Closing UDT first makes a blocked UDT::send or recv return, so both joins finish.
  close_udt();
  if (up_.joinable()) up_.join();
  if (down_.joinable()) down_.join();
  if (tcp_ >= 0) close(tcp_);
  close(listener_);
}

void UdtCommandPipe::close_udt() {
  // exchange makes only the first of the destructor, tcp_to_udt or the test close the socket.
  if (!udt_closed_.exchange(true)) UDT::close(udt_);
}

void UdtCommandPipe::tcp_to_udt() {
  while (!stop_ && tcp_ < 0) {
    pollfd p{listener_, POLLIN, 0};
    // A 100 ms poll lets a stop before any connection end the wait.
    if (poll(&p, 1, 100) == 1) tcp_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  std::vector<char> buffer(65536);
  while (!stop_) {
    pollfd p{tcp_, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    long n = recv(tcp_, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    // UDT::send may take only part of the bytes, so the loop resends the rest.
    for (long sent = 0; sent < n;) {
      int k = UDT::send(udt_, buffer.data() + sent, int(n - sent), 0);
      if (k == UDT::ERROR) return;
      sent += k;
    }
  }
  // The application went: so does its UDT connection.
  close_udt();
}

void UdtCommandPipe::udt_to_tcp() {
  std::vector<char> buffer(65536);
  while (!stop_ && tcp_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  while (!stop_ && !udt_closed_) {
    int n = UDT::recv(udt_, buffer.data(), int(buffer.size()), 0);
    if (n == UDT::ERROR) {
      // A time-out is only the receive time-out, so the loop goes round to check the stop flags.
      if (UDT::getlasterror().getErrorCode() == CUDTException::ETIMEOUT) continue;
      break;
    }
    for (long sent = 0; sent < n;) {
      // MSG_NOSIGNAL turns a closed application socket into an error return instead of SIGPIPE.
      long k = ::send(tcp_, buffer.data() + sent, size_t(n - sent), MSG_NOSIGNAL);
      if (k <= 0) return;
      sent += k;
    }
  }
  // The device went: the application sees its connection end.
  if (tcp_ >= 0) shutdown(tcp_, SHUT_RDWR);
}

RelayDouble::RelayDouble(const char* ip) {
  socket_ = bound_udp_socket(ip, 0);
  if (socket_ < 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("relay socket");
  endpoint_ = bound_endpoint(ip, socket_);
  thread_ = std::thread([this] { serve(); });
}

RelayDouble::~RelayDouble() {
  stop_thread(stop_pipe_, thread_);
  for (int s : {socket_, stop_pipe_[0], stop_pipe_[1]}) close(s);
}

std::vector<RdvMessage> RelayDouble::received(int code) const {
  std::lock_guard<std::mutex> guard(lock_);
  return of_code(received_, code);
}

bool RelayDouble::wait_for(int code, size_t count, int timeout_ms) const {
  return wait_until([&] { return received(code).size(); }, count, timeout_ms);
}

void RelayDouble::serve() {
  uint8_t buffer[4096];
  bool readable = false;
  while (wait_input(socket_, stop_pipe_[0], &readable)) {
    if (!readable) continue;
    Endpoint from;
    long n = receive(socket_, buffer, sizeof buffer, &from);
    // At least the 8-byte header and a 4-byte session id are needed.
    if (n < 12) continue;
    int code = buffer[4];
    uint32_t id = u32_at(Bytes(buffer + 8, buffer + 12), 0);
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (code != kRelayedData)
        received_.push_back(RdvMessage{code, Bytes(buffer + 8, buffer + n), from});
    }
    // pairs_ is touched only by this thread, so it needs no lock. An unknown id creates an empty
    // pair.
    Pair& pair = pairs_[id];
    // The leg byte names the destination: 0 goes to t and 1 to u. Data from a viewer routed as leg
    // 0 reaches the side that sent kRelayRequestT. Data for a side not yet known is dropped.
    if (code == kRelayedData && n > 16 && buffer[12] <= 1) {
      Endpoint to = buffer[12] == 0 ? pair.t : pair.u;
      buffer[12] = kDelivered;
      if (to.known()) send_datagram(socket_, buffer, size_t(n), to);
      continue;
    }
    if (code == kRelayRequestT) pair.t = from;
    if (code == kRelayRequestU) pair.u = from;
    if (code != kRelayRequestT && code != kRelayRequestU) continue;
    // Every request after both sides are known sends kRelayReady to both again.
    if (!pair.t.known() || !pair.u.known() || never_ready) continue;
    Bytes ready;
    put_u32(ready, id);
    ready.insert(ready.end(), 4, 0);
    for (Endpoint to : {pair.t, pair.u}) send_datagram(socket_, rdv_bytes(kRelayReady, ready), to);
  }
}

}  // namespace pinewell_test
