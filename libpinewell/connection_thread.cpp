// The command connections: one thread per accepted socket that reads the
// viewer's requests, logs it in, and between requests sends live or history
// frames and keep-alives; then closes everything the connection held.
#include "libpinewell/connection_thread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <new>

#include "libpinewell/byte_order.h"
#include "libpinewell/client_slots.h"
#include "libpinewell/command_handlers.h"
#include "libpinewell/connection.h"
#include "libpinewell/history_sender.h"
#include "libpinewell/library_thread.h"
#include "libpinewell/live_sender.h"
#include "libpinewell/login.h"
#include "libpinewell/nv_io.h"
#include "libpinewell/refusal_log.h"
#include "libpinewell/server_log.h"
#include "libpinewell/socket_io.h"
#include "platform/base/clock.h"

namespace pinewell {
namespace {

constexpr int kHeaderTimeoutMs = 30;
constexpr int kFramesBeforeLogin = 30;
constexpr uint32_t kKeepAliveEveryMs = 2000;
constexpr uint32_t kKeepAliveTimeoutMs = 15000;
constexpr int kGraceTurns = 60;

std::atomic<int> frame_deadline_ms{kFrameDeadlineMs};
std::atomic<int> login_deadline_ms{kLoginDeadlineMs};

// The library's connections come with the library: accepted sockets are
// theirs from the moment it is loaded.
const bool factory_registered = (set_connection_factory(connection_create), true);

bool login_overdue(const Connection& c) {
  if (c.logged_in) return false;
  auto age = std::chrono::steady_clock::now() - c.accepted_at;
  return age > std::chrono::milliseconds(login_deadline_ms.load());
}

bool should_end(const Connection& c) {
  if (c.copy && c.copy->stopping.load()) return true;
  if (c.kick_flag && c.kick_flag->load() != 0) return true;
  // Connections that never logged in belong to no channel that a stop ends.
  return !c.logged_in && c.server->stop.load();
}

bool must_leave(const Connection& c) { return connection_must_leave(c); }

// Lets the viewer read a refusal before the socket closes; input that comes
// meanwhile is dropped.
void grace(Connection& c) {
  for (int turn = 0; turn < kGraceTurns && !should_end(c); ++turn) {
    if (socket_wait_readable(c.socket, kHeaderTimeoutMs) != 1) continue;
    if (socket_receive_within(c.socket, c.receive.get(), kNvBufferSize, 0) < 0) return;
  }
}

bool send_media(Connection& c, const PendingFrame& frame) {
  int total = media_frame_fill(c.send.get(), frame.timestamp, frame.kind, frame.frame_type,
                               frame.length);
  return nv_send_all(c.socket, c.send.get(), total, c.send_limits) == total;
}

// The frame buffers (two of kNvBufferSize), made when the connection
// first has something to read or to send: a flood's connections, which
// end without a word, never cost them. False when they cannot be made.
bool buffers_ready(Connection& c) {
  if (c.receive && c.send) return true;
  try {
    c.receive = nv_buffer_new();
    c.send = nv_buffer_new();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool send_keepalive_request(Connection& c) {
  if (!buffers_ready(c)) return false;
  put_u32le(nv_payload(c.send.get()), 0);
  return send_reply(c, NvCode::kKeepAlive, 4) == kHandlerGoOn;
}

struct SendState {
  uint32_t keepalive_sent = 0;
};

// Keep-alives and frames until there is nothing to send, the socket is
// full or a request waits. False when the connection is to end.
bool send_step(Connection& c, SendState& state) {
  for (;;) {
    if (should_end(c)) return false;
    uint32_t now = GetTickCount();
    if (now - state.keepalive_sent >= kKeepAliveEveryMs) {
      if (!send_keepalive_request(c)) return false;
      state.keepalive_sent = now;
    }
    if (now - c.last_keepalive > kKeepAliveTimeoutMs) {
      server_log("time out\n");
      return false;
    }
    // A history frame goes before live ones; the two are not selected at
    // once (opening a history turns live off, selecting live closes it).
    PendingFrame frame = history_frame_read(c, now);
    if (frame.length <= 0) frame = live_frame_read(c, now);
    if (frame.length <= 0) return true;
    if (!send_media(c, frame)) return false;
    if (!socket_can_send_now(c.socket) || socket_input_waiting(c.socket)) return true;
  }
}

// A line about the connection: before its login, only if it was given
// lines (a flood of connections that never log in is summed instead).
void connection_log(const Connection& c, const char* line) {
  if (c.logged_in || c.lines_before_login) server_log("%s", line);
}

// Runs a received frame: the login before it succeeded, any request after.
// A handler result, or kHandlerGoOn for frames that are read and ignored.
int handle_frame(Connection& c, int& frames_before_login, bool& ignored) {
  ignored = false;
  if (!c.logged_in) {
    if (++frames_before_login > kFramesBeforeLogin) return kHandlerCloseNow;
    if (nv_code(c.receive.get()) != int(NvCode::kLogin)) {
      ignored = true;
      return kHandlerGoOn;
    }
    return handle_login(c, c.receive.get());
  }
  return nv_dispatch(c);
}

// Reads the request waiting on the socket. A connection that ends before
// its first byte (a flood's) fails here without its buffers being made.
int read_request(Connection& c, const NvReadLimits& limits) {
  if (!c.receive && socket_ended_unread(c.socket)) return kNvReadFailed;
  if (!buffers_ready(c)) return kNvReadFailed;
  return nv_read(c.socket, c.receive.get(), limits);
}

void connection_run(Connection& c) {
  SendState state;
  c.last_keepalive = state.keepalive_sent = GetTickCount();
  connection_log(c, "enter message thread\n");
  int frames_before_login = 0;
  NvReadLimits limits;
  limits.header_timeout_ms = kHeaderTimeoutMs;
  limits.frame_deadline_ms = frame_deadline_ms.load();
  limits.abandon = [&c] { return must_leave(c); };
  // Replies and frames alike: a viewer that takes them at a trickle is
  // let go at the same deadline as one that sends at a trickle, and an
  // eviction or a stop reaches it while it is being sent to.
  c.send_limits.frame_deadline_ms = limits.frame_deadline_ms;
  c.send_limits.abandon = limits.abandon;
  for (;;) {
    // Up to one header time-out for a request, ended early by a frame of
    // a selected live stream.
    int read = kNvReadNoHeader;
    if (live_wait(c, kHeaderTimeoutMs)) read = read_request(c, limits);
    if (should_end(c)) return;
    if (login_overdue(c)) {
      connection_log(c, "no login in time, close socket\n");
      return;
    }
    if (read != kNvReadNoHeader) {
      if (read != kNvReadOk) {
        connection_log(c, "receive illegal message ,close socket\n");
        return;
      }
      bool ignored = false;
      int result = handle_frame(c, frames_before_login, ignored);
      if (result < 0) {
        connection_log(c, "message handler will close socket\n");
        if (result == kHandlerCloseAfterGrace) grace(c);
        return;
      }
      if (ignored) continue;
    }
    if (!send_step(c, state)) return;
  }
}

void connection_close(Connection& c) {
  connection_log(c, ("close connection:" + std::to_string(c.client_id) + "\n").c_str());
  c.server->socket_remove(c.socket);
  socket_close(c.socket);
  c.socket = kInvalidSocket;
  if (c.copy) {
    live_unwatch(c);
    history_close(c);
    snapshot_list_close(c);
    c.server->detach(*c.copy);
    int remaining;
    {
      std::lock_guard<std::mutex> guard(c.server->lock);
      remaining = c.copy->connections;
    }
    server_log("connection num=%d\n", remaining);
    c.copy.reset();
  }
  slot_release(*c.server, c.client_id, c.channel);
  c.server->connection_leave(c.origin.source(), c.logged_in, c.ticket);
}

// The connection's thread: it owns the connection and frees it at the end.
void connection_thread(Connection* connection) {
  std::unique_ptr<Connection> c(connection);
  connection_run(*c);
  connection_close(*c);
}

}  // namespace

// Ends the connection at once, also in the middle of a frame: told to
// end, or past its login deadline.
bool connection_must_leave(const Connection& c) { return should_end(c) || login_overdue(c); }

void set_connection_deadlines_ms(int frame_ms, int login_ms) {
  frame_deadline_ms.store(frame_ms > 0 ? frame_ms : kFrameDeadlineMs);
  login_deadline_ms.store(login_ms > 0 ? login_ms : kLoginDeadlineMs);
}

bool connection_create(const std::shared_ptr<CommandServer>& server, int socket) {
  ConnectionOrigin origin = socket_origin(socket);
  uint64_t ticket = 0;
  if (!server->connection_enter(origin.remembered(), socket, &ticket)) return false;
  std::unique_ptr<Connection> c;
  try {
    c = std::make_unique<Connection>(Connection::BuffersLater{});
  } catch (const std::bad_alloc&) {
    server->socket_remove(socket);
    server->connection_leave(origin.source(), false, ticket);
    return false;
  }
  c->ticket = ticket;
  c->lines_before_login = refusal_log().connection_lines(GetTickCount());
  connection_log(*c, "connection created\n");
  c->server = server;
  c->socket = socket;
  c->origin = origin;
  c->accepted_at = std::chrono::steady_clock::now();
  socket_set_connection_options(socket);
  server->socket_add(socket);
  Connection* owned = c.get();
  bool started = false;
  try {
    started = start_detached_thread([owned] { connection_thread(owned); }, kLibraryThreadStack);
  } catch (const std::bad_alloc&) {
  }
  if (!started) {
    // The caller closes the socket it still owns.
    server->socket_remove(socket);
    c->socket = kInvalidSocket;
    server->connection_leave(origin.source(), false, ticket);
    return false;
  }
  c.release();
  return true;
}

}  // namespace pinewell
