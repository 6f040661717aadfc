// The scroll frame round a window with standard scroll bars, on the
// headless layer: where it puts the target and the bars, what the target
// hears when a bar is used, how the bars follow the target's own scrolling,
// and how the target is handed back when it goes.
#include "Paneline/skin_scroll_wnd.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::SkinControlTest;

// Tile side of the test bitmap; the skinned bars are this thick.
constexpr int kTile = 16;
constexpr int kNative = 17;  // the layer's SM_CXVSCROLL

COLORREF TileAt(int column, int row) { return paneline_test::ScrollTileColor(column, row); }

HBITMAP MakeTileBitmap() { return paneline_test::MakeScrollTileBitmap(kTile); }

// A window that scrolls itself by the standard messages and keeps what it heard.
class CScrollTarget : public CWnd {
 public:
  // One entry per scroll message, in the order received.
  std::vector<std::tuple<UINT, int, LPARAM>> heard;  // (message, code, lParam)

  // nMin stays 0 from the zero initialisation; setting a range with redraw shows that bar on the
  // target.
  void SetState(int bar, int max, UINT page, int pos) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    si.nMax = max, si.nPage = page, si.nPos = pos;
    ::SetScrollInfo(m_hWnd, bar, &si, TRUE);
  }
  int Pos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }

 protected:
  // Line codes move the target's own position by one and thumb codes set it from the high word.
  // Page codes leave it unchanged. The message never reaches CWnd.
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
      heard.emplace_back(message, int(LOWORD(wp)), lp);
      int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
      int pos = Pos(bar);
      switch (LOWORD(wp)) {
        case SB_LINEDOWN:
          ++pos;
          break;
        case SB_LINEUP:
          --pos;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          // Cast to short so the 16-bit position is sign-extended.
          pos = short(HIWORD(wp));
          break;
        default:
          break;
      }
      ::SetScrollPos(m_hWnd, bar, pos, TRUE);
      return 0;
    }
    return CWnd::WindowProc(message, wp, lp);
  }
};

class SkinScrollWndTest : public SkinControlTest {
 public:
  // The target's rectangle in host coordinates; the frame is expected to take exactly this place.
  const CRect kPlace{20, 20, 220, 180};

  void SetUp() override {
    SkinControlTest::SetUp();
    host_.SetWindowPos(nullptr, 0, 0, 300, 260, SWP_NOZORDER | SWP_NOACTIVATE);
    bitmap_ = MakeTileBitmap();
  }
  void TearDown() override {
    // Destroying the host takes the frame and target with it; pumping delivers what that posts
    // before the base teardown runs.
    host_.DestroyWindow();
    paneline_test::PumpControls();
    SkinControlTest::TearDown();
    ::DeleteObject(bitmap_);
  }
  CSkinScrollWnd* Skin(DWORD style, DWORD exStyle = 0) {
    // ID 77 is expected to move over to the frame.
    EXPECT_TRUE(target_.CreateEx(exStyle, nullptr, "target", WS_CHILD | WS_VISIBLE | style, kPlace, &host_, 77));
    // Setting a range shows a bar: only for the bars the case asks for.
    if (style & WS_VSCROLL) target_.SetState(SB_VERT, 99, 10, 0);
    if (style & WS_HSCROLL) target_.SetState(SB_HORZ, 49, 10, 0);
    CSkinScrollWnd* frame = CSkinScrollWnd::SkinScrollBar(&target_, bitmap_);
    paneline_test::PumpControls();  // the posted layout
    return frame;
  }
  static CRect RectIn(CWnd& wnd, CWnd& parent) {
    CRect rc;
    wnd.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    return rc;
  }
  void Advance(int ms) {
    platform::advance_test_clock(ms);
    paneline_test::PumpControls();
  }

  HBITMAP bitmap_ = nullptr;
  CScrollTarget target_;
};

