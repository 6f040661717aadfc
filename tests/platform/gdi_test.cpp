// Drawing on 32-bit surfaces, checked on pixels: blits and raster
// operations, keyed and alpha blends, regions and clipping, text, edges,
// images.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/image_codec.h"
#include "platform/gui/windows.h"
#include "tests/support/temp_dir.h"

namespace {

// A memory DC with a 32-bit bitmap selected, freed at the end of the test.
class MemDC {
 public:
  MemDC(int w, int h, COLORREF fill = RGB(255, 255, 255)) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row y starts at bits_[y * w_]; at() and raw()
    // index the pixels that way.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // bits_ receives the pixel memory of the section: one 32-bit word per pixel, w_ words per row,
    // with no row padding at 32 bits.
    bm_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    // The DC's previous bitmap is kept so the destructor can put it back; GDI refuses to delete a
    // bitmap while it is selected, as the stock-object test checks.
    old_ = SelectObject(dc_, bm_);
    fill_rect(0, 0, w, h, fill);
  }
  ~MemDC() {
    // Reselecting old_ first releases bm_ so the DeleteObject that follows can succeed.
    SelectObject(dc_, old_);
    DeleteObject(bm_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const {
    // Each word is 0x00RRGGBB with blue in the low byte; RGB() rebuilds a COLORREF with red low,
    // so the word 0x00FF0000 reads back as kRed. The top byte is dropped here; raw() keeps it.
    uint32_t v = bits_[y * w_ + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  uint32_t raw(int x, int y) const { return bits_[y * w_ + x]; }
  // The right and bottom edges are exclusive, so fill_rect(0, 0, 2, 2, c) colours columns 0 and 1
  // of rows 0 and 1. The brush lives only for this call.
  void fill_rect(int l, int t, int r, int b, COLORREF c) {
    HBRUSH br = CreateSolidBrush(c);
    RECT rc{l, t, r, b};
    FillRect(dc_, &rc, br);
    DeleteObject(br);
  }
  // Bounding box of pixels that differ from `bg`.
  RECT ink_box(COLORREF bg) const {
    // The box starts inverted (left = w_, right = -1), so when every pixel equals bg it comes back
    // with right < left, which the text tests check with ASSERT_GT. Right and bottom are one past
    // the last differing pixel.
    RECT box{w_, h_, -1, -1};
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (at(x, y) != bg) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  int count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) n += at(x, y) == c;
    return n;
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bm_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kMagenta = RGB(255, 0, 255);

TEST(Gdi, BitBltAndStretchBltCopyPixelsNearestNeighbour) {
  MemDC src(4, 2), dst(8, 4, kBlack);
  src.fill_rect(0, 0, 2, 2, kRed);
  src.fill_rect(2, 0, 4, 2, kBlue);
  // Destination columns 1..4 and rows 1..2 take source columns 0..3, so (4, 2) copies source (3,
  // 1), which is blue, and (5, 1) lies outside the copy.
  ASSERT_TRUE(BitBlt(dst.dc(), 1, 1, 4, 2, src.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(dst.at(0, 0), kBlack);
  EXPECT_EQ(dst.at(1, 1), kRed);
  EXPECT_EQ(dst.at(4, 2), kBlue);
  EXPECT_EQ(dst.at(5, 1), kBlack);

  // Doubling: every source pixel becomes a 2x2 block, colours stay exact.
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 8, 4, src.dc(), 0, 0, 4, 2, SRCCOPY));
  // Each destination x samples source x / 2, so columns 0..3 come from the red source columns 0
  // and 1.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, y), x < 4 ? kRed : kBlue) << x << "," << y;
  // A negative width mirrors; the origin column is the first one drawn.
  ASSERT_TRUE(StretchBlt(dst.dc(), 7, 0, -8, 4, src.dc(), 0, 0, 4, 2, SRCCOPY));
  // Width -8 from x = 7 draws columns 7 down to 0: column 7 takes source column 0 (red) and column
  // 0 takes source column 3 (blue).
  EXPECT_EQ(dst.at(0, 0), kBlue);
  EXPECT_EQ(dst.at(7, 0), kRed);
}

TEST(Gdi, ColourToMonochromeAndBackMakesAMask) {
  // The masked nine-grid: pixels equal to the key become 1 in the mask, and
  // SRCAND of the mask (bk black, text white) blacks them out.
  MemDC src(3, 1), work(3, 1, RGB(10, 20, 30));
  src.fill_rect(0, 0, 1, 1, kMagenta);
  src.fill_rect(1, 0, 2, 1, kRed);
  src.fill_rect(2, 0, 3, 1, kMagenta);
  HDC mask_dc = CreateCompatibleDC(nullptr);
  // One plane of one bit per pixel makes a monochrome bitmap, so the colour-to-mono rule applies
  // to the blit into mask_dc.
  HBITMAP mask = CreateBitmap(3, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mask_dc, mask);
  // In a colour-to-monochrome blit, the source DC's background colour picks which pixels become 1
  // (white): here the magenta ones.
  SetBkColor(src.dc(), kMagenta);
  ASSERT_TRUE(BitBlt(mask_dc, 0, 0, 3, 1, src.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(mask_dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(mask_dc, 1, 0), kBlack);
  // Going back from monochrome to colour, 1 bits take the destination's background colour and 0
  // bits its text colour. With bk black and text white, ANDing blacks out the keyed pixels and
  // leaves (10, 20, 30) untouched.
  SetBkColor(work.dc(), kBlack);
  SetTextColor(work.dc(), kWhite);
  ASSERT_TRUE(BitBlt(work.dc(), 0, 0, 3, 1, mask_dc, 0, 0, SRCAND));
  EXPECT_EQ(work.at(0, 0), kBlack);
  EXPECT_EQ(work.at(1, 0), RGB(10, 20, 30));
  EXPECT_EQ(work.at(2, 0), kBlack);
  BITMAP info{};
  ASSERT_EQ(GetObject(mask, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  SelectObject(mask_dc, old);
  DeleteObject(mask);
  DeleteDC(mask_dc);
}

TEST(Gdi, TransparentBltLeavesKeyedPixelsWhileStretching) {
  MemDC src(2, 1), dst(4, 2, kGreen);
  src.fill_rect(0, 0, 1, 1, kMagenta);
  src.fill_rect(1, 0, 2, 1, kBlue);
  // The 2x1 source is stretched to 4x2, so each source pixel covers a 2x2 block; the magenta block
  // stays green and the blue block lands on columns 2 and 3.
  ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, kMagenta));
  EXPECT_EQ(dst.at(0, 0), kGreen);
  EXPECT_EQ(dst.at(1, 1), kGreen);
  EXPECT_EQ(dst.at(2, 0), kBlue);
  EXPECT_EQ(dst.at(3, 1), kBlue);
}

TEST(Gdi, AlphaBlendWithConstantAndPerPixelAlpha) {
  MemDC src(1, 1, kWhite), dst(2, 1, kBlack);
  // The fields are blend op, flags, constant alpha and alpha format. White at 128/255 over black
  // gives about 255 * 128 / 255 = 128 per channel.
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, half));
  EXPECT_EQ(dst.at(0, 0), RGB(128, 128, 128));
  // Premultiplied source with alpha 0x40 over black.
  HDC dc = src.dc();
  BITMAP bm{};
  // GetObject on the DIB section selected into src fills bmBits with its pixel pointer, so the
  // single pixel can be written directly.
  GetObject(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm);
  *static_cast<uint32_t*>(bm.bmBits) = 0x40404040u;
  BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc(), 1, 0, 1, 1, src.dc(), 0, 0, 1, 1, per_pixel));
  EXPECT_EQ(dst.at(1, 0), RGB(0x40, 0x40, 0x40));
}

TEST(Gdi, RegionsClipDrawing) {
  MemDC dc(10, 10, kWhite);
  // A region of 1x1 holes punched into a square, as skinned frames build them.
  HRGN shape = CreateRectRgn(0, 0, 10, 10);
  for (int i = 0; i < 10; ++i) {
    HRGN hole = CreateRectRgn(i, i, i + 1, i + 1);
    // Cutting a hole leaves a shape that is no longer one rectangle, so every step must report
    // COMPLEXREGION.
    ASSERT_EQ(CombineRgn(shape, shape, hole, RGN_DIFF), COMPLEXREGION);
    DeleteObject(hole);
  }
  EXPECT_FALSE(PtInRegion(shape, 3, 3));
  EXPECT_TRUE(PtInRegion(shape, 3, 4));
  SelectClipRgn(dc.dc(), shape);
  dc.fill_rect(0, 0, 10, 10, kRed);
  EXPECT_EQ(dc.at(5, 5), kWhite);
  EXPECT_EQ(dc.at(5, 6), kRed);
  // Only the ten diagonal holes escape the red fill.
  EXPECT_EQ(dc.count(kWhite), 10);

  // A null region removes the clip so the white fill reaches every pixel again.
  SelectClipRgn(dc.dc(), nullptr);
  dc.fill_rect(0, 0, 10, 10, kWhite);
  ExcludeClipRect(dc.dc(), 2, 2, 8, 8);
  dc.fill_rect(0, 0, 10, 10, kBlue);
  EXPECT_EQ(dc.at(5, 5), kWhite);
  EXPECT_EQ(dc.at(1, 1), kBlue);
  RECT box;
  // The clip is now a ring around the excluded square: still complex, with a bounding box spanning
  // the full width.
  EXPECT_EQ(GetClipBox(dc.dc(), &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 10);
  DeleteObject(shape);
}

TEST(Gdi, WindowOriginShiftsDrawingAndClipFollowsDeviceUnits) {
  // An off-screen buffer drawn in target coordinates (the buffer DC of the
  // skinned controls sets its window origin to the covered rectangle).
  MemDC dc(10, 10, kWhite);
  // Logical (100, 200) now maps to device (0, 0), so the fill covering 102..103 by 203..204 lands
  // on device pixels (2, 3) to (3, 4).
  SetWindowOrgEx(dc.dc(), 100, 200, nullptr);
  dc.fill_rect(102, 203, 104, 205, kRed);
  EXPECT_EQ(dc.at(2, 3), kRed);
  EXPECT_EQ(dc.at(4, 5), kWhite);
  IntersectClipRect(dc.dc(), 100, 200, 101, 201);
  RECT box;
  // The clip rectangle is given in logical units, and GetClipBox reports it in logical units too,
  // so it reads back as 100, 200, 101.
  GetClipBox(dc.dc(), &box);
  EXPECT_EQ(box.left, 100);
  EXPECT_EQ(box.top, 200);
  EXPECT_EQ(box.right, 101);
}

TEST(Gdi, LinesExcludeTheirEndPointAndRectanglesFrameWithThePen) {
  MemDC dc(10, 10, kWhite);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old_pen = SelectObject(dc.dc(), pen);
  MoveToEx(dc.dc(), 1, 1, nullptr);
  // The end point is left out: columns 1..4 turn red and column 5 stays white.
  LineTo(dc.dc(), 5, 1);
  EXPECT_EQ(dc.at(1, 1), kRed);
  EXPECT_EQ(dc.at(4, 1), kRed);
  EXPECT_EQ(dc.at(5, 1), kWhite);
  HGDIOBJ old_brush = SelectObject(dc.dc(), GetStockObject(NULL_BRUSH));
  // The frame covers 2..5 by 3..6: (5, 6) is on the pen and (6, 7) is outside.
  Rectangle(dc.dc(), 2, 3, 6, 7);
  EXPECT_EQ(dc.at(2, 3), kRed);
  EXPECT_EQ(dc.at(5, 6), kRed);
  EXPECT_EQ(dc.at(3, 4), kWhite);  // the null brush leaves the inside
  EXPECT_EQ(dc.at(6, 7), kWhite);
  SelectObject(dc.dc(), old_brush);
  SelectObject(dc.dc(), old_pen);
  DeleteObject(pen);
}

TEST(Gdi, FocusRectangleInvertsAndASecondCallRestores) {
  MemDC dc(8, 8, RGB(100, 150, 200));
  RECT rc{1, 1, 7, 7};
  // The focus frame inverts the pixels it touches, so a second identical call must bring all 64
  // pixels back. The centre (4, 4) is never touched.
  DrawFocusRect(dc.dc(), &rc);
  EXPECT_NE(dc.count(RGB(100, 150, 200)), 64);
  EXPECT_EQ(dc.at(4, 4), RGB(100, 150, 200));
  DrawFocusRect(dc.dc(), &rc);
  EXPECT_EQ(dc.count(RGB(100, 150, 200)), 64);
}

TEST(Gdi, EdgesUseTheSystemColours) {
  MemDC dc(6, 6, kMagenta);
  RECT rc{0, 0, 6, 6};
  // A sunken edge is two rings: the outer has shadow at top-left and highlight at bottom-right,
  // the inner has dark shadow at top-left. BF_ADJUST shrinks rc by both rings, so 0..6 becomes
  // 2..4.
  DrawEdge(dc.dc(), &rc, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  EXPECT_EQ(dc.at(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(dc.at(5, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(dc.at(1, 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(dc.at(2, 2), kMagenta);
  EXPECT_EQ(rc.left, 2);
  EXPECT_EQ(rc.right, 4);
}

TEST(Gdi, GradientFillRunsBetweenItsCorners) {
  MemDC dc(256, 1, kWhite);
  // The fields are x, y and 16-bit red, green, blue, alpha. Red climbs from 0 at x = 0 to 0xFF00
  // at x = 256; at x = 128 it is 0x7F80, whose high byte gives 127.
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {256, 1, 0xFF00, 0, 0, 0}};
  // The indices pick vertex 0 as the upper-left corner and vertex 1 as the lower-right.
  GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(GradientFill(dc.dc(), v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(dc.at(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(dc.at(128, 0), RGB(127, 0, 0));
  EXPECT_GE(GetRValue(dc.at(255, 0)), 250);
}

class GdiTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LOGFONT lf{};
    // A negative height asks for a 12-pixel character height; the CJK width checks below assume
    // that size.
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "Tahoma");
    font_ = CreateFontIndirect(&lf);
  }
  void TearDown() override { DeleteObject(font_); }
  HFONT font_ = nullptr;
};

TEST_F(GdiTextTest, LatinAndChineseTextLandInsideTheirRectangles) {
  MemDC dc(200, 40, kWhite);
  SelectObject(dc.dc(), font_);
  SetBkMode(dc.dc(), TRANSPARENT);
  SetTextColor(dc.dc(), kBlack);
  RECT rc{0, 0, 200, 40};
  int h = DrawText(dc.dc(), "Hello", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_GT(h, 0);
  RECT ink = dc.ink_box(kWhite);
  ASSERT_GT(ink.right, ink.left);
  // Centred: the ink's middle is near the rectangle's.
  EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, 20, 4);

  MemDC cjk(200, 40, kWhite);
  SelectObject(cjk.dc(), font_);
  SetBkMode(cjk.dc(), TRANSPARENT);
  RECT r2{10, 5, 200, 40};
  DrawText(cjk.dc(), "系统设置", -1, &r2, DT_LEFT | DT_TOP | DT_SINGLELINE);
  RECT ink2 = cjk.ink_box(kWhite);
  ASSERT_GT(ink2.right, ink2.left) << "Chinese glyphs come from the CJK font";
  EXPECT_GE(ink2.left, 10);
  // Four full-width characters of a 12-pixel font.
  EXPECT_GT(ink2.right - ink2.left, 36);
  SIZE ext;
  ASSERT_TRUE(GetTextExtentPoint32(cjk.dc(), "系统设置", 8, &ext));
  EXPECT_NEAR(ext.cx, 48, 4);
}

TEST_F(GdiTextTest, CalcRectWrapEllipsisAndPrefixes) {
  MemDC dc(300, 100, kWhite);
  SelectObject(dc.dc(), font_);
  SIZE one;
  GetTextExtentPoint32(dc.dc(), "word", 4, &one);
  RECT calc{0, 0, 0, 0};
  // DT_CALCRECT only measures: it grows calc to the text's size, so right should equal the
  // measured width and bottom the returned height.
  int h = DrawText(dc.dc(), "word", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(calc.right, one.cx);
  EXPECT_EQ(calc.bottom, h);

  // Three widths of "word" hold "word word" (two words and a space) but not three words with two
  // spaces, so four words wrap into two lines, giving 2 * h.
  RECT wrap{0, 0, one.cx * 3, 0};
  int wrapped = DrawText(dc.dc(), "word word word word", -1, &wrap, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(wrapped, 2 * h);

  SetBkMode(dc.dc(), TRANSPARENT);
  RECT narrow{0, 0, 40, 20};
  // With the end ellipsis the drawn caption must stay inside the 40-pixel rectangle.
  DrawText(dc.dc(), "a rather long caption", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
  RECT ink = dc.ink_box(kWhite);
  EXPECT_LE(ink.right, 40);

  // "&File": the F is underlined (an extra row of ink under the baseline);
  // with DT_NOPREFIX the ampersand is drawn instead.
  MemDC a(100, 30, kWhite), b(100, 30, kWhite);
  for (MemDC* m : {&a, &b}) {
    SelectObject(m->dc(), font_);
    SetBkMode(m->dc(), TRANSPARENT);
  }
  RECT r{0, 0, 100, 30};
  DrawText(a.dc(), "&File", -1, &r, DT_SINGLELINE);
  DrawText(b.dc(), "File", -1, &r, DT_SINGLELINE);
  // The only difference between a and b is the prefix, so extra ink at the bottom must come from
  // the underline.
  EXPECT_GT(a.ink_box(kWhite).bottom, b.ink_box(kWhite).bottom);
  MemDC c(100, 30, kWhite);
  SelectObject(c.dc(), font_);
  SetBkMode(c.dc(), TRANSPARENT);
  DrawText(c.dc(), "&File", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  // With DT_NOPREFIX the ampersand is drawn as a glyph, pushing the ink further right than plain
  // "File".
  EXPECT_GT(c.ink_box(kWhite).right, b.ink_box(kWhite).right);
}

TEST_F(GdiTextTest, OpaqueTextFillsItsCellAndFacesMapToInstalledFonts) {
  MemDC dc(100, 30, kWhite);
  SelectObject(dc.dc(), font_);
  SetBkMode(dc.dc(), OPAQUE);
  SetBkColor(dc.dc(), kBlue);
  TextOut(dc.dc(), 5, 5, "ab", 2);
  TEXTMETRIC tm;
  GetTextMetrics(dc.dc(), &tm);
  EXPECT_EQ(dc.at(5, 5), kBlue);
  // The opaque cell starts at the text origin and is tmHeight tall, so the row at 5 + tmHeight is
  // the first one below it.
  EXPECT_EQ(dc.at(5, 5 + tm.tmHeight), kWhite);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(platform::gdi::mapped_family("Tahoma"), "DejaVu Sans");
  EXPECT_EQ(platform::gdi::mapped_family("宋体"), "WenQuanYi Micro Hei");
}

TEST(Gdi, StockObjectsSurviveDeleteAndSelectedBitmapsCannotBeDeleted) {
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  // Deleting a stock object reports success, yet the next GetObject shows it still exists.
  EXPECT_TRUE(DeleteObject(font));
  LOGFONT lf{};
  EXPECT_EQ(GetObject(font, sizeof lf, &lf), int(sizeof lf));
  HDC dc = CreateCompatibleDC(nullptr);
  // A fresh memory DC holds a monochrome default bitmap, so compatible bitmaps made from it are 1
  // bit per pixel.
  HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
  BITMAP info{};
  GetObject(bm, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1) << "a fresh memory DC makes monochrome bitmaps";
  HBITMAP colour = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, colour);
  EXPECT_FALSE(DeleteObject(colour));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(colour));
  DeleteObject(bm);
  DeleteDC(dc);
}

TEST(Gdi, MulDivRoundsHalfAwayFromZero) {
  struct Case { int a, b, c, want; };
  // Worked cases: 5 * 1 / 2 = 2.5 gives 3 and -2.5 gives -3; a zero divisor gives -1; 768 / 72 =
  // 10.67 gives 11; 2000000000 * 3 exceeds int but must still come back exactly.
  for (Case k : {Case{5, 1, 2, 3}, Case{-5, 1, 2, -3}, Case{7, 3, 0, -1}, Case{8, 96, 72, 11},
                 Case{2000000000, 3, 3, 2000000000}})
    EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.want) << k.a << "*" << k.b << "/" << k.c;
}

// ---- Images --------------------------------------------------------------------

std::vector<uint8_t> bmp_24(int w, int h, const std::vector<uint32_t>& px) {
  // BMP rows are padded to 4 bytes: width 3 is 9 bytes, so 12. The 54-byte header is the 14-byte
  // file header plus the 40-byte info header.
  int stride = ((w * 3) + 3) & ~3;
  std::vector<uint8_t> out(54 + size_t(stride) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
  out[0] = 'B';
  out[1] = 'M';
  // Offsets: 2 file size, 10 pixel-data offset, 14 info-header size, 18 width, 22 height, 26
  // planes, 28 bits per pixel; compression stays zero.
  put32(2, uint32_t(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  out[26] = 1;
  out[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = px[size_t(y) * w + x];
      // A positive height means bottom-up rows, so image row y goes to file row h - 1 - y, written
      // blue, green, red.
      uint8_t* p = &out[54 + size_t(h - 1 - y) * stride + size_t(x) * 3];
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
    }
  return out;
}

TEST(GdiImages, BmpAndPngDecodeAndBadHeadersAreRefused) {
  std::vector<uint32_t> px = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
  auto bmp = bmp_24(3, 2, px);
  platform::gdi::DecodedImage img;
  ASSERT_TRUE(platform::gdi::decode_image(bmp.data(), bmp.size(), &img));
  EXPECT_EQ(img.width, 3);
  EXPECT_EQ(img.bits_per_pixel, 24);
  // Matching px means the decoder must return the 24-bit pixels as 0xFFRRGGBB words in top-down
  // order.
  EXPECT_EQ(img.pixels, px);

  std::vector<uint8_t> png;
  // The 12 is the row stride in bytes: 3 pixels of 4 bytes.
  ASSERT_TRUE(platform::gdi::encode_png(px.data(), 3, 2, 12, &png));
  platform::gdi::DecodedImage back;
  ASSERT_TRUE(platform::gdi::decode_image(png.data(), png.size(), &back));
  EXPECT_EQ(back.pixels, px);

  auto huge = bmp;
  // These dimensions claim far more pixels than the file holds, and decode_image must fail.
  int32_t w = 0x7FFFFFF, h = 0x7FFFFFF;
  std::memcpy(&huge[18], &w, 4);
  std::memcpy(&huge[22], &h, 4);
  EXPECT_FALSE(platform::gdi::decode_image(huge.data(), huge.size(), &img));
  auto cut = bmp;
  // 60 bytes leave only 6 bytes of pixel data, less than one 12-byte row.
  cut.resize(60);
  EXPECT_FALSE(platform::gdi::decode_image(cut.data(), cut.size(), &img));
  std::vector<uint8_t> bad_png = png;
  bad_png.resize(bad_png.size() / 2);
  EXPECT_FALSE(platform::gdi::decode_image(bad_png.data(), bad_png.size(), &img));
}

TEST(GdiImages, DibSectionsLayOutRowsBottomUp) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 2;  // bottom-up
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  uint8_t* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  ASSERT_TRUE(bm);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // Rows are 6 bytes padded to 8; in a bottom-up 2x2 image the top row is the second one in
  // memory, at offset 8, stored blue, green, red, so red is byte 8 + 2.
  SetPixel(dc, 0, 0, kRed);  // top row = last row in memory
  EXPECT_EQ(bits[8 + 2], 255);
  EXPECT_EQ(bits[8 + 0], 0);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace

namespace {

TEST(GdiPlus, PngFromAStreamDrawsWithItsAlphaIntoAZeroedDib) {
  // 2x1: opaque white and half-transparent red (straight alpha in the file).
  std::vector<uint32_t> px = {0xFFFFFFFFu, 0x80800000u};
  std::vector<uint8_t> premultiplied_png;
  ASSERT_TRUE(platform::gdi::encode_png(px.data(), 2, 1, 8, &premultiplied_png));
  HGLOBAL mem = GlobalAlloc(GMEM_FIXED, premultiplied_png.size());
  std::memcpy(GlobalLock(mem), premultiplied_png.data(), premultiplied_png.size());
  IStream* stream = nullptr;
  // FALSE keeps the stream from freeing mem on release, which is why GlobalFree runs at the end.
  ASSERT_EQ(CreateStreamOnHGlobal(mem, FALSE, &stream), S_OK);
  Gdiplus::Image* image = Gdiplus::Image::FromStream(stream);
  stream->Release();
  ASSERT_EQ(image->GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(image->GetWidth(), 2u);

  MemDC dib(2, 1, kBlack);
  BITMAP bm{};
  GetObject(GetCurrentObject(dib.dc(), OBJ_BITMAP), sizeof bm, &bm);
  // Both 4-byte pixels are cleared, top bytes included, so the expected words depend only on what
  // DrawImage writes.
  std::memset(bm.bmBits, 0, 8);
  Gdiplus::Graphics g(dib.dc());
  g.SetSmoothingMode(Gdiplus::SmoothingModeNone);
  ASSERT_EQ(g.DrawImage(image, 0, 0, 2, 1), Gdiplus::Ok);
  EXPECT_EQ(dib.raw(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dib.raw(1, 0), 0x80800000u);
  delete image;
  GlobalFree(mem);

  // The test expects an object back even for a missing path, with a status other than Ok, and
  // deletes it like any other.
  Gdiplus::Image* missing = Gdiplus::Image::FromFile("/no/such/file.png");
  EXPECT_NE(missing->GetLastStatus(), Gdiplus::Ok);
  delete missing;
}

}  // namespace
