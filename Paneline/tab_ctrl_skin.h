// The look of a skinned tab control: a framed image under the display area
// and a framed tab image of three stacked bands (normal, hot, selected).
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CTabCtrlSkin : public CBaseSkin {
 public:
  enum EBand { BAND_NORMAL = 0, BAND_HOT = 1, BAND_SELECTED = 2 };
  static constexpr UINT kBandCount = 3;

  // Reads the section; FALSE (and the description as it was) when the top
  // or body image is missing or does not load.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_TABCTRL; }

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  COLORREF m_clrBackground = 0;
  COLORREF m_clrText = 0;
  COLORREF m_clrHotText = 0;
  CFont m_font;
  // Nine-grid margins of the top and body images.
  int m_nTopBorder = 0;
  int m_nBodyBorder = 0;
  // Room taken off between neighbouring tabs; never negative.
  int m_nTabSpace = 0;
  BOOL m_bSameSize = FALSE;
  CImage m_imgTop;
  CImage m_imgBody;
};
