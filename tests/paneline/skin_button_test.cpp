// The skinned push button on the headless layer, drawn from a test skin
// whose state bands are solid colours: one pixel tells which band shows.
// States, the hover fade, caption and picture placement, clicks and the
// parent's notifications, cursor and tooltip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Paneline/skin_button.h"
#include "Paneline/skin_manager.h"
#include "platform/base/clock.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/resources.h"
#include "tests/paneline/test_skin.h"
#include "tests/support/temp_dir.h"

namespace {

using paneline_test::kKey;

constexpr int kBands = 5;
constexpr int kTile = 3;
constexpr COLORREF kBackground = RGB(10, 200, 90);
constexpr COLORREF kText = RGB(250, 250, 0);
constexpr COLORREF kFocusText = RGB(0, 250, 250);
constexpr COLORREF kDisabledText = RGB(250, 0, 0);
constexpr COLORREF kPicture = RGB(90, 30, 160);
constexpr COLORREF kFocusPicture = RGB(160, 90, 30);

// Tile i of band b; the top-left corner tile of every band is the key.
COLORREF BandTile(int band, int tile) {
  if (tile == 0) return kKey;
  return RGB(30 + 40 * band, 40 + 10 * tile, 220 - 40 * band);
}
COLORREF BandCentre(int band) { return BandTile(band, 4); }

// A host window that keeps the notifications of its buttons.
class CHost : public CWnd {
 public:
  std::vector<std::pair<int, int>> commands;  // (id, code)

 protected:
  BOOL OnCommand(WPARAM wp, LPARAM) override {
    commands.emplace_back(LOWORD(wp), HIWORD(wp));
    return TRUE;
  }
};

// What a program's message loop does: input goes through PreTranslateMessage.
void Pump() {
  platform::update_windows();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (AfxPreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

class SkinButtonTest : public ::testing::Test {
 public:
  static constexpr int kX = 20, kY = 20, kW = 80, kH = 30;

  void SetUp() override {
    platform::set_test_clock(1'700'000'000'000);
    std::vector<COLORREF> colors;
    for (int b = 0; b < kBands; ++b)
      for (int i = 0; i < 9; ++i) colors.push_back(BandTile(b, i));
    paneline_test::WriteBmp24(dir_.file("bands.bmp"), 3 * kTile, 3 * kTile * kBands,
                              paneline_test::TileGrid(kTile, kBands, colors));
    WritePicture("pic.bmp", kPicture);
    WritePicture("focuspic.bmp", kFocusPicture);
    Write("skin.ini",
          "[Default]\nFont=Tahoma,-16,B\nTextColor=1,1,1\nDisabledTextColor=2,2,2\nBackgroundColor=3,3,3\n"
          "ShowFocusRect=False\n"
          "[Image]\nPic=pic.bmp\nFocusPic=focuspic.bmp\nMissing=nothing.bmp\n"
          "[DefaultButton]\nImage=bands.bmp\nImageCount=5\nBorder=3\nBackgroundColor=10,200,90\n"
          "TextColor=250,250,0\nFocusTextColor=0,250,250\nDisabledTextColor=250,0,0\nFont=Tahoma,-16,B\n"
          "[FocusRectBtn]\nImage=bands.bmp\nImageCount=5\nBorder=3\nShowFocusRect=True\n"
          "BackgroundColor=10,200,90\nTextColor=250,250,0\n"
          "[OneBandBtn]\nImage=bands.bmp\nImageCount=1\nBorder=3\nBackgroundColor=10,200,90\n"
          "[MarginBtn]\nImage=bands.bmp\nImageCount=5\nBorder=3\nLeftMargin=6\nRightMargin=4\n"
          "BackgroundColor=10,200,90\nTextColor=250,250,0\nFocusTextColor=0,250,250\nDisabledTextColor=250,0,0\n"
          "Font=Tahoma,-16,B\n"
          "[NoImageBtn]\nImage=absent.bmp\n");
    ASSERT_TRUE(CSkinManager::instance().LoadSkin(SkinPath()));
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  }
  void TearDown() override {
    button_.DestroyWindow();
    host_.DestroyWindow();
    platform::pump_messages();
    CSkinManager::instance().RemoveSkin();
    platform::clear_test_clock();
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.file(name), std::ios::binary) << text;
    return dir_.file(name);
  }
  // An 8x8 picture of one colour with a keyed top-left pixel.
  void WritePicture(const std::string& name, COLORREF color) {
    std::vector<COLORREF> px(64, color);
    px[0] = kKey;
    paneline_test::WriteBmp24(dir_.file(name), 8, 8, px);
  }
  std::string SkinPath() const { return dir_.path() + "\\skin.ini"; }

  void CreateButton(const char* caption = "", DWORD style = BS_PUSHBUTTON) {
    ASSERT_TRUE(button_.Create(caption, WS_CHILD | WS_VISIBLE | style, CRect(kX, kY, kX + kW, kY + kH), &host_, 100));
    Pump();
  }
  platform::WindowImage Shot() {
    Pump();
    return platform::render_window(host_);
  }
  COLORREF Centre() { return Shot().rgb(kX + kW / 2, kY + kH - 6); }
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      platform::advance_test_clock(CSkinHoverFade::kPeriodMs);
      Pump();
    }
  }
  void MoveTo(int x, int y) {
    platform::inject_mouse_move(x, y);
    Pump();
  }
  void Button(bool down, int x, int y) {
    platform::inject_mouse_button(platform::MouseButton::kLeft, down, x, y);
    Pump();
  }
  void HoverFully() {
    MoveTo(kX + 5, kY + 5);
    Tick(7);
  }
  int Clicks() const {
    return int(std::count(host_.commands.begin(), host_.commands.end(), std::make_pair(100, int(BN_CLICKED))));
  }
  // The box around the pixels of `color` inside the button; empty when none.
  CRect Box(const platform::WindowImage& shot, COLORREF color) {
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = kY; y < kY + kH; ++y)
      for (int x = kX; x < kX + kW; ++x)
        if (shot.rgb(x, y) == color) {
          box.left = std::min(box.left, x - kX);
          box.top = std::min(box.top, y - kY);
          box.right = std::max(box.right, x - kX + 1);
          box.bottom = std::max(box.bottom, y - kY + 1);
        }
    return box.left == INT_MAX ? CRect() : box;
  }

  testing_support::TempDir dir_;
  CHost host_;
  CSkinButton button_;
};

