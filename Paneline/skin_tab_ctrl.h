// A tab control drawn from a CTabCtrlSkin: a framed body image under the
// display area and one framed tab image per tab in three looks (normal,
// hot, selected), the hot look fading in and out, with each tab's icon and
// caption centred. Without a loaded description it is a plain tab control.
#pragma once
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_object.h"
#include "Paneline/tab_ctrl_skin.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CSkinTabCtrl : public CTabCtrl, public CSkinClass<CSkinTabCtrl, CTabCtrlSkin, SKIN_TABCTRL> {
  friend class CSkinClass<CSkinTabCtrl, CTabCtrlSkin, SKIN_TABCTRL>;
  DECLARE_DYNAMIC(CSkinTabCtrl)

 public:
  static constexpr int kTextBufferSize = 512;
  // Left of a caption, an icon takes its width and this much.
  static constexpr int kIconSpacing = 12;

  CSkinTabCtrl();
  ~CSkinTabCtrl() override;

  // The tab under a client point, or -1; the hit flags when asked for.
  int HitTest(CPoint point, UINT* flags = nullptr) const;
  int GetHotTab() const { return m_nHotTab; }
  int GetPrevHotTab() const { return m_nPrevHotTab; }
  int GetFadeAlpha() const { return m_fade.GetAlpha(); }

 protected:
  void PreSubclassWindow() override;
  // Draws one band of the top image into a tab's rectangle; `alpha` below
  // 255 blends it over what is there.
  virtual void DrawTabBand(CDC* dc, int index, CRect rect, int band, int alpha);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  void PaintSkinned(CDC* dc);
  void SetHotTab(int tab);
  // Takes the tab space off between neighbours.
  void ApplyTabSpace(CRect& rect, int index, int count) const;
  void DrawCaption(CDC* dc, int index, CRect rect, int iconPart, CSize icon, int topShift, COLORREF color);

  int m_nHotTab = -1;
  int m_nPrevHotTab = -1;
  CSkinSavedFont m_savedFont;
  CSkinHoverFade m_fade;
};