TEST_F(SkinScrollWndTest, FrameTakesThePlaceAndTheBorders) {
  ::SetWindowLongPtr(target_.GetSafeHwnd(), GWLP_USERDATA, 0);
  CSkinScrollWnd* frame = Skin(WS_VSCROLL | WS_BORDER, WS_EX_CLIENTEDGE);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(target_.GetParent(), &frame->LimitWnd());
  CString name;
  frame->LimitWnd().GetWindowText(name);
  EXPECT_EQ(name, CString("LIMIT"));
  frame->GetWindowText(name);
  EXPECT_EQ(name, CString("SkinScrollBarFrame"));
  EXPECT_EQ(frame->GetDlgCtrlID(), 77);
  EXPECT_EQ(RectIn(*frame, host_), kPlace);
  EXPECT_TRUE(frame->GetStyle() & WS_BORDER);
  EXPECT_TRUE(frame->GetExStyle() & WS_EX_CLIENTEDGE);
  EXPECT_FALSE(target_.GetStyle() & WS_BORDER);
  EXPECT_FALSE(target_.GetExStyle() & WS_EX_CLIENTEDGE);
  CRect client;
  frame->GetClientRect(&client);
  // Both edges lose a border and a client edge, so the target's size is the place minus twice each
  // metric.
  int shrink = 2 * ::GetSystemMetrics(SM_CXBORDER) + 2 * ::GetSystemMetrics(SM_CXEDGE);
  CRect targetRc;
  target_.GetWindowRect(&targetRc);
  EXPECT_EQ(targetRc.Width(), kPlace.Width() - shrink);
  EXPECT_EQ(targetRc.Height(), kPlace.Height() - shrink);
  // The bars are as thick as the bitmap's tiles, not the layer's 17-pixel native bars.
  EXPECT_EQ(frame->GetScrollWidth(), kTile);
}

// Target styles, which frame bars should be visible, and the expected corner kind.
struct LayoutCase {
  const char* name;
  DWORD style, exStyle;
  bool vert, horz;
  int corner;
};

