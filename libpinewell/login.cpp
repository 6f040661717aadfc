#include "libpinewell/login.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "libpinewell/byte_order.h"
#include "libpinewell/client_slots.h"
#include "libpinewell/command_handlers.h"
#include "libpinewell/login_throttle.h"
#include "libpinewell/password_block.h"
#include "libpinewell/rendezvous_checks.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/server_log.h"
#include "platform/base/clock.h"

namespace pinewell {
namespace {

constexpr int kReplyLength = 74;
constexpr int kUidField = 32;
constexpr int kThrottlePollMs = 30;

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
  r.password_block = p + 4;
  std::memcpy(r.uid, p + 68, kUidField);
  r.uid[kUidField - 1] = 0;
  r.type = get_u32le(p + 100);
  return r;
}

// The viewer's IPv4 address as stored in its socket address; 0 for any
// other kind of peer.
uint32_t peer_address(int socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  if (address.ss_family != AF_INET) return 0;
  return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr;
}

int send_login_reply(Connection& c, int result, int device_type, bool with_token) {
  uint8_t* reply = nv_payload(c.send.get());
  std::memset(reply, 0, kReplyLength);
  reply[0] = uint8_t(result);
  put_u16le(reply + 1, uint16_t(device_type));
  UploadServer upload = upload_server_get();
  std::memcpy(reply + 4, &upload.ip, 4);
  std::memcpy(reply + 8, &upload.port, 2);
  if (with_token) device_token_get(reply + 10);
  return send_reply(c, NvCode::kLoginReply, kReplyLength);
}

int refuse(Connection& c, int result) {
  return send_login_reply(c, result, 0, false) == kHandlerGoOn ? kHandlerCloseAfterGrace
                                                                : kHandlerCloseNow;
}

// Waits for the login's turn at the throttle; false when it is not to be
// checked (too far ahead, or the server stops meanwhile).
bool wait_for_turn(Connection& c, uint32_t address) {
  long wait = login_throttle().reserve(address, GetTickCount());
  if (wait < 0) {
    server_log("too many wrong passwords, login not answered\n");
    return false;
  }
  uint32_t start = GetTickCount();
  while (GetTickCount() - start < uint32_t(wait)) {
    if (c.server->stop.load()) return false;
    Sleep(kThrottlePollMs);
  }
  return !c.server->stop.load();
}

// The password or remote check of the login type: a login result.
int check_credentials(Connection& c, const LoginRequest& r) {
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

bool guesses_password(uint32_t type) {
  return type == kLoginLocalPassword || type == kLoginRemotePassword;
}

int take_slot(Connection& c, const LoginRequest& r) {
  int slot = slot_take(*c.server, r.channel);
  if (slot < 0 && r.force) slot = slot_force(*c.server, r.channel);
  return slot;
}

}  // namespace

int handle_login(Connection& c, uint8_t* request) {
  if (c.logged_in) return kHandlerGoOn;
  LoginRequest r = parse(request);
  if (std::strcmp(r.uid, c.server->uid) != 0) return refuse(c, kLoginWrongIdentity);
  if (r.type > kLoginRemotePassword) return kHandlerCloseNow;

  uint32_t address = peer_address(c.socket);
  bool throttled = guesses_password(r.type);
  if (throttled && !wait_for_turn(c, address)) return kHandlerCloseNow;
  int checked = check_credentials(c, r);
  if (throttled) {
    if (checked == kLoginAccepted)
      login_throttle().succeeded(address);
    else
      login_throttle().failed(address, GetTickCount());
  }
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

  int device_type = c.copy->record().model.device_type & 0xffff;
  if (send_login_reply(c, kLoginAccepted, device_type, r.type == kLoginLocalPassword) !=
      kHandlerGoOn)
    return kHandlerCloseNow;
  server_log("connection client id:%d\n", slot);
  c.logged_in = true;
  return kHandlerGoOn;
}

}  // namespace pinewell
