// The skinned dialog on the headless layer, drawn from frame and box
// images of solid colours: the frame's thickness, the window's shape cut
// from the key pixels, hit-testing, box tracking with injected input, the
// inactive look, and what happens when the skin goes.
#include <gtest/gtest.h>

#include <vector>

#include "Paneline/skin_dialog.h"
#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::kKey;
using paneline_test::PumpControls;
using paneline_test::SkinControlTest;

// The template id under which MakeDialog registers its template and which CRecordingDialog passes
// to CSkinDialog.
constexpr int kDialogId = 3901;
// Each frame image holds an active half above an inactive half, so the top image is 60 by 40 and
// the bottom one 60 by 8; kCorner matches the FrameTopLeft and FrameTopRight values.
constexpr int kTopW = 60, kTopH = 20, kBottomH = 4, kSideW = 4, kCorner = 10;
// Each box image has five 12 by 10 bands: normal, hot, pressed, inactive and disabled, sampled as
// bands 0 to 4.
constexpr int kBoxW = 12, kBoxH = 10;
constexpr COLORREF kTopLeft = RGB(200, 10, 10), kTopMiddle = RGB(10, 200, 10), kTopRight = RGB(10, 10, 200);
constexpr COLORREF kInactive = RGB(120, 120, 120);
constexpr COLORREF kBottom = RGB(200, 200, 10), kSide = RGB(10, 200, 200);
constexpr COLORREF kCaption = RGB(255, 255, 255);
// A key pixel in the middle part of the top image, at this column.
constexpr int kMiddleKeyColumn = 20;

// Colour of one band of a box image, where box 1 is minimise, 2 maximise, 3 restore and 4 close;
// for example BoxColor(4, 2), the pressed close box, is (230, 100, 130).
COLORREF BoxColor(int box, int band) { return RGB(30 + 50 * box, 20 + 40 * band, 90 + 10 * box); }

// Records the system commands the dialog receives.
class CRecordingDialog : public CSkinDialog {
 public:
  CRecordingDialog() : CSkinDialog(kDialogId) {}
  std::vector<UINT> commands;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    if (message == WM_SYSCOMMAND) {
      // Only the upper twelve bits of wParam carry the command, so the low four are masked off
      // before recording and comparing.
      commands.push_back(UINT(wp & 0xFFF0));
      if ((wp & 0xFFF0) == SC_CLOSE) return 0;  // kept open for the test to look at
    }
    return CSkinDialog::WindowProc(message, wp, lp);
  }
};

