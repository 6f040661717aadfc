// The trackbar through CSliderCtrl: channel and thumb rectangles, a thumb
// dragged with the mouse, paging by a held press beside the thumb, the keys,
// and what the parent hears (WM_HSCROLL / WM_VSCROLL with TB_* codes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxcmn.h"

namespace {

// One scroll notification as the host records it: which of the two scroll messages, the TB_* code,
// the position it carried and the control that sent it. Equality compares all four, so whole
// sequences can be checked with one EXPECT_EQ.
struct Scroll {
  UINT message;
  UINT code;
  UINT pos;
  CWnd* bar;
  bool operator==(const Scroll& o) const {
    return message == o.message && code == o.code && pos == o.pos && bar == o.bar;
  }
};
// Lets gtest print a Scroll when a comparison fails. Any message other than WM_HSCROLL prints as
// V, and the sender is left out.
std::ostream& operator<<(std::ostream& os, const Scroll& s) {
  return os << (s.message == WM_HSCROLL ? "H" : "V") << " code " << s.code << " pos " << s.pos;
}

// Parent window that appends every WM_HSCROLL and WM_VSCROLL it receives to heard, in arrival
// order, so tests can check what the trackbar told it.
class CSliderHost : public CWnd {
 public:
  std::vector<Scroll> heard;
  // Just the TB_* codes of heard, in order, for checks that do not care about positions or
  // senders.
  std::vector<UINT> codes() const {
    std::vector<UINT> out;
    for (const Scroll& s : heard) out.push_back(s.code);
    return out;
  }

 protected:
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // The CScrollBar* is kept as a CWnd* so it compares directly with the slider's address in the
    // expected Scroll values.
    heard.push_back({WM_HSCROLL, code, pos, reinterpret_cast<CWnd*>(bar)});
  }
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    heard.push_back({WM_VSCROLL, code, pos, reinterpret_cast<CWnd*>(bar)});
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSliderHost, CWnd)
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

// Paints itself first, as a skinned slider does, then lets the trackbar
// have the message: the validated window leaves the trackbar nothing to paint.
class CPaintedSlider : public CSliderCtrl {
 protected:
  // The inner block ends the CPaintDC before Default() runs, so the whole client area is already
  // validated. The trackbar's own paint then finds nothing to update, and the red fill stays.
  afx_msg void OnPaint() {
    {
      CPaintDC dc(this);
      CRect rc;
      GetClientRect(&rc);
      dc.FillSolidRect(&rc, RGB(255, 0, 0));
    }
    Default();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaintedSlider, CSliderCtrl)
  ON_WM_PAINT()
END_MESSAGE_MAP()

class TrackbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the clock fixed, the repeat timer of a held press fires only when a test advances the
    // clock.
    platform::set_test_clock(1'700'000'000'000);
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
    // A 200 by 30 horizontal slider with id 7. As created it has range 0..100, line size 1 and
    // page size 20, as the first test checks.
    ASSERT_TRUE(slider_.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 210, 40), &host_, 7));
  }
  void TearDown() override {
    host_.DestroyWindow();
    // Pumping after the destroy delivers its pending messages before the clock is cleared for the
    // next test.
    platform::pump_messages();
    platform::clear_test_clock();
  }
  POINT screen(CWnd& w, POINT p) {
    w.ClientToScreen(&p);
    return p;
  }
  void press(CWnd& w, POINT p) {
    // p is in w's client coordinates. The pointer moves there first so the button-down lands at p,
    // and the pump lets the control handle the press before the test looks at its state.
    p = screen(w, p);
    platform::inject_mouse_move(p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, p.x, p.y);
    platform::pump_messages();
  }
  void move(CWnd& w, POINT p) {
    p = screen(w, p);
    platform::inject_mouse_move(p.x, p.y);
    platform::pump_messages();
  }
  void release(CWnd& w, POINT p) {
    p = screen(w, p);
    // Only the button-up is sent, with no move, so the drag is judged where the last move left it.
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, p.x, p.y);
    platform::pump_messages();
  }
  void key(UINT vk) {
    // Down then up goes to whichever window has the focus, so callers must give the control the
    // focus first.
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
    platform::pump_messages();
  }
  // The thumb's centre along the channel at a position, from the channel.
  int centre_at(CSliderCtrl& s, int pos) {
    CRect channel;
    s.GetChannelRect(&channel);
    int first = channel.left, last = channel.right - 1;
    // Maps pos linearly from the range onto the channel's pixels, counting both ends. For a
    // channel with left 8 and right 192, first is 8 and last is 191. pos 37 in 0..100 then gives 8
    // + 183*37/100 = 8 + 67 = 75, since the division truncates. The range must not be empty, or
    // this divides by zero.
    return first + (last - first) * (pos - s.GetRangeMin()) / (s.GetRangeMax() - s.GetRangeMin());
  }
  CSliderHost host_;
  CSliderCtrl slider_;
};

