// The look of a skinned combo box: the drop-down button's face and arrow
// (four state bands each: normal, hot, pressed, disabled), the frame's
// colours and shape, the text's colours and font.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CComboBoxSkin : public CBaseSkin {
 public:
  enum EBand { BAND_NORMAL = 0, BAND_HOT = 1, BAND_PRESSED = 2, BAND_DISABLED = 3 };
  static constexpr UINT kBandCount = 4;

  // Reads the section; FALSE (and the description as it was) when the
  // arrow image does not load, or a button face is named and does not.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_COMBOBOX; }

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  // The button's face; empty when the section names none.
  CImage m_imgBackground;
  CImage m_imgArrow;
  COLORREF m_clrBackground = 0;
  COLORREF m_clrBorder = 0;
  COLORREF m_clrHotBorder = 0;
  COLORREF m_clrDisabledBorder = 0;
  COLORREF m_clrText = 0;
  COLORREF m_clrDisabledText = 0;
  CFont m_font;
  BOOL m_bRoundBorder = FALSE;
};
