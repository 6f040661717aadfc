/*
 * Makes and shares sets of sentinel UDP sockets. acquire gives every caller the one live set for
 * the same server address. It makes a new set when none is alive, the address differs, or the set
 * is older than kSentinelsRenewedAfterMs. Only callers keep a set alive, and its destructor closes
 * its sockets.
 */
#include "libpinewell/sentinel_ports.h"

#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "libpinewell/socket_io.h"
#include "libpinewell/udp_socket.h"
#include "platform/base/process.h"

namespace pinewell {
namespace {

constexpr int kFirstPort = 1024;
constexpr int kPortChoices = 65536 - kFirstPort;
constexpr int kRandomPortTries = 16;
// Enough for answers; a spray that overflows it has been heard already.
constexpr int kCheckSocketBuffer = 64 * 1024;

using Clock = std::chrono::steady_clock;

// Uses a nonblocking read of the system's random source; a short read returns false. For example,
// a value of 70000 gives 1024 + 5488 = 6512.
bool random_port(int* port) {
  uint32_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != long(sizeof value)) return false;
  *port = kFirstPort + int(value % kPortChoices);
  return true;
}

// As many as the share of the free descriptors allows, kSentinelPorts at
// most.
int sentinels_to_take() {
  long free = platform::free_file_descriptors();
  // A negative (unknown) count takes the full 256; otherwise 600 free descriptors give 150.
  if (free < 0) return kSentinelPorts;
  return int(std::min<long>(kSentinelPorts, free / kSentinelShareOfFreeDescriptors));
}

std::mutex current_lock;
std::weak_ptr<SentinelPorts> current_set;
Clock::time_point current_made;

}  // namespace

int udp_socket_on_random_port() {
  int port = 0;
  // The first failed random draw ends the tries and falls through to a port picked by the system.
  for (int i = 0; i < kRandomPortTries && random_port(&port); ++i) {
    int fd = udp_socket_bind(port, kCheckSocketBuffer);
    if (fd != kInvalidSocket) return fd;
  }
  return udp_socket_bind(0, kCheckSocketBuffer);
}

SentinelPorts::SentinelPorts(uint32_t server_ip, int count) : server_ip_(server_ip) {
  for (int i = 0; i < count; ++i) {
    int fd = udp_socket_on_random_port();
    if (fd == kInvalidSocket) break;  // out of descriptors: none would come
    sockets_.push_back(fd);
  }
}

SentinelPorts::~SentinelPorts() {
  for (int fd : sockets_) socket_close(fd);
}

std::shared_ptr<SentinelPorts> SentinelPorts::acquire(uint32_t server_ip) {
  std::lock_guard<std::mutex> guard(current_lock);
  std::shared_ptr<SentinelPorts> set = current_set.lock();
  auto now = Clock::now();
  if (!set || set->server_ip() != server_ip ||
      now - current_made > std::chrono::milliseconds(kSentinelsRenewedAfterMs)) {
    set = std::make_shared<SentinelPorts>(server_ip, sentinels_to_take());
    current_set = set;
    current_made = now;
  }
  return set;
}

void SentinelPorts::drain(int fd) {
  uint8_t buffer[64];
  for (;;) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    // With MSG_DONTWAIT the call fails once the queue is empty, which ends the loop. Longer
    // datagrams are cut to 64 bytes but still counted.
    if (recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size) < 0)
      return;
    if (from.sin_addr.s_addr == server_ip_) heard_.fetch_add(1);
  }
}

}  // namespace pinewell
