// The painting helpers on pixels: the colour filter's values, state bands,
// colour mixing, nine grids of distinct tiles at several sizes (plain,
// keyed and blended), image copies and the off-screen DC.
#include <gtest/gtest.h>

#include <cstring>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_color_filter.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_painting.h"
#include "tests/paneline/test_skin.h"

namespace {

using paneline_test::kKey;
using paneline_test::TileColor;

// A 32-bit top-down image with a DC on it, to draw into and read back.
class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill) {
    image_.Create(w, -h, 32);
    dc_.Attach(image_.GetDC());
    dc_.FillSolidRect(0, 0, w, h, fill);
  }
  ~Canvas() {
    dc_.Detach();
    image_.ReleaseDC();
  }
  CDC* dc() { return &dc_; }
  COLORREF at(int x, int y) const { return image_.GetPixel(x, y); }

 private:
  CImage image_;
  CDC dc_;
};

// A 3x3 tile image, `tile` pixels per tile, `bands` grids stacked.
void MakeTiles(CImage& image, int tile, int bands, int set, bool bottomUp = true) {
  std::vector<COLORREF> px = paneline_test::TileGrid(tile, bands, paneline_test::TileColors(set, bands));
  int size = 3 * tile;
  ASSERT_TRUE(image.Create(size, bottomUp ? size * bands : -size * bands, 24));
  for (int y = 0; y < size * bands; ++y)
    for (int x = 0; x < size; ++x) image.SetPixel(x, y, px[size_t(y) * size + x]);
}

// Which tile column (0, 1, 2) a destination pixel belongs to in a nine grid
// of margin m over a destination of width w.
int TileIndex(int pos, int size, int margin) { return pos < margin ? 0 : pos >= size - margin ? 2 : 1; }

TEST(SkinColorFilter, ValuesFollowTheIntegerHslRoundTrip) {
  struct Case {
    COLORREF in;
    char hue, saturation, lightness;
    COLORREF out;
  } cases[] = {
      // Not an identity even without shifts, hence no zero filter is installed.
      {RGB(255, 0, 0), 0, 0, 0, RGB(254, 1, 1)},
      {RGB(0, 0, 0), 0, 0, 127, RGB(253, 253, 253)},
      // Greys keep hue 170 and saturation 0 whatever the hue shift.
      {RGB(128, 128, 128), 50, 0, 0, RGB(128, 128, 128)},
      {RGB(128, 128, 128), 0, 0, 64, RGB(191, 191, 191)},
      {RGB(0, 120, 215), 20, -30, 10, RGB(27, 40, 210)},
      {RGB(200, 60, 30), -40, 90, -50, RGB(136, 5, 104)},
      {RGB(10, 200, 90), 100, -128, 0, RGB(105, 105, 105)},
  };
  for (const Case& c : cases) {
    COLORREF color = c.in;
    CSkinColorFilter(c.hue, c.saturation, c.lightness).Apply(color);
    EXPECT_EQ(color, c.out) << std::hex << c.in << " " << int(c.hue) << "," << int(c.saturation) << ","
                            << int(c.lightness);
  }
}

TEST(SkinColorFilter, ManagerInstallsNoFilterForZeroShifts) {
  CSkinManager& manager = CSkinManager::instance();
  manager.SetFilter(0, 0, 0);
  COLORREF red = RGB(255, 0, 0);
  manager.FilterColor(red);
  EXPECT_EQ(red, RGB(255, 0, 0));
  manager.SetFilter(0, 0, 127);
  COLORREF black = RGB(0, 0, 0);
  manager.FilterColor(black);
  EXPECT_EQ(black, RGB(253, 253, 253));
  manager.SetFilter(0, 0, 0);
}

TEST(SkinPainting, StateBandsAndBlendedColours) {
  CImage image;
  ASSERT_TRUE(image.Create(7, 100, 24));
  CRect band;
  EXPECT_EQ(*GetStateImageRect(&band, &image, 6, 5), CRect(0, 80, 7, 96));  // rows 96..99 never drawn
  EXPECT_EQ(*GetStateImageRect(&band, &image, 6, 0), CRect(0, 0, 7, 16));
  // An ImageCount of 0 (or a negative one read from the file) is one band.
  EXPECT_EQ(*GetStateImageRect(&band, &image, 0, 0), CRect(0, 0, 7, 100));
  EXPECT_EQ(*GetStateImageRect(&band, &image, UINT(-3), 0), CRect(0, 0, 7, 100));

  COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), red = RGB(200, 10, 30);
  EXPECT_EQ(BlendColor(&black, &white, 128), RGB(128, 128, 128));
  EXPECT_EQ(BlendColor(&red, &white, 0), red);
  EXPECT_EQ(BlendColor(&red, &white, 255), white);
  EXPECT_EQ(BlendColor(&red, &black, 51), RGB(160, 8, 24));
}