TEST_F(SkinScrollWndTest, BarsAndClipFollowTheTargetsBars) {
  const LayoutCase cases[] = {
      {"vertical only", WS_VSCROLL, 0, true, false, CSkinScrollWnd::CORNER_NONE},
      {"horizontal only", WS_HSCROLL, 0, false, true, CSkinScrollWnd::CORNER_NONE},
      {"both on the right", WS_VSCROLL | WS_HSCROLL, 0, true, true, CSkinScrollWnd::CORNER_RIGHT},
      {"both, vertical on the left", WS_VSCROLL | WS_HSCROLL, WS_EX_LEFTSCROLLBAR, true, true,
       CSkinScrollWnd::CORNER_LEFT},
      {"none", 0, 0, false, false, CSkinScrollWnd::CORNER_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSkinScrollWnd* frame = Skin(c.style, c.exStyle);
    ASSERT_NE(frame, nullptr);
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(bool(frame->VertBar().IsWindowVisible()), c.vert);
    EXPECT_EQ(bool(frame->HorzBar().IsWindowVisible()), c.horz);
    EXPECT_EQ(frame->GetCorner(), c.corner);
    // The clip is the frame client minus a kTile strip per bar: bottom for horizontal, right for
    // vertical, or left with WS_EX_LEFTSCROLLBAR. With both on the right in a 200x160 client, that
    // gives (0, 0, 184, 144).
    CRect clip = client;
    if (c.horz) clip.bottom -= kTile;
    bool left = c.exStyle & WS_EX_LEFTSCROLLBAR;
    if (c.vert) (left ? clip.left : clip.right) += left ? kTile : -kTile;
    EXPECT_EQ(RectIn(frame->LimitWnd(), *frame), clip);
    if (c.vert && !left) {
      // The vertical bar stops at clip.bottom and the horizontal one at clip.right, leaving the
      // corner square to neither.
      EXPECT_EQ(RectIn(frame->VertBar(), *frame), CRect(client.right - kTile, 0, client.right, clip.bottom));
    }
    if (c.horz && !left) {
      EXPECT_EQ(RectIn(frame->HorzBar(), *frame), CRect(0, clip.bottom, clip.right, client.bottom));
    }
    auto shot = Shot();
    CPoint origin = RectIn(*frame, host_).TopLeft();
    // Corner tiles sit in column 8: row 0 for the right corner, row 1 for the left; the sample is
    // 4 pixels in from the corner.
    if (c.corner == CSkinScrollWnd::CORNER_RIGHT) {
      EXPECT_EQ(shot.rgb(origin.x + client.right - 4, origin.y + client.bottom - 4), TileAt(8, 0));
    }
    if (c.corner == CSkinScrollWnd::CORNER_LEFT) {
      EXPECT_EQ(shot.rgb(origin.x + 4, origin.y + client.bottom - 4), TileAt(8, 1));
    }
    if (c.vert && !left) {
      EXPECT_EQ(shot.rgb(origin.x + client.right - 8, origin.y + 4), TileAt(0, 0));
    }
    // Destroying the target also removes its frame, so the next case can create target_ afresh.
    target_.DestroyWindow();
  }
}

TEST_F(SkinScrollWndTest, BarRequestsReachTheTargetAndComeBack) {
  CSkinScrollWnd* frame = Skin(WS_VSCROLL);
  ASSERT_NE(frame, nullptr);
  CPoint origin = RectIn(*frame, host_).TopLeft();
  CRect bar = RectIn(frame->VertBar(), *frame);
  // 4 pixels above the bar's bottom lies in its second arrow.
  CPoint down(origin.x + bar.left + 8, origin.y + bar.bottom - 4);
  Click(down.x, down.y);
  ASSERT_FALSE(target_.heard.empty());
  // The target is told SB_LINEDOWN with lParam 0, not the skinned bar's handle.
  EXPECT_EQ(target_.heard[0], std::make_tuple(UINT(WM_VSCROLL), int(SB_LINEDOWN), LPARAM(0)));
  EXPECT_EQ(target_.Pos(SB_VERT), 1);
  EXPECT_EQ(frame->VertBar().GetScrollPos(), 1);  // copied back

  // A drag: the target follows, the bar keeps its own track position.
  CRect thumb(frame->VertBar().GetRect(SB_THUMBTRACK));
  // GetRect is in bar coordinates, so the bar's top in the frame is added.
  CPoint grab(origin.x + bar.left + 8, origin.y + bar.top + thumb.CenterPoint().y);
  Press(true, grab.x, grab.y);
  MoveTo(grab.x, grab.y + 40);
  EXPECT_EQ(std::get<1>(target_.heard.back()), int(SB_THUMBTRACK));
  // The target set its position from the position in the high word of the track message.
  int tracked = target_.Pos(SB_VERT);
  EXPECT_GT(tracked, 1);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  frame->VertBar().GetScrollInfo(&si, SIF_ALL);
  EXPECT_EQ(si.nTrackPos, tracked);
  Press(false, grab.x, grab.y + 40);
  EXPECT_EQ(std::get<1>(target_.heard.back()), int(SB_THUMBPOSITION));
  EXPECT_EQ(frame->VertBar().GetScrollPos(), tracked);
}

TEST_F(SkinScrollWndTest, TargetsOwnScrollingReachesTheBars) {
  CSkinScrollWnd* frame = Skin(WS_VSCROLL | WS_HSCROLL);
  ASSERT_NE(frame, nullptr);
  ::SetScrollPos(target_.GetSafeHwnd(), SB_VERT, 40, FALSE);
  ::SetScrollPos(target_.GetSafeHwnd(), SB_HORZ, 12, FALSE);
  // One millisecond short of the sync period, the bars still show the old position.
  Advance(CSkinScrollWnd::kSyncMs - 1);
  EXPECT_NE(frame->VertBar().GetScrollPos(), 40);
  Advance(1);
  EXPECT_EQ(frame->VertBar().GetScrollPos(), 40);
  EXPECT_EQ(frame->HorzBar().GetScrollPos(), 12);
  // And at the target's next background erase.
  ::SetScrollPos(target_.GetSafeHwnd(), SB_VERT, 20, FALSE);
  target_.Invalidate(TRUE);
  paneline_test::PumpControls();
  EXPECT_EQ(frame->VertBar().GetScrollPos(), 20);
}

TEST_F(SkinScrollWndTest, DestroyingTheTargetHandsItBack) {
  ASSERT_TRUE(target_.CreateEx(0, nullptr, "target", WS_CHILD | WS_VISIBLE | WS_VSCROLL, kPlace, &host_, 77));
  ::SetWindowLongPtr(target_.GetSafeHwnd(), GWLP_USERDATA, 1234);
  WNDPROC proc = WNDPROC(::GetWindowLongPtr(target_.GetSafeHwnd(), GWLP_WNDPROC));
  CSkinScrollWnd* frame = CSkinScrollWnd::SkinScrollBar(&target_, bitmap_);
  ASSERT_NE(frame, nullptr);
  HWND frameWnd = frame->GetSafeHwnd();
  EXPECT_EQ(CSkinScrollWnd::FromTarget(target_.GetSafeHwnd()), frame);

  // Unskinning by hand first: the target is back, with its own procedure and data.
  CSkinScrollWnd::UnskinWindowScroll(&target_);
  // Unskinning destroys the frame window and puts the target back in the host at its old place.
  EXPECT_FALSE(::IsWindow(frameWnd));
  EXPECT_EQ(target_.GetParent(), &host_);
  EXPECT_EQ(RectIn(target_, host_), kPlace);
  EXPECT_EQ(::GetWindowLongPtr(target_.GetSafeHwnd(), GWLP_USERDATA), 1234);
  EXPECT_EQ(WNDPROC(::GetWindowLongPtr(target_.GetSafeHwnd(), GWLP_WNDPROC)), proc);
  EXPECT_TRUE(CSkinScrollWnd::UnskinWindowScroll(&target_));  // nothing to do

  // Skinned again, then destroyed: the frame goes with it (ASan sees the rest).
  frame = CSkinScrollWnd::SkinScrollBar(&target_, bitmap_);
  ASSERT_NE(frame, nullptr);
  frameWnd = frame->GetSafeHwnd();
  // Destroying the target alone also destroys the frame window.
  target_.DestroyWindow();
  EXPECT_FALSE(::IsWindow(frameWnd));
}

TEST_F(SkinScrollWndTest, DestroyingTheParentTakesFrameAndTargetAlong) {
  CWnd panel;
  ASSERT_TRUE(panel.CreateEx(0, nullptr, "panel", WS_CHILD | WS_VISIBLE, CRect(0, 0, 280, 240), &host_, 5));
  ASSERT_TRUE(target_.CreateEx(0, nullptr, "target", WS_CHILD | WS_VISIBLE | WS_VSCROLL, kPlace, &panel, 77));
  ASSERT_NE(CSkinScrollWnd::SkinScrollBar(&target_, bitmap_), nullptr);
  panel.DestroyWindow();
  paneline_test::PumpControls();
  // The target's CWnd no longer holds a window once its parent is gone.
  EXPECT_EQ(target_.GetSafeHwnd(), nullptr);
}

TEST_F(SkinScrollWndTest, RefusesWhatItCannotWrapAndKeepsTheCallersBitmap) {
  CScrollTarget loose;
  // A popup with no parent.
  ASSERT_TRUE(loose.CreateEx(0, nullptr, "loose", WS_POPUP | WS_VSCROLL, 0, 0, 50, 50, nullptr, nullptr));
  EXPECT_EQ(CSkinScrollWnd::SkinScrollBar(&loose, bitmap_), nullptr);  // no parent to sit in
  EXPECT_EQ(CSkinScrollWnd::FromTarget(loose.GetSafeHwnd()), nullptr);
  loose.DestroyWindow();

  CSkinScrollWnd* frame = Skin(WS_VSCROLL);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CSkinScrollWnd::SkinScrollBar(&target_, bitmap_), nullptr);  // already wrapped
  HBITMAP other = MakeTileBitmap();
  // A null bitmap is refused with 0; a real one is taken with 1.
  EXPECT_EQ(frame->SetScrollBarSkin(nullptr), 0);
  EXPECT_EQ(frame->SetScrollBarSkin(other), 1);
  BITMAP bm{};
  EXPECT_NE(::GetObject(bitmap_, sizeof bm, &bm), 0);  // the first one is still the caller's
  EXPECT_EQ(frame->VertBar().GetBitmap(), other);
  target_.DestroyWindow();
  // The second bitmap outlives the frame, so the frame did not delete it.
  EXPECT_NE(::GetObject(other, sizeof bm, &bm), 0);
  ::DeleteObject(other);
}

}  // namespace