class SkinDialogTest : public SkinControlTest {
 public:
  void SetUp() override {
    SkinControlTest::SetUp();
    std::vector<COLORREF> top;
    // Builds the top image row by row. The upper 20 rows are split into left corner, middle and
    // right corner colours, and the lower 20 rows are the inactive colour. Key pixels sit at
    // (0,0), (1,0) and (0,1), at the top-right (59,0), and at column 20 of the top row.
    for (int y = 0; y < 2 * kTopH; ++y)
      for (int x = 0; x < kTopW; ++x) {
        COLORREF c = y >= kTopH ? kInactive : x < kCorner ? kTopLeft : x >= kTopW - kCorner ? kTopRight : kTopMiddle;
        bool key = y < kTopH && ((x + y < 2) || (x == kTopW - 1 && y == 0) || (x == kMiddleKeyColumn && y == 0));
        top.push_back(key ? kKey : c);
      }
    paneline_test::WriteBmp24(dir_.file("top.bmp"), kTopW, 2 * kTopH, top);
    std::vector<COLORREF> bottom(size_t(kTopW) * 2 * kBottomH, kBottom);
    // Row kBottomH - 1 = 3 at column 0, index 3 * 60 = 180, is the last row of the active half,
    // drawn as the window's bottom-left pixel.
    bottom[size_t(kBottomH - 1) * kTopW] = kKey;  // bottom-left pixel of the active half
    paneline_test::WriteBmp24(dir_.file("bottom.bmp"), kTopW, 2 * kBottomH, bottom);
    // Two side bands, active then inactive.
    WriteBands("side.bmp", kSideW, 10, {kSide, kInactive});
    for (int box = 1; box <= 4; ++box) {
      std::vector<COLORREF> bands;
      for (int b = 0; b < 5; ++b) bands.push_back(BoxColor(box, b));
      WriteBands("box" + std::to_string(box) + ".bmp", kBoxW, kBoxH, bands);
    }
    const char* images =
        "FrameTopImage=top.bmp\nFrameBottomImage=bottom.bmp\nFrameLeftImage=side.bmp\nFrameRightImage=side.bmp\n"
        "MinBoxImage=box1.bmp\nMaxBoxImage1=box2.bmp\nMaxBoxImage2=box3.bmp\nCloseBoxImage=box4.bmp\n";
    // DefaultDialog places the boxes by offsets from the right edge, all 4 pixels down: close at
    // -4, maximise at -18, minimise at -32. WideCorners and NegativeCorner give corners that
    // cannot fit, MissingBox lacks the box images, and Plain sets two flags.
    LoadSkin(std::string("[Default]\nBackgroundColor=50,50,60\n[DefaultDialog]\n") + images +
             "FrameTopLeft=10\nFrameTopRight=10\nFrameBottomLeft=10\nFrameBottomRight=10\n"
             "CloseBoxOffsetX=-4\nCloseBoxOffsetY=4\nMaxBoxOffsetX=-18\nMaxBoxOffsetY=4\n"
             "MinBoxOffsetX=-32\nMinBoxOffsetY=4\nMinBoxNoMaxOffsetX=-18\nMinBoxNoMaxOffsetY=4\n"
             "IconOffsetX=3\nIconOffsetY=2\nCaptionOffsetX=24\nCaptionOffsetY=3\nCaptionActiveColor=255,255,255\n"
             "CaptionInactiveColor=0,0,0\nCaptionFont=Tahoma,-13,B\n"
             "[WideCorners]\n" + images + "FrameTopLeft=40\nFrameTopRight=30\n"
             "[NegativeCorner]\n" + images + "FrameBottomLeft=-1\n"
             "[MissingBox]\nFrameTopImage=top.bmp\nFrameBottomImage=bottom.bmp\nFrameLeftImage=side.bmp\n"
             "FrameRightImage=side.bmp\n"
             "[Plain]\n" + images + "FrameMaxKeepTop=true\nMaxBoxShowInvalid=False\n");
  }
  void TearDown() override {
    // The dialog is a fixture member, so it is destroyed here, before the base fixture tears down.
    if (dialog_.GetSafeHwnd()) dialog_.DestroyWindow();
    SkinControlTest::TearDown();
  }

  void MakeDialog(DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX) {
    DialogTemplate t;
    // WS_POPUP, WS_VISIBLE and a font are always set, and the caller's style chooses the caption,
    // the system menu and the boxes; position and size are in the template's units.
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT | style;
    t.x = 20;
    t.y = 20;
    t.cx = 120;
    t.cy = 60;
    t.caption = "Skinned";
    t.font_face = "Tahoma";
    platform::register_dialog_template(kDialogId, t);
    ASSERT_TRUE(dialog_.Create(kDialogId, nullptr));
    PumpControls();
  }
  CRect Window() {
    CRect rc;
    dialog_.GetWindowRect(&rc);
    return rc;
  }
  LRESULT HitAt(int x, int y) {
    CRect w = Window();
    // WM_NCHITTEST takes screen points, so the window-relative point is offset by the window's
    // corner.
    return dialog_.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(w.left + x, w.top + y));
  }
  platform::WindowImage DialogShot() {
    PumpControls();
    // Renders the dialog window itself, so pixel and alpha coordinates are relative to its
    // top-left corner, frame included.
    return platform::render_window(dialog_.m_hWnd);
  }
  // Input at window coordinates of the dialog.
  void MoveIn(int x, int y) { MoveTo(Window().left + x, Window().top + y); }
  void PressIn(bool down, int x, int y) { Press(down, Window().left + x, Window().top + y); }

  // The dialog under test, created by MakeDialog and destroyed in TearDown.
  CRecordingDialog dialog_;
};

