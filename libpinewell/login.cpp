#include "libpinewell/login.h"

#include <cstring>
#include <string>

#include "libpinewell/byte_order.h"
#include "libpinewell/client_slots.h"
#include "libpinewell/command_handlers.h"
#include "libpinewell/connection_thread.h"
#include "libpinewell/login_throttle.h"
#include "libpinewell/password_block.h"
#include "libpinewell/refusal_log.h"
#include "libpinewell/rendezvous_checks.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/server_log.h"
#include "libpinewell/socket_io.h"
#include "platform/base/clock.h"

namespace pinewell {
namespace {

constexpr int kReplyLength = 74;
constexpr int kUidField = 32;
constexpr int kThrottlePollMs = 30;
constexpr int kPasswordOffset = 4;
// A login that ends without a reply.
constexpr int kLoginUnanswered = -1;

struct LoginRequest {
  int channel;
  bool force;
  const uint8_t* password_block;
  char uid[kUidField];
  uint32_t type;
};

LoginRequest parse(uint8_t* request) {
  const uint8_t* p = nv_payload(request);
  LoginRequest r;
  r.channel = get_u16le(p);
  r.force = get_u16le(p + 2) != 0;
  r.password_block = p + kPasswordOffset;
  std::memcpy(r.uid, p + 68, kUidField);
  r.uid[kUidField - 1] = 0;
  r.type = get_u32le(p + 100);
  return r;
}

// A line per refused login, naming the viewer (summed when they come in
// floods); never what it sent.
void log_refusal(const Connection& c, const char* why) {
  refusal_log().refused(RefusalLog::Kind::kLogin, c.origin.source(),
                        std::string("login refused (") + why + ") from " + c.origin.text(),
                        GetTickCount());
}

// A line per accepted login: who came in, how, and on what. The request
// carries no viewer name: the viewer is named by its origin.
void log_acceptance(const Connection& c, int channel) {
  server_log("login accepted (type %d) on channel %d from %s\n", c.login_type, channel,
             c.origin.text().c_str());
}

const char* result_text(int result) {
  switch (result) {
    case kLoginWrongIdentity: return "identifier or channel";
    case kLoginWrongPassword: return "password";
    case kLoginNoSlot: return "no free client slot";
    case kLoginRemoteRefused: return "remote login";
    default: return "other";
  }
}

// An accepted login carries the upload server's address and, for local
// password logins, the device token; a refused one carries neither.
int send_login_reply(Connection& c, int result, int device_type, bool with_token) {
  uint8_t* reply = nv_payload(c.send.get());
  std::memset(reply, 0, kReplyLength);
  reply[0] = uint8_t(result);
  put_u16le(reply + 1, uint16_t(device_type));
  if (result == kLoginAccepted) {
    UploadServer upload = upload_server_get();
    std::memcpy(reply + 4, &upload.ip, 4);
    std::memcpy(reply + 8, &upload.port, 2);
  }
  if (with_token) device_token_get(reply + 10);
  int sent = send_reply(c, NvCode::kLoginReply, kReplyLength);
  secure_wipe(reply, kReplyLength);
  return sent;
}

int refuse(Connection& c, int result) {
  log_refusal(c, result_text(result));
  return send_login_reply(c, result, 0, false) == kHandlerGoOn ? kHandlerCloseAfterGrace
                                                                : kHandlerCloseNow;
}

// Waits for the turn of a place at the throttle; false when there is
// none: too far ahead, or the connection ends meanwhile (its viewer left,
// its login deadline passed, it was pushed out or kicked, the server
// stops), which gives its place back at once.
bool wait_for_turn(Connection& c, const LoginThrottle::Entry& entry) {
  LoginThrottle& throttle = login_throttle();
  if (entry.refused) {
    log_refusal(c, "too many wrong passwords, not answered");
    return false;
  }
  if (entry.ticket == 0) return true;
  for (;;) {
    LoginThrottle::Turn turn = throttle.turn(entry.ticket, GetTickCount());
    if (turn == LoginThrottle::Turn::kGo) return true;
    if (turn == LoginThrottle::Turn::kGiveUp) {
      log_refusal(c, "too many wrong passwords, no turn in time");
      return false;
    }
    if (connection_must_leave(c) || socket_peer_closed(c.socket)) {
      throttle.leave(entry.ticket);
      return false;
    }
    Sleep(kThrottlePollMs);
  }
}

// Logins of types 1 and 2 rest on the rendezvous server's answer, which
// carries nothing a forger could not know: they are taken only from
// viewers that a session of that server brought in through a bridge.
bool may_log_in_remotely(const Connection& c) {
  return c.origin.bridge && c.origin.bridge->server_session;
}

// The password or remote check of the login type: a login result.
int check_credentials(Connection& c, const LoginRequest& r) {
  if (r.type != kLoginLocalPassword && !may_log_in_remotely(c)) return kLoginRemoteRefused;
  DecryptedPassword password(r.password_block, r.uid);
  if (r.type == kLoginLocalPassword) {
    // A server started without a password check accepts no password.
    auto check = c.server->check_password;
    return check && check(password.c_str()) == 0 ? kLoginAccepted : kLoginWrongPassword;
  }
  const char* sent = r.type == kLoginRemotePassword ? password.c_str() : "";
  return remote_login_check(r.uid, r.channel, int(r.type), sent) == kCheckAccepted
             ? kLoginAccepted
             : kLoginRemoteRefused;
}

// Logins that test a password, and so could be guesses.
bool tests_password(const Connection& c, uint32_t type) {
  if (type == kLoginLocalPassword) return true;
  return type == kLoginRemotePassword && may_log_in_remotely(c);
}

// The check of a login that tests a password, in its turn at the
// throttle: a login result, or kLoginUnanswered when it is not to be
// answered. Bridged viewers are counted under their relay's or their own
// address, not the bridge's; a viewer that logged in through the relay
// lately is counted on its own, never behind the relay's queue.
int throttled_check(Connection& c, const LoginRequest& r) {
  LoginThrottle& throttle = login_throttle();
  LoginSource remembered = c.origin.remembered();
  LoginSource counted = throttle.logged_in_lately(remembered, GetTickCount())
                            ? remembered
                            : LoginSource(c.origin.source());
  if (!wait_for_turn(c, throttle.enter(counted, GetTickCount()))) return kLoginUnanswered;
  int checked = check_credentials(c, r);
  if (checked == kLoginAccepted)
    throttle.succeeded(remembered, GetTickCount());
  else
    throttle.failed(counted, GetTickCount());
  return checked;
}

// A viewer without a password watches only: it may not push another out.
int take_slot(Connection& c, const LoginRequest& r) {
  int slot = slot_take(*c.server, r.channel);
  if (slot < 0 && r.force && r.type != kLoginRemoteNoPassword)
    slot = slot_force(*c.server, r.channel);
  return slot;
}

// The login proper: its reply is sent, the handler result returned.
int run_login(Connection& c, uint8_t* request) {
  LoginRequest r = parse(request);
  if (std::strcmp(r.uid, c.server->uid) != 0) return refuse(c, kLoginWrongIdentity);
  if (r.type > kLoginRemotePassword) {
    log_refusal(c, "unknown login type");
    return kHandlerCloseNow;
  }

  int checked = tests_password(c, r.type) ? throttled_check(c, r) : check_credentials(c, r);
  if (checked == kLoginUnanswered) return kHandlerCloseNow;
  if (checked != kLoginAccepted) return refuse(c, checked);
  c.login_type = int(r.type);

  int slot = take_slot(c, r);
  if (slot < 0) {
    server_log("max connection reached,reject new connection\n");
    return refuse(c, kLoginNoSlot);
  }
  c.kick_flag = &c.server->kick[r.channel][slot];
  c.client_id = slot;
  c.channel = r.channel;
  c.copy = c.server->attach(r.channel);
  if (!c.copy) return refuse(c, kLoginWrongIdentity);

  // Pushed out meanwhile by a newcomer: its socket is shut down already.
  if (!c.server->connection_logged_in(c.origin.source(), c.ticket)) return kHandlerCloseNow;
  c.logged_in = true;
  int device_type = c.copy->record().model.device_type & 0xffff;
  if (send_login_reply(c, kLoginAccepted, device_type, r.type == kLoginLocalPassword) !=
      kHandlerGoOn)
    return kHandlerCloseNow;
  server_log("connection client id:%d\n", slot);
  log_acceptance(c, r.channel);
  // The keep-alive time-out counts from the login, however long its check took.
  c.last_keepalive = GetTickCount();
  return kHandlerGoOn;
}

}  // namespace

int handle_login(Connection& c, uint8_t* request) {
  int result = c.logged_in ? kHandlerGoOn : run_login(c, request);
  // The password block is not kept in the buffer past its check.
  secure_wipe(nv_payload(request) + kPasswordOffset, kPasswordBlockSize);
  return result;
}

}  // namespace pinewell
