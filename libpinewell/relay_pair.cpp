/*
 * Relays between two endpoints, t and u, for one session id. on_request records each side's
 * endpoint. While both are known, every further request sends both sides an 8-byte ready message
 * carrying the id and refreshes last_relay_tick. on_data forwards a payload only when it comes
 * from the opposite member with the same id, and rewrites its leg byte to kLegDelivered.
 */
#include "libpinewell/relay_pair.h"

#include <cstring>

#include "libpinewell/byte_order.h"
#include "libpinewell/rendezvous_datagram.h"
#include "libpinewell/server_log.h"

namespace pinewell {

void RelayPair::on_request(RendezvousClient& c, bool from_t, uint32_t request_id, Endpoint from,
                           uint32_t now) {
  server_log(from_t ? "get t\n" : "get u\n");
  // A different id wipes both endpoints, unless the pair is still relaying.
  if (request_id != id) {
    // Another session may not cut in while this one is carrying data.
    if (relaying(now)) return;
    reset();
    id = request_id;
  }
  if (from_t) {
    t = from;
    t_known = true;
  } else {
    u = from;
    u_known = true;
  }
  if (!(t_known && u_known)) return;
  last_relay_tick = now;
  for (Endpoint to : {t, u}) {
    uint8_t* p = c.send_payload();
    std::memset(p, 0, 8);
    put_u32le(p, id);
    c.send(RdvCode::kRelayReady, 8, to);
  }
}

void RelayPair::on_data(RendezvousClient& c, const uint8_t* p, int length, Endpoint from,
                        uint32_t now) {
  server_log("get turn data\n");
  // Any leg byte other than kLegToT is sent to u.
  if (!(t_known && u_known) || get_u32le(p) != id) return;
  int leg = p[4];
  // Data for t comes from u, data for u from t.
  Endpoint sender = leg == kLegToT ? u : t;
  Endpoint to = leg == kLegToT ? t : u;
  if (from != sender) return;
  last_relay_tick = now;
  uint8_t* out = c.send_payload();
  std::memcpy(out, p, size_t(length));
  out[4] = kLegDelivered;
  c.send(RdvCode::kRelayedData, length, to);
}

bool RelayPair::relaying(uint32_t now) const {
  // Unsigned subtraction keeps the test right across a tick wrap; a last_relay_tick of 0 means
  // nothing was ever relayed.
  return t_known && u_known && last_relay_tick != 0 && now - last_relay_tick < kRelayingWithinMs;
}

RelayPair& relay_pair() {
  static RelayPair pair;
  return pair;
}

}  // namespace pinewell
