// Viewers on the local network against the library's command server over
// real loopback sockets: login results, client slots and forcing, keep-
// alives, illegal frames, the password throttle and the ends of a connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "libpinewell/rendezvous_state.h"
#include "tests/pinewell/connection_fixture.h"
#include "tests/pinewell/rendezvous_server_double.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

constexpr int kChannel = 3;
constexpr int kLoginCode = 65;

class ConnectionTest : public ConnectionFixture {};

template <class Condition>
bool wait_until(Condition condition, int timeout_ms = 5000) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

Bytes token_bytes() {
  Bytes token(64);
  for (int i = 0; i < 64; ++i) token[size_t(i)] = uint8_t(0xA0 + i);
  return token;
}

TEST_F(ConnectionTest, LoginResults) {
  register_channel(kChannel);
  device_token_set(token_bytes().data());
  UploadServer upload;
  upload.ip = 0x0400007f;  // 127.0.0.4 as a socket address holds it
  upload.port = 0x3930;
  upload_server_set(upload);

  struct Case {
    const char* what;
    int channel;
    std::string password;
    std::string uid;
    uint32_t type;
    int force;
    int result;  // -1: closed without a reply
    bool watch_close = false;
  };
  const Case cases[] = {
      {"right password", kChannel, kRightPassword, kDeviceUid, 0, 0, 0},
      {"first 16 characters only", kChannel, std::string(kRightPassword, 16), kDeviceUid, 0, 0, 2},
      {"wrong password", kChannel, "guess", kDeviceUid, 0, 0, 2, true},
      {"wrong identifier", kChannel, kRightPassword, "P000000000000", 0, 0, 1},
      {"unregistered channel", 4, kRightPassword, kDeviceUid, 0, 0, 1},
      {"channel without slots", 200, kRightPassword, kDeviceUid, 0, 0, 3},
      {"channel without slots, forcing", 200, kRightPassword, kDeviceUid, 0, 1, 3},
      {"unknown login type", kChannel, kRightPassword, kDeviceUid, 3, 0, -1, true},
      {"unknown login type, wrong identifier", kChannel, kRightPassword, "P1", 3, 0, 1},
      {"remote login without a rendezvous server", kChannel, "", kDeviceUid, 1, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = viewer();
    LoginReply reply = v->login(c.channel, c.password, c.uid, c.type, c.force);
    EXPECT_EQ(reply.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(reply.device_type, 98);
      EXPECT_EQ(reply.token, token_bytes());
      EXPECT_EQ(reply.upload_ip, upload.ip);
      EXPECT_EQ(reply.upload_port, upload.port);
      EXPECT_TRUE(v->sync());
    } else if (c.result > 0) {
      // A refusal tells nothing about the device.
      EXPECT_EQ(reply.device_type, 0);
      EXPECT_EQ(reply.token, Bytes(64, 0));
      EXPECT_EQ(reply.upload_ip, 0u);
      EXPECT_EQ(reply.upload_port, 0u);
    }
    // A refusal is followed by the close, once the viewer had time to read it.
    if (c.watch_close) {
      EXPECT_TRUE(v->closed_within(4000));
    }
  }
  // Once every viewer is gone no slot is held, and channel 200 has none.
  auto server = running_server();
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> guard(server->lock);
    return server->connection_count == 0;
  }));
  std::lock_guard<std::mutex> guard(server->lock);
  for (int ch = 0; ch < kChannelCount; ++ch)
    for (int id = 0; id < kClientSlots; ++id) {
      EXPECT_EQ(server->slot_in_use[ch][id], 0) << ch << " " << id;
      EXPECT_EQ(server->kick[ch][id].load(), 0) << ch << " " << id;
    }
  EXPECT_EQ(all_logs().find(kRightPassword), std::string::npos);
  EXPECT_EQ(all_logs().find("guess"), std::string::npos);
}

