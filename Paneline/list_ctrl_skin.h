// The look of a skinned report list as one section of the skin file
// describes it: the framed image of a highlighted row, the colours or tiled
// images of the other rows (alternating), an optional separator line under
// each row, the two-ring frame's colours, the text colours and the font.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CListCtrlSkin : public CBaseSkin {
 public:
  // Reads the section; FALSE (and the description as it was) when its
  // "ItemImage" is missing or does not load.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_LISTCTRL; }

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  // The highlighted row, drawn as a nine grid with m_nItemBorder margins.
  CImage m_imgItem;
  int m_nItemBorder = 0;
  // Room before the icons.
  int m_nLeftMargin = 0;
  BOOL m_bShowFocusRect = FALSE;
  COLORREF m_clrBorder = 0;
  COLORREF m_clrHotBorder = 0;
  COLORREF m_clrDisabledBorder = 0;
  COLORREF m_clrText = 0;
  // The text of highlighted rows.
  COLORREF m_clrHotText = 0;
  // Rows 0, 2, 4, ... and rows 1, 3, 5, ...: a tiled image when there is
  // one, else the colour.
  COLORREF m_clrItemBg = 0;
  COLORREF m_clrEvenItemBg = 0;
  CImage m_imgItemBg;
  CImage m_imgEvenItemBg;
  CFont m_font;
  // Stretched over the bottom of rows drawn from an image.
  CImage m_imgItemLine;
};
