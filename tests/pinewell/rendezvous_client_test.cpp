// The rendezvous client's state machine driven by hand: datagrams and ticks
// go in, the datagrams it sends are captured with their destinations.
#include "libpinewell/rendezvous_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "libpinewell/channel_directory.h"
#include "libpinewell/lan_search.h"
#include "libpinewell/nat_test.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/server_log.h"
#include "tests/pinewell/rendezvous_server_double.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

// The device identifier, 13 characters, goes into 32-byte zero-padded text fields in registration,
// list, heartbeat and LAN search payloads.
const char kUid[] = "P0123456789AB";

struct Sent {
  int code;
  Bytes payload;
  Endpoint to;
};

// Builds a model block; channels given different version2 values get different 24-byte list
// entries, so an entry in the wrong slot shows up.
ModelBlock pccam(uint16_t version2 = 2) {
  ModelBlock m{};
  std::strcpy(m.model, "PCCAM");
  m.device_type = 98;
  m.version_word1 = 1;
  m.version_word2 = version2;
  return m;
}

Bytes model_bytes(const ModelBlock& m) {
  Bytes b(24);
  model_block_bytes(m, b.data());
  return b;
}

const Endpoint kHost = loopback_endpoint("127.0.0.2", 6000);
const Endpoint kServer = loopback_endpoint("127.0.0.2", 7001);
const Endpoint kStun = loopback_endpoint("127.0.0.3", 7002);
const Endpoint kUpload = loopback_endpoint("127.0.0.4", 7003);

// Registration answer payload: server and STUN addresses, their ports, the upload server and a
// status byte, 19 bytes in all, code 70's fixed length; a nonzero status is refused, as the
// malformed test shows.
Bytes registration_answer(Endpoint server, uint8_t status = 0) {
  Bytes p;
  put_net(p, &server.ip, 4);
  put_net(p, &kStun.ip, 4);
  put_net(p, &server.port, 2);
  put_net(p, &kStun.port, 2);
  put_net(p, &kUpload.ip, 4);
  put_net(p, &kUpload.port, 2);
  p.push_back(status);
  return p;
}

// NAT answer payload: 16 zeroed bytes with a six-byte tag and the type in byte 6; the tests use 1
// for full cone, 2 for port-restricted and 0 for the loopback line.
Bytes nat_answer(int type) {
  Bytes p(16, 0);
  const uint8_t head[] = {'F', 'R', 'O', 'Z', 'E', 'N', uint8_t(type)};
  std::copy(std::begin(head), std::end(head), p.begin());
  return p;
}

