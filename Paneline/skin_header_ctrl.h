// The column header of a skinned list: items drawn from a CHeaderCtrlSkin
// (normal, hot and pressed bands) with the hot item fading in and the one
// it left fading out, an optional fixed height, and column widths locked
// against dragging and double-clicking dividers until allowed. Without a
// loaded description it paints as a plain header; the height and the lock
// hold either way.
#pragma once
#include "Paneline/header_ctrl_skin.h"
#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CSkinHeaderCtrl : public CHeaderCtrl, public CSkinClass<CSkinHeaderCtrl, CHeaderCtrlSkin, SKIN_HEADERCTRL> {
  friend class CSkinClass<CSkinHeaderCtrl, CHeaderCtrlSkin, SKIN_HEADERCTRL>;
  DECLARE_DYNAMIC(CSkinHeaderCtrl)

 public:
  // Every header laid out from now on is `height` pixels high; 0 keeps the
  // height the header's font asks for.
  void SetHeight(UINT height) { m_nHeight = height; }
  UINT GetHeight() const { return m_nHeight; }
  // TRUE lets the user drag and double-click dividers; FALSE (the start)
  // keeps the column widths as the program set them.
  void EnableWidthChange(BOOL enable) { m_bWidthChange = enable; }
  BOOL IsWidthChangeEnabled() const { return m_bWidthChange; }

  int GetHotItem() const { return m_nHotItem; }
  int GetPreviousHotItem() const { return m_nPrevHotItem; }
  BOOL IsPressed() const { return m_bPressed; }
  int GetFadeAlpha() const { return m_fade.GetAlpha(); }
  BOOL IsFading() const { return m_fade.IsFading(); }

  // The header's notifications, which its list hands back to it: the width
  // lock answers the start of a divider drag or double click.
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg LRESULT OnLayout(WPARAM wp, LPARAM lp);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  // The item at `point` (client co-ordinates) or -1; the HHT_* flags in `flags`.
  int HitTest(CPoint point, UINT* flags) const;
  void SetHotItem(int item);
  void PaintSkinned(CDC* dc, const CRect& client);
  // Band `band` of the item image drawn over `rect`: opaque, or blended at `alpha`.
  void DrawBand(CDC* dc, CRect rect, int band, int alpha = 255);
  void DrawItemContent(CDC* dc, int index, CRect rect);

  BOOL m_bWidthChange = FALSE;
  UINT m_nHeight = 0;
  BOOL m_bPressed = FALSE;
  int m_nHotItem = -1;
  int m_nPrevHotItem = -1;
  // Fades towards the hot look while an item is hot, back otherwise.
  CSkinHoverFade m_fade;
};
