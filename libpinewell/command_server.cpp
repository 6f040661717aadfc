#include "libpinewell/command_server.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>

#include "libpinewell/alarm_upload.h"
#include "libpinewell/bridge_connections.h"
#include "libpinewell/channel_directory.h"
#include "libpinewell/login_throttle.h"
#include "libpinewell/refusal_log.h"
#include "libpinewell/rendezvous_thread.h"
#include "libpinewell/server_log.h"
#include "platform/base/clock.h"

namespace pinewell {
namespace {

// The library lock guards `current`, which is non-null from a successful
// start until the end of the stop that follows.
std::mutex library_lock;
std::shared_ptr<CommandServer> current;

// Frames come from encoder threads at frame rate and take no lock: they
// find the server through this pointer and are counted while they use it,
// so that a stop can wait for the last one before the rings go.
std::atomic<CommandServer*> frame_server{nullptr};
std::atomic<int> frames_in_flight{0};

std::atomic<ConnectionFactory> connection_factory{nullptr};
std::atomic<int> configured_port{kCommandPort};
std::atomic<int> bound_port{-1};
std::atomic<int> channel_stop_timeout_ms{kChannelStopTimeoutMs};

std::mutex model_lock;
ModelBlock newest_model{};

// How long unregistering waits for callbacks still running once the
// channel's connections had their time.
constexpr int kCallbackWaitMs = 2000;

bool valid_channel(int channel) { return channel >= 0 && channel < kChannelCount; }

// How many waiting connections are taken in a row before the stop flag is
// looked at again.
constexpr int kAcceptsPerWake = 256;
// Connections the system queues for the accept loops. They refuse a
// flood's connections for a few microseconds each, so a viewer's waits
// behind a full queue for some tens of milliseconds; a longer one would
// hold it longer, a shorter one fills with each burst of a flood, and the
// system then drops the viewer's connection request, to be sent again
// only a second later.
constexpr int kAcceptQueue = 2048;
// Without a free descriptor the connection stays queued and the socket
// readable: the loop waits this long for connections to end, not spin.
constexpr int kNoDescriptorPauseMs = 100;

void log_refused_connection(int socket) {
  uint32_t source = socket_origin(socket).source();
  refusal_log().refused(RefusalLog::Kind::kConnection, source, "reject from " + ip_text(source),
                        GetTickCount());
}

void accept_loop(std::shared_ptr<CommandServer> server) {
  for (;;) {
    int ready = socket_wait_acceptable(server->listen_socket, server->accept_waker.wait_fd(), 1000);
    if (server->stop.load()) return;
    refusal_log().flush(GetTickCount());
    if (ready != 1) continue;
    // All that wait, at once: a flood must not leave a viewer's connection
    // queued behind it in the system's accept queue.
    for (int taken = 0; taken < kAcceptsPerWake && !server->stop.load(); ++taken) {
      bool no_descriptor = false;
      int socket = socket_accept(server->listen_socket, &no_descriptor);
      if (socket == kInvalidSocket) {
        if (no_descriptor) socket_wait_readable(server->accept_waker.wait_fd(), kNoDescriptorPauseMs);
        break;
      }
      // One that its peer closed before it was taken, leaving nothing to
      // answer (a flood's that close at once), is not worth a thread.
      ConnectionFactory factory = connection_factory.load();
      if (!factory || socket_ended_unread(socket) || !factory(server, socket)) {
        log_refused_connection(socket);
        socket_refuse(socket);
      }
    }
  }
}

// The accept threads are woken and joined before their socket is closed,
// so that none polls a closed (or reused) descriptor.
void stop_accepting(CommandServer& server) {
  server.stop.store(true);
  server.accept_waker.signal();
  for (std::thread& t : server.accept_threads)
    if (t.joinable()) t.join();
}

void copy_uid(CommandServer& server, const char* uid) {
  size_t length = uid ? strnlen(uid, kUidChars) : 0;
  std::memcpy(server.uid, uid ? uid : "", length);
  server.uid[length] = 0;
}

void keep_rendezvous_host(CommandServer& server, const char* host, int port) {
  server.rendezvous_port = port;
  if (!host) return;
  // A name that does not fit is refused rather than cut into another name.
  if (strnlen(host, kRendezvousHostChars + 1) > size_t(kRendezvousHostChars)) {
    server_log("rendezvous host name too long, no rendezvous server used\n");
    return;
  }
  server.rendezvous_host = host;
}

// Unregisters the channel in the server: connections see the stopping flag
// and leave; after they left (or the time-out) no callback is made any more.
void stop_channel(CommandServer& server, int channel) {
  std::shared_ptr<ChannelCopy> copy;
  {
    std::lock_guard<std::mutex> guard(server.lock);
    copy = server.channels[channel];
    if (!copy || copy->stopping.exchange(true)) return;
  }
  // A callback that unregisters its own channel runs on a connection of it,
  // which cannot leave before the callback returns.
  int staying = copy->called_from_callback() ? 1 : 0;
  {
    std::unique_lock<std::mutex> guard(server.lock);
    server.changed.wait_for(guard, std::chrono::milliseconds(channel_stop_timeout_ms.load()),
                            [&] { return copy->connections <= staying; });
  }
  // A callback that does not return must not hold the caller (the UI
  // thread) for ever: past the bound the copy is left to the connection
  // inside it, and nothing calls the channel any more.
  auto bound = std::chrono::milliseconds(std::min(channel_stop_timeout_ms.load(), kCallbackWaitMs));
  if (!copy->retire(bound))
    server_log("channel %d: a callback still runs, the stop goes on without it\n", channel);
  std::lock_guard<std::mutex> guard(server.lock);
  copy->record().on_stop(copy->user());
  server.channels[channel].reset();
}

}  // namespace

namespace {
// The caller holds the server lock.
void stop_waiting(CommandServer& server, uint32_t source) {
  --server.waiting_count;
  auto it = server.waiting_by_source.find(source);
  if (it != server.waiting_by_source.end() && --it->second <= 0) server.waiting_by_source.erase(it);
}

int waiting_from(const CommandServer& server, uint32_t source) {
  auto it = server.waiting_by_source.find(source);
  return it == server.waiting_by_source.end() ? 0 : it->second;
}

int waiting_cap(bool logged_in_lately) {
  return logged_in_lately ? kMaxWaitingPerKnownSource : kMaxWaitingPerSource;
}

// How busy the source of a waiting connection is, for pushing it out. One
// the rate table has forgotten since it connected counts as the busiest: a
// flood from more addresses than the table holds crowded it out, or it
// has waited long without logging in. Either way it is no viewer's.
double waiting_busyness(const CommandServer& server, uint32_t source, AcceptRates::Clock::time_point now) {
  if (!server.accept_rates.remembers(source)) return std::numeric_limits<double>::infinity();
  return server.accept_rates.busyness(source, now);
}

// Whether the newcomer may push out a connection of `source`. A source
// that logged in lately (the owner's, however often it connects) holding
// no more than its cap stays; the newcomer that logged in lately may push
// out any other, whatever its busyness, so that the owner always gets in;
// any other newcomer only one busier than its own.
bool may_push_out(const CommandServer& server, uint32_t source, bool newcomer_logged_in_lately,
                  double newcomer_busy, AcceptRates::Clock::time_point now, uint32_t tick) {
  if (login_throttle().logged_in_lately(source, tick))
    return waiting_from(server, source) > waiting_cap(true);
  return newcomer_logged_in_lately || waiting_busyness(server, source, now) > newcomer_busy;
}

// Pushes out a connection that the newcomer may push out (may_push_out):
// one older than kYoungConnectionMs before any younger, then the busiest
// source's, the oldest first. False when none may go. The caller holds the
// server lock.
bool push_out_for(CommandServer& server, uint32_t newcomer, bool newcomer_logged_in_lately,
                  AcceptRates::Clock::time_point now) {
  double mine = server.accept_rates.busyness(newcomer, now);
  uint32_t tick = GetTickCount();
  auto victim = server.waiting.end();
  bool victim_old = false;
  double victim_busy = 0;
  for (auto it = server.waiting.begin(); it != server.waiting.end(); ++it) {
    if (!may_push_out(server, it->source, newcomer_logged_in_lately, mine, now, tick)) continue;
    double busy = waiting_busyness(server, it->source, now);
    bool old = now - it->since >= std::chrono::milliseconds(kYoungConnectionMs);
    bool better = victim == server.waiting.end() || (old && !victim_old) ||
                  (old == victim_old && busy > victim_busy);
    if (!better) continue;
    victim = it;
    victim_old = old;
    victim_busy = busy;
  }
  if (victim == server.waiting.end()) return false;
  // Pushed out is refused, for the log: summed with the others in a flood.
  refusal_log().refused(RefusalLog::Kind::kConnection, victim->source,
                        "too many connections without login: one from " + ip_text(victim->source) + " goes",
                        tick);
  socket_shutdown(victim->socket);
  stop_waiting(server, victim->source);
  server.pushed_out.insert(victim->ticket);
  server.waiting.erase(victim);
  return true;
}

void forget_waiting(CommandServer& server, uint64_t ticket) {
  server.waiting.remove_if([ticket](const CommandServer::Waiting& w) { return w.ticket == ticket; });
}
}  // namespace

bool CommandServer::connection_enter(const LoginSource& who, int socket, uint64_t* ticket) {
  std::lock_guard<std::mutex> guard(lock);
  auto now = AcceptRates::Clock::now();
  uint32_t source = who.address;
  bool known = login_throttle().logged_in_lately(who, GetTickCount());
  // Every connection counts towards its source's rate and busyness. The
  // rate holds however few wait: a flood whose connections end at once
  // never fills the waiting places, and is refused here before it costs a
  // thread each. The share per source bites only once the waiting
  // connections fill up, so that a viewer opening all its channels at
  // once is served.
  bool within_rate = accept_rates.admit(source, now);
  if (!within_rate && !known) return false;
  if (connection_count >= connection_limit()) return false;
  if (waiting_count >= kMaxWaitingConnections) {
    if (waiting_from(*this, source) >= waiting_cap(known)) return false;
    if (!push_out_for(*this, source, known, now)) return false;
  }
  ++waiting_by_source[source];
  ++waiting_count;
  ++connection_count;
  uint64_t mine = ++last_ticket;
  if (socket != kInvalidSocket) waiting.push_back(Waiting{mine, socket, source, now});
  if (ticket) *ticket = mine;
  return true;
}

bool CommandServer::connection_logged_in(uint32_t source, uint64_t ticket) {
  std::lock_guard<std::mutex> guard(lock);
  if (ticket != 0 && pushed_out.count(ticket)) return false;
  if (ticket != 0) forget_waiting(*this, ticket);
  stop_waiting(*this, source);
  return true;
}

void CommandServer::connection_leave(uint32_t source, bool logged_in, uint64_t ticket) {
  {
    std::lock_guard<std::mutex> guard(lock);
    bool was_pushed_out = ticket != 0 && pushed_out.erase(ticket) > 0;
    if (!logged_in && !was_pushed_out) {
      if (ticket != 0) forget_waiting(*this, ticket);
      stop_waiting(*this, source);
    }
    --connection_count;
  }
  changed.notify_all();
}

void CommandServer::socket_add(int socket) {
  std::lock_guard<std::mutex> guard(lock);
  connection_sockets.insert(socket);
}

void CommandServer::socket_remove(int socket) {
  std::lock_guard<std::mutex> guard(lock);
  connection_sockets.erase(socket);
  // Once closed, the number may come back for another connection.
  for (Waiting& w : waiting)
    if (w.socket == socket) w.socket = kInvalidSocket;
}

std::shared_ptr<ChannelCopy> CommandServer::attach(int channel) {
  if (!valid_channel(channel)) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  std::shared_ptr<ChannelCopy> copy = channels[channel];
  if (!copy || copy->stopping.load()) return nullptr;
  ++copy->connections;
  return copy;
}

void CommandServer::detach(ChannelCopy& copy) {
  {
    std::lock_guard<std::mutex> guard(lock);
    --copy.connections;
  }
  changed.notify_all();
}

int connection_limit() { return std::min(kMaxConnections, descriptor_limit() / 2); }

void set_connection_factory(ConnectionFactory factory) { connection_factory.store(factory); }

std::shared_ptr<CommandServer> running_server() {
  std::lock_guard<std::mutex> guard(library_lock);
  return current;
}

int server_start(const char* uid, const char* host, int port, int (*check)(const char*)) {
  std::lock_guard<std::mutex> guard(library_lock);
  if (current) return -1;
  auto server = std::make_shared<CommandServer>();
  copy_uid(*server, uid);
  server->listen_socket = listen_socket_open(configured_port.load());
  if (server->listen_socket == kInvalidSocket) return -1;
  // Listening before start returns lets a viewer connect at once.
  if (!socket_listen(server->listen_socket, kAcceptQueue)) {
    server_log("listen error\n");
    socket_close(server->listen_socket);
    return -1;
  }
  server->check_password = check;
  refusal_log().reset();
  keep_rendezvous_host(*server, host, port);
  try {
    for (std::thread& t : server->accept_threads) t = std::thread(accept_loop, server);
  } catch (const std::system_error&) {
    stop_accepting(*server);
    socket_close(server->listen_socket);
    return -1;
  }
  bound_port.store(socket_local_port(server->listen_socket));
  server->alarm_uploader = AlarmUploader::start(server->uid);
  rendezvous_start(server->uid, "servername", 0, server->rendezvous_host,
                   server->rendezvous_port);
  current = server;
  frame_server.store(server.get());
  return 0;
}

void server_stop() {
  std::shared_ptr<CommandServer> server = running_server();
  if (!server || server->stop.exchange(true)) return;
  server_log("now join listen thread\n");
  stop_accepting(*server);
  if (server->alarm_uploader) server->alarm_uploader->stop();
  socket_close(server->listen_socket);
  server->listen_socket = kInvalidSocket;
  // Whatever a client does (trickle a frame, stop reading), its connection
  // ends at once: reads see the end and sends fail.
  {
    std::lock_guard<std::mutex> guard(server->lock);
    for (int socket : server->connection_sockets) socket_shutdown(socket);
  }
  for (int channel = 0; channel < kChannelCount; ++channel) channel_stop(channel);
  // Connections that never logged in end on their own; nothing they hold
  // is freed before the last one is gone.
  {
    std::unique_lock<std::mutex> guard(server->lock);
    server->changed.wait(guard, [&] { return server->connection_count == 0; });
  }
  rendezvous_stop();
  frame_server.store(nullptr);
  while (frames_in_flight.load() != 0) std::this_thread::yield();
  bound_port.store(-1);
  std::lock_guard<std::mutex> guard(library_lock);
  current.reset();
}

ChannelCopy* channel_start(const ChannelRecord* record) {
  if (!record) return nullptr;
  {
    std::lock_guard<std::mutex> guard(model_lock);
    newest_model = record->model;
  }
  int channel = record->channel;
  if (!valid_channel(channel) || !record_is_complete(*record)) return nullptr;
  std::shared_ptr<CommandServer> server = running_server();
  if (!server || server->stop.load()) return nullptr;
  std::shared_ptr<ChannelCopy> copy;
  {
    std::unique_lock<std::mutex> guard(server->lock);
    if (server->channels[channel]) {
      guard.unlock();
      server_log("the channel is not stopped!\n");
      return nullptr;
    }
    ChannelRings& rings = server->rings[channel];
    rings.make();
    copy = std::make_shared<ChannelCopy>(*record, &rings);
    record->on_start(record->user);
    server->channels[channel] = copy;
  }
  directory_register(channel, record->name, record->model);
  return copy.get();
}

int channel_stop(int channel) {
  if (!valid_channel(channel)) return 0;
  if (std::shared_ptr<CommandServer> server = running_server()) stop_channel(*server, channel);
  directory_unregister(channel);
  return 0;
}

int frame_push(int channel, int kind, const void* data, int length, int frame_type) {
  if (!valid_channel(channel)) return -1;
  if (length < 0 || length > 0x1ffff || (!data && length > 0)) return -2;
  frames_in_flight.fetch_add(1);
  int result = -3;
  if (CommandServer* server = frame_server.load()) {
    ChannelRings& rings = server->rings[channel];
    if (rings.made.load(std::memory_order_acquire)) {
      result = 0;
      if (StreamRing* ring = rings.of_kind(kind))
        ring->write(static_cast<const uint8_t*>(data), length, GetTickCount(), frame_type);
    }
  }
  frames_in_flight.fetch_sub(1);
  return result;
}

ModelBlock last_model_block() {
  std::lock_guard<std::mutex> guard(model_lock);
  return newest_model;
}

void set_command_port(int port) { configured_port.store(port); }

int command_port_bound() { return bound_port.load(); }

void set_channel_stop_timeout_ms(int ms) { channel_stop_timeout_ms.store(ms); }

}  // namespace pinewell
