// Live viewers that take what they are sent at a trickle, as one on a
// choked link does, or one that means to hold its client slot: reading a
// little now and then and answering keep-alives blindly. Over real loopback
// sockets with frames pushed as an encoder pushes them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/pinewell/connection_fixture.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

constexpr int kChannel = 4;
constexpr int kLoginReplyCode = 66;

// Logs in with a small receive window, selects the main stream and then
// takes 512 bytes every 100 ms while it sends a keep-alive answer every
// second, until it is told to go.
class TricklingViewer {
 public:
  TricklingViewer(int port, int force = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(uint16_t(port));
    device.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&device), sizeof device) != 0) return;
    send_frame(fd_, 65, NvViewer::login_payload(kChannel, kRightPassword, kDeviceUid, 0, force));
    for (int i = 0; i < 5 && login_result_ < 0; ++i) {
      auto frame = read_frame(fd_, 3000);
      if (frame && frame->code == kLoginReplyCode) login_result_ = frame->payload.at(0);
    }
    send_frame(fd_, 67, Bytes{1, 0});
    thread_ = std::thread([this] { trickle(); });
  }
  ~TricklingViewer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int login_result() const { return login_result_; }
  long bytes_read() const { return bytes_read_.load(); }

 private:
  void trickle() {
    Bytes answer;
    put_u32(answer, 1);
    for (int turn = 1; !stop_.load(); ++turn) {
      uint8_t bytes[512];
      long n = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
      if (n > 0) bytes_read_ += n;
      if (turn % 10 == 0 && send(fd_, nv_bytes(81, answer).data(), 16, MSG_NOSIGNAL) != 16) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  int fd_ = -1;
  int login_result_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> bytes_read_{0};
  std::thread thread_;
};

class ConnectionSlowReaderTest : public ConnectionFixture {
 protected:
  // Waits until the viewers' sends back up into the device, so that its
  // connection threads are in the middle of sending them a frame.
  static void wait_until_backed_up(const std::vector<std::unique_ptr<TricklingViewer>>& viewers) {
    for (auto& v : viewers) {
      long before = v->bytes_read();
      for (int i = 0; i < 100 && v->bytes_read() < before + 20000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
};

TEST_F(ConnectionSlowReaderTest, TricklingReaderIsLetGoAtTheFrameDeadline) {
  set_connection_deadlines_ms(2000, 0);
  register_channel(kChannel);
  LargeFramePusher pusher(kChannel);
  TricklingViewer trickler(port_);
  ASSERT_EQ(trickler.login_result(), 0);
  // It reads, and answers every keep-alive it is asked for; but one frame
  // takes it far longer than the deadline.
  EXPECT_TRUE(wait_logged("close connection:0\n", 1, 15000));
  EXPECT_GT(trickler.bytes_read(), 0);
  // Its slot is free again.
  EXPECT_EQ(viewer()->login(kChannel, kRightPassword, kDeviceUid).result, 0);
}

// What must reach a connection even while it is sending to its viewer.
enum class Ending { kChannelStop, kForcedLogin };

class SlowReaderEndingTest : public ConnectionSlowReaderTest,
                             public ::testing::WithParamInterface<Ending> {};

TEST_P(SlowReaderEndingTest, ReachesTheConnectionInTheMiddleOfAFrame) {
  // Long enough that only the ending can let the tricklers go.
  set_connection_deadlines_ms(300000, 0);
  register_channel(kChannel);
  LargeFramePusher pusher(kChannel);
  // Every slot held by a trickler, so whichever the forced login picks is
  // one of them.
  std::vector<std::unique_ptr<TricklingViewer>> viewers;
  for (int i = 0; i < 5; ++i) {
    viewers.push_back(std::make_unique<TricklingViewer>(port_));
    ASSERT_EQ(viewers.back()->login_result(), 0);
  }
  wait_until_backed_up(viewers);
  if (GetParam() == Ending::kChannelStop) {
    std::thread stop([] { tarnwick_stopchl(kChannel); });
    EXPECT_TRUE(wait_logged("connection num=0\n", 1, 5000)) << all_logs();
    stop.join();
  } else {
    // The victim has 2 s to leave.
    TricklingViewer forcing(port_, 1);
    EXPECT_EQ(forcing.login_result(), 0);
    EXPECT_TRUE(wait_logged("force login\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, SlowReaderEndingTest,
                         ::testing::Values(Ending::kChannelStop, Ending::kForcedLogin),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return info.param == Ending::kChannelStop ? "ChannelStop" : "ForcedLogin";
                         });

}  // namespace
