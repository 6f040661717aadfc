// The look of a skinned static text: background, text colour and font.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"

class CLabelSkin : public CBaseSkin {
 public:
  // Every key has a fall-back, so a label section always loads.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_LABEL; }

  COLORREF m_clrBackground = 0;
  COLORREF m_clrText = 0;
  CFont m_font;
};
