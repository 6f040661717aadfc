// The rendezvous server as the device meets it, over UDP on loopback: it
// answers registrations, channel lists and heartbeats, runs the NAT test
// peer (optionally answering from a second address) and answers login and
// update checks, each as told, and records every datagram it receives.
//
// It never uses 127.0.0.1, which the device takes for its own bridges:
// registration on 127.0.0.2, lists and heartbeats on another port of
// 127.0.0.2, the NAT test peer on 127.0.0.3 (second address 127.0.0.13), a
// would-be impostor on 127.0.0.9. The upload server it names is 127.0.0.4.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libpinewell/udp_socket.h"
#include "tests/pinewell/nv_peer.h"

namespace pinewell_test {

// A datagram {u16 0, u16 length, code, 0, 0, 0} + payload; `stated` overrides
// the length field.
Bytes rdv_bytes(int code, const Bytes& payload, int stated = -1);
pinewell::Endpoint loopback_endpoint(const char* ip, int port);
// A UDP socket bound to ip:port (0 = any free port); -1 on failure.
int bound_udp_socket(const char* ip, int port, bool reuse_address = false);
int local_port_of(int socket);

struct RdvMessage {
  int code = 0;
  Bytes payload;
  pinewell::Endpoint from;
};

void send_to(int socket, const Bytes& bytes, pinewell::Endpoint to);
// One datagram waiting on `socket`, as a message; false when it is not a
// well-formed datagram (it is still consumed).
bool read_message(int socket, RdvMessage* out);

class RendezvousServerDouble {
 public:
  static constexpr int kUploadPort = 7003;

  RendezvousServerDouble();
  ~RendezvousServerDouble();

  int rendezvous_port() const { return local_port_of(rendezvous_); }
  int list_port() const { return local_port_of(list_); }
  int nat_port() const { return local_port_of(nat_); }

  // What it answers. Registration: status (-1 silent).
  std::atomic<int> register_status{0};
  // NAT test: the test whose probes are answered (0 none), the type told,
  // and whether the answer comes from the second address.
  std::atomic<int> nat_answered_test{1};
  std::atomic<int> nat_type{2};
  std::atomic<bool> nat_from_second_address{false};
  // Channel list answer: status (-1 silent) and heartbeat interval.
  std::atomic<int> list_status{0};
  std::atomic<int> list_interval{10};
  // Heartbeat answer: status (-1 silent).
  std::atomic<int> heartbeat_status{0};
  // Login checks: status; answered from this try on (0 never); whether an
  // impostor answers "accepted" first from another address.
  std::atomic<int> login_status{0};
  std::atomic<int> login_answer_from_try{1};
  std::atomic<bool> login_impostor{false};
  // A forger who sends from the server's own address: an "accepted" that
  // comes first, whatever the server answers. And how late the server's
  // own answer comes (an internet round trip).
  std::atomic<bool> login_forged_accept{false};
  std::atomic<int> login_answer_delay_ms{0};
  // A forger who, at each login or update check, sends one forged answer
  // ("accepted", or an update at forged_update_url) from the server's own
  // address and port to every port 1024..65535 of 127.0.0.1, before the
  // server answers.
  std::atomic<bool> spray_forged_answers{false};
  static constexpr const char* kForgedUpdateUrl = "http://update.duskwaterco.com.example/forged";
  // Update checks: status (-1 silent) and the url sent with status 1.
  std::atomic<int> update_status{0};
  void set_update_url(const std::string& url);

  // Session control: sends 82 with `payload` to the device's UDP port, from
  // the list server's address.
  void request_session(int device_port, const Bytes& payload);

  std::vector<RdvMessage> received(int code) const;
  // Waits until `count` datagrams of `code` have arrived; false on time-out.
  bool wait_for(int code, size_t count, int timeout_ms = 5000) const;
  void forget_received();

 private:
  void serve();
  void answer(int socket, const RdvMessage& message);
  void reply(int socket, int code, const Bytes& payload, pinewell::Endpoint to);
  Bytes registration_answer() const;
  void spray(int code, const Bytes& payload);

  int rendezvous_ = -1, list_ = -1, nat_ = -1, nat_second_ = -1, impostor_ = -1;
  int stop_pipe_[2] = {-1, -1};
  mutable std::mutex lock_;
  std::vector<RdvMessage> received_;
  std::string update_url_;
  int login_tries_ = 0;
  std::thread thread_;
};

// A viewer on the LAN looking for devices (from 127.0.0.8 by default).
class LanSearcher {
 public:
  explicit LanSearcher(const char* ip = "127.0.0.8");
  ~LanSearcher();
  // Sends one search to the device's port on 127.0.0.1 and collects the
  // replies that arrive until `expected` came or wait_ms passed.
  std::vector<Bytes> search(int device_port, int scope, const std::string& uid,
                            size_t expected, int wait_ms = 3000,
                            const char* tag = "DUROVARIZAV");

 private:
  int socket_ = -1;
};

// (put_u16, put_u32, put_text, u16_at, u32_at come with nv_peer.h.)
std::string text_at(const Bytes& b, size_t offset, size_t field);
// A field of network-order bytes as they stand in a socket address.
void put_net(Bytes& b, const void* value, size_t size);
// The payload of a session request (82): the relay's address, the viewer's,
// the session id, the viewer's and the relay's ports, the target port, an
// extra byte and the mode. A session without relay names 0.0.0.0:0.
Bytes session_request_payload(uint32_t id, pinewell::Endpoint viewer, pinewell::Endpoint relay, int mode,
                              uint16_t target_port = 0, uint8_t extra = 0);

}  // namespace pinewell_test
