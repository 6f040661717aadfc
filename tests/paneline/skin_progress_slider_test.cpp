// The skinned progress bar and slider on the headless layer, drawn from
// solid-colour images: where the chunks land, the percentage, the thumb's
// bands, the channel, and what the parent hears when the slider is used.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "Paneline/skin_progress_ctrl.h"
#include "Paneline/skin_slider_ctrl.h"
#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::SkinControlTest;
using paneline_test::TileColor;

// This matches the BackgroundColor of the progress and slider sections, so pixels left unpainted
// can be told apart.
constexpr COLORREF kBg = RGB(40, 40, 40);
// This is the progress section's TextColor, so a shown percentage appears as pixels of this
// colour.
constexpr COLORREF kText = RGB(250, 250, 0);
constexpr COLORREF kChunkEdge = RGB(200, 30, 30);
constexpr COLORREF kChunkBody = RGB(30, 200, 30);
// This is the chunk image's width. Its first column is kChunkEdge, which marks where each chunk
// starts.
constexpr int kChunkW = 10;

// There are five distinct colours, one per thumb band, so one pixel tells which band was drawn;
// for example, band 4 is RGB(220, 140, 80).
COLORREF ThumbColor(int band) { return RGB(60 + 40 * band, 20 + 30 * band, 240 - 40 * band); }

class SkinProgressSliderTest : public SkinControlTest {
 public:
  // 102 pixels wide: 100 inside the track's 2-pixel frame once widened by 1 each side.
  const CRect kBar{10, 10, 112, 30};
  const CRect kSlider{10, 60, 210, 90};

  void SetUp() override {
    SkinControlTest::SetUp();
    // Track and channel are 6 by 6 nine grids of 2-pixel tiles from sets 0 and 2, so each pixel
    // names its tile.
    paneline_test::WriteBmp24(dir_.file("track.bmp"), 6, 6, paneline_test::TileGrid(2, 1, paneline_test::TileColors(0)));
    std::vector<COLORREF> chunk;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < kChunkW; ++x) chunk.push_back(x == 0 ? kChunkEdge : kChunkBody);
    paneline_test::WriteBmp24(dir_.file("chunk.bmp"), kChunkW, 4, chunk);
    paneline_test::WriteBmp24(dir_.file("channel.bmp"), 6, 6,
                              paneline_test::TileGrid(2, 1, paneline_test::TileColors(2)));
    std::vector<COLORREF> thumbs;
    for (int b = 0; b < 5; ++b) thumbs.push_back(ThumbColor(b));
    // Five 10 by 20 bands stack into the 100-pixel-high thumb image.
    WriteBands("thumb.bmp", 10, 20, thumbs);
    // NoChunkProgress names a chunk image that is never written. FocusSlider differs from the
    // default slider only in ShowFocusRect.
    LoadSkin(
        "[Default]\nTextColor=1,1,1\nBackgroundColor=3,3,3\nShowFocusRect=False\n"
        "[DefaultProgressCtrl]\nTrackImage=track.bmp\nChunkImage=chunk.bmp\nTrackBorder=2\n"
        "BackgroundColor=40,40,40\nTextColor=250,250,0\nFont=Tahoma,-14,B\n"
        "[NoChunkProgress]\nTrackImage=track.bmp\nChunkImage=absent.bmp\n"
        "[DefaultSliderCtrl]\nChannelImage=channel.bmp\nThumbImage=thumb.bmp\nChannelBorder=2\n"
        "BackgroundColor=40,40,40\n"
        "[FocusSlider]\nChannelImage=channel.bmp\nThumbImage=thumb.bmp\nChannelBorder=2\nShowFocusRect=True\n"
        "BackgroundColor=40,40,40\n");
  }

  void MakeBar(CSkinProgressCtrl& bar, int low, int high, int pos, DWORD style = 0) {
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | style, kBar, &host_, 20));
    // The range is set before the position, so SetPos is taken against the intended range.
    bar.SetRange32(low, high);
    bar.SetPos(pos);
  }
  // Row 10 is the middle of the 20-pixel-high bar, and x counts from the bar's left edge.
  COLORREF BarPixel(const platform::WindowImage& shot, int x) { return shot.rgb(kBar.left + x, kBar.top + 10); }
  void MakeSlider(CSkinSliderCtrl& slider) {
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_NOTICKS, kSlider, &host_, 30));
    slider.SetRange(0, 100, TRUE);
    slider.SetPos(20);
  }
  CPoint ThumbCentre(CSkinSliderCtrl& slider) {
    CRect thumb;
    slider.GetThumbRect(&thumb);
    // The thumb rectangle is in the slider's client space. Adding the slider's origin gives the
    // host coordinates that Shot and MoveTo use.
    return CPoint(kSlider.left + thumb.CenterPoint().x, kSlider.top + thumb.CenterPoint().y);
  }
};

