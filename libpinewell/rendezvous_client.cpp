/*
 * Runs the device's registration with the rendezvous server and dispatches every datagram it
 * receives. send_step moves from Register to the two NAT tests, then to ChannelList. The handlers
 * move Register to the NAT tests and ChannelList to Online. heartbeat_step and offline_step keep
 * the device Online or drop it back to Register. receive passes loopback datagrams to the
 * forward_local hook. Other datagrams go through rdv_check and a sender check, then to a handler:
 * first the built-in table, then the session table filled by rendezvous_set_handler. Session and
 * relay behaviour come from hooks copied when the client is built.
 */
#include "libpinewell/rendezvous_client.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "libpinewell/byte_order.h"
#include "libpinewell/channel_directory.h"
#include "libpinewell/lan_search.h"
#include "libpinewell/nat_test.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/server_log.h"
#include "platform/base/clock.h"

namespace pinewell {
namespace {

constexpr int kTextField = 32;


// Cuts to 31 bytes and always terminates.
void copy_text(char (&field)[kTextField], const std::string& text) {
  size_t length = std::min(text.size(), size_t(kTextField - 1));
  std::memcpy(field, text.data(), length);
  field[length] = 0;
}

uint32_t seconds_since_1970() { return uint32_t(platform::now_epoch_ms() / 1000); }

// Who may send a code to the port. Everything the rendezvous server steers
// the device with must come from it, to the exact port; the NAT test peer's
// answers come from wherever the test makes them come from.
enum class Senders { kAny, kRendezvousHost, kListServer, kRendezvousServer, kLan };

// Codes not listed here are accepted from any sender.
Senders senders_of(int code) {
  switch (RdvCode(code)) {
    case RdvCode::kRegisterAnswer:
      return Senders::kRendezvousHost;
    case RdvCode::kChannelListAnswer:
    case RdvCode::kHeartbeatAnswer:
      return Senders::kListServer;
    case RdvCode::kSessionRequest:
      return Senders::kRendezvousServer;
    case RdvCode::kLanSearch:
      return Senders::kLan;
    default:
      return Senders::kAny;
  }
}

// A registration answer names the servers the device trusts from then on,
// and anyone who can send from the host's address can send one. It is
// taken only as the answer to a registration that is out; a second answer
// to the same registration that says something else means somebody else
// answers too, and the device registers afresh rather than pick one.
void handle_register_answer(RendezvousClient& c, const uint8_t* p, int, Endpoint,
                            uint32_t now) {
  RegistrationAnswer answer;
  std::copy(p, p + answer.size(), answer.begin());
  // An answer is awaited only in Register, with a registration sent (tick not 0) and no answer
  // taken yet.
  bool awaited = c.state == kStateRegister && c.register_sent_tick != 0 && !c.registration_taken;
  if (!awaited) {
    // same_round: the answer arrives within kRegisterEveryMs of the registration it would answer.
    bool same_round = c.registration_taken && now - c.register_sent_tick <= kRegisterEveryMs;
    if (same_round && answer != c.taken_registration) {
      server_log("two different registration answers: registering afresh\n");
      c.server = Endpoint{};
      c.stun = Endpoint{};
      upload_server_set(UploadServer{});
      c.state = kStateRegister;
      // state_tick is set to now rather than 0, so the fresh registration waits a full
      // kRegisterEveryMs.
      c.state_tick = now;
      c.register_sent_tick = 0;
      c.registration_taken = false;
    }
    return;
  }
  server_log("MF is got\n");
  // A nonzero status is ignored and the registration stays out, so a later answer can still be
  // taken.
  if (p[18] != 0) return;
  c.registration_taken = true;
  c.taken_registration = answer;
  // Layout: server ip at 0, STUN ip at 4, server port at 8, STUN port at 10, upload ip and port at
  // 12 and 16, status at 18.
  c.server = Endpoint{get_net_u32(p), get_net_u16(p + 8)};
  c.stun = Endpoint{get_net_u32(p + 4), get_net_u16(p + 10)};
  upload_server_set(UploadServer{get_net_u32(p + 12), get_net_u16(p + 16)});
  c.state = kStateFullConeTest;
  c.tries = 0;
  // A state_tick of 0 makes send_step send the first NAT probe on the next pass.
  c.state_tick = 0;
  c.nat_type = kNatTypeUnknown;
}

void handle_channel_list_answer(RendezvousClient& c, const uint8_t* p, int, Endpoint,
                                uint32_t now) {
  if (p[0] != 0) return;
  // The server's interval is raised to kMinHeartbeatSeconds when it is lower.
  c.heartbeat_interval = std::max<int>(p[1], kMinHeartbeatSeconds);
  c.state = kStateOnline;
  c.heartbeat_reply_tick = now;
}

void log_online_rates(const RendezvousClient& c) {
  const OnlineStatistics& h = c.history;
  server_log("rate72 =(%d,%d) ,rate24=(%d,%d), rate1=(%d,%d), delay=%d\n", h.last_72h.count(),
             h.last_72h.misses(), h.last_24h.count(), h.last_24h.misses(), h.last_1h.count(),
             h.last_1h.misses(), c.delay);
}

void handle_heartbeat_answer(RendezvousClient& c, const uint8_t* p, int, Endpoint,
                             uint32_t now) {
  if (p[0] != 0) {
    c.state = kStateRegister;
    // Clearing outstanding keeps the unanswered heartbeat from being counted as a miss later.
    c.outstanding = false;
    return;
  }
  c.online = 1;
  c.heartbeat_reply_time = seconds_since_1970();
  c.heartbeat_reply_tick = now;
  // Only the first answer to an outstanding heartbeat records a hit and a delay; a delay of 0 ms
  // is stored as 5.
  if (c.outstanding) {
    c.history.record(now, true);
    uint16_t delay = uint16_t(now - c.heartbeat_send_tick);
    c.delay = delay != 0 ? delay : 5;
    c.outstanding = false;
  }
  log_online_rates(c);
}

void handle_nat_test_answer(RendezvousClient& c, const uint8_t* p, int length, Endpoint from,
                            uint32_t) {
  NatAnswer answer = nat_test_answer(p, length);
  int port = port_to_host_order(from.port);
  if (answer == NatAnswer::kLoopback) {
    server_log("stun loopback message\n");
    return;
  }
  // Its sender cannot be checked (the second test answers from another
  // address): it counts only while a test is out.
  if (c.state != kStateFullConeTest && c.state != kStatePortRestrictedTest) return;
  if (answer == NatAnswer::kFullCone) {
    server_log("stun responsed,port=%d, type=full cone\n", port);
    c.nat_type = kNatTypeFullCone;
  } else if (answer == NatAnswer::kPortRestricted) {
    server_log("stun responsed,port=%d, type=port restrict cone\n", port);
    c.nat_type = kNatTypePortRestricted;
  } else {
    return;
  }
  // Either answer ends testing, so a full-cone answer skips the port-restricted test.
  c.state = kStateChannelList;
  c.tries = 0;
  c.state_tick = 0;
}

LanDeviceStatus lan_status(const RendezvousClient& c, uint32_t now) {
  LanDeviceStatus s;
  s.uid = c.uid;
  s.server_name = c.server_name;
  s.channel_word = c.settings.channel_word;
  s.online = c.online;
  s.heartbeat_reply_time = c.heartbeat_reply_time;
  s.bridges = uint8_t(running_bridges());
  s.relaying = uint8_t(c.relaying(now));
  s.nat_type = uint32_t(c.nat_type);
  s.rate_72h = c.history.last_72h.rate();
  s.rate_24h = c.history.last_24h.rate();
  s.rate_1h = c.history.last_1h.rate();
  s.delay = c.delay;
  return s;
}

void handle_lan_search(RendezvousClient& c, const uint8_t* p, int length, Endpoint from,
                       uint32_t now) {
  // Brings the online flag up to date before it goes into the replies.
  if (now - c.heartbeat_reply_tick > kOfflineAfterMs) c.online = 0;
  LanSearchRequest request;
  if (!lan_search_parse(p, length, &request)) return;
  // A per-source allowance limits how often one address is answered.
  if (!c.lan_answers.allow(from.ip, now)) return;
  for (const LanReply& reply : lan_search_replies(request, lan_status(c, now))) {
    for (int copy = 0; copy < kLanReplyCopies; ++copy) {
      std::memcpy(c.send_payload(), reply.data(), reply.size());
      c.send(RdvCode::kLanSearchReply, kLanReplySize, from);
    }
  }
}

// Built at compile time; these codes are handled by the client itself and cannot be replaced.
constexpr std::array<RdvHandler, 256> own_handlers = [] {
  std::array<RdvHandler, 256> table{};
  table[size_t(RdvCode::kRegisterAnswer)] = handle_register_answer;
  table[size_t(RdvCode::kChannelListAnswer)] = handle_channel_list_answer;
  table[size_t(RdvCode::kLanSearch)] = handle_lan_search;
  table[size_t(RdvCode::kHeartbeatAnswer)] = handle_heartbeat_answer;
  table[size_t(RdvCode::kNatTestAnswer)] = handle_nat_test_answer;
  return table;
}();

// Each entry is atomic, so an install on one thread and a lookup in receive on another do not
// race.
std::array<std::atomic<RdvHandler>, 256> session_handlers{};

std::mutex hooks_lock;
PeerSessionHooks peer_hooks;

}  // namespace

void rendezvous_set_handler(RdvCode code, RdvHandler handler) {
  // A code that already has a built-in handler is ignored without notice.
  if (own_handlers[size_t(code)]) return;
  session_handlers[size_t(code)].store(handler);
}

// A client copies the hooks when it is built, so hooks set later reach only clients built after.
void rendezvous_set_peer_hooks(const PeerSessionHooks& hooks) {
  std::lock_guard<std::mutex> guard(hooks_lock);
  peer_hooks = hooks;
}

PeerSessionHooks rendezvous_peer_hooks() {
  std::lock_guard<std::mutex> guard(hooks_lock);
  return peer_hooks;
}

// Fills the token from getrandom and loops on short reads and EINTR; the token is stored only once
// it is complete.
void make_device_token() {
  uint8_t token[kDeviceTokenSize];
  size_t got = 0;
  while (got < sizeof token) {
    ssize_t n = getrandom(token + got, sizeof token - got, 0);
    if (n > 0) {
      got += size_t(n);
    } else if (n < 0 && errno != EINTR) {
      // Without a random source the old token stays: a guessable one
      // would let anyone pose as a viewer the server vouched for.
      server_log("no random source for the device token\n");
      return;
    }
  }
  device_token_set(token);
}

RendezvousClient::RendezvousClient(const RendezvousSettings& s, Sender sender)
    : settings(s), sender_(std::move(sender)), hooks_(rendezvous_peer_hooks()) {
  copy_text(uid, settings.uid);
  copy_text(server_name, settings.server_name);
}

Endpoint RendezvousClient::host_endpoint() const {
  if (!settings.host) return Endpoint{};
  return Endpoint{settings.host->known_address(), settings.rendezvous_port};
}

bool RendezvousClient::send(RdvCode code, int length, Endpoint to) {
  if (!to.known()) return false;
  int bytes = rdv_fill(send_buffer_, code, length);
  return sender_(send_buffer_, bytes, to);
}

bool RendezvousClient::send_raw(const uint8_t* data, int bytes, Endpoint to) {
  if (!to.known()) return false;
  return sender_(data, bytes, to);
}

void RendezvousClient::send_register(uint32_t now) {
  make_device_token();
  // 0 means no registration is out (see handle_register_answer), so a tick of 0 is sent as 1.
  register_sent_tick = now != 0 ? now : 1;
  registration_taken = false;
  uint32_t ip = settings.host->address();
  int b[4];
  ip_bytes(ip, b);
  server_log("ME:%d.%d.%d.%d\n", b[0], b[1], b[2], b[3]);
  uint8_t* p = send_payload();
  // Payload of 103 bytes: uid at 0, local port at 36, device token at 39.
  std::memset(p, 0, 103);
  std::memcpy(p, uid, kTextField);
  put_net_u16(p + 36, settings.local_port);
  device_token_get(p + 39);
  send(RdvCode::kRegister, 103, Endpoint{ip, settings.rendezvous_port});
  state_tick = now;
}

void RendezvousClient::send_channel_list(uint32_t now) {
  uint8_t* p = send_payload();
  std::memset(p, 0, 44);
  std::memcpy(p, uid, kTextField);
  put_net_u16(p + 36, settings.local_port);
  p[38] = uint8_t(nat_type);
  p[39] = 1;
  // The memset clears only the 44 fixed bytes; directory_channel_list writes from offset 44 on,
  // and the datagram is 812 bytes long.
  directory_channel_list(p + 44);
  send(RdvCode::kChannelList, 812, server);
  state_tick = now;
  // The send just made counts as a try: after kChannelListTries unanswered sends, the client
  // registers again once kRegisterEveryMs has passed.
  if (++tries >= kChannelListTries) {
    state = kStateRegister;
    tries = 0;
  }
}

void RendezvousClient::send_nat_probe(uint32_t now, int test) {
  server_log("Stun to %s:%d\n", ip_text(stun.ip).c_str(), port_to_host_order(stun.port));
  send(RdvCode::kNatTest, nat_test_probe(send_payload(), test), stun);
  state_tick = now;
  if (++tries >= kNatTestTries) {
    // After kNatTestTries unanswered probes, the full-cone test gives way to the port-restricted
    // one, and that one to the channel list, with nat_type left unknown.
    state = test == kNatTestFullCone ? kStatePortRestrictedTest : kStateChannelList;
    tries = 0;
    state_tick = 0;
  }
}

void RendezvousClient::send_step(uint32_t now) {
  // Unsigned subtraction survives a tick wrap; a state_tick of 0 means send at once.
  uint32_t elapsed = now - state_tick;
  bool fresh = state_tick == 0;
  switch (state) {
    case kStateRegister:
      // With no host, Register sends nothing.
      if (settings.host && (fresh || elapsed > kRegisterEveryMs)) send_register(now);
      break;
    case kStateChannelList:
      if (fresh || elapsed > kChannelListEveryMs) send_channel_list(now);
      break;
    case kStateFullConeTest:
      if (fresh || elapsed > kNatTestEveryMs) send_nat_probe(now, kNatTestFullCone);
      break;
    case kStatePortRestrictedTest:
      if (fresh || elapsed > kNatTestEveryMs) send_nat_probe(now, kNatTestPortRestricted);
      break;
    default:
      break;
  }
}

bool RendezvousClient::sender_allowed(int code, Endpoint from, uint32_t now) const {
  switch (senders_of(code)) {
    case Senders::kAny:
      return true;
    case Senders::kRendezvousHost:
      // Ip and port must both match exactly.
      return host_endpoint().known() && from == host_endpoint();
    case Senders::kListServer:
      return server.known() && from == server;
    case Senders::kRendezvousServer:
      // The server answers from where the device registered, or from the
      // endpoint its registration answer named.
      return (host_endpoint().known() && from == host_endpoint()) ||
             (server.known() && from == server);
    case Senders::kLan:
      return lan_source_allowed(from.ip, now);
  }
  return false;
}

void RendezvousClient::receive(const uint8_t* datagram, int bytes, Endpoint from, uint32_t now) {
  // Datagrams from loopback come from local bridges and skip rdv_check; with no hook they are
  // dropped.
  if (from.ip == loopback_ip()) {
    if (hooks_.forward_local) hooks_.forward_local(*this, datagram, bytes, from, now);
    return;
  }
  int code = rdv_check(datagram, bytes);
  if (code < 0) return;
  RdvHandler handler = own_handlers[size_t(code)];
  if (!handler) handler = session_handlers[size_t(code)].load();
  // Unknown codes, and codes from a sender not allowed to use them, are dropped silently.
  if (!handler || !sender_allowed(code, from, now)) return;
  handler(*this, rdv_payload(datagram), rdv_payload_length(datagram), from, now);
}

int RendezvousClient::relaying(uint32_t now) const {
  return hooks_.relaying && hooks_.relaying(now) ? 1 : 0;
}

void RendezvousClient::peer_step(uint32_t now) {
  if (hooks_.session_machine) hooks_.session_machine(*this, now);
}

void RendezvousClient::send_heartbeat(uint32_t now) {
  uint8_t* p = send_payload();
  std::memset(p, 0, 46);
  std::memcpy(p, uid, kTextField);
  p[32] = uint8_t(running_bridges());
  p[33] = uint8_t(relaying(now));
  put_u16le(p + 34, history.last_72h.rate());
  put_u16le(p + 36, history.last_24h.rate());
  put_u16le(p + 38, history.last_1h.rate());
  put_u16le(p + 40, delay);
  put_u32le(p + 42, directory_channel_mask());
  heartbeat_send_tick = now;
  heartbeat_sent = true;
  // A heartbeat still unanswered when the next one goes out is recorded as a miss.
  if (outstanding) history.record(now, false);
  outstanding = true;
  send(RdvCode::kHeartbeat, 46, server);
}

void RendezvousClient::heartbeat_step(uint32_t now) {
  if (state != kStateOnline) return;
  // A new heartbeat goes out only after heartbeat_interval seconds since the last one.
  if (heartbeat_sent && now - heartbeat_send_tick <= uint32_t(heartbeat_interval) * 1000u) return;
  // The channel list goes out again after a channel came or went; the
  // heartbeat of this pass still goes.
  if (directory_take_changed()) {
    // Leaving Online stops heartbeats until the channel list is answered again.
    state = kStateChannelList;
    tries = 0;
    state_tick = 0;
  }
  send_heartbeat(now);
}

void RendezvousClient::offline_step(uint32_t now) {
  // With no heartbeat answer for kOfflineAfterMs, the client registers again; outstanding is
  // cleared so no miss is recorded.
  if (state == kStateOnline && now - heartbeat_reply_tick > kOfflineAfterMs) {
    state = kStateRegister;
    outstanding = false;
  }
}

}  // namespace pinewell
