// The tile-drawn scroll bar on the headless layer: its geometry, what its
// parent hears while a zone is held (on the test clock), a thumb drag, and
// which tile lands where.
#include "Paneline/skin_scroll_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::SkinControlTest;

// Side of one square tile in the test bitmap, in pixels; the bar's thickness and each arrow's full
// length follow it, so a bar asked for 30 pixels thick comes out 16.
constexpr int kTile = 16;

COLORREF TileAt(int column, int row) { return paneline_test::ScrollTileColor(column, row); }

HBITMAP MakeTileBitmap() { return paneline_test::MakeScrollTileBitmap(kTile); }

class SkinScrollBarTest : public SkinControlTest {
 public:
  // Top-left corner of every bar in host client coordinates; host points and pixel reads add it to
  // coordinates that are in bar space.
  static constexpr int kLeft = 10, kTop = 10;

  void SetUp() override {
    SkinControlTest::SetUp();
    // Sized so that a 200-pixel bar fits and there is room beside it to move the pointer off the
    // bar.
    host_.SetWindowPos(nullptr, 0, 0, 300, 260, SWP_NOZORDER | SWP_NOACTIVATE);
    bitmap_ = MakeTileBitmap();
    ASSERT_NE(bitmap_, nullptr);
  }
  void TearDown() override {
    // Some tests destroy the bar themselves, so this only destroys it if a window is left; the
    // bitmap is deleted after the base teardown because the bar does not own it.
    if (bar_.GetSafeHwnd()) bar_.DestroyWindow();
    SkinControlTest::TearDown();
    ::DeleteObject(bitmap_);
  }

  void MakeBar(int length, bool vertical = true) {
    // The bar is created 30 pixels thick on purpose; the tests expect it to take the tile's
    // thickness instead.
    CRect rc = vertical ? CRect(kLeft, kTop, kLeft + 30, kTop + length) : CRect(kLeft, kTop, kLeft + length, kTop + 30);
    ASSERT_TRUE(bar_.Create(WS_CHILD | WS_VISIBLE | (vertical ? SBS_VERT : SBS_HORZ), rc, &host_, 50));
    bar_.SetBitmap(bitmap_);
  }
  void SetInfo(int min, int max, UINT page, int pos) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    si.nMin = min, si.nMax = max, si.nPage = page, si.nPos = pos;
    bar_.SetScrollInfo(&si, TRUE);
  }
  // Counts the recorded notifications whose code equals `code`, whatever the message; each entry
  // of `scrolls` pairs a message with a code.
  int Count(UINT code) const {
    int n = 0;
    for (auto &s : host_.scrolls) n += s.second == int(code);
    return n;
  }
  // In steps no longer than the repeat, as a running clock would tick.
  void Advance(int ms) {
    // Each step is at most one repeat period, so one long advance fires the repeat timer once per
    // period instead of only once.
    for (int step; ms > 0; ms -= step) {
      step = std::min<int>(ms, CSkinScrollBar::kRepeatMs);
      platform::advance_test_clock(step);
      paneline_test::PumpControls();
    }
  }
  // Host coordinates of a point on the bar's centre line, `along` pixels from
  // its start.
  CPoint On(int along) const { return CPoint(kLeft + kTile / 2, kTop + along); }

  HBITMAP bitmap_ = nullptr;
  CSkinScrollBar bar_;
};

TEST_F(SkinScrollBarTest, TakesTheTileThicknessAndKeepsTheBitmap) {
  MakeBar(200);
  CRect rc;
  bar_.GetWindowRect(&rc);
  EXPECT_EQ(rc.Width(), kTile);
  EXPECT_EQ(rc.Height(), 200);
  EXPECT_EQ(bar_.GetTileSize(), kTile);
  // Tiles are picked by column and row, 16 pixels apart: column 3 is the track tile and row 2 is
  // the pressed state, so the tile is (48, 32, 64, 48).
  EXPECT_EQ(CRect(bar_.GetImageRect(SB_PAGEDOWN, 2)), CRect(48, 32, 64, 48));
  bar_.DestroyWindow();
  BITMAP bm{};
  // A non-zero GetObject result after the bar is gone shows the bitmap handle is still valid.
  EXPECT_NE(::GetObject(bitmap_, sizeof bm, &bm), 0);  // still the caller's
}

// One row of the table: bar length, scroll state, and the expected thumb and second-arrow
// rectangles in bar client coordinates.
struct GeometryCase {
  const char *name;
  int length, min, max;
  UINT page;
  int pos;
  CRect thumb;     // drawn thumb, along the bar as top..bottom
  CRect lineDown;  // second arrow
};

