/*
 * Builds the image files and skin text that the control tests load, plus a small skin description
 * and control that draw from them. The writers produce BMP and PNG files whose tiles or bands are
 * flat colours. WriteControlSkin writes one image set for the standard control sections and
 * returns their section text, which the caller puts in a skin file in the same folder.
 * CTestSkinControl is installed under kSkinType by Register, which saves the entry it replaces so
 * that Unregister can put it back, so the two calls go in pairs. Its painting draws band 0 of the
 * description's image as a keyed nine grid.
 */
#include "tests/paneline/test_skin.h"

#include <algorithm>
#include <cstring>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_painting.h"
#include "Paneline/skin_section_reader.h"
#include "platform/gdi/image_codec.h"
#include "tests/support/bmp_file.h"
#include "tests/support/temp_dir.h"

namespace paneline_test {

namespace {

// The class entry that Register displaced and Unregister restores.
SkinClassEntry g_previous;

}  // namespace

void WriteBmp24(const std::string& path, int width, int height, const std::vector<COLORREF>& pixels) {
  testing_support::write_file(path, testing_support::bmp24_bytes(width, height, pixels));
}

// Each channel is scaled by alpha/255 and packed as ARGB, e.g. red 200 at alpha 128 becomes 200 *
// 128 / 255 = 100. `alpha` needs one entry per colour; the stride is four bytes per pixel.
void WritePngRgba(const std::string& path, int width, int height, const std::vector<COLORREF>& colors,
                  const std::vector<BYTE>& alpha) {
  // The encoder takes premultiplied pixels.
  std::vector<uint32_t> px(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    uint32_t a = alpha[i];
    px[i] = (a << 24) | (GetRValue(colors[i]) * a / 255) << 16 | (GetGValue(colors[i]) * a / 255) << 8 |
            (GetBValue(colors[i]) * a / 255);
  }
  platform::gdi::write_png_file(path, px.data(), width, height, width * 4);
}

// Pixel (x, y) takes colour band * 9 + row * 3 + col. For example, with tile 4 (grids of 12), y 13
// and x 9 give band 1, row 0, column 2, so index 11. `colors` must hold 9 * bands entries.
std::vector<COLORREF> TileGrid(int tile, int bands, const std::vector<COLORREF>& colors) {
  int size = 3 * tile;
  std::vector<COLORREF> px(size_t(size) * size * bands);
  for (int y = 0; y < size * bands; ++y)
    for (int x = 0; x < size; ++x) {
      int band = y / size, row = (y % size) / tile, col = x / tile;
      px[size_t(y) * size + x] = colors[size_t(band * 9 + row * 3 + col)];
    }
  return px;
}

COLORREF TileColor(int set, int index) {
  // Far apart in every channel, never the key, never black.
  return RGB(20 + 25 * index, 40 + 60 * set, 200 - 20 * index);
}

// Band b uses set + b, so band 1 of set 0 has the same colours as band 0 of set 1.
std::vector<COLORREF> TileColors(int set, int bands) {
  std::vector<COLORREF> colors;
  for (int b = 0; b < bands; ++b)
    for (int i = 0; i < 9; ++i) colors.push_back(TileColor(set + b, i));
  return colors;
}

// The transparent colour is read first because the image read uses it as the key. A missing image
// returns FALSE before anything further is set, so the description stays unloaded.
BOOL CTestSkin::Load(CString iniPath, CString section) {
  CSkinManager& manager = CSkinManager::instance();
  CSkinSectionReader reader(iniPath, section);
  m_clrTransparent = reader.Color("TransparentColor", manager.GetDefaultTransColor());
  if (!reader.Image("Image", m_image, m_clrTransparent)) return FALSE;
  m_nBorder = reader.Int("Border", 0);
  m_nImageCount = reader.Int("ImageCount", 6);
  m_bShowFocus = reader.Bool("ShowFocusRect", manager.GetDefaultShowFocus());
  m_clrBackground = reader.FilteredColor("BackgroundColor", manager.GetDefaultBgColor());
  m_clrText = reader.FilteredColor("TextColor", manager.GetDefaultTextColor());
  reader.Font("Font", m_font, manager.GetDefaultFont());
  m_bLoaded = TRUE;
  return TRUE;
}

BEGIN_MESSAGE_MAP(CTestSkinControl, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CTestSkinControl::Register() {
  g_previous = CSkinManager::RegisterSkinClass(
      kSkinType, SkinClassEntry{&CTestSkinControl::CreateSkinDescription, &CTestSkinControl::SetDefaultSkin});
}

void CTestSkinControl::Unregister() { CSkinManager::RegisterSkinClass(kSkinType, g_previous); }

// Counts every change; the repaint is asked only once a window exists, so this may run before
// creation.
void CTestSkinControl::OnChangeSkin() {
  ++changes;
  if (GetSafeHwnd()) Invalidate();
}

void CTestSkinControl::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CBufferDC dc(&paint, &client);
  if (!IsSkinActive()) {
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    return;
  }
  CTestSkin* skin = GetSkin();
  dc.FillSolidRect(&client, skin->m_clrBackground);
  CRect band, margins(skin->m_nBorder, skin->m_nBorder, skin->m_nBorder, skin->m_nBorder);
  // Takes band 0 of m_nImageCount bands stacked in the image, and uses the same border width on
  // all four sides as the nine-grid margins.
  GetStateImageRect(&band, &skin->m_image, UINT(skin->m_nImageCount), 0);
  DrawNineGridTransparent(&dc, &skin->m_image, &client, &band, &margins, skin->m_clrTransparent);
}

}  // namespace paneline_test