// Each test gets a fresh client over state the client shares globally: the channel directory, the
// upload server, the log sink and the hooks, all reset so no test sees another's.
class RendezvousClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_server_log_sink([this](std::string_view line) { logs_.emplace_back(line); });
    for (int ch = 0; ch < kDirectorySize; ++ch) directory_unregister(ch);
    // Consumes the change the unregistering just made, so the directory starts out unchanged.
    directory_take_changed();
    upload_server_set(UploadServer{});
    make(HostRecord::make("127.0.0.2"));
  }
  // Resets every global hook a test may install, so the captureless lambdas and static counters of
  // one test are never called by a later one.
  void TearDown() override {
    set_server_log_sink(nullptr);
    set_subnet_lister(nullptr);
    set_host_resolver(nullptr);
    rendezvous_set_handler(RdvCode::kSessionRequest, nullptr);
    rendezvous_set_peer_hooks(PeerSessionHooks{});
    for (int ch = 0; ch < kDirectorySize; ++ch) directory_unregister(ch);
  }

  // Replaces the client; its send callback checks each datagram with rdv_check against its own
  // code and records it, and returning true reports it as sent.
  void make(std::shared_ptr<HostRecord> host) {
    RendezvousSettings s;
    s.uid = kUid;
    s.server_name = "servername";
    s.local_port = htons(6010);
    s.host = std::move(host);
    s.rendezvous_port = htons(6000);
    client_ = std::make_unique<RendezvousClient>(s, [this](const uint8_t* d, int n, Endpoint to) {
      EXPECT_TRUE(to.known());
      EXPECT_EQ(rdv_check(d, n), d[4]) << "the device sends only well-formed datagrams";
      // The 8-byte header is dropped, so payload offsets in the tests count from the first payload
      // byte.
      sent_.push_back(Sent{d[4], Bytes(d + 8, d + n), to});
      return true;
    });
  }

  void deliver(int code, const Bytes& payload, Endpoint from, uint32_t now) {
    Bytes d = rdv_bytes(code, payload);
    client_->receive(d.data(), int(d.size()), from, now);
  }
  // One pass of the loop without a datagram.
  void pass(uint32_t now) {
    // Steps run in this fixed order each pass; in the rename test a heartbeat and the switch to
    // the channel list happen in one pass, and the list goes out only on the next.
    client_->send_step(now);
    client_->peer_step(now);
    client_->heartbeat_step(now);
    client_->offline_step(now);
  }
  // Returns what was sent since the last take and empties the record, so count() sees only
  // datagrams from later passes.
  std::vector<Sent> take() { return std::exchange(sent_, {}); }
  int count(int code) const {
    int n = 0;
    for (const Sent& s : sent_) n += s.code == code;
    return n;
  }
  bool logged(const std::string& line) const {
    return std::find(logs_.begin(), logs_.end(), line) != logs_.end();
  }

  // Registered, NAT tested (port-restricted), list answered: online at `now`.
  void bring_online(uint32_t now, int interval = 10) {
    pass(now);
    deliver(70, registration_answer(kServer), kHost, now);
    pass(now);
    deliver(115, nat_answer(2), kStun, now);
    pass(now);
    deliver(72, {0, uint8_t(interval)}, kServer, now);
    directory_take_changed();  // the list just sent has every channel
    client_->heartbeat_step(now);
    ASSERT_EQ(client_->state, kStateOnline);
  }

  std::unique_ptr<RendezvousClient> client_;
  std::vector<Sent> sent_;
  std::vector<std::string> logs_;
};

TEST_F(RendezvousClientTest, FullPassByteExact) {
  directory_register(0, "hall", pccam());
  directory_register(5, "door", pccam(3));

  pass(1000);
  std::vector<Sent> sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 69);
  EXPECT_EQ(sent[0].to, kHost);
  // Read after the pass because each registration draws a new token.
  uint8_t token[64];
  device_token_get(token);
  // Registration payload: 32-byte identifier, 4 zero bytes, the local port, one zero byte and the
  // 64-byte token, 103 bytes, the fixed length of code 69.
  Bytes expected;
  put_text(expected, kUid, 32);
  put_u32(expected, 0);
  uint16_t port = htons(6010);
  put_net(expected, &port, 2);
  expected.push_back(0);
  expected.insert(expected.end(), token, token + 64);
  EXPECT_EQ(sent[0].payload, expected);
  EXPECT_TRUE(logged("ME:127.0.0.2\n"));

  deliver(70, registration_answer(kServer), kHost, 1010);
  EXPECT_TRUE(logged("MF is got\n"));
  EXPECT_EQ(client_->state, kStateFullConeTest);
  EXPECT_EQ(client_->nat_type, kNatTypeUnknown);
  EXPECT_EQ(upload_server_get().ip, kUpload.ip);
  EXPECT_EQ(upload_server_get().port, kUpload.port);

  pass(1020);
  sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, kStun);
  // The probe is 8 bytes, code 114's fixed length; byte 6 is the test number, 1 here and 2 for the
  // second test.
  EXPECT_EQ(sent[0].payload, (Bytes{'F', 'R', 'O', 'Z', 'E', 'N', 1, 0}));

  // A port-restricted answer during the full-cone test skips the second test.
  deliver(115, nat_answer(2), loopback_endpoint("127.0.0.13", 7777), 1030);
  // The port in the log comes from the sender, which need not be kStun during the full-cone test.
  EXPECT_TRUE(logged("stun responsed,port=7777, type=port restrict cone\n"));
  EXPECT_EQ(client_->state, kStateChannelList);

  pass(1040);
  sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 71);
  EXPECT_EQ(sent[0].to, kServer);
  expected.clear();
  put_text(expected, kUid, 32);
  put_u32(expected, 0);
  put_net(expected, &port, 2);
  // Byte 38 is the NAT type (2, port-restricted), followed by five more bytes; then 32 slots of 24
  // bytes: 38 + 6 + 768 = 812, code 71's fixed length, with empty channels as zero slots.
  for (uint8_t b : {2, 1, 0, 0, 0, 0}) expected.push_back(b);
  for (int ch = 0; ch < 32; ++ch) {
    Bytes entry = ch == 0 ? model_bytes(pccam()) : ch == 5 ? model_bytes(pccam(3)) : Bytes(24);
    expected.insert(expected.end(), entry.begin(), entry.end());
  }
  EXPECT_EQ(sent[0].payload, expected);

  deliver(72, {0, 30}, kServer, 1050);
  EXPECT_EQ(client_->state, kStateOnline);
  EXPECT_EQ(client_->heartbeat_interval, 30);
  client_->heartbeat_step(1050);
  sent = take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 73);
  // Heartbeat: identifier, two flag bytes, three rates, the delay and a channel mask with bits 0
  // and 5 for the registered channels, 46 bytes, code 73's fixed length; with no history each rate
  // is 10000.
  expected.clear();
  put_text(expected, kUid, 32);
  expected.push_back(0);  // bridges
  expected.push_back(0);  // relaying
  for (int i = 0; i < 3; ++i) put_u16(expected, 10000);
  put_u16(expected, 0);  // delay
  put_u32(expected, 1u | 1u << 5);
  EXPECT_EQ(sent[0].payload, expected);

  deliver(87, {0}, kServer, 1050);
  EXPECT_EQ(client_->online, 1);
  EXPECT_EQ(client_->delay, 5);  // answered within the same millisecond
  EXPECT_TRUE(logged("rate72 =(1,0) ,rate24=(1,0), rate1=(1,0), delay=5\n"));
}