TEST_F(TrackbarTest, TheThumbSitsOnTheChannelAtItsPosition) {
  EXPECT_EQ(slider_.GetRangeMin(), 0);
  EXPECT_EQ(slider_.GetRangeMax(), 100);
  EXPECT_EQ(slider_.GetLineSize(), 1);
  EXPECT_EQ(slider_.GetPageSize(), 20);
  CRect client, channel, thumb;
  slider_.GetClientRect(&client);
  slider_.GetChannelRect(&channel);
  // The channel runs nearly the full width: the margins at its two ends take less than 20 pixels
  // together.
  EXPECT_GT(channel.Width(), client.Width() - 20);
  EXPECT_GE(channel.left, 0);
  EXPECT_LE(channel.right, client.right);
  // At the minimum, a middle value and the maximum, the thumb's centre must match centre_at, cover
  // the channel top to bottom and stay inside the client area.
  for (int pos : {0, 37, 100}) {
    slider_.SetPos(pos);
    slider_.GetThumbRect(&thumb);
    EXPECT_EQ(thumb.CenterPoint().x, centre_at(slider_, pos)) << pos;
    EXPECT_TRUE(thumb.top <= channel.top && thumb.bottom >= channel.bottom) << "across the channel";
    EXPECT_TRUE(client.left <= thumb.left && thumb.right <= client.right);
  }
  // A position past the range is clamped, so 150 reads back as the maximum, 100.
  slider_.SetPos(150);
  EXPECT_EQ(slider_.GetPos(), 100);
  // The new range -10..10 pulls position 100 in to 10. The page follows the range: its width 20
  // divided by 5 gives 4.
  slider_.SetRange(-10, 10, TRUE);
  EXPECT_EQ(slider_.GetPos(), 10) << "a new range pulls the position in";
  EXPECT_EQ(slider_.GetPageSize(), 4) << "a page is a fifth of the range until set";
  // SetPageSize returns the old size, 4. Once set, the page no longer follows the range, so
  // widening to 0..1000 keeps 3.
  EXPECT_EQ(slider_.SetPageSize(3), 4);
  slider_.SetRange(0, 1000);
  EXPECT_EQ(slider_.GetPageSize(), 3);
  // SetLineSize also returns the previous value, the default 1.
  EXPECT_EQ(slider_.SetLineSize(5), 1);
  EXPECT_TRUE(host_.heard.empty()) << "the program's own changes are not told";
}

