// The default skin that the build draws beside the program: it loads, has
// every section the main window attaches, images of the right sizes and
// band counts, a complete [Default], and no pixel of the main window's
// see-through green. With TARNWICK_SKIN_PREVIEW set to a file name, the main
// window's skinned controls are drawn into that PNG for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Paneline/skin_manager.h"
#include "Paneline/skin_painting.h"
#include "Paneline/skin_section_reader.h"
#include "platform/base/profile.h"
#include "platform/gdi/image_codec.h"
#include "tests/paneline/test_skin.h"

namespace {

using paneline_test::CTestSkin;

// Folder of the skin the build draws; image file names read from its sections are joined to it
// with a forward slash further down.
const std::string kSkinFolder = DEFAULT_SKIN_DIR;
// As the program builds it.
const std::string kSkinPath = kSkinFolder + "\\config.ini";

// One main-window button: its section name, where the window places it, how many state bands its
// image must hold, and the caption drawn in the preview. The image must be `bands` copies of the
// button stacked vertically; AddDeviceBtn at 150..272 by 360..390 with 5 bands needs a 122x150
// image.
struct ButtonSection {
  const char* name;
  CRect place;  // in the main window's client area
  int bands;
  const char* caption;
};

// The main window's buttons, where it puts them (the row buttons over a
// highlighted second row).
const ButtonSection kButtons[] = {
    {"AppIconBtn", {20, 15, 44, 39}, 1, ""},
    {"AppNameBtn", {45, 18, 127, 36}, 1, ""},
    {"AppMinBtn", {540, 15, 555, 39}, 4, ""},
    {"AppCloseBtn", {565, 18, 582, 36}, 4, ""},
    {"BannerBtn", {14, 40, 598, 180}, 1, ""},
    {"CamListTitleBtn", {14, 180, 598, 215}, 1, ""},
    {"AddDeviceBtn", {150, 360, 272, 390}, 5, "添加"},
    {"SysSetBtn", {350, 360, 472, 390}, 5, "   系统设置"},
    {"DeviceConfigBtn", {369, 261, 427, 291}, 4, "配置"},
    {"DeviceExportBtn", {439, 261, 508, 291}, 4, "导出录像"},
    {"DeviceDeleteBtn", {519, 261, 577, 291}, 4, "删除"},
};

// The test control class is registered before the skin loads and unregistered only after the skin
// is removed, in mirrored order.
class DefaultSkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CTestSkinControl::Register();
    ASSERT_TRUE(CSkinManager::instance().LoadSkin(kSkinPath.c_str()));
  }
  void TearDown() override {
    CSkinManager::instance().RemoveSkin();
    CTestSkinControl::Unregister();
  }
  using CTestSkinControl = paneline_test::CTestSkinControl;
};

// Each key must be present as text in [Default], and the manager's parsed colours must differ from
// both the key colour and pure green, so nothing drawn in them turns see-through.
TEST_F(DefaultSkinTest, DefaultSectionIsComplete) {
  for (const char* key : {"Font", "BoldFont", "TransparentColor", "BackgroundColor", "TextColor", "HotTextColor",
                          "DisabledTextColor", "BorderColor", "HotBorderColor", "DisabledBorderColor",
                          "ShowFocusRect"})
    EXPECT_FALSE(CSkinSectionReader(kSkinPath.c_str(), "Default").String(key).IsEmpty()) << key;
  CSkinManager& manager = CSkinManager::instance();
  EXPECT_EQ(manager.GetDefaultTransColor(), paneline_test::kKey);
  for (COLORREF c : {manager.GetDefaultBgColor(), manager.GetDefaultTextColor(), manager.GetDefaultHotTextColor(),
                     manager.GetDefaultDisabledTextColor(), manager.GetDefaultBorderColor(),
                     manager.GetDefaultHotBorderColor(), manager.GetDefaultDisabledBorderColor()}) {
    EXPECT_NE(c, paneline_test::kKey);
    EXPECT_NE(c, RGB(0, 255, 0));
  }
  EXPECT_FALSE(manager.GetDefaultShowFocus());
  LOGFONT lf{};
  manager.GetDefaultBoldFont()->GetLogFont(&lf);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
}

