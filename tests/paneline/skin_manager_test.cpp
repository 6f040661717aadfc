// The skin manager on real skin files in a temporary folder: value syntaxes,
// the [Default], [Image], [Color] and [Font] sections, class defaults,
// controls attached by name, live re-skinning (seen on the rendered
// pixels), reloads that fail, RemoveSkin, and what a missing image leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "Paneline/skin_button.h"
#include "Paneline/skin_check.h"
#include "Paneline/skin_combo_box.h"
#include "Paneline/skin_dialog.h"
#include "Paneline/skin_edit.h"
#include "Paneline/skin_header_ctrl.h"
#include "Paneline/skin_label.h"
#include "Paneline/skin_link.h"
#include "Paneline/skin_list_box.h"
#include "Paneline/skin_list_ctrl.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_object.h"
#include "Paneline/skin_progress_ctrl.h"
#include "Paneline/skin_radio.h"
#include "Paneline/skin_scroll_bar.h"
#include "Paneline/skin_scroll_wnd.h"
#include "Paneline/skin_slider_ctrl.h"
#include "Paneline/skin_tab_ctrl.h"
#include "Paneline/skin_tree_ctrl.h"
#include "Paneline/skin_values.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "tests/paneline/test_skin.h"
#include "tests/support/temp_dir.h"

