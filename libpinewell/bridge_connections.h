// Which TCP connections to the command port a bridge carries. A bridge
// binds its end of the connection to a port of 127.0.0.1 and records that
// port here before it connects, with where its viewer comes from; the
// command server looks a loopback peer's port up here to tell a bridged
// viewer from a program on this host, and a viewer of a session the
// rendezvous server set up from one that only probed the device's address.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "libpinewell/login_throttle.h"
#include "libpinewell/udp_socket.h"

namespace pinewell {

struct BridgeOrigin {
  // True for a session the rendezvous server asked for (82); false for
  // one made from an address probe, which anyone may send.
  bool server_session = false;
  Endpoint viewer;  // the viewer's address as the session knows it
  // The relay of a session carried through one; unknown for a direct one.
  // The relay exchanged datagrams with the device, whereas the viewer's
  // address behind it is only what the session request said.
  Endpoint relay;
};

// `local_port` is the bridge's TCP port on 127.0.0.1, in host order.
void bridge_connection_add(uint16_t local_port, const BridgeOrigin& origin);
void bridge_connection_remove(uint16_t local_port);
std::optional<BridgeOrigin> bridge_connection_find(uint16_t local_port);

// Where a command connection comes from, from its peer's address (network
// order): the bridge's origin when a bridge carries it.
struct ConnectionOrigin {
  Endpoint peer;                       // the socket's peer
  std::optional<BridgeOrigin> bridge;  // set when a bridge carries it
  // The address limits and the password throttle count it under: for
  // bridged connections (every bridge connects from 127.0.0.1) the relay
  // that carried it, or the viewer whose address the probes confirmed;
  // else the peer.
  uint32_t source() const;
  // Whom a login from it that succeeds is remembered for: its source, or
  // for a viewer through a relay the pair of relay and viewer. Never the
  // relay alone: every viewer of the service shares it, guessers too.
  LoginSource remembered() const;
  // Where it came from, for the log: "a.b.c.d:port", and how it came.
  std::string text() const;
};
ConnectionOrigin connection_origin(Endpoint peer);
// The origin of a connected TCP socket.
ConnectionOrigin socket_origin(int socket);

}  // namespace pinewell