// The width and height checks mean band 0 matches the button exactly and is drawn without
// stretching. The 24-bit depth means there is no alpha channel, so keying alone decides what shows
// through.
TEST_F(DefaultSkinTest, EveryButtonSectionFitsItsButton) {
  for (const ButtonSection& b : kButtons) {
    CTestSkin skin;
    ASSERT_TRUE(skin.Load(kSkinPath.c_str(), b.name)) << b.name;
    EXPECT_EQ(skin.m_nImageCount, b.bands) << b.name;
    EXPECT_EQ(skin.m_image.GetBPP(), 24) << b.name;
    EXPECT_EQ(skin.m_image.GetWidth(), b.place.Width()) << b.name;
    EXPECT_EQ(skin.m_image.GetHeight(), b.place.Height() * b.bands) << b.name;
    EXPECT_NE(skin.m_clrBackground, RGB(0, 255, 0)) << b.name;
  }
  // The fallback section for unnamed buttons must load as well.
  CTestSkin fallback;
  EXPECT_TRUE(fallback.Load(kSkinPath.c_str(), "DefaultButton"));
}

// Both list sections must load all four images with the key colour. The focus flag must read FALSE
// through TrueOnly and "False" as raw text.
TEST_F(DefaultSkinTest, ListAndHeaderSectionsLoadTheirImages) {
  for (const char* name : {"DeviceListCtrl", "DefaultListCtrl"}) {
    CSkinSectionReader list(kSkinPath.c_str(), name);
    CImage image;
    for (const char* key : {"ItemImage", "ItemBgImage", "EvenItemBgImage", "ItemLine"})
      EXPECT_TRUE(list.Image(key, image, paneline_test::kKey)) << name << " " << key;
    EXPECT_EQ(list.TrueOnly("ShowFocusRect"), FALSE);
    EXPECT_EQ(list.String("ShowFocusRect"), "False");
  }
  CSkinSectionReader header(kSkinPath.c_str(), "DefaultHeaderCtrl");
  CImage items, arrow;
  ASSERT_TRUE(header.Image("ItemImage", items, paneline_test::kKey));
  // The header image height must divide into four equal bands.
  EXPECT_EQ(items.GetHeight() % 4, 0);
  EXPECT_TRUE(header.Image("ArrowImage", arrow, paneline_test::kKey));
}

// Every value in every section that ends in ".bmp" counts as an image; the match is
// case-sensitive. At least 15 must turn up, and the pixel scan stops at the first pure-green pixel
// found.
TEST_F(DefaultSkinTest, NoImageShowsTheSeeThroughGreen) {
  std::vector<CString> images;
  for (const CString& section : CSkinSectionReader::SectionNames(kSkinPath.c_str())) {
    CSkinSectionReader reader(kSkinPath.c_str(), section);
    for (const CString& key : reader.Keys()) {
      CString value = reader.String(key);
      if (value.Right(4) == ".bmp") images.push_back(value);
    }
  }
  ASSERT_GE(images.size(), 15u);
  for (const CString& name : images) {
    CImage image;
    ASSERT_EQ(image.Load((kSkinFolder + "/" + name.GetString()).c_str()), S_OK) << name.GetString();
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x)
        ASSERT_NE(image.GetPixel(x, y), RGB(0, 255, 0)) << name.GetString() << " " << x << "," << y;
  }
}

