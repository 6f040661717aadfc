// The skinned check box and radio button on the headless layer, drawn from
// a test skin whose state bands are solid colours: one pixel of the box
// tells which band shows. States, the box's place, the text, the fade and
// clicks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Paneline/skin_check.h"
#include "Paneline/skin_radio.h"
#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::kKey;
using paneline_test::SkinControlTest;

// Side of the check and radio images' square cells; the painted box has the same size.
constexpr int kBox = 16;
constexpr COLORREF kBg = RGB(30, 30, 80);
constexpr COLORREF kText = RGB(250, 250, 0);
constexpr COLORREF kDisabledText = RGB(250, 0, 0);
// The [Default] section's text colour, which the tests expect where a section gives no disabled
// text colour of its own.
constexpr COLORREF kDefaultText = RGB(1, 1, 1);

// Gives each band index its own solid colour, so one sampled pixel names the band: band 0 is (20,
// 220, 60) and band 11 is (218, 55, 192), and every channel stays inside 0..255 for the twelve
// bands used.
COLORREF BandColor(int band) { return RGB(20 + 18 * band, 220 - 15 * band, 60 + 12 * band); }

class SkinCheckRadioTest : public SkinControlTest {
 public:
  // The control's rectangle on the host, 140 by 30 pixels; BoxPixel and the hover point both fall
  // inside it.
  const CRect kRect{10, 10, 150, 40};

  void SetUp() override {
    SkinControlTest::SetUp();
    std::vector<COLORREF> bands;
    // Twelve bands for the check box, four per check state in the order normal, hot, pressed,
    // disabled, so band = 4 * check + column; the radio image keeps only the first eight, the
    // unchecked and checked rows.
    for (int b = 0; b < 12; ++b) bands.push_back(BandColor(b));
    WriteBands("check.bmp", kBox, kBox, bands);
    bands.resize(8);
    WriteBands("radio.bmp", kBox, kBox, bands);
    // [BareCheck] has only an image, so its other values fall back; [NoImageCheck] names a file
    // that is never written, so loading it fails.
    LoadSkin(
        "[Default]\nTextColor=1,1,1\nDisabledTextColor=2,2,2\nBackgroundColor=3,3,3\nShowFocusRect=False\n"
        "[DefaultCheck]\nImage=check.bmp\nBackgroundColor=30,30,80\nTextColor=250,250,0\n"
        "DisabledTextColor=250,0,0\nFont=Tahoma,-16,B\n"
        "[DefaultRadio]\nImage=radio.bmp\nBackgroundColor=30,30,80\nTextColor=250,250,0\n"
        "DisabledTextColor=250,0,0\nFont=Tahoma,-16,B\n"
        "[FocusCheck]\nImage=check.bmp\nShowFocusRect=True\nBackgroundColor=30,30,80\nTextColor=250,250,0\n"
        "[BareCheck]\nImage=check.bmp\n"
        "[NoImageCheck]\nImage=absent.bmp\n");
  }
 public:
  // Samples the middle of the box at x = 10 + 8 = 18 and y = 10 + 30 / 2 = 25, which lies inside
  // box rows 17 to 32 once the 16-pixel box is centred in the 30-pixel height.
  COLORREF BoxPixel() { return Shot().rgb(kRect.left + kBox / 2, kRect.top + kRect.Height() / 2); }
  void HoverFully() {
    // Puts the mouse over the control and runs seven ticks, which the fade tests show is enough
    // for the hot fade to finish; two ticks only reach alpha 80.
    MoveTo(kRect.left + 5, kRect.top + 5);
    Tick(7);
  }
};

