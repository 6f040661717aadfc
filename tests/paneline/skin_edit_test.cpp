// The skinned edit on the headless layer: the cue text's state machine,
// the colours of text and background in each state, the frame's shapes and
// its hover fade, and what the parent hears when the user types.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Paneline/skin_edit.h"
#include "Paneline/skin_painting.h"
#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::PumpControls;
using paneline_test::SkinControlTest;

// These colours repeat the values in SetUp's skin text, so pixel checks can compare against the
// same numbers the skin was given.
constexpr COLORREF kBg = RGB(90, 20, 20);
constexpr COLORREF kBorder = RGB(0, 0, 200);
constexpr COLORREF kHot = RGB(200, 0, 0);
constexpr COLORREF kDisabledBorder = RGB(100, 100, 100);
constexpr COLORREF kTextBg = RGB(240, 250, 230);
constexpr COLORREF kDisabledTextBg = RGB(200, 210, 220);
constexpr COLORREF kText = RGB(10, 100, 10);
constexpr COLORREF kDisabledText = RGB(120, 60, 0);

// Builds skinned edits on the headless host from SkinControlTest and reads back their pixels,
// their cue-text state and the parent's notifications.
class SkinEditTest : public SkinControlTest {
 public:
  // The edit's rectangle in host co-ordinates, 160 by 24; At, Ink and the frame checks all measure
  // from its corner.
  const CRect kRect{10, 10, 170, 34};

  void SetUp() override {
    SkinControlTest::SetUp();
    // One block of colours and a font, shared by the three sections that draw frames.
    const char* colours =
        "BackgroundColor=90,20,20\nBorderColor=0,0,200\nHotBorderColor=200,0,0\nDisabledBorderColor=100,100,100\n"
        "TextBgColor=240,250,230\nDisabledTextBgColor=200,210,220\nTextColor=10,100,10\n"
        "DisabledTextColor=120,60,0\nFont=Tahoma,-16,B\n";
    // DefaultEdit has square corners, RoundEdit rounds all four, and LeftRoundEdit rounds only the
    // left side. LowerCaseEdit spells its flags in lower case, and BareEdit has no keys, so its
    // values come from fallbacks such as [Default]'s text colour of 1,1,1.
    LoadSkin(std::string("[Default]\nTextColor=1,1,1\n[DefaultEdit]\n") + colours + "[RoundEdit]\n" + colours +
             "RoundBorder=True\n[LeftRoundEdit]\n" + colours + "RoundBorder=True\nRightRoundBorder=False\n" +
             "[LowerCaseEdit]\nRoundBorder=true\nRightRoundBorder=true\n[BareEdit]\n");
  }
  // The child id is 40, the id that host_.Count(40, EN_CHANGE) counts. WS_EX_CLIENTEDGE is the
  // default because the skinned frame is drawn only with it (compare the test without it).
  void Make(CSkinEdit& edit, DWORD exStyle = WS_EX_CLIENTEDGE, const char* text = "") {
    ASSERT_TRUE(edit.CreateEx(exStyle, "EDIT", text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, kRect, &host_, 40));
    PumpControls();
  }
  // A pixel at an offset from the edit's top-left corner.
  COLORREF At(int x, int y) { return Shot().rgb(kRect.left + x, kRect.top + y); }
  // The text's strongest pixel inside the frame: the one furthest from
  // `background` (glyph edges are blended with it).
  COLORREF Ink(COLORREF background) {
    // Only pixels at least 3 in from each side are scanned, which keeps out the frame and the
    // inner ring. The distance is the sum of the channel differences: text (10, 100, 10) on (240,
    // 250, 230) gives 230 + 150 + 220 = 600. With no differing pixel, `background` itself comes
    // back.
    platform::WindowImage shot = Shot();
    COLORREF ink = background;
    int best = 0;
    for (int y = kRect.top + 3; y < kRect.bottom - 3; ++y)
      for (int x = kRect.left + 3; x < kRect.right - 3; ++x) {
        COLORREF c = shot.rgb(x, y);
        int d = std::abs(GetRValue(c) - GetRValue(background)) + std::abs(GetGValue(c) - GetGValue(background)) +
                std::abs(GetBValue(c) - GetBValue(background));
        // The strict comparison keeps the first pixel found among equally distant ones.
        if (d > best) best = d, ink = c;
      }
    return ink;
  }
  // Allows 24 per channel, since even the strongest glyph pixel may not reach the full text
  // colour.
  static void ExpectNear(COLORREF got, COLORREF want) {
    EXPECT_NEAR(GetRValue(got), GetRValue(want), 24);
    EXPECT_NEAR(GetGValue(got), GetGValue(want), 24);
    EXPECT_NEAR(GetBValue(got), GetBValue(want), 24);
  }
  // Reads the edit's text as the window holds it, so while the cue shows this is the cue text.
  CString Text(CSkinEdit& edit) {
    CString text;
    edit.GetWindowText(text);
    return text;
  }
};

