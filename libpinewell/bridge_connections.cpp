/*
 * Keeps a lock-guarded map from a bridge's loopback port to its BridgeOrigin, and turns a peer
 * address into a ConnectionOrigin that gives the source counted by the limits, the login to
 * remember, and a log text. Bridges add and remove their port around their connection, and
 * connection_origin consults the map only for loopback peers.
 */
#include "libpinewell/bridge_connections.h"

#include <sys/socket.h>

#include <map>
#include <mutex>

namespace pinewell {
namespace {

// Bridge threads add and remove, connection threads look up.
std::mutex lock;
// Keyed by port in host order; adding a port already present replaces its origin.
std::map<uint16_t, BridgeOrigin> by_port;

}  // namespace

void bridge_connection_add(uint16_t local_port, const BridgeOrigin& origin) {
  std::lock_guard<std::mutex> guard(lock);
  by_port[local_port] = origin;
}

void bridge_connection_remove(uint16_t local_port) {
  std::lock_guard<std::mutex> guard(lock);
  by_port.erase(local_port);
}

// Returns a copy taken under the lock, so the caller still has it after the bridge removes the
// entry.
std::optional<BridgeOrigin> bridge_connection_find(uint16_t local_port) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = by_port.find(local_port);
  if (it == by_port.end()) return std::nullopt;
  return it->second;
}

namespace {
std::string endpoint_text(Endpoint e) {
  return ip_text(e.ip) + ":" + std::to_string(port_to_host_order(e.port));
}
}  // namespace

uint32_t ConnectionOrigin::source() const {
  if (!bridge) return peer.ip;
  // A known relay wins over the viewer, because only the relay exchanged datagrams with the
  // device.
  return bridge->relay.known() ? bridge->relay.ip : bridge->viewer.ip;
}

LoginSource ConnectionOrigin::remembered() const {
  if (bridge && bridge->relay.known()) return LoginSource::relayed(bridge->relay.ip, bridge->viewer.ip);
  return source();
}

std::string ConnectionOrigin::text() const {
  if (!bridge) return endpoint_text(peer);
  std::string viewer = endpoint_text(bridge->viewer);
  if (bridge->relay.known()) return viewer + " through a relay at " + endpoint_text(bridge->relay);
  return viewer + " through a bridge";
}

ConnectionOrigin connection_origin(Endpoint peer) {
  ConnectionOrigin origin;
  origin.peer = peer;
  // Only this host can connect from 127.0.0.1, and no other socket can hold
  // a bridge's port towards the command port while the bridge does.
  if (peer.ip == loopback_ip()) origin.bridge = bridge_connection_find(port_to_host_order(peer.port));
  return origin;
}

ConnectionOrigin socket_origin(int socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  Endpoint peer;
  // When getpeername fails or the peer is not IPv4, peer stays default-constructed and goes
  // through the same lookup.
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
      address.sin_family == AF_INET)
    peer = Endpoint{address.sin_addr.s_addr, address.sin_port};
  return connection_origin(peer);
}

}  // namespace pinewell
