// RendezvousClient: what the rendezvous thread knows and does on the
// device's UDP port. It registers the device at the rendezvous server,
// tests the NAT type, sends the channel list and the heartbeats, keeps the
// online statistics and answers LAN searches. Peer sessions (direct and
// relayed viewers) plug their handlers and steps in through the seams at the
// end of this header.
//
// The client does no I/O of its own: the thread feeds it datagrams and
// ticks, and it sends through the sender it was given, so the same code runs
// under tests with a hand-moved clock.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libpinewell/host_record.h"
#include "libpinewell/lan_search.h"
#include "libpinewell/online_history.h"
#include "libpinewell/rendezvous_datagram.h"
#include "libpinewell/udp_socket.h"

namespace pinewell {

// Registration states.
constexpr int kStateRegister = 0;
constexpr int kStateChannelList = 1;
constexpr int kStateOnline = 2;
constexpr int kStateFullConeTest = 10;
constexpr int kStatePortRestrictedTest = 11;

constexpr uint32_t kRegisterEveryMs = 3000;
constexpr uint32_t kChannelListEveryMs = 3000;
constexpr int kChannelListTries = 5;
constexpr uint32_t kNatTestEveryMs = 2000;
constexpr int kNatTestTries = 4;
constexpr int kMinHeartbeatSeconds = 10;
constexpr uint32_t kOfflineAfterMs = 120000;

class RendezvousClient;

// A registration answer's payload, as it came.
using RegistrationAnswer = std::array<uint8_t, 19>;

// Seams for the peer sessions and bridges that share the port.
struct PeerSessionHooks {
  // A datagram from 127.0.0.1: a bridge's output.
  void (*forward_local)(RendezvousClient& client, const uint8_t* datagram, int bytes,
                        Endpoint from, uint32_t now) = nullptr;
  // Once per pass of the loop.
  void (*session_machine)(RendezvousClient& client, uint32_t now) = nullptr;
  // 1 while the device relays for a session (reported in heartbeats).
  int (*relaying)(uint32_t now) = nullptr;
  // When the thread ends: stop every bridge and free the sessions.
  void (*release)() = nullptr;
};

struct RendezvousSettings {
  std::string uid;          // at most 31 characters are used
  std::string server_name;  // what a search for the device itself is told
  uint16_t channel_word = 0;
  uint16_t local_port = 0;  // network order: the device's UDP port, reported
  std::shared_ptr<HostRecord> host;  // null: no rendezvous server is used
  uint16_t rendezvous_port = 0;      // network order
};

class RendezvousClient {
 public:
  // Sends one whole datagram; false when it did not go out.
  using Sender = std::function<bool(const uint8_t* datagram, int bytes, Endpoint to)>;

  RendezvousClient(const RendezvousSettings& settings, Sender sender);

  // One pass of the rendezvous loop is: send_step, receive of at most one
  // datagram, the peer sessions' step, heartbeat_step, offline_step.
  void send_step(uint32_t now);
  void receive(const uint8_t* datagram, int bytes, Endpoint from, uint32_t now);
  void peer_step(uint32_t now);
  void heartbeat_step(uint32_t now);
  void offline_step(uint32_t now);

  // Sends `length` bytes already written at send_payload() as `code`;
  // nothing goes to an endpoint that is not known.
  uint8_t* send_payload() { return send_buffer_ + kRdvHeaderSize; }
  bool send(RdvCode code, int length, Endpoint to);
  // Sends bytes as they are, without a header: what a bridge and its
  // viewer say to each other is carried unwrapped on this host.
  bool send_raw(const uint8_t* data, int bytes, Endpoint to);

  // 1 while the device relays for a peer session.
  int relaying(uint32_t now) const;

  // The rendezvous server's registration endpoint (not known while the
  // host has no address), without starting a lookup.
  Endpoint host_endpoint() const;

  // The client's fields; handlers and tests read and write them.
  const RendezvousSettings settings;
  char uid[32] = {};
  char server_name[32] = {};
  int state = kStateRegister;
  uint32_t state_tick = 0;  // when the state last sent; 0: send at once
  // The registration out (0: none) and the answer taken for it.
  uint32_t register_sent_tick = 0;
  bool registration_taken = false;
  RegistrationAnswer taken_registration{};
  int tries = 0;
  Endpoint server;  // where channel lists and heartbeats go
  Endpoint stun;    // the NAT test peer
  int nat_type = 0;
  int heartbeat_interval = 0;  // seconds
  bool heartbeat_sent = false;
  uint32_t heartbeat_send_tick = 0;
  uint32_t heartbeat_reply_tick = 0;
  uint32_t heartbeat_reply_time = 0;  // seconds since 1970
  uint8_t online = 0;
  bool outstanding = false;  // a heartbeat has had no answer yet
  uint16_t delay = 0;        // ms from the last answered heartbeat to its answer
  OnlineStatistics history;
  LanAnswerLimit lan_answers;

 private:
  void send_register(uint32_t now);
  void send_channel_list(uint32_t now);
  void send_nat_probe(uint32_t now, int test);
  void send_heartbeat(uint32_t now);
  bool sender_allowed(int code, Endpoint from, uint32_t now) const;

  Sender sender_;
  PeerSessionHooks hooks_;
  uint8_t send_buffer_[kRdvBufferSize] = {};
};

// Handlers take the checked payload of a datagram from `from`.
using RdvHandler = void (*)(RendezvousClient& client, const uint8_t* payload, int length,
                            Endpoint from, uint32_t now);

// Enters the handler of a session code (65, 66, 82, 83, 84, 85, 86); the
// sender rules of the port still apply before it runs (82 only from the
// rendezvous server). Codes the client handles itself are not replaced.
void rendezvous_set_handler(RdvCode code, RdvHandler handler);
void rendezvous_set_peer_hooks(const PeerSessionHooks& hooks);
PeerSessionHooks rendezvous_peer_hooks();

// A fresh device token from the system's random source, stored for the
// login replies and items that hand it to viewers.
void make_device_token();

}  // namespace pinewell
