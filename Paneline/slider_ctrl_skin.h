// The look of a skinned slider: a framed channel image and a thumb image
// of five stacked state bands (normal, hot, unused, focused, disabled).
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CSliderCtrlSkin : public CBaseSkin {
 public:
  enum EThumbBand { THUMB_NORMAL = 0, THUMB_HOT = 1, THUMB_FOCUSED = 3, THUMB_DISABLED = 4 };
  static constexpr UINT kThumbBands = 5;

  CSliderCtrlSkin() = default;
  // A copy owns copies of the images: descriptions free their bitmaps.
  CSliderCtrlSkin(const CSliderCtrlSkin& other);
  CSliderCtrlSkin& operator=(const CSliderCtrlSkin& other);

  // Reads the section; FALSE (and the description as it was) when the
  // channel or thumb image is missing or does not load.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_SLIDERCTRL; }

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  CImage m_imgChannel;
  CImage m_imgThumb;
  // The channel's left and right nine-grid margin (top and bottom are 2).
  int m_nChannelBorder = 0;
  BOOL m_bShowFocusRect = FALSE;
  COLORREF m_clrBackground = 0;
};