// Runs only when the variable names an output file; otherwise it is skipped, not failed.
TEST_F(DefaultSkinTest, PreviewOfTheMainWindow) {
  const char* out = std::getenv("TARNWICK_SKIN_PREVIEW");
  if (!out) GTEST_SKIP() << "TARNWICK_SKIN_PREVIEW names no file";
  CImage canvas;
  // The negative height gives a top-down 32-bit surface, so row y of the canvas is row y of the
  // PNG when copied below.
  ASSERT_TRUE(canvas.Create(612, -428, 32));
  CDC dc;
  dc.Attach(canvas.GetDC());
  dc.FillSolidRect(0, 0, 612, 428, RGB(255, 255, 255));
  // The list: rows 40 high, the second one highlighted under the row buttons.
  CSkinSectionReader list(kSkinPath.c_str(), "DeviceListCtrl");
  CImage row, even, line, highlight;
  list.Image("ItemBgImage", row, paneline_test::kKey);
  list.Image("EvenItemBgImage", even, paneline_test::kKey);
  list.Image("ItemLine", line, paneline_test::kKey);
  list.Image("ItemImage", highlight, paneline_test::kKey);
  int border = list.Int("ItemBorder", 0);
  CFont listFont;
  list.Font("Font", listFont, CSkinManager::instance().GetDefaultFont());
  const char* names[] = {"USB 摄像头", "HD Webcam", "前门"};
  for (int i = 0; i < 3; ++i) {
    // Row i spans y 215+40i to 255+40i. Row 1 is 255..295, the band under the row buttons at
    // 261..291, which is why only it gets the highlight.
    CRect rc(14, 215 + 40 * i, 598, 255 + 40 * i);
    CImage& back = i % 2 ? even : row;
    // The odd or even background is tiled across the row at the image's own width.
    for (int x = rc.left; x < rc.right; x += back.GetWidth()) back.BitBlt(dc, x, rc.top);
    // The separator fills the row's bottom pixel line from the image's first row, with no margins
    // kept.
    CRect lineRect(rc.left, rc.bottom - 1, rc.right, rc.bottom), lineSrc(0, 0, line.GetWidth(), 1), none;
    DrawNineGrid(&dc, &line, &lineRect, &lineSrc, &none);
    if (i == 1) {
      // The highlight is stretched over the whole row with ItemBorder kept unscaled on all four
      // sides and the key colour left out.
      CRect src(0, 0, highlight.GetWidth(), highlight.GetHeight()), m(border, border, border, border);
      DrawNineGridTransparent(&dc, &highlight, &rc, &src, &m, paneline_test::kKey);
    }
    CFont* old = dc.SelectObject(&listFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(list.Color("TextColor", 0));
    CRect text = rc;
    text.left += 60;
    dc.DrawText(names[i], -1, &text, DT_SINGLELINE | DT_VCENTER);
    dc.SelectObject(old);
  }
  for (const ButtonSection& b : kButtons) {
    CTestSkin skin;
    ASSERT_TRUE(skin.Load(kSkinPath.c_str(), b.name));
    // The band is state 0 of the section's image. Filling the place first makes keyed pixels show
    // the section's background, as the button would.
    CRect rc = b.place, band, m(skin.m_nBorder, skin.m_nBorder, skin.m_nBorder, skin.m_nBorder);
    GetStateImageRect(&band, &skin.m_image, UINT(skin.m_nImageCount), 0);
    dc.FillSolidRect(&rc, skin.m_clrBackground);
    DrawNineGridTransparent(&dc, &skin.m_image, &rc, &band, &m, skin.m_clrTransparent);
    CFont* old = dc.SelectObject(&skin.m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(skin.m_clrText);
    dc.DrawText(b.caption, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    dc.SelectObject(old);
  }
  // The CDC gives up the handle before the image releases its DC, so the two don't both free it.
  dc.Detach();
  canvas.ReleaseDC();
  // Each row is copied on its own, 612 pixels of 4 bytes.
  std::vector<uint32_t> px(612 * 428);
  for (int y = 0; y < 428; ++y)
    std::memcpy(&px[size_t(y) * 612], canvas.GetPixelAddress(0, y), 612 * 4);
  // GDI drawing leaves the alpha byte unset, so every pixel is forced opaque before writing the
  // PNG.
  for (uint32_t& p : px) p |= 0xFF000000u;
  EXPECT_TRUE(platform::gdi::write_png_file(out, px.data(), 612, 428, 612 * 4));
}

}  // namespace