TEST_F(SkinProgressSliderTest, DescriptionsNeedEveryImage) {
  CProgressCtrlSkin progress;
  // The chunk image is missing, so the load fails and nothing counts as loaded.
  EXPECT_FALSE(progress.Load(SkinPath(), "NoChunkProgress"));
  EXPECT_FALSE(progress.IsLoaded());
  ASSERT_TRUE(progress.Load(SkinPath(), "DefaultProgressCtrl"));
  EXPECT_EQ(progress.m_nTrackBorder, 2);
  // A failed load after a good one keeps the earlier images.
  EXPECT_FALSE(progress.Load(SkinPath(), "NoChunkProgress"));
  EXPECT_FALSE(progress.m_imgChunk.IsNull());  // kept whole

  CSliderCtrlSkin slider;
  // That section has no channel or thumb image, so a slider cannot load it.
  EXPECT_FALSE(slider.Load(SkinPath(), "NoChunkProgress"));
  ASSERT_TRUE(slider.Load(SkinPath(), "FocusSlider"));
  EXPECT_TRUE(slider.m_bShowFocusRect);
}

TEST_F(SkinProgressSliderTest, SliderDescriptionCopiesOwnTheirImages) {
  auto original = std::make_unique<CSliderCtrlSkin>();
  ASSERT_TRUE(original->Load(SkinPath(), "DefaultSliderCtrl"));
  // The copy constructor and assignment must each create their own bitmaps, so the copies outlive
  // the original.
  CSliderCtrlSkin copy(*original);
  CSliderCtrlSkin assigned;
  assigned = *original;
  EXPECT_NE(HBITMAP(copy.m_imgThumb), HBITMAP(original->m_imgThumb));
  original.reset();  // the copies' bitmaps live on
  for (CSliderCtrlSkin* skin : {&copy, &assigned}) {
    EXPECT_TRUE(skin->IsLoaded());
    ASSERT_FALSE(skin->m_imgThumb.IsNull());
    // 100 is the five 20-pixel bands stacked.
    EXPECT_EQ(skin->m_imgThumb.GetHeight(), 100);
    EXPECT_EQ(skin->m_nChannelBorder, 2);
  }
}

TEST_F(SkinProgressSliderTest, DoneWidthAndPercentStayRightOverAnyRange) {
  struct Case {
    int width, pos, low, high, done, percent;
  } cases[] = {
      {100, 50, 0, 200, 25, 25},
      {100, 100, 0, 100, 100, 100},
      {100, 0, 0, 100, 0, 0},
      {100, 5, 5, 5, 0, 0},                       // empty range
      {100, 7, 9, 3, 0, 0},                       // reversed range
      {1000, INT_MAX, INT_MIN, INT_MAX, 1000, 100},  // wider than int
      {1000, 0, INT_MIN, INT_MAX, 500, 50},
      {400, 30000000, 0, 60000000, 200, 50},      // the product passes INT_MAX
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << " in " << c.low << ".." << c.high);
    // For example, 50 within 0..200 over 100 pixels gives 25 pixels and 25 percent. The span
    // INT_MIN..INT_MAX and the product 30000000 times 400 both exceed INT_MAX, yet 500 and 200
    // must come out.
    EXPECT_EQ(CSkinProgressCtrl::DoneWidth(c.width, c.pos, c.low, c.high), c.done);
    EXPECT_EQ(CSkinProgressCtrl::Percent(c.pos, c.low, c.high), c.percent);
  }
}

