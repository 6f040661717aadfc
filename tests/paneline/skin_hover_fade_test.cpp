// The hover fade on the test clock: a control whose hot look fades in over
// timer ticks when the mouse comes onto it and out when it leaves, seen in
// its fade position and in its pixels.
#include <gtest/gtest.h>

#include <vector>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_painting.h"
#include "platform/base/clock.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "tests/paneline/test_skin.h"

namespace {

constexpr COLORREF kNormal = RGB(40, 80, 120);
constexpr COLORREF kHot = RGB(240, 200, 40);

// Two bands, normal and hot, each one solid colour with keyed corners.
void MakeBands(CImage& image) {
  ASSERT_TRUE(image.Create(8, 16, 24));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      bool corner = (x == 0 || x == 7) && (y % 8 == 0 || y % 8 == 7);
      image.SetPixel(x, y, corner ? paneline_test::kKey : y < 8 ? kNormal : kHot);
    }
}

// A control that fades between the two bands the way the skinned controls do.
class CFadingControl : public CWnd {
 public:
  CSkinHoverFade fade;
  CImage bands;
  std::vector<int> alphas;  // the fade position at each tick
  int timersStarted = 0;

 protected:
  afx_msg void OnMouseMove(UINT, CPoint point) {
    BOOL wasFading = fade.IsFading();
    fade.TrackMouse(this, point, TRUE);
    timersStarted += !wasFading && fade.IsFading();
  }
  afx_msg void OnMouseLeave() { OnMouseMove(0, CPoint(-1, -1)); }
  afx_msg void OnTimer(UINT_PTR id) {
    if (!fade.OnTimer(this, id)) return CWnd::OnTimer(id);
    alphas.push_back(fade.GetAlpha());
    Invalidate();
  }
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CBufferDC dc(&paint, &client);
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    CRect normal, hot, margins(1, 1, 1, 1);
    GetStateImageRect(&normal, &bands, 2, 0);
    GetStateImageRect(&hot, &bands, 2, 1);
    int alpha = fade.GetAlpha();
    DrawNineGridTransparent(&dc, &bands, &client, alpha == 255 ? &hot : &normal, &margins, paneline_test::kKey);
    if (alpha > 0 && alpha < 255)
      DrawNineGridMasked(&dc, &bands, &client, &hot, &margins, paneline_test::kKey, BYTE(alpha));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFadingControl, CWnd)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

class HoverFadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_test_clock(1'700'000'000'000);
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr));
    MakeBands(control_.bands);
    ASSERT_TRUE(control_.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 20, 10, 40, 20, host_.m_hWnd,
                                  reinterpret_cast<HMENU>(intptr_t(1))));
    platform::pump_messages();
  }
  void TearDown() override {
    host_.DestroyWindow();
    platform::pump_messages();
    platform::clear_test_clock();
  }
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      platform::advance_test_clock(CSkinHoverFade::kPeriodMs);
      platform::pump_messages();
    }
  }
  COLORREF Centre() { return platform::render_window(host_).rgb(40, 20); }

  CWnd host_;
  CFadingControl control_;
};

TEST_F(HoverFadeTest, FadesInOverSevenTicksAndStopsItsTimer) {
  EXPECT_EQ(Centre(), kNormal);
  platform::inject_mouse_move(30, 15);
  platform::pump_messages();
  EXPECT_TRUE(control_.fade.IsHover());
  EXPECT_TRUE(control_.fade.IsFading());
  Tick(2);
  EXPECT_EQ(control_.fade.GetAlpha(), 80);
  // Blended halfway-ish between the two looks; the keyed corner shows white.
  COLORREF mixed = Centre();
  EXPECT_NEAR(GetRValue(mixed), (240 * 80 + 40 * 175) / 255, 1);
  EXPECT_NEAR(GetBValue(mixed), (40 * 80 + 120 * 175) / 255, 1);
  EXPECT_EQ(platform::render_window(host_).rgb(20, 10), RGB(255, 255, 255));
  Tick(10);
  EXPECT_EQ(control_.alphas, (std::vector<int>{40, 80, 120, 160, 200, 240, 255}));
  EXPECT_FALSE(control_.fade.IsFading());
  EXPECT_EQ(Centre(), kHot);
  // Moving within the control changes nothing.
  platform::inject_mouse_move(35, 16);
  platform::pump_messages();
  EXPECT_FALSE(control_.fade.IsFading());
}

TEST_F(HoverFadeTest, LeavingMidwayReversesWithoutASecondTimer) {
  platform::inject_mouse_move(30, 15);
  platform::pump_messages();
  Tick(3);
  EXPECT_EQ(control_.fade.GetAlpha(), 120);
  platform::inject_mouse_move(90, 45);  // onto the host: the control hears it leave
  platform::pump_messages();
  EXPECT_FALSE(control_.fade.IsHover());
  Tick(10);
  EXPECT_EQ(control_.alphas, (std::vector<int>{40, 80, 120, 80, 40, 0}));
  EXPECT_EQ(control_.timersStarted, 1);
  EXPECT_FALSE(control_.fade.IsFading());
  EXPECT_EQ(Centre(), kNormal);

  // Back on: a new fade starts from where it ended.
  platform::inject_mouse_move(30, 15);
  platform::pump_messages();
  Tick();
  EXPECT_EQ(control_.fade.GetAlpha(), 40);
  EXPECT_EQ(control_.timersStarted, 2);
}

TEST_F(HoverFadeTest, NoFadeWhenTheControlDisallowsIt) {
  CSkinHoverFade fade;
  EXPECT_TRUE(fade.SetHover(&control_, TRUE, FALSE));
  EXPECT_FALSE(fade.IsFading());
  EXPECT_FALSE(fade.SetHover(&control_, TRUE, TRUE));  // no change, no timer
  EXPECT_FALSE(fade.IsFading());
  EXPECT_FALSE(fade.OnTimer(&control_, 4098));  // another timer of the control
  fade.Reset();
  EXPECT_FALSE(fade.IsHover());
  EXPECT_EQ(fade.GetAlpha(), 0);
}

}  // namespace
