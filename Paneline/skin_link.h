// A static text that looks and acts like a hyperlink: it tells its parent
// of clicks (STN_CLICKED), shows the hand cursor, changes colour and font
// while the mouse is over it and can show a tooltip. Skinned, it draws from
// a CLinkSkin; without a loaded description it draws itself blue and
// underlined, red under the mouse.
#pragma once
#include "Paneline/link_skin.h"
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class CSkinLink : public CStatic, public CSkinClass<CSkinLink, CLinkSkin, SKIN_LINK> {
  friend class CSkinClass<CSkinLink, CLinkSkin, SKIN_LINK>;
  DECLARE_DYNAMIC(CSkinLink)

 public:
  CSkinLink();
  ~CSkinLink() override;

  // The tooltip's text; an empty text changes nothing.
  void SetTips(CString text);
  BOOL PreTranslateMessage(MSG* msg) override;

  BOOL IsHovered() const { return m_bHover; }
  const CToolTipCtrl& GetToolTip() const { return m_tooltip; }

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnMouseLeave();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg LRESULT OnSetText(WPARAM wp, LPARAM lp);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  // The control's font underlined, made again only when that font changes.
  CFont* UnderlinedFont();

  BOOL m_bHover = FALSE;
  CSkinSavedFont m_savedFont;
  CToolTipCtrl m_tooltip;
  CFont m_fontUnderlined;
  HFONT m_hUnderlinedFrom = nullptr;
};
