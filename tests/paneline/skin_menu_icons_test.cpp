// Menu icon sets: the three-image layout, lookups, the size rule, sharing
// by name or toolbar array, and the dimmed and grey images by formula.
#include "Paneline/skin_menu_icons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Paneline/skin_menu.h"
#include "Paneline/skin_menu_drawing.h"
#include "platform/gui/resources.h"
#include "tests/paneline/menu_test_support.h"

namespace {

using menu_test::bmp;
using menu_test::solid;

// Pixel (x, y) of image `index` of a set.
COLORREF image_pixel(CSkinMenuIcons& set, int index, int x, int y) {
  // The image list draws image `index` at the origin of a fresh 32-bit bitmap of the set's icon
  // size, so (x, y) must lie inside that size; the bitmap and DC are released before the colour is
  // returned.
  CSize size = set.GetIconSize();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  ImageList_Draw(set.m_IconsList.m_hImageList, index, dc, 0, 0, ILD_NORMAL);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  return c;
}

class MenuIconsTest : public ::testing::Test {
 protected:
  // Registered once for the whole suite, so every test reads the same four bitmaps and one toolbar
  // under these ids.
  static void SetUpTestSuite() {
    // A strip of three 16 x 16 tiles: red, green, blue.
    const COLORREF tiles[3] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
    // The tile is chosen by x / 16: columns 0 to 15 red, 16 to 31 green, 32 to 47 blue.
    platform::register_resource(RT_BITMAP, MAKEINTRESOURCE(500),
                                bmp(48, 16, [&](int x, int) { return tiles[x / 16]; }));
    platform::register_resource(RT_BITMAP, MAKEINTRESOURCE(501), solid(16, 16, RGB(10, 20, 30)));
    // Bitmap 502 is 20 x 20, while the others are 16 x 16; the size rule refuses it later.
    platform::register_resource(RT_BITMAP, MAKEINTRESOURCE(502), solid(20, 20, RGB(1, 2, 3)));
    platform::register_resource(RT_BITMAP, MAKEINTRESOURCE(503), solid(16, 16, RGB(90, 60, 30)));
    // Toolbar 500: three buttons with a separator between the first two.
    std::vector<uint8_t> tb;
    // Read in the MFC toolbar resource layout: version 1, 16 x 16 buttons, 4 items, then the ids
    // 201, 0 (the separator), 202 and 203.
    for (WORD w : {1, 16, 16, 4, 201, 0, 202, 203}) {
      // Each word is stored low byte first.
      tb.push_back(uint8_t(w));
      tb.push_back(uint8_t(w >> 8));
    }
    platform::register_resource(RT_TOOLBAR, MAKEINTRESOURCE(500), tb);
  }
};

TEST_F(MenuIconsTest, AToolbarLoadsThreeImagesPerButtonAndLooksUpTheLastEntry) {
  // Allocated with new because the set frees itself on its last Release at the end of the test.
  auto* set = new CSkinMenuIcons();
  ASSERT_TRUE(set->LoadToolBar(MAKEINTRESOURCE(500), nullptr));
  EXPECT_EQ(set->m_CommandIDs.GetSize(), 3) << "the separator has no entry";
  // Three buttons with three images each give 9.
  EXPECT_EQ(set->m_IconsList.GetImageCount(), 9);
  EXPECT_EQ(set->GetIconSize(), CSize(16, 16));
  // Command 202 is entry 1, so its first image is 3 x 1 = 3.
  EXPECT_EQ(set->FindIndex(202), 3);
  EXPECT_EQ(set->FindIndex(999), -1);
  EXPECT_EQ(image_pixel(*set, 3, 5, 5), RGB(0, 200, 0)) << "image 3k is the tile as loaded";
  EXPECT_TRUE(set->DoMatch(MAKEINTRESOURCE(500), nullptr));
  EXPECT_FALSE(set->DoMatch("500", nullptr)) << "a string never matches an integer name";
  // No toolbar resource 599 is registered, so the load fails.
  EXPECT_FALSE(set->LoadToolBar(MAKEINTRESOURCE(599), nullptr));

  // The array form: the same command twice, the later entry wins.
  auto* array = new CSkinMenuIcons();
  // Read here as bitmap 500 (the three-tile strip), a 16 x 16 size, commands 301, 302, 301 and a
  // closing 0.
  WORD info[] = {500, 16, 16, 301, 302, 301, 0};
  ASSERT_TRUE(array->LoadToolBar(info, RGB(255, 0, 255)));
  EXPECT_EQ(array->m_IconsList.GetImageCount(), 9);
  // The second 301 is entry 2, so the lookup gives 3 x 2 = 6 rather than 0.
  EXPECT_EQ(array->FindIndex(301), 6);
  EXPECT_TRUE(array->DoMatch(info, RGB(255, 0, 255)));
  // A match needs the same mask colour as well as the same array.
  EXPECT_FALSE(array->DoMatch(info, RGB(0, 0, 0)));
  WORD other[] = {500, 16, 16, 301, 999, 0};
  // A different command list does not match, even with the same bitmap and mask.
  EXPECT_FALSE(array->DoMatch(other, RGB(255, 0, 255)));

  // A set deletes itself with its last reference, listed or not (ASan watches).
  EXPECT_EQ(set->AddRef(), 1);
  // Release returning 0 means the set has deleted itself; `set` is not touched after this.
  EXPECT_EQ(set->Release(), 0);
  array->AddRef();
  array->Release();
}

TEST_F(MenuIconsTest, DimmedAndGreyImagesFollowTheColourFormulas) {
  CSkinMenuBitmaps set;
  // The first bitmap becomes entry 0, which holds images 0, 1 and 2.
  EXPECT_EQ(set.Add(UINT(501), RGB(255, 0, 255)), 0);
  COLORREF p = RGB(10, 20, 30);
  EXPECT_EQ(image_pixel(set, 0, 3, 3), p);
  // Image 1 is the dimmed copy and image 2 the grey one: the grey of p, lightened by 100, then
  // mixed with the menu bar colour.
  EXPECT_EQ(image_pixel(set, 1, 3, 3), DarkenColor(50, p));
  EXPECT_EQ(image_pixel(set, 2, 3, 3), MixColor86(LightenColor(100, GrayColor(p)), CSkinMenu::GetMenuBarColor(nullptr)));

  // A colour change rebuilds the grey image only from image 3k.
  INT index = COLOR_MENU;
  // COLOR_MENU stays changed only while the set rebuilds and the bar colour is read, and is
  // restored before any assertion, so a failure cannot leave it changed.
  COLORREF before = GetSysColor(COLOR_MENU), changed = RGB(0, 0, 255);
  SetSysColors(1, &index, &changed);
  set.OnSysColorChange();
  COLORREF bar = CSkinMenu::GetMenuBarColor(nullptr);
  SetSysColors(1, &index, &before);
  // The image as loaded is untouched; only the grey image follows the new bar colour.
  EXPECT_EQ(image_pixel(set, 0, 3, 3), p);
  EXPECT_EQ(image_pixel(set, 2, 3, 3), MixColor86(LightenColor(100, GrayColor(p)), bar));
}

TEST_F(MenuIconsTest, BitmapSetsGrowByEntryAndRefuseOtherSizesWhole) {
  CSkinMenuBitmaps set;
  EXPECT_EQ(set.Add(UINT(501), RGB(255, 0, 255)), 0);
  // A command already held returns its entry and adds nothing, whatever the mask.
  EXPECT_EQ(set.Add(UINT(501), RGB(0, 0, 0)), 0) << "a command already held, whatever the mask";
  // Bitmap 503 is a new command, so it becomes entry 1, whose images start at 3.
  EXPECT_EQ(set.Add(UINT(503), RGB(255, 0, 255)), 3);
  EXPECT_EQ(set.Add(UINT(502), RGB(255, 0, 255)), -1) << "20 x 20 into a 16 x 16 set";
  EXPECT_EQ(set.Add(UINT(599), RGB(255, 0, 255)), -1) << "no such bitmap";
  // The two refused adds leave images, commands and masks all at two entries.
  EXPECT_EQ(set.m_IconsList.GetImageCount(), 6);
  EXPECT_EQ(set.m_CommandIDs.GetSize(), 2);
  EXPECT_EQ(set.m_MaskColors.GetSize(), 2);

  // Image 3 is bitmap 503's tile, RGB(90, 60, 30).
  HICON icon = set.m_IconsList.ExtractIcon(3);
  EXPECT_EQ(set.Add(icon, 0), 6);
  // Command 0 never matches an entry, so both adds append: entry 2 at image 6, entry 3 at image 9.
  EXPECT_EQ(set.Add(icon, 0), 9) << "command 0 always appends";
  // Command 501 is entry 0, so its three images are replaced in place and the tile's colour now
  // shows at image 0.
  EXPECT_EQ(set.Add(icon, 501), 0) << "an icon for a held command replaces its images";
  EXPECT_EQ(image_pixel(set, 0, 3, 3), RGB(90, 60, 30));
  // An entry added from an icon stores 0xFFFFFFFF as its mask colour.
  EXPECT_EQ(set.m_MaskColors[2], 0xFFFFFFFFu);
  DestroyIcon(icon);

  CBitmap big;
  big.CreateBitmap(20, 20, 1, 32, nullptr);
  // A 20 x 20 CBitmap is refused as a whole: 12 images and 4 entries remain.
  EXPECT_EQ(set.Add(&big, RGB(0, 0, 0)), -1);
  EXPECT_EQ(set.m_IconsList.GetImageCount(), 12);
  EXPECT_EQ(set.m_CommandIDs.GetSize(), 4);
}

// The count is biClrUsed when it is nonzero, otherwise 2 to the power of biBitCount for 4 and 8
// bits, and 0 for 24 bits.
TEST(MenuBitmapColors, ColourTablesAreCountedFromTheHeader) {
  BITMAPINFOHEADER h{};
  h.biBitCount = 4;
  EXPECT_EQ(GetBitmapColorCount(&h), 16);
  h.biBitCount = 8;
  EXPECT_EQ(GetBitmapColorCount(&h), 256);
  h.biClrUsed = 12;
  EXPECT_EQ(GetBitmapColorCount(&h), 12);
  h.biClrUsed = 0;
  h.biBitCount = 24;
  EXPECT_EQ(GetBitmapColorCount(&h), 0);
}

}  // namespace
