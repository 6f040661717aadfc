// Message boxes without a display: an OK box is written to standard error
// and returns at once; a question says what goes on meanwhile and what
// Ctrl+C does, waits, and Ctrl+C answers it "No".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "platform/base/message_box.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// Standard error goes to a file while the test runs.
class TerminalBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stderr);
    saved_ = dup(2);
    int fd = open(dir_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    // Nobody types: the test's standard input is not a terminal.
    saved_in_ = dup(0);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    close(null_fd);
    platform::use_terminal_message_boxes();
  }
  void TearDown() override {
    platform::set_message_box_handler({});
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    dup2(saved_in_, 0);
    close(saved_in_);
  }
  std::string written() {
    std::fflush(stderr);
    std::vector<uint8_t> bytes = read_file(dir_.file("stderr"));
    return std::string(bytes.begin(), bytes.end());
  }

  TempDir dir_;
  int saved_ = -1, saved_in_ = -1;
};

}  // namespace

TEST_F(TerminalBoxes, AnOkBoxIsWrittenToStandardErrorAndReturnsAtOnce) {
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::show_message_box("开启P2P服务失败!\n", "Tarnwick", MB_OK), IDOK);
  EXPECT_EQ(platform::show_message_box("Read FriendlyName failed!", "Tarnwick_FindPCCamera", MB_OK | MB_ICONERROR),
            IDOK);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  const std::string text = written();
  EXPECT_NE(text.find(reinterpret_cast<const char*>(u8"Tarnwick: 开启P2P服务失败!\n")), std::string::npos) << text;
  EXPECT_NE(text.find("Tarnwick_FindPCCamera: Read FriendlyName failed!\n"), std::string::npos) << text;
}

TEST_F(TerminalBoxes, AQuestionSaysWhatGoesOnAndCtrlCAnswersNo) {
  auto answer = std::async(std::launch::async, [] {
    return platform::show_message_box("摄像头设备有变化，需要修复！", "修复", MB_YESNO);
  });
  // It waits: nobody has answered.
  EXPECT_EQ(answer.wait_for(300ms), std::future_status::timeout);
  const std::string text = written();
  EXPECT_NE(text.find(reinterpret_cast<const char*>(u8"修复: 摄像头设备有变化，需要修复！")), std::string::npos) << text;
  EXPECT_NE(text.find("Meanwhile"), std::string::npos) << text;
  EXPECT_NE(text.find("Ctrl+C"), std::string::npos) << text;

  platform::end_waiting_questions();
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), IDNO);
  // Once the program ends, a later question does not wait either.
  EXPECT_EQ(platform::show_message_box("确定要退出吗？", "程序退出", MB_YESNO), IDNO);
  EXPECT_EQ(platform::show_message_box("?", "x", MB_OKCANCEL), IDCANCEL);
}