namespace {

using paneline_test::CTestSkin;
using paneline_test::CTestSkinControl;
using paneline_test::kKey;
using paneline_test::TileColor;

constexpr COLORREF kMagenta = RGB(255, 0, 255);

LOGFONT LogFontOf(HFONT font) {
  LOGFONT lf{};
  GetObjectA(font, sizeof lf, &lf);
  return lf;
}

HFONT StockFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// A control class that plugs in the way the library's own classes do: its
// registration runs when the program loads, and the manager then gives it
// the class default of its section without knowing it.
class CCheckSkin : public CTestSkin {
 public:
  ESkinType GetType() override { return SKIN_CHECK; }
};
class CPluggedCheck : public CWnd, public CSkinClass<CPluggedCheck, CCheckSkin, SKIN_CHECK> {
 public:
  CCheckSkin* CurrentSkin() const { return GetSkin(); }
  int changes = 0;
  void OnChangeSkin() { ++changes; }
};
PANELINE_REGISTER_SKIN_CLASS(CPluggedCheck);

TEST(SkinValues, ColoursFontsBooleansAndFolders) {
  struct ColorCase {
    const char* text;
    COLORREF want;
  } colors[] = {
      {"", RGB(7, 8, 9)},          {"255,255,255", RGB(255, 255, 255)}, {"10,20", RGB(10, 20, 0)},
      {"300,0,0", RGB(44, 0, 0)},  {",,1,,2,3", RGB(1, 2, 3)},          {"1,2,3,4", RGB(1, 2, 3)},
      {"abc,5,6", RGB(0, 5, 6)},   {"-1,0,0", RGB(255, 0, 0)},
  };
  for (const ColorCase& c : colors) EXPECT_EQ(ParseSkinColor(c.text, RGB(7, 8, 9)), c.want) << c.text;

  // Fonts that name no face or no height fall back to the given handle.
  for (const char* text : {"", "Arial,0,B", ",12", "Arial", ",,,"}) EXPECT_EQ(ParseSkinFont(text, StockFont()), StockFont()) << text;

  HFONT font = ParseSkinFont("Tahoma,-12", StockFont());
  LOGFONT lf = LogFontOf(font);
  EXPECT_STREQ(lf.lfFaceName, "Tahoma");
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(lf.lfWeight, 0);
  EXPECT_EQ(lf.lfCharSet, 0);
  EXPECT_EQ(lf.lfItalic | lf.lfUnderline, 0);
  DeleteObject(font);

  font = ParseSkinFont("Arial,14,xUyIzB", StockFont());
  lf = LogFontOf(font);
  EXPECT_EQ(lf.lfHeight, 14);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  DeleteObject(font);
  font = ParseSkinFont("Arial,14,bui", StockFont());  // flags are upper case only
  lf = LogFontOf(font);
  EXPECT_EQ(lf.lfWeight | lf.lfItalic | lf.lfUnderline, 0);
  DeleteObject(font);

  // A face whose first byte is 0x80 or above is a Chinese font.
  font = ParseSkinFont("宋体,-12", StockFont());
  lf = LogFontOf(font);
  EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
  EXPECT_STREQ(lf.lfFaceName, "宋体");
  DeleteObject(font);

  // Long faces are cut to 31 bytes, never inside a double-byte character.
  font = ParseSkinFont("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij,-12", StockFont());
  EXPECT_STREQ(LogFontOf(font).lfFaceName, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
  DeleteObject(font);
  font = ParseSkinFont("微软雅黑微软雅黑微软雅黑微软雅黑,-12", StockFont());  // 32 bytes of GBK
  EXPECT_EQ(std::strlen(LogFontOf(font).lfFaceName), 30u);
  DeleteObject(font);

  // CreateSkinFont always hands out a font of the caller's own.
  CFont base;
  base.CreateFontIndirect(&lf);
  HFONT copy = CreateSkinFont("", &base);
  EXPECT_NE(copy, HFONT(base));
  EXPECT_EQ(LogFontOf(copy).lfCharSet, GB2312_CHARSET);
  DeleteObject(copy);

  EXPECT_FALSE(ParseSkinBool("False"));
  EXPECT_TRUE(ParseSkinBool("false"));
  EXPECT_TRUE(ParseSkinBool(""));
  EXPECT_TRUE(ParseSkinBool("0"));
  EXPECT_TRUE(ParseSkinTrueOnly("True"));
  EXPECT_FALSE(ParseSkinTrueOnly("true"));
  EXPECT_FALSE(ParseSkinTrueOnly(""));

  EXPECT_EQ(SkinFolderOf("C:\\app\\Skin\\Default\\config.ini"), "C:\\app\\Skin\\Default\\");
  EXPECT_EQ(SkinFolderOf("/opt/app\\Skin\\Default\\config.ini"), "/opt/app\\Skin\\Default\\");
  EXPECT_EQ(SkinFolderOf("/tmp/skin/config.ini"), "/tmp/skin/");
  EXPECT_EQ(SkinFolderOf("config.ini"), "");
}

// Writes skin files and images into a temporary folder and holds a host
// window with test controls.
class SkinManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CTestSkinControl::Register();
    CSkinManager::instance().SetFilter(0, 0, 0);
  }
  void TearDown() override {
    CSkinManager::instance().RemoveSkin();
    CSkinManager::instance().SetFilter(0, 0, 0);
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    platform::pump_messages();
    CTestSkinControl::Unregister();
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.file(name), std::ios::binary) << text;
    return dir_.file(name);
  }
  // A 3x3 tile image of colour set `set`, tiles `tile` pixels, ImageCount bands.
  void WriteTiles(const std::string& name, int set, int tile = 2, int bands = 1) {
    paneline_test::WriteBmp24(dir_.file(name), 3 * tile, 3 * tile * bands,
                              paneline_test::TileGrid(tile, bands, paneline_test::TileColors(set, bands)));
  }
  // The skin path as the program builds it, with '\' before the file name.
  std::string SkinPath(const std::string& name) const { return dir_.path() + "\\" + name; }

  void CreateHost() {
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 120, 60, nullptr, nullptr));
  }
  void CreateControl(CTestSkinControl& control, int x, int id) {
    ASSERT_TRUE(control.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, x, 10, 30, 24, host_.m_hWnd,
                                 reinterpret_cast<HMENU>(intptr_t(id))));
  }
  // Colour of the control's top-left tile and of its centre, as shown.
  std::pair<COLORREF, COLORREF> Shown(CTestSkinControl& control) {
    platform::WindowImage image = platform::render_window(host_);
    CRect rc;
    control.GetWindowRect(&rc);
    host_.ScreenToClient(&rc);
    return {image.rgb(rc.left, rc.top), image.rgb(rc.CenterPoint().x, rc.CenterPoint().y)};
  }

  testing_support::TempDir dir_;
  CWnd host_;
};

