// The look of a skinned edit: its frame's colours (normal, hot, disabled,
// and the background behind cut corners), the text's colours and font, and
// the shape of the frame.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"

class CEditSkin : public CBaseSkin {
 public:
  // Every key has a fall-back, so an edit section always loads.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_EDIT; }

  COLORREF m_clrBackground = 0;
  COLORREF m_clrBorder = 0;
  COLORREF m_clrHotBorder = 0;
  COLORREF m_clrDisabledBorder = 0;
  COLORREF m_clrTextBg = 0;
  COLORREF m_clrDisabledTextBg = 0;
  COLORREF m_clrText = 0;
  COLORREF m_clrDisabledText = 0;
  CFont m_font;
  // Corners cut; with a round border but not a right round one, the right
  // side is left open to join a button.
  BOOL m_bRoundBorder = FALSE;
  BOOL m_bRightRoundBorder = TRUE;
};