TEST_F(RendezvousClientTest, LateHeartbeatAnswerIsOneMissThenAnAnswerFromTheSecondSend) {
  bring_online(1000, 3);
  EXPECT_EQ(client_->heartbeat_interval, 10);  // at least 10 s
  take();
  // The first heartbeat went out at 1000; the next is due only once more than 10 s have passed.
  pass(11000);  // exactly 10 s later: not yet
  EXPECT_EQ(count(73), 0);
  pass(11001);
  EXPECT_EQ(count(73), 1);
  EXPECT_EQ(client_->history.last_1h.count(), 1);
  EXPECT_EQ(client_->history.last_1h.misses(), 1);
  // Delay is the answer's tick minus the last send: 11041 − 11001 = 40.
  deliver(87, {0}, kServer, 11041);
  EXPECT_EQ(client_->delay, 40);
  EXPECT_EQ(client_->history.last_72h.count(), 2);
  EXPECT_EQ(client_->history.last_72h.misses(), 1);
  take();
  pass(21042);
  std::vector<Sent> sent = take();
  ASSERT_EQ(sent.size(), 1u);
  // Rates sit at 34, 36 and 38 after the identifier and two flag bytes, the delay at 40; one
  // answer in two sends gives 5000 where all answered gives 10000.
  EXPECT_EQ(u16_at(sent[0].payload, 34), 5000);
  EXPECT_EQ(u16_at(sent[0].payload, 38), 5000);
  EXPECT_EQ(u16_at(sent[0].payload, 40), 40);
}

TEST_F(RendezvousClientTest, NatTestWithoutAnswerRunsBothTestsThenSendsTheListAsUnknown) {
  pass(1000);
  deliver(70, registration_answer(kServer), kHost, 1000);
  take();
  pass(1000);
  pass(3000);  // within 2 s of the first probe: no second one yet
  // Probes go at most every 2 s: the one at 1000 and seven more 2001 ms apart make eight, four for
  // test 1 and four for test 2, after which the list goes out with the type still unknown at byte
  // 38.
  uint32_t now = 1000;
  for (int i = 1; i < 8; ++i) pass(now += 2001);
  pass(now + 1);
  std::vector<Sent> sent = take();
  ASSERT_EQ(sent.size(), 9u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(sent[size_t(i)].code, 114);
    EXPECT_EQ(sent[size_t(i)].payload[6], i < 4 ? 1 : 2);
  }
  EXPECT_EQ(sent[8].code, 71);  // right after the last probe
  EXPECT_EQ(sent[8].payload[38], kNatTypeUnknown);
  EXPECT_EQ(client_->nat_type, kNatTypeUnknown);
}

