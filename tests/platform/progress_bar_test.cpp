// The progress bar through CProgressCtrl: range, position kept inside it,
// step with wrap-around, the painted bar (smooth, in blocks, vertical) and
// repainting only the changed part.
#include <gtest/gtest.h>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/mfc/afxcmn.h"

namespace {

// The bar and background colours differ, so a single pixel read back tells whether it lies in the
// done part or in the rest.
constexpr COLORREF kBar = RGB(10, 200, 30);
constexpr COLORREF kBack = RGB(250, 240, 230);

class ProgressBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every bar in these tests is a child of this popup, so it must exist before a test body runs;
    // an ASSERT in SetUp stops the test if creation fails.
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  }
  void TearDown() override {
    host_.DestroyWindow();
    // Pumping after DestroyWindow lets the messages of the teardown be handled before the next
    // test starts.
    platform::pump_messages();
  }
  // A bar of 200 x 12 pixels with plain colours.
  void make(CProgressCtrl& bar, DWORD style) {
    // The rectangle from (10,10) to (210,22) gives the 200 by 12 pixel bar that the pixel checks
    // below count on.
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | style, CRect(10, 10, 210, 22), &host_, 1));
    bar.SetBarColor(kBar);
    bar.SetBkColor(kBack);
  }
  COLORREF pixel(CProgressCtrl& bar, int x, int y) {
    // The window is rendered again on each call, so the pixel reflects the state after the latest
    // call.
    platform::WindowImage img = platform::render_window(bar.m_hWnd);
    return img.rgb(x, y);
  }
  CWnd host_;
};

TEST_F(ProgressBarTest, ThePositionStaysInsideTheRange) {
  CProgressCtrl bar;
  make(bar, 0);
  // Starting both at -1 shows that GetRange really writes them.
  int low = -1, high = -1;
  bar.GetRange(low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 100);
  EXPECT_EQ(bar.GetPos(), 0);
  EXPECT_EQ(bar.GetStep(), 10);

  bar.SetRange32(-50, 200);
  // PBM_GETRANGE returns the low limit when wParam is TRUE and the high limit when it is FALSE.
  EXPECT_EQ(bar.SendMessage(PBM_GETRANGE, TRUE, 0), -50);
  EXPECT_EQ(bar.SendMessage(PBM_GETRANGE, FALSE, 0), 200);
  struct Case {
    int set;
    int pos;
  };
  // A set value outside -50..200 is clamped to the nearer limit: 500 gives 200 and -80 gives -50.
  for (Case c : {Case{50, 50}, Case{500, 200}, Case{-80, -50}, Case{0, 0}}) {
    bar.SetPos(c.set);
    EXPECT_EQ(bar.GetPos(), c.pos) << c.set;
  }
  // OffsetPos returns the position before the move, 0, and leaves the bar at 0 + 30 = 30.
  EXPECT_EQ(bar.OffsetPos(30), 0) << "the old position comes back";
  EXPECT_EQ(bar.GetPos(), 30);
  bar.SetRange32(0, 20);
  // Position 30 lies beyond the new high limit 20, so it is clamped to 20.
  EXPECT_EQ(bar.GetPos(), 20) << "a narrower range pulls the position in";

  // Stepping past the end starts over from the beginning.
  bar.SetRange(0, 100);
  bar.SetPos(95);
  // StepIt returns the old position 95; 95 + 10 = 105 passes 100 and wraps round to 5.
  EXPECT_EQ(bar.StepIt(), 95);
  EXPECT_EQ(bar.GetPos(), 5);
  bar.SetStep(-10);
  // With a step of -10, 5 - 10 = -5 falls below 0 and wraps round to 95.
  EXPECT_EQ(bar.StepIt(), 5);
  EXPECT_EQ(bar.GetPos(), 95);
}

TEST_F(ProgressBarTest, ASmoothBarFillsTheDoneShare) {
  CProgressCtrl bar;
  make(bar, PBS_SMOOTH);
  bar.SetRange32(0, 200);
  bar.SetPos(50);
  platform::WindowImage img = platform::render_window(bar.m_hWnd);
  EXPECT_EQ(img.rgb(0, 6), kBar);
  EXPECT_EQ(img.rgb(49, 6), kBar);
  EXPECT_EQ(img.rgb(50, 6), kBack) << "200 px x 50/200 = 50 px done";
  EXPECT_EQ(img.rgb(199, 6), kBack);
  bar.SetPos(200);
  EXPECT_EQ(pixel(bar, 199, 6), kBar);
  bar.SetPos(0);
  EXPECT_EQ(pixel(bar, 0, 6), kBack);
  bar.SetRange32(5, 5);
  // A range whose low and high limits are equal has no width and is drawn as all background.
  EXPECT_EQ(pixel(bar, 0, 6), kBack) << "an empty range shows nothing done";
}

TEST_F(ProgressBarTest, TheDefaultBarIsDrawnInBlocks) {
  CProgressCtrl bar;
  make(bar, 0);
  bar.SetPos(100);
  // Blocks of 8 pixels (two thirds of 12) with 2-pixel gaps.
  platform::WindowImage img = platform::render_window(bar.m_hWnd);
  // A block covers columns 0..7, the gap covers columns 8 and 9, and the next block starts at
  // column 10.
  EXPECT_EQ(img.rgb(0, 6), kBar);
  EXPECT_EQ(img.rgb(7, 6), kBar);
  EXPECT_EQ(img.rgb(8, 6), kBack);
  EXPECT_EQ(img.rgb(9, 6), kBack);
  EXPECT_EQ(img.rgb(10, 6), kBar);
}

TEST_F(ProgressBarTest, AVerticalBarGrowsFromTheBottom) {
  CProgressCtrl bar;
  // A 12 by 100 bar with the default range 0..100, so position 25 fills the bottom 25 rows, 75 to
  // 99.
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | PBS_VERTICAL | PBS_SMOOTH, CRect(10, 10, 22, 110), &host_, 2));
  bar.SetBarColor(kBar);
  bar.SetBkColor(kBack);
  bar.SetPos(25);
  platform::WindowImage img = platform::render_window(bar.m_hWnd);
  EXPECT_EQ(img.rgb(6, 99), kBar);
  EXPECT_EQ(img.rgb(6, 75), kBar);
  EXPECT_EQ(img.rgb(6, 74), kBack);
}

TEST_F(ProgressBarTest, MovingThePositionRepaintsOnlyTheChangedPart) {
  CProgressCtrl bar;
  make(bar, PBS_SMOOTH);
  bar.SetPos(50);
  // The checks below count on rendering emptying the update region, so that afterwards it holds
  // only what the next SetPos invalidates.
  platform::render_window(bar.m_hWnd);
  bar.SetPos(60);
  CRect dirty;
  ASSERT_TRUE(bar.GetUpdateRect(&dirty));
  // With range 0..100 on 200 pixels, moving from 50 to 60 changes columns 100..119; the dirty
  // rectangle must cover them without spanning the whole bar.
  EXPECT_GT(dirty.left, 0);
  EXPECT_LE(dirty.left, 2 * 50);
  EXPECT_GE(dirty.right, 2 * 60);
  EXPECT_LT(dirty.right, 200);
  platform::render_window(bar.m_hWnd);
  bar.SetPos(60);
  EXPECT_FALSE(bar.GetUpdateRect(&dirty)) << "the same position repaints nothing";
}

}  // namespace
