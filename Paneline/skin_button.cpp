/*
 * Draws a push button from its CButtonSkin in place of the system look, while the standard button
 * keeps its behaviour. Mouse movement feeds the hover fade, whose timer invalidates the button
 * while the hot band blends in. State, text, style, check, capture and enable changes all go
 * through OnInvalidate, which runs the default handler while the window is briefly hidden and then
 * repaints. OnPaint picks a band with GetStateBand and layers the band, the fade overlay, the
 * focus rectangle, the picture and the caption in a buffer DC. The owner sets the pictures, cursor
 * and tooltip, and they do not depend on the skin.
 */
#include "Paneline/skin_button.h"

#include <algorithm>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_painting.h"

namespace {

// Room between a left picture and the caption.
constexpr int kPictureGap = 5;
// The focus rectangle's inset from the button's edge.
constexpr int kFocusInset = 4;
// The only tool the tooltip holds: SetTips adds it once and afterwards just updates its text under
// this id.
constexpr int kToolId = 1;
constexpr int kTipMaxWidth = 400;

}  // namespace

IMPLEMENT_DYNAMIC(CSkinButton, CButton)

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_MESSAGE(BM_SETSTATE, OnSetState)
  ON_MESSAGE(WM_SETTEXT, OnInvalidate)
  ON_MESSAGE(BM_SETSTYLE, OnInvalidate)
  ON_MESSAGE(BM_SETCHECK, OnInvalidate)
  ON_MESSAGE(WM_CAPTURECHANGED, OnInvalidate)
  ON_MESSAGE(WM_ENABLE, OnInvalidate)
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_SETFOCUS()
  ON_WM_SETCURSOR()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

PANELINE_REGISTER_SKIN_CLASS(CSkinButton);

CSkinButton::CSkinButton() = default;

// Both pictures hold bitmaps attached by TakePicture, so they are released here.
CSkinButton::~CSkinButton() {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
  m_imgPicture.Destroy();
  m_imgFocusPicture.Destroy();
}

void CSkinButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // A window subclassed while a skin is already active gets the same reset as a later skin change.
  if (IsSkinActive()) OnChangeSkin();
}

void CSkinButton::OnChangeSkin() {
  if (!GetSafeHwnd()) return;
  // Clearing the pressed flag and the fade means a skin switch never starts from a stale pressed
  // or hot look.
  m_bPressed = FALSE;
  m_fade.Reset();
  Invalidate(TRUE);
}

// ---- Cursor, tooltip and pictures ------------------------------------------

void CSkinButton::SetCursor(LPCSTR cursor) {
  // A name may live in the caller's buffer; ids are kept as they are.
  if (cursor && !IS_INTRESOURCE(cursor)) {
    // The name is copied into m_strCursor and the pointer aims at that copy, so it outlives the
    // caller's buffer. An id or null is kept as the pointer itself, and LoadCursorA accepts either
    // form.
    m_strCursor = cursor;
    m_lpszCursor = m_strCursor.c_str();
  } else {
    m_strCursor.clear();
    m_lpszCursor = cursor;
  }
}

void CSkinButton::InitToolTip() {
  // The tooltip is created on first use, from PreTranslateMessage or SetTips, because it needs the
  // button's window. It stays inactive until SetTips gives it text.
  if (m_tooltip.GetSafeHwnd() || !GetSafeHwnd()) return;
  if (!m_tooltip.Create(this)) return;
  m_tooltip.Activate(FALSE);
  m_tooltip.SetMaxTipWidth(kTipMaxWidth);
}

void CSkinButton::SetTips(CString text) {
  if (text.IsEmpty()) return;
  InitToolTip();
  if (!m_tooltip.GetSafeHwnd()) return;
  if (m_tooltip.GetToolCount() == 0) {
    CRect client;
    GetClientRect(&client);
    // The tool covers the client rectangle as it is now; later calls update only the text, not the
    // rectangle.
    m_tooltip.AddTool(this, text, &client, kToolId);
  }
  m_tooltip.UpdateTipText(text, this, kToolId);
  m_tooltip.Activate(TRUE);
}

BOOL CSkinButton::TakePicture(CImage& target, HBITMAP source, BOOL onRight, COLORREF transparent) {
  // The old picture is cleared even when `source` is null, and the shared placement is updated
  // either way. The result only tells whether a bitmap is now held.
  target.Destroy();
  if (source) target.Attach(source);
  m_bPictureOnRight = onRight;
  m_clrPictureKey = transparent;
  return !target.IsNull();
}