TEST_F(SkinDialogTest, DescriptionNeedsEveryImageAndCornersThatFit) {
  CDialogSkin skin;
  EXPECT_FALSE(skin.Load(SkinPath(), "MissingBox"));
  EXPECT_FALSE(skin.Load(SkinPath(), "WideCorners"));  // 40 + 30 > 60
  EXPECT_FALSE(skin.Load(SkinPath(), "NegativeCorner"));
  EXPECT_FALSE(skin.IsLoaded());
  ASSERT_TRUE(skin.Load(SkinPath(), "Plain"));
  EXPECT_FALSE(skin.m_bMaxKeepTop);  // only the exact "True"
  // A missing ShowInvalid key reads as true, while Plain's "False" turns the maximise one off.
  EXPECT_TRUE(skin.m_bMinBoxShowInvalid);
  EXPECT_FALSE(skin.m_bMaxBoxShowInvalid);
  // Plain has no caption keys, so the caption colour falls back to COLOR_CAPTIONTEXT and the font
  // to the stock GUI font's face.
  EXPECT_TRUE(skin.m_bCaptionDraw);
  EXPECT_EQ(skin.m_clrCaptionActive, ::GetSysColor(COLOR_CAPTIONTEXT));
  LOGFONT lf{}, stock{};
  skin.m_fontCaption.GetLogFont(&lf);
  ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  EXPECT_STREQ(lf.lfFaceName, stock.lfFaceName);
  // Each frame thickness is half its image's height (40 / 2 = 20, 8 / 2 = 4) or, for the sides,
  // the image's width.
  EXPECT_EQ(skin.TopHeight(), kTopH);
  EXPECT_EQ(skin.BottomHeight(), kBottomH);
  EXPECT_EQ(skin.LeftWidth(), kSideW);
}

TEST_F(SkinDialogTest, FrameThicknessComesFromTheImagesAndTheClientKeepsItsSize) {
  // Created with no default skin first, to measure the client size under the system frame.
  CSkinDialog::SetDefaultSkin(nullptr);
  MakeDialog();
  CRect plainClient;
  dialog_.GetClientRect(&plainClient);
  dialog_.AttachSkinByName("DefaultDialog");
  ASSERT_TRUE(dialog_.IsSkinFrameInEffect());
  CRect client, window = Window();
  dialog_.GetClientRect(&client);
  // Attaching the skin changes the frame but not the client, so the window becomes the client plus
  // 2 * 4 wide and the client plus 20 + 4 tall.
  EXPECT_EQ(client.Size(), plainClient.Size());
  CPoint origin(0, 0);
  dialog_.ClientToScreen(&origin);
  EXPECT_EQ(origin.x - window.left, kSideW);
  EXPECT_EQ(origin.y - window.top, kTopH);
  EXPECT_EQ(window.Width(), client.Width() + 2 * kSideW);
  EXPECT_EQ(window.Height(), client.Height() + kTopH + kBottomH);

  MINMAXINFO mmi{};
  dialog_.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // The minimum tracking height keeps the window at least as tall as the top and bottom frames, 24
  // pixels.
  EXPECT_GE(mmi.ptMinTrackSize.y, kTopH + kBottomH);
}

TEST_F(SkinDialogTest, FrameDrawsFromTheImagesAndTheShapeIsCutFromTheirKeyPixels) {
  MakeDialog();
  CRect w = Window();
  int W = w.Width(), H = w.Height();
  platform::WindowImage shot = DialogShot();
  // Row 1 lies above the caption's text.
  EXPECT_EQ(shot.rgb(5, 1), kTopLeft);
  EXPECT_EQ(shot.rgb(W / 2, 1), kTopMiddle);
  EXPECT_EQ(shot.rgb(W - 5, 1), kTopRight);
  EXPECT_EQ(shot.rgb(1, kTopH + 5), kSide);
  EXPECT_EQ(shot.rgb(W - 1, kTopH + 5), kSide);
  EXPECT_EQ(shot.rgb(W / 2, H - 1), kBottom);

  // Cut: the top-left corner's three key pixels, the top-right one, the
  // middle's key column repeated every (60 - 10 - 10) pixels, the bottom-left one.
  int period = kTopW - 2 * kCorner;
  // With a period of 40, the middle part of the image (columns 10 to 49) is tiled from window
  // column 10, so its key pixel at column 20 comes back at column 60; (1, 1), (2, 0) and (21, 0)
  // are not keys and stay.
  struct Pixel {
    int x, y;
    bool cut;
  } pixels[] = {
      {0, 0, true}, {1, 0, true}, {0, 1, true}, {1, 1, false}, {2, 0, false},
      {W - 1, 0, true}, {W - 2, 0, false},
      {kMiddleKeyColumn, 0, true}, {kMiddleKeyColumn + period, 0, true}, {kMiddleKeyColumn + 1, 0, false},
      {kMiddleKeyColumn, 1, false},
      {0, H - 1, true}, {1, H - 1, false},
  };
  for (const Pixel& p : pixels) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    // A cut pixel lies outside the window's region and renders with alpha 0.
    EXPECT_EQ(shot.alpha(p.x, p.y) == 0, p.cut);
  }
}

