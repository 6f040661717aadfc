// The menu code's colour helpers, gradients, off-screen item DC and error box.
#include "Paneline/skin_menu_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paneline/skin_menu.h"
#include "platform/base/message_box.h"

namespace {

// A 32-bit bitmap selected into a memory DC, filled with one colour.
struct Canvas {
  // The default fill RGB(1, 2, 3) differs from every colour the tests paint, so a pixel that still
  // holds it was not touched by the code under test.
  Canvas(int w, int h, COLORREF fill = RGB(1, 2, 3)) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(w, h, 1, 32, nullptr);
    // The bitmap that was selected before is kept so the destructor can select it back before the
    // CBitmap member is destroyed.
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, fill);
  }
  ~Canvas() { dc.SelectObject(old); }
  COLORREF at(int x, int y) { return dc.GetPixel(x, y); }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

// Puts the process-wide values back after a test changed them.
class MenuDrawingTest : public ::testing::Test {
 protected:
  // The three globals are process-wide, so each test's changes are saved here and undone in
  // TearDown.
  void SetUp() override {
    colors_ = g_nMenuScreenColors;
    contrast_ = g_bMenuHighContrast;
    gradient_ = g_pfnMenuGradientFill;
  }
  void TearDown() override {
    g_nMenuScreenColors = colors_;
    g_bMenuHighContrast = contrast_;
    g_pfnMenuGradientFill = gradient_;
    // An empty handler replaces the error-box test's lambda, which captures a vector that no
    // longer exists after that test.
    platform::set_message_box_handler({});
  }
  int colors_ = 0;
  BOOL contrast_ = FALSE;
  GradientFillFn gradient_ = nullptr;
};

TEST_F(MenuDrawingTest, ColourHelpersWorkPerChannelAndStayInEightBits) {
  const COLORREF white = RGB(255, 255, 255);
  struct Case {
    const char* what;
    COLORREF got, want;
  } cases[] = {
      {"Darken(50, white)", DarkenColor(50, white), RGB(205, 205, 205)},
      {"Darken(0, x)", DarkenColor(0, RGB(10, 128, 250)), RGB(10, 128, 250)},
      {"Darken(255, x)", DarkenColor(255, RGB(10, 128, 250)), RGB(0, 0, 0)},
      {"Lighten(100, black)", LightenColor(100, RGB(0, 0, 0)), RGB(100, 100, 100)},
      {"Lighten(60, 200)", LightenColor(60, RGB(200, 0, 255)), RGB(213, 60, 255)},
      {"Mix86", MixColor86(RGB(100, 0, 255), RGB(0, 100, 255)), RGB(86, 14, 255)},
      {"Mix70 clamps 179 + 77", MixColor70(white, white), white},
      {"Mix70", MixColor70(RGB(10, 0, 100), RGB(0, 10, 200)), RGB(7, 3, 130)},
      {"ShadeBlue(white)", ShadeColorBlue(white), RGB(179, 179, 217)},
      {"ShadeBlue(black)", ShadeColorBlue(RGB(0, 0, 0)), RGB(0, 0, 39)},
      {"Gray(10,20,31)", GrayColor(RGB(10, 20, 31)), RGB(20, 20, 20)},
      {"AddTo(10, 250,0,0)", AddToColor(10, RGB(250, 0, 0)), RGB(255, 10, 10)},
      {"AddTo(-20) stays above 0", AddToColor(-20, RGB(10, 30, 0)), RGB(0, 10, 0)},
  };
  // Each case carries its label, so a failure names it. Mix70 weighs 70 to 30: for blue, 100 * 0.7
  // + 200 * 0.3 = 130. For white, 179 + 77 = 256, which is clamped to 255. Lighten(60) moves 200
  // by 60/255 of its gap of 55, giving 213.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The boundary sits exactly at mid-grey: one more step in red alone makes the colour light.
  EXPECT_FALSE(IsLightColor(RGB(128, 128, 128)));
  EXPECT_TRUE(IsLightColor(RGB(129, 128, 128)));
  // MulDiv rounds halves away from zero, also below zero.
  EXPECT_EQ(MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv(5, 1, 2), 3);
}

TEST_F(MenuDrawingTest, TheXpHighlightDependsOnContrastAndColourDepth) {
  COLORREF window = GetSysColor(COLOR_WINDOW), highlight = GetSysColor(COLOR_HIGHLIGHT);
  g_bMenuHighContrast = FALSE;
  g_nMenuScreenColors = 64000;
  EXPECT_EQ(GetXpHighlightColor(), MixColor70(window, highlight));
  g_nMenuScreenColors = 256;
  EXPECT_EQ(GetXpHighlightColor(), window);
  // The colour count is still 256 here, so high contrast takes precedence over colour depth.
  g_bMenuHighContrast = TRUE;
  EXPECT_EQ(GetXpHighlightColor(), highlight);
}