TEST_F(TrackbarTest, DraggingTheThumbTracksThenSettles) {
  // From position 20, a press on the thumb's centre must capture the mouse and take the focus.
  slider_.SetPos(20);
  CRect thumb;
  slider_.GetThumbRect(&thumb);
  POINT grab = thumb.CenterPoint();
  press(slider_, grab);
  EXPECT_EQ(CWnd::GetCapture(), &slider_);
  EXPECT_EQ(CWnd::GetFocus(), &slider_);
  int target = 60;
  // Each move reports one TB_THUMBTRACK with the position under the pointer: first 40, then 60.
  move(slider_, POINT{centre_at(slider_, 40), grab.y});
  move(slider_, POINT{centre_at(slider_, target), grab.y + 15});  // off the channel still drags
  EXPECT_EQ(slider_.GetPos(), target);
  // The release reports the final position with TB_THUMBPOSITION, then TB_ENDTRACK with position
  // 0, and gives up the capture.
  release(slider_, POINT{centre_at(slider_, target), grab.y});
  EXPECT_EQ(host_.heard, (std::vector<Scroll>{{WM_HSCROLL, TB_THUMBTRACK, 40, &slider_},
                                              {WM_HSCROLL, TB_THUMBTRACK, UINT(target), &slider_},
                                              {WM_HSCROLL, TB_THUMBPOSITION, UINT(target), &slider_},
                                              {WM_HSCROLL, TB_ENDTRACK, 0, &slider_}}));
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  CRect moved;
  slider_.GetThumbRect(&moved);
  EXPECT_EQ(moved.CenterPoint().x, centre_at(slider_, target));

  // Beyond the end the thumb stops at the maximum.
  host_.heard.clear();
  press(slider_, moved.CenterPoint());
  // x 500 lies past the 200-pixel control, so the position clamps to 100 and only one track move
  // is reported.
  move(slider_, POINT{500, moved.CenterPoint().y});
  release(slider_, POINT{500, moved.CenterPoint().y});
  EXPECT_EQ(slider_.GetPos(), 100);
  EXPECT_EQ(host_.codes(), (std::vector<UINT>{TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK}));
}

TEST_F(TrackbarTest, AHeldPressBesideTheThumbPagesTowardsIt) {
  slider_.SetPos(0);
  CRect thumb;
  slider_.GetThumbRect(&thumb);
  // With the thumb at 0, the press lands at the pixel for 50, to the right of the thumb.
  POINT at{centre_at(slider_, 50), thumb.CenterPoint().y};
  press(slider_, at);
  // The press pages once at once: 0 + 20 = 20.
  EXPECT_EQ(slider_.GetPos(), 20);
  for (int i = 0; i < 6; ++i) {
    // The 400 ms clock steps let the repeat fire, paging to 40 and then 60. From 60 the thumb has
    // passed the pointer at 50, so three TB_PAGEDOWN are heard in all.
    platform::advance_test_clock(400);
    platform::pump_messages();
  }
  EXPECT_EQ(slider_.GetPos(), 60) << "paging stops once the thumb has passed the pointer";
  release(slider_, at);
  EXPECT_EQ(host_.codes(), (std::vector<UINT>{TB_PAGEDOWN, TB_PAGEDOWN, TB_PAGEDOWN, TB_ENDTRACK}));
  host_.heard.clear();
  // The pixel for 0 lies left of the thumb at 60, so one TB_PAGEUP takes it to 40 before the
  // release stops the repeat.
  press(slider_, POINT{centre_at(slider_, 0), at.y});
  release(slider_, POINT{centre_at(slider_, 0), at.y});
  EXPECT_EQ(slider_.GetPos(), 40);
  EXPECT_EQ(host_.codes(), (std::vector<UINT>{TB_PAGEUP, TB_ENDTRACK}));
}