TEST_F(SkinButtonTest, DescriptionReadsItsSectionAndAFailedReloadKeepsIt) {
  CButtonSkin skin;
  ASSERT_TRUE(skin.Load(SkinPath(), "FocusRectBtn"));
  CSkinManager& manager = CSkinManager::instance();
  EXPECT_EQ(skin.m_nImageCount, 5);
  EXPECT_EQ(skin.m_nBorder, 3);
  EXPECT_TRUE(skin.m_bShowFocusRect);
  EXPECT_EQ(skin.m_clrTransparent, manager.GetDefaultTransColor());
  EXPECT_EQ(skin.m_clrFocusText, kText);  // follows this section's text colour
  EXPECT_EQ(skin.m_clrDisabledText, RGB(2, 2, 2));
  EXPECT_EQ(skin.m_rcMargins, CRect(0, 0, 0, 0));

  CButtonSkin defaults;
  ASSERT_TRUE(defaults.Load(SkinPath(), "OneBandBtn"));
  EXPECT_FALSE(defaults.m_bShowFocusRect);  // [Default] says False
  EXPECT_EQ(defaults.m_clrText, RGB(1, 1, 1));
  ASSERT_TRUE(defaults.Load(SkinPath(), "MarginBtn"));
  EXPECT_EQ(defaults.m_rcMargins, CRect(6, 0, 4, 0));
  EXPECT_EQ(defaults.m_nImageCount, 5);

  // A section whose image is missing fails and leaves the description whole.
  EXPECT_FALSE(skin.Load(SkinPath(), "NoImageBtn"));
  EXPECT_FALSE(skin.m_image.IsNull());
  EXPECT_TRUE(skin.IsLoaded());
  EXPECT_EQ(skin.m_nBorder, 3);
  CButtonSkin none;
  EXPECT_FALSE(none.Load(SkinPath(), "NoImageBtn"));
  EXPECT_FALSE(none.IsLoaded());
}