TEST_F(SkinManagerTest, DefaultSectionSetsFontsAndColoursAndMissingColoursTurnMagenta) {
  CSkinManager& manager = CSkinManager::instance();
  ASSERT_TRUE(manager.LoadSkin(Write("full.ini",
                                     "[Default]\r\n"
                                     "Font=Tahoma,-12\r\n"
                                     "BoldFont=Tahoma,-13,B\r\n"
                                     "TransparentColor=1,2,3\r\n"
                                     "BackgroundColor=240,241,242\r\n"
                                     "TextColor=10,20,30\r\n"
                                     "HotTextColor=11,21,31\r\n"
                                     "DisabledTextColor=12,22,32\r\n"
                                     "BorderColor=13,23,33\r\n"
                                     "HotBorderColor=14,24,34\r\n"
                                     "DisabledBorderColor=15,25,35\r\n"
                                     "ShowFocusRect=False\r\n")));
  EXPECT_EQ(manager.GetDefaultTransColor(), RGB(1, 2, 3));
  EXPECT_EQ(manager.GetDefaultBgColor(), RGB(240, 241, 242));
  EXPECT_EQ(manager.GetDefaultTextColor(), RGB(10, 20, 30));
  EXPECT_EQ(manager.GetDefaultHotTextColor(), RGB(11, 21, 31));
  EXPECT_EQ(manager.GetDefaultDisabledTextColor(), RGB(12, 22, 32));
  EXPECT_EQ(manager.GetDefaultBorderColor(), RGB(13, 23, 33));
  EXPECT_EQ(manager.GetDefaultHotBorderColor(), RGB(14, 24, 34));
  EXPECT_EQ(manager.GetDefaultDisabledBorderColor(), RGB(15, 25, 35));
  EXPECT_FALSE(manager.GetDefaultShowFocus());
  CFont* font = manager.GetDefaultFont();
  EXPECT_EQ(LogFontOf(*font).lfHeight, -12);
  EXPECT_EQ(LogFontOf(*manager.GetDefaultBoldFont()).lfWeight, FW_BOLD);

  // A file lacking keys: colours become magenta (not the start-up values),
  // the bold font the regular stock font, the focus flag TRUE.
  ASSERT_TRUE(manager.LoadSkin(Write("sparse.ini", "[Default]\nFont=Arial,-15\n")));
  EXPECT_EQ(manager.GetDefaultFont(), font);  // the same object, a new handle
  EXPECT_EQ(LogFontOf(*font).lfHeight, -15);
  EXPECT_EQ(manager.GetDefaultTextColor(), kMagenta);
  EXPECT_EQ(manager.GetDefaultBgColor(), kMagenta);
  EXPECT_EQ(manager.GetDefaultTransColor(), kMagenta);
  EXPECT_EQ(HFONT(*manager.GetDefaultBoldFont()), StockFont());
  EXPECT_TRUE(manager.GetDefaultShowFocus());

  // A file with no sections (or none at all) changes nothing.
  EXPECT_FALSE(manager.LoadSkin(Write("empty.ini", "; nothing here\n")));
  EXPECT_FALSE(manager.LoadSkin(dir_.file("absent.ini").c_str()));
  EXPECT_EQ(LogFontOf(*font).lfHeight, -15);
}

TEST_F(SkinManagerTest, ImageColorAndFontSectionsAndAMissingImage) {
  WriteTiles("tiles.bmp", 0);
  std::vector<COLORREF> colors{RGB(200, 100, 50), RGB(10, 20, 30)};
  paneline_test::WritePngRgba(dir_.file("alpha.png"), 2, 1, colors, {128, 255});
  CSkinManager& manager = CSkinManager::instance();
  ASSERT_TRUE(manager.LoadSkin(Write("skin.ini",
                                     "[Default]\n"
                                     "[Image]\n"
                                     "Tiles=tiles.bmp\n"
                                     "Missing=no-such.bmp\n"
                                     "Alpha=alpha.png\n"
                                     "Blank=\n"
                                     "[Color]\n"
                                     "Accent=10,20\n"
                                     "Empty=\n"
                                     "[Font]\n"
                                     "Title=Tahoma,-16,B\n"
                                     "Bad=,12\n")));
  CImage* tiles = manager.GetImage("Tiles");
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->GetBPP(), 24);
  EXPECT_EQ(tiles->GetPixel(0, 0), TileColor(0, 0));
  EXPECT_EQ(tiles->GetPixel(5, 5), TileColor(0, 8));
  // A file that does not load leaves an empty image; an empty value none.
  ASSERT_NE(manager.GetImage("Missing"), nullptr);
  EXPECT_TRUE(manager.GetImage("Missing")->IsNull());
  EXPECT_EQ(manager.GetImage("Blank"), nullptr);
  EXPECT_EQ(manager.GetImage("tiles"), nullptr);  // names are case-sensitive
  // 32-bit images are premultiplied.
  CImage* alpha = manager.GetImage("Alpha");
  ASSERT_NE(alpha, nullptr);
  ASSERT_EQ(alpha->GetBPP(), 32);
  auto* px = static_cast<const uint8_t*>(alpha->GetPixelAddress(0, 0));
  EXPECT_EQ(px[3], 128);
  EXPECT_NEAR(px[2], 200 * 128 / 255, 1);
  EXPECT_NEAR(px[1], 100 * 128 / 255, 1);
  EXPECT_EQ(alpha->GetPixel(1, 0), RGB(10, 20, 30));

  EXPECT_EQ(manager.GetImagePath("Tiles"), CString(dir_.path().c_str()) + "/tiles.bmp");
  EXPECT_EQ(manager.GetImagePath("Blank"), "");
  EXPECT_EQ(manager.GetColor("Accent"), RGB(10, 20, 0));
  EXPECT_EQ(manager.GetColor("Empty"), 0u);
  EXPECT_EQ(manager.GetColor("None"), 0u);
  HFONT title = manager.GetFont("Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(LogFontOf(title).lfHeight, -16);
  EXPECT_EQ(manager.GetFont("Bad"), StockFont());
  EXPECT_EQ(manager.GetFont("None"), nullptr);

  // Replaced [Font] handles stay valid for whoever still holds them.
  ASSERT_TRUE(manager.LoadSkin(dir_.file("skin.ini").c_str()));
  EXPECT_NE(manager.GetFont("Title"), title);
  EXPECT_EQ(LogFontOf(title).lfHeight, -16);

  manager.RemoveSkin();
  EXPECT_EQ(manager.GetImage("Tiles"), nullptr);
  EXPECT_EQ(manager.GetColor("Accent"), RGB(10, 20, 0));
}

