#include "libpinewell/rendezvous_thread.h"

#include <arpa/inet.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "libpinewell/library_thread.h"
#include "libpinewell/peer_session.h"
#include "libpinewell/rendezvous_client.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/server_log.h"
#include "libpinewell/socket_io.h"
#include "libpinewell/udp_socket.h"
#include "platform/base/clock.h"

namespace pinewell {
namespace {

constexpr int kPassWaitMs = 500;
constexpr int kBridgeWaitSteps = 60;
constexpr int kBridgeWaitStepMs = 100;

struct RunningThread {
  std::atomic<bool> stop{false};
  Waker waker;
  int socket = kInvalidSocket;
  LibraryThread thread;
};

// Guards the target and the running thread; start and stop come from the
// server's own start and stop, the target is read by check threads.
std::mutex lock;
RendezvousTarget target;
// Let go of at exit, never joined there: a program that ends without
// stopping the server must not have its exit wait for a thread that nobody
// told to stop. The thread ends with the process.
struct RunningHolder {
  std::unique_ptr<RunningThread> thread;
  ~RunningHolder() { static_cast<void>(thread.release()); }
};
RunningHolder running;

std::atomic<int> configured_port{kRendezvousUdpPort};
std::atomic<int> bound_port{-1};

// A name that does not resolve yet is taken as resolved to 0, so that every
// later query looks it up again in the background.
void first_address_query(const std::shared_ptr<HostRecord>& host) {
  if (!host) return;
  host->address();
  host->settle_unresolved();
}

void receive_one(RunningThread& run, RendezvousClient& client, uint8_t* buffer) {
  if (socket_wait_acceptable(run.socket, run.waker.wait_fd(), kPassWaitMs) != 1) return;
  Endpoint from;
  int bytes = udp_receive(run.socket, buffer, kRdvBufferSize, 0, &from);
  if (bytes > 0) client.receive(buffer, bytes, from, GetTickCount());
}

void rendezvous_loop(RunningThread& run, const RendezvousSettings& settings) {
  first_address_query(settings.host);
  int socket = run.socket;
  auto client = std::make_unique<RendezvousClient>(
      settings, [socket](const uint8_t* datagram, int bytes, Endpoint to) {
        return udp_send_to(socket, datagram, bytes, to);
      });
  // Without a rendezvous server the port only answers LAN searches.
  if (settings.host) server_log("Now connecting server...\n");
  uint8_t buffer[kRdvBufferSize];
  while (!run.stop.load()) {
    client->send_step(GetTickCount());
    receive_one(run, *client, buffer);
    if (run.stop.load()) break;
    uint32_t now = GetTickCount();
    client->peer_step(now);
    client->heartbeat_step(now);
    client->offline_step(now);
  }
  if (PeerSessionHooks hooks = rendezvous_peer_hooks(); hooks.release) hooks.release();
  client.reset();
  socket_close(run.socket);
  server_log("server destroyed\n");
}

RendezvousSettings settings_for(const char* uid, const char* server_name, int channel_word,
                                int bound) {
  RendezvousSettings settings;
  settings.uid = uid ? uid : "";
  settings.server_name = server_name ? server_name : "";
  settings.channel_word = uint16_t(channel_word);
  settings.local_port = htons(uint16_t(bound));
  settings.host = target.host;
  settings.rendezvous_port = target.port;
  return settings;
}

}  // namespace

void rendezvous_start(const char* uid, const char* server_name, int channel_word,
                      const std::string& host, int port) {
  std::lock_guard<std::mutex> guard(lock);
  if (running.thread) return;
  // The checks use the server's record even when the port cannot be had.
  target = RendezvousTarget{HostRecord::make(host), htons(uint16_t(port))};
  int wanted = configured_port.load();
  int socket = udp_socket_bind(wanted, kRendezvousSocketBuffer);
  if (socket == kInvalidSocket) {
    int error = errno;
    server_log("bind error,server bind conflict\n");
    server_log("UDP port %d cannot be bound (%s): no rendezvous server, no LAN search\n",
               wanted, strerror(error));
    return;
  }
  int bound = socket_local_port(socket);
  // The client takes the session hooks when the thread makes it.
  peer_sessions_install();
  auto run = std::make_unique<RunningThread>();
  run->socket = socket;
  RendezvousSettings settings = settings_for(uid, server_name, channel_word, bound);
  RunningThread* handle = run.get();
  if (!run->thread.start([handle, settings] { rendezvous_loop(*handle, settings); })) {
    server_log("rendezvous thread cannot be started\n");
    socket_close(socket);
    return;
  }
  bound_port.store(bound);
  running.thread = std::move(run);
}

void rendezvous_stop() {
  std::unique_ptr<RunningThread> run;
  {
    std::lock_guard<std::mutex> guard(lock);
    run = std::move(running.thread);
  }
  if (!run) return;
  run->stop.store(true);
  run->waker.signal();
  for (int step = 0; step < kBridgeWaitSteps && running_bridges() > 0; ++step)
    Sleep(kBridgeWaitStepMs);
  server_log("now join thread\n");
  run->thread.join();
  bound_port.store(-1);
}

RendezvousTarget rendezvous_target() {
  std::lock_guard<std::mutex> guard(lock);
  return target;
}

void set_rendezvous_udp_port(int port) { configured_port.store(port); }

int rendezvous_udp_port_bound() { return bound_port.load(); }

}  // namespace pinewell
