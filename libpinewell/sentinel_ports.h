// Sentinel ports: UDP sockets on random ports that never send anything. The
// rendezvous server answers only a port that asked it something, so a
// datagram on a sentinel from the server's address was sent blind, to many
// ports at once: somebody sprays answers in the server's name, hoping to hit
// the port of a check. Every check that is out meanwhile is refused.
// Datagrams from any other address are junk, not a spray: an answer is only
// ever taken from the server's address, so whoever cannot send from it
// cannot forge one, and junk from a LAN host must not block the checks.
//
// The checks that are out at one time share one set; a set is renewed
// every few seconds, so that nobody can map its ports (a closed port
// answers with an ICMP error, a bound one stays silent) and spray around
// them.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace pinewell {

// Enough that a spray of any useful size hits some: one over 3% of the
// range misses all of them about once in 2 500 times, one over 5% about
// once in 500 000 times; and the forger must hit the ports of two
// questions besides.
constexpr int kSentinelPorts = 256;
// A set takes no more than this share of the descriptors still free, so
// that under a low open-file limit recordings and connections still get
// theirs (fewer sentinels then; a forger must still hit the ports of both
// questions).
constexpr int kSentinelShareOfFreeDescriptors = 4;
constexpr uint32_t kSentinelsRenewedAfterMs = 5000;

// A UDP socket on a random port of 1024..65535, any local address: a
// forger who cannot see the question must guess among 64512 ports, not
// among the few thousand of the system's ephemeral range. The system picks
// the port when none of a few random ones is free. -1 on failure.
int udp_socket_on_random_port();

class SentinelPorts {
 public:
  // A set of `count` sentinels that counts the datagrams from `server_ip`
  // (network order).
  SentinelPorts(uint32_t server_ip, int count);
  ~SentinelPorts();
  SentinelPorts(const SentinelPorts&) = delete;
  SentinelPorts& operator=(const SentinelPorts&) = delete;

  // The set for a check of the server at `server_ip` that starts now.
  static std::shared_ptr<SentinelPorts> acquire(uint32_t server_ip);

  const std::vector<int>& sockets() const { return sockets_; }
  uint32_t server_ip() const { return server_ip_; }
  // Reads whatever waits on the sentinel socket `fd`, counting what came
  // from the server's address.
  void drain(int fd);
  // Datagrams from the server's address heard on the sentinels so far.
  uint64_t heard() const { return heard_.load(); }

 private:
  uint32_t server_ip_;
  std::vector<int> sockets_;
  std::atomic<uint64_t> heard_{0};
};

}  // namespace pinewell