// Pictures that cannot be read (missing, or not a picture) are said in one
// line for the skin: the first of them by the path it was opened by, and
// how many; a picture a control's named section reads later counts as
// well when the load read none amiss. A skin whose pictures all read says
// nothing.
TEST_F(SkinManagerTest, PicturesThatCannotBeReadAreSaidInOneLine) {
  WriteTiles("tiles.bmp", 0);
  Write("broken.bmp", "BM not a picture");
  CSkinManager& manager = CSkinManager::instance();
  Write("skin.ini",
        "[Default]\n"
        "[Image]\n"
        "Tiles=tiles.bmp\n"
        "Missing=no-such.bmp\n"
        "Broken=broken.bmp\n"
        "[DefaultButton]\n"
        "Image=gone.bmp\n");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(manager.LoadSkin(SkinPath("skin.ini").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "the skin " + dir_.file("skin.ini") + ": the picture " +
                                                        dir_.file("no-such.bmp") +
                                                        " could not be read (3 unreadable in all)\n");

  testing::internal::CaptureStderr();
  ASSERT_TRUE(manager.LoadSkin(Write("fine.ini", "[Default]\n[Image]\nTiles=tiles.bmp\n[LaterBtn]\nImage=later.bmp\n").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  CTestSkinControl control;
  testing::internal::CaptureStderr();
  control.AttachSkinByName("LaterBtn");
  control.AttachSkinByName("LaterBtn");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "the skin " + dir_.file("fine.ini") + ": the picture " +
                                                        dir_.file("later.bmp") +
                                                        " could not be read (1 unreadable in all)\n");
  manager.RemoveSkin();
}

TEST_F(SkinManagerTest, FilterTintsColoursAndImagesButNotTheKey) {
  std::vector<COLORREF> colors = paneline_test::TileColors(0);
  colors[4] = kKey;
  paneline_test::WriteBmp24(dir_.file("tiles.bmp"), 6, 6, paneline_test::TileGrid(2, 1, colors));
  CSkinManager& manager = CSkinManager::instance();
  manager.SetFilter(0, 0, 127);
  ASSERT_TRUE(manager.LoadSkin(Write("skin.ini",
                                     "[Default]\nTransparentColor=0,0,0\nTextColor=0,0,0\n"
                                     "TransparentColor=255,0,255\n"
                                     "[Image]\nTiles=tiles.bmp\n[Color]\nBlack=0,0,0\nEmpty=\n")));
  EXPECT_EQ(manager.GetDefaultTransColor(), RGB(0, 0, 0));  // first occurrence wins, never filtered
  EXPECT_EQ(manager.GetDefaultTextColor(), RGB(253, 253, 253));
  EXPECT_EQ(manager.GetDefaultHotTextColor(), kMagenta);  // a missing value is not filtered
  EXPECT_EQ(manager.GetColor("Black"), RGB(253, 253, 253));
  EXPECT_EQ(manager.GetColor("Empty"), 0u);
  CImage* tiles = manager.GetImage("Tiles");
  ASSERT_NE(tiles, nullptr);
  COLORREF tinted = TileColor(0, 0);
  CSkinColorFilter(0, 0, 127).Apply(tinted);
  EXPECT_EQ(tiles->GetPixel(0, 0), tinted);
  // The [Default] transparent colour read here is black, so magenta is
  // filtered like any colour.
  EXPECT_NE(tiles->GetPixel(2, 2), kKey);

  ASSERT_TRUE(manager.LoadSkin(Write("keyed.ini", "[Default]\n[Image]\nTiles=tiles.bmp\n")));
  EXPECT_EQ(manager.GetImage("Tiles")->GetPixel(2, 2), kKey);  // the default key stays exact
}

TEST_F(SkinManagerTest, ClassDefaultsInheritDefaultValuesKeyByKey) {
  WriteTiles("tiles.bmp", 0);
  CSkinManager& manager = CSkinManager::instance();
  CTestSkinControl control;
  ASSERT_TRUE(manager.LoadSkin(Write("skin.ini",
                                     "[Default]\nTextColor=1,2,3\nBackgroundColor=4,5,6\nFont=Tahoma,-12\n"
                                     "ShowFocusRect=False\n"
                                     "[DefaultButton]\nImage=tiles.bmp\nBorder=2\nBackgroundColor=7,8,9\n"
                                     "Font=Arial,-20,BI\nImageCount=0\n")));
  CTestSkin* skin = control.CurrentSkin();
  ASSERT_NE(skin, nullptr);
  EXPECT_TRUE(control.Active());
  EXPECT_EQ(control.changes, 1);
  EXPECT_EQ(skin->m_clrText, RGB(1, 2, 3));        // from [Default]
  EXPECT_EQ(skin->m_clrBackground, RGB(7, 8, 9));  // its own
  EXPECT_EQ(skin->m_nBorder, 2);
  EXPECT_EQ(skin->m_nImageCount, 0);
  EXPECT_FALSE(skin->m_bShowFocus);
  EXPECT_EQ(skin->m_clrTransparent, kMagenta);
  LOGFONT lf = LogFontOf(skin->m_font);
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(skin->m_image.GetPixel(0, 0), TileColor(0, 0));

  // Without its own Font key a section gets a copy of the [Default] font.
  ASSERT_TRUE(manager.LoadSkin(Write("second.ini", "[Default]\nFont=Tahoma,-17\n[DefaultButton]\nImage=tiles.bmp\n")));
  skin = control.CurrentSkin();
  EXPECT_EQ(LogFontOf(skin->m_font).lfHeight, -17);
  EXPECT_NE(HFONT(skin->m_font), HFONT(*manager.GetDefaultFont()));
  EXPECT_EQ(skin->m_clrText, kMagenta);
}

TEST_F(SkinManagerTest, SetDefaultSkinAcceptsOnlyLoadedDescriptionsOfItsKind) {
  class COtherSkin : public CBaseSkin {
   public:
    BOOL Load(CString, CString) override { return m_bLoaded = TRUE; }
    ESkinType GetType() override { return SKIN_CHECK; }
  };
  WriteTiles("tiles.bmp", 0);
  CTestSkinControl first, second;
  CTestSkin loaded, unloaded;
  ASSERT_TRUE(loaded.Load(Write("skin.ini", "[A]\nImage=tiles.bmp\n").c_str(), "A"));
  COtherSkin other;
  other.Load("", "");

  CTestSkinControl::SetDefaultSkin(&unloaded);
  EXPECT_EQ(first.CurrentSkin(), nullptr);
  CTestSkinControl::SetDefaultSkin(&other);
  EXPECT_EQ(first.CurrentSkin(), nullptr);
  EXPECT_EQ(first.changes + second.changes, 0);
  CTestSkinControl::SetDefaultSkin(&loaded);
  EXPECT_EQ(first.CurrentSkin(), &loaded);
  EXPECT_EQ(second.CurrentSkin(), &loaded);
  EXPECT_EQ(first.changes, 1);

  // An own description wins over the class default, which still notifies.
  CTestSkin own;
  own.Load(dir_.file("skin.ini").c_str(), "A");
  first.SetSkin(&own);
  CTestSkinControl::SetDefaultSkin(&loaded);
  EXPECT_EQ(first.CurrentSkin(), &own);
  EXPECT_EQ(first.changes, 3);
  first.SetSkin(&other);
  EXPECT_EQ(first.CurrentSkin(), &own);

  CTestSkinControl::SetDefaultSkin(nullptr);
  EXPECT_EQ(second.CurrentSkin(), nullptr);
  EXPECT_FALSE(second.Active());
  first.SetSkin(nullptr);
}

TEST_F(SkinManagerTest, AttachByNameSharesDescriptionsAndReskinsLive) {
  WriteTiles("a.bmp", 0);
  WriteTiles("b.bmp", 3);
  WriteTiles("d.bmp", 6);
  CSkinManager& manager = CSkinManager::instance();
  CreateHost();
  CTestSkinControl ok, cancel, plain;
  CreateControl(ok, 5, 1);
  CreateControl(cancel, 45, 2);
  CreateControl(plain, 85, 3);
  Write("a.ini", "[Default]\nBackgroundColor=250,250,250\n"
                                     "[DefaultButton]\nImage=d.bmp\nBorder=2\nImageCount=1\n"
                                     "[OkBtn]\nImage=a.bmp\nBorder=2\nImageCount=1\n");
  ASSERT_TRUE(manager.LoadSkin(SkinPath("a.ini").c_str()));
  ok.AttachSkinByName("OkBtn");
  cancel.AttachSkinByName("OkBtn");
  EXPECT_TRUE(ok.IsAttached());
  EXPECT_EQ(ok.CurrentSkin(), cancel.CurrentSkin());
  EXPECT_EQ(Shown(ok), std::make_pair(TileColor(0, 0), TileColor(0, 4)));
  EXPECT_EQ(Shown(cancel).second, TileColor(0, 4));
  EXPECT_EQ(Shown(plain), std::make_pair(TileColor(6, 0), TileColor(6, 4)));  // class default

  // A second file re-skins the attached controls in place.
  Write("b.ini", "[Default]\n[DefaultButton]\nImage=d.bmp\nImageCount=1\n[OkBtn]\nImage=b.bmp\nImageCount=1\n");
  ASSERT_TRUE(manager.LoadSkin(SkinPath("b.ini").c_str()));
  EXPECT_EQ(Shown(ok).second, TileColor(3, 4));
  EXPECT_EQ(Shown(cancel).second, TileColor(3, 4));
  CTestSkin* current = ok.CurrentSkin();

  // A reload whose section fails keeps the previous look: the image of
  // OkBtn and of DefaultButton are missing here.
  Write("broken.ini", "[Default]\n[DefaultButton]\nImage=none.bmp\n[OkBtn]\nImage=none.bmp\n");
  ASSERT_TRUE(manager.LoadSkin(SkinPath("broken.ini").c_str()));
  EXPECT_EQ(ok.CurrentSkin(), current);
  EXPECT_TRUE(ok.Active());
  EXPECT_EQ(Shown(ok).second, TileColor(3, 4));
  EXPECT_EQ(Shown(plain).second, TileColor(6, 4));

  // A file without the class-default section keeps the class default too.
  ASSERT_TRUE(manager.LoadSkin(Write("nodefault.ini", "[Default]\n[OkBtn]\nImage=a.bmp\nImageCount=1\n").c_str()));
  EXPECT_EQ(Shown(plain).second, TileColor(6, 4));
  EXPECT_EQ(Shown(ok).second, TileColor(0, 4));

  // RemoveSkin returns everything to the plain look; a load skins it again.
  manager.RemoveSkin();
  EXPECT_EQ(Shown(ok).second, RGB(255, 255, 255));
  EXPECT_EQ(Shown(plain).second, RGB(255, 255, 255));
  ASSERT_TRUE(manager.LoadSkin(SkinPath("a.ini").c_str()));
  EXPECT_EQ(Shown(ok).second, TileColor(0, 4));
  EXPECT_EQ(Shown(plain).second, TileColor(6, 4));
}

// An object attached twice keeps the last name; while that section has not
// loaded it still draws from the first one, which a reload must not free
// under it (seen by AddressSanitizer when the control paints).
TEST_F(SkinManagerTest, AControlReattachedUnderAnotherNameSurvivesAReloadOfTheFirst) {
  WriteTiles("a.bmp", 0);
  CreateHost();
  CTestSkinControl control;
  CreateControl(control, 5, 1);
  std::string path = Write("skin.ini", "[Default]\n[FirstBtn]\nImage=a.bmp\nImageCount=1\n");
  CSkinManager& manager = CSkinManager::instance();
  ASSERT_TRUE(manager.LoadSkin(path.c_str()));
  control.AttachSkinByName("FirstBtn");
  control.AttachSkinByName("SecondBtn");  // no such section yet
  ASSERT_TRUE(control.Active());
  ASSERT_TRUE(manager.LoadSkin(path.c_str()));
  control.Invalidate();
  EXPECT_EQ(Shown(control).second, TileColor(0, 4)) << "the first section's look, from memory still alive";
}

TEST_F(SkinManagerTest, AttachToAMissingSectionWaitsForAFileThatHasIt) {
  WriteTiles("a.bmp", 0);
  CSkinManager& manager = CSkinManager::instance();
  ASSERT_TRUE(manager.LoadSkin(Write("first.ini", "[Default]\n[waitingbtn]\nImage=a.bmp\n").c_str()));
  CTestSkinControl control;
  control.AttachSkinByName("WaitingBtn");  // the file spells it differently
  EXPECT_TRUE(control.IsAttached());
  EXPECT_EQ(control.CurrentSkin(), nullptr);
  EXPECT_EQ(control.changes, 0);

  ASSERT_TRUE(manager.LoadSkin(Write("second.ini", "[Default]\n[WaitingBtn]\nImage=a.bmp\n").c_str()));
  ASSERT_NE(control.CurrentSkin(), nullptr);
  EXPECT_EQ(control.changes, 1);

  // A section whose image is missing never loads; the control stays plain.
  CTestSkinControl broken;
  Write("third.ini", "[Default]\n[BrokenBtn]\nImage=none.bmp\n");
  ASSERT_TRUE(manager.LoadSkin(dir_.file("third.ini").c_str()));
  broken.AttachSkinByName("BrokenBtn");
  EXPECT_TRUE(broken.IsAttached());
  EXPECT_EQ(broken.CurrentSkin(), nullptr);
}

TEST_F(SkinManagerTest, RegisteredClassesGetTheirClassDefault) {
  WriteTiles("a.bmp", 0);
  CPluggedCheck check;
  ASSERT_TRUE(CSkinManager::instance().LoadSkin(Write("skin.ini", "[Default]\n[DefaultCheck]\nImage=a.bmp\nBorder=3\n").c_str()));
  ASSERT_NE(check.CurrentSkin(), nullptr);
  EXPECT_EQ(check.CurrentSkin()->m_nBorder, 3);
  EXPECT_EQ(check.changes, 1);
  CSkinManager::instance().RemoveSkin();
  EXPECT_EQ(check.CurrentSkin(), nullptr);
  EXPECT_EQ(std::string(CSkinManager::DefaultSectionName(SKIN_HEADERCTRL)), "DefaultHeaderCtrl");
}

TEST_F(SkinManagerTest, BackgroundCopyTakesTheParentsPixelsUnderTheControl) {
  CreateHost();
  CTestSkinControl control;
  CreateControl(control, 45, 1);  // at (45, 10), 30 x 24
  CImage parent;
  ASSERT_TRUE(parent.Create(120, -60, 32));
  CDC dc;
  dc.Attach(parent.GetDC());
  dc.FillSolidRect(0, 0, 120, 60, RGB(10, 10, 10));
  dc.FillSolidRect(45, 10, 30, 24, RGB(0, 128, 255));
  dc.FillSolidRect(45, 10, 1, 1, RGB(255, 128, 0));
  control.SetBackground(&dc);
  const CImage& copy = control.GetBackgroundCopy();
  ASSERT_FALSE(copy.IsNull());
  EXPECT_EQ(copy.GetWidth(), 30);
  EXPECT_EQ(copy.GetHeight(), 24);
  CImage check;
  ASSERT_TRUE(check.Create(30, -24, 32));
  HDC out = check.GetDC();
  copy.BitBlt(out, 0, 0);
  check.ReleaseDC();
  EXPECT_EQ(check.GetPixel(0, 0), RGB(255, 128, 0));
  EXPECT_EQ(check.GetPixel(29, 23), RGB(0, 128, 255));
  // Without a DC the copy is released.
  control.SetBackground(nullptr);
  EXPECT_TRUE(control.GetBackgroundCopy().IsNull());
  dc.Detach();
  parent.ReleaseDC();
}

TEST_F(SkinManagerTest, DestroyedControlsLeaveTheManagerAndUnknownKindsAreRefused) {
  WriteTiles("a.bmp", 0);
  CSkinManager& manager = CSkinManager::instance();
  std::string path = Write("skin.ini", "[Default]\n[OkBtn]\nImage=a.bmp\n");
  ASSERT_TRUE(manager.LoadSkin(path.c_str()));
  {
    CTestSkinControl gone;
    gone.AttachSkinByName("OkBtn");
    CTestSkinControl never;  // never attached: its end touches nothing
  }
  CTestSkinControl staying;
  staying.AttachSkinByName("OkBtn");
  // The reload reaches only the living control (AddressSanitizer would
  // catch a call on the destroyed one).
  ASSERT_TRUE(manager.LoadSkin(path.c_str()));
  EXPECT_EQ(staying.changes, 2);

  // A kind that no control class registered cannot be attached.
  class CUnregistered : public CWnd, public CSkinClass<CUnregistered, CTestSkin, SKIN_TREECTRL> {
   public:
    void OnChangeSkin() {}
  };
  SkinClassEntry previous = CSkinManager::RegisterSkinClass(SKIN_TREECTRL, {});
  CUnregistered unknown;
  unknown.AttachSkinByName("OkBtn2");
  EXPECT_FALSE(unknown.IsAttached());
  CSkinManager::RegisterSkinClass(SKIN_TREECTRL, previous);
}

// The framework knows each control class by its runtime class: its own
// name, its direct base (so a class that skips a shared base shows), IsKindOf
// through every base up to CWnd, and a downcast from CObject.
template <class Control>
void ExpectRuntimeClass(Control& control, const char* name, CRuntimeClass* direct_base) {
  SCOPED_TRACE(name);
  CObject* object = &control;
  ASSERT_EQ(object->GetRuntimeClass(), RUNTIME_CLASS(Control));
  EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, name);
  ASSERT_NE(RUNTIME_CLASS(Control)->m_pfnGetBaseClass, nullptr);
  EXPECT_EQ(RUNTIME_CLASS(Control)->m_pfnGetBaseClass(), direct_base);
  EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(Control)));
  EXPECT_TRUE(object->IsKindOf(direct_base));
  EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(object->IsKindOf(RUNTIME_CLASS(CDialog)) && direct_base != RUNTIME_CLASS(CDialog));
  EXPECT_EQ(DYNAMIC_DOWNCAST(Control, object), &control);
}