// Remote logins rest on the rendezvous server's answer, which anyone on
// the network can forge: only viewers that a bridge of a session the server
// set up carries may make them, and only for those is the server asked.
// Everyone else logs in with the device's password.
TEST_F(ConnectionTest, RemoteLoginsOnlyThroughBridgesOfTheServersSessions) {
  RendezvousServerDouble rendezvous;
  tarnwick_stopserver();
  start_server("127.0.0.2", rendezvous.rendezvous_port(), check_remote_password);
  register_channel(0);
  register_channel(7);
  device_token_set(token_bytes().data());

  enum Route { kDirect, kProbeBridge, kSessionBridge };
  struct Case {
    const char* what;
    Route route;
    int channel;
    uint32_t type;
    int server_says;  // the rendezvous server's status (0 yes)
    int result;
  };
  const Case cases[] = {
      {"direct, no password, forged yes", kDirect, 0, 1, 0, 4},
      {"direct, remote password, forged yes", kDirect, 7, 2, 0, 4},
      {"address probe bridge, no password", kProbeBridge, 0, 1, 0, 4},
      {"address probe bridge, remote password", kProbeBridge, 7, 2, 0, 4},
      {"direct, device password", kDirect, 0, 0, 1, 0},
      {"address probe bridge, device password", kProbeBridge, 0, 0, 1, 0},
      {"server's session, no password", kSessionBridge, 0, 1, 0, 0},
      {"server's session, remote password refused", kSessionBridge, 7, 2, 1, 4},
      {"server's session, remote password", kSessionBridge, 7, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rendezvous.login_status = c.server_says;
    std::unique_ptr<NvViewer> v = c.route == kDirect ? viewer() : bridged_viewer(c.route == kSessionBridge);
    std::string password = c.type == 0 ? kRightPassword : c.type == 2 ? "remote-pw" : "";
    LoginReply reply = v->login(c.channel, password, kDeviceUid, c.type);
    EXPECT_EQ(reply.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(reply.token, c.type == 0 ? token_bytes() : Bytes(64, 0));
    }
  }

  // Only the three logins of the server's own sessions were put to it,
  // each asked twice at once.
  ASSERT_TRUE(rendezvous.wait_for(9, 6));
  std::vector<RdvMessage> checks = rendezvous.received(9);
  ASSERT_EQ(checks.size(), 6u);
  EXPECT_EQ(text_at(checks[0].payload, 0, 32), kDeviceUid);
  EXPECT_EQ(text_at(checks[0].payload, 32, 64), "");
  EXPECT_EQ(checks[0].payload[96], 0);
  EXPECT_EQ(checks[1].payload, checks[0].payload);
  EXPECT_EQ(text_at(checks[2].payload, 0, 32), std::string(kDeviceUid) + ":007");
  EXPECT_EQ(text_at(checks[2].payload, 32, 64), "remote-pw");
  EXPECT_EQ(checks[2].payload[96], 2);
  EXPECT_EQ(checks[3].payload, checks[2].payload);
  EXPECT_EQ(checks[5].payload, checks[4].payload);
  // Each source's first refusal left a line naming the viewer; the later
  // ones within 10 s are summed; none names the password.
  for (int waited = 0; waited < 3000 && all_logs().find("refused in the last") == std::string::npos;
       waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string logs = all_logs();
  size_t refusals = 0;
  for (size_t at = logs.find("login refused"); at != std::string::npos;
       at = logs.find("login refused", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 2u) << logs;
  EXPECT_NE(logs.find("login refused (remote login) from 127.0.0.1:"), std::string::npos)
      << "a direct viewer is named by its own address";
  EXPECT_NE(logs.find("login refused (remote login) from 203.0.113.5:40000 through a bridge\n"),
            std::string::npos);
  EXPECT_EQ(logs.find("remote-pw"), std::string::npos);
  EXPECT_EQ(logs.find(kRightPassword), std::string::npos);
}

// Every bridge connects from 127.0.0.1: wrong passwords through bridges
// are counted under each viewer's own address, so one guesser on the
// internet does not slow the others down.
TEST_F(ConnectionTest, WrongPasswordsThroughBridgesCountUnderTheViewersAddress) {
  register_channel(kChannel);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(bridged_viewer(false, "203.0.113.5")->login(kChannel, "guess", kDeviceUid).result, 2);
  EXPECT_EQ(login_throttle().failures(inet_addr("203.0.113.5")), 2);
  EXPECT_EQ(login_throttle().failures(htonl(INADDR_LOOPBACK)), 0);
  EXPECT_EQ(bridged_viewer(false, "203.0.113.6")->login(kChannel, kRightPassword, kDeviceUid).result, 0);
  EXPECT_EQ(login_throttle().failures(inet_addr("203.0.113.5")), 2);
}

// Behind a relay the viewer's address is only what the session request
// named, which a forger chooses freely: wrong passwords there count under
// the relay, and the lines name both.
TEST_F(ConnectionTest, WrongPasswordsThroughARelayCountUnderTheRelay) {
  register_channel(kChannel);
  const char* viewers[] = {"203.0.113.21", "203.0.113.22", "203.0.113.23"};
  for (const char* named : viewers)
    EXPECT_EQ(bridged_viewer(true, named, "198.51.100.9")->login(kChannel, "guess", kDeviceUid).result, 2);
  EXPECT_EQ(login_throttle().failures(inet_addr("198.51.100.9")), 3);
  for (const char* named : viewers) EXPECT_EQ(login_throttle().failures(inet_addr(named)), 0);
  EXPECT_TRUE(logged("login refused (password) from 203.0.113.21:40000 through a relay at "
                     "198.51.100.9:41000\n"));
  EXPECT_EQ(bridged_viewer(true, "203.0.113.24", "198.51.100.10")->login(kChannel, kRightPassword, kDeviceUid).result,
            0);
  // Written once the reply is on its way.
  EXPECT_TRUE(wait_logged("login accepted (type 0) on channel 3 from 203.0.113.24:40000 through a relay at "
                          "198.51.100.10:41000\n"));
}

// A viewer without a password only watches: its force flag pushes nobody
// out of a full channel.
TEST_F(ConnectionTest, ViewerWithoutPasswordCannotForceItsWayIn) {
  RendezvousServerDouble rendezvous;
  tarnwick_stopserver();
  start_server("127.0.0.2", rendezvous.rendezvous_port(), check_remote_password);
  register_channel(kChannel);
  rendezvous.login_status = 0;
  std::vector<std::unique_ptr<NvViewer>> five;
  for (int i = 0; i < kClientSlots; ++i) five.push_back(logged_in(kChannel));
  auto watcher = bridged_viewer(true);
  EXPECT_EQ(watcher->login(kChannel, "", kDeviceUid, 1, 1).result, 3);
  for (auto& v : five) EXPECT_TRUE(v->sync()) << "nobody was pushed out";
  EXPECT_FALSE(logged("force login\n"));
}

TEST_F(ConnectionTest, ServerWithoutPasswordCheckRefusesLocalLogins) {
  tarnwick_stopserver();
  start_server("", 6000, nullptr);
  register_channel(kChannel);
  EXPECT_EQ(viewer()->login(kChannel, "", kDeviceUid).result, 2);
  EXPECT_EQ(viewer()->login(kChannel, kRightPassword, kDeviceUid).result, 2);
}

TEST_F(ConnectionTest, SixthViewerGetsNoSlotUnlessForcing) {
  register_channel(kChannel);
  std::vector<std::unique_ptr<NvViewer>> five;
  for (int i = 0; i < 5; ++i) five.push_back(logged_in(kChannel));
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(wait_logged("connection client id:" + std::to_string(i) + "\n"));

  auto sixth = viewer();
  EXPECT_EQ(sixth->login(kChannel, kRightPassword, kDeviceUid).result, 3);
  EXPECT_TRUE(logged("max connection reached,reject new connection\n"));
  EXPECT_TRUE(sixth->closed_within(4000));

  // Each forced login evicts the next client id in turn.
  std::vector<int> evicted;
  std::vector<std::unique_ptr<NvViewer>> forced;
  for (int round = 0; round < 2; ++round) {
    forced.push_back(viewer());
    EXPECT_EQ(forced.back()->login(kChannel, kRightPassword, kDeviceUid, 0, 1).result, 0);
    EXPECT_TRUE(logged("force login\n"));
    // The victim was gone before the forced login was answered.
    for (int i = 0; i < 5; ++i)
      if (std::find(evicted.begin(), evicted.end(), i) == evicted.end() &&
          five[size_t(i)]->closed_within(200))
        evicted.push_back(i);
    ASSERT_EQ(evicted.size(), size_t(round + 1));
  }
  EXPECT_EQ((evicted[0] + 1) % 5, evicted[1]);
  for (auto& v : forced) EXPECT_TRUE(v->sync());
}

TEST_F(ConnectionTest, ForcedLoginWhoseVictimDoesNotLeaveGetsNoSlot) {
  FakeChannel& fake = register_channel(kChannel);
  std::vector<std::unique_ptr<NvViewer>> five;
  for (int i = 0; i < 5; ++i) five.push_back(logged_in(kChannel));
  // Every holder is busy in a callback for longer than a forced login waits.
  fake.inside = [](const std::string& call) {
    if (call == "device_control 1 1") std::this_thread::sleep_for(std::chrono::milliseconds(2600));
  };
  for (auto& v : five) v->control(1, 1);
  while (fake.count("device_control 1 1") < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  auto forcing = viewer();
  EXPECT_EQ(forcing->login(kChannel, kRightPassword, kDeviceUid, 0, 1, 5000).result, 3);
  // Once the callbacks returned the victim ends, the others stay.
  int ended = 0;
  for (auto& v : five) ended += v->sync() ? 0 : 1;
  EXPECT_EQ(ended, 1);
}

TEST_F(ConnectionTest, VanishedViewerFreesItsSlot) {
  register_channel(kChannel);
  std::vector<std::unique_ptr<NvViewer>> five;
  for (int i = 0; i < 5; ++i) five.push_back(logged_in(kChannel));
  five[2]->vanish();
  ASSERT_TRUE(wait_logged("close connection:2\n"));
  auto next = viewer();
  EXPECT_EQ(next->login(kChannel, kRightPassword, kDeviceUid).result, 0);
  EXPECT_TRUE(wait_logged("connection client id:2\n", 2));
  EXPECT_FALSE(logged("Interal data is damaged!\n"));
}

TEST_F(ConnectionTest, KeepAlivesHoldTheConnectionAndSilenceDropsIt) {
  register_channel(kChannel);
  platform::set_test_clock(1700000000000);
  auto v = logged_in(kChannel);
  // A viewer that answers stays well past 15 s.
  for (int i = 0; i < 10; ++i) {
    platform::advance_test_clock(2000);
    int before = v->keepalive_requests_seen();
    while (v->keepalive_requests_seen() == before) ASSERT_TRUE(v->wait_for(81, 3000));
    ASSERT_TRUE(v->sync());
  }
  // One that only sends requests of its own is answered, but dropped 15 s
  // after its last answer.
  v->answer_keepalives(false);
  Bytes request;
  put_u32(request, 0);
  for (int second = 0; second < 15; ++second) {
    platform::advance_test_clock(1000);
    v->send(81, request);
    ASSERT_TRUE(v->sync()) << second;
  }
  EXPECT_GE(v->keepalive_answers_seen(), 15);
  platform::advance_test_clock(1500);
  EXPECT_TRUE(v->closed_within(3000));
  EXPECT_TRUE(logged("time out\n"));
}

TEST_F(ConnectionTest, SplitHeaderIsCompletedAndIllegalFramesEndTheConnection) {
  register_channel(kChannel);
  Bytes login = nv_bytes(kLoginCode, NvViewer::login_payload(kChannel, kRightPassword, kDeviceUid, 0));
  {
    // The header's first bytes, then a pause far longer than a header wait.
    auto v = viewer();
    v->send_raw(Bytes(login.begin(), login.begin() + 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    v->send_raw(Bytes(login.begin() + 5, login.end()));
    auto reply = v->wait_for(66);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload[0], 0);
  }
  Bytes bad_magic = login;
  bad_magic[1] = 'W';
  const Bytes illegal[] = {
      bad_magic,
      nv_bytes(90, Bytes(2), 0x20001),
      nv_bytes(kLoginCode, Bytes(100)),  // the login's length is fixed
      nv_bytes(90, Bytes(1)),            // no frame has a 1-byte payload
  };
  for (const Bytes& frame : illegal) {
    auto v = viewer();
    v->send_raw(frame);
    EXPECT_TRUE(v->closed_within(3000));
  }
  EXPECT_GE(log_count("receive illegal message ,close socket\n"), 4);
}

TEST_F(ConnectionTest, ThirtyFramesBeforeTheLoginAndNoMore) {
  register_channel(kChannel);
  Bytes junk = nv_bytes(90, Bytes(8, 1));
  auto patient = viewer();
  for (int i = 0; i < 29; ++i) patient->send_raw(junk);
  EXPECT_EQ(patient->login(kChannel, kRightPassword, kDeviceUid).result, 0);

  auto pushy = viewer();
  for (int i = 0; i < 30; ++i) pushy->send_raw(junk);
  EXPECT_EQ(pushy->login(kChannel, kRightPassword, kDeviceUid).result, -1);
  EXPECT_TRUE(pushy->closed_within(3000));
}

TEST_F(ConnectionTest, SecondLoginOnAConnectionIsIgnored) {
  register_channel(kChannel);
  auto v = logged_in(kChannel);
  v->send(kLoginCode, NvViewer::login_payload(kChannel, kRightPassword, kDeviceUid, 0));
  EXPECT_TRUE(v->sync());
  auto server = running_server();
  std::lock_guard<std::mutex> guard(server->lock);
  int held = 0;
  for (int id = 0; id < kClientSlots; ++id) held += server->slot_in_use[kChannel][id];
  EXPECT_EQ(held, 1);
}

TEST_F(ConnectionTest, RepeatedWrongPasswordsAreAnsweredLater) {
  register_channel(kChannel);
  LoginThrottleSettings settings;
  settings.free_failures = 2;
  settings.first_delay_ms = 400;
  settings.max_delay_ms = 800;
  login_throttle().reset(settings);
  using Clock = std::chrono::steady_clock;
  auto timed_login = [&](const std::string& password, int* result) {
    auto start = Clock::now();
    *result = viewer()->login(kChannel, password, kDeviceUid).result;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  // A turn is counted from the previous failure, which lies within the
  // previous login: two logins in a row take at least the delay between them.
  int result = -1;
  timed_login("guess-1", &result);
  EXPECT_EQ(result, 2);
  auto second = timed_login("guess-2", &result);
  EXPECT_EQ(result, 2);
  auto third = timed_login("guess-3", &result);
  EXPECT_EQ(result, 2);
  EXPECT_GE(second + third, 400);
  // The right password is still accepted, in its turn, and clears the address.
  auto fourth = timed_login(kRightPassword, &result);
  EXPECT_EQ(result, 0);
  EXPECT_GE(third + fourth, 800);
  EXPECT_EQ(login_throttle().failures(htonl(INADDR_LOOPBACK)), 0);
}

// A login waiting for its turn ends as soon as its viewer goes, or its
// login deadline passes, and gives its place and its thread back at once.
TEST_F(ConnectionTest, WaitingLoginsEndWithTheirViewerOrDeadline) {
  register_channel(kChannel);
  LoginThrottleSettings settings;
  settings.free_failures = 1;
  settings.first_delay_ms = 8000;
  settings.max_delay_ms = 8000;
  login_throttle().reset(settings);
  EXPECT_EQ(viewer()->login(kChannel, "guess", kDeviceUid).result, 2);

  auto waiting = viewer();
  waiting->send(kLoginCode, NvViewer::login_payload(kChannel, "guess-2", kDeviceUid, 0));
  for (int waited = 0; waited < 2000 && login_throttle().waiting() != 1; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(login_throttle().waiting(), 1);
  waiting->vanish();
  for (int waited = 0; waited < 1000 && login_throttle().waiting() != 0; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(login_throttle().waiting(), 0) << "the place is given back";
  EXPECT_TRUE(wait_logged("close connection:-1\n", 2, 1000)) << "and the thread";

  set_connection_deadlines_ms(0, 500);
  auto late = viewer();
  late->send(kLoginCode, NvViewer::login_payload(kChannel, "guess-3", kDeviceUid, 0));
  EXPECT_TRUE(late->closed_within(1500)) << "its login deadline ends the wait";
  EXPECT_EQ(login_throttle().waiting(), 0);
  EXPECT_EQ(login_throttle().failures(htonl(INADDR_LOOPBACK)), 1) << "neither was checked";
  set_connection_deadlines_ms(0, 0);
}

TEST_F(ConnectionTest, StopsEndConnectionsWithAndWithoutLogin) {
  FakeChannel& fake = register_channel(kChannel);
  auto watcher = logged_in(kChannel);
  tarnwick_stopchl(kChannel);
  EXPECT_TRUE(watcher->closed_within(3000));
  EXPECT_EQ(fake.count("on_stop"), 1);

  auto silent = viewer();
  ASSERT_TRUE(wait_logged("enter message thread\n", 2));
  tarnwick_stopserver();
  EXPECT_TRUE(silent->closed_within(3000));
  EXPECT_FALSE(logged("time out\n")) << "the stop ends it, not the keep-alive time-out";
}

TEST_F(ConnectionTest, SnapshotListsAndPictures) {
  FakeChannel& fake = register_channel(kChannel);
  fake.snapshot_total = 3;
  auto v = logged_in(kChannel);
  EXPECT_EQ(v->open_snapshots(1700000000, 1700003600), std::optional<uint32_t>(3));
  auto times = v->snapshot_times(0, 0xFFFFFFFF);
  ASSERT_TRUE(times);
  EXPECT_EQ(*times, (std::vector<uint32_t>{1700000000, 1700000001, 1700000002}));
  for (bool thumbnail : {false, true}) {
    auto picture = v->read_snapshot(1, thumbnail);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), thumbnail ? fake.thumbnail_size : fake.picture_size);
    for (uint32_t i = 0; i < picture->size(); ++i)
      ASSERT_EQ((*picture)[i], FakeChannel::picture_byte(i)) << i;
  }
  v->vanish();
  for (int i = 0; i < 400 && fake.count("snapshot_list_close") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(fake.count("snapshot_list_close"), 1) << "closing the connection closes its list";
}

TEST_F(ConnectionTest, LiveFramesUpToTheSendBufferAndNoLarger) {
  FakeChannel& fake = register_channel(kChannel);
  auto v = logged_in(kChannel);
  v->play(1, 0);
  ASSERT_TRUE(v->sync());
  EXPECT_EQ(fake.count("request_key_frame 0"), 1);
  auto frame = [](int length, uint8_t mark) {
    Bytes b(size_t(length), mark);
    return b;
  };
  const int largest = 0x20000 - 6;  // the MediaFrame's room in a frame
  const Bytes frames[] = {frame(100, 1), frame(largest, 2), frame(largest + 1, 3), frame(0x1ffff, 4),
                          frame(200, 5)};
  for (const Bytes& f : frames)
    ASSERT_EQ(tarnwick_datacallback(kChannel, 0, f.data(), int(f.size()), 1), 0);
  ASSERT_TRUE(v->collect_media(3, 3000));
  EXPECT_FALSE(v->collect_media(4, 200));
  ASSERT_EQ(v->media().size(), 3u);
  EXPECT_EQ(v->media()[0].data, frames[0]);
  EXPECT_EQ(v->media()[1].data, frames[1]);
  EXPECT_EQ(v->media()[2].data, frames[4]);
  for (const MediaFrameSeen& m : v->media()) {
    EXPECT_EQ(m.kind, 0);
    EXPECT_EQ(m.frame_type, 1);
  }
}

}  // namespace
