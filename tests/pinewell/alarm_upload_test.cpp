// The alarm upload against an upload server double on loopback: the frames
// it receives, its answers and silences, an unreachable server and stopping
// in the middle of it all.
#include "libpinewell/alarm_upload.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libpinewell/command_server.h"
#include "libpinewell/pinewell.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/rendezvous_thread.h"
#include "libpinewell/server_log.h"
#include "tests/pinewell/alarm_upload_server_double.h"

namespace pinewell {
namespace {

using pinewell_test::Bytes;
using pinewell_test::UploadServerDouble;
using Clock = std::chrono::steady_clock;

constexpr char kUid[] = "P123456789012";
constexpr int kArrivalMs = 20000;
// Stopping must not wait for a retry delay or an answer's time-out to run out.
constexpr auto kPromptStop = std::chrono::milliseconds(kAlarmRetryDelayMs - 500);

// Byte i is seed + 7*i, kept to 8 bits, so seed 1 gives 1, 8, 15 and so on. Each test alarm
// therefore has its own content.
Bytes pattern(size_t length, uint8_t seed) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(seed + i * 7);
  return bytes;
}

// An address in network order where nothing listens, so every try to upload fails to connect.
UploadServer unreachable() {
  return UploadServer{htonl(INADDR_LOOPBACK), htons(uint16_t(pinewell_test::unused_loopback_port()))};
}

// Collects every line given to the server log sink, under a mutex because the uploader's thread
// logs too. The destructor removes the sink before the object goes away.
class LogLines {
 public:
  LogLines() {
    set_server_log_sink([this](std::string_view line) {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.emplace_back(line);
    });
  }
  ~LogLines() { set_server_log_sink(nullptr); }
  int count(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    // Only exact matches count, trailing newline included.
    for (const std::string& l : lines_) n += l == line;
    return n;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Polls the condition every 5 ms until it holds, or returns false once the deadline has passed.
template <typename Condition>
bool eventually(Condition condition, int timeout_ms = kArrivalMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class AlarmUploadTest : public ::testing::Test {
 protected:
  // Clears the upload address so the next test does not start with this test's server.
  void TearDown() override { upload_server_set(UploadServer{}); }
  // As a member, the sink is in place before each test body and removed after it.
  LogLines log_;
};

TEST_F(AlarmUploadTest, UploadsEachAlarmAsALoginThenTheData) {
  UploadServerDouble server;
  upload_server_set(server.address());
  auto uploader = AlarmUploader::start(kUid);
  ASSERT_TRUE(uploader);
  Bytes small = pattern(1000, 1);
  // 130048 bytes is the largest block taken; the export test shows 130049 refused.
  Bytes largest = pattern(130048, 2);
  ASSERT_EQ(uploader->queue().push(small.data(), int(small.size()), 7, 5), 0);
  ASSERT_EQ(uploader->queue().push(largest.data(), int(largest.size()), 1, 127), 0);

  // The two alarms arrive as two connections, in the order they were queued.
  ASSERT_TRUE(server.wait_for_uploads(2, kArrivalMs));
  std::vector<UploadServerDouble::Upload> uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  struct Expected {
    int channel;
    uint32_t type;
    const Bytes* data;
  } expected[] = {{5, 7, &small}, {127, 1, &largest}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(uploads[i].faults.empty()) << uploads[i].faults.front();
    EXPECT_EQ(uploads[i].uid, kUid);
    EXPECT_EQ(uploads[i].channel, expected[i].channel);
    EXPECT_EQ(uploads[i].type, expected[i].type);
    EXPECT_TRUE(uploads[i].data == *expected[i].data) << "upload " << i;
  }
  // Stopping first makes sure both "upload ok" lines have been logged before they are counted.
  uploader->stop();
  EXPECT_EQ(log_.count("upload ok\n"), 2);
}

TEST_F(AlarmUploadTest, AnAlarmBeforeTheServerIsKnownIsDropped) {
  auto uploader = AlarmUploader::start(kUid);
  Bytes first = pattern(10, 3);
  Bytes second = pattern(20, 4);
  ASSERT_EQ(uploader->queue().push(first.data(), 10, 0, 0), 0);
  // With no server address, the uploader pops the alarm and drops it; the count falling to 0 shows
  // it was taken.
  ASSERT_TRUE(eventually([&] { return uploader->queue().count() == 0; }));

  UploadServerDouble server;
  upload_server_set(server.address());
  ASSERT_EQ(uploader->queue().push(second.data(), 20, 0, 0), 0);
  ASSERT_TRUE(server.wait_for_uploads(1, kArrivalMs));
  uploader->stop();
  // Only the second alarm, queued after the address was set, reaches the server.
  ASSERT_EQ(server.uploads().size(), 1u);
  EXPECT_TRUE(server.uploads()[0].data == second);
}

// Any answer but 66 to the login or 79 to the data ends the upload; the
// alarm is gone and not tried again.
class RefusedUploadTest : public AlarmUploadTest,
                          public ::testing::WithParamInterface<UploadServerDouble::Mode> {};

TEST_P(RefusedUploadTest, DropsTheAlarm) {
  // Each mode makes the device give up at a different step.
  UploadServerDouble server(GetParam());
  upload_server_set(server.address());
  auto uploader = AlarmUploader::start(kUid);
  Bytes data = pattern(100, 5);
  ASSERT_EQ(uploader->queue().push(data.data(), 100, 2, 1), 0);
  ASSERT_TRUE(server.wait_for_uploads(1, kArrivalMs));
  // The device has given up on the connection; a retry would come within
  // the pop wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kAlarmPopWaitMs));
  uploader->stop();
  // One connection only: the refused alarm is not tried again.
  EXPECT_EQ(server.connections_seen(), 1);
  EXPECT_EQ(log_.count("upload ok\n"), 0);
  std::vector<UploadServerDouble::Upload> uploads = server.uploads();
  EXPECT_TRUE(uploads[0].faults.empty()) << uploads[0].faults.front();
  // Only in the no-data-reply mode did the device get as far as sending its data.
  EXPECT_EQ(uploads[0].data_received, GetParam() == UploadServerDouble::Mode::kNoDataReply);
}

// The last argument names each instance after its mode.
INSTANTIATE_TEST_SUITE_P(Answers, RefusedUploadTest,
                         ::testing::Values(UploadServerDouble::Mode::kOversizeLoginReply,
                                           UploadServerDouble::Mode::kNoLoginReply,
                                           UploadServerDouble::Mode::kNoDataReply),
                         [](const ::testing::TestParamInfo<UploadServerDouble::Mode>& info) {
                           switch (info.param) {
                             case UploadServerDouble::Mode::kOversizeLoginReply:
                               return "OversizeLoginReply";
                             case UploadServerDouble::Mode::kNoLoginReply:
                               return "NoLoginReply";
                             default:
                               return "NoDataReply";
                           }
                         });

TEST_F(AlarmUploadTest, RetriesAnUnreachableServerWithTheSameAlarmWhileOthersWait) {
  upload_server_set(unreachable());
  auto uploader = AlarmUploader::start(kUid);
  Bytes alarms[] = {pattern(30, 6), pattern(40, 7), pattern(50, 8), pattern(60, 9)};
  ASSERT_EQ(uploader->queue().push(alarms[0].data(), 30, 0, 0), 0);
  // A count of 0 means the uploader's thread has taken the first alarm and is retrying it.
  ASSERT_TRUE(eventually([&] { return uploader->queue().count() == 0; }));
  // The thread holds the first alarm; two more wait, a fourth is refused.
  EXPECT_EQ(uploader->queue().push(alarms[1].data(), 40, 0, 0), 0);
  EXPECT_EQ(uploader->queue().push(alarms[2].data(), 50, 0, 0), 0);
  // The queue holds two, so the fourth alarm is refused with -1.
  EXPECT_EQ(uploader->queue().push(alarms[3].data(), 60, 0, 0), -1);

  // The address is read again for every try.
  UploadServerDouble server;
  upload_server_set(server.address());
  // Once the address points at a live server, the held alarm and both waiting ones arrive.
  ASSERT_TRUE(server.wait_for_uploads(3, kArrivalMs));
  uploader->stop();
  std::vector<UploadServerDouble::Upload> uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 3u);
  // They arrive in the order they were pushed.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(uploads[i].data == alarms[i]) << i;
}

TEST_F(AlarmUploadTest, StoppingWhileRetryingReturnsPromptly) {
  upload_server_set(unreachable());
  auto uploader = AlarmUploader::start(kUid);
  ASSERT_EQ(uploader->queue().push("x", 1, 0, 0), 0);
  ASSERT_TRUE(eventually([&] { return uploader->queue().count() == 0; }));
  // The pause lets the first connect fail, so that stop lands inside the retry delay.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto before = Clock::now();
  uploader->stop();
  // kPromptStop is 500 ms shorter than the retry delay, so stop must not sit out the delay.
  EXPECT_LT(Clock::now() - before, kPromptStop);
}

TEST_F(AlarmUploadTest, StoppingDuringAnUploadCutsItOff) {
  UploadServerDouble server(UploadServerDouble::Mode::kNoDataReply);
  upload_server_set(server.address());
  auto uploader = AlarmUploader::start(kUid);
  ASSERT_EQ(uploader->queue().push("abc", 3, 0, 0), 0);
  // The server counts the connection at accept, before the exchange has gone further.
  ASSERT_TRUE(eventually([&] { return server.connections_seen() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the wait for 79
  auto before = Clock::now();
  uploader->stop();
  EXPECT_LT(Clock::now() - before, kPromptStop);
  EXPECT_EQ(log_.count("upload ok\n"), 0);
  // The server stores the upload only once the connection has ended, which shows the device closed
  // it.
  ASSERT_TRUE(server.wait_for_uploads(1, kArrivalMs));
}

// Through the library's interface: tarnwick_alarm feeds the running
// server's uploader and always answers 0 for a length it takes.
class AlarmExportTest : public AlarmUploadTest {
 protected:
  void SetUp() override {
    set_command_port(0);
    set_rendezvous_udp_port(0);
    ASSERT_EQ(tarnwick_startserver(kUid, nullptr, 0, nullptr), 0);
    // The uploader is reached through running_server() so the test can watch the queue that
    // tarnwick_alarm feeds.
    uploader_ = running_server()->alarm_uploader;
    ASSERT_TRUE(uploader_);
  }
  void TearDown() override {
    // The server is stopped before the base TearDown clears the upload address.
    tarnwick_stopserver();
    AlarmUploadTest::TearDown();
  }
  std::shared_ptr<AlarmUploader> uploader_;
};

TEST_F(AlarmExportTest, TakesBlocksUpTo130048BytesAndDropsWhatTheQueueRefuses) {
  upload_server_set(unreachable());
  Bytes largest = pattern(130048, 10);
  // Lengths above 130048, or negative, get -1 and nothing is queued.
  EXPECT_EQ(tarnwick_alarm(3, 9, largest.data(), 130049), -1);
  EXPECT_EQ(tarnwick_alarm(3, 9, largest.data(), -1), -1);
  EXPECT_EQ(tarnwick_alarm(3, 9, largest.data(), 130048), 0);
  // The largest block is now held by the retrying thread, which leaves room for two more.
  ASSERT_TRUE(eventually([&] { return uploader_->queue().count() == 0; }));
  Bytes second = pattern(5, 11), third = pattern(6, 12), refused = pattern(7, 13);
  EXPECT_EQ(tarnwick_alarm(4, 9, second.data(), 5), 0);
  EXPECT_EQ(tarnwick_alarm(5, 9, third.data(), 6), 0);
  // The queue is full by now; tarnwick_alarm still answers 0 and the block is dropped.
  EXPECT_EQ(tarnwick_alarm(6, 9, refused.data(), 7), 0);
  // Null data with a length also gets 0, yet nothing of it arrives.
  EXPECT_EQ(tarnwick_alarm(6, 9, nullptr, 7), 0);

  UploadServerDouble server;
  upload_server_set(server.address());
  ASSERT_TRUE(server.wait_for_uploads(3, kArrivalMs));
  std::vector<UploadServerDouble::Upload> uploads = server.uploads();
  // Exactly three uploads arrive: the largest block, second and third.
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_TRUE(uploads[0].data == largest);
  // The first argument of tarnwick_alarm becomes the upload type and the second the channel.
  EXPECT_EQ(uploads[0].type, 3u);
  EXPECT_EQ(uploads[0].channel, 9);
  EXPECT_TRUE(uploads[1].data == second);
  EXPECT_TRUE(uploads[2].data == third);
  EXPECT_EQ(uploads[2].type, 5u);
}

TEST_F(AlarmExportTest, StoppingTheServerWhileRetryingReturnsPromptly) {
  upload_server_set(unreachable());
  EXPECT_EQ(tarnwick_alarm(0, 0, "x", 1), 0);
  ASSERT_TRUE(eventually([&] { return uploader_->queue().count() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto before = Clock::now();
  // Stopping the whole server must also end the uploader's retry without waiting out the delay.
  tarnwick_stopserver();
  EXPECT_LT(Clock::now() - before, kPromptStop);
}

}  // namespace
}  // namespace pinewell
