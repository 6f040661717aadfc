// Parties of a peer session outside the device, over UDP on loopback: a
// viewer's public address with UDT behind it, and a relay. None of them uses
// 127.0.0.1, which the device takes for its own bridges.
#pragma once
#include <udt/udt.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "libpinewell/udp_socket.h"
#include "libpinewell/udt_bridge.h"
#include "tests/pinewell/connection_viewer.h"
#include "tests/pinewell/rendezvous_server_double.h"

namespace pinewell_test {

// One party's public UDP address with a UDT socket behind it. The UDT socket
// sits on a UDP socket of its own (on `udt_ip`) and takes the public
// address for the far end; a thread wraps what UDT sends as direct (65) or
// relayed (66) data for the real far end, unwraps what comes back (65, or
// 66 delivered) for UDT, and keeps every other datagram for the test.
class UdtShim {
 public:
  UdtShim(const char* public_ip, const char* udt_ip);
  ~UdtShim();
  UdtShim(const UdtShim&) = delete;
  UdtShim& operator=(const UdtShim&) = delete;

  pinewell::Endpoint public_endpoint() const { return public_; }
  // The UDP socket for UDT to bind onto, moved where the device's bridges
  // put theirs (udt_channel_socket); UDT owns it from then on.
  int take_udt_socket() {
    udt_socket_given_ = true;
    int moved = pinewell::udt_channel_socket(udt_socket_);
    if (moved >= 0) udt_socket_ = moved;
    return udt_socket_;
  }

  // Where UDT's datagrams go: straight to the device, or through a relay
  // as leg `leg` of session `id`.
  void route_direct(pinewell::Endpoint device);
  void route_relayed(pinewell::Endpoint relay, uint32_t id, int leg);

  void send(int code, const Bytes& payload, pinewell::Endpoint to);
  std::vector<RdvMessage> received(int code) const;
  bool wait_for(int code, size_t count, int timeout_ms = 5000) const;
  // Datagrams unwrapped for UDT so far.
  int delivered() const { return delivered_.load(); }

 private:
  void serve();
  void wrap(const uint8_t* data, long bytes);
  void unwrap(const RdvMessage& message);

  pinewell::Endpoint public_;
  pinewell::Endpoint udt_;
  int public_socket_ = -1;
  int udt_socket_ = -1;
  bool udt_socket_given_ = false;
  int stop_pipe_[2] = {-1, -1};
  mutable std::mutex lock_;
  pinewell::Endpoint route_to_;
  bool relayed_ = false;
  uint32_t relay_id_ = 0;
  int relay_leg_ = 0;
  std::vector<RdvMessage> received_;
  std::atomic<int> delivered_{0};
  std::thread thread_;
};

// A UDT stream socket on `shim`'s UDP socket, with the segment size a
// viewer uses: connected to the shim's public address (the far end as UDT
// sees it), or listening. UDT::INVALID_SOCK on failure.
UDTSOCKET udt_connect_through(UdtShim& shim);
UDTSOCKET udt_listen_on(UdtShim& shim);

// A viewer application's command connection carried over UDT: it offers a
// TCP port on 127.0.0.1 for an NvViewer and pumps that connection to and
// from the UDT socket.
class UdtCommandPipe {
 public:
  explicit UdtCommandPipe(UDTSOCKET udt);
  ~UdtCommandPipe();
  int tcp_port() const { return port_; }
  // The viewer goes: its UDT socket is closed.
  void close_udt();

 private:
  void udt_to_tcp();
  void tcp_to_udt();

  UDTSOCKET udt_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> tcp_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> udt_closed_{false};
  std::thread down_, up_;
};

// A viewer's command connection over UDT through its shim: the UDT
// connection, the pipe and the NV viewer on it. Null when UDT did not connect.
struct UdtCommandConnection {
  explicit UdtCommandConnection(UDTSOCKET udt) : pipe(udt), nv(pipe.tcp_port()) {}
  UdtCommandPipe pipe;
  NvViewer nv;
};
std::unique_ptr<UdtCommandConnection> command_connection_through(UdtShim& shim);

// A relay (on 127.0.0.6 unless told otherwise): learns t from 84 and u from
// 85, tells both (86) once both are known, and passes relayed data between
// them; for any number of sessions at once, told apart by their ids.
class RelayDouble {
 public:
  explicit RelayDouble(const char* ip = "127.0.0.6");
  ~RelayDouble();
  pinewell::Endpoint endpoint() const { return endpoint_; }
  // Never answers with 86.
  std::atomic<bool> never_ready{false};
  std::vector<RdvMessage> received(int code) const;
  bool wait_for(int code, size_t count, int timeout_ms = 5000) const;

 private:
  void serve();

  pinewell::Endpoint endpoint_;
  int socket_ = -1;
  int stop_pipe_[2] = {-1, -1};
  mutable std::mutex lock_;
  std::vector<RdvMessage> received_;
  struct Pair {
    pinewell::Endpoint t, u;
  };
  std::map<uint32_t, Pair> pairs_;  // by session id
  std::thread thread_;
};

}  // namespace pinewell_test
