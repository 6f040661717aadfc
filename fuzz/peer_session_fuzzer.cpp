// Session datagrams from any sender into the peer sessions and the relay
// role, with bridge output from 127.0.0.1 and the per-pass step between
// them, under a clock the input moves. Bridges are stood in for, with the
// same limits as the real ones.
//
// Input: records {selector, u16 tick step, u8 length, bytes}. The selector's
// low three bits pick the sender (the viewer, the relay, t, u, a stranger,
// the rendezvous server, two bridge ports);
// its next three bits the code (65, 66, 82, 83, 84, 85, 86, or bridge
// output); a record of the viewer with bit 6 set takes the viewer's address
// from its bytes.
//
// What must hold: everything sent passes the datagram check and goes to a
// known address; unwrapped bytes go only to a live session's bridge; never
// more than 21 bridges, address probes never more than 16 and never more
// than two per source address.
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "libpinewell/peer_session.h"
#include "libpinewell/relay_pair.h"
#include "libpinewell/rendezvous_datagram.h"
#include "libpinewell/server_log.h"
#include "libpinewell/udt_bridge.h"

using namespace pinewell;

namespace {

Endpoint endpoint(uint32_t host_order_ip, int port) {
  return endpoint_from_host_order(host_order_ip, port);
}

const Endpoint kSenders[] = {
    endpoint(0xCB007105, 5555),  // viewer 203.0.113.5
    endpoint(0xCB007106, 6666),  // relay
    endpoint(0xCB00710A, 1000),  // t
    endpoint(0xCB00710C, 1000),  // u
    endpoint(0xC6336409, 9999),  // stranger
    endpoint(0x7F000002, 6000),  // rendezvous server
};
const RdvCode kCodes[] = {RdvCode::kDirectData, RdvCode::kRelayedData,   RdvCode::kSessionRequest,
                          RdvCode::kProbe,      RdvCode::kRelayRequestT, RdvCode::kRelayRequestU,
                          RdvCode::kRelayReady};

PeerSessions* sessions = nullptr;
int running = 0;
uint16_t next_port = 30000;

int stand_in_bridge(PeerSession& s, BridgeOp op) {
  switch (op) {
    case BridgeOp::kStart: {
      int limit = s.by_address ? kMaxBridges - kBridgesKeptForIdSessions : kMaxBridges;
      if (running >= limit) return 0;
      ++running;
      s.bridge = reinterpret_cast<BridgeRecord*>(uintptr_t(1));
      return htons(++next_port == 0 ? ++next_port : next_port);
    }
    case BridgeOp::kStop:
      if (s.bridge) --running;
      s.bridge = nullptr;
      return 0;
    case BridgeOp::kFinished:
      return 0;
  }
  return 0;
}

bool live_bridge(uint16_t port) {
  for (const PeerSession& s : sessions->sessions())
    if (s.bridge_port == port && port != 0) return true;
  return false;
}

bool check_sent(const uint8_t* datagram, int bytes, Endpoint to) {
  if (!to.known()) __builtin_trap();
  if (to.ip == loopback_ip()) {
    if (!live_bridge(to.port)) __builtin_trap();
  } else if (rdv_check(datagram, bytes) < 0) {
    __builtin_trap();
  }
  return true;
}

void check_bridges() {
  int total = 0, by_address = 0;
  std::map<uint32_t, int> per_source;
  for (const PeerSession& s : sessions->sessions()) {
    if (s.bridge_port == 0) continue;
    ++total;
    if (!s.by_address) continue;
    ++by_address;
    if (++per_source[s.peer.ip] > kAddressProbeBridgesPerSource) __builtin_trap();
  }
  if (total != running || total > kMaxBridges) __builtin_trap();
  if (by_address > kMaxBridges - kBridgesKeptForIdSessions) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_server_log_sink([](std::string_view) {});
  set_bridge_callback(stand_in_bridge);
  PeerSessions own_sessions;
  sessions = &own_sessions;
  running = 0;
  next_port = 30000;
  RelayPair pair;
  RendezvousClient client(RendezvousSettings{}, check_sent);
  uint32_t now = 1;
  uint8_t datagram[kRdvBufferSize];
  while (size >= 4) {
    int selector = data[0];
    now += uint32_t(data[1] | data[2] << 8);
    size_t length = std::min<size_t>(data[3], size - 4);
    const uint8_t* bytes = data + 4;
    data += 4 + length;
    size -= 4 + length;

    int sender = selector & 7;
    RdvCode code = (selector >> 3 & 7) < 7 ? kCodes[selector >> 3 & 7] : RdvCode::kDirectData;
    bool bridge_output = (selector >> 3 & 7) == 7 || sender >= 6;
    if (bridge_output) {
      uint16_t port = htons(uint16_t(30001 + (length ? bytes[0] : 0)));
      own_sessions.forward_local(client, bytes, int(length), Endpoint{loopback_ip(), port});
    } else {
      Endpoint from = kSenders[sender];
      if (sender == 0 && (selector & 64) && length >= 2)
        from.port = uint16_t(bytes[0] | bytes[1] << 8);
      int fixed = rdv_fixed_length(int(code));
      int payload = fixed >= 0 ? fixed : int(std::min<size_t>(length, kRdvMaxPayload));
      if (code == RdvCode::kRelayedData && payload <= kRelayedDataHeader)
        payload = kRelayedDataHeader + 1;
      std::memset(datagram, 0, sizeof datagram);
      std::memcpy(rdv_payload(datagram), bytes, std::min<size_t>(length, size_t(payload)));
      rdv_fill(datagram, code, payload);
      uint8_t* p = rdv_payload(datagram);
      // The server names outside addresses; this host's own are for bridges.
      if (code == RdvCode::kSessionRequest)
        for (int at : {0, 4})
          if (p[at] == 127) p[at] = 128;
      switch (code) {
        case RdvCode::kDirectData:
          own_sessions.on_direct_data(client, p, payload, from, now);
          break;
        case RdvCode::kRelayedData:
          if (p[4] == kLegDelivered)
            own_sessions.on_delivered_data(client, p, payload, from, now);
          else if (p[4] <= kLegToU)
            pair.on_data(client, p, payload, from, now);
          break;
        case RdvCode::kSessionRequest:
          own_sessions.on_session_request(client, p, from, now);
          break;
        case RdvCode::kProbe:
          own_sessions.on_probe(client, p, from, now);
          break;
        case RdvCode::kRelayRequestT:
          pair.on_request(client, true, p[0] | p[1] << 8, from, now);
          break;
        case RdvCode::kRelayRequestU:
          pair.on_request(client, false, p[0] | p[1] << 8, from, now);
          break;
        case RdvCode::kRelayReady:
          own_sessions.on_relay_ready(client, p, from, now);
          break;
        default:
          break;
      }
    }
    own_sessions.machine(client, now);
    check_bridges();
  }
  own_sessions.release();
  if (running != 0) __builtin_trap();
  set_bridge_callback(nullptr);
  return 0;
}
