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

// A description read the way the control Parts read theirs.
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
