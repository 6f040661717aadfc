// What the skinned menus take from the layer: menus and bitmaps from
// resources, 3-D colour mapping of 16-colour bitmaps, DrawState's one-colour
// and embossed forms, and the "Marlett" glyphs the layer draws itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/resources.h"
#include "platform/gui/windows.h"
#include "platform/mfc/afxwin.h"

namespace {

// Builds resources byte by byte, registers them with the layer, loads them back through the
// standard calls, and checks the result by drawing into memory device contexts and reading their
// pixels. word writes a 16-bit value low byte first and text writes a zero-terminated string;
// together they make a menu template. four_grey_dib makes a packed DIB, and Canvas owns a 32-bit
// bitmap selected into a memory DC and filled with one colour, undoing both when destroyed.
void word(std::vector<uint8_t>& out, unsigned w) {
  out.push_back(uint8_t(w));
  out.push_back(uint8_t(w >> 8));
}
void text(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

// A packed 4-bit DIB of 4 x 1 pixels: black, dark grey, light grey, white.
std::vector<uint8_t> four_grey_dib() {
  // A 40-byte header with every field zero except those set below; compression zero means plain
  // pixels, and the positive height means a single bottom-up row.
  std::vector<uint8_t> d(40, 0);
  d[0] = 40;
  d[4] = 4;   // width
  d[8] = 1;   // height
  d[12] = 1;  // planes
  d[14] = 4;  // bits per pixel
  d[32] = 16;  // colours used
  const uint8_t greys[4] = {0, 128, 192, 255};
  // Sixteen palette entries, each blue, green, red and a reserved byte; entries 4 to 15 are black.
  for (int i = 0; i < 16; ++i) {
    uint8_t g = i < 4 ? greys[i] : 0;
    d.insert(d.end(), {g, g, g, 0});
  }
  d.insert(d.end(), {0x01, 0x23, 0, 0});  // pixels 0 1 2 3, row padded to 4 bytes
  return d;
}

struct Canvas {
  Canvas(int w, int h, COLORREF fill) {
    dc = CreateCompatibleDC(nullptr);
    bm = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bm);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    // Puts the original bitmap back first, so bm is no longer selected when it is deleted.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

TEST(MenuResources, AMenuResourceBuildsTheBarItsPopupsAndSeparators) {
  std::vector<uint8_t> res;
  // Version and header size come first, then the items: a popup has flags and text, a command has
  // flags, id and text, and MF_END marks the last item of its level. Here the bar holds File,
  // whose items are Open 101, a separator and the popup Recent with the grayed 102, and then About
  // 103.
  word(res, 0);
  word(res, 0);
  word(res, MF_POPUP);
  text(res, "&File");
  word(res, 0);
  word(res, 101);
  text(res, "&Open\tCtrl+O");
  word(res, 0);
  word(res, 0);
  text(res, "");  // separator
  word(res, MF_POPUP | MF_END);
  text(res, "Recent");
  word(res, MF_GRAYED | MF_END);
  word(res, 102);
  text(res, "none");
  word(res, MF_END);
  word(res, 103);
  text(res, "About");
  platform::register_resource(RT_MENU, MAKEINTRESOURCE(300), res);

  HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCE(300));
  ASSERT_TRUE(bar);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), 101u);
  EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
  HMENU recent = GetSubMenu(file, 2);
  ASSERT_TRUE(recent);
  EXPECT_TRUE(GetMenuState(recent, 102, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(GetMenuItemID(bar, 1), 103u);
  DestroyMenu(bar);

  CMenu menu;
  EXPECT_TRUE(menu.LoadMenu(300));
  EXPECT_EQ(menu.GetMenuItemCount(), 2u);

  // Cut short: no menu, nothing left behind.
  res.resize(res.size() - 4);
  platform::register_resource(RT_MENU, MAKEINTRESOURCE(301), res);
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCE(301)), nullptr);
  // An id that was never registered also gives no menu.
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCE(399)), nullptr);
}