TEST_F(RendezvousClientTest, UnansweredListGoesBackToRegistrationAfterFiveSends) {
  pass(1000);
  deliver(70, registration_answer(kServer), kHost, 1000);
  deliver(115, nat_answer(1), kStun, 1000);
  EXPECT_EQ(client_->nat_type, kNatTypeFullCone);
  take();
  // Five unanswered lists 3001 ms apart, from 1000 to 13004; after the fifth the client goes back
  // to registration.
  uint32_t now = 1000;
  for (int i = 0; i < 5; ++i, now += 3001) pass(now);
  EXPECT_EQ(count(71), 5);
  EXPECT_EQ(client_->state, kStateRegister);
  take();
  pass(now - 3001 + 3000);  // the fifth list still has its 3 s
  EXPECT_EQ(count(69), 0);
  // now is 16005, 3001 ms after the fifth list, so only here does the registration go out.
  pass(now);
  EXPECT_EQ(count(69), 1);
}

TEST_F(RendezvousClientTest, SilenceOrRefusalSendsTheDeviceBackToRegistration) {
  bring_online(1000);
  deliver(87, {0}, kServer, 1000);
  // Last answer at 1000: 120 s of silence still counts as online, one millisecond more does not.
  pass(121000);
  EXPECT_EQ(client_->state, kStateOnline);
  pass(121001);
  EXPECT_EQ(client_->state, kStateRegister);
  EXPECT_FALSE(client_->outstanding);

  bring_online(200000);
  // A heartbeat answer with a nonzero status sends the client back at once.
  deliver(87, {3}, kServer, 200010);
  EXPECT_EQ(client_->state, kStateRegister);
  take();
  pass(203001);  // 3 s after the last list went out
  EXPECT_EQ(count(69), 1);
}

TEST_F(RendezvousClientTest, RegistrationWhileOnlineSendsTheListAgainButARenameDoesNot) {
  bring_online(1000);
  take();
  // A rename changes no model entry, so the heartbeat at 11001 goes out without a list.
  directory_rename(0, "renamed");
  pass(11001);
  EXPECT_EQ(count(73), 1);
  EXPECT_EQ(count(71), 0);
  EXPECT_EQ(client_->state, kStateOnline);

  // Registering a channel does change the list: the heartbeat pass at 21002 switches the state,
  // and the list follows on the next pass.
  directory_register(3, "porch", pccam());
  pass(21002);
  EXPECT_EQ(count(73), 2);  // the heartbeat still goes in this pass
  EXPECT_EQ(client_->state, kStateChannelList);
  pass(21003);
  ASSERT_EQ(count(71), 1);
  // Slots start at 44 (38 + 6), so this is the first byte of channel 3's model name.
  EXPECT_EQ(sent_.back().payload[44 + 3 * 24], 'P');
  deliver(72, {0, 10}, kServer, 21004);
  EXPECT_EQ(client_->state, kStateOnline);
}

TEST_F(RendezvousClientTest, StateMessagesAreTakenOnlyFromTheirServer) {
  pass(1000);
  take();
  // Registration answers from anything but the host's port are ignored.
  deliver(70, registration_answer(kServer), loopback_endpoint("127.0.0.9", 6000), 1000);
  deliver(70, registration_answer(kServer), loopback_endpoint("127.0.0.2", 6001), 1000);
  EXPECT_EQ(client_->state, kStateRegister);
  bring_online(1000);
  // List and heartbeat answers only from the server the registration named.
  deliver(87, {1}, kHost, 1000);
  // A nonzero status from the right sender would end the online state; staying online shows both
  // were dropped.
  deliver(87, {1}, loopback_endpoint("127.0.0.9", 7001), 1000);
  EXPECT_EQ(client_->state, kStateOnline);
  // Right address but port 7002 instead of 7001: not taken, so online stays 0.
  deliver(87, {0}, loopback_endpoint("127.0.0.2", 7002), 1000);
  EXPECT_EQ(client_->online, 0);

  // Session requests only from the host's or the server's exact endpoint.
  static std::vector<Endpoint> requests;
  // The handler lambda captures nothing, so what it sees is kept in a static and cleared here.
  requests.clear();
  rendezvous_set_handler(RdvCode::kSessionRequest,
                         [](RendezvousClient&, const uint8_t*, int, Endpoint from, uint32_t) {
                           requests.push_back(from);
                         });
  // A host on a different address from the server, so the two endpoints differ in address and
  // port.
  make(HostRecord::make("127.0.0.22"));
  pass(1000);
  deliver(70, registration_answer(kServer), loopback_endpoint("127.0.0.22", 6000), 1000);
  const Endpoint senders[] = {
      loopback_endpoint("127.0.0.22", 6000), kServer,  // taken
      loopback_endpoint("127.0.0.22", 4444), loopback_endpoint("127.0.0.2", 4444),
      loopback_endpoint("127.0.0.2", 6000),  loopback_endpoint("127.0.0.9", 7001),
  };
  for (Endpoint from : senders) deliver(82, Bytes(20), from, 1000);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], senders[0]);
  EXPECT_EQ(requests[1], senders[1]);
}

