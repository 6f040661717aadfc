/*
 * Draws a skinned edit's frame itself in the non-client area and colours its client area through
 * the reflected WM_CTLCOLOR. While the edit is empty and has no focus, it keeps a cue text in the
 * window text. Mouse moves start the hover fade, and each fade tick resends WM_NCPAINT, so
 * DrawFrame repaints the ring in the colour GetRingColor blends from the fade's alpha. The cue is
 * ordinary window text marked by m_bShowingTips. OnSetText clears that flag on every WM_SETTEXT,
 * so SetTips and OnKillFocus set it only after their own SetWindowText. OnSetFocus empties the cue
 * before the user types.
 */
#include "Paneline/skin_edit.h"

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_painting.h"

namespace {
// The frame's width on every side.
constexpr int kFrame = 2;
}  // namespace

IMPLEMENT_DYNAMIC(CSkinEdit, CEdit)

BEGIN_MESSAGE_MAP(CSkinEdit, CEdit)
  ON_WM_NCPAINT()
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_TIMER()
  ON_WM_KILLFOCUS()
  ON_WM_SETFOCUS()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
  ON_WM_ENABLE()
END_MESSAGE_MAP()

PANELINE_REGISTER_SKIN_CLASS(CSkinEdit);

CSkinEdit::CSkinEdit() = default;
CSkinEdit::~CSkinEdit() = default;

void CSkinEdit::PreSubclassWindow() {
  CEdit::PreSubclassWindow();
  // The skin is applied here as well, for an edit that already exists and is subclassed rather
  // than created by this class.
  if (IsSkinActive()) OnChangeSkin();
}

void CSkinEdit::OnChangeSkin() {
  if (!GetSafeHwnd()) return;
  m_savedFont.Apply(this, IsSkinActive() ? &GetSkin()->m_font : nullptr, TRUE);
  Invalidate(TRUE);
  // A wParam of 1 asks for the whole non-client area, so the frame picks up the new skin at once;
  // Invalidate covers only the client area.
  SendMessage(WM_NCPAINT, 1);
}

// ---- Cue text ------------------------------------------------------------------

void CSkinEdit::SetTips(CString text) {
  // The early return keeps any earlier cue in m_strTips unchanged.
  if (text.IsEmpty()) return;
  m_strTips = text;
  // SetWindowText passes through OnSetText, which clears m_bShowingTips, so the flag has to be set
  // after this call and not before it.
  SetWindowText(text);
  m_bShowingTips = TRUE;
  Invalidate(TRUE);
}

LRESULT CSkinEdit::OnSetText(WPARAM, LPARAM) {
  // Every text change clears the flag, whether it comes from the program or from the cue itself;
  // the cue paths set the flag back afterwards.
  m_bShowingTips = FALSE;
  // The result tells SetWindowText whether the text was taken.
  return Default();
}

void CSkinEdit::OnSetFocus(CWnd* old) {
  if (m_bShowingTips) {
    m_bShowingTips = FALSE;
    // This WM_SETTEXT also goes through OnSetText, so the user starts typing into an empty edit
    // with the flag off.
    SetWindowText("");
  }
  CEdit::OnSetFocus(old);
}

void CSkinEdit::OnKillFocus(CWnd* next) {
  // The cue comes back only if one exists and the user left the edit empty; any typed text stays
  // as it is.
  if (!m_strTips.IsEmpty() && GetWindowTextLength() == 0) {
    SetWindowText(m_strTips);
    m_bShowingTips = TRUE;
  }
  CEdit::OnKillFocus(next);
}

// ---- Colours -------------------------------------------------------------------

