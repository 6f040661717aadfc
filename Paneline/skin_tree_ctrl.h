// A tree control that, while skinned, paints its visible items itself as a
// flat two-level list: root items with an expand or collapse picture, child
// items with their check box one step right and their icon; a background
// colour or tiled image; the selected row in a colour or an image drawn in
// one of three modes; a 2-pixel frame that fades between two colours while
// the mouse is over the control. Hit testing follows the same rows.
#pragma once
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_object.h"
#include "Paneline/tree_ctrl_skin.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CSkinTreeCtrl : public CTreeCtrl, public CSkinClass<CSkinTreeCtrl, CTreeCtrlSkin, SKIN_TREECTRL> {
  friend class CSkinClass<CSkinTreeCtrl, CTreeCtrlSkin, SKIN_TREECTRL>;
  DECLARE_DYNAMIC(CSkinTreeCtrl)

 public:
  // How the selected row's image is drawn.
  enum ESelItemBgMode { SELBG_TILE = 0, SELBG_CENTER = 1, SELBG_STRETCH = 2 };
  static constexpr int kTextBufferSize = 512;

  CSkinTreeCtrl();
  ~CSkinTreeCtrl() override;

  void SetSelItemBgMode(ESelItemBgMode mode) { m_eSelItemBgMode = mode; }

  // The row geometry, relative to a row's top-left (after a skinned paint).
  struct Margins {
    CRect checkBox, button, childCheckBox, icon;
    int rootTextOffset = 0, childTextOffset = 0;
  };
  Margins GetMargins() const {
    return Margins{m_rcCheckBox, m_rcButton, m_rcChildCheckBox, m_rcIcon, m_nRootTextOffset, m_nChildTextOffset};
  }
  int GetFadeAlpha() const { return m_fade.GetAlpha(); }
  // The colour of the frame's outer ring now.
  COLORREF GetBorderColor() const;

 protected:
  void PreSubclassWindow() override;
  // Draws a text line of an item; tests watch where the lines go.
  virtual void DrawItemText(CDC* dc, int x, int y, const char* text, int length);
  afx_msg void OnNcPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg LRESULT OnMsgLvmHitTest(WPARAM wp, LPARAM lp);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  void CalculateMargins();
  void PaintSkinned(CDC* dc, const CRect& client);
  void DrawSelectionBackground(CDC* dc, const CRect& row);
  void DrawItem(CDC* dc, HTREEITEM item, const CRect& row, BOOL selected);
  void DrawItemLabel(CDC* dc, HTREEITEM item, const CRect& row, BOOL selected);
  // A named [Image] picture stretched into `rect` with the colour key; nothing when it is missing or empty.
  void DrawNamedImage(CDC* dc, LPCSTR name, CRect rect);

  CSkinSavedFont m_savedFont;
  CSkinHoverFade m_fade;
  BYTE m_bCheckBoxes = 0;
  CRect m_rcCheckBox;
  CRect m_rcButton;
  CRect m_rcChildCheckBox;
  CRect m_rcIcon;
  int m_nRootTextOffset = 0;
  int m_nChildTextOffset = 0;
  short m_nItemHeight = 0;
  ESelItemBgMode m_eSelItemBgMode = SELBG_TILE;
};
