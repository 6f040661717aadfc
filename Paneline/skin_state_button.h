// What skinned check boxes and radio buttons share: a button that, while
// its description is active, draws the band of its state strip that fits
// its check and mouse state at its left edge (with the hover fade) and its
// text beside it. CSkinCheck and CSkinRadio give it their description and
// the number of bands.
#pragma once
#include "Paneline/skin_hover_fade.h"
#include "Paneline/state_box_skin.h"
#include "platform/mfc/afxwin.h"

class CSkinStateButton : public CButton {
  DECLARE_DYNAMIC(CSkinStateButton)

 public:
  // Room between the box and the text.
  static constexpr int kTextGap = 5;

  CSkinStateButton() = default;

  // A double click counts as two clicks.
  BOOL PreTranslateMessage(MSG* msg) override;

  // The band of the state strip the button shows now.
  int GetStateBand() const;
  const CSkinHoverFade& GetHoverFade() const { return m_fade; }

 protected:
  // The description in force, or null; and its number of bands.
  virtual CStateBoxSkin* GetStateSkin() const = 0;
  virtual UINT GetBandCount() const = 0;
  // The first band of the current check state.
  int GetBaseBand() const;
  BOOL IsStateSkinActive() const {
    CStateBoxSkin* skin = GetStateSkin();
    return skin && skin->IsLoaded();
  }
  // Back to the outside state without a fade, and redrawn.
  void ResetLook();

  void PreSubclassWindow() override;
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg LRESULT OnSetState(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnSetText(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnInvalidate(WPARAM wp, LPARAM lp);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnKillFocus(CWnd* next);
  DECLARE_MESSAGE_MAP()

  // The parent's pixels under the control, from the skin object side.
  virtual const CImage& GetBackground() const = 0;

 private:
  void PaintSkinned(CDC* dc, const CRect& client);

  BOOL m_bPressed = FALSE;
  // Mouse inside, fade timer and fade alpha.
  CSkinHoverFade m_fade;
};