TEST_F(MenuDrawingTest, SteppedGradientsPaintTwoPixelStripsUpToTheEndColour) {
  g_pfnMenuGradientFill = nullptr;
  Canvas c(12, 4);
  RECT r{0, 0, 12, 4};
  // TRUE gives a horizontal gradient. With width 12, n = 10. At i = 4 the strip is RGB(80, 40, 0).
  DrawGradient(&c.dc, &r, RGB(0, 0, 0), RGB(200, 100, 0), TRUE, FALSE);
  // n = 10: strips at 0, 2, ..., 10, the strip at i of colour start + (end - start) * i / n.
  for (int i = 0; i <= 10; i += 2) {
    COLORREF want = RGB(MulDiv(200, i, 10), MulDiv(100, i, 10), 0);
    EXPECT_EQ(c.at(i, 0), want) << i;
    EXPECT_EQ(c.at(i + 1, 3), want) << i;
  }
  // The last pixel column belongs to the strip at 10, which already has the end colour.
  EXPECT_EQ(c.at(11, 2), RGB(200, 100, 0));

  Canvas v(3, 8);
  RECT rv{0, 0, 3, 8};
  // FALSE gives a vertical gradient. With height 8, n = 6, so the strip at y = 2 has blue 60 - 60
  // * 2 / 6 = 40.
  DrawGradient(&v.dc, &rv, RGB(0, 0, 60), RGB(0, 0, 0), FALSE, FALSE);
  EXPECT_EQ(v.at(1, 0), RGB(0, 0, 60));
  EXPECT_EQ(v.at(1, 7), RGB(0, 0, 0));
  EXPECT_EQ(v.at(2, 2), RGB(0, 0, 40));
}

TEST_F(MenuDrawingTest, AGradientTwoPixelsLongDrawsOneStripInTheStartColour) {
  g_pfnMenuGradientFill = nullptr;
  // With an extent of 2 or less, n is 0 or below, so no steps are interpolated.
  for (int extent : {0, 1, 2}) {
    Canvas c(4, 4, RGB(9, 9, 9));
    RECT r{0, 0, extent, 4};
    DrawGradient(&c.dc, &r, RGB(255, 0, 0), RGB(0, 0, 255), TRUE, FALSE);
    if (extent > 0) {
      EXPECT_EQ(c.at(extent - 1, 1), RGB(255, 0, 0)) << extent;
    }
    // Column 3 keeps its fill, so the single strip is clipped to the rectangle, and extent 0
    // paints nothing at all.
    EXPECT_EQ(c.at(3, 1), RGB(9, 9, 9)) << "nothing outside the rectangle, extent " << extent;
  }
}

TEST_F(MenuDrawingTest, TheSystemGradientRunsFromStartToEnd) {
  // The system fill interpolates per pixel, so only the ends and the unused red channel are
  // checked, not exact values.
  g_pfnMenuGradientFill = &GradientFill;
  Canvas c(100, 2);
  RECT r{0, 0, 100, 2};
  DrawGradient(&c.dc, &r, RGB(0, 0, 0), RGB(0, 250, 0), TRUE, FALSE);
  EXPECT_LT(GetGValue(c.at(1, 0)), 10);
  EXPECT_GT(GetGValue(c.at(98, 0)), 240);
  EXPECT_EQ(GetRValue(c.at(50, 1)), 0);
}

TEST_F(MenuDrawingTest, TheMemDcCopiesToItsRectangleUnlessCancelled) {
  Canvas target(20, 20, RGB(0, 0, 0));
  RECT r{5, 6, 15, 12};
  {
    // The off-screen DC takes target coordinates, and its content reaches the target only when it
    // is destroyed.
    CSkinMemDC mem(&r, target.dc.m_hDC);
    mem.FillSolidRect(&r, RGB(0, 255, 0));  // target coordinates
    EXPECT_EQ(target.at(5, 6), RGB(0, 0, 0)) << "nothing shows before the copy";
  }
  EXPECT_EQ(target.at(5, 6), RGB(0, 255, 0));
  EXPECT_EQ(target.at(14, 11), RGB(0, 255, 0));
  // The right and bottom edges of the rectangle are exclusive, so columns 15 and beyond stay
  // black.
  EXPECT_EQ(target.at(15, 11), RGB(0, 0, 0));
  EXPECT_EQ(target.at(4, 6), RGB(0, 0, 0));
  {
    CSkinMemDC mem(&r, target.dc.m_hDC);
    mem.FillSolidRect(&r, RGB(255, 0, 0));
    // After DoCancel the destructor copies nothing, so the green from the first block survives.
    mem.DoCancel();
  }
  EXPECT_EQ(target.at(10, 8), RGB(0, 255, 0));
}