TEST(SkinPainting, NineGridKeepsCornersAndStretchesEdgesAtEverySize) {
  CImage tiles;
  MakeTiles(tiles, 3, 1, 0);
  CRect src(0, 0, 9, 9), margins(3, 3, 3, 3);
  const CSize sizes[] = {{9, 9}, {6, 6}, {20, 15}, {41, 30}, {200, 13}};
  for (CSize size : sizes) {
    Canvas canvas(size.cx + 10, size.cy + 10, RGB(1, 2, 3));
    CRect dst(5, 4, 5 + size.cx, 4 + size.cy);
    DrawNineGrid(canvas.dc(), &tiles, &dst, &src, &margins);
    for (int y = 0; y < size.cy + 10; ++y)
      for (int x = 0; x < size.cx + 10; ++x) {
        COLORREF want = RGB(1, 2, 3);
        if (dst.PtInRect(CPoint(x, y)))
          want = TileColor(0, TileIndex(y - dst.top, size.cy, 3) * 3 + TileIndex(x - dst.left, size.cx, 3));
        ASSERT_EQ(canvas.at(x, y), want) << size.cx << "x" << size.cy << " at " << x << "," << y;
      }
  }
}

TEST(SkinPainting, NineGridWithoutMarginsStretchesTheWholeBand) {
  CImage tiles;
  MakeTiles(tiles, 3, 2, 4);
  CRect band;
  GetStateImageRect(&band, &tiles, 2, 1);
  CRect dst(0, 0, 18, 27), margins(0, 0, 0, 0);
  Canvas canvas(18, 27, RGB(0, 0, 0));
  DrawNineGrid(canvas.dc(), &tiles, &dst, &band, &margins);
  // The second band's tiles, each now 6 wide and 9 high.
  for (int y = 0; y < 27; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_EQ(canvas.at(x, y), TileColor(5, (y / 9) * 3 + x / 6)) << x << "," << y;
}

TEST(SkinPainting, KeyedNineGridLeavesKeyPixelsAlone) {
  std::vector<COLORREF> colors = paneline_test::TileColors(1);
  colors[4] = kKey;  // a see-through centre
  colors[0] = kKey;  // and one corner
  std::vector<COLORREF> px = paneline_test::TileGrid(2, 1, colors);
  CImage tiles;
  ASSERT_TRUE(tiles.Create(6, 6, 24));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) tiles.SetPixel(x, y, px[size_t(y) * 6 + x]);

  const COLORREF back = RGB(9, 99, 199);
  Canvas canvas(30, 20, back);
  CRect dst(0, 0, 30, 20), src(0, 0, 6, 6), margins(2, 2, 2, 2);
  DrawNineGridTransparent(canvas.dc(), &tiles, &dst, &src, &margins, kKey);
  EXPECT_EQ(canvas.at(0, 0), back);
  EXPECT_EQ(canvas.at(15, 10), back);
  EXPECT_EQ(canvas.at(29, 0), colors[2]);
  EXPECT_EQ(canvas.at(15, 0), colors[1]);
  EXPECT_EQ(canvas.at(0, 10), colors[3]);
  EXPECT_EQ(canvas.at(29, 19), colors[8]);
}

TEST(SkinPainting, MaskedNineGridBlendsAndKeepsKeyPixels) {
  std::vector<COLORREF> colors(9, RGB(200, 100, 0));
  colors[4] = kKey;
  colors[8] = RGB(0, 0, 0);
  std::vector<COLORREF> px = paneline_test::TileGrid(2, 1, colors);
  CImage tiles;
  ASSERT_TRUE(tiles.Create(6, 6, 24));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) tiles.SetPixel(x, y, px[size_t(y) * 6 + x]);

  const COLORREF back = RGB(100, 100, 100);
  CRect dst(2, 2, 22, 22), src(0, 0, 6, 6), margins(2, 2, 2, 2);
  {
    Canvas canvas(24, 24, back);
    DrawNineGridMasked(canvas.dc(), &tiles, &dst, &src, &margins, kKey, 128);
    COLORREF blended = canvas.at(3, 3);
    EXPECT_NEAR(GetRValue(blended), (200 * 128 + 100 * 127) / 255, 1);
    EXPECT_NEAR(GetGValue(blended), 100, 1);
    EXPECT_NEAR(GetBValue(blended), (100 * 127) / 255, 1);
    EXPECT_EQ(canvas.at(12, 12), back);  // key: untouched
    EXPECT_EQ(canvas.at(0, 0), back);    // outside
  }
  {
    // A tile that blends to exact black is left out with the key pixels:
    // black at full alpha leaves the destination as it was.
    Canvas canvas(24, 24, back);
    DrawNineGridMasked(canvas.dc(), &tiles, &dst, &src, &margins, kKey, 255);
    EXPECT_EQ(canvas.at(21, 21), back);
    EXPECT_EQ(canvas.at(3, 3), RGB(200, 100, 0));
  }
}

