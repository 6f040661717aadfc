// Test skins whose images are made of distinct solid colours, so that one
// pixel of a drawing tells which tile or band landed there; and a minimal
// description and control class that draw from them.
#pragma once
#include <string>
#include <vector>

#include "Paneline/skin_object.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

namespace paneline_test {

constexpr COLORREF kKey = RGB(255, 0, 255);

// Writes a 24-bit bottom-up BMP of `pixels` (row-major, top row first).
void WriteBmp24(const std::string& path, int width, int height, const std::vector<COLORREF>& pixels);
// Writes an RGBA PNG; `alpha` per pixel beside the colours.
void WritePngRgba(const std::string& path, int width, int height, const std::vector<COLORREF>& colors,
                  const std::vector<BYTE>& alpha);

// A 3x3 grid of tiles, each `tile` pixels square, coloured from `colors`
// (row-major: top-left, top, top-right, left, centre, ...); `bands` grids
// stacked vertically, band b using colors[b * 9 ...].
std::vector<COLORREF> TileGrid(int tile, int bands, const std::vector<COLORREF>& colors);

// Distinct colours for tests: colour i of set s.
COLORREF TileColor(int set, int index);
std::vector<COLORREF> TileColors(int set, int bands = 1);

// A description read the way the skinned controls read theirs.
class CTestSkin : public CBaseSkin {
 public:
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_BUTTON; }

  COLORREF m_clrTransparent = kKey;
  COLORREF m_clrText = 0;
  COLORREF m_clrBackground = 0;
  int m_nBorder = 0;
  int m_nImageCount = 6;
  BOOL m_bShowFocus = FALSE;
  CFont m_font;
  CImage m_image;
};

// A control drawn from a CTestSkin: band 0 of its image as a keyed nine
// grid over the background colour, or plain white while not skinned.
class CTestSkinControl : public CWnd, public CSkinClass<CTestSkinControl, CTestSkin, SKIN_BUTTON> {
  friend class CSkinClass<CTestSkinControl, CTestSkin, SKIN_BUTTON>;

 public:
  int changes = 0;
  CTestSkin* CurrentSkin() const { return GetSkin(); }
  BOOL Active() const { return IsSkinActive(); }
  static void Register();
  static void Unregister();

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
};

}  // namespace paneline_test

namespace paneline_test {

// Solid-colour versions of the standard controls' class-default sections
// ("DefaultDialog", "DefaultLabel", ... "DefaultSliderCtrl"): each image is
// made of flat bands, so one pixel tells which control and band drew it.
struct ControlSkinColors {
  static constexpr COLORREF kDialogFrame = RGB(40, 90, 160);
  static constexpr COLORREF kDialogInactive = RGB(120, 120, 130);
  static constexpr COLORREF kBackground = RGB(236, 240, 244);
  static constexpr COLORREF kText = RGB(20, 30, 40);
  static constexpr COLORREF kBorder = RGB(60, 60, 200);
  static constexpr COLORREF kItemBg = RGB(250, 250, 250);
  static constexpr COLORREF kEvenItemBg = RGB(225, 230, 235);
  static constexpr COLORREF kSelectedItem = RGB(30, 160, 90);
  static constexpr COLORREF kChunk = RGB(230, 120, 20);
  static constexpr COLORREF kTrack = RGB(200, 200, 210);
  static constexpr COLORREF kChannel = RGB(150, 150, 160);
  // Band b of a state strip (boxes, check, radio, combo button, thumb) of control set `set`.
  static COLORREF Band(int set, int band) { return RGB(20 + 30 * set, 60 + 35 * band, 220 - 25 * set); }
};

// Writes the images into `folder` and returns the sections' text (to be
// appended to a skin file that lives in the same folder).
std::string WriteControlSkin(const std::string& folder);

}  // namespace paneline_test

namespace paneline_test {

// A scroll-bar tile grid (9 columns, 3 rows of `tile`-pixel squares), each
// tile one flat colour, ScrollTileColor(column, row); the caller deletes it.
COLORREF ScrollTileColor(int column, int row);
HBITMAP MakeScrollTileBitmap(int tile);

}  // namespace paneline_test