TEST_F(SkinButtonTest, EachStateShowsItsBand) {
  struct Case {
    const char* name;
    DWORD style;
    int band;
    void (*arrange)(SkinButtonTest&);
  } cases[] = {
      {"normal", BS_PUSHBUTTON, 0, [](SkinButtonTest&) {}},
      {"default", BS_DEFPUSHBUTTON, 4, [](SkinButtonTest&) {}},
      {"hot", BS_DEFPUSHBUTTON, 1, [](SkinButtonTest& t) { t.HoverFully(); }},
      {"pressed", BS_PUSHBUTTON, 2, [](SkinButtonTest& t) { t.button_.SetState(TRUE); }},
      {"checked", BS_AUTOCHECKBOX | BS_PUSHLIKE, 2, [](SkinButtonTest& t) { t.button_.SetCheck(BST_CHECKED); }},
      {"disabled default", BS_DEFPUSHBUTTON, 3, [](SkinButtonTest& t) { t.button_.EnableWindow(FALSE); }},
      {"disabled while hot", BS_PUSHBUTTON, 3,
       [](SkinButtonTest& t) {
         t.HoverFully();
         t.button_.EnableWindow(FALSE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateButton("", c.style);
    c.arrange(*this);
    EXPECT_EQ(button_.GetStateBand(), c.band);
    platform::WindowImage shot = Shot();
    EXPECT_EQ(shot.rgb(kX + kW / 2, kY + kH / 2), BandCentre(c.band));
    EXPECT_EQ(shot.rgb(kX + kW - 1, kY + kH - 1), BandTile(c.band, 8));  // corners unscaled
    EXPECT_EQ(shot.rgb(kX, kY), kBackground);                            // keyed corner
    button_.DestroyWindow();
    MoveTo(190, 90);
  }

  // One band (the whole image): every state draws it, and no fade overlay is drawn.
  button_.AttachSkinByName("OneBandBtn");
  CreateButton("", BS_DEFPUSHBUTTON);
  COLORREF whole = Centre();
  MoveTo(kX + 5, kY + 5);
  Tick(2);
  EXPECT_EQ(Centre(), whole);
  button_.SetState(TRUE);
  EXPECT_EQ(button_.GetStateBand(), 0);
  button_.EnableWindow(FALSE);
  EXPECT_EQ(Centre(), whole);
}

TEST_F(SkinButtonTest, HotLookFadesInAndOutOnOneTimer) {
  CreateButton();
  MoveTo(kX + 10, kY + 10);
  Tick(2);
  // Band 0 under band 1 blended at 80.
  COLORREF mixed = Centre();
  EXPECT_EQ(button_.GetStateBand(), 0);
  EXPECT_NEAR(GetRValue(mixed), (GetRValue(BandCentre(1)) * 80 + GetRValue(BandCentre(0)) * 175) / 255, 1);
  EXPECT_NEAR(GetBValue(mixed), (GetBValue(BandCentre(1)) * 80 + GetBValue(BandCentre(0)) * 175) / 255, 1);
  EXPECT_EQ(Shot().rgb(kX, kY), kBackground);  // the key stays out of the overlay too

  // Out before the end: the same timer turns back.
  MoveTo(190, 90);
  Tick(1);
  MoveTo(kX + 10, kY + 10);
  Tick(1);
  MoveTo(190, 90);
  Tick(3);
  EXPECT_EQ(Centre(), BandCentre(0));
  Tick(3);  // nothing runs any more
  EXPECT_EQ(Centre(), BandCentre(0));

  HoverFully();
  EXPECT_EQ(Centre(), BandCentre(1));

  // A pressed, checked or disabled button starts no fade.
  MoveTo(190, 90);
  Tick(7);
  button_.EnableWindow(FALSE);
  MoveTo(kX + 10, kY + 10);
  Tick(7);
  button_.EnableWindow(TRUE);
  EXPECT_EQ(button_.GetStateBand(), 0);
  EXPECT_EQ(Centre(), BandCentre(0));
}

TEST_F(SkinButtonTest, ACapturedPressOutsideStaysHotOnlyAtFullFade) {
  CreateButton("", BS_PUSHBUTTON);
  // Pressed before the fade got anywhere: the capture alone does not show the hot band.
  MoveTo(kX + 10, kY + 10);
  Button(true, kX + 10, kY + 10);
  EXPECT_EQ(button_.GetStateBand(), 2);
  MoveTo(190, 90);  // still captured, no longer pressed
  EXPECT_EQ(button_.GetStateBand(), 0);
  Button(false, 190, 90);
  Tick(7);

  HoverFully();
  Button(true, kX + 10, kY + 10);
  MoveTo(190, 90);
  EXPECT_EQ(button_.GetStateBand(), 1);
  EXPECT_EQ(Centre(), BandCentre(1));
  Button(false, 190, 90);
  EXPECT_EQ(Clicks(), 0);
  EXPECT_EQ(button_.GetStateBand(), 0);
}

TEST_F(SkinButtonTest, ClicksAndDoubleClicksNotifyTheParent) {
  CreateButton("OK");
  Button(true, kX + 10, kY + 10);
  EXPECT_EQ(Centre(), BandCentre(2));
  Button(false, kX + 10, kY + 10);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(button_.GetStateBand(), 0);

  // A double click is two clicks.
  platform::advance_test_clock(1000);
  Button(true, kX + 12, kY + 12);
  Button(false, kX + 12, kY + 12);
  Button(true, kX + 12, kY + 12);
  Button(false, kX + 12, kY + 12);
  EXPECT_EQ(Clicks(), 3);

  // A caption change reports success and repaints.
  EXPECT_TRUE(::SetWindowTextA(button_.m_hWnd, "HHHH"));
  EXPECT_FALSE(Box(Shot(), kFocusText).IsRectEmpty());  // the click gave it the focus
}

TEST_F(SkinButtonTest, CaptionColourAndPlacementFollowStateAndPicture) {
  button_.AttachSkinByName("MarginBtn");
  CreateButton("HHHH");
  platform::WindowImage shot = Shot();
  CRect text = Box(shot, kText);
  ASSERT_FALSE(text.IsRectEmpty());
  // Centred between the margins (6 left, 4 right).
  EXPECT_NEAR((text.left - 6) - (kW - 4 - text.right), 0, 2);
  EXPECT_NEAR(text.CenterPoint().y, kH / 2, 2);

  // A left picture: at the left margin, the caption 5 px after it.
  // (Loaders leave redrawing to the caller.)
  ASSERT_TRUE(button_.LoadPicture(CString(dir_.file("pic.bmp").c_str())));
  button_.Invalidate();
  shot = Shot();
  EXPECT_EQ(Box(shot, kPicture), CRect(6, 11, 14, 19));
  EXPECT_EQ(shot.rgb(kX + 6, kY + 11), BandCentre(0));  // the picture's key
  text = Box(shot, kText);
  EXPECT_GE(text.left, 6 + 8 + 5);
  EXPECT_LE(text.left, 6 + 8 + 5 + 3);

  // On the right: against the right margin, the caption left-aligned.
  ASSERT_TRUE(button_.LoadPictureEx("Pic", TRUE));
  button_.Invalidate();
  shot = Shot();
  EXPECT_EQ(Box(shot, kPicture), CRect(kW - 4 - 8, 11, kW - 4, 19));
  EXPECT_LE(Box(shot, kText).left, 6 + 3);

  // Focus: focus colour and the focus picture.
  ASSERT_TRUE(button_.LoadFocusPicEx("FocusPic", TRUE));
  button_.Invalidate();
  EXPECT_TRUE(Box(Shot(), kFocusPicture).IsRectEmpty());
  button_.SetFocus();
  shot = Shot();
  EXPECT_FALSE(Box(shot, kFocusPicture).IsRectEmpty());
  EXPECT_TRUE(Box(shot, kPicture).IsRectEmpty());
  EXPECT_FALSE(Box(shot, kFocusText).IsRectEmpty());
  EXPECT_TRUE(Box(shot, kText).IsRectEmpty());
  host_.SetFocus();

  // Disabled: the disabled colour.
  button_.EnableWindow(FALSE);
  shot = Shot();
  EXPECT_FALSE(Box(shot, kDisabledText).IsRectEmpty());
  EXPECT_TRUE(Box(shot, kText).IsRectEmpty());

  // From a bitmap resource, on the left again.
  platform::register_resource(RT_BITMAP, MAKEINTRESOURCE(4001), testing_support::read_file(dir_.file("pic.bmp")));
  ASSERT_TRUE(button_.LoadPicture(HINSTANCE(nullptr), 4001));
  button_.Invalidate();
  EXPECT_EQ(Box(Shot(), kPicture), CRect(6, 11, 14, 19));

  // Pictures that do not load leave the caption centred.
  EXPECT_FALSE(button_.LoadPicture(HINSTANCE(nullptr), 4002));
  EXPECT_FALSE(button_.LoadPictureEx("Missing"));
  EXPECT_FALSE(button_.LoadPictureEx("NoSuchImage"));
  EXPECT_FALSE(button_.LoadPicture(CString(dir_.file("absent.bmp").c_str())));
  button_.Invalidate();
  EXPECT_TRUE(Box(Shot(), kPicture).IsRectEmpty());
}

TEST_F(SkinButtonTest, ACheckedButtonShowsItsFocusPictureAndStartsNoFade) {
  CreateButton("", BS_AUTOCHECKBOX | BS_PUSHLIKE);
  ASSERT_TRUE(button_.LoadPictureEx("Pic"));
  ASSERT_TRUE(button_.LoadFocusPicEx("FocusPic"));
  button_.Invalidate();
  EXPECT_FALSE(Box(Shot(), kPicture).IsRectEmpty());
  button_.SetCheck(BST_CHECKED);  // repaints by itself
  platform::WindowImage shot = Shot();
  EXPECT_FALSE(Box(shot, kFocusPicture).IsRectEmpty());
  EXPECT_TRUE(Box(shot, kPicture).IsRectEmpty());
  MoveTo(kX + 10, kY + 10);
  Tick(7);
  EXPECT_EQ(button_.GetHoverFade().GetAlpha(), 0);
  EXPECT_EQ(button_.GetStateBand(), 2);
}

TEST_F(SkinButtonTest, FocusRectangleOnlyWhenTheSkinAsks) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    if (show) button_.AttachSkinByName("FocusRectBtn");
    CreateButton();
    button_.SetFocus();
    platform::WindowImage shot = Shot();
    // The dotted rectangle 4 px in changes pixels of the centre band there.
    int changed = 0;
    for (int x = 4; x < kW - 4; ++x) changed += shot.rgb(kX + x, kY + 4) != BandCentre(0);
    EXPECT_EQ(changed > 0, show);
    host_.SetFocus();
    button_.DestroyWindow();
  }
}

TEST_F(SkinButtonTest, OwnSkinWinsAndLosingTheSkinGivesAPlainButton) {
  CreateButton();
  button_.SetState(TRUE);
  EXPECT_EQ(Centre(), BandCentre(2));
  // An own description wins over the class default and resets the transient look.
  button_.AttachSkinByName("OneBandBtn");
  EXPECT_EQ(button_.GetStateBand(), 0);
  COLORREF whole = Centre();
  EXPECT_NE(whole, BandCentre(0));
  button_.SetState(FALSE);
  CSkinManager::instance().RemoveSkin();
  EXPECT_EQ(Centre(), GetSysColor(COLOR_BTNFACE));
  ASSERT_TRUE(CSkinManager::instance().LoadSkin(SkinPath()));
  EXPECT_EQ(Centre(), whole);
}

TEST_F(SkinButtonTest, CursorAndTooltip) {
  CreateButton("OK");
  button_.SendMessage(WM_SETCURSOR, WPARAM(button_.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_NE(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
  button_.SetCursor(IDC_HAND);
  EXPECT_EQ(button_.SendMessage(WM_SETCURSOR, WPARAM(button_.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            TRUE);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));

  button_.SetTips("");
  EXPECT_EQ(button_.GetToolTip().GetSafeHwnd(), nullptr);
  button_.SetTips("保存设置");
  const CToolTipCtrl& tip = button_.GetToolTip();
  ASSERT_NE(tip.GetSafeHwnd(), nullptr);
  EXPECT_EQ(tip.GetToolCount(), 1);
  EXPECT_EQ(tip.GetMaxTipWidth(), 400);
  button_.SetTips("second");
  EXPECT_EQ(tip.GetToolCount(), 1);
  CString text;
  tip.GetText(text, &button_, 1);
  EXPECT_EQ(text, CString("second"));
  // The button relays the mouse to it: the tip shows once the pointer rests.
  EXPECT_FALSE(tip.IsWindowVisible());
  MoveTo(kX + 10, kY + 10);
  Tick(30);
  EXPECT_TRUE(tip.IsWindowVisible());
}

// The main window's eleven buttons, each attached by name to its section of
// the skin the build draws, at their places and sizes in the main window.
TEST(SkinButtonDefaultSkin, MainWindowButtonsDrawTheirNormalBand) {
  struct Placed {
    const char* name;
    CRect place;
    const char* caption;
  } buttons[] = {
      {"AppIconBtn", {20, 15, 44, 39}, ""},           {"AppNameBtn", {45, 18, 127, 36}, ""},
      {"AppMinBtn", {540, 15, 555, 39}, ""},          {"AppCloseBtn", {565, 18, 582, 36}, ""},
      {"BannerBtn", {14, 40, 598, 180}, ""},          {"CamListTitleBtn", {14, 180, 598, 215}, ""},
      {"AddDeviceBtn", {150, 360, 272, 390}, "添加"}, {"SysSetBtn", {350, 360, 472, 390}, "   系统设置"},
      {"DeviceConfigBtn", {369, 261, 427, 291}, "配置"}, {"DeviceExportBtn", {439, 261, 508, 291}, "导出录像"},
      {"DeviceDeleteBtn", {519, 261, 577, 291}, "删除"},
  };
  const std::string path = std::string(DEFAULT_SKIN_DIR) + "\\config.ini";
  ASSERT_TRUE(CSkinManager::instance().LoadSkin(path.c_str()));
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 612, 428, nullptr, nullptr));
  std::vector<std::unique_ptr<CSkinButton>> controls;
  for (const Placed& b : buttons) {
    controls.push_back(std::make_unique<CSkinButton>());
    ASSERT_TRUE(controls.back()->Create(b.caption, WS_CHILD | WS_VISIBLE, b.place, &host, 1000 + UINT(controls.size())));
    controls.back()->AttachSkinByName(b.name);
  }
  Pump();
  platform::WindowImage shot = platform::render_window(host);
  if (const char* out = std::getenv("TARNWICK_SKIN_PREVIEW")) platform::save_png(shot, out);
  for (size_t i = 0; i < std::size(buttons); ++i) {
    SCOPED_TRACE(buttons[i].name);
    EXPECT_EQ(controls[i]->GetStateBand(), 0);
    CButtonSkin skin;
    ASSERT_TRUE(skin.Load(path.c_str(), buttons[i].name));
    // Band 0 is as large as the button: its top rows show unscaled, the key
    // showing the section's background colour.
    const CRect& rc = buttons[i].place;
    int mismatches = 0;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < rc.Width(); ++x) {
        COLORREF want = skin.m_image.GetPixel(x, y);
        if (want == skin.m_clrTransparent) want = skin.m_clrBackground;
        mismatches += shot.rgb(rc.left + x, rc.top + y) != want;
      }
    EXPECT_EQ(mismatches, 0);
  }
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) ASSERT_NE(shot.rgb(x, y), RGB(0, 255, 0)) << x << "," << y;
  controls.clear();
  host.DestroyWindow();
  platform::pump_messages();
  CSkinManager::instance().RemoveSkin();
}

}  // namespace