TEST_F(SkinScrollBarTest, GeometryTable) {
  // For a 200-pixel bar, each arrow is 16 and the track runs 16..184 (168 px). A page of 10 out of
  // 100 gives a 16-pixel thumb and 152 free pixels. Position 90 is the last, so top = 16 + 152 =
  // 168. With min 100, position 145 is halfway through a span of 90: 16 + 76 = 92. A 40-pixel bar
  // leaves an 8-pixel track, too short for a thumb. A 20-pixel bar splits into two 10-pixel
  // arrows.
  const GeometryCase cases[] = {
      {"first position", 200, 0, 99, 10, 0, {0, 16, 16, 32}, {0, 184, 16, 200}},
      {"last position", 200, 0, 99, 10, 90, {0, 168, 16, 184}, {0, 184, 16, 200}},
      {"past the last is clamped", 200, 0, 99, 10, 500, {0, 168, 16, 184}, {0, 184, 16, 200}},
      {"page covers the range", 200, 0, 99, 100, 0, {0, 16, 16, 16}, {0, 184, 16, 200}},
      {"page beyond the range", 200, 0, 99, 400, 0, {0, 16, 16, 16}, {0, 184, 16, 200}},
      {"empty range", 200, 0, -1, 0, 0, {0, 16, 16, 16}, {0, 184, 16, 200}},
      {"no room for a thumb", 40, 0, 99, 10, 0, {0, 16, 16, 16}, {0, 24, 16, 40}},
      {"arrows share a short bar", 20, 0, 99, 10, 0, {0, 10, 16, 10}, {0, 10, 16, 20}},
      {"whole int range", 200, 0, INT_MAX - 1, UINT(INT_MAX / 2), INT_MAX / 2, {0, 100, 16, 183}, {0, 184, 16, 200}},
      {"non-zero minimum", 200, 100, 199, 10, 145, {0, 92, 16, 108}, {0, 184, 16, 200}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MakeBar(c.length);
    SetInfo(c.min, c.max, c.page, c.pos);
    CRect thumb(bar_.GetRect(SB_THUMBTRACK));
    // An empty thumb's position is not fixed by the code, so only its zero height is checked.
    if (c.thumb.Height() == 0) {
      EXPECT_EQ(thumb.Height(), 0);
    } else {
      EXPECT_EQ(thumb, c.thumb);
    }
    EXPECT_EQ(CRect(bar_.GetRect(SB_LINEDOWN)), c.lineDown);
    // A code the bar does not know gets the same rectangle as the second arrow.
    EXPECT_EQ(CRect(bar_.GetRect(42)), c.lineDown);
    // Destroyed on each pass so that MakeBar can create the bar again with the same ID.
    bar_.DestroyWindow();
  }
}

// Points are in bar client coordinates; those above or below the bar still hit the nearest arrow.
TEST_F(SkinScrollBarTest, HitTestKeepsACentredThumbWhenOnePageShowsAll) {
  MakeBar(200);
  SetInfo(0, 99, 10, 0);
  EXPECT_EQ(bar_.HitTest(CPoint(8, -5)), UINT(SB_LINEUP));
  EXPECT_EQ(bar_.HitTest(CPoint(8, 15)), UINT(SB_LINEUP));
  EXPECT_EQ(bar_.HitTest(CPoint(8, 20)), UINT(SB_THUMBTRACK));
  EXPECT_EQ(bar_.HitTest(CPoint(8, 100)), UINT(SB_PAGEDOWN));
  EXPECT_EQ(bar_.HitTest(CPoint(8, 190)), UINT(SB_LINEDOWN));
  EXPECT_EQ(bar_.HitTest(CPoint(8, 500)), UINT(SB_LINEDOWN));
  // A page of 50 makes the thumb 84 pixels. Position 50 of a span of 50 puts its top at 16 + 84 =
  // 100, so y 60 lies in the track above it.
  SetInfo(0, 99, 50, 50);
  EXPECT_EQ(bar_.HitTest(CPoint(8, 60)), UINT(SB_PAGEUP));
  // The drawn thumb is empty here, but hit testing treats the whole track, 16..184, as the thumb.
  SetInfo(0, 99, 100, 0);
  EXPECT_EQ(bar_.HitTest(CPoint(8, 17)), UINT(SB_THUMBTRACK));
  EXPECT_EQ(bar_.HitTest(CPoint(8, 183)), UINT(SB_THUMBTRACK));
}

TEST_F(SkinScrollBarTest, AnswersScrollInfoFromItsOwnCopy) {
  MakeBar(200);
  // The range -5..60 holds 66 values, so the page of 200 is cut down to 66.
  SetInfo(-5, 60, 200, 7);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  ASSERT_TRUE(bar_.GetScrollInfo(&si, SIF_ALL));
  EXPECT_EQ(si.nMin, -5);
  EXPECT_EQ(si.nMax, 60);
  EXPECT_EQ(si.nPage, 66u);  // clamped to the range
  EXPECT_EQ(si.nPos, 7);
  // -1 is the track position reported while no drag is under way.
  EXPECT_EQ(si.nTrackPos, -1);
}

TEST_F(SkinScrollBarTest, HeldArrowRepeatsAfterTheDelayUntilTheStart) {
  MakeBar(200);
  // Starting at position 3, three LINEUP notifications bring the bar to 0; the repeat then stops
  // sending.
  SetInfo(0, 99, 10, 3);
  Press(true, On(8).x, On(8).y);
  EXPECT_EQ(Count(SB_LINEUP), 1);  // at once
  Advance(CSkinScrollBar::kStartDelayMs - 1);
  EXPECT_EQ(Count(SB_LINEUP), 1);
  Advance(1);
  EXPECT_EQ(Count(SB_LINEUP), 2);
  Advance(CSkinScrollBar::kRepeatMs);
  EXPECT_EQ(Count(SB_LINEUP), 3);
  EXPECT_EQ(bar_.GetScrollPos(), 0);
  Advance(5 * CSkinScrollBar::kRepeatMs);
  EXPECT_EQ(Count(SB_LINEUP), 3);  // stopped at the first position
  Press(false, On(8).x, On(8).y);
}

TEST_F(SkinScrollBarTest, HeldTrackStopsWhenTheThumbReachesThePointer) {
  MakeBar(200);
  // Each PAGEDOWN moves 10. After 6 pages, position 60 puts the thumb at 117..133, still above y
  // 140. The 7th page reaches 70: 16 + 152 * 70 / 90 = 134, so the thumb covers 140 and the repeat
  // ends.
  SetInfo(0, 99, 10, 0);
  Press(true, On(140).x, On(140).y);
  EXPECT_EQ(Count(SB_PAGEDOWN), 1);
  Advance(CSkinScrollBar::kStartDelayMs);
  Advance(10 * CSkinScrollBar::kRepeatMs);
  Press(false, On(140).x, On(140).y);
  EXPECT_EQ(bar_.GetScrollPos(), 70);  // thumb at 134..150 lies under y 140
  EXPECT_EQ(Count(SB_PAGEDOWN), 7);
}

TEST_F(SkinScrollBarTest, MovingOffTheHeldZonePausesTheRepeat) {
  MakeBar(200);
  SetInfo(0, 99, 10, 0);
  // y 190 falls in the second arrow (184..200); one notification comes at once and one more once
  // the start delay has passed.
  Press(true, On(190).x, On(190).y);
  Advance(CSkinScrollBar::kStartDelayMs);
  EXPECT_EQ(Count(SB_LINEDOWN), 2);
  // kLeft + 60 is outside the 16-pixel-wide bar, so the held zone is no longer under the pointer.
  MoveTo(kLeft + 60, kTop + 190);
  Advance(5 * CSkinScrollBar::kRepeatMs);
  EXPECT_EQ(Count(SB_LINEDOWN), 2);
  MoveTo(On(190).x, On(190).y);
  // On return the next notification comes after one repeat period, with no new start delay.
  Advance(CSkinScrollBar::kRepeatMs);
  EXPECT_EQ(Count(SB_LINEDOWN), 3);  // the timer kept running
  Press(false, On(190).x, On(190).y);
  // After release no more notifications arrive, however long the clock runs.
  Advance(5 * CSkinScrollBar::kRepeatMs);
  EXPECT_EQ(Count(SB_LINEDOWN), 3);
}

TEST_F(SkinScrollBarTest, ThumbDragTracksAndEndsWithThePosition) {
  MakeBar(200);
  SetInfo(0, 99, 10, 0);
  // y 20 lies on the thumb at 16..32, so this press starts a drag instead of a page.
  Press(true, On(20).x, On(20).y);
  EXPECT_TRUE(bar_.IsDragging());
  MoveTo(On(96).x, On(96).y);  // 76 of the 152 free pixels: half the span of 90
  EXPECT_EQ(Count(SB_THUMBTRACK), 1);
  EXPECT_EQ(bar_.GetScrollPos(), 45);
  MoveTo(On(400).x, On(400).y);
  EXPECT_EQ(bar_.GetScrollPos(), 90);  // clamped to the last position
  Press(false, On(400).x, On(400).y);
  EXPECT_FALSE(bar_.IsDragging());
  ASSERT_FALSE(host_.scrolls.empty());
  // The last thing the parent hears when the drag ends is SB_THUMBPOSITION.
  EXPECT_EQ(host_.scrolls.back(), std::make_pair(UINT(WM_VSCROLL), int(SB_THUMBPOSITION)));
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  bar_.GetScrollInfo(&si, SIF_TRACKPOS);
  EXPECT_EQ(si.nTrackPos, -1);
}

TEST_F(SkinScrollBarTest, DragThatEndsWhereItBeganReportsTheSamePosition) {
  MakeBar(200);
  SetInfo(0, 99, 10, 30);
  // The thumb rectangle is in bar coordinates; kLeft and kTop turn its centre into host
  // coordinates for the press.
  CPoint thumb = CRect(bar_.GetRect(SB_THUMBTRACK)).CenterPoint();
  Press(true, kLeft + thumb.x, kTop + thumb.y);
  Press(false, kLeft + thumb.x, kTop + thumb.y);
  // A press and release with no movement sends no track notification, only one final position, and
  // leaves the position where it was.
  EXPECT_EQ(Count(SB_THUMBTRACK), 0);
  EXPECT_EQ(Count(SB_THUMBPOSITION), 1);
  EXPECT_EQ(bar_.GetScrollPos(), 30);
}

TEST_F(SkinScrollBarTest, NothingMovesWhenOnePageShowsAll) {
  MakeBar(200);
  SetInfo(0, 99, 100, 0);
  // With the whole track counting as thumb, y 100 starts a drag. With a span of 0, moving sends
  // nothing.
  Press(true, On(100).x, On(100).y);
  EXPECT_TRUE(bar_.IsDragging());
  MoveTo(On(150).x, On(150).y);
  Press(false, On(150).x, On(150).y);
  EXPECT_EQ(Count(SB_THUMBTRACK), 0);
  EXPECT_EQ(bar_.GetScrollPos(), 0);
}

// Tile columns are zones (0 first arrow, 1 second arrow, 2 thumb, 3 track) and rows are states (0
// normal, 1 hot, 2 pressed). The samples at 2, 197, 24 and 100 fall in those four zones.
TEST_F(SkinScrollBarTest, TilesLandInTheirZones) {
  MakeBar(200);
  SetInfo(0, 99, 10, 0);
  auto shot = Shot();
  auto at = [&](int along) { return shot.rgb(kLeft + 8, kTop + along); };
  EXPECT_EQ(at(2), TileAt(0, 0));
  EXPECT_EQ(at(197), TileAt(1, 0));
  EXPECT_EQ(at(24), TileAt(2, 0));
  EXPECT_EQ(at(100), TileAt(3, 0));
  MoveTo(On(24).x, On(24).y);
  EXPECT_EQ(Shot().rgb(kLeft + 8, kTop + 24), TileAt(2, 1));  // hot thumb
  Press(true, On(24).x, On(24).y);
  EXPECT_EQ(Shot().rgb(kLeft + 8, kTop + 24), TileAt(2, 2));  // pressed thumb
  Press(false, On(24).x, On(24).y);
  MoveTo(On(5).x, On(5).y);
  EXPECT_EQ(Shot().rgb(kLeft + 8, kTop + 5), TileAt(0, 1));  // hot arrow
  // This point is outside the bar, so leaving it clears every hot state.
  MoveTo(kLeft + 120, kTop + 120);
  auto left = Shot();
  EXPECT_EQ(left.rgb(kLeft + 8, kTop + 5), TileAt(0, 0));  // nothing hot once left
  EXPECT_EQ(left.rgb(kLeft + 8, kTop + 24), TileAt(2, 0));
}

// A 20-pixel horizontal bar splits into two 10-pixel arrows drawn from the horizontal arrow tiles,
// columns 4 and 5.
TEST_F(SkinScrollBarTest, HorizontalBarUsesTheRightHalfAndShortBarsStretchArrows) {
  MakeBar(20, false);
  auto shot = Shot();
  CRect rc;
  bar_.GetWindowRect(&rc);
  EXPECT_EQ(rc.Height(), kTile);
  EXPECT_EQ(shot.rgb(kLeft + 2, kTop + 8), TileAt(4, 0));
  EXPECT_EQ(shot.rgb(kLeft + 17, kTop + 8), TileAt(5, 0));
  EXPECT_EQ(CRect(bar_.GetRect(SB_LINEUP)), CRect(0, 0, 10, kTile));
}

TEST_F(SkinScrollBarTest, WithoutABitmapItStillReports) {
  ASSERT_TRUE(bar_.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(kLeft, kTop, kLeft + 16, kTop + 200), &host_, 50));
  // At position 5 the thumb sits near the top, so y 195 lies in the track below it.
  SetInfo(0, 99, 10, 5);
  Press(true, kLeft + 8, kTop + 195);
  Press(false, kLeft + 8, kTop + 195);
  // No tile size: no arrows, the bar is all track and thumb.
  EXPECT_EQ(Count(SB_PAGEDOWN), 1);
}

