// The look of a skinned dialog's whole non-client area: four frame images
// (each an active top half over an inactive bottom half), the corner
// widths that stay unscaled, the minimise, maximise, restore and close box
// images (five bands each: normal, hot, pressed, inactive, disabled) with
// their places, and the caption's font, colours and place.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CDialogSkin : public CBaseSkin {
 public:
  enum EBoxBand { BOX_NORMAL = 0, BOX_HOT = 1, BOX_PRESSED = 2, BOX_INACTIVE = 3, BOX_DISABLED = 4 };
  static constexpr int kBoxBands = 5;

  // Reads the section; FALSE (and the description as it was) when an image
  // is missing or does not load, or the corners do not fit their image.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_DIALOG; }

  // Frame thickness on each side: half the top and bottom images' heights,
  // the side images' widths.
  int TopHeight() const { return m_imgFrameTop.GetHeight() / 2; }
  int BottomHeight() const { return m_imgFrameBottom.GetHeight() / 2; }
  int LeftWidth() const { return m_imgFrameLeft.GetWidth(); }
  int RightWidth() const { return m_imgFrameRight.GetWidth(); }

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  CImage m_imgFrameTop;
  CImage m_imgFrameBottom;
  CImage m_imgFrameLeft;
  CImage m_imgFrameRight;
  int m_nTopLeft = 0;
  int m_nTopRight = 0;
  int m_nBottomLeft = 0;
  int m_nBottomRight = 0;
  BOOL m_bMaxKeepTop = FALSE;
  CImage m_imgMinBox;
  CImage m_imgMaxBox;
  CImage m_imgRestoreBox;
  CImage m_imgCloseBox;
  CPoint m_ptMinBox;
  CPoint m_ptMinBoxNoMax;
  CPoint m_ptMaxBox;
  CPoint m_ptCloseBox;
  BOOL m_bMinBoxShowInvalid = TRUE;
  BOOL m_bMaxBoxShowInvalid = TRUE;
  CPoint m_ptIcon;
  BOOL m_bCaptionDraw = TRUE;
  CPoint m_ptCaption;
  CFont m_fontCaption;
  COLORREF m_clrCaptionActive = 0;
  COLORREF m_clrCaptionInactive = 0;
};
