// Clients that try to hold the command server: frames trickled a byte at a
// time, connections that never log in, many of them from one address, and
// the server's stop while they are there. Over real loopback sockets.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <thread>

#include "tests/pinewell/connection_fixture.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

constexpr int kChannel = 2;
constexpr int kLoginReplyCode = 66;
using Clock = std::chrono::steady_clock;

// Sends `bytes` one at a time, `every_ms` apart, from a thread of its own,
// until all went, the device closed the connection or the trickler goes.
class Trickler {
 public:
  Trickler(NvViewer& viewer, Bytes bytes, int every_ms)
      : thread_([this, fd = viewer.fd(), bytes, every_ms] {
          for (size_t i = 0; i < bytes.size() && !stop_.load(); ++i) {
            if (send(fd, &bytes[i], 1, MSG_NOSIGNAL) != 1) return;
            for (int slept = 0; slept < every_ms && !stop_.load(); slept += 10)
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~Trickler() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A whole login request, as a viewer would send it at once.
Bytes login_frame() {
  Bytes payload = NvViewer::login_payload(kChannel, kRightPassword, kDeviceUid, 0);
  Bytes frame = {'N', 'V', 65, 0};
  put_u32(frame, uint32_t(payload.size()));
  put_u32(frame, 0);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

class ConnectionLimitsTest : public ConnectionFixture {
 protected:
  int connection_count() {
    std::lock_guard<std::mutex> guard(running_server()->lock);
    return running_server()->connection_count;
  }
};

TEST_F(ConnectionLimitsTest, TricklingAndSilentClientsAreDroppedAtTheirDeadlines) {
  set_connection_deadlines_ms(2000, 1000);
  register_channel(kChannel);

  // Before the login: the login must be in within its deadline, trickled
  // or not sent at all.
  auto silent = viewer();
  auto connected_at = Clock::now();
  auto trickling = viewer();
  Trickler before_login(*trickling, login_frame(), 100);
  // In the middle of a frame after the login: the frame must be whole
  // within its deadline; the viewer answers no keep-alives, so only the
  // frame's deadline can end it while it is being read.
  auto watcher = logged_in(kChannel);
  watcher->answer_keepalives(false);
  Bytes calendar = {'N', 'V', 73, 0, 12, 0, 0, 0, 0, 0, 0, 0};
  calendar.resize(24, 1);
  Trickler after_login(*watcher, calendar, 100);

  EXPECT_TRUE(silent->closed_within(8000));
  EXPECT_GE(Clock::now() - connected_at, std::chrono::milliseconds(900)) << "not before its deadline";
  EXPECT_TRUE(trickling->closed_within(8000));
  EXPECT_TRUE(watcher->closed_within(8000));
  EXPECT_EQ(log_count("no login in time, close socket\n"), 2);
  EXPECT_TRUE(logged("receive illegal message ,close socket\n"));
  EXPECT_FALSE(logged("time out\n")) << "the deadlines ended them, not the keep-alive";
  auto server = running_server();
  for (int waited = 0; waited < 5000 && connection_count() != 0; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(connection_count(), 0);
}

// One host opens more connections than may wait for their login and
// trickles into each: it holds those there is room for, the others are
// refused at once, and a viewer elsewhere still logs in.
TEST_F(ConnectionLimitsTest, TricklersFromOneAddressKeepNoViewerOut) {
  register_channel(kChannel);
  constexpr int kOpened = kMaxWaitingConnections + 16;
  std::vector<std::unique_ptr<NvViewer>> attackers;
  std::vector<std::unique_ptr<Trickler>> tricklers;
  for (int i = 0; i < kOpened; ++i) {
    attackers.push_back(std::make_unique<NvViewer>(port_, ViewerSource{"127.0.0.50", {}}));
    ASSERT_TRUE(attackers.back()->connected());
    tricklers.push_back(std::make_unique<Trickler>(*attackers.back(), Bytes{'N', 'V', 65, 0}, 1000));
  }
  ASSERT_TRUE(wait_logged("reject from 127.0.0.50\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int refused = 0;
  for (auto& a : attackers) refused += a->closed_within(50) ? 1 : 0;
  EXPECT_EQ(refused, kOpened - kMaxWaitingConnections);
  // Named once, the others summed.
  EXPECT_EQ(log_count("reject from 127.0.0.50\n"), 1);

  NvViewer owner(port_, ViewerSource{"127.0.0.9", {}});
  ASSERT_TRUE(owner.connected());
  EXPECT_EQ(owner.login(kChannel, kRightPassword, kDeviceUid).result, 0);
  EXPECT_TRUE(owner.sync());
  // One of the tricklers made room for it.
  for (int waited = 0; waited < 5000 && connection_count() != kMaxWaitingConnections; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(connection_count(), kMaxWaitingConnections);
}

// A viewer opening many connections at once (every channel, playback) is
// served on each while nobody else fills the server.
TEST_F(ConnectionLimitsTest, ABurstFromOneViewerIsServed) {
  register_channel(kChannel);
  std::vector<std::unique_ptr<NvViewer>> burst;
  for (int i = 0; i < kMaxWaitingConnections; ++i) {
    burst.push_back(std::make_unique<NvViewer>(port_, ViewerSource{"127.0.0.60", {}}));
    ASSERT_TRUE(burst.back()->connected());
  }
  for (auto& v : burst) v->send_raw(login_frame());
  int answered = 0, logged_in = 0;
  for (auto& v : burst) {
    auto reply = v->wait_for(kLoginReplyCode, 5000);
    answered += reply ? 1 : 0;
    logged_in += reply && reply->payload.at(0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(answered, kMaxWaitingConnections) << "none refused";
  EXPECT_EQ(logged_in, kClientSlots) << "the channel's slots; the others are told it is full";
  EXPECT_EQ(all_logs().find("reject from"), std::string::npos);
}

int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Goes at once with a reset, as a viewer whose link or host died goes.
void reset(NvViewer& v) {
  linger abort_at_close{1, 0};
  setsockopt(v.fd(), SOL_SOCKET, SO_LINGER, &abort_at_close, sizeof abort_at_close);
  v.vanish();
}

// Hundreds of viewers from many addresses go in the middle of a frame,
// before or after their login, while another watches live: every thread
// and descriptor comes back and the watcher's pictures keep coming.
TEST_F(ConnectionLimitsTest, ViewersThatVanishMidFrameGiveEverythingBack) {
  register_channel(kChannel);
  auto watcher = logged_in(kChannel);
  watcher->play(1, 0);
  ASSERT_TRUE(watcher->sync());
  std::atomic<bool> pushing{true};
  std::thread pusher([&pushing] {
    Bytes frame(30000, 0x33);
    while (pushing.load()) {
      tarnwick_datacallback(kChannel, 0, frame.data(), int(frame.size()), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const int descriptors_before = open_descriptors();
  Bytes half_header = {'N', 'V', 73, 0, 12};
  Bytes body_missing = {'N', 'V', 83, 0, 0, 0, 2, 0, 0, 0, 0, 0};  // 0x20000 announced
  body_missing.resize(12 + 1000, 0);
  Bytes login = login_frame();
  Bytes login_cut(login.begin(), login.begin() + 60);
  struct Case {
    const char* what;
    Bytes bytes;
    bool logs_in_first;
  };
  const Case cases[] = {{"half a header", half_header, false},
                        {"a body that never ends", body_missing, false},
                        {"half a login", login_cut, false},
                        {"a request cut short after the login", half_header, true}};
  auto vanish_rounds = [&](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      std::vector<std::unique_ptr<NvViewer>> going;
      for (const Case& c : cases) {
        std::string ip = "127.0.3." + std::to_string(1 + (round * 4 + int(&c - cases)) % 250);
        going.push_back(std::make_unique<NvViewer>(port_, ViewerSource{ip, {}}));
        ASSERT_TRUE(going.back()->connected()) << c.what;
        if (c.logs_in_first) {
          ASSERT_EQ(going.back()->login(kChannel, kRightPassword, kDeviceUid).result, 0) << c.what;
          going.back()->play(1, 1);
        }
        going.back()->send_raw(c.bytes);
      }
      for (size_t i = 0; i < going.size(); ++i) i % 2 ? reset(*going[i]) : going[i]->vanish();
    }
  };
  auto settled = [&](int descriptors) {
    for (int waited = 0; waited < 10000; waited += 10) {
      if (connection_count() == 1 && open_descriptors() <= descriptors) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  // The ring keeps a waker (a pipe) for good per reader index once used.
  // How many indexes the rounds use depends on how soon a vanished viewer's
  // thread lets go of its index, so later rounds may add a few of them,
  // never one per connection (48 rounds make 192).
  constexpr int kFewWakers = 4 * 2;
  ASSERT_NO_FATAL_FAILURE(vanish_rounds(2));
  ASSERT_TRUE(settled(descriptors_before + kFewWakers));
  const int descriptors_kept = open_descriptors();
  ASSERT_NO_FATAL_FAILURE(vanish_rounds(48));
  EXPECT_TRUE(settled(descriptors_kept + kFewWakers));
  EXPECT_EQ(connection_count(), 1);
  EXPECT_LE(open_descriptors(), descriptors_kept + kFewWakers);
  watcher->media().clear();
  EXPECT_TRUE(watcher->collect_media(10, 5000));
  pushing = false;
  pusher.join();
}

// Whatever clients do, stopping the server does not wait for them: not for
// frames trickled before or after a login, nor for their deadlines.
TEST_F(ConnectionLimitsTest, StopServerReturnsPromptlyWithTricklingClients) {
  register_channel(kChannel);
  std::vector<std::unique_ptr<NvViewer>> viewers;
  std::vector<std::unique_ptr<Trickler>> tricklers;
  viewers.push_back(logged_in(kChannel));
  viewers.back()->answer_keepalives(false);
  tricklers.push_back(std::make_unique<Trickler>(*viewers.back(), Bytes{'N', 'V', 73, 0}, 1000));
  for (int i = 0; i < kMaxWaitingPerSource; ++i) {
    viewers.push_back(viewer());
    tricklers.push_back(std::make_unique<Trickler>(*viewers.back(), login_frame(), 1000));
  }
  ASSERT_TRUE(wait_logged("enter message thread\n", kMaxWaitingPerSource + 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the frames have begun

  auto start = Clock::now();
  tarnwick_stopserver();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // Far below the 15 s frame and login deadlines.
  EXPECT_LT(took.count(), 8000);
  for (auto& v : viewers) EXPECT_TRUE(v->closed_within(1000));
}

}  // namespace