TEST_F(SkinCheckRadioTest, DescriptionsReadTheirSection) {
  CCheckSkin bare;
  ASSERT_TRUE(bare.Load(SkinPath(), "BareCheck"));
  EXPECT_EQ(bare.GetType(), SKIN_CHECK);
  // Without its own key the disabled text takes the [Default] text colour.
  EXPECT_EQ(bare.m_clrDisabledText, kDefaultText);
  EXPECT_FALSE(bare.m_bShowFocusRect);
  CRadioSkin radio;
  EXPECT_EQ(radio.GetType(), SKIN_RADIO);
  // The named image is absent, so the load reports failure and the radio stays unloaded.
  EXPECT_FALSE(radio.Load(SkinPath(), "NoImageCheck"));
  EXPECT_FALSE(radio.IsLoaded());
  ASSERT_TRUE(bare.Load(SkinPath(), "FocusCheck"));
  EXPECT_FALSE(bare.Load(SkinPath(), "NoImageCheck"));
  EXPECT_TRUE(bare.m_bShowFocusRect);  // a failed load leaves it as it was
  EXPECT_FALSE(bare.m_image.IsNull());
}

TEST_F(SkinCheckRadioTest, EachStateShowsItsBand) {
  using Arrange = std::function<void(CButton&, SkinCheckRadioTest&)>;
  struct Case {
    const char* name;
    bool radio;
    int band;
    Arrange arrange;
  } cases[] = {
      {"unchecked", false, 0, [](CButton&, SkinCheckRadioTest&) {}},
      {"hot", false, 1, [](CButton&, SkinCheckRadioTest& t) { t.HoverFully(); }},
      {"pressed", false, 2, [](CButton& b, SkinCheckRadioTest&) { b.SetState(TRUE); }},
      {"pressed while hot", false, 2,
       [](CButton& b, SkinCheckRadioTest& t) {
         t.HoverFully();
         b.SetState(TRUE);
       }},
      {"disabled", false, 3, [](CButton& b, SkinCheckRadioTest&) { b.EnableWindow(FALSE); }},
      {"pressed and disabled", false, 3,
       [](CButton& b, SkinCheckRadioTest&) {
         b.SetState(TRUE);
         b.EnableWindow(FALSE);
       }},
      {"checked", false, 4, [](CButton& b, SkinCheckRadioTest&) { b.SetCheck(BST_CHECKED); }},
      {"checked hot", false, 5,
       [](CButton& b, SkinCheckRadioTest& t) {
         b.SetCheck(BST_CHECKED);
         t.HoverFully();
       }},
      {"checked disabled", false, 7,
       [](CButton& b, SkinCheckRadioTest&) {
         b.SetCheck(BST_CHECKED);
         b.EnableWindow(FALSE);
       }},
      {"indeterminate", false, 8, [](CButton& b, SkinCheckRadioTest&) { b.SetCheck(BST_INDETERMINATE); }},
      {"indeterminate pressed", false, 10,
       [](CButton& b, SkinCheckRadioTest&) {
         b.SetCheck(BST_INDETERMINATE);
         b.SetState(TRUE);
       }},
      {"indeterminate disabled", false, 11,
       [](CButton& b, SkinCheckRadioTest&) {
         b.SetCheck(BST_INDETERMINATE);
         b.EnableWindow(FALSE);
       }},
      {"radio unchecked", true, 0, [](CButton&, SkinCheckRadioTest&) {}},
      {"radio checked hot", true, 5,
       [](CButton& b, SkinCheckRadioTest& t) {
         b.SetCheck(BST_CHECKED);
         t.HoverFully();
       }},
      {"radio checked disabled", true, 7,
       [](CButton& b, SkinCheckRadioTest&) {
         b.SetCheck(BST_CHECKED);
         b.EnableWindow(FALSE);
       }},
  };
  // Each case builds a fresh button with an auto style (three-state for the check box) so SetCheck
  // can reach every state; the expected bands show pressed outranking hot, disabled outranking
  // pressed, and the check state choosing the group of four.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CSkinStateButton> button;
    if (c.radio) button = std::make_unique<CSkinRadio>();
    else button = std::make_unique<CSkinCheck>();
    DWORD style = c.radio ? BS_AUTORADIOBUTTON : BS_AUTO3STATE;
    ASSERT_TRUE(button->Create("Option", WS_CHILD | WS_VISIBLE | style, kRect, &host_, 7));
    c.arrange(*button, *this);
    EXPECT_EQ(button->GetStateBand(), c.band);
    EXPECT_EQ(BoxPixel(), BandColor(c.band));
    button->DestroyWindow();
    // Moves the mouse to (230, 150), outside kRect, so the next case's button does not start under
    // the mouse.
    MoveTo(230, 150);
  }
}

