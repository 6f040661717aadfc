// The look of a skinned column header as one section of the skin file
// describes it: a state image of four stacked bands (normal, hot, pressed,
// and a spare one) drawn as a nine grid, the text colour and the font. The
// section must also name an arrow image, which is kept but not drawn.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CHeaderCtrlSkin : public CBaseSkin {
 public:
  enum EBand { BAND_NORMAL = 0, BAND_HOT = 1, BAND_PRESSED = 2 };
  static constexpr UINT kBandCount = 4;

  // Reads the section; FALSE (and the description as it was) when its
  // "ItemImage" or "ArrowImage" is missing or does not load.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_HEADERCTRL; }

  CImage m_imgItem;
  CImage m_imgArrow;
  // The nine-grid margin on all four sides of an item's band.
  int m_nItemBorder = 0;
  COLORREF m_clrText = 0;
  CFont m_font;
};
