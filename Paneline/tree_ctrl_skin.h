// The look of a skinned tree control: border colours for its fading frame,
// a background colour or tiled image, the text colour and fonts, and the
// selected row's colour or image. The check boxes and expand buttons are
// named images of the skin file's [Image] section.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CTreeCtrlSkin : public CBaseSkin {
 public:
  // Reads the section. Images that are missing or do not load stay empty:
  // this always succeeds.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_TREECTRL; }

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  COLORREF m_clrBorder = 0;
  COLORREF m_clrHotBorder = 0;
  COLORREF m_clrDisabledBorder = 0;
  CFont m_font;
  COLORREF m_clrTreeBg = 0;
  CImage m_imgTreeBg;
  COLORREF m_clrText = 0;
  COLORREF m_clrSelectedItemBg = 0;
  CImage m_imgSelectedItemBg;
  CFont m_fontSelected;
};
