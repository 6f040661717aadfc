// The look of a skinned progress bar: a framed track image, a chunk image
// repeated over the part done, and the colour and font of the percentage.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CProgressCtrlSkin : public CBaseSkin {
 public:
  // Reads the section; FALSE (and the description as it was) when the
  // track or chunk image is missing or does not load.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_PROGRESSCTRL; }

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  CImage m_imgTrack;
  CImage m_imgChunk;
  // The track's nine-grid margin on all four sides, also the inset of the
  // part done.
  int m_nTrackBorder = 0;
  COLORREF m_clrBackground = 0;
  COLORREF m_clrText = 0;
  CFont m_font;
};
