// The look of a skinned hyperlink: background, the text's colour and font
// normally and while the mouse is over it.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"

class CLinkSkin : public CBaseSkin {
 public:
  static constexpr COLORREF kNormalColor = RGB(0, 0, 255);
  static constexpr COLORREF kHoveredColor = RGB(255, 0, 0);

  // Every key has a fall-back, so a link section always loads.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_LINK; }

  COLORREF m_clrBackground = 0;
  COLORREF m_clrNormal = kNormalColor;
  COLORREF m_clrHovered = kHoveredColor;
  CFont m_font;
  CFont m_fontHovered;
};
