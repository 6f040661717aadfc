// The look of a skinned owner-drawn list box: the framed image behind the
// selected item, alternating item backgrounds, the frame's colours, the
// text's colours and font.
#pragma once
#include "Paneline/base_skin.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CListBoxSkin : public CBaseSkin {
 public:
  // Reads the section; FALSE (and the description as it was) when the
  // item image does not load.
  BOOL Load(CString iniPath, CString section) override;
  ESkinType GetType() override { return SKIN_LISTBOX; }

  COLORREF m_clrTransparent = RGB(255, 0, 255);
  CImage m_imgItem;
  int m_nItemBorder = 0;
  int m_nLeftMargin = 0;
  BOOL m_bShowFocusRect = FALSE;
  COLORREF m_clrBorder = 0;
  COLORREF m_clrHotBorder = 0;
  COLORREF m_clrDisabledBorder = 0;
  COLORREF m_clrText = 0;
  COLORREF m_clrHotText = 0;
  // Behind items 0, 2, 4... and behind items 1, 3, 5...
  COLORREF m_clrItemBg = 0;
  COLORREF m_clrEvenItemBg = 0;
  CFont m_font;
};