TEST(SkinRuntimeClasses, EveryControlClassIsKnownThroughItsBases) {
  CSkinDialog dialog(100);
  CSkinButton button;
  CSkinLabel label;
  CSkinLink link;
  CSkinCheck check;
  CSkinRadio radio;
  CSkinEdit edit;
  CSkinComboBox combo;
  CSkinTabCtrl tab;
  CSkinProgressCtrl progress;
  CSkinSliderCtrl slider;
  CSkinListBox list_box;
  CSkinListCtrl list;
  CSkinTreeCtrl tree;
  CSkinHeaderCtrl header;
  CSkinScrollBar scroll_bar;
  CSkinScrollWnd scroll_window;
  ExpectRuntimeClass(dialog, "CSkinDialog", RUNTIME_CLASS(CDialog));
  ExpectRuntimeClass(button, "CSkinButton", RUNTIME_CLASS(CButton));
  ExpectRuntimeClass(label, "CSkinLabel", RUNTIME_CLASS(CStatic));
  ExpectRuntimeClass(link, "CSkinLink", RUNTIME_CLASS(CStatic));
  // Check boxes and radio buttons share the state button's painting (a
  // class of its own, never made alone).
  EXPECT_STREQ(RUNTIME_CLASS(CSkinStateButton)->m_lpszClassName, "CSkinStateButton");
  EXPECT_EQ(RUNTIME_CLASS(CSkinStateButton)->m_pfnGetBaseClass(), RUNTIME_CLASS(CButton));
  ExpectRuntimeClass(check, "CSkinCheck", RUNTIME_CLASS(CSkinStateButton));
  ExpectRuntimeClass(radio, "CSkinRadio", RUNTIME_CLASS(CSkinStateButton));
  EXPECT_TRUE(radio.IsKindOf(RUNTIME_CLASS(CButton)));
  ExpectRuntimeClass(edit, "CSkinEdit", RUNTIME_CLASS(CEdit));
  ExpectRuntimeClass(combo, "CSkinComboBox", RUNTIME_CLASS(CComboBox));
  ExpectRuntimeClass(tab, "CSkinTabCtrl", RUNTIME_CLASS(CTabCtrl));
  ExpectRuntimeClass(progress, "CSkinProgressCtrl", RUNTIME_CLASS(CProgressCtrl));
  ExpectRuntimeClass(slider, "CSkinSliderCtrl", RUNTIME_CLASS(CSliderCtrl));
  ExpectRuntimeClass(list_box, "CSkinListBox", RUNTIME_CLASS(CListBox));
  ExpectRuntimeClass(list, "CSkinListCtrl", RUNTIME_CLASS(CListCtrl));
  ExpectRuntimeClass(tree, "CSkinTreeCtrl", RUNTIME_CLASS(CTreeCtrl));
  ExpectRuntimeClass(header, "CSkinHeaderCtrl", RUNTIME_CLASS(CHeaderCtrl));
  ExpectRuntimeClass(scroll_bar, "CSkinScrollBar", RUNTIME_CLASS(CScrollBar));
  ExpectRuntimeClass(scroll_window, "CSkinScrollWnd", RUNTIME_CLASS(CWnd));
  // Siblings are not kinds of each other.
  EXPECT_FALSE(check.IsKindOf(RUNTIME_CLASS(CSkinRadio)));
  EXPECT_FALSE(button.IsKindOf(RUNTIME_CLASS(CSkinCheck)));
  EXPECT_FALSE(label.IsKindOf(RUNTIME_CLASS(CSkinLink)));
  EXPECT_EQ(DYNAMIC_DOWNCAST(CSkinButton, static_cast<CObject*>(&check)), nullptr);
}

}  // namespace