TEST_F(SkinProgressSliderTest, ChunksFillThePartDoneFromTheLeftEdge) {
  CSkinProgressCtrl bar;
  // 50 of 0..200 over 100 inner pixels makes 25 pixels done, with chunks starting at 0, 10 and 20.
  MakeBar(bar, 0, 200, 50);
  platform::WindowImage shot = Shot();
  for (int x : {0, 10, 20}) EXPECT_EQ(BarPixel(shot, x), kChunkEdge) << x;
  // The chunk at 20 is drawn whole, up to x = 29, past the 25 done pixels. By x = 31 the track
  // shows again.
  EXPECT_EQ(BarPixel(shot, 29), kChunkBody);  // the last chunk reaches past 25
  EXPECT_EQ(BarPixel(shot, 31), TileColor(0, 4));  // the track's centre
  EXPECT_EQ(shot.rgb(kBar.left, kBar.top), TileColor(0, 0));  // the track's corner, from x = -1
  EXPECT_TRUE(Box(shot, kBar, kText).IsRectEmpty());

  bar.ShowProgress(TRUE);
  // ShowProgress alone does not repaint, so the text shows only after Invalidate.
  EXPECT_TRUE(Box(platform::render_window(host_), kBar, kText).IsRectEmpty());  // no repaint by itself
  bar.Invalidate();
  CRect text = Box(Shot(), kBar, kText);
  ASSERT_FALSE(text.IsRectEmpty());
  EXPECT_NEAR(text.CenterPoint().x, kBar.Width() / 2, 3);

  // At the top of the range all 100 pixels are done. The last chunk starts at 90 and ends at 99.
  bar.SetPos(200);
  shot = Shot();
  EXPECT_EQ(BarPixel(shot, 90), kChunkEdge);
  EXPECT_EQ(BarPixel(shot, 99), kChunkBody);
  bar.SetPos(0);
  shot = Shot();
  EXPECT_EQ(BarPixel(shot, 5), TileColor(0, 4));

  // An empty range: the track alone, no percentage.
  bar.SetRange32(50, 50);
  bar.Invalidate();
  shot = Shot();
  EXPECT_EQ(BarPixel(shot, 5), TileColor(0, 4));
  EXPECT_TRUE(Box(shot, kBar, kText).IsRectEmpty());
}

TEST_F(SkinProgressSliderTest, UnskinnedBarPrintsThePercentOnAButtonFaceBox) {
  // With no default skin the bar draws as a plain system progress bar.
  CSkinProgressCtrl::SetDefaultSkin(nullptr);
  CSkinProgressCtrl bar;
  MakeBar(bar, 0, 100, 100, PBS_SMOOTH);
  COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  CRect middle(kBar.left + 30, kBar.top, kBar.right - 30, kBar.bottom);
  // A full smooth bar leaves no button-face pixel in its middle. After ShowProgress, the
  // percentage box brings that colour in.
  EXPECT_TRUE(Box(Shot(), middle, face).IsRectEmpty());  // the full system bar
  bar.ShowProgress(TRUE);
  bar.Invalidate();
  EXPECT_FALSE(Box(Shot(), middle, face).IsRectEmpty());
}