TEST_F(SkinEditTest, DescriptionDefaultsAndBorderShapeKeys) {
  CEditSkin skin;
  ASSERT_TRUE(skin.Load(SkinPath(), "BareEdit"));
  CSkinManager& manager = CSkinManager::instance();
  // BareEdit sets nothing: the text background falls back to the system window colour, the
  // disabled background to the text background, the border to the manager's default and the text
  // colour to [Default]'s.
  EXPECT_EQ(skin.m_clrTextBg, ::GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(skin.m_clrDisabledTextBg, skin.m_clrTextBg);
  EXPECT_EQ(skin.m_clrBorder, manager.GetDefaultBorderColor());
  EXPECT_EQ(skin.m_clrText, RGB(1, 1, 1));
  EXPECT_FALSE(skin.m_bRoundBorder);
  EXPECT_TRUE(skin.m_bRightRoundBorder);  // missing: rounded
  ASSERT_TRUE(skin.Load(SkinPath(), "LowerCaseEdit"));
  EXPECT_FALSE(skin.m_bRoundBorder);       // only the exact "True"
  EXPECT_FALSE(skin.m_bRightRoundBorder);  // given, and not exactly "True"
  ASSERT_TRUE(skin.Load(SkinPath(), "LeftRoundEdit"));
  EXPECT_TRUE(skin.m_bRoundBorder);
  EXPECT_FALSE(skin.m_bRightRoundBorder);
}

// Each step acts, pumps messages, then checks the cue flag and the window text. The steps run in
// order, and each starts from the state the one before left.
TEST_F(SkinEditTest, CueTextComesAndGoesWithFocusAndInput) {
  CSkinEdit edit;
  Make(edit, WS_EX_CLIENTEDGE, "typed");
  CWnd other;
  // A second plain edit that can take the focus, so the skinned edit sees itself lose focus.
  ASSERT_TRUE(other.CreateEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, CRect(10, 100, 100, 120), &host_, 41));
  struct Step {
    const char* name;
    void (*act)(CSkinEdit&, CWnd&);
    BOOL showing;
    const char* text;
  } steps[] = {
      {"tips replace the text", [](CSkinEdit& e, CWnd&) { e.SetTips("search"); }, TRUE, "search"},
      {"an empty tip changes nothing", [](CSkinEdit& e, CWnd&) { e.SetTips(""); }, TRUE, "search"},
      {"focus empties it", [](CSkinEdit& e, CWnd&) { e.SetFocus(); }, FALSE, ""},
      {"leaving it empty shows the cue", [](CSkinEdit&, CWnd& o) { o.SetFocus(); }, TRUE, "search"},
      {"focus again", [](CSkinEdit& e, CWnd&) { e.SetFocus(); }, FALSE, ""},
      {"input", [](CSkinEdit& e, CWnd&) { e.SetWindowText("abc"); }, FALSE, "abc"},
      {"leaving with text keeps it", [](CSkinEdit&, CWnd& o) { o.SetFocus(); }, FALSE, "abc"},
      {"tips again", [](CSkinEdit& e, CWnd&) { e.SetTips("find"); }, TRUE, "find"},
      {"the client's text ends the cue", [](CSkinEdit& e, CWnd&) { e.SetWindowText("find"); }, FALSE, "find"},
      {"focus keeps real text", [](CSkinEdit& e, CWnd&) { e.SetFocus(); }, FALSE, "find"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(edit, other);
    PumpControls();
    EXPECT_EQ(edit.IsShowingTips(), step.showing);
    EXPECT_EQ(Text(edit), step.text);
  }
  // A text change reports success.
  EXPECT_TRUE(::SetWindowTextA(edit.m_hWnd, "done"));
}

TEST_F(SkinEditTest, TextColoursFollowStateAndCue) {
  CSkinEdit edit;
  // "HHHH" gives solid vertical strokes, so Ink finds a pixel close to the full text colour.
  Make(edit, WS_EX_CLIENTEDGE, "HHHH");
  ExpectNear(Ink(kTextBg), kText);
  // Six pixels in from the right end lies past the short text, so only the text background shows
  // there.
  EXPECT_EQ(At(kRect.Width() - 6, kRect.Height() / 2), kTextBg);
  edit.SetTips("HHHH");
  // The cue is drawn in the class's cue colour rather than the skin's text colour.
  ExpectNear(Ink(kTextBg), CSkinEdit::kTipsColor);
  // Disabled, also while the cue shows.
  edit.EnableWindow(FALSE);
  ExpectNear(Ink(kDisabledTextBg), kDisabledText);
  EXPECT_EQ(At(kRect.Width() - 6, kRect.Height() / 2), kDisabledTextBg);
  EXPECT_EQ(At(0, kRect.Height() / 2), kDisabledBorder);
}

TEST_F(SkinEditTest, FrameShapes) {
  int w = kRect.Width(), h = kRect.Height();
  struct Case {
    const char* section;
    COLORREF corner, topLeftInside, leftEdge, rightEdge, topEdge;
  } cases[] = {
      {"DefaultEdit", kBorder, kTextBg, kBorder, kBorder, kBorder},
      {"RoundEdit", kBg, kBorder, kBorder, kBorder, kBorder},
      {"LeftRoundEdit", kBg, kBorder, kBorder, kBg, kBorder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    CSkinEdit edit;
    // The skin is attached before Make, so the edit is created and first painted with that
    // section's shape.
    edit.AttachSkinByName(c.section);
    Make(edit);
    platform::WindowImage shot = Shot();
    auto at = [&](int x, int y) { return shot.rgb(kRect.left + x, kRect.top + y); };
    // On rounded corners the corner pixel is left in the skin's background colour, and the curve's
    // border passes through (1, 1). On square corners (1, 1) is already inside, in the text
    // background.
    EXPECT_EQ(at(0, 0), c.corner);
    EXPECT_EQ(at(1, 1), c.topLeftInside);
    EXPECT_EQ(at(0, h / 2), c.leftEdge);
    EXPECT_EQ(at(w - 1, h / 2), c.rightEdge);
    EXPECT_EQ(at(w / 2, 0), c.topEdge);
    EXPECT_EQ(at(1, h / 2), kTextBg);  // the inner ring
    // Each case's edit is destroyed so the next one, with the same rectangle and id, is the only
    // one there.
    edit.DestroyWindow();
  }
  // The open right side: the top edge runs to the last column.
  CSkinEdit open;
  open.AttachSkinByName("LeftRoundEdit");
  Make(open);
  EXPECT_EQ(At(w - 1, 0), kBorder);
}

TEST_F(SkinEditTest, WithoutClientEdgeTheSystemFrameStaysButColoursApply) {
  CSkinEdit edit;
  Make(edit, 0, "HHHH");
  ExpectNear(Ink(kTextBg), kText);
  // Without the client edge the corner is left to the system frame, not the skin's border colour.
  EXPECT_NE(At(0, 0), kBorder);
  EXPECT_EQ(At(0, kRect.Height() / 2), kTextBg);
}

TEST_F(SkinEditTest, BorderFadesTowardsTheHotColour) {
  CSkinEdit edit;
  Make(edit);
  int h = kRect.Height();
  // A point 20 pixels in and 10 down, inside the edit, so the edit sees the mouse come on and
  // starts fading.
  MoveTo(kRect.left + 20, kRect.top + 10);
  EXPECT_EQ(At(0, h / 2), kBorder);
  // The fade moves 40 per tick (40, 80, ...), so two ticks give alpha 80.
  Tick(2);
  COLORREF from = kBorder, to = kHot;
  EXPECT_EQ(edit.GetRingColor(), BlendColor(&from, &to, 80));
  EXPECT_EQ(At(0, h / 2), BlendColor(&from, &to, 80));
  // Seven ticks in all take the fade to 255, the hot colour.
  Tick(5);
  EXPECT_EQ(At(0, h / 2), kHot);
  // A host point outside kRect, so the edit sees the mouse leave; seven more ticks fade it back to
  // 0.
  MoveTo(230, 150);
  Tick(7);
  EXPECT_EQ(At(0, h / 2), kBorder);
  EXPECT_FALSE(edit.GetHoverFade().IsFading());
}

TEST_F(SkinEditTest, TypingNotifiesTheParentAndTheSkinFontComesAndGoes) {
  // With no default skin, SetSkin(nullptr) below leaves the edit with no skin at all, which is
  // when its own font comes back.
  CSkinEdit::SetDefaultSkin(nullptr);
  CSkinEdit edit;
  Make(edit);
  HFONT own = static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT));
  // The edit's own font is set before a skin is attached, so the skin's font replaces it and
  // SetSkin(nullptr) can restore it.
  edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(own));
  edit.AttachSkinByName("DefaultEdit");
  EXPECT_NE(edit.GetFont()->GetSafeHandle(), own);

  // The click gives the edit focus, so the injected keystrokes reach it.
  Click(kRect.left + 20, kRect.top + 10);
  platform::inject_text("ab");
  PumpControls();
  EXPECT_EQ(Text(edit), "ab");
  // At least one EN_CHANGE is required, since typing two characters may send one per character.
  EXPECT_GE(host_.Count(40, EN_CHANGE), 1);

  edit.SetSkin(nullptr);
  EXPECT_EQ(edit.GetFont()->GetSafeHandle(), own);
}

}  // namespace
