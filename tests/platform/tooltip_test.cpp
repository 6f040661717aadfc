// The tooltip control on the test clock: a tip shows after the mouse rests
// on its tool for the initial delay, never with an empty text, goes away on
// a press, when the mouse leaves the tool and after the auto-pop delay.
#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"

namespace {

class TooltipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_test_clock(1'700'000'000'000);
    ASSERT_TRUE(owner_.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr));
    ASSERT_TRUE(tip_.Create(&owner_));
    tip_.SetDelayTime(400);
  }
  void TearDown() override {
    tip_.DestroyWindow();
    owner_.DestroyWindow();
    platform::pump_messages();
    platform::clear_test_clock();
  }
  // The owner relays what it gets, as a PreTranslateMessage would.
  void Relay(UINT message, int x, int y) {
    MSG msg{owner_.m_hWnd, message, 0, MAKELPARAM(DWORD(x), DWORD(y)), 0, {x + 10, y + 10}};
    tip_.RelayEvent(&msg);
  }
  void Wait(int ms) {
    platform::advance_test_clock(ms);
    platform::pump_messages();
  }
  BOOL Shown() { return tip_.IsWindowVisible(); }

  CWnd owner_;
  CToolTipCtrl tip_;
};

TEST_F(TooltipTest, ShowsAfterTheInitialDelayAndNeverWithEmptyText) {
  EXPECT_EQ(tip_.GetDelayTime(TTDT_INITIAL), 400);
  EXPECT_EQ(tip_.GetDelayTime(TTDT_AUTOPOP), 4000);
  ASSERT_TRUE(tip_.AddTool(&owner_, ""));
  EXPECT_EQ(tip_.GetToolCount(), 1);
  Relay(WM_MOUSEMOVE, 50, 50);
  Wait(500);
  EXPECT_FALSE(Shown());  // empty text

  tip_.UpdateTipText("full label text", &owner_);
  CString text;
  tip_.GetText(text, &owner_);
  EXPECT_EQ(text, "full label text");
  Wait(399);
  EXPECT_FALSE(Shown());
  Wait(1);
  EXPECT_TRUE(Shown());
  Relay(WM_MOUSEMOVE, 52, 50);  // moving on the same tool keeps it
  EXPECT_TRUE(Shown());
  Wait(4000);
  EXPECT_FALSE(Shown());  // auto-pop

  Relay(WM_MOUSEMOVE, 55, 50);
  Wait(400);
  EXPECT_TRUE(Shown());
  Relay(WM_LBUTTONDOWN, 55, 50);
  EXPECT_FALSE(Shown());
  Relay(WM_MOUSEMOVE, 56, 50);
  Wait(400);
  EXPECT_FALSE(Shown());  // not again until the mouse comes back onto the tool

  // Back onto the tool; the same text again leaves the running delay alone.
  Relay(WM_MOUSELEAVE, 0, 0);
  Relay(WM_MOUSEMOVE, 150, 50);
  Wait(200);
  tip_.UpdateTipText("full label text", &owner_);
  Wait(200);
  EXPECT_TRUE(Shown());

  tip_.UpdateTipText("", &owner_);
  EXPECT_FALSE(Shown());
  Relay(WM_MOUSEMOVE, 56, 50);
  Wait(400);
  EXPECT_FALSE(Shown());
}

TEST_F(TooltipTest, RectangleToolsAndDeactivation) {
  CRect left(0, 0, 100, 100);
  ASSERT_TRUE(tip_.AddTool(&owner_, "left half", &left, 1));
  Relay(WM_MOUSEMOVE, 150, 50);
  Wait(400);
  EXPECT_FALSE(Shown());
  Relay(WM_MOUSEMOVE, 50, 50);
  Wait(400);
  EXPECT_TRUE(Shown());
  Relay(WM_MOUSEMOVE, 150, 50);  // off the tool
  EXPECT_FALSE(Shown());

  tip_.Activate(FALSE);
  Relay(WM_MOUSEMOVE, 50, 50);
  Wait(400);
  EXPECT_FALSE(Shown());
  tip_.DelTool(&owner_, 1);
  EXPECT_EQ(tip_.GetToolCount(), 0);
}

}  // namespace
