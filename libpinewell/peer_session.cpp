/*
 * Keeps the device's sessions with viewers that reach it through rendezvous datagrams, each linked
 * to a bridge: a loopback UDP port that receives the viewer's datagrams and whose own datagrams
 * are carried back to the viewer. A session starts from a server request by id or a viewer's
 * address probe, probes the viewer, may ask a relay, and settles in kSessionPing for direct
 * traffic or kSessionTurn for relayed traffic. peer_sessions_install registers the handlers and
 * hooks; machine advances, times out and removes sessions, and release drops them all. Bridges
 * start and stop only through the replaceable bridge callback.
 */
#include "libpinewell/peer_session.h"

#include <atomic>
#include <cstring>

#include "libpinewell/address_ranges.h"
#include "libpinewell/byte_order.h"
#include "libpinewell/relay_pair.h"
#include "libpinewell/rendezvous_datagram.h"
#include "libpinewell/server_log.h"
#include "libpinewell/udt_bridge.h"

namespace pinewell {
namespace {

int udt_bridge_callback(PeerSession& s, BridgeOp op) {
  switch (op) {
    case BridgeOp::kStart: {
      // Address sessions may use only kMaxBridges - kBridgesKeptForIdSessions bridges, leaving
      // room for id sessions; the relay is passed only once the session is relayed, and kStart
      // returns the bridge's port, with 0 meaning failure.
      int limit = s.by_address ? kMaxBridges - kBridgesKeptForIdSessions : kMaxBridges;
      Endpoint relay = s.relayed ? s.relay : Endpoint{};
      return bridge_start(&s.bridge, limit, BridgeOrigin{!s.by_address, s.peer, relay});
    }
    case BridgeOp::kStop:
      bridge_stop(s.bridge);
      // Cleared so the session keeps no handle to the stopped bridge.
      s.bridge = nullptr;
      return 0;
    case BridgeOp::kFinished:
      return bridge_finished(s.bridge) ? 1 : 0;
  }
  return 0;
}

// Read on each bridge operation, so a callback stored by set_bridge_callback applies from the next
// one.
std::atomic<BridgeCallback> bridge_callback{udt_bridge_callback};

int bridge(PeerSession& s, BridgeOp op) { return bridge_callback.load()(s, op); }

void stop_bridge(PeerSession& s) {
  bridge(s, BridgeOp::kStop);
  // With port 0 the session no longer matches by_bridge_port nor counts toward the per-source
  // limit.
  s.bridge_port = 0;
}

void set_state(PeerSession& s, int state, uint32_t now) {
  s.state = state;
  // tick is the time each timeout in step measures from.
  s.tick = now;
}

void send_probe(RendezvousClient& c, uint32_t id, int kind, Endpoint to) {
  uint8_t* p = c.send_payload();
  // Payload: id little-endian in bytes 0-3, the kind in byte 6, all else zero.
  std::memset(p, 0, 8);
  put_u32le(p, id);
  p[6] = uint8_t(kind);
  c.send(RdvCode::kProbe, 8, to);
}

void send_relay_request(RendezvousClient& c, const PeerSession& s) {
  put_u32le(c.send_payload(), s.id);
  c.send(RdvCode::kRelayRequestT, 4, s.relay);
}

Endpoint bridge_endpoint(const PeerSession& s) { return Endpoint{loopback_ip(), s.bridge_port}; }

}  // namespace

void set_bridge_callback(BridgeCallback callback) {
  // A null callback restores the default.
  bridge_callback.store(callback ? callback : udt_bridge_callback);
}

PeerSession* PeerSessions::by_sender(Endpoint from) {
  PeerSession* found = nullptr;
  int matches = 0;
  for (PeerSession& s : sessions_) {
    if (s.peer != from) continue;
    found = &s;
    ++matches;
  }
  // Several sessions from one sender are logged, and the last one found is returned.
  if (matches > 1) server_log("error host\n");
  return found;
}

PeerSession* PeerSessions::by_id(uint32_t id) {
  for (PeerSession& s : sessions_)
    if (s.id == id) return &s;
  return nullptr;
}

PeerSession* PeerSessions::by_bridge_port(uint16_t port) {
  // Sessions without a bridge have port 0 and never match.
  for (PeerSession& s : sessions_)
    if (s.bridge_port != 0 && s.bridge_port == port) return &s;
  return nullptr;
}

PeerSession& PeerSessions::find_or_create_by_id(uint32_t id) {
  if (PeerSession* s = by_id(id)) {
    // A repeated request reuses the session but stops its bridge, so it starts afresh.
    stop_bridge(*s);
    return *s;
  }
  PeerSession& s = sessions_.emplace_back();
  s.id = id;
  return s;
}

PeerSession& PeerSessions::find_or_create_by_address(Endpoint from, bool* created) {
  *created = false;
  if (PeerSession* s = by_sender(from)) {
    stop_bridge(*s);
    return *s;
  }
  *created = true;
  PeerSession& s = sessions_.emplace_back();
  s.peer = from;
  s.by_address = true;
  return s;
}

bool PeerSessions::bridge_restart(PeerSession& s) {
  stop_bridge(s);
  // The old bridge is stopped first so a session never holds two; a returned port of 0 means the
  // start failed.
  s.bridge_port = uint16_t(bridge(s, BridgeOp::kStart));
  return s.bridge_port != 0;
}

PeerSessions::Iterator PeerSessions::remove(Iterator it) {
  bridge(*it, BridgeOp::kStop);
  return sessions_.erase(it);
}

void PeerSessions::remove(PeerSession* s) {
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    if (&*it == s) {
      // A pointer to no kept session is ignored.
      remove(it);
      return;
    }
  }
}