TEST_F(MenuDrawingTest, TheErrorBoxShowsTheSystemTextOrSaysItHasNone) {
  std::vector<std::string> shown;
  platform::set_message_box_handler([&](const char* text, const char* caption, unsigned type) {
    shown.push_back(std::string(caption) + "|" + text + "|" + std::to_string(type));
    return IDOK;
  });
  // An error code of 0 shows no box at all.
  SetLastError(0);
  ShowLastErrorBox();
  EXPECT_TRUE(shown.empty());
  SetLastError(1401);  // invalid menu handle: the system has a text for it
  ShowLastErrorBox();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Error|", 0), 0u);
  // When the system has text for the code, that text is shown and the fallback wording is not
  // used.
  EXPECT_EQ(shown[0].find("not found"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find(std::string("|").append(std::to_string(MB_ICONINFORMATION))), std::string::npos);
  // For a code with no system text, the fallback prints the code in hex and uses MB_OK |
  // MB_ICONINFORMATION.
  SetLastError(0x7654321);
  ShowLastErrorBox();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "Error|Error message 0x7654321 not found|" + std::to_string(MB_OK | MB_ICONINFORMATION));
}

TEST_F(MenuDrawingTest, ProbesAnswerFromTheSystemTables) {
  EXPECT_EQ(GetWindowsVersionClass(), 7u) << "the layer reports XP";
  // Calling the probe also stores its result in this global.
  EXPECT_EQ(g_nMenuVersionClass, 7u);
  // With the stored count cleared to 0, the probe asks the system layer again.
  g_nMenuScreenColors = 0;
  EXPECT_EQ(GetScreenColorCount(), 64000);
  EXPECT_FALSE(IsDropShadowOn());
}

TEST_F(MenuDrawingTest, MenuBarBrushesFollowTheDrawModeAndAreMadeOnce) {
  UINT mode = CSkinMenu::GetMenuDrawMode();
  CSkinMenu::SetMenuDrawMode(0);
  // Mode 0 gives no brush, so menu bars keep the system background.
  EXPECT_EQ(GetMenuBarBrush(), nullptr);
  CSkinMenu::SetMenuDrawMode(2);
  HBRUSH solid = GetMenuBarBrush();
  ASSERT_NE(solid, nullptr);
  LOGBRUSH lb{};
  GetObjectA(solid, sizeof lb, &lb);
  EXPECT_EQ(lb.lbStyle, UINT(BS_SOLID));
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
  // A second call returns the same handle, so the brush is made once per mode rather than on each
  // call.
  EXPECT_EQ(GetMenuBarBrush(), solid);
  CSkinMenu::SetMenuDrawMode(9);
  HBRUSH pattern = GetMenuBarBrush();
  GetObjectA(pattern, sizeof lb, &lb);
  EXPECT_EQ(lb.lbStyle, UINT(BS_PATTERN)) << "a gradient on a deep screen";
  CSkinMenu::SetMenuDrawMode(3);
  // Mode 3 returns the solid brush made for mode 2, which shows that brushes are looked up among
  // those already made.
  EXPECT_EQ(GetMenuBarBrush(), solid) << "found again among those made";

  CSkinMenu skinned;
  skinned.CreateMenu();
  CMenu plain;
  plain.CreateMenu();
  // Only the CSkinMenu gets the bar brush. The plain CMenu is left unchanged.
  ApplyMenuBarBackground(skinned.m_hMenu);
  ApplyMenuBarBackground(plain.m_hMenu);
  MENUINFO info{sizeof(MENUINFO), MIM_BACKGROUND, 0, 0, nullptr, 0, 0};
  GetMenuInfo(skinned.m_hMenu, &info);
  EXPECT_EQ(info.hbrBack, GetMenuBarBrush());
  // hbrBack is cleared so that a value left over from the first query cannot satisfy the check.
  info.hbrBack = nullptr;
  GetMenuInfo(plain.m_hMenu, &info);
  EXPECT_EQ(info.hbrBack, nullptr);
  EXPECT_FALSE(RedrawMenuItem(nullptr, &skinned, -1, 0));
  // The draw mode is static on CSkinMenu and is not restored in TearDown, so it is put back here.
  CSkinMenu::SetMenuDrawMode(mode);
}

}  // namespace
