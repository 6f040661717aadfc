// The skinned tab control on the layer's tab control: the rectangles and
// order in which the tab bands are drawn, the hover fade on the test clock,
// the description's keys, and the pixels of the solid-colour test skin.
#include "Paneline/skin_tab_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::SkinControlTest;

constexpr COLORREF kBody = RGB(90, 140, 60);
constexpr COLORREF kBg = RGB(40, 40, 40);
COLORREF BandColor(int band) { return RGB(200 - 50 * band, 60 + 40 * band, 30 + 70 * band); }

// Keeps every band drawn: (tab, rectangle, band, alpha).
class CRecordingTab : public CSkinTabCtrl {
 public:
  std::vector<std::tuple<int, CRect, int, int>> drawn;

 protected:
  void DrawTabBand(CDC* dc, int index, CRect rect, int band, int alpha) override {
    drawn.emplace_back(index, rect, band, alpha);
    CSkinTabCtrl::DrawTabBand(dc, index, rect, band, alpha);
  }
};

class SkinTabCtrlTest : public SkinControlTest {
 public:
  const CRect kPlace{10, 10, 230, 150};

  void SetUp() override {
    SkinControlTest::SetUp();
    WriteBands("top.bmp", 30, 20, {BandColor(0), BandColor(1), BandColor(2)});
    WriteBands("body.bmp", 30, 30, {kBody});
    LoadSkin(
        "[Default]\nTextColor=1,2,3\nBackgroundColor=3,3,3\n"
        "[DefaultTabCtrl]\nTopImage=top.bmp\nBodyImage=body.bmp\nTabSpace=5\nBackgroundColor=40,40,40\n"
        "TextColor=250,250,250\n"
        "[SameSizeTabs]\nTopImage=top.bmp\nBodyImage=body.bmp\nSameSize=True\n"
        "[LowerCaseTabs]\nTopImage=top.bmp\nBodyImage=body.bmp\nSameSize=true\nTabSpace=-4\n"
        "[NoTopTabs]\nBodyImage=body.bmp\n");
  }
  void MakeTabs(CSkinTabCtrl& tabs, int selected = 1) {
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, kPlace, &host_, 40));
    tabs.InsertItem(0, "Main");
    tabs.InsertItem(1, "Sub stream");
    tabs.InsertItem(2, "Audio");
    tabs.SetCurSel(selected);
  }
  CPoint TabCentre(CSkinTabCtrl& tabs, int index) {
    CRect rc;
    tabs.GetItemRect(index, &rc);
    return CPoint(kPlace.left + rc.CenterPoint().x, kPlace.top + rc.CenterPoint().y);
  }
};

TEST_F(SkinTabCtrlTest, DescriptionKeys) {
  CTabCtrlSkin skin;
  EXPECT_FALSE(skin.Load(SkinPath(), "NoTopTabs"));
  EXPECT_FALSE(skin.IsLoaded());
  ASSERT_TRUE(skin.Load(SkinPath(), "SameSizeTabs"));
  EXPECT_TRUE(skin.m_bSameSize);
  EXPECT_EQ(skin.m_clrHotText, RGB(1, 2, 3));  // the skin's text colour, not its hot text colour
  ASSERT_TRUE(skin.Load(SkinPath(), "LowerCaseTabs"));
  EXPECT_FALSE(skin.m_bSameSize);
  EXPECT_EQ(skin.m_nTabSpace, 0);  // never negative
  EXPECT_FALSE(skin.Load(SkinPath(), "NoTopTabs"));
  EXPECT_TRUE(skin.IsLoaded());  // kept whole
}

TEST_F(SkinTabCtrlTest, TabsAreDrawnLastToFirstWithTheSelectedOneOnTop) {
  CRecordingTab tabs;
  MakeTabs(tabs, 1);
  Shot();
  ASSERT_EQ(tabs.drawn.size(), 3u);
  CRect item[3];
  for (int i = 0; i < 3; ++i) tabs.GetItemRect(i, &item[i]);
  // Tab space 5: every tab but the first starts 2 later, every tab but the last ends 3 earlier.
  EXPECT_EQ(tabs.drawn[0], std::make_tuple(2, CRect(item[2].left + 2, item[2].top, item[2].right, item[2].bottom),
                                           int(CTabCtrlSkin::BAND_NORMAL), 255));
  EXPECT_EQ(tabs.drawn[1], std::make_tuple(0, CRect(item[0].left - 2, item[0].top, item[0].right - 3, item[0].bottom),
                                           int(CTabCtrlSkin::BAND_NORMAL), 255));
  EXPECT_EQ(tabs.drawn[2],
            std::make_tuple(1, CRect(item[1].left - 2 + 2, item[1].top - 2, item[1].right + 2 - 3, item[1].bottom + 2),
                            int(CTabCtrlSkin::BAND_SELECTED), 255));
}

