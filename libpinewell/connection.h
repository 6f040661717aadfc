// Connection: one viewer's command connection, from its accepted socket to
// its close. Its fields belong to its own thread; what it shares with other
// threads it reaches through the server (slots, kick flags, history lock)
// and the channel copy.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "libpinewell/bridge_connections.h"
#include "libpinewell/command_server.h"
#include "libpinewell/nv_frame.h"
#include "libpinewell/nv_io.h"
#include "libpinewell/pinewell.h"

namespace pinewell {

// Login types of the login request.
constexpr int kLoginLocalPassword = 0;
constexpr int kLoginRemoteNoPassword = 1;
constexpr int kLoginRemotePassword = 2;

struct Connection {
  // With its frame buffers; or, for an accepted socket, without them: the
  // connection's own thread makes them once it has something to read or to
  // send, so that the accept thread only accepts and a flood of
  // connections cannot queue a viewer's behind it.
  struct BuffersLater {};
  Connection() : receive(nv_buffer_new()), send(nv_buffer_new()) {}
  explicit Connection(BuffersLater) {}

  std::shared_ptr<CommandServer> server;
  int channel = -1;    // from the login; -1 before
  int client_id = -1;  // slot 0..4 within the channel; -1 before login
  int socket = kInvalidSocket;
  // Where it comes from: its peer and, for a bridged viewer, the bridge's
  // session; decides which logins it may make and under which address it
  // is counted.
  ConnectionOrigin origin;
  std::chrono::steady_clock::time_point accepted_at;
  // Its place among the connections that have not logged in (0: none).
  uint64_t ticket = 0;
  NvBuffer receive;
  NvBuffer send;
  // How long a reply or frame may take to go out, and when to give it up;
  // set by the connection's thread (none: plain sends).
  NvSendLimits send_limits;
  bool logged_in = false;
  // Whether its lines before the login are written (a flood's are summed).
  bool lines_before_login = true;
  std::shared_ptr<ChannelCopy> copy;
  int login_type = kLoginLocalPassword;

  int video_select = 0;  // 0 none, 1 main, 2 sub
  int audio_select = 0;  // 1 on

  // History playback and its pacing: frames go out at the pace of their
  // recording times, measured from the tick at which pacing (re)started.
  PinewellHandle history = nullptr;
  int32_t history_base_time = 0;  // recording time (ms) at history_base_tick
  uint32_t history_base_tick = 0;
  int32_t history_last_time = 0;  // time of the last history frame sent
  int32_t history_due = 0;        // offset from history_base_time of the next read
  bool history_base_set = false;
  bool history_playing = false;

  uint32_t last_keepalive = 0;  // tick of the last keep-alive answer

  PinewellHandle snapshot_list = nullptr;
  std::atomic<int>* kick_flag = nullptr;  // this slot's kick entry
};

// What a login type allows. A viewer that logged in with a password (the
// device's own, or its account's at the rendezvous server) may read the
// recordings and change settings; one without watches only. The device's
// password itself is read and changed only by those who gave it.
inline bool logged_in_with_password(const Connection& c) {
  return c.login_type == kLoginLocalPassword || c.login_type == kLoginRemotePassword;
}
inline bool logged_in_with_device_password(const Connection& c) {
  return c.login_type == kLoginLocalPassword;
}

}  // namespace pinewell