// Anyone who can send from the host's address can answer a registration:
// an answer nobody asked for changes nothing, and two different answers to
// one registration make the device register afresh, trusting neither.
TEST_F(RendezvousClientTest, ForgedRegistrationAnswersTakeNothingOver) {
  // A forged server endpoint on an address that neither the host nor the server uses.
  const Endpoint attacker = loopback_endpoint("127.0.0.66", 6000);
  bring_online(1000);
  take();
  deliver(70, registration_answer(attacker), kHost, 5000);
  EXPECT_EQ(client_->state, kStateOnline);
  EXPECT_EQ(client_->server, kServer);
  EXPECT_EQ(upload_server_get().ip, kUpload.ip);
  deliver(115, nat_answer(1), attacker, 5000);
  EXPECT_EQ(client_->state, kStateOnline) << "a NAT test answer nobody waits for";

  // The device registers again; the forger answers first, the host next.
  deliver(87, {1}, kServer, 5000);
  ASSERT_EQ(client_->state, kStateRegister);
  pass(8001);
  ASSERT_EQ(count(69), 1);
  // The first answer to the new registration is taken provisionally: the server becomes the forged
  // one.
  deliver(70, registration_answer(attacker), kHost, 8001);
  EXPECT_EQ(client_->server, attacker);
  // A second, different answer casts doubt on both, so server and upload server are cleared and
  // the client stays in registration.
  deliver(70, registration_answer(kServer), kHost, 8050);
  EXPECT_EQ(client_->state, kStateRegister);
  EXPECT_FALSE(client_->server.known());
  EXPECT_EQ(upload_server_get().ip, 0u);
  EXPECT_TRUE(logged("two different registration answers: registering afresh\n"));
  take();
  pass(11051);
  EXPECT_EQ(count(69), 1) << "registers again a registration period later";

  // The same answer twice (a registration sent twice) is no conflict.
  deliver(70, registration_answer(kServer), kHost, 11052);
  // Identical answers, as from one registration sent twice, do not conflict: the NAT test starts
  // with kServer.
  deliver(70, registration_answer(kServer), kHost, 11100);
  EXPECT_EQ(client_->state, kStateFullConeTest);
  EXPECT_EQ(client_->server, kServer);
}

TEST_F(RendezvousClientTest, NothingIsSentToAnUnknownAddress) {
  set_host_resolver([](const std::string&, uint32_t*) { return false; });
  auto host = HostRecord::make("rendezvous.invalid");
  host->address();
  host->settle_unresolved();
  make(host);
  pass(1000);
  EXPECT_TRUE(logged("ME:0.0.0.0\n"));
  EXPECT_TRUE(take().empty());
  while (host->background_lookups() != 0) std::this_thread::yield();

  // A registration answer naming no server: no lists or heartbeats go out.
  make(HostRecord::make("127.0.0.2"));
  pass(1000);
  // Endpoint{} is not known(), so this answer names no server.
  deliver(70, registration_answer(Endpoint{}), kHost, 1000);
  deliver(115, nat_answer(1), kStun, 1000);
  take();
  pass(1000);
  EXPECT_TRUE(take().empty());

  // No rendezvous server at all: nothing is sent, not even a registration.
  make(nullptr);
  pass(1000);
  pass(5000);
  EXPECT_TRUE(take().empty());
}

