// An owner-drawn list box that draws its items from a CListBoxSkin (the
// framed item image behind the selected item, alternating backgrounds
// behind the others) and its own two-ring frame, fading towards a hot
// colour under the mouse. Without a loaded description it still draws its
// items, in the system's colours. The client creates it owner-drawn.
#pragma once
#include "Paneline/list_box_skin.h"
#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxwin.h"

class CSkinListBox : public CListBox, public CSkinClass<CSkinListBox, CListBoxSkin, SKIN_LISTBOX> {
  friend class CSkinClass<CSkinListBox, CListBoxSkin, SKIN_LISTBOX>;
  DECLARE_DYNAMIC(CSkinListBox)

 public:
  CSkinListBox();
  ~CSkinListBox() override;

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  COLORREF GetRingColor() const;
  const CSkinHoverFade& GetHoverFade() const { return m_fade; }

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnNcPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  // The item's text: the list's string when it keeps strings, else the
  // item data read as a string; empty when there is none.
  CString ItemText(const DRAWITEMSTRUCT* dis) const;
  BOOL ShowsFocus() const { return !IsSkinActive() || GetSkin()->m_bShowFocusRect; }

  // Hover flag, fade timer and fade alpha of the frame.
  CSkinHoverFade m_fade;
};
