/*
 * Implements the painting shared by check boxes and radio buttons. While the subclass's state skin
 * is loaded, state changes (press, text, check, style, enable, capture) are passed to the standard
 * button without letting it draw, and the button is then redrawn from its state strip. GetBaseBand
 * picks the first band of the check state and GetStateBand adds the offset for disabled, pressed,
 * hot or normal. While the hover fade runs, PaintSkinned blends the hot band over that band.
 * Without a loaded skin each handler falls back to CButton.
 */
#include "Paneline/skin_state_button.h"

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_painting.h"

IMPLEMENT_DYNAMIC(CSkinStateButton, CButton)

BEGIN_MESSAGE_MAP(CSkinStateButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_MESSAGE(BM_SETSTATE, OnSetState)
  ON_MESSAGE(WM_SETTEXT, OnSetText)
  ON_MESSAGE(BM_SETSTYLE, OnInvalidate)
  ON_MESSAGE(BM_SETCHECK, OnInvalidate)
  ON_MESSAGE(WM_CAPTURECHANGED, OnInvalidate)
  ON_MESSAGE(WM_ENABLE, OnInvalidate)
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CSkinStateButton::PreSubclassWindow() {
  // Press and fade state are cleared when the control is subclassed while the skin is already
  // active.
  if (IsStateSkinActive()) ResetLook();
  CButton::PreSubclassWindow();
}

void CSkinStateButton::ResetLook() {
  if (!GetSafeHwnd()) return;
  m_bPressed = FALSE;
  m_fade.Reset();
  Invalidate(TRUE);
}

BOOL CSkinStateButton::PreTranslateMessage(MSG* msg) {
  // Only this window's own double clicks are rewritten.
  if (msg->message == WM_LBUTTONDBLCLK && msg->hwnd == m_hWnd) msg->message = WM_LBUTTONDOWN;
  return CButton::PreTranslateMessage(msg);
}

void CSkinStateButton::OnMouseMove(UINT flags, CPoint point) {
  // Hover is offered only while the button is enabled and not pressed.
  if (IsStateSkinActive()) m_fade.TrackMouse(this, point, IsWindowEnabled() && !m_bPressed);
  CButton::OnMouseMove(flags, point);
}

void CSkinStateButton::OnMouseLeave() {
  // A point outside the window, fed through OnMouseMove, ends the hover along the same fade path
  // as a normal move.
  if (IsStateSkinActive()) OnMouseMove(0, CPoint(-1, -1));
  else CButton::OnMouseLeave();
}

void CSkinStateButton::OnTimer(UINT_PTR id) {
  // Timer ids the fade does not claim go on to CButton.
  if (m_fade.OnTimer(this, id)) Invalidate(TRUE);
  else CButton::OnTimer(id);
}

LRESULT CSkinStateButton::OnSetState(WPARAM wp, LPARAM) {
  // The standard button updates its pushed state without drawing, and m_bPressed then mirrors wp
  // for the skinned paint.
  ProcessWithoutDrawing(this, [this] { return Default(); });
  m_bPressed = wp != 0;
  return 0;
}

LRESULT CSkinStateButton::OnSetText(WPARAM, LPARAM) {
  // The result tells SetWindowText whether the text was taken.
  return ProcessWithoutDrawing(this, [this] { return Default(); });
}

LRESULT CSkinStateButton::OnInvalidate(WPARAM, LPARAM) {
  // Default runs first so that the redraw sees the new check, style, capture or enable state.
  Default();
  Invalidate(TRUE);
  return 0;
}

BOOL CSkinStateButton::OnEraseBkgnd(CDC* dc) {
  if (IsStateSkinActive()) return TRUE;
  return CButton::OnEraseBkgnd(dc);
}

// Without focus rectangles the standard button must not draw its own focus look.
void CSkinStateButton::OnSetFocus(CWnd* old) {
  if (!IsStateSkinActive() || GetStateSkin()->m_bShowFocusRect) CButton::OnSetFocus(old);
}

void CSkinStateButton::OnKillFocus(CWnd* next) {
  if (!IsStateSkinActive() || GetStateSkin()->m_bShowFocusRect) CButton::OnKillFocus(next);
}

int CSkinStateButton::GetBaseBand() const {
  int check = GetCheck();
  if (check == BST_CHECKED) return CStateBoxSkin::BASE_CHECKED;
  // Only the check box has bands for the third state.
  if (check == BST_INDETERMINATE && GetBandCount() > CStateBoxSkin::BASE_INDETERMINATE)
    return CStateBoxSkin::BASE_INDETERMINATE;
  return CStateBoxSkin::BASE_UNCHECKED;
}

int CSkinStateButton::GetStateBand() const {
  int base = GetBaseBand();
  // Holding the mouse capture also counts as hot.
  BOOL hot = m_fade.IsHover() || ::GetCapture() == m_hWnd;
  if (!IsWindowEnabled()) return base + CStateBoxSkin::BAND_DISABLED;
  if (m_bPressed) return base + CStateBoxSkin::BAND_PRESSED;
  // The hot band appears only once the fade reaches 255; during a fade the normal band is drawn,
  // and PaintSkinned blends the hot band over it at the fade's alpha.
  if (hot && m_fade.GetAlpha() == 255) return base + CStateBoxSkin::BAND_HOT;
  return base + CStateBoxSkin::BAND_NORMAL;
}

void CSkinStateButton::OnPaint() {
  if (!IsStateSkinActive()) {
    CButton::OnPaint();
    return;
  }
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CBufferDC dc(&paint, &client);
  PaintSkinned(&dc, client);
}

void CSkinStateButton::PaintSkinned(CDC* dc, const CRect& client) {
  CStateBoxSkin* skin = GetStateSkin();
  UINT count = GetBandCount();
  FillSkinBackground(dc, client, GetBackground(), skin->m_clrBackground);

  int width = skin->m_image.GetWidth();
  // The strip's height is split into count equal bands, e.g. 4 bands in a 64-pixel image are 16
  // pixels each.
  int bandHeight = skin->m_image.GetHeight() / int(count);
  // The box is centred vertically: a 24-pixel client with a 16-pixel band puts its top at 4.
  CRect box(0, (client.Height() - bandHeight) / 2, width, 0);
  box.bottom = box.top + bandHeight;
  CRect band, noMargins(0, 0, 0, 0);
  GetStateImageRect(&band, &skin->m_image, count, GetStateBand());
  DrawNineGridTransparent(dc, &skin->m_image, &box, &band, &noMargins, skin->m_clrTransparent);
  int alpha = m_fade.GetAlpha();
  // The overlay is drawn only in the middle of a fade; at 0 or 255 the base band alone is right.
  if (alpha > 0 && alpha < 255) {
    GetStateImageRect(&band, &skin->m_image, count, GetBaseBand() + CStateBoxSkin::BAND_HOT);
    DrawNineGridMasked(dc, &skin->m_image, &box, &band, &noMargins, skin->m_clrTransparent, BYTE(alpha));
  }

  CString text;
  GetWindowText(text);
  CRect textRect = client;
  // The text starts kTextGap pixels to the right of the box's width.
  textRect.left = width + kTextGap;
  dc->SetBkMode(TRANSPARENT);
  CFont* oldFont = dc->SelectObject(&skin->m_font);
  dc->SetTextColor(IsWindowEnabled() ? skin->m_clrText : skin->m_clrDisabledText);
  dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER);
  if (::GetFocus() == m_hWnd && skin->m_bShowFocusRect) {
    CRect focus = textRect;
    // DT_CALCRECT only measures, shrinking the focus rectangle to the text, which is then widened
    // by one pixel on each side.
    dc->DrawText(text, &focus, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
    focus.InflateRect(1, 0);
    dc->DrawFocusRect(&focus);
  }
  dc->SelectObject(oldFont);
}