BOOL CSkinButton::LoadPicture(HINSTANCE module, UINT bitmapId, BOOL onRight, COLORREF transparent) {
  // LoadImageA gives null for a missing resource; the picture is then left empty and FALSE is
  // returned.
  HANDLE bitmap = ::LoadImageA(module, MAKEINTRESOURCE(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  return TakePicture(m_imgPicture, static_cast<HBITMAP>(bitmap), onRight, transparent);
}

BOOL CSkinButton::LoadPicture(CString path, BOOL onRight, COLORREF transparent) {
  CImage image;
  // A failed Load leaves the image empty, so Detach hands over no bitmap and the old picture is
  // cleared.
  image.Load(path);
  return TakePicture(m_imgPicture, image.Detach(), onRight, transparent);
}

BOOL CSkinButton::CopyNamedImage(CImage& target, const CString& imageName, BOOL onRight, COLORREF transparent) {
  CImage copy;
  CImage* source = CSkinManager::instance().GetImage(imageName);
  // The attached bitmap comes from `copy`, which CopySkinImage fills from the manager's image. An
  // unknown or empty image leaves `copy` empty, so the picture is cleared.
  if (source && !source->IsNull()) CopySkinImage(source, &copy);
  return TakePicture(target, copy.Detach(), onRight, transparent);
}

BOOL CSkinButton::LoadPictureEx(CString imageName, BOOL onRight, COLORREF transparent) {
  return CopyNamedImage(m_imgPicture, imageName, onRight, transparent);
}

BOOL CSkinButton::LoadFocusPicEx(CString imageName, BOOL onRight, COLORREF transparent) {
  return CopyNamedImage(m_imgFocusPicture, imageName, onRight, transparent);
}

BOOL CSkinButton::PreTranslateMessage(MSG* msg) {
  InitToolTip();
  if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(msg);
  // Rewriting a double click as a button-down makes a quick second click press the button again.
  if (msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
  return CButton::PreTranslateMessage(msg);
}

// ---- Mouse, state and focus ----------------------------------------------------

void CSkinButton::OnMouseMove(UINT flags, CPoint point) {
  if (IsSkinActive()) {
    // No fade while checked, disabled or held down, because those states show their own band.
    BOOL allowFade = GetCheck() != BST_CHECKED && IsWindowEnabled() && !m_bPressed;
    m_fade.TrackMouse(this, point, allowFade);
  }
  CButton::OnMouseMove(flags, point);
}

void CSkinButton::OnMouseLeave() {
  // The point (-1, -1) lies outside the client area, so the fade is told the mouse has left.
  if (IsSkinActive()) OnMouseMove(0, CPoint(-1, -1));
  else CButton::OnMouseLeave();
}

void CSkinButton::OnTimer(UINT_PTR id) {
  // Timers the fade does not claim go on to the base class.
  if (m_fade.OnTimer(this, id)) Invalidate(TRUE);
  else CButton::OnTimer(id);
}

LRESULT CSkinButton::OnSetState(WPARAM wp, LPARAM lp) {
  // BM_SETSTATE's wParam is nonzero while the button is held down. The flag feeds GetStateBand and
  // stops the hover fade.
  m_bPressed = wp != 0;
  return OnInvalidate(wp, lp);
}

LRESULT CSkinButton::OnInvalidate(WPARAM, LPARAM) {
  // The standard button would draw its own look at once; hidden, it does not.
  BOOL visible = (GetStyle() & WS_VISIBLE) != 0;
  if (visible) ModifyStyle(WS_VISIBLE, 0);
  LRESULT result = Default();
  if (visible) ModifyStyle(0, WS_VISIBLE);
  Invalidate(TRUE);
  // WM_SETTEXT reports its success through this result.
  return result;
}

BOOL CSkinButton::OnEraseBkgnd(CDC* dc) {
  // The skinned paint covers the whole client area from a buffer, so erasing first would only
  // flicker.
  if (IsSkinActive()) return TRUE;
  return CButton::OnEraseBkgnd(dc);
}

// Without focus rectangles the standard button must not draw its own; the
// caption's focus colour and the focus picture still change, so the button
// redraws itself.
void CSkinButton::OnSetFocus(CWnd* old) {
  if (!IsSkinActive() || GetSkin()->m_bShowFocusRect) CButton::OnSetFocus(old);
  else Invalidate(TRUE);
}

void CSkinButton::OnKillFocus(CWnd* next) {
  if (!IsSkinActive() || GetSkin()->m_bShowFocusRect) CButton::OnKillFocus(next);
  else Invalidate(TRUE);
}

BOOL CSkinButton::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  // With no cursor set, the base class decides; otherwise the stored cursor is loaded and set on
  // every WM_SETCURSOR.
  if (!m_lpszCursor) return CButton::OnSetCursor(wnd, hit, message);
  ::SetCursor(::LoadCursorA(nullptr, m_lpszCursor));
  return TRUE;
}

// ---- Painting ----------------------------------------------------------------------

int CSkinButton::GetStateBand() const {
  CButtonSkin* skin = GetSkin();
  int count = skin ? std::max(skin->m_nImageCount, 1) : 1;
  // A button holding the mouse capture counts as hot, even with the pointer outside it.
  BOOL hot = m_fade.IsHover() || ::GetCapture() == m_hWnd;
  // The order of checks sets the precedence: disabled, then pressed or checked, then fully
  // faded-in hot, then default push button.
  int band = CButtonSkin::BAND_NORMAL;
  if (!IsWindowEnabled()) band = CButtonSkin::BAND_DISABLED;
  else if (m_bPressed || IsChecked()) band = CButtonSkin::BAND_PRESSED;
  else if (hot && m_fade.GetAlpha() == 255) band = CButtonSkin::BAND_HOT;
  else if ((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) band = CButtonSkin::BAND_DEFAULT;
  // A band past the strip's band count falls back to normal, so a strip with fewer bands still
  // draws; a count below one is treated as one.
  return band < count ? band : CButtonSkin::BAND_NORMAL;
}

CImage* CSkinButton::ShownPicture() {
  // The focus picture is used only if one was loaded; otherwise the normal picture shows in every
  // state.
  if ((HasFocus() || IsChecked()) && !m_imgFocusPicture.IsNull()) return &m_imgFocusPicture;
  return &m_imgPicture;
}

void CSkinButton::OnPaint() {
  if (!IsSkinActive()) {
    CButton::OnPaint();
    return;
  }
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CBufferDC dc(&paint, &client);
  // HALFTONE smooths the stretched parts of the nine-grid.
  dc.SetStretchBltMode(HALFTONE);
  PaintSkinned(&dc, client);
}

void CSkinButton::PaintSkinned(CDC* dc, const CRect& client) {
  CButtonSkin* skin = GetSkin();
  UINT count = UINT(std::max(skin->m_nImageCount, 1));
  BOOL focused = HasFocus();
  BOOL checked = IsChecked();
  BOOL enabled = IsWindowEnabled();

  // A stored background image is copied at the origin; without one, the client area is filled with
  // the skin's background colour.
  if (!m_imgBackground.IsNull()) m_imgBackground.BitBlt(dc->GetSafeHdc(), 0, 0);
  else dc->FillSolidRect(&client, skin->m_clrBackground);

  CRect area = client, band, margins(skin->m_nBorder, skin->m_nBorder, skin->m_nBorder, skin->m_nBorder);
  GetStateImageRect(&band, &skin->m_image, count, GetStateBand());
  DrawNineGridTransparent(dc, &skin->m_image, &area, &band, &margins, skin->m_clrTransparent);
  int alpha = m_fade.GetAlpha();
  // While the fade is partway, the hot band is blended over the base band at the fade's alpha; for
  // example, alpha 128 shows it about half strong. This is done only when the strip has more than
  // two bands.
  if (alpha > 0 && alpha < 255 && count > 2) {
    GetStateImageRect(&band, &skin->m_image, count, CButtonSkin::BAND_HOT);
    DrawNineGridMasked(dc, &skin->m_image, &area, &band, &margins, skin->m_clrTransparent, BYTE(alpha));
  }

  if (focused && skin->m_bShowFocusRect) {
    CRect focus = client;
    focus.DeflateRect(kFocusInset, kFocusInset);
    dc->DrawFocusRect(&focus);
  }

  CRect caption = client;
  caption.DeflateRect(skin->m_rcMargins.left, skin->m_rcMargins.top, skin->m_rcMargins.right,
                      skin->m_rcMargins.bottom);
  CImage* picture = ShownPicture();
  BOOL hasPicture = !picture->IsNull();
  if (hasPicture) {
    int w = picture->GetWidth(), h = picture->GetHeight();
    // A right-hand picture ends at the right margin and a left-hand one starts at the left margin.
    // Either is centred vertically: a 16-pixel picture in a 24-pixel button sits at y 4.
    int x = m_bPictureOnRight ? client.Width() - skin->m_rcMargins.right - w : skin->m_rcMargins.left;
    int y = (client.Height() - h) / 2;
    ::TransparentBlt(dc->GetSafeHdc(), x, y, w, h, picture->GetDC(), 0, 0, w, h, m_clrPictureKey);
    picture->ReleaseDC();
    // The caption loses the picture's width on the right, or the width plus the gap on the left.
    // It then drops DT_CENTER so it sits beside the picture.
    if (m_bPictureOnRight) caption.right -= w;
    else caption.left += w + kPictureGap;
  }

  CString text;
  GetWindowText(text);
  dc->SetBkMode(TRANSPARENT);
  CFont* oldFont = dc->SelectObject(&skin->m_font);
  COLORREF color = skin->m_clrText;
  // Focus or check wins over disabled for the caption colour.
  if (focused || checked) color = skin->m_clrFocusText;
  else if (!enabled) color = skin->m_clrDisabledText;
  dc->SetTextColor(color);
  dc->DrawText(text, &caption, DT_SINGLELINE | DT_VCENTER | (hasPicture ? 0 : DT_CENTER));
  dc->SelectObject(oldFont);
}