TEST_F(SkinTabCtrlTest, SameSizeTabsMoveUpAndKeepTheirWidth) {
  CRecordingTab tabs;
  MakeTabs(tabs, 0);
  tabs.AttachSkinByName("SameSizeTabs");
  tabs.drawn.clear();
  Shot();
  ASSERT_EQ(tabs.drawn.size(), 3u);
  CRect item[3];
  for (int i = 0; i < 3; ++i) tabs.GetItemRect(i, &item[i]);
  EXPECT_EQ(std::get<1>(tabs.drawn[0]), CRect(item[2].left, item[2].top - 2, item[2].right, item[2].bottom));
  // The selected first tab: 2 taller each way, and 2 + 2 further left.
  EXPECT_EQ(std::get<1>(tabs.drawn[2]), CRect(item[0].left - 4, item[0].top - 2, item[0].right, item[0].bottom + 2));
}

TEST_F(SkinTabCtrlTest, HoverFadesInOnTheTestClockAndOnlyAChangeRestartsIt) {
  CRecordingTab tabs;
  MakeTabs(tabs, 2);
  MoveTo(TabCentre(tabs, 0).x, TabCentre(tabs, 0).y);
  EXPECT_EQ(tabs.GetHotTab(), 0);
  Tick(6);
  EXPECT_EQ(tabs.GetFadeAlpha(), 240);
  MoveTo(TabCentre(tabs, 0).x + 3, TabCentre(tabs, 0).y);  // still tab 0
  EXPECT_EQ(tabs.GetFadeAlpha(), 240);
  Tick();
  EXPECT_EQ(tabs.GetFadeAlpha(), 255);  // seven ticks, the last clamped
  MoveTo(TabCentre(tabs, 1).x, TabCentre(tabs, 1).y);
  EXPECT_EQ(tabs.GetHotTab(), 1);
  EXPECT_EQ(tabs.GetPrevHotTab(), 0);
  EXPECT_EQ(tabs.GetFadeAlpha(), 0);
  Tick(2);
  tabs.drawn.clear();
  Tick();  // repaints the strip
  EXPECT_EQ(tabs.GetFadeAlpha(), 120);
  // Tab 1 gets the hot band blended in, tab 0 the hot band blended out.
  std::vector<std::tuple<int, int, int>> overlays;
  for (auto& d : tabs.drawn)
    if (std::get<3>(d) < 255) overlays.emplace_back(std::get<0>(d), std::get<2>(d), std::get<3>(d));
  EXPECT_EQ(overlays, (std::vector<std::tuple<int, int, int>>{{1, 1, 120}, {0, 1, 135}}));
  MoveTo(kHostW - 2, kHostH - 2);  // off the control: the last hot tab fades out
  EXPECT_EQ(tabs.GetHotTab(), -1);
  Tick();
  EXPECT_EQ(tabs.GetFadeAlpha(), 80);
  Tick(2);
  EXPECT_EQ(tabs.GetFadeAlpha(), 0);
}

TEST_F(SkinTabCtrlTest, PixelsOfBodyTabsAndBackground) {
  CSkinTabCtrl tabs;
  MakeTabs(tabs, 1);
  auto shot = Shot();
  CRect item;
  tabs.GetItemRect(2, &item);
  CPoint sel = TabCentre(tabs, 1);
  EXPECT_EQ(shot.rgb(sel.x, kPlace.top + 1), BandColor(2));  // selected tab rises above the others
  EXPECT_EQ(shot.rgb(kPlace.left + item.left + 4, kPlace.top + item.top + 3), BandColor(0));
  EXPECT_EQ(shot.rgb(kPlace.left + 50, kPlace.bottom - 10), kBody);
  EXPECT_EQ(shot.rgb(kPlace.right - 3, kPlace.top + 3), kBg);  // beyond the last tab
}

