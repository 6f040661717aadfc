// UDP sockets of the rendezvous side: the device's own port, which one
// thread owns, and the short-lived sockets of the login and update checks.
// Addresses and ports are kept as they stand in socket addresses (network
// byte order), the form in which they also travel in messages.
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace pinewell {

struct Endpoint {
  uint32_t ip = 0;    // network order
  uint16_t port = 0;  // network order

  bool operator==(const Endpoint&) const = default;
  // 0.0.0.0 (or port 0) means "not known": on Linux a datagram sent there
  // would reach this host itself, so nothing is ever sent to it.
  bool known() const { return ip != 0 && port != 0; }
};

// Endpoint from host-order values, for literals and configuration.
Endpoint endpoint_from_host_order(uint32_t ip, int port);
uint16_t port_to_host_order(uint16_t network_port);
// "a.b.c.d" of an address in network order.
std::string ip_text(uint32_t ip);
// The four bytes of an address in network order, first byte first.
void ip_bytes(uint32_t ip, int out[4]);
// 127.0.0.1 in network order.
uint32_t loopback_ip();
// The socket address of an endpoint, for the socket calls.
sockaddr_in socket_address(Endpoint endpoint);

// A UDP socket bound to `local` (port 0 = any free port), with receive and
// send buffers of buffer_bytes. It does not ask for SO_REUSEADDR: on Linux
// that would let a second program bind the same port and take its
// datagrams. Returns the socket, or -1 with errno set.
int udp_socket_bind_to(Endpoint local, int buffer_bytes);
// The same on any local address at `port`.
int udp_socket_bind(int port, int buffer_bytes);

// A fresh UDP socket connected to `to`, so the kernel drops datagrams from
// any other sender. -1 on failure.
int udp_socket_connect(Endpoint to);

// Sends one datagram; false when `to` is not known or the send failed.
bool udp_send_to(int fd, const uint8_t* data, int length, Endpoint to);
// Sends one datagram on a connected socket.
bool udp_send(int fd, const uint8_t* data, int length);

// Receives one datagram of at most `length` bytes (longer ones are cut),
// waiting up to timeout_ms. Returns its size, 0 when nothing arrived, -1 on
// a failed socket. `from` gets the sender when not null.
int udp_receive(int fd, uint8_t* buffer, int length, int timeout_ms, Endpoint* from);

}  // namespace pinewell