TEST_F(SkinCheckRadioTest, RadioInTheThirdStateShowsItsUncheckedBands) {
  // A three-state style is the one way a button keeps the third state.
  CSkinRadio radio;
  ASSERT_TRUE(radio.Create("Option", WS_CHILD | WS_VISIBLE | BS_3STATE, kRect, &host_, 7));
  radio.SetCheck(BST_INDETERMINATE);
  ASSERT_EQ(radio.GetCheck(), BST_INDETERMINATE);
  // An indeterminate radio uses band 0, the unchecked normal band, and once disabled band 3, the
  // unchecked disabled one, never the bands 8 to 11 that its image lacks.
  EXPECT_EQ(radio.GetStateBand(), 0);
  radio.EnableWindow(FALSE);
  EXPECT_EQ(BoxPixel(), BandColor(3));
}

TEST_F(SkinCheckRadioTest, BoxIsCentredAtTheLeftAndTextFollowsIt) {
  CSkinCheck check;
  ASSERT_TRUE(check.Create("Option", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kRect, &host_, 7));
  platform::WindowImage shot = Shot();
  // (30 - 16) / 2 = 7, so the box spans rows 7 to 22 of the control; Box reports the extent
  // relative to kRect's corner, hence a left of 0.
  int top = (kRect.Height() - kBox) / 2;
  EXPECT_EQ(Box(shot, kRect, BandColor(0)), CRect(0, top, kBox, top + kBox));
  EXPECT_EQ(shot.rgb(kRect.right - 1, kRect.top), kBg);
  CRect text = Box(shot, kRect, kText);
  ASSERT_FALSE(text.IsRectEmpty());
  // The text starts 5 to 7 pixels right of the box, at control x 21 to 23.
  EXPECT_GE(text.left, kBox + 5);
  EXPECT_LE(text.left, kBox + 5 + 2);

  check.EnableWindow(FALSE);
  shot = Shot();
  // Disabled, no pixel keeps the normal text colour, and the section's disabled colour appears
  // instead.
  EXPECT_TRUE(Box(shot, kRect, kText).IsRectEmpty());
  EXPECT_FALSE(Box(shot, kRect, kDisabledText).IsRectEmpty());

  // A text change reports success and repaints.
  EXPECT_TRUE(::SetWindowTextA(check.m_hWnd, "Other"));
  CString now;
  check.GetWindowText(now);
  EXPECT_EQ(now, "Other");
}

TEST_F(SkinCheckRadioTest, HotLookFadesInOverTheBoxAndResetsOnANewSkin) {
  CSkinCheck check;
  ASSERT_TRUE(check.Create("Option", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kRect, &host_, 7));
  MoveTo(kRect.left + 5, kRect.top + 5);
  Tick(2);
  // Two ticks bring the fade to alpha 80 of 255, so the box mixes band 1 over band 0: red is (38 *
  // 80 + 20 * 175) / 255 = 25, and the sample must be within one of it.
  EXPECT_EQ(check.GetHoverFade().GetAlpha(), 80);
  COLORREF mixed = BoxPixel();
  EXPECT_NEAR(GetRValue(mixed), (GetRValue(BandColor(1)) * 80 + GetRValue(BandColor(0)) * 175) / 255, 1);
  Tick(5);
  EXPECT_EQ(BoxPixel(), BandColor(1));
  EXPECT_FALSE(check.GetHoverFade().IsFading());
  // Switching skin sets the fade back to 0 and the band back to 0, even though the mouse is still
  // over the control.
  check.AttachSkinByName("BareCheck");
  EXPECT_EQ(check.GetHoverFade().GetAlpha(), 0);
  EXPECT_EQ(check.GetStateBand(), 0);
}