TEST_F(SkinDialogTest, HitTestTable) {
  MakeDialog();
  int W = Window().Width();
  struct Case {
    const char* name;
    int x, y;
    LRESULT hit;
  } cases[] = {
      {"close box", W - 4 - kBoxW / 2, 4 + kBoxH / 2, HTCLOSE},
      {"maximise box", W - 18 - kBoxW / 2, 9, HTMAXBUTTON},
      {"minimise box", W - 32 - kBoxW / 2, 9, HTMINBUTTON},
      {"icon", 3 + 8, 2 + 8, HTSYSMENU},
      {"caption", W / 2 - 20, 10, HTCAPTION},
      {"client", W / 2, kTopH + 10, HTCLIENT},
  };
  // Box centres follow the offsets: the close box spans W - 16 to W - 4 and rows 4 to 13, so its
  // centre is (W - 10, 9). The icon point is the middle of a 16-pixel icon at offset (3, 2).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HitAt(c.x, c.y), c.hit);
  }
  // Every box is drawn in its normal band.
  platform::WindowImage shot = DialogShot();
  EXPECT_EQ(shot.rgb(W - 4 - kBoxW / 2, 9), BoxColor(4, 0));
  EXPECT_EQ(shot.rgb(W - 18 - kBoxW / 2, 9), BoxColor(2, 0));
  EXPECT_EQ(shot.rgb(W - 32 - kBoxW / 2, 9), BoxColor(1, 0));
}

TEST_F(SkinDialogTest, WithoutSystemMenuNoCloseBoxAndWithoutMaximiseItShowsDisabled) {
  MakeDialog(WS_CAPTION | WS_MINIMIZEBOX);
  int W = Window().Width();
  // Without WS_SYSMENU neither the close-box point nor the icon area hits a box, both read as
  // caption, and GetBoxBand reports -1 for the absent close box.
  EXPECT_EQ(HitAt(W - 4 - kBoxW / 2, 9), HTCAPTION);
  EXPECT_EQ(HitAt(3 + 8, 2 + 8), HTCAPTION);
  EXPECT_EQ(dialog_.GetBoxBand(CSkinDialog::BOX_CLOSE), -1);
  EXPECT_EQ(dialog_.GetBoxBand(CSkinDialog::BOX_MAX), CDialogSkin::BOX_DISABLED);
  platform::WindowImage shot = DialogShot();
  // Without WS_MAXIMIZEBOX the maximise box still shows, in its disabled band 4, because the
  // section leaves MaxBoxShowInvalid at its default.
  EXPECT_EQ(shot.rgb(W - 18 - kBoxW / 2, 9), BoxColor(2, 4));
  EXPECT_NE(shot.rgb(W - 4 - kBoxW / 2, 9), BoxColor(4, 0));

  // A click on the disabled maximise box does nothing.
  MoveIn(W - 18 - kBoxW / 2, 9);
  PressIn(true, W - 18 - kBoxW / 2, 9);
  PressIn(false, W - 18 - kBoxW / 2, 9);
  EXPECT_FALSE(dialog_.IsZoomed());
  // No SC_MAXIMIZE may reach the dialog.
  for (UINT id : dialog_.commands) EXPECT_NE(id, UINT(SC_MAXIMIZE));
}

TEST_F(SkinDialogTest, CloseBoxPostsOnlyWhenReleasedInside) {
  MakeDialog();
  int W = Window().Width();
  int cx = W - 4 - kBoxW / 2, cy = 9;
  MoveIn(cx, cy);
  // Hovering makes the close box hot (band 1), and pressing then makes it pressed (band 2).
  EXPECT_EQ(dialog_.GetHotBox(), CSkinDialog::BOX_CLOSE);
  EXPECT_EQ(DialogShot().rgb(cx, cy), BoxColor(4, 1));
  PressIn(true, cx, cy);
  EXPECT_EQ(dialog_.GetPressedBox(), CSkinDialog::BOX_CLOSE);
  EXPECT_EQ(DialogShot().rgb(cx, cy), BoxColor(4, 2));
  // Leaving while the button is held clears the hot box and draws the normal band, but the press
  // is kept until the release.
  MoveIn(W / 2, 60);
  EXPECT_EQ(dialog_.GetHotBox(), CSkinDialog::BOX_NONE);
  EXPECT_EQ(DialogShot().rgb(cx, cy), BoxColor(4, 0));
  PressIn(false, W / 2, 60);
  PumpControls();
  // Released outside the box, no command is sent and the press ends.
  EXPECT_TRUE(dialog_.commands.empty());
  EXPECT_EQ(dialog_.GetPressedBox(), CSkinDialog::BOX_NONE);

  MoveIn(cx, cy);
  PressIn(true, cx, cy);
  MoveIn(W / 2, 60);
  // Coming back while still held makes the box hot again, so the release there sends SC_CLOSE;
  // pumping delivers it through the queue.
  MoveIn(cx, cy);
  EXPECT_EQ(dialog_.GetHotBox(), CSkinDialog::BOX_CLOSE);
  PressIn(false, cx, cy);
  PumpControls();
  EXPECT_EQ(dialog_.commands, std::vector<UINT>{SC_CLOSE});
}