void PeerSessions::release() {
  for (auto it = sessions_.begin(); it != sessions_.end();) it = remove(it);
}

void PeerSessions::on_session_request(RendezvousClient& c, const uint8_t* p, Endpoint,
                                      uint32_t now) {
  // Layout: relay IP at 0, viewer IP at 4, id (little-endian) at 8, viewer port at 12, relay port
  // at 14, target port at 16, then the extra and mode bytes; a relay IP of 0 means no relay.
  uint32_t id = get_u32le(p + 8);
  Endpoint relay{get_net_u32(p), get_net_u16(p + 14)};
  Endpoint peer{get_net_u32(p + 4), get_net_u16(p + 12)};
  // Whoever can send in the server's name on the LAN could otherwise make
  // the device carry its own logins as ones the server vouches for.
  if (!far_address(peer.ip, now) || (relay.ip != 0 && !far_address(relay.ip, now))) {
    server_log("session %u refused: viewer %s or relay %s is not on the internet\n", id,
               ip_text(peer.ip).c_str(), ip_text(relay.ip).c_str());
    return;
  }
  PeerSession& s = find_or_create_by_id(id);
  s.relay = relay;
  s.peer = peer;
  s.target_port = get_net_u16(p + 16);
  s.extra = p[18];
  s.mode = p[19];
  set_state(s, kSessionNew, now);
  // Running the machine now sends the first probe or relay request without waiting for the next
  // tick.
  machine(c, now);
}

bool PeerSessions::address_probe_may_bridge(const PeerSession* existing, Endpoint from) const {
  int bridges_from_source = 0;
  for (const PeerSession& s : sessions_) {
    // The session being reused is not counted, since its bridge is about to be restarted; the
    // count is per IP, whatever the port.
    if (&s == existing || !s.by_address || s.bridge_port == 0) continue;
    if (s.peer.ip == from.ip) ++bridges_from_source;
  }
  return bridges_from_source < kAddressProbeBridgesPerSource;
}

void PeerSessions::on_probe(RendezvousClient& c, const uint8_t* p, Endpoint from, uint32_t now) {
  uint32_t id = get_u32le(p);
  int kind = p[6];
  if (kind == kProbeById) {
    // Id 0 names no session: address probes make their sessions with it.
    PeerSession* s = id != 0 ? by_id(id) : nullptr;
    if (!s) return;
    // A viewer already pinging within kReprobeWindowMs is not re-bridged by a repeated probe.
    if (s->state == kSessionPing && now - s->tick < kReprobeWindowMs) return;
    // The prober becomes the session's viewer: the same rule as for the
    // viewer the server named.
    if (!far_address(from.ip, now)) return;
    s->peer = from;
    // Cleared before the restart so the bridge starts without a relay origin.
    s->relayed = false;
    if (!bridge_restart(*s)) return;
    set_state(*s, kSessionPing, now);
    send_probe(c, id, kProbeAnswer, from);
  } else if (kind == kProbeByAddress) {
    PeerSession* existing = by_sender(from);
    if (existing && existing->state == kSessionPing) {
      if (now - existing->tick < kReprobeWindowMs) return;
      send_probe(c, id, kProbeByAddressAnswer, from);
    }
    if (!address_probe_may_bridge(existing, from)) return;
    bool created = false;
    PeerSession& s = find_or_create_by_address(from, &created);
    // In an address probe the target port is at bytes 4-5 and extra at byte 7.
    s.target_port = get_net_u16(p + 4);
    s.extra = p[7];
    if (!bridge_restart(s)) {
      // A session made for the probe has nothing to wait for without its
      // bridge.
      if (s.by_address) remove(&s);
      return;
    }
    set_state(s, kSessionPing, now);
    send_probe(c, id, kProbeByAddressAnswer, from);
  }
}