// A tile bitmap whose normal thumb tiles are patterned along the bar: each
// row of the vertical thumb (each column of the horizontal one) its own
// colour, so the picture tells the caps and the middle apart.
COLORREF ThumbLine(int i) { return RGB(40 + 10 * i, 200 - 10 * i, 90); }

// Builds 9 columns by 3 rows of 16-pixel tiles, 32 bits per pixel, rows stored top first; only the
// normal thumb tile (column 2, row 0) gets one colour per row.
HBITMAP MakePatternedThumbBitmap() {
  std::vector<DWORD> px(size_t(9 * kTile) * 3 * kTile);
  for (int y = 0; y < 3 * kTile; ++y)
    for (int x = 0; x < 9 * kTile; ++x) {
      int column = x / kTile, row = y / kTile;
      COLORREF c = TileAt(column, row);
      if (row == 0 && column == 2) c = ThumbLine(y % kTile);
      // COLORREF stores red in the low byte; the bitmap bits want each pixel packed as 0x00RRGGBB,
      // so the channels are moved.
      px[size_t(y) * 9 * kTile + x] = DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
    }
  return ::CreateBitmap(9 * kTile, 3 * kTile, 1, 32, px.data());
}

// The thumb keeps its caps unscaled at both ends and repeats its middle in
// between; setting the scroll state with redraw shows the new picture at
// once, the same one a full repaint gives.
TEST_F(SkinScrollBarTest, PatternedThumbAndOnePictureAfterSetScrollInfo) {
  // It replaces the fixture's bitmap on the bar; that bitmap is still freed in TearDown.
  HBITMAP patterned = MakePatternedThumbBitmap();
  MakeBar(200);
  bar_.SetBitmap(patterned);
  // A page of 50 gives an 84-pixel thumb, long enough for both caps and a repeated middle.
  SetInfo(0, 99, 50, 0);
  CRect thumb(bar_.GetRect(SB_THUMBTRACK));
  ASSERT_GT(thumb.Height(), 2 * CSkinScrollBar::kThumbCap + 2);
  auto expect_thumb = [&](const platform::WindowImage& shot, const CRect& t) {
    const int cap = CSkinScrollBar::kThumbCap;
    for (int i = 0; i < cap; ++i) {
      EXPECT_EQ(shot.rgb(kLeft + 8, kTop + t.top + i), ThumbLine(i)) << "head row " << i;
      EXPECT_EQ(shot.rgb(kLeft + 8, kTop + t.bottom - cap + i), ThumbLine(kTile - cap + i)) << "tail row " << i;
    }
    for (int y = t.top + cap; y < t.bottom - cap; ++y) {
      // Middle rows cycle through tile rows cap .. kTile - cap - 1, counted from the first row
      // after the head cap.
      int line = cap + (y - t.top - cap) % (kTile - 2 * cap);
      EXPECT_EQ(shot.rgb(kLeft + 8, kTop + y), ThumbLine(line)) << "middle row " << y - t.top;
    }
  };
  expect_thumb(Shot(), thumb);

  // To the end, redrawn by the call itself: no repaint is waiting.
  SetInfo(0, 99, 50, 50);
  CRect moved(bar_.GetRect(SB_THUMBTRACK));
  ASSERT_GE(moved.top, thumb.bottom);
  platform::WindowImage drawn = platform::render_window(host_);
  expect_thumb(drawn, moved);
  // thumb.top + 2 lies inside the old thumb's place.
  EXPECT_EQ(drawn.rgb(kLeft + 8, kTop + thumb.top + 2), TileAt(3, 0)) << "the old thumb's place is track again";
  bar_.Invalidate();
  platform::WindowImage repainted = Shot();
  // Invalidating and taking a new shot gives a full repaint; its pixels must match the picture
  // drawn by SetScrollInfo itself.
  EXPECT_EQ(drawn.pixels, repainted.pixels) << "the call's picture is a full paint's";
  bar_.DestroyWindow();
  ::DeleteObject(patterned);
}

}  // namespace
