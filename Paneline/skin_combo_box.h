// A combo box drawn from a CComboBoxSkin: its own frame (square or with cut
// corners) fading towards a hot colour under the mouse, a drop-down button
// from the description's images, and the system's own drawing of the text
// kept to the area inside. Without a loaded description it is a plain
// combo box.
#pragma once
#include "Paneline/combo_box_skin.h"
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxwin.h"

class CSkinComboBox : public CComboBox, public CSkinClass<CSkinComboBox, CComboBoxSkin, SKIN_COMBOBOX> {
  friend class CSkinClass<CSkinComboBox, CComboBoxSkin, SKIN_COMBOBOX>;
  DECLARE_DYNAMIC(CSkinComboBox)

 public:
  // The drop-down button's width at the right edge, and the part of it the
  // text area leaves to it.
  static constexpr int kButtonWidth = 19;
  static constexpr int kTextRightInset = 17;

  CSkinComboBox();
  ~CSkinComboBox() override;

  // The band of the button images the combo box shows now.
  int GetButtonBand() const;
  COLORREF GetBorderColor() const;
  const CSkinHoverFade& GetHoverFade() const { return m_fade; }

 protected:
  void PreSubclassWindow() override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  void PaintSkinned(CDC* dc, const CRect& rc);

  CSkinSavedFont m_savedFont;
  BOOL m_bPressed = FALSE;
  // Mouse inside, fade timer and fade alpha.
  CSkinHoverFade m_fade;
};
