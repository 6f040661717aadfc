// An edit drawn from a CEditSkin: its own 2-pixel frame (square, with cut
// corners, or cut on the left and open on the right), whose border fades
// towards a hot colour while the mouse is over it, and the description's
// text colours. It can show a grey cue text while it is empty and without
// the focus, skinned or not.
#pragma once
#include "Paneline/edit_skin.h"
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxwin.h"

class CSkinEdit : public CEdit, public CSkinClass<CSkinEdit, CEditSkin, SKIN_EDIT> {
  friend class CSkinClass<CSkinEdit, CEditSkin, SKIN_EDIT>;
  DECLARE_DYNAMIC(CSkinEdit)

 public:
  static constexpr COLORREF kTipsColor = RGB(160, 160, 160);

  CSkinEdit();
  ~CSkinEdit() override;

  // Shows `text` as the cue at once, in place of what the edit holds; an
  // empty text changes nothing.
  void SetTips(CString text);
  // TRUE while the window text is the cue, not the user's input.
  BOOL IsShowingTips() const { return m_bShowingTips; }

  // The colour of the frame's ring now.
  COLORREF GetRingColor() const;
  const CSkinHoverFade& GetHoverFade() const { return m_fade; }

  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnNcPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg LRESULT OnSetText(WPARAM wp, LPARAM lp);
  afx_msg void OnEnable(BOOL enable);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  void DrawFrame(CDC* dc, const CRect& outer);

  CSkinSavedFont m_savedFont;
  CBrush m_brushBackground;
  // Hover flag, fade timer and fade alpha of the frame.
  CSkinHoverFade m_fade;
  CString m_strTips;
  BOOL m_bShowingTips = FALSE;
};