void PeerSessions::on_direct_data(RendezvousClient& c, const uint8_t* p, int length, Endpoint from,
                                  uint32_t now) {
  PeerSession* s = by_sender(from);
  if (!s || s->state != kSessionPing) {
    server_log("error addr\n");
    return;
  }
  c.send_raw(p, length, bridge_endpoint(*s));
  // Refreshing tick keeps an active session from timing out in step.
  s->tick = now;
}

void PeerSessions::on_delivered_data(RendezvousClient& c, const uint8_t* p, int length,
                                     Endpoint from, uint32_t now) {
  uint32_t id = get_u32le(p);
  PeerSession* s = id != 0 ? by_id(id) : nullptr;
  // Only the session's relay delivers its data.
  if (!s || s->state != kSessionTurn || from != s->relay) return;
  // The relay's kRelayedDataHeader bytes are stripped before the datagram goes to the bridge.
  c.send_raw(p + kRelayedDataHeader, length - kRelayedDataHeader, bridge_endpoint(*s));
  s->tick = now;
}

void PeerSessions::on_relay_ready(RendezvousClient&, const uint8_t* p, Endpoint from,
                                  uint32_t now) {
  uint32_t id = get_u32le(p);
  PeerSession* s = id != 0 ? by_id(id) : nullptr;
  if (!s || from != s->relay) return;
  // Set before the restart so the new bridge is started with the relay as its origin.
  s->relayed = true;
  if (bridge_restart(*s)) set_state(*s, kSessionTurn, now);
}

void PeerSessions::forward_local(RendezvousClient& c, const uint8_t* datagram, int bytes,
                                 Endpoint from) {
  if (bytes <= 0) return;  // no UDT datagram to carry
  if (bytes > kMaxBridgeDatagram) {
    server_log("message too long\n");
    return;
  }
  // The sending bridge port identifies the session.
  PeerSession* s = by_bridge_port(from.port);
  if (!s) {
    server_log("local data is got on invalid connection:%d\n", from.port);
    return;
  }
  uint8_t* p = c.send_payload();
  if (s->state == kSessionPing) {
    std::memcpy(p, datagram, size_t(bytes));
    c.send(RdvCode::kDirectData, bytes, s->peer);
  } else if (s->state == kSessionTurn) {
    // Relayed layout: a zeroed header with the id at 0 and leg kLegToU at byte 4, then the
    // datagram.
    std::memset(p, 0, kRelayedDataHeader);
    put_u32le(p, s->id);
    p[4] = kLegToU;
    std::memcpy(p + kRelayedDataHeader, datagram, size_t(bytes));
    c.send(RdvCode::kRelayedData, bytes + kRelayedDataHeader, s->relay);
  } else {
    server_log("local data is got on  wrong status connection\n");
  }
}

// One session's turn; true when the session is to be removed.
bool PeerSessions::step(RendezvousClient& c, PeerSession& s, uint32_t now) {
  // An unsigned difference, so tick wrap-around still gives the right age.
  uint32_t elapsed = now - s.tick;
  switch (s.state) {
    case kSessionNew:
      // Relay-only sessions skip probing and ask the relay at once.
      if (s.mode == kModeRelayOnly) {
        send_relay_request(c, s);
        set_state(s, kSessionRelayWait, now);
      } else {
        send_probe(c, s.id, kProbeAnswer, s.peer);
        set_state(s, kSessionFirstProbe, now);
      }
      return false;
    case kSessionFirstProbe:
      // Each probe is timed from the previous one: the second after kSecondProbeAfterMs, the third
      // kThirdProbeAfterMs later. Leaving these states for kSessionPing happens in on_probe, when
      // the viewer's probe arrives.
      if (elapsed > kSecondProbeAfterMs) {
        send_probe(c, s.id, kProbeAnswer, s.peer);
        set_state(s, kSessionSecondProbe, now);
      }
      return false;
    case kSessionSecondProbe:
      if (elapsed > kThirdProbeAfterMs) {
        send_probe(c, s.id, kProbeAnswer, s.peer);
        set_state(s, kSessionThirdProbe, now);
      }
      return false;
    case kSessionThirdProbe:
      if (s.mode == kModeRelayOnly) return true;
      // With no answer kRelayAskAfterMs after the third probe, the relay is asked.
      if (elapsed > kRelayAskAfterMs) {
        send_relay_request(c, s);
        set_state(s, kSessionRelayWait, now);
      }
      return false;
    case kSessionPing:
    case kSessionTurn: {
      bool ping = s.state == kSessionPing;
      // Idle time counts from the last data passed, since the data handlers refresh tick.
      if (elapsed > kSessionIdleMs) {
        server_log(ping ? "timeout ping session\n" : "timeout turn session\n");
        return true;
      }
      if (bridge(s, BridgeOp::kFinished)) {
        server_log(ping ? "check close ping session\n" : "check close turn session\n");
        return true;
      }
      return false;
    }
    case kSessionRelayWait:
      // Removed unless on_relay_ready moves it to kSessionTurn within kRelayWaitMs.
      return elapsed > kRelayWaitMs;
    default:
      // An unknown state is logged on every tick and the session is kept.
      server_log("status error!\n");
      return false;
  }
}

