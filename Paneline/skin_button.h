// A push button drawn from a CButtonSkin: the band of its state image that
// fits its state (normal, hot, pressed or checked, disabled, default), the
// hot look fading in and out as the mouse comes and goes, an optional
// picture beside the caption, the caption in the colour of its state, an
// optional cursor and an optional tooltip. Without a loaded description it
// is a plain button.
#pragma once
#include <string>

#include "Paneline/button_skin.h"
#include "Paneline/skin_hover_fade.h"
#include "Paneline/skin_object.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CSkinButton : public CButton, public CSkinClass<CSkinButton, CButtonSkin, SKIN_BUTTON> {
  friend class CSkinClass<CSkinButton, CButtonSkin, SKIN_BUTTON>;
  DECLARE_DYNAMIC(CSkinButton)

 public:
  // Pictures are keyed on magenta unless told otherwise.
  static constexpr COLORREF kPictureKey = RGB(255, 0, 255);

  CSkinButton();
  ~CSkinButton() override;

  // The cursor shown over the button: a system cursor name or id; null
  // restores the normal cursor handling.
  void SetCursor(LPCSTR cursor);
  // The tooltip's text; an empty text changes nothing.
  void SetTips(CString text);

  // The picture beside the caption, from a bitmap resource, an image file
  // or the skin file's [Image] entry of that name. `onRight` and
  // `transparent` are shared with the focus picture (the last loader sets
  // them). TRUE when the picture is now there.
  BOOL LoadPicture(HINSTANCE module, UINT bitmapId, BOOL onRight = FALSE, COLORREF transparent = kPictureKey);
  BOOL LoadPicture(CString path, BOOL onRight = FALSE, COLORREF transparent = kPictureKey);
  BOOL LoadPictureEx(CString imageName, BOOL onRight = FALSE, COLORREF transparent = kPictureKey);
  // The picture shown instead while the button has the focus or is checked.
  BOOL LoadFocusPicEx(CString imageName, BOOL onRight = FALSE, COLORREF transparent = kPictureKey);

  // Relays the message to the tooltip, and lets a double click act as a
  // second click.
  BOOL PreTranslateMessage(MSG* msg) override;

  // The band of the state image the button shows now.
  int GetStateBand() const;
  const CSkinHoverFade& GetHoverFade() const { return m_fade; }
  const CToolTipCtrl& GetToolTip() const { return m_tooltip; }

 protected:
  void PreSubclassWindow() override;

  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg LRESULT OnSetState(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnInvalidate(WPARAM wp, LPARAM lp);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  void OnChangeSkin();
  void InitToolTip();
  // Empties `target` and takes the bitmap of `source` (which may be empty),
  // then stores the placement shared by both pictures.
  BOOL TakePicture(CImage& target, HBITMAP source, BOOL onRight, COLORREF transparent);
  BOOL CopyNamedImage(CImage& target, const CString& imageName, BOOL onRight, COLORREF transparent);
  BOOL IsChecked() const { return GetCheck() != BST_UNCHECKED; }
  BOOL HasFocus() const { return ::GetFocus() == m_hWnd; }
  void PaintSkinned(CDC* dc, const CRect& client);
  CImage* ShownPicture();

  BOOL m_bPressed = FALSE;
  CImage m_imgPicture;
  CImage m_imgFocusPicture;
  BOOL m_bPictureOnRight = FALSE;
  COLORREF m_clrPictureKey = kPictureKey;
  // Hover flag, fade timer and fade alpha.
  CSkinHoverFade m_fade;
  // A system cursor id, or the name kept in m_strCursor.
  LPCSTR m_lpszCursor = nullptr;
  std::string m_strCursor;
  CToolTipCtrl m_tooltip;
};