TEST_F(SkinDialogTest, InactiveFrameUsesTheLowerHalvesAndBand3) {
  MakeDialog();
  int W = Window().Width();
  // Deactivating switches every frame image to its lower half and the boxes to band 3;
  // reactivating brings back the upper halves.
  dialog_.SendMessage(WM_NCACTIVATE, FALSE);
  platform::WindowImage shot = DialogShot();
  EXPECT_EQ(shot.rgb(W / 2, 15), kInactive);
  EXPECT_EQ(shot.rgb(1, kTopH + 5), kInactive);
  EXPECT_EQ(shot.rgb(W - 4 - kBoxW / 2, 9), BoxColor(4, 3));
  dialog_.SendMessage(WM_NCACTIVATE, TRUE);
  EXPECT_EQ(DialogShot().rgb(W / 2, 15), kTopMiddle);
}

TEST_F(SkinDialogTest, CaptionAtItsOffsetAndFakeMaximizeShowsTheRestoreBox) {
  MakeDialog();
  int W = Window().Width();
  // Without a small icon the caption starts where the icon would be.
  CRect caption = Box(DialogShot(), CRect(0, 0, W, kTopH), kCaption);
  ASSERT_FALSE(caption.IsRectEmpty());
  // With no small icon the caption text starts before x = 7, close to the icon offset of 3.
  EXPECT_LT(caption.left, 3 + 4);
  dialog_.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(::LoadIconA(nullptr, IDI_APPLICATION)));
  dialog_.SendMessage(WM_NCPAINT, 1);
  // Right of the icon (which has white of its own).
  caption = Box(DialogShot(), CRect(3 + 16, 0, W, kTopH), kCaption);
  ASSERT_FALSE(caption.IsRectEmpty());
  // Box is relative to x = 19, so caption.left + 19 is the window column, which must reach
  // CaptionOffsetX 24 within one pixel; the text must also end before the minimise box at W - 44.
  EXPECT_GE(caption.left + 3 + 16, 24 - 1);
  EXPECT_LT(caption.right, W - 32 - kBoxW);
  // FakeMaximize(TRUE) shows the restore image (box 3) in the maximise place, and FALSE brings
  // back the maximise image.
  dialog_.FakeMaximize(TRUE);
  EXPECT_EQ(DialogShot().rgb(W - 18 - kBoxW / 2, 9), BoxColor(3, 0));
  dialog_.FakeMaximize(FALSE);
  EXPECT_EQ(DialogShot().rgb(W - 18 - kBoxW / 2, 9), BoxColor(2, 0));
}

TEST_F(SkinDialogTest, LosingTheSkinBringsBackTheSystemFrameAndMenu) {
  MakeDialog();
  // A press on the frame takes WS_SYSMENU away while the skin draws the boxes.
  dialog_.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, 0);
  dialog_.SendMessage(WM_LBUTTONUP, 0, 0);
  CSkinDialog::SetDefaultSkin(nullptr);
  // Removing the default skin drops the skin frame, puts WS_SYSMENU back and removes the boxes, so
  // the close box reports -1.
  EXPECT_FALSE(dialog_.IsSkinFrameInEffect());
  EXPECT_TRUE(dialog_.GetStyle() & WS_SYSMENU);
  EXPECT_EQ(dialog_.GetBoxBand(CSkinDialog::BOX_CLOSE), -1);
  platform::WindowImage shot = DialogShot();
  EXPECT_NE(shot.alpha(0, 0), 0);  // no region any more
  // The client origin again sits below the system's dialog frame and caption.
  CPoint origin(0, 0);
  dialog_.ClientToScreen(&origin);
  EXPECT_EQ(origin.y - Window().top, ::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYCAPTION));
}

}  // namespace