void PeerSessions::machine(RendezvousClient& c, uint32_t now) {
  // remove returns the next iterator, so removing during the walk skips no session.
  for (auto it = sessions_.begin(); it != sessions_.end();)
    it = step(c, *it, now) ? remove(it) : std::next(it);
}

PeerSessions& peer_sessions() {
  // Made on first use and shared by every handler and hook below.
  static PeerSessions sessions;
  return sessions;
}

namespace {

void handle_session_request(RendezvousClient& c, const uint8_t* p, int, Endpoint from,
                            uint32_t now) {
  peer_sessions().on_session_request(c, p, from, now);
}

void handle_probe(RendezvousClient& c, const uint8_t* p, int, Endpoint from, uint32_t now) {
  peer_sessions().on_probe(c, p, from, now);
}

void handle_direct_data(RendezvousClient& c, const uint8_t* p, int length, Endpoint from,
                        uint32_t now) {
  peer_sessions().on_direct_data(c, p, length, from, now);
}

// Relayed data is delivered to this device's session (leg 2) or passed on
// by this device as the relay (legs 0 and 1).
void handle_relayed_data(RendezvousClient& c, const uint8_t* p, int length, Endpoint from,
                         uint32_t now) {
  // The leg byte sits at offset 4; other legs are dropped.
  int leg = p[4];
  if (leg == kLegDelivered)
    peer_sessions().on_delivered_data(c, p, length, from, now);
  else if (leg == kLegToT || leg == kLegToU)
    relay_pair().on_data(c, p, length, from, now);
}

void handle_relay_request_t(RendezvousClient& c, const uint8_t* p, int, Endpoint from,
                            uint32_t now) {
  // The bool tells on_request which side asked: true for T, false for U.
  relay_pair().on_request(c, true, get_u32le(p), from, now);
}

void handle_relay_request_u(RendezvousClient& c, const uint8_t* p, int, Endpoint from,
                            uint32_t now) {
  relay_pair().on_request(c, false, get_u32le(p), from, now);
}

void handle_relay_ready(RendezvousClient& c, const uint8_t* p, int, Endpoint from, uint32_t now) {
  peer_sessions().on_relay_ready(c, p, from, now);
}

void hook_forward_local(RendezvousClient& c, const uint8_t* datagram, int bytes, Endpoint from,
                        uint32_t) {
  peer_sessions().forward_local(c, datagram, bytes, from);
}

void hook_machine(RendezvousClient& c, uint32_t now) { peer_sessions().machine(c, now); }

int hook_relaying(uint32_t now) { return relay_pair().relaying(now) ? 1 : 0; }

void hook_release() {
  // Sessions and their bridges go first, then the relay pair is reset.
  peer_sessions().release();
  relay_pair().reset();
}

}  // namespace

// Wires every datagram code this file handles, and the four peer hooks, into the rendezvous
// client.
void peer_sessions_install() {
  rendezvous_set_handler(RdvCode::kSessionRequest, handle_session_request);
  rendezvous_set_handler(RdvCode::kProbe, handle_probe);
  rendezvous_set_handler(RdvCode::kDirectData, handle_direct_data);
  rendezvous_set_handler(RdvCode::kRelayedData, handle_relayed_data);
  rendezvous_set_handler(RdvCode::kRelayRequestT, handle_relay_request_t);
  rendezvous_set_handler(RdvCode::kRelayRequestU, handle_relay_request_u);
  rendezvous_set_handler(RdvCode::kRelayReady, handle_relay_ready);
  rendezvous_set_peer_hooks(
      PeerSessionHooks{hook_forward_local, hook_machine, hook_relaying, hook_release});
}

}  // namespace pinewell
