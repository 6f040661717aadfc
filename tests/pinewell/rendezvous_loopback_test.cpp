// The rendezvous side of a running server over real UDP on loopback,
// against the rendezvous server double and a LAN searcher: registration,
// NAT test, channel lists and heartbeats, LAN searches, the login and update
// checks, and what the device does when its port or its server is missing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "libpinewell/channel_directory.h"
#include "libpinewell/command_server.h"
#include "libpinewell/host_record.h"
#include "libpinewell/lan_search.h"
#include "libpinewell/pinewell.h"
#include "libpinewell/rendezvous_checks.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/rendezvous_thread.h"
#include "libpinewell/server_log.h"
#include "platform/base/clock.h"
#include "platform/base/process.h"
#include "tests/pinewell/fake_channel.h"
#include "tests/pinewell/rendezvous_server_double.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

const char kUid[] = "P0123456789AB";

int check_nothing(const char*) { return 0; }

class RendezvousLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_command_port(0);
    set_rendezvous_udp_port(0);
    set_server_log_sink([this](std::string_view line) {
      std::lock_guard<std::mutex> guard(log_lock_);
      logs_.emplace_back(line);
    });
    directory_take_changed();
  }
  void TearDown() override {
    tarnwick_stopserver();
    platform::clear_test_clock();
    set_subnet_lister(nullptr);
    set_host_resolver(nullptr);
    set_command_port(kCommandPort);
    set_rendezvous_udp_port(kRendezvousUdpPort);
    set_server_log_sink(nullptr);
  }

  void start(const char* host) {
    ASSERT_EQ(tarnwick_startserver(kUid, host, server_.rendezvous_port(), check_nothing), 0);
    device_port_ = rendezvous_udp_port_bound();
  }
  void register_channel(int channel, const std::string& name) {
    fakes_.push_back(std::make_unique<FakeChannel>(channel, name));
    ChannelRecord record = fakes_.back()->record();
    ASSERT_NE(tarnwick_startchl(&record), nullptr);
  }
  bool logged_prefix(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(log_lock_);
    return std::any_of(logs_.begin(), logs_.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  bool wait_logged(const std::string& prefix, int timeout_ms = 3000) {
    for (int waited = 0; waited < timeout_ms; waited += 5) {
      if (logged_prefix(prefix)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return logged_prefix(prefix);
  }

  RendezvousServerDouble server_;
  int device_port_ = -1;
  std::vector<std::unique_ptr<FakeChannel>> fakes_;
  std::mutex log_lock_;
  std::vector<std::string> logs_;
};

TEST_F(RendezvousLoopbackTest, RegistersTestsTheNatAndGoesOnline) {
  start("127.0.0.2");
  ASSERT_GT(device_port_, 0);
  ASSERT_TRUE(server_.wait_for(73, 1));
  EXPECT_TRUE(logged_prefix("Now connecting server...\n"));

  ASSERT_FALSE(server_.received(69).empty());
  RdvMessage registration = server_.received(69).back();
  EXPECT_EQ(text_at(registration.payload, 0, 32), kUid);
  EXPECT_EQ(u32_at(registration.payload, 32), 0u);
  uint16_t port = htons(uint16_t(device_port_));
  EXPECT_EQ(std::memcmp(&registration.payload[36], &port, 2), 0);
  EXPECT_EQ(registration.payload[38], 0);
  uint8_t token[64];
  device_token_get(token);
  EXPECT_EQ(Bytes(registration.payload.begin() + 39, registration.payload.end()),
            Bytes(token, token + 64));
  EXPECT_EQ(registration.from.port, port);

  std::vector<RdvMessage> probes = server_.received(114);
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].payload, (Bytes{'F', 'R', 'O', 'Z', 'E', 'N', 1, 0}));
  ASSERT_FALSE(server_.received(71).empty());
  RdvMessage list = server_.received(71).front();
  EXPECT_EQ(list.payload[38], 2);  // port-restricted cone
  RdvMessage heartbeat = server_.received(73).front();
  EXPECT_EQ(text_at(heartbeat.payload, 0, 32), kUid);
  EXPECT_EQ(u16_at(heartbeat.payload, 34), 10000);

  UploadServer upload = upload_server_get();
  EXPECT_EQ(upload.ip, loopback_endpoint("127.0.0.4", 0).ip);
  EXPECT_EQ(ntohs(upload.port), RendezvousServerDouble::kUploadPort);
  EXPECT_TRUE(wait_logged("rate72 =(1,0)"));
  EXPECT_TRUE(logged_prefix("ME:127.0.0.2\n"));
}

TEST_F(RendezvousLoopbackTest, NatAnswerFromASecondPeerAddressCounts) {
  server_.nat_from_second_address = true;
  server_.nat_type = 1;
  start("127.0.0.2");
  ASSERT_TRUE(server_.wait_for(71, 1));
  EXPECT_EQ(server_.received(71).front().payload[38], 1);  // full cone
  EXPECT_TRUE(wait_logged("stun responsed,port="));
}

TEST_F(RendezvousLoopbackTest, ChannelListFollowsChannelsStartingAndStopping) {
  platform::set_test_clock(1700000000000);
  start("127.0.0.2");
  ASSERT_TRUE(server_.wait_for(73, 1));
  EXPECT_EQ(server_.received(71).size(), 1u);

  register_channel(3, "porch");
  platform::advance_test_clock(10001);
  ASSERT_TRUE(server_.wait_for(71, 2));
  ASSERT_TRUE(server_.wait_for(73, 2));
  EXPECT_EQ(u32_at(server_.received(73)[1].payload, 42), 1u << 3);
  Bytes list = server_.received(71)[1].payload;
  EXPECT_EQ(text_at(list, 44 + 3 * 24, 16), "PCCAM");
  EXPECT_EQ(list[44 + 3 * 24 + 16], 98);

  tarnwick_updatename(3, "back porch");  // a rename sends no list
  tarnwick_stopchl(3);
  platform::advance_test_clock(10001);
  ASSERT_TRUE(server_.wait_for(71, 3));
  list = server_.received(71)[2].payload;
  EXPECT_EQ(Bytes(list.begin() + 44, list.end()), Bytes(32 * 24, 0));
}

TEST_F(RendezvousLoopbackTest, LanSearchWithoutARendezvousServer) {
  start("");
  ASSERT_GT(device_port_, 0);
  register_channel(0, "hall");
  register_channel(5, "front door");

  LanSearcher searcher;
  std::vector<Bytes> replies = searcher.search(device_port_, 0, "", 6);
  ASSERT_EQ(replies.size(), 6u);
  std::multiset<int> channels;
  for (const Bytes& r : replies) channels.insert(u16_at(r, 76));
  EXPECT_EQ(channels, (std::multiset<int>{0, 0, 0, 5, 5, 5}));
  for (const Bytes& r : replies)
    EXPECT_EQ(text_at(r, 44, 32), u16_at(r, 76) == 0 ? "hall" : "front door");
  // (Each search from an address of its own: one address is answered once
  // a second at most.)
  EXPECT_EQ(LanSearcher("127.0.0.9").search(device_port_, 1, kUid, 3).size(), 3u);
  EXPECT_TRUE(LanSearcher("127.0.0.10").search(device_port_, 1, "P999999999999", 0, 500).empty());

  // The device's own bridges speak from 127.0.0.1; their datagrams are
  // never taken for searches.
  LanSearcher bridge_side("127.0.0.1");
  EXPECT_TRUE(bridge_side.search(device_port_, 0, "", 0, 500).empty());
  // Seen from a device whose only network is 198.51.100.0/24, 127.0.0.8 is
  // as far away as the internet: not answered.
  set_subnet_lister([] { return std::vector<Subnet>{{htonl(0xC6336400), htonl(0xFFFFFF00)}}; });
  EXPECT_TRUE(LanSearcher("127.0.0.11").search(device_port_, 0, "", 0, 500).empty());

  EXPECT_FALSE(logged_prefix("ME:"));  // nothing was sent to any server
  EXPECT_FALSE(logged_prefix("Now connecting server")) << "there is no server to connect to";
  EXPECT_EQ(rendezvous_login_check(kUid, 0, ""), kCheckNoAnswer);
  char url[256] = "x";
  EXPECT_EQ(tarnwick_checkfirm(url), kCheckNoAnswer);
  EXPECT_STREQ(url, "");
}

TEST_F(RendezvousLoopbackTest, RemoteLoginChecks) {
  start("127.0.0.2");
  EXPECT_EQ(remote_login_check(kUid, 0, 1, "ignored"), kCheckAccepted);
  // Asked twice at once, from two ports: the answer lets the viewer in only
  // when both say so.
  ASSERT_EQ(server_.received(9).size(), 2u);
  EXPECT_NE(server_.received(9)[0].from.port, server_.received(9)[1].from.port);
  RdvMessage check = server_.received(9).back();
  EXPECT_EQ(text_at(check.payload, 0, 32), kUid);
  EXPECT_EQ(text_at(check.payload, 32, 64), "");
  EXPECT_EQ(check.payload[96], 0);

  server_.login_status = 1;
  EXPECT_EQ(remote_login_check(kUid, 7, 2, "secret"), kCheckRefused);
  ASSERT_TRUE(server_.wait_for(9, 4));
  ASSERT_EQ(server_.received(9).size(), 4u) << "a refusal is taken at once, without another try";
  check = server_.received(9).back();
  EXPECT_EQ(text_at(check.payload, 0, 32), std::string(kUid) + ":007");
  EXPECT_EQ(text_at(check.payload, 32, 64), "secret");
  EXPECT_EQ(check.payload[96], 2);

  // Answered at the third try (the 5th and 6th questions), still within 2 s.
  server_.forget_received();
  server_.login_status = 0;
  server_.login_answer_from_try = 5;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(remote_login_check(kUid, 0, 1, ""), kCheckAccepted);
  // The third try is listened out to its end at 2 s; the rest is the
  // scheduling of a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(server_.received(9).size(), 6u) << "three tries of both askings";

  // An impostor's "accepted" from another address is never taken; nor does
  // it refuse anything (anybody may send junk): the server's word holds.
  server_.forget_received();
  server_.login_impostor = true;
  server_.login_status = 4;
  server_.login_answer_from_try = 1;
  EXPECT_EQ(remote_login_check(kUid, 0, 2, "pw"), kCheckRefused);
  server_.login_status = 0;
  EXPECT_EQ(remote_login_check(kUid, 0, 2, "pw"), kCheckAccepted);
  server_.login_answer_from_try = 0;
  EXPECT_EQ(remote_login_check(kUid, 0, 2, "pw"), kCheckNoAnswer);
  EXPECT_FALSE(logged_prefix("login check refused: "));

  // No answer at all is no answer: three tries, 2 s in all, never accepted.
  server_.forget_received();
  server_.login_impostor = false;
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(remote_login_check(kUid, 0, 1, ""), kCheckNoAnswer);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(2200));
  EXPECT_EQ(server_.received(9).size(), 6u);
}

