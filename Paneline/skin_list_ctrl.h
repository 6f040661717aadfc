// A report list drawn from a CListCtrlSkin: while its description is
// loaded it is owner-drawn with rows of a fixed height (highlighted rows
// from a framed image, the others in alternating colours or tiled images),
// check boxes from the skin file's "CheckImg" and "UnCheckImg", a two-ring
// frame whose outer ring fades to the hot colour while the mouse is in the
// list, the empty area below the rows striped like rows, a tooltip with a
// label's whole text when the label is cut off, and thumb drags that
// scroll smoothly. It takes over its header with a CSkinHeaderCtrl.
// Without a loaded description it is a plain list.
#pragma once
#include <map>

#include "Paneline/list_ctrl_skin.h"
#include "Paneline/skin_header_ctrl.h"
#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CSkinListCtrl : public CListCtrl, public CSkinClass<CSkinListCtrl, CListCtrlSkin, SKIN_LISTCTRL> {
  friend class CSkinClass<CSkinListCtrl, CListCtrlSkin, SKIN_LISTCTRL>;
  DECLARE_DYNAMIC(CSkinListCtrl)

 public:
  // The row height a report list gets when it is subclassed.
  static constexpr UINT kDefaultItemHeight = 17;
  // How long the mouse rests before a cut-off label shows as a tip.
  static constexpr DWORD kHoverTimeMs = 400;

  CSkinListCtrl();
  ~CSkinListCtrl() override;

  // Owner-drawn rows become `height` pixels high. Ignored, and not kept,
  // while the list has no window.
  void SetItemHeight(UINT height);
  UINT GetItemHeight() const { return m_nItemHeight; }
  // A small-image list also makes the rows one pixel higher than its icons.
  CImageList* SetImageList(CImageList* list, int type);
  void SetHeaderHeight(UINT height) { m_header.SetHeight(height); }
  // Draws column `column`'s text in `color` in every row, highlighted or not.
  void SetSubItemTextColor(UINT column, COLORREF color) { m_mapSubItemColors[column] = color; }
  void EnableColWidthChange(BOOL enable) { m_header.EnableWidthChange(enable); }
  // SB_HORZ, SB_VERT or SB_BOTH: that scroll bar never shows from the next
  // frame calculation on; any other value hides none.
  void HideScrollBars(int bar) { m_nHideScrollBars = bar; }

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void MeasureItem(LPMEASUREITEMSTRUCT mis);
  // Relays the message to the tooltip.
  BOOL PreTranslateMessage(MSG* msg) override;

  CSkinHeaderCtrl& GetSkinHeader() { return m_header; }
  const CToolTipCtrl& GetToolTip() const { return m_tooltip; }
  BOOL IsHover() const { return m_fade.IsHover(); }
  int GetFadeAlpha() const { return m_fade.GetAlpha(); }
  BOOL IsFading() const { return m_fade.IsFading(); }

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;

  afx_msg void OnNcPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnMouseHover(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  void EnableTip(BOOL enable);
  BOOL IsReportView() const { return (GetStyle() & LVS_TYPEMASK) == LVS_REPORT; }
  BOOL HasFocus() const { return ::GetFocus() == m_hWnd; }
  // Where the check box image sits in a row: at its left edge, centred
  // vertically; empty without an image.
  static CRect CheckRect(const CRect& row, CImage* image);
  COLORREF FrameColor();
  void FillEvenRowBands(CDC* dc, const CRect& area);
  void DrawRowBackground(CDC* dc, const CRect& row, int index, BOOL highlighted);
  int DrawCheckBox(CDC* dc, const CRect& row, int index);
  void DrawColumn(CDC* dc, const CRect& row, int index, int column, int format, int checkWidth, BOOL highlighted);
  // Thumb drags scroll by the pixels the thumb stands for; FALSE for other scrolls.
  BOOL ScrollToThumb(UINT message, WPARAM wp);

  CSkinHeaderCtrl m_header;
  UINT m_nItemHeight = kDefaultItemHeight;
  // Hover flag, fade timer and fade alpha of the frame.
  CSkinHoverFade m_fade;
  // Mouse tracking (leave, and the hover that shows tips) is armed.
  BOOL m_bTracking = FALSE;
  CToolTipCtrl m_tooltip;
  int m_nHideScrollBars = -1;
  std::map<UINT, COLORREF> m_mapSubItemColors;
};