TEST_F(RendezvousClientTest, EveryRegistrationCarriesAFreshRandomToken) {
  pass(1000);
  uint8_t first[64];
  device_token_get(first);
  pass(4001);
  uint8_t second[64];
  device_token_get(second);
  ASSERT_EQ(count(69), 2);
  EXPECT_NE(Bytes(first, first + 64), Bytes(second, second + 64));
  EXPECT_NE(Bytes(second, second + 64), Bytes(64, 0));
  // The token follows 32 + 4 + 2 + 1 = 39 bytes of the registration payload.
  EXPECT_EQ(Bytes(sent_[1].payload.begin() + 39, sent_[1].payload.end()),
            Bytes(second, second + 64));
}

// LAN search payload: a 12-byte tag, a scope byte and a 32-byte identifier, 45 bytes, code 80's
// fixed length; scope 0 with no identifier asks for every channel, scope 1 for the device it
// names.
Bytes lan_search(int scope, const std::string& uid, const char* tag = "DUROVARIZAV") {
  Bytes p;
  put_text(p, tag, 12);
  p.push_back(uint8_t(scope));
  put_text(p, uid, 32);
  return p;
}

TEST_F(RendezvousClientTest, LanSearchRepliesPerChannelThreeTimes) {
  directory_register(0, "hall", pccam());
  directory_register(5, "front door", pccam(3));
  bring_online(1000);
  deliver(87, {0}, kServer, 1000);
  take();
  const Endpoint viewer = loopback_endpoint("127.0.0.8", 5555);
  deliver(80, lan_search(0, ""), viewer, 2000);
  std::vector<Sent> sent = take();
  ASSERT_EQ(sent.size(), 6u);
  for (const Sent& s : sent) {
    EXPECT_EQ(s.code, 81);
    EXPECT_EQ(s.to, viewer);
  }
  EXPECT_EQ(sent[0].payload, sent[2].payload);
  EXPECT_EQ(sent[3].payload, sent[5].payload);
  // Reply layout, 128 bytes: tag, identifier, channel name at 44, channel at 76, online flag at
  // 79, last heartbeat answer tick at 80, NAT type at 88, first rate at 92, delay at 98, model
  // block at 104.
  const Bytes& r = sent[3].payload;
  EXPECT_EQ(text_at(r, 0, 12), "DUROVARIZAV");
  EXPECT_EQ(text_at(r, 12, 32), kUid);
  EXPECT_EQ(text_at(r, 44, 32), "front door");
  EXPECT_EQ(u16_at(r, 76), 5);
  EXPECT_EQ(r[78], 1);
  EXPECT_EQ(r[79], 1);  // online
  EXPECT_EQ(u32_at(r, 80), client_->heartbeat_reply_time);
  EXPECT_EQ(u32_at(r, 88), uint32_t(kNatTypePortRestricted));
  EXPECT_EQ(u16_at(r, 92), 10000);
  EXPECT_EQ(u16_at(r, 98), 5);
  EXPECT_EQ((Bytes{r[100], r[101], r[102], r[103]}), (Bytes{0, 1, 0, 0}));
  EXPECT_EQ(Bytes(r.begin() + 104, r.end()), model_bytes(pccam(3)));
  EXPECT_EQ(u16_at(sent[0].payload, 76), 0);

  // One address is answered once a second at most, however often it asks;
  // others are not held up by it.
  deliver(80, lan_search(0, ""), viewer, 2999);
  EXPECT_TRUE(take().empty());
  deliver(80, lan_search(1, kUid), loopback_endpoint("127.0.0.9", 5555), 2999);
  EXPECT_EQ(take().size(), 3u);

  // The device itself: one reply three times, with the server name.
  deliver(80, lan_search(1, kUid), viewer, 3000);
  sent = take();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(text_at(sent[0].payload, 44, 32), "servername");
  Bytes tail(36, 0);  // from offset 92: no rates, delay or model; 1 at 101
  tail[101 - 92] = 1;
  EXPECT_EQ(Bytes(sent[0].payload.begin() + 92, sent[0].payload.end()), tail);
  EXPECT_EQ(sent[0].payload[84], 0);

  // Another device's identifier, a wrong tag: nothing.
  deliver(80, lan_search(1, "P999999999999"), viewer, 4000);
  deliver(80, lan_search(0, "", "DUROVARIZAX"), viewer, 5000);
  EXPECT_TRUE(take().empty());

  // More than 120 s after the last heartbeat answer the device reports
  // itself offline.
  deliver(80, lan_search(1, kUid), viewer, 121001);
  ASSERT_EQ(count(81), 3);
  EXPECT_EQ(sent_[0].payload[79], 0);
}