// Anyone who can send from the server's address may answer a login check
// first; the server's own answer, which still comes, is not outweighed.
TEST_F(RendezvousLoopbackTest, ForgedLoginAnswersDoNotOutweighTheServers) {
  start("127.0.0.2");
  struct Case {
    int status;    // the server's own answer
    int delay_ms;  // how late it comes
    int expected;
  } cases[] = {
      {1, 0, kCheckRefused},
      {1, 150, kCheckRefused},  // one internet round trip behind the forger
      {2, 250, kCheckRefused},
      {1, 900, kCheckRefused},  // a slow server is still heard at the first try
      {0, 0, kCheckRefused},    // more answers than questions: somebody forges
  };
  server_.login_forged_accept = true;
  for (const Case& c : cases) {
    server_.login_status = c.status;
    server_.login_answer_delay_ms = c.delay_ms;
    EXPECT_EQ(remote_login_check(kUid, 0, 2, "guessed"), c.expected)
        << "server says " << c.status << " after " << c.delay_ms << " ms";
  }
  // Without the forger the server's word holds, late or not.
  server_.login_forged_accept = false;
  server_.login_status = 0;
  server_.login_answer_delay_ms = 250;
  EXPECT_EQ(remote_login_check(kUid, 0, 2, "right"), kCheckAccepted);
  EXPECT_TRUE(logged_prefix("login check refused: 2 answers to 1 questions\n"));
}

