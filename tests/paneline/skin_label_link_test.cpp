// The skinned static text and hyperlink on the headless layer: alignment
// and wrapping of the label, the sunken frame, the link's colours with and
// without a skin, its click notification, cursor, tooltip and font.
#include <gtest/gtest.h>

#include "Paneline/skin_label.h"
#include "Paneline/skin_link.h"
#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::SkinControlTest;

// These colours repeat the skin values below, so text boxes and background pixels can be matched
// exactly.
constexpr COLORREF kLabelBg = RGB(20, 60, 120);
constexpr COLORREF kLabelText = RGB(250, 240, 10);
constexpr COLORREF kLinkBg = RGB(30, 90, 30);
constexpr COLORREF kLinkNormal = RGB(240, 240, 240);
constexpr COLORREF kLinkHovered = RGB(250, 130, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

class SkinLabelLinkTest : public SkinControlTest {
 public:
  // The control's rectangle in host co-ordinates, 200 by 30.
  const CRect kRect{10, 10, 210, 40};

  void SetUp() override {
    SkinControlTest::SetUp();
    // PlainLabel and BareLink are empty, so each of their values comes from a fallback;
    // DefaultLabel and DefaultLink give the colours the other tests look for.
    LoadSkin(
        "[Default]\nFont=Tahoma,-16,B\nTextColor=1,1,1\nBackgroundColor=3,3,3\n"
        "[DefaultLabel]\nBackgroundColor=20,60,120\nTextColor=250,240,10\nFont=Tahoma,-16,B\n"
        "[PlainLabel]\n"
        "[DefaultLink]\nBackgroundColor=30,90,30\nNormalColor=240,240,240\nHoveredColor=250,130,0\n"
        "Font=Tahoma,-16,B\nHoveredFont=Tahoma,-16,B\n"
        "[BareLink]\n");
  }
  // The box round the pixels of `color` inside kRect. The alignment checks compare its left and
  // right with 0 and kRect.Width(), so it is measured from kRect's corner.
  CRect Text(const platform::WindowImage& shot, COLORREF color) { return Box(shot, kRect, color); }
};

TEST_F(SkinLabelLinkTest, DescriptionsFallBackToTheDefaults) {
  CLabelSkin label;
  ASSERT_TRUE(label.Load(SkinPath(), "PlainLabel"));
  // PlainLabel's colours come from [Default], and it still ends up with a font.
  EXPECT_EQ(label.m_clrBackground, RGB(3, 3, 3));
  EXPECT_EQ(label.m_clrText, RGB(1, 1, 1));
  EXPECT_NE(label.m_font.GetSafeHandle(), nullptr);
  CLinkSkin link;
  ASSERT_TRUE(link.Load(SkinPath(), "BareLink"));
  // BareLink falls back to blue and red, not to [Default]'s colours. Its hovered font falls back
  // to the stock GUI font's height and face.
  EXPECT_EQ(link.m_clrNormal, kBlue);
  EXPECT_EQ(link.m_clrHovered, kRed);
  LOGFONT lf{}, stock{};
  link.m_fontHovered.GetLogFont(&lf);
  ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  EXPECT_EQ(lf.lfHeight, stock.lfHeight);
  EXPECT_STREQ(lf.lfFaceName, stock.lfFaceName);
}

TEST_F(SkinLabelLinkTest, LabelAlignsBySyleAndDrawsOverItsBackground) {
  struct Case {
    const char* name;
    DWORD style;
  } cases[] = {{"left", SS_LEFT}, {"centre", SS_CENTER}, {"right", SS_RIGHT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSkinLabel label;
    ASSERT_TRUE(label.Create("Tarnwick", WS_CHILD | WS_VISIBLE | c.style, kRect, &host_));
    // Single-line mode keeps the text on one line, so its box width is the full width of the word.
    label.SingleLine(TRUE);
    platform::WindowImage shot = Shot();
    EXPECT_EQ(shot.rgb(kRect.right - 1, kRect.bottom - 1), kLabelBg);
    CRect text = Text(shot, kLabelText);
    ASSERT_FALSE(text.IsRectEmpty());
    // `room` is the free width beside the text. For a 200-wide label and a 90-wide word it is 110,
    // so centred text should start near 55, give or take 3.
    int room = kRect.Width() - text.Width();
    if (c.style == SS_LEFT) {
      EXPECT_LE(text.left, 2);
    } else if (c.style == SS_CENTER) {
      EXPECT_NEAR(text.left, room / 2, 3);
    } else if (c.style == SS_RIGHT) {
      EXPECT_GE(text.right, kRect.Width() - 2);
    }
    label.DestroyWindow();
  }
}

TEST_F(SkinLabelLinkTest, LabelWrapsUnlessSingleLineAndFramesOnlyWhenAsked) {
  CSkinLabel label;
  ASSERT_TRUE(label.Create("wrapping words in a narrow label that cannot hold them all on one line",
                           WS_CHILD | WS_VISIBLE, kRect, &host_));
  // A new label wraps words and ends with an ellipsis; SingleLine(TRUE) swaps word-break and
  // edit-control for single-line.
  EXPECT_EQ(label.GetDrawTextFlags(), UINT(DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS));
  int wrapped = Text(Shot(), kLabelText).Height();
  label.SingleLine(TRUE);
  EXPECT_EQ(label.GetDrawTextFlags(), UINT(DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS));
  int single = Text(Shot(), kLabelText).Height();
  // Wrapped text must be more than 8 pixels taller than one line, so at least a second line was
  // drawn.
  EXPECT_GT(wrapped, single + 8);

  EXPECT_EQ(Shot().rgb(kRect.left, kRect.top + 20), kLabelBg);
  label.SunkenStyle();
  // render_window is called here without Shot, so the earlier pixels show; the frame appears only
  // after Invalidate and the next Shot.
  EXPECT_EQ(platform::render_window(host_).rgb(kRect.left, kRect.top + 20), kLabelBg);  // not yet painted
  label.Invalidate();
  EXPECT_EQ(Shot().rgb(kRect.left, kRect.top + 20), CSkinLabel::kSunkenFrameColor);
  EXPECT_EQ(Shot().rgb(kRect.right - 1, kRect.top + 20), CSkinLabel::kSunkenFrameColor);
}

TEST_F(SkinLabelLinkTest, LabelTakesTheSkinFontAndGivesBackItsOwn) {
  // With no default skin, SetSkin(nullptr) below leaves the label with no skin at all.
  CSkinLabel::SetDefaultSkin(nullptr);
  CSkinLabel label;
  ASSERT_TRUE(label.Create("text", WS_CHILD | WS_VISIBLE, kRect, &host_));
  HFONT own = static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT));
  label.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(own));
  label.AttachSkinByName("PlainLabel");  // loaded: its font goes in
  EXPECT_NE(label.GetFont()->GetSafeHandle(), own);
  label.SetSkin(nullptr);  // no skin at all: the own font comes back
  EXPECT_EQ(label.GetFont()->GetSafeHandle(), own);
  label.SetWindowText("changed");
  CString text;
  label.GetWindowText(text);
  EXPECT_EQ(text, "changed");
}