TEST_F(RendezvousClientTest, LanSearchAnsweredOnlyFromLocalSources) {
  directory_register(0, "hall", pccam());
  set_subnet_lister([] { return std::vector<Subnet>{{htonl(0xC6336400), htonl(0xFFFFFF00)}}; });
  struct Case {
    const char* ip;
    bool answered;
  };
  const Case cases[] = {
      {"198.51.100.77", true},   // the directly connected subnet above
      {"198.51.101.77", false},  // next to it
      {"10.1.2.3", true},       {"172.16.0.9", true},  {"172.31.255.1", true},
      {"172.32.0.1", false},    {"192.168.7.7", true}, {"192.169.0.1", false},
      {"8.8.8.8", false},       {"127.0.0.8", false},  // not on a listed subnet here
  };
  for (const Case& c : cases) {
    deliver(80, lan_search(0, ""), loopback_endpoint(c.ip, 5555), 1000);
    EXPECT_EQ(take().size(), c.answered ? 3u : 0u) << c.ip;
  }
  // The interfaces are listed once a second, not per datagram.
  static int listed;
  listed = 0;
  set_subnet_lister([] {
    ++listed;
    return std::vector<Subnet>{{htonl(0xC6336400), htonl(0xFFFFFF00)}};
  });
  // 5000 lists the interfaces, 5001 and 5999 reuse that list, and 6000, a second later, lists
  // again: two calls.
  const uint32_t ticks[] = {5000, 5001, 5999, 6000};
  for (int i = 0; i < 4; ++i) {
    deliver(80, lan_search(0, ""), loopback_endpoint("8.8.8.8", 5555), ticks[i]);
    // A new neighbour address at each tick, so the per-address limit drops none: four neighbours
    // times three replies.
    std::string neighbour = "198.51.100." + std::to_string(10 + i);
    deliver(80, lan_search(0, ""), loopback_endpoint(neighbour.c_str(), 5555), ticks[i]);
  }
  EXPECT_EQ(listed, 2);
  EXPECT_EQ(take().size(), 3u * 4);
  // From 127.0.0.1 a datagram is a bridge's: it goes to the sessions'
  // forwarding, never to the search handler.
  static int forwarded;
  forwarded = 0;
  PeerSessionHooks hooks;
  hooks.forward_local = [](RendezvousClient&, const uint8_t*, int, Endpoint, uint32_t) {
    ++forwarded;
  };
  rendezvous_set_peer_hooks(hooks);
  make(HostRecord::make("127.0.0.2"));
  set_subnet_lister(nullptr);
  deliver(80, lan_search(0, ""), loopback_endpoint("127.0.0.1", 5555), 1000);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(forwarded, 1);
}

TEST_F(RendezvousClientTest, MalformedDatagramsChangeNothing) {
  pass(1000);
  take();
  Bytes short_one = rdv_bytes(70, {});
  short_one.resize(8);
  Bytes answer = rdv_bytes(70, registration_answer(kServer));
  // Header length 20 with 20 payload bytes: the datagram agrees with itself but not with code 70's
  // fixed 19.
  Bytes stretched = rdv_bytes(70, registration_answer(kServer), 20);
  stretched.push_back(0);
  Bytes cut = answer;
  cut.pop_back();
  for (const Bytes* d : {&short_one, &stretched, &cut})
    client_->receive(d->data(), int(d->size()), kHost, 1000);
  EXPECT_EQ(client_->state, kStateRegister);
  deliver(70, registration_answer(kServer, 1), kHost, 1000);  // refused: ignored
  EXPECT_EQ(client_->state, kStateRegister);
  deliver(115, {'F', 'R', 'O', 'Z', 'E', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kStun, 1000);
  deliver(115, nat_answer(0), kStun, 1000);
  EXPECT_TRUE(logged("stun loopback message\n"));
  // In registration state, no NAT answer, valid or not, moves the client or makes it send.
  deliver(115, nat_answer(7), kStun, 1000);
  EXPECT_EQ(client_->state, kStateRegister);
  EXPECT_TRUE(take().empty());
}

}  // namespace
