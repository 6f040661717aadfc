// The device as a relay for two other parties, t and u, of one session at a
// time: each announces itself (84 from t, 85 from u) with the session id;
// once both are known the relay tells both (86) and passes relayed data
// (66) from one to the other.
//
// Only the pair's own endpoints may use it: data for t comes from u and
// data for u from t, each with the pair's id, and a pair that is relaying
// is not taken over by a request with another id.
#pragma once
#include <cstdint>

#include "libpinewell/rendezvous_client.h"
#include "libpinewell/udp_socket.h"

namespace pinewell {

constexpr uint32_t kRelayingWithinMs = 20000;

// Legs of relayed data.
constexpr int kLegToT = 0;
constexpr int kLegToU = 1;
constexpr int kLegDelivered = 2;

class RelayPair {
 public:
  // 84 (from t) or 85 (from u), with the session id.
  void on_request(RendezvousClient& c, bool from_t, uint32_t id, Endpoint from, uint32_t now);
  // 66 with leg 0 or 1: the whole checked payload.
  void on_data(RendezvousClient& c, const uint8_t* p, int length, Endpoint from, uint32_t now);
  // Both endpoints known and data relayed within the last 20 s.
  bool relaying(uint32_t now) const;
  void reset() { *this = RelayPair(); }

  uint32_t id = 0;
  Endpoint t;
  Endpoint u;
  uint32_t last_relay_tick = 0;  // 0: never
  bool t_known = false;
  bool u_known = false;
};

// The rendezvous thread's relay pair.
RelayPair& relay_pair();

}  // namespace pinewell