HBRUSH CSkinEdit::CtlColor(CDC* dc, UINT) {
  // Returning nullptr leaves the colours to the default handling.
  if (!IsSkinActive()) return nullptr;
  CEditSkin* skin = GetSkin();
  BOOL enabled = IsWindowEnabled();
  COLORREF text = skin->m_clrDisabledText;
  // A disabled edit always takes the disabled text colour, even while the cue shows; an enabled
  // one takes kTipsColor for the cue and the skin's text colour otherwise.
  if (enabled) text = m_bShowingTips ? kTipsColor : skin->m_clrText;
  COLORREF background = enabled ? skin->m_clrTextBg : skin->m_clrDisabledTextBg;
  dc->SetTextColor(text);
  dc->SetBkColor(background);
  // The brush is rebuilt on every call because the background depends on the enabled state;
  // keeping it in a member holds the handle alive after this method returns.
  m_brushBackground.DeleteObject();
  m_brushBackground.CreateSolidBrush(background);
  return static_cast<HBRUSH>(m_brushBackground.GetSafeHandle());
}

// The frame shows the enabled state too.
void CSkinEdit::OnEnable(BOOL enable) {
  CEdit::OnEnable(enable);
  if (IsSkinActive()) SendMessage(WM_NCPAINT, 1);
}

// ---- Frame and its hover fade ------------------------------------------------------

COLORREF CSkinEdit::GetRingColor() const {
  CEditSkin* skin = GetSkin();
  // With no skin the ring colour is 0.
  if (!skin) return 0;
  return FadedBorderColor(IsWindowEnabled(), m_fade.IsHover(), m_fade.GetAlpha(), skin->m_clrBorder,
                          skin->m_clrHotBorder, skin->m_clrDisabledBorder);
}

void CSkinEdit::OnMouseMove(UINT flags, CPoint point) {
  // Only the first move after the mouse enters asks for a leave notice; later moves skip this
  // until OnMouseLeave clears the hover flag.
  if (IsSkinActive() && !m_fade.IsHover()) {
    CSkinHoverFade::RequestLeaveNotice(this);
    m_fade.SetHover(this, TRUE, TRUE);
  }
  CEdit::OnMouseMove(flags, point);
}

void CSkinEdit::OnMouseLeave() {
  if (IsSkinActive()) m_fade.SetHover(this, FALSE, TRUE);
  else CEdit::OnMouseLeave();
}

void CSkinEdit::OnTimer(UINT_PTR id) {
  // A fade tick repaints only the frame; any other timer goes to the base edit.
  if (m_fade.OnTimer(this, id)) SendMessage(WM_NCPAINT, 1);
  else CEdit::OnTimer(id);
}

void CSkinEdit::OnNcPaint() {
  // Without a client edge there is no frame band to draw over, so the default painting runs.
  if (!IsSkinActive() || !(GetExStyle() & WS_EX_CLIENTEDGE)) {
    Default();
    return;
  }
  CRect outer = PaintInsideClientEdge(this);
  CRect inner = outer;
  inner.DeflateRect(kFrame, kFrame);
  CWindowDC windowDC(this);
  // Excluding the inner rectangle limits drawing to the 2-pixel band, so the text in the client
  // area is not painted over.
  windowDC.ExcludeClipRect(&inner);
  CBufferDC dc(&windowDC);
  DrawFrame(&dc, outer);
}

void CSkinEdit::DrawFrame(CDC* dc, const CRect& outer) {
  CEditSkin* skin = GetSkin();
  // Rounded frames first fill the whole band with the background, so the cut corners show it
  // rather than leftover pixels.
  if (skin->m_bRoundBorder) FillSkinBackground(dc, outer, m_imgBackground, skin->m_clrBackground);
  CRect body = outer;
  // The pixel row just inside the ring is filled with the text background, so it joins the client
  // area without a seam.
  body.DeflateRect(1, 1);
  dc->FillSolidRect(&body, IsWindowEnabled() ? skin->m_clrTextBg : skin->m_clrDisabledTextBg);
  COLORREF ring = GetRingColor();
  if (skin->m_bRoundBorder) {
    // Without a rounded right side the frame stays open there, to join a button.
    DrawCutCornerOutline(dc, outer.Width(), outer.Height(), ring, !skin->m_bRightRoundBorder);
  } else {
    CBrush brush(ring);
    dc->FrameRect(&outer, &brush);
  }
}
