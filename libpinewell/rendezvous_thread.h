// The rendezvous thread: it owns the device's UDP port (6010), on which the
// device registers with the rendezvous server, answers LAN searches and
// carries its peer sessions. Started and stopped with the command server.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "libpinewell/host_record.h"

namespace pinewell {

constexpr int kRendezvousUdpPort = 6010;
constexpr int kRendezvousSocketBuffer = 1 << 20;

// Binds the UDP port and starts the thread. An empty host means no
// rendezvous server: nothing is sent to the internet, LAN searches are still
// answered. A port that cannot be bound is logged and leaves the device
// without rendezvous and LAN search; the command server runs on regardless.
void rendezvous_start(const char* uid, const char* server_name, int channel_word,
                      const std::string& host, int port);
// Ends the thread (waiting up to 6 s for running bridges first).
void rendezvous_stop();

// Where the one-shot checks send: the rendezvous server's record (null when
// none was given) and its port (network order).
struct RendezvousTarget {
  std::shared_ptr<HostRecord> host;
  uint16_t port = 0;
};
RendezvousTarget rendezvous_target();

// Test seams: the UDP port to bind (0 = any free port) and the port bound
// by the running thread (-1 when none).
void set_rendezvous_udp_port(int port);
int rendezvous_udp_port_bound();

}  // namespace pinewell