TEST(MenuResources, PackedDibsLoadAndSixteenColourBitmapsTakeTheThreeDColours) {
  platform::register_resource(RT_BITMAP, MAKEINTRESOURCE(310), four_grey_dib());
  HBITMAP plain = LoadBitmapA(nullptr, MAKEINTRESOURCE(310));
  ASSERT_TRUE(plain);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, plain);
  // Plain loading keeps the palette colours, so pixel 1 is the dark grey.
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(128, 128, 128));
  SelectObject(dc, old);

  // Black, dark grey, light grey and white become the button text, shadow, face and highlight
  // colours.
  HBITMAP mapped = AfxLoadSysColorBitmap(nullptr, FindResourceA(nullptr, MAKEINTRESOURCE(310), RT_BITMAP));
  ASSERT_TRUE(mapped);
  old = SelectObject(dc, mapped);
  EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(GetPixel(dc, 1, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(GetPixel(dc, 2, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, 3, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(plain);
  DeleteObject(mapped);
  // A null resource handle yields no bitmap.
  EXPECT_EQ(AfxLoadSysColorBitmap(nullptr, nullptr), nullptr);
}

TEST(MenuResources, DrawStatePaintsTheShapeInOneColourOrEmbossed) {
  // A 3 x 3 bitmap: white with a red centre.
  Canvas image(3, 3, RGB(255, 255, 255));
  SetPixelV(image.dc, 1, 1, RGB(255, 0, 0));
  // A bitmap can be selected into only one DC at a time, so image.bm is released before DrawState
  // uses it.
  SelectObject(image.dc, image.old);

  Canvas target(6, 6, RGB(0, 0, 200));
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  // Drawn at 1,1 with zero size, so the bitmap's own 3 × 3 covers 1 to 3 and its red centre lands
  // on 2,2.
  EXPECT_TRUE(DrawStateA(target.dc, green, nullptr, reinterpret_cast<LPARAM>(image.bm), 0, 1, 1, 0, 0,
                         DST_BITMAP | DSS_MONO));
  EXPECT_EQ(GetPixel(target.dc, 2, 2), RGB(0, 255, 0)) << "the shape in the brush's colour";
  EXPECT_EQ(GetPixel(target.dc, 1, 1), RGB(0, 0, 200)) << "white is the background";
  DeleteObject(green);

  Canvas embossed(6, 6, RGB(0, 0, 200));
  EXPECT_TRUE(DrawStateA(embossed.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(image.bm), 0, 1, 1, 0, 0,
                         DST_BITMAP | DSS_DISABLED));
  // Disabled drawing puts the shape in the shadow colour and a copy one pixel down and right in
  // the highlight colour, which shows at 3,3.
  EXPECT_EQ(GetPixel(embossed.dc, 2, 2), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(GetPixel(embossed.dc, 3, 3), GetSysColor(COLOR_BTNHIGHLIGHT));

  Canvas normal(6, 6, RGB(0, 0, 200));
  EXPECT_TRUE(DrawStateA(normal.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(image.bm), 0, 0, 0, 0, 0,
                         DST_BITMAP));
  EXPECT_EQ(GetPixel(normal.dc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(normal.dc, 0, 0), RGB(255, 255, 255));
  // A null bitmap draws nothing and fails.
  EXPECT_FALSE(DrawStateA(normal.dc, nullptr, nullptr, 0, 0, 0, 0, 0, 0, DST_BITMAP));
}

// Pixels of `color` drawn for one Marlett character in a 20 x 20 cell.
int marlett_pixels(char ch) {
  Canvas c(20, 20, RGB(255, 255, 255));
  LOGFONTA lf{};
  // A negative height asks for characters 20 pixels tall.
  lf.lfHeight = -20;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  strcpy(lf.lfFaceName, "Marlett");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(c.dc, font);
  // A transparent background with black text on a white cell means every black pixel counted below
  // belongs to the glyph.
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(0, 0, 0));
  RECT r{0, 0, 20, 20};
  DrawTextA(c.dc, &ch, 1, &r, DT_CENTER | DT_SINGLELINE);
  SelectObject(c.dc, old);
  DeleteObject(font);
  int n = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) n += GetPixel(c.dc, x, y) == RGB(0, 0, 0);
  return n;
}

TEST(MenuResources, TheLayerDrawsTheMenuGlyphsOfMarlett) {
  for (char ch : {'0', '1', '2', 'r', 'b', 'i'}) EXPECT_GT(marlett_pixels(ch), 4) << ch;
  EXPECT_EQ(marlett_pixels('z'), 0) << "other characters are blank";
  EXPECT_GT(marlett_pixels('1'), marlett_pixels('0')) << "the box is more than the bar";
}

}  // namespace
