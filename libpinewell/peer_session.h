// Peer sessions: a viewer outside the LAN reaches the device through the
// rendezvous server, which tells the device (82) the viewer's public
// address and a relay's. The device punches a hole towards the viewer with
// probes (a ping session) and, when no answer comes, asks the relay to carry
// the traffic (a turn session). Either way a UDT bridge carries the
// viewer's connection to the command port. A viewer may also probe the
// device by address alone.
//
// The rendezvous thread owns the sessions: the handlers, the per-pass step
// and the forwarding of bridge output all run on it.
#pragma once
#include <cstdint>
#include <list>

#include "libpinewell/rendezvous_client.h"
#include "libpinewell/udp_socket.h"

namespace pinewell {

struct BridgeRecord;

// Session states.
constexpr int kSessionNew = 0;
constexpr int kSessionFirstProbe = 1;
constexpr int kSessionSecondProbe = 2;
constexpr int kSessionThirdProbe = 3;
constexpr int kSessionPing = 4;
constexpr int kSessionRelayWait = 5;
constexpr int kSessionTurn = 6;

// Session modes: direct first (0 or 2), or through the relay only.
constexpr int kModeRelayOnly = 1;

// Probe kinds.
constexpr int kProbeById = 0;
constexpr int kProbeAnswer = 1;
constexpr int kProbeByAddress = 2;
constexpr int kProbeByAddressAnswer = 3;

constexpr uint32_t kSecondProbeAfterMs = 900;
constexpr uint32_t kThirdProbeAfterMs = 1800;
constexpr uint32_t kRelayAskAfterMs = 3600;
constexpr uint32_t kRelayWaitMs = 4900;
constexpr uint32_t kSessionIdleMs = 60000;
constexpr uint32_t kReprobeWindowMs = 8000;
constexpr int kMaxBridgeDatagram = 1472;

// Address probes need no session id, so anyone may send them: they get a
// few bridges per source address at most and never the last bridges, which
// stay for the sessions the rendezvous server set up.
constexpr int kBridgesKeptForIdSessions = 5;
constexpr int kAddressProbeBridgesPerSource = 2;

struct PeerSession {
  uint32_t id = 0;  // 0 for a session made from an address probe
  Endpoint peer;
  Endpoint relay;
  uint32_t tick = 0;  // last state change, or last datagram from peer or relay
  int state = kSessionNew;
  uint16_t bridge_port = 0;  // network order; 0 when no bridge
  uint16_t target_port = 0;  // as asked; bridges go to the command port regardless
  uint8_t extra = 0;
  uint8_t mode = 0;
  bool by_address = false;  // made from an address probe
  bool relayed = false;     // its bridge carries the relay's traffic
  BridgeRecord* bridge = nullptr;
};

// What the sessions ask of bridges. Start returns the new bridge's local
// port (network order) or 0; stop returns 0; finished returns 1 when the
// bridge's connection has ended.
enum class BridgeOp { kStart, kStop, kFinished };
using BridgeCallback = int (*)(PeerSession& session, BridgeOp op);
// Test seam: null restores the UDT bridges.
void set_bridge_callback(BridgeCallback callback);

class PeerSessions {
 public:
  // Handlers of the session codes (the checked payload of a datagram).
  void on_session_request(RendezvousClient& c, const uint8_t* p, Endpoint from, uint32_t now);
  void on_probe(RendezvousClient& c, const uint8_t* p, Endpoint from, uint32_t now);
  void on_direct_data(RendezvousClient& c, const uint8_t* p, int length, Endpoint from,
                      uint32_t now);
  void on_delivered_data(RendezvousClient& c, const uint8_t* p, int length, Endpoint from,
                         uint32_t now);
  void on_relay_ready(RendezvousClient& c, const uint8_t* p, Endpoint from, uint32_t now);

  // A bridge's datagram (from 127.0.0.1), wrapped for its viewer.
  void forward_local(RendezvousClient& c, const uint8_t* datagram, int bytes, Endpoint from);
  // One pass of the state machine over every session.
  void machine(RendezvousClient& c, uint32_t now);
  // Removes every session, stopping its bridge.
  void release();

  const std::list<PeerSession>& sessions() const { return sessions_; }

 private:
  using Iterator = std::list<PeerSession>::iterator;

  bool step(RendezvousClient& c, PeerSession& s, uint32_t now);
  Iterator remove(Iterator it);
  void remove(PeerSession* s);
  bool bridge_restart(PeerSession& s);
  bool address_probe_may_bridge(const PeerSession* existing, Endpoint from) const;

  PeerSession* by_sender(Endpoint from);
  PeerSession* by_id(uint32_t id);
  PeerSession* by_bridge_port(uint16_t port);
  PeerSession& find_or_create_by_id(uint32_t id);
  PeerSession& find_or_create_by_address(Endpoint from, bool* created);

  std::list<PeerSession> sessions_;
};

// The rendezvous thread's sessions.
PeerSessions& peer_sessions();

// Enters the session and relay handlers and the per-pass hooks in the
// rendezvous client; done before the rendezvous thread starts.
void peer_sessions_install();

}  // namespace pinewell