namespace paneline_test {

namespace {

// Formats a colour the way the skin text gives it, e.g. RGB(60, 60, 200) becomes "60,60,200".
std::string Rgb(COLORREF c) {
  return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

// `bands` bands of w x h, band b in ControlSkinColors::Band(set, b).
void WriteBandStrip(const std::string& path, int w, int h, int set, int bands) {
  // Bands are stacked top to bottom, so the bitmap is h * bands high.
  std::vector<COLORREF> px;
  for (int b = 0; b < bands; ++b) px.insert(px.end(), size_t(w) * h, ControlSkinColors::Band(set, b));
  WriteBmp24(path, w, h * bands, px);
}

// The top colour fills the first h / 2 rows; with h 56, rows 0 to 27 are the top colour and rows
// 28 to 55 the bottom one. An odd height gives the bottom colour the extra row.
void WriteSolid(const std::string& path, int w, int h, COLORREF top, COLORREF bottom) {
  std::vector<COLORREF> px(size_t(w) * h, top);
  std::fill(px.begin() + ptrdiff_t(w) * (h / 2), px.end(), bottom);
  WriteBmp24(path, w, h, px);
}

}  // namespace

std::string WriteControlSkin(const std::string& folder) {
  using C = ControlSkinColors;
  auto at = [&](const char* name) { return folder + "/" + name; };
  WriteSolid(at("c_top.bmp"), 40, 56, C::kDialogFrame, C::kDialogInactive);
  WriteSolid(at("c_bottom.bmp"), 40, 8, C::kDialogFrame, C::kDialogInactive);
  WriteSolid(at("c_side.bmp"), 4, 8, C::kDialogFrame, C::kDialogInactive);
  for (int box = 0; box < 4; ++box) WriteBandStrip(at(("c_box" + std::to_string(box) + ".bmp").c_str()), 16, 14, box, 5);
  WriteBandStrip(at("c_check.bmp"), 14, 14, 4, 12);
  WriteBandStrip(at("c_radio.bmp"), 14, 14, 5, 8);
  WriteBandStrip(at("c_combo_face.bmp"), 8, 8, 6, 4);
  WriteBandStrip(at("c_combo_arrow.bmp"), 9, 5, 7, 4);
  WriteSolid(at("c_item.bmp"), 6, 6, C::kSelectedItem, C::kSelectedItem);
  WriteSolid(at("c_track.bmp"), 6, 6, C::kTrack, C::kTrack);
  WriteSolid(at("c_chunk.bmp"), 8, 6, C::kChunk, C::kChunk);
  WriteSolid(at("c_channel.bmp"), 6, 6, C::kChannel, C::kChannel);
  WriteBandStrip(at("c_thumb.bmp"), 10, 18, 3, 5);

  // Normal, hot and disabled borders share one colour, so border pixels do not change with hover
  // or enabled state.
  std::string border = "BorderColor=" + Rgb(C::kBorder) + "\nHotBorderColor=" + Rgb(C::kBorder) +
                       "\nDisabledBorderColor=" + Rgb(C::kBorder) + "\n";
  std::string common = "BackgroundColor=" + Rgb(C::kBackground) + "\nTextColor=" + Rgb(C::kText) + "\n";
  // Images are named by bare file name, which is why the skin file must sit in `folder`.
  return "[DefaultDialog]\nFrameTopImage=c_top.bmp\nFrameBottomImage=c_bottom.bmp\nFrameLeftImage=c_side.bmp\n"
         "FrameRightImage=c_side.bmp\nFrameTopLeft=4\nFrameTopRight=4\nFrameBottomLeft=4\nFrameBottomRight=4\n"
         "MinBoxImage=c_box0.bmp\nMaxBoxImage1=c_box1.bmp\nMaxBoxImage2=c_box2.bmp\nCloseBoxImage=c_box3.bmp\n"
         "MinBoxOffsetX=-48\nMinBoxOffsetY=7\nMaxBoxOffsetX=-28\nMaxBoxOffsetY=7\nCloseBoxOffsetX=-8\n"
         "CloseBoxOffsetY=7\nIconOffsetX=6\nIconOffsetY=6\nCaptionOffsetX=28\nCaptionOffsetY=7\n"
         "CaptionActiveColor=255,255,255\nCaptionInactiveColor=0,0,0\n"
         "[DefaultLabel]\n" + common +
         "[DefaultLink]\nBackgroundColor=" + Rgb(C::kBackground) + "\n"
         "[DefaultCheck]\nImage=c_check.bmp\n" + common +
         "[DefaultRadio]\nImage=c_radio.bmp\n" + common +
         "[DefaultEdit]\n" + common + border + "TextBgColor=" + Rgb(C::kItemBg) + "\n"
         "[DefaultComboBox]\nBackgroundImage=c_combo_face.bmp\nImage=c_combo_arrow.bmp\n" + common + border +
         "[DefaultListBox]\nItemImage=c_item.bmp\n" + border + "TextColor=" + Rgb(C::kText) +
         "\nHotTextColor=255,255,255\nItemTextColorItemBgColor=" + Rgb(C::kItemBg) + "\nEvenItemBgColor=" + Rgb(C::kEvenItemBg) + "\n"
         "[DefaultProgressCtrl]\nTrackImage=c_track.bmp\nChunkImage=c_chunk.bmp\nTrackBorder=1\n" + common +
         "[DefaultSliderCtrl]\nChannelImage=c_channel.bmp\nThumbImage=c_thumb.bmp\nChannelBorder=2\n"
         "BackgroundColor=" + Rgb(C::kBackground) + "\n";
}

}  // namespace paneline_test

namespace paneline_test {

// The row picks the colour set and the column the index within it.
COLORREF ScrollTileColor(int column, int row) { return TileColor(row, column); }

HBITMAP MakeScrollTileBitmap(int tile) {
  // 9 * tile wide by 3 * tile high, top row first, each pixel packed as 0x00RRGGBB for a 32-bit
  // bitmap.
  std::vector<DWORD> px(size_t(9 * tile) * 3 * tile);
  for (int y = 0; y < 3 * tile; ++y)
    for (int x = 0; x < 9 * tile; ++x) {
      COLORREF c = ScrollTileColor(x / tile, y / tile);
      px[size_t(y) * 9 * tile + x] = DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
    }
  return ::CreateBitmap(9 * tile, 3 * tile, 1, 32, px.data());
}

}  // namespace paneline_test