TEST_F(TrackbarTest, KeysMoveByLinesPagesAndToTheEnds) {
  // The key helper sends to the focused window, so the slider takes the focus before the keys.
  slider_.SetFocus();
  slider_.SetPos(50);
  struct Case {
    UINT vk;
    int pos;
    UINT code;
  };
  // Each case starts where the last one ended. Right and Down add the line size 1 and Left takes
  // it away. Next and Prior move by the page of 20, and End and Home jump to the ends. Right at
  // the maximum stays at 100 but still reports TB_LINEDOWN, and every key ends with TB_ENDTRACK.
  const Case cases[] = {{VK_RIGHT, 51, TB_LINEDOWN}, {VK_DOWN, 52, TB_LINEDOWN}, {VK_LEFT, 51, TB_LINEUP},
                        {VK_NEXT, 71, TB_PAGEDOWN},  {VK_PRIOR, 51, TB_PAGEUP},  {VK_END, 100, TB_BOTTOM},
                        {VK_RIGHT, 100, TB_LINEDOWN}, {VK_HOME, 0, TB_TOP}};
  for (const Case& c : cases) {
    host_.heard.clear();
    key(c.vk);
    EXPECT_EQ(slider_.GetPos(), c.pos) << c.vk;
    EXPECT_EQ(host_.codes(), (std::vector<UINT>{c.code, TB_ENDTRACK})) << c.vk;
  }

  // A vertical trackbar tells its parent through WM_VSCROLL.
  CSliderCtrl upright;
  // TBS_VERT in a 30 by 200 rectangle gives a tall channel and a thumb wider than it is high.
  ASSERT_TRUE(upright.Create(WS_CHILD | WS_VISIBLE | TBS_VERT, CRect(220, 10, 250, 210), &host_, 8));
  CRect channel, thumb;
  upright.GetChannelRect(&channel);
  upright.GetThumbRect(&thumb);
  EXPECT_GT(channel.Height(), channel.Width());
  EXPECT_LT(thumb.Height(), thumb.Width());
  upright.SetFocus();
  host_.heard.clear();
  key(VK_DOWN);
  EXPECT_EQ(upright.GetPos(), 1);
  ASSERT_FALSE(host_.heard.empty());
  // The first notice is WM_VSCROLL with TB_LINEDOWN and position 0, sent by the vertical control.
  EXPECT_EQ(host_.heard[0], (Scroll{WM_VSCROLL, TB_LINEDOWN, 0, &upright}));
}

TEST_F(TrackbarTest, MovingTheThumbRepaintsOnlyWhereItWasAndGoes) {
  slider_.SetPos(10);
  // Rendering the host paints everything and empties the update region, so after SetPos(12) only
  // what the move invalidated is dirty.
  platform::render_window(host_.m_hWnd);
  slider_.SetPos(12);
  CRect dirty, channel;
  ASSERT_TRUE(slider_.GetUpdateRect(&dirty));
  slider_.GetChannelRect(&channel);
  // Less than half the channel is dirty, so the move invalidated the thumb's old and new places
  // rather than the whole control.
  EXPECT_LT(dirty.Width(), channel.Width() / 2);
  platform::WindowImage img = platform::render_window(slider_.m_hWnd);
  CRect thumb;
  slider_.GetThumbRect(&thumb);
  // The light line of the thumb's raised edge, where only background was.
  EXPECT_NE(img.rgb(thumb.CenterPoint().x, thumb.top + 1), img.rgb(channel.right - 3, thumb.top + 1));
}

TEST_F(TrackbarTest, AfterAPaintOfItsOwnTheDefaultPaintDrawsNothing) {
  CPaintedSlider painted;
  ASSERT_TRUE(painted.Create(WS_CHILD | WS_VISIBLE, CRect(10, 50, 210, 80), &host_, 9));
  painted.SetPos(50);
  // Both the thumb's centre and a corner pixel read red, so the trackbar's default paint drew
  // nothing over the fill.
  platform::WindowImage img = platform::render_window(painted.m_hWnd);
  CRect thumb;
  painted.GetThumbRect(&thumb);
  EXPECT_EQ(img.rgb(thumb.CenterPoint().x, thumb.CenterPoint().y), RGB(255, 0, 0));
  EXPECT_EQ(img.rgb(1, 1), RGB(255, 0, 0));
}

}  // namespace