TEST_F(SkinLabelLinkTest, UnskinnedLinkIsBlueUnderlinedAndRedUnderTheMouse) {
  // With no default skin to fall back on, the link draws with its built-in colours.
  CSkinLink::SetDefaultSkin(nullptr);
  CSkinLink link;
  ASSERT_TRUE(link.Create("a link", WS_CHILD | WS_VISIBLE, kRect, &host_, 50));
  CRect blue = Text(Shot(), kBlue);
  ASSERT_FALSE(blue.IsRectEmpty());
  MoveTo(kRect.left + 5, kRect.top + 5);
  EXPECT_TRUE(link.IsHovered());
  platform::WindowImage shot = Shot();
  EXPECT_TRUE(Text(shot, kBlue).IsRectEmpty());
  // The red text under the mouse fills the same box as the blue, so the text does not move when
  // hovered.
  EXPECT_EQ(Text(shot, kRed), blue);
  // A host point outside kRect, so the link sees the mouse leave.
  MoveTo(230, 150);
  EXPECT_FALSE(link.IsHovered());
  EXPECT_EQ(Text(Shot(), kBlue), blue);

  // The underlined font is made once, not at every paint.
  int fonts = platform::gdi_object_counts().fonts;
  for (int i = 0; i < 3; ++i) {
    link.Invalidate();
    Shot();
  }
  EXPECT_EQ(platform::gdi_object_counts().fonts, fonts);
}

TEST_F(SkinLabelLinkTest, SkinnedLinkColoursClickCursorAndTips) {
  CSkinLink link;
  ASSERT_TRUE(link.Create("a link", WS_CHILD | WS_VISIBLE, kRect, &host_, 50));
  // The link adds SS_NOTIFY itself, since Create was not given it; this is what lets the click
  // below become STN_CLICKED.
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);
  platform::WindowImage shot = Shot();
  EXPECT_EQ(shot.rgb(kRect.right - 1, kRect.bottom - 1), kLinkBg);
  EXPECT_FALSE(Text(shot, kLinkNormal).IsRectEmpty());
  MoveTo(kRect.left + 5, kRect.top + 5);
  shot = Shot();
  EXPECT_FALSE(Text(shot, kLinkHovered).IsRectEmpty());
  EXPECT_TRUE(Text(shot, kLinkNormal).IsRectEmpty());

  // WM_SETCURSOR over the client area returns TRUE once the link has set the hand cursor.
  EXPECT_TRUE(link.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(link.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, IDC_HAND));

  Click(kRect.left + 5, kRect.top + 5);
  // 50 is the id given to Create, which the host counts notifications by.
  EXPECT_EQ(host_.Count(50, STN_CLICKED), 1);

  // An empty tip either makes no tooltip window or registers no tool in it.
  link.SetTips("");
  EXPECT_TRUE(!link.GetToolTip().GetSafeHwnd() || link.GetToolTip().GetToolCount() == 0);
  link.SetTips("opens the page");
  ASSERT_NE(link.GetToolTip().GetSafeHwnd(), nullptr);
  EXPECT_EQ(link.GetToolTip().GetToolCount(), 1);
}

}  // namespace