TEST(SkinPainting, TilesRepeatUnscaledFromTheirStart) {
  CImage tile;
  ASSERT_TRUE(tile.Create(4, 3, 24));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) tile.SetPixel(x, y, x == 0 ? RGB(200, 0, 0) : RGB(0, 0, 200));
  Canvas canvas(30, 10, RGB(1, 1, 1));
  // From x = 10 (as the list's empty area starts 50 pixels in), up to 23:
  // the tile at 22 is drawn whole.
  TileSkinImage(canvas.dc(), &tile, 10, 1, 23, 7);
  EXPECT_EQ(canvas.at(9, 1), RGB(1, 1, 1));
  for (int x : {10, 14, 18, 22}) EXPECT_EQ(canvas.at(x, 1), RGB(200, 0, 0)) << x;  // whole tiles
  EXPECT_EQ(canvas.at(25, 6), RGB(0, 0, 200));
  EXPECT_EQ(canvas.at(26, 6), RGB(1, 1, 1));
  EXPECT_EQ(canvas.at(12, 0), RGB(1, 1, 1));
  EXPECT_EQ(canvas.at(12, 6), RGB(0, 0, 200));
  EXPECT_EQ(canvas.at(12, 7), RGB(1, 1, 1));
}

TEST(SkinPainting, EmptyImagesDrawNothing) {
  CImage empty;
  Canvas canvas(8, 8, RGB(5, 5, 5));
  CRect dst(0, 0, 8, 8), src(0, 0, 8, 8), margins(1, 1, 1, 1);
  DrawNineGrid(canvas.dc(), &empty, &dst, &src, &margins);
  DrawNineGridTransparent(canvas.dc(), &empty, &dst, &src, &margins, kKey);
  DrawNineGridMasked(canvas.dc(), nullptr, &dst, &src, &margins, kKey, 100);
  TileSkinImage(canvas.dc(), &empty, 0, 0, 8, 8);
  EXPECT_EQ(canvas.at(4, 4), RGB(5, 5, 5));
}

TEST(SkinPainting, CopySkinImageCopiesRowsOfBothLayouts) {
  for (bool bottomUp : {true, false}) {
    CImage source, copy;
    MakeTiles(source, 2, 2, 2, bottomUp);
    CopySkinImage(&source, &copy);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_EQ(copy.GetWidth(), 6);
    EXPECT_EQ(copy.GetHeight(), 12);
    EXPECT_EQ(copy.GetBPP(), 24);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(copy.GetPixel(x, y), source.GetPixel(x, y)) << bottomUp;
    // Independent pixels.
    source.SetPixel(0, 0, RGB(1, 1, 1));
    EXPECT_EQ(copy.GetPixel(0, 0), TileColor(2, 0));
  }
  CImage empty, target;
  MakeTiles(target, 1, 1, 0);
  CopySkinImage(&empty, &target);
  EXPECT_FALSE(target.IsNull());  // an empty source changes nothing
}

TEST(SkinPainting, BufferDcComposesOffScreenAndCopiesOnce) {
  Canvas canvas(50, 50, RGB(255, 255, 255));
  CRect covered(10, 20, 30, 40);
  {
    CBufferDC buffer(canvas.dc(), &covered);
    EXPECT_EQ(buffer.GetCoveredRect(), covered);
    // Drawn in the target's coordinates.
    buffer.FillSolidRect(10, 20, 20, 20, RGB(255, 0, 0));
    buffer.FillSolidRect(0, 0, 15, 25, RGB(0, 0, 255));
    EXPECT_EQ(canvas.at(20, 30), RGB(255, 255, 255));  // nothing reached the target yet
  }
  EXPECT_EQ(canvas.at(20, 30), RGB(255, 0, 0));
  EXPECT_EQ(canvas.at(12, 22), RGB(0, 0, 255));
  EXPECT_EQ(canvas.at(9, 22), RGB(255, 255, 255));  // outside the covered rectangle
  EXPECT_EQ(canvas.at(30, 40), RGB(255, 255, 255));

  // A printer DC is drawn on directly.
  canvas.dc()->m_bPrinting = TRUE;
  {
    CBufferDC buffer(canvas.dc(), &covered);
    EXPECT_EQ(buffer.GetSafeHdc(), canvas.dc()->GetSafeHdc());
    buffer.FillSolidRect(0, 0, 5, 5, RGB(0, 255, 0));
    EXPECT_EQ(canvas.at(2, 2), RGB(0, 255, 0));
  }
  canvas.dc()->m_bPrinting = FALSE;
}

}  // namespace
