// The look of a skinned push button as one section of the skin file
// describes it: a state image of up to five stacked bands (normal, hot,
// pressed or checked, disabled, default button) drawn as a nine grid, the
// margins that frame the caption and picture, the caption's colours and font.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CButtonSkin : public CBaseSkin {
 public:
  // Bands of the state image.
  enum EBand { BAND_NORMAL = 0, BAND_HOT = 1, BAND_PRESSED = 2, BAND_DISABLED = 3, BAND_DEFAULT = 4 };

  // Reads the section; FALSE (and the description as it was) when its
  // "Image" is missing or does not load.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_BUTTON; }

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  COLORREF m_clrBackground = 0;
  COLORREF m_clrText = 0;
  COLORREF m_clrFocusText = 0;
  COLORREF m_clrDisabledText = 0;
  int m_nImageCount = 6;
  // The nine-grid margin on all four sides of the state image.
  int m_nBorder = 0;
  BOOL m_bShowFocusRect = FALSE;
  CFont m_font;
  // Left, top, right and bottom margins around the caption and picture.
  CRect m_rcMargins;
  CImage m_image;
};