// A forger who answers blind, once on every port, in the server's name,
// hits the check's port too, and the sentinel ports that asked nothing:
// neither a login nor an update is ever taken from it, whether the server
// answers or not.
TEST_F(RendezvousLoopbackTest, AnswersSprayedOverEveryPortAreNeverTaken) {
  start("127.0.0.2");
  register_channel(2, "yard");
  server_.spray_forged_answers = true;
  for (int from_try : {1, 0}) {
    server_.login_answer_from_try = from_try;
    server_.login_status = 1;
    EXPECT_EQ(remote_login_check(kUid, 0, 2, "guessed"), kCheckRefused) << "answered: " << from_try;
  }
  server_.login_status = 0;
  server_.login_answer_from_try = 0;
  EXPECT_EQ(remote_login_check(kUid, 0, 1, ""), kCheckRefused);
  EXPECT_TRUE(logged_prefix("login check refused: datagrams on ports that asked nothing\n"));

  char url[256] = "x";
  server_.update_status = -1;
  EXPECT_EQ(tarnwick_checkfirm(url), kCheckRefused);
  EXPECT_STREQ(url, "");
  server_.update_status = 0;
  EXPECT_NE(tarnwick_checkfirm(url), 1);
  EXPECT_STREQ(url, "");
  EXPECT_TRUE(logged_prefix("update check refused: "));
}

