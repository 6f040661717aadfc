// CommandServer: the one object that holds the remote-access server's shared
// state while it runs, and the library-wide life cycle behind the exports:
// starting and stopping the server, registering channels and taking frames.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "libpinewell/accept_rates.h"
#include "libpinewell/channel_copy.h"
#include "libpinewell/login_throttle.h"
#include "libpinewell/pinewell.h"
#include "libpinewell/socket_io.h"

namespace pinewell {

class AlarmUploader;

constexpr int kChannelCount = 128;
constexpr int kClientSlots = 5;
constexpr int kMaxConnections = 500;
// Connections that have not logged in are few (a viewer logs in at once).
// Every source connects at a bounded rate (a burst a viewer's application
// needs, then a few a second; see AcceptRates), whatever the number
// waiting. While there is room among the waiting, any source may hold as
// many as its rate lets it open (a phone app opens every channel at once);
// once they are all taken, a source may hold only a few, and a newcomer
// pushes out a connection of a source busier than its own (one that
// connected more often lately), an old one before any younger than
// kYoungConnectionMs, the busiest source's oldest first: nobody can fill
// the server with connections that never log in and so keep viewers out,
// whatever addresses it sends from, nor push out a viewer's connection
// before it could log in; and none of them costs a thread long.
//
// A source the rate table has forgotten (a flood from more addresses
// than it holds crowds them out) counts as the busiest. A source that
// logged in lately (the owner's) is held to no rate, is not pushed out for
// busier ones, and its newcomer may push out any other source's, however
// quiet: the owner gets in during any flood. But such an address may be
// shared (a NAT, an old lease of the owner's phone), so once the waiting
// places are all taken it too may hold only kMaxWaitingPerKnownSource, and
// any newcomer pushes out the oldest of a known source holding more.
constexpr int kMaxWaitingConnections = 64;
constexpr int kMaxWaitingPerSource = 8;
constexpr int kMaxWaitingPerKnownSource = 16;
constexpr int kYoungConnectionMs = 2000;
constexpr int kCommandPort = 6010;
constexpr int kUidChars = 27;
constexpr int kRendezvousHostChars = 63;
constexpr int kChannelStopTimeoutMs = 100000;

struct CommandServer {
  // The server lock guards connection_count, slot_in_use, channels and each
  // copy's connection count; `changed` is signalled when a count drops.
  std::mutex lock;
  std::condition_variable changed;
  int connection_count = 0;
  // Connections that have not logged in (yet), in all and per source
  // address (network order).
  int waiting_count = 0;
  std::map<uint32_t, int> waiting_by_source;
  // Those that can be pushed out (they have a socket), oldest first, and
  // the tickets of those pushed out that have not left yet.
  struct Waiting {
    uint64_t ticket;
    int socket;
    uint32_t source;
    AcceptRates::Clock::time_point since;
  };
  std::list<Waiting> waiting;
  std::set<uint64_t> pushed_out;
  uint64_t last_ticket = 0;
  AcceptRates accept_rates;
  // The sockets of every connection, shut down when the server stops so
  // that no client can hold the stop up.
  std::set<int> connection_sockets;
  int slot_in_use[kChannelCount][kClientSlots] = {};
  // Set by an evicting thread, read by the victim's thread at every turn.
  std::atomic<int> kick[kChannelCount][kClientSlots] = {};
  std::shared_ptr<ChannelCopy> channels[kChannelCount];

  // Guards each copy's history_handle and history_owner.
  std::mutex history_lock;

  ChannelRings rings[kChannelCount];

  // More than one, so that refusing a flood of connections faster than
  // one thread could leaves none of a viewer's behind it for long.
  static constexpr int kAcceptThreads = 2;
  std::thread accept_threads[kAcceptThreads];
  int listen_socket = kInvalidSocket;
  Waker accept_waker;
  std::atomic<bool> stop{false};

  int (*check_password)(const char* password) = nullptr;
  char uid[32] = {};
  // Empty when no rendezvous server is to be used.
  std::string rendezvous_host;
  int rendezvous_port = 0;

  // Takes the blocks of tarnwick_alarm; null when its thread could not start.
  std::shared_ptr<AlarmUploader> alarm_uploader;

  // Counts a new connection, not logged in yet, from `who`'s address (a
  // relay's for a viewer behind one); false when that address connects
  // faster than its rate (unless `who` logged in lately: a viewer behind
  // a shared relay by its own pair, never the relay), when
  // connection_limit() exist, or when kMaxWaitingConnections have not
  // logged in and the address has its share of them or none of them can
  // be pushed out for it. A connection with a socket gets a ticket and can
  // be pushed out (its socket shut down) by a later one.
  bool connection_enter(const LoginSource& who, int socket = kInvalidSocket, uint64_t* ticket = nullptr);
  // The connection from `source` has logged in; false when it was pushed
  // out meanwhile.
  bool connection_logged_in(uint32_t source, uint64_t ticket = 0);
  void connection_leave(uint32_t source, bool logged_in, uint64_t ticket = 0);
  // The socket of a connection, from its creation to just before its close.
  void socket_add(int socket);
  void socket_remove(int socket);
  // The channel's copy for a connection that logs in to it (counted in the
  // copy), or null when the channel is not registered or is stopping.
  std::shared_ptr<ChannelCopy> attach(int channel);
  void detach(ChannelCopy& copy);
};

// kMaxConnections, or fewer when the process may open few files:
// connections never take more than half of its descriptors, which the
// recordings and the rendezvous checks need too.
int connection_limit();

// Takes an accepted socket and returns true when a connection now owns it.
using ConnectionFactory = bool (*)(const std::shared_ptr<CommandServer>& server, int socket);
void set_connection_factory(ConnectionFactory factory);

// The running server, or null.
std::shared_ptr<CommandServer> running_server();

// The library side of the exports.
int server_start(const char* uid, const char* host, int port, int (*check)(const char*));
void server_stop();
ChannelCopy* channel_start(const ChannelRecord* record);
int channel_stop(int channel);
int frame_push(int channel, int kind, const void* data, int length, int frame_type);
ModelBlock last_model_block();

// Test seams: the TCP port the server binds (0 = any free port; the bound
// one is then the running server's listen port) and how long unregistering
// waits for a channel's connections.
void set_command_port(int port);
int command_port_bound();
void set_channel_stop_timeout_ms(int ms);

}  // namespace pinewell
