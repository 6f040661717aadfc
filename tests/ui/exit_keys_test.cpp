// Esc and Enter on the main frame's back window, as a user reaches it: a
// press on the free part of the picture gives it the focus. Either key asks
// the question that "×" asks; its "否(&N)" keeps every recording going, its
// "是(&Y)" ends the program. The tray menu's "退出" still asks nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gui/message_box_window.h"
#include "platform/gui/presenter.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/program_session.h"

using namespace test_support;
using namespace std::chrono_literals;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

constexpr const char* kOneCamera = "Test Camera=testsrc2=size=320x240:rate=15,format=yuyv422";
constexpr const char* kExitCaption = "程序退出";
const std::string kExitQuestion = std::string(kExitCaption) + "|确定要退出吗？退出后摄像头关闭，录像停止！";

void press(UINT vk, UINT modifier = 0) {
  if (modifier) platform::inject_key(modifier, true);
  platform::inject_key(vk, true);
  platform::inject_key(vk, false);
  if (modifier) platform::inject_key(modifier, false);
}

class ExitKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    session.start(kOneCamera);
    ASSERT_TRUE(session.load_skin());
    // The exit question is drawn and answered by keys; any other box is
    // only recorded.
    platform::set_message_box_handler([this](const char* text, const char* caption, unsigned type) {
      session.boxes.push_back(std::string(caption) + "|" + text);
      if (std::string(caption) != kExitCaption) return IDOK;
      return platform::gui::run_message_box(::GetActiveWindow(), text, caption, type);
    });
  }
  void TearDown() override { session.stop(); }

  // A press on the picture between "添加" and "系统设置", where the front
  // dialog shows only its see-through colour key. True when it landed on
  // the back window.
  static bool press_free_panel(MainDlg& main) {
    POINT pt{310, 375};
    ::ClientToScreen(main.m_hWnd, &pt);
    HWND back = ::GetParent(main.m_hWnd);
    if (::WindowFromPoint(pt) != back) return false;
    platform::inject_mouse_move(pt.x, pt.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, pt.x, pt.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, pt.x, pt.y);
    return true;
  }

  static bool recording() { return channel_runtime_table[0].camera_capture != nullptr; }

  testing_support::TempHome home;
  ProgramSession session;
};

TEST_F(ExitKeys, EscAndEnterOnTheBackWindowAskAndNoKeepsTheProgramRunning) {
  struct Answer {
    UINT key;        // pressed on the back window
    UINT answer;     // pressed in the question
    UINT modifier;   // held with the answer
  };
  const Answer answers[] = {{VK_ESCAPE, 'N', 0}, {VK_RETURN, 'N', VK_MENU}};
  enum { kWaitRecording, kPress, kKey, kAnswer, kAfter, kDone } state = kWaitRecording;
  size_t round = 0;
  std::vector<bool> focused, asked, running_after;
  session.run_frame(test_app, [&](MainDlg& main) {
    HWND back = ::GetParent(main.m_hWnd);
    HWND question = find_dialog(kExitCaption);
    switch (state) {
      case kWaitRecording:
        if (recording()) state = kPress;
        break;
      case kPress:
        if (!press_free_panel(main)) {
          ADD_FAILURE() << "the free panel area is not the back window's";
          state = kDone;
        } else {
          state = kKey;
        }
        break;
      case kKey:
        focused.push_back(::GetFocus() == back);
        press(answers[round].key);
        state = kAnswer;
        break;
      case kAnswer:
        asked.push_back(question != nullptr);
        if (!question) {
          state = kDone;
          break;
        }
        press(answers[round].answer, answers[round].modifier);
        state = kAfter;
        break;
      case kAfter:
        if (question) break;
        running_after.push_back(recording() && main.IsWindowVisible() && ::IsWindowVisible(back));
        state = ++round < std::size(answers) ? kPress : kDone;
        break;
      case kDone:
        break;
    }
    return state == kDone;
  }, 60s);
  EXPECT_EQ(focused, (std::vector<bool>{true, true})) << "the press gives the back window the focus";
  EXPECT_EQ(asked, (std::vector<bool>{true, true})) << "Esc, then Enter, open the exit question";
  EXPECT_EQ(running_after, (std::vector<bool>{true, true})) << "No keeps the frame up and the camera recording";
  EXPECT_EQ(session.boxes, (std::vector<std::string>{kExitQuestion, kExitQuestion}))
      << "the test's own end goes the tray menu's way, without a question";
}

TEST_F(ExitKeys, YesEndsTheProgramAndStopsTheRecording) {
  struct Case {
    UINT key;
    UINT modifier;  // held with "Y"
  };
  for (const Case& c : {Case{VK_ESCAPE, 0}, Case{VK_RETURN, VK_MENU}}) {
    SCOPED_TRACE(c.key == VK_ESCAPE ? "Esc, then Y" : "Enter, then Alt+Y");
    session.boxes.clear();
    enum { kWaitRecording, kPress, kKey, kAnswer, kAnswered } state = kWaitRecording;
    bool ended_by_test = false;
    session.run_frame(test_app, [&](MainDlg& main) {
      switch (state) {
        case kWaitRecording:
          if (recording()) state = kPress;
          break;
        case kPress:
          state = press_free_panel(main) ? kKey : kAnswered;
          break;
        case kKey:
          press(c.key);
          state = kAnswer;
          break;
        case kAnswer:
          if (!find_dialog(kExitCaption)) break;
          press('Y', c.modifier);
          state = kAnswered;
          break;
        case kAnswered:
          // Still here: the answer did not end the program.
          ended_by_test = true;
          return true;
      }
      return false;
    }, 60s);
    EXPECT_FALSE(ended_by_test) << "the frame outlived the answer Yes";
    EXPECT_EQ(state, kAnswered);
    EXPECT_EQ(session.boxes, std::vector<std::string>{kExitQuestion});
    EXPECT_FALSE(recording()) << "Yes stops every channel";
    // The program leaves its server running to the end of the process; the
    // next frame starts its own.
    tarnwick_stopserver();
  }
}

}  // namespace
