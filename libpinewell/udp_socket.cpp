/*
 * Wraps the system socket calls for IPv4 UDP: it turns endpoints, which are kept in network byte
 * order, into socket addresses, opens sockets that are bound or connected, and sends or receives
 * single datagrams. Sends and receives are retried when a signal interrupts them. A receive first
 * waits for the socket to become readable, so a caller given a time-out is never blocked past it.
 */
#include "libpinewell/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "libpinewell/server_log.h"
#include "libpinewell/socket_io.h"

namespace pinewell {
// The fields are copied without conversion, because Endpoint already holds network order.
sockaddr_in socket_address(Endpoint endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = endpoint.ip;
  address.sin_port = endpoint.port;
  return address;
}

Endpoint endpoint_from_host_order(uint32_t ip, int port) {
  return Endpoint{htonl(ip), htons(uint16_t(port))};
}

uint16_t port_to_host_order(uint16_t network_port) { return ntohs(network_port); }

void ip_bytes(uint32_t ip, int out[4]) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&ip);
  for (int i = 0; i < 4; ++i) out[i] = bytes[i];
}

std::string ip_text(uint32_t ip) {
  int b[4];
  ip_bytes(ip, b);
  char text[16];
  snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

uint32_t loopback_ip() { return htonl(INADDR_LOOPBACK); }

int udp_socket_bind(int port, int buffer_bytes) {
  return udp_socket_bind_to(endpoint_from_host_order(INADDR_ANY, port), buffer_bytes);
}

int udp_socket_bind_to(Endpoint local, int buffer_bytes) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  // A buffer size that is refused is only logged, and the socket is kept with the system's default
  // size.
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes) != 0)
    server_log("set rcvbuf error\n");
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer_bytes, sizeof buffer_bytes) != 0)
    server_log("set sndbuf error\n");
  sockaddr_in address = socket_address(local);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // errno is saved because close may overwrite it, and callers read errno after a -1.
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int udp_socket_connect(Endpoint to) {
  if (!to.known()) return -1;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  sockaddr_in address = socket_address(to);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool udp_send_to(int fd, const uint8_t* data, int length, Endpoint to) {
  if (!to.known()) return false;
  sockaddr_in address = socket_address(to);
  long n;
  do {
    n = sendto(fd, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
               sizeof address);
  } while (n < 0 && errno == EINTR);
  // Comparing with length turns both a failure (-1) and a partial send into false.
  return n == length;
}

bool udp_send(int fd, const uint8_t* data, int length) {
  long n;
  do {
    n = send(fd, data, size_t(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == length;
}

int udp_receive(int fd, uint8_t* buffer, int length, int timeout_ms, Endpoint* from) {
  int ready = socket_wait_readable(fd, timeout_ms);
  // A result of zero or below from the wait is returned as it stands, before anything is read.
  if (ready <= 0) return ready;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  long n;
  do {
    n = recvfrom(fd, buffer, size_t(length), 0, reinterpret_cast<sockaddr*>(&address), &size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // An ICMP "port unreachable" for an earlier send surfaces here on a
    // connected socket; the socket itself is still good.
    return errno == ECONNREFUSED ? 0 : -1;
  }
  // The sender is written only after a successful receive.
  if (from) *from = Endpoint{address.sin_addr.s_addr, address.sin_port};
  return int(n);
}

}  // namespace pinewell