// Pixels of one colour inside a rectangle of a picture: how many, and the
// box round them (empty when none).
struct ColourArea {
  int count = 0;
  CRect box;
};
template <class Match>
ColourArea FindPixels(const platform::WindowImage& shot, const CRect& area, Match match) {
  ColourArea found;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      if (!match(shot.rgb(x, y))) continue;
      CRect pixel(x, y, x + 1, y + 1);
      found.box = found.count++ ? found.box | pixel : pixel;
    }
  return found;
}
ColourArea FindColour(const platform::WindowImage& shot, const CRect& area, COLORREF colour) {
  return FindPixels(shot, area, [colour](COLORREF c) { return c == colour; });
}
// The captions' ink: near the caption colour (250, 250, 250), which no band,
// icon or body colour of the test skin comes near.
ColourArea FindCaption(const platform::WindowImage& shot, const CRect& area) {
  return FindPixels(shot, area, [](COLORREF c) { return std::min({GetRValue(c), GetGValue(c), GetBValue(c)}) > 180; });
}

constexpr COLORREF kIcon = RGB(255, 40, 40);

// With an image list each tab shows its icon whole at the left of its
// caption, and the caption beside it, inside the tab.
TEST_F(SkinTabCtrlTest, IconsAndCaptionsSitSideBySide) {
  CImageList icons;
  ASSERT_TRUE(icons.Create(16, 16, ILC_COLOR24, 0, 1));
  CImage icon;
  ASSERT_TRUE(icon.Create(16, 16, 24));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) icon.SetPixel(x, y, kIcon);
  ASSERT_EQ(ImageList_AddMasked(icons.GetSafeHandle(), icon, paneline_test::kKey), 0);
  CSkinTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, kPlace, &host_, 40));
  tabs.SetImageList(&icons);
  tabs.InsertItem(0, "Main", 0);
  tabs.InsertItem(1, "Audio", 0);
  tabs.SetCurSel(1);
  platform::WindowImage shot = Shot();
  CRect tab;
  tabs.GetItemRect(0, &tab);
  tab.OffsetRect(kPlace.left, kPlace.top);
  tab.top -= 2;  // an unselected tab's caption sits 2 higher
  ColourArea drawn_icon = FindColour(shot, tab, kIcon), caption = FindCaption(shot, tab);
  EXPECT_EQ(drawn_icon.count, 16 * 16) << "the icon, whole";
  ASSERT_GT(caption.count, 10) << "the caption";
  EXPECT_GE(caption.box.left, drawn_icon.box.right) << "the caption starts right of the icon";
  EXPECT_LE(caption.box.right, tab.right);
}

// A caption longer than the tab (and than the 512-byte buffer it is read
// into) ends in an ellipsis inside its tab: its last marks are dots, low
// beside the letters.
TEST_F(SkinTabCtrlTest, LongCaptionsAreCut) {
  CSkinTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE | TCS_FIXEDWIDTH, kPlace, &host_, 40));
  tabs.SetItemSize(CSize(90, 22));
  tabs.InsertItem(0, std::string(700, 'x').c_str());
  tabs.InsertItem(1, "Audio");
  tabs.SetCurSel(1);
  platform::WindowImage shot = Shot();
  CRect tab;
  tabs.GetItemRect(0, &tab);
  tab.OffsetRect(kPlace.left, kPlace.top);
  tab.top -= 2;
  ColourArea caption = FindCaption(shot, tab);
  ASSERT_GT(caption.count, 10);
  EXPECT_GE(caption.box.left, tab.left);
  EXPECT_LE(caption.box.right, tab.right);
  // Rows inked in the caption's last column and in the middle of its letters.
  auto rows_in = [&](int x) { return FindCaption(shot, CRect(x, tab.top, x + 1, tab.bottom)).box.Height(); };
  int letters = 0;
  for (int x = caption.box.left; x < caption.box.left + 6; ++x) letters = std::max(letters, rows_in(x));
  EXPECT_LT(rows_in(caption.box.right - 1), letters) << "the caption ends in dots, not in a letter";
}

}  // namespace
