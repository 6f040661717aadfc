// The look shared by skinned check boxes and radio buttons: a strip of
// stacked state bands (the box or circle in each state), the text's colours
// and font. CCheckSkin and CRadioSkin differ only in their kind.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CStateBoxSkin : public CBaseSkin {
 public:
  // Offsets inside the four bands of one check state, and the first band
  // of each check state.
  enum EBand { BAND_NORMAL = 0, BAND_HOT = 1, BAND_PRESSED = 2, BAND_DISABLED = 3 };
  enum EBase { BASE_UNCHECKED = 0, BASE_CHECKED = 4, BASE_INDETERMINATE = 8 };

  // Reads the section; FALSE (and the description as it was) when its
  // "Image" is missing or does not load.
  BOOL Load(CString iniPath, CString section) override;

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  BOOL m_bShowFocusRect = FALSE;
  COLORREF m_clrBackground = 0;
  COLORREF m_clrText = 0;
  COLORREF m_clrDisabledText = 0;
  CFont m_font;
  CImage m_image;
};