// Halfway through the fade the box blends its own state's normal and hot
// bands: a checked box fades in the checked hot band, not the unchecked one.
TEST_F(SkinCheckRadioTest, EachCheckStateFadesInItsOwnHotBand) {
  for (int state : {BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE}) {
    SCOPED_TRACE(state);
    CSkinCheck check;
    ASSERT_TRUE(check.Create("Option", WS_CHILD | WS_VISIBLE | BS_AUTO3STATE, kRect, &host_, 7));
    check.SetCheck(state);
    MoveTo(kRect.left + 5, kRect.top + 5);
    Tick(2);
    ASSERT_EQ(check.GetHoverFade().GetAlpha(), 80);
    // The check value picks the group of four: unchecked mixes bands 0 and 1, checked 4 and 5,
    // indeterminate 8 and 9.
    COLORREF normal = BandColor(4 * state), hot = BandColor(4 * state + 1), mixed = BoxPixel();
    EXPECT_NEAR(GetRValue(mixed), (GetRValue(hot) * 80 + GetRValue(normal) * 175) / 255, 1);
    EXPECT_NEAR(GetGValue(mixed), (GetGValue(hot) * 80 + GetGValue(normal) * 175) / 255, 1);
    EXPECT_NEAR(GetBValue(mixed), (GetBValue(hot) * 80 + GetBValue(normal) * 175) / 255, 1);
    Tick(5);
    EXPECT_EQ(BoxPixel(), hot);
    check.DestroyWindow();
    // Sends the mouse to the host's far corner, and seven ticks let any fade finish before the
    // next iteration creates its button.
    MoveTo(kHostW - 2, kHostH - 2);
    Tick(7);
  }
}

TEST_F(SkinCheckRadioTest, ClicksToggleAndADoubleClickTogglesTwice) {
  CSkinCheck check;
  ASSERT_TRUE(check.Create("Option", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kRect, &host_, 7));
  int x = kRect.left + 8, y = kRect.top + 15;
  Press(true, x, y);
  // While the button is held down the box shows band 2.
  EXPECT_EQ(BoxPixel(), BandColor(2));  // pressed
  Press(false, x, y);
  EXPECT_EQ(check.GetCheck(), BST_CHECKED);
  EXPECT_EQ(host_.Count(7, BN_CLICKED), 1);

  // Moving the test clock on by a second keeps the earlier press apart from the next two clicks,
  // which form a double click; its second press must still toggle and send BN_CLICKED, giving
  // three in all.
  platform::advance_test_clock(1000);
  Click(x, y);
  Click(x, y);
  EXPECT_EQ(host_.Count(7, BN_CLICKED), 3);
  EXPECT_EQ(check.GetCheck(), BST_CHECKED);  // toggled twice, back where it was

  CSkinRadio radio;
  ASSERT_TRUE(radio.Create("Choice", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(10, 60, 150, 90), &host_, 8));
  // The mouse is moved there first so the radio is hot when clicked; once the fade ends it shows
  // band 5, checked and hot.
  MoveTo(18, 75);
  Click(18, 75);
  EXPECT_EQ(radio.GetCheck(), BST_CHECKED);
  Tick(7);
  EXPECT_EQ(Shot().rgb(18, 75), BandColor(4 + 1));  // checked and under the mouse, fade done
}

TEST_F(SkinCheckRadioTest, FocusRectangleOnlyWhenTheSkinAsks) {
  CSkinCheck check;
  ASSERT_TRUE(check.Create("Option", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, kRect, &host_, 7));
  check.SetFocus();
  platform::WindowImage plain = Shot();
  check.AttachSkinByName("FocusCheck");
  check.SetFocus();
  platform::WindowImage focused = Shot();
  // Counts the pixels right of the box, starting 2 pixels past it, that differ between the two
  // shots; more than ten differ only because FocusCheck turns the focus rectangle on, while
  // [Default] sets ShowFocusRect=False.
  int differing = 0;
  for (int y = kRect.top; y < kRect.bottom; ++y)
    for (int x = kRect.left + kBox + 2; x < kRect.right; ++x)
      if (plain.rgb(x, y) != focused.rgb(x, y)) ++differing;
  EXPECT_GT(differing, 10);
}

}  // namespace