TEST_F(SkinProgressSliderTest, SliderDrawsChannelAndTheThumbBandOfItsState) {
  CSkinSliderCtrl slider;
  MakeSlider(slider);
  CRect channel;
  slider.GetChannelRect(&channel);
  platform::WindowImage shot = Shot();
  // At the channel's top row, 10 pixels left of its right end is edge tile 1, and the last column
  // is corner tile 2.
  EXPECT_EQ(shot.rgb(kSlider.left + channel.right - 10, kSlider.top + channel.top), TileColor(2, 1));
  EXPECT_EQ(shot.rgb(kSlider.left + channel.right - 1, kSlider.top + channel.top), TileColor(2, 2));
  EXPECT_EQ(shot.rgb(kSlider.right - 1, kSlider.top), kBg);

  // The steps run in order on one slider and keep the state the earlier ones left.
  struct Step {
    const char* name;
    void (*act)(SkinProgressSliderTest&, CSkinSliderCtrl&);
    int band;
  } steps[] = {
      {"normal", [](SkinProgressSliderTest&, CSkinSliderCtrl&) {}, 0},
      {"focused", [](SkinProgressSliderTest&, CSkinSliderCtrl& s) { s.SetFocus(); }, 3},
      {"focused and hot", [](SkinProgressSliderTest& t, CSkinSliderCtrl& s) {
         CPoint p = t.ThumbCentre(s);
         t.MoveTo(p.x, p.y);
       }, 1},
      {"disabled and hot", [](SkinProgressSliderTest&, CSkinSliderCtrl& s) { s.EnableWindow(FALSE); }, 4},
      {"left", [](SkinProgressSliderTest& t, CSkinSliderCtrl& s) {
         s.EnableWindow(TRUE);
         s.SetFocus();
         // Moving to 230,150, outside the slider, ends the hot state, and with focus back the band
         // is 3.
         t.MoveTo(230, 150);
       }, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(*this, slider);
    EXPECT_EQ(slider.GetThumbBand(), step.band);
    CPoint centre = ThumbCentre(slider);
    EXPECT_EQ(Shot().rgb(centre.x, centre.y), ThumbColor(step.band));
  }
  EXPECT_FALSE(slider.IsThumbHot());
}

TEST_F(SkinProgressSliderTest, FocusRectangleOnlyWhenTheSkinAsks) {
  CSkinSliderCtrl slider;
  MakeSlider(slider);
  slider.SetFocus();
  // Without ShowFocusRect=True, the focused slider's top row keeps the background colour.
  EXPECT_EQ(Shot().rgb(kSlider.left + 40, kSlider.top), kBg);
  slider.AttachSkinByName("FocusSlider");
  int marked = 0;
  platform::WindowImage shot = Shot();
  // This counts top-row pixels that differ from the background. A focus rectangle along that row
  // makes well over 20.
  for (int x = kSlider.left; x < kSlider.right; ++x) marked += shot.rgb(x, kSlider.top) != kBg;
  EXPECT_GT(marked, 20);
}

TEST_F(SkinProgressSliderTest, SliderTellsItsParentOfClicksAndDrags) {
  CSkinSliderCtrl slider;
  MakeSlider(slider);
  CRect channel;
  slider.GetChannelRect(&channel);
  // A click on the channel right of the thumb pages forward.
  int y = kSlider.top + channel.CenterPoint().y;
  // The click lands 5 pixels inside the channel's right end, well right of the thumb at position
  // 20.
  Click(kSlider.left + channel.right - 5, y);
  EXPECT_GT(slider.GetPos(), 20);
  ASSERT_FALSE(host_.scrolls.empty());
  // The parent hears TB_PAGEDOWN first and TB_ENDTRACK last, both as WM_HSCROLL.
  EXPECT_EQ(host_.scrolls.front(), std::make_pair(UINT(WM_HSCROLL), int(TB_PAGEDOWN)));
  EXPECT_EQ(host_.scrolls.back(), std::make_pair(UINT(WM_HSCROLL), int(TB_ENDTRACK)));

  host_.scrolls.clear();
  CPoint thumb = ThumbCentre(slider);
  MoveTo(thumb.x, thumb.y);
  // Pressing on the thumb, dragging 40 pixels and releasing must send at least one TB_THUMBTRACK.
  Press(true, thumb.x, thumb.y);
  MoveTo(thumb.x + 40, thumb.y);
  Press(false, thumb.x + 40, thumb.y);
  bool tracked = false;
  for (auto& s : host_.scrolls) tracked |= s.second == TB_THUMBTRACK;
  EXPECT_TRUE(tracked);
}

}  // namespace