TEST_F(RendezvousLoopbackTest, UpdateChecks) {
  start("127.0.0.2");
  register_channel(2, "yard");
  char url[256];
  EXPECT_EQ(tarnwick_checkfirm(url), 0);
  // (The second question may be heard after the first's answer was taken.)
  ASSERT_TRUE(server_.wait_for(7, 2)) << "asked from two ports at once";
  ASSERT_EQ(server_.received(7).size(), 2u);
  RdvMessage check = server_.received(7).back();
  EXPECT_EQ(check.payload[0], 3);
  EXPECT_EQ(u32_at(check.payload, 1), 2u);
  EXPECT_EQ(text_at(check.payload, 5, 16), "PCCAM");

  std::string long_url = "http://update.example/";
  while (long_url.size() < 300) long_url += char('a' + long_url.size() % 26);
  server_.set_update_url(long_url);
  server_.update_status = 1;
  EXPECT_EQ(tarnwick_checkfirm(url), 1);
  EXPECT_EQ(std::string(url), long_url.substr(0, 255));

  server_.update_status = 9;
  EXPECT_EQ(tarnwick_checkfirm(url), kCheckRefused);
  server_.update_status = -1;
  EXPECT_EQ(tarnwick_checkfirm(url), kCheckNoAnswer);
}

TEST_F(RendezvousLoopbackTest, PortHeldByAnotherProgramIsLoggedAndTheServerRunsOn) {
  // The other program asked for address reuse; a device that asked too
  // would share the port and lose datagrams to it.
  int holder = bound_udp_socket("0.0.0.0", 0, true);
  ASSERT_GE(holder, 0);
  set_rendezvous_udp_port(local_port_of(holder));
  start("127.0.0.2");
  EXPECT_TRUE(logged_prefix("bind error,server bind conflict\n"));
  EXPECT_TRUE(logged_prefix("UDP port " + std::to_string(local_port_of(holder)) +
                            " cannot be bound"));
  EXPECT_EQ(rendezvous_udp_port_bound(), -1);
  EXPECT_NE(running_server(), nullptr);
  // The checks have sockets of their own.
  EXPECT_EQ(remote_login_check(kUid, 0, 1, ""), kCheckAccepted);
  close(holder);
}

TEST_F(RendezvousLoopbackTest, NothingGoesToAnUnresolvedServer) {
  set_host_resolver([](const std::string&, uint32_t*) { return false; });
  // On Linux a datagram to 0.0.0.0 reaches this host: a listener on the
  // rendezvous port of 127.0.0.1 would get it.
  int listener = bound_udp_socket("127.0.0.1", 0);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(tarnwick_startserver(kUid, "rendezvous.invalid", local_port_of(listener),
                                 check_nothing),
            0);
  ASSERT_TRUE(wait_logged("ME:0.0.0.0\n"));
  EXPECT_EQ(remote_login_check(kUid, 0, 1, ""), kCheckNoAnswer);
  uint8_t buffer[2048];
  EXPECT_EQ(udp_receive(listener, buffer, sizeof buffer, 300, nullptr), 0);
  close(listener);
}

// Under a low open-file limit (a few hundred free descriptors) a check's
// sentinels take only a share of what is free: the rest of the program
// (its recordings, its connections) still opens files meanwhile, and the
// check is still answered.
TEST_F(RendezvousLoopbackTest, ChecksLeaveFreeDescriptorsUnderALowLimit) {
  constexpr long kFree = 250;
  constexpr long kWanted = kFree * 3 / 5;
  start("127.0.0.2");
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  long held = long(before.rlim_cur) - platform::free_file_descriptors();
  rlimit low = before;
  low.rlim_cur = rlim_t(held + kFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  server_.login_answer_delay_ms = 300;
  int result = kCheckNoAnswer;
  std::thread check([&result] { result = remote_login_check(kUid, 0, 1, ""); });
  // The check holds its sentinels once its questions went out.
  EXPECT_TRUE(server_.wait_for(9, 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // (Not up to the limit: the sanitizers' own checks need a few.)
  std::vector<int> files;
  for (int fd; long(files.size()) < kWanted && (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
    files.push_back(fd);
  for (int fd : files) close(fd);
  check.join();
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(long(files.size()), kWanted) << "files opened during the check, of " << kFree << " free";
  EXPECT_EQ(result, kCheckAccepted);
}

}  // namespace
