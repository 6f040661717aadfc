/*
 * Acts as a hyperlink-style static. OnMouseMove records whether the pointer is inside the client
 * rectangle in m_bHover and asks for a leave notice. OnMouseLeave replays a move at (-1, -1) to
 * clear it, and OnPaint picks the colour and font from that flag. PreTranslateMessage calls
 * CreateSkinToolTip for each message and relays it to the tooltip once the tooltip has a window.
 * Unskinned painting uses the system button face and an underlined copy of the control's own font,
 * kept until that font changes.
 */
#include "Paneline/skin_link.h"

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_hover_fade.h"

IMPLEMENT_DYNAMIC(CSkinLink, CStatic)

BEGIN_MESSAGE_MAP(CSkinLink, CStatic)
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
  ON_WM_MOUSELEAVE()
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

PANELINE_REGISTER_SKIN_CLASS(CSkinLink);

CSkinLink::CSkinLink() = default;

CSkinLink::~CSkinLink() {
  // The tooltip's window is destroyed along with the link.
  if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
}

void CSkinLink::PreSubclassWindow() {
  // Clicks reach the parent only from a static that notifies.
  ModifyStyle(0, SS_NOTIFY);
  CStatic::PreSubclassWindow();
  if (IsSkinActive()) OnChangeSkin();
}

void CSkinLink::OnChangeSkin() {
  if (!GetSafeHwnd()) return;
  m_savedFont.Apply(this, IsSkinActive() ? &GetSkin()->m_font : nullptr);
  Invalidate(TRUE);
}

void CSkinLink::SetTips(CString text) { SetSkinToolTipText(m_tooltip, this, text); }

BOOL CSkinLink::PreTranslateMessage(MSG* msg) {
  CreateSkinToolTip(m_tooltip, this);
  if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(msg);
  return CStatic::PreTranslateMessage(msg);
}

void CSkinLink::OnMouseMove(UINT flags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  BOOL hover = client.PtInRect(point);
  // The link redraws only when the hover state flips, not on every move.
  if (hover != m_bHover) {
    m_bHover = hover;
    Invalidate(TRUE);
  }
  if (hover) CSkinHoverFade::RequestLeaveNotice(this);
  CStatic::OnMouseMove(flags, point);
}

// A point at (-1, -1) lies outside every client rectangle, whose left and top are 0, so hover ends
// and the link redraws.
void CSkinLink::OnMouseLeave() { OnMouseMove(0, CPoint(-1, -1)); }

BOOL CSkinLink::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
  return TRUE;
}

// Erasing is skipped in both modes because OnPaint always fills the client area first.
BOOL CSkinLink::OnEraseBkgnd(CDC*) { return TRUE; }

CFont* CSkinLink::UnderlinedFont() {
  CFont* current = GetFont();
  HFONT from = current ? static_cast<HFONT>(current->GetSafeHandle())
                       : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  // The underlined copy is rebuilt only on the first call or after the source font handle changes.
  if (from != m_hUnderlinedFrom || !m_fontUnderlined.GetSafeHandle()) {
    LOGFONT lf{};
    ::GetObjectA(from, sizeof lf, &lf);
    lf.lfUnderline = TRUE;
    m_fontUnderlined.DeleteObject();
    m_fontUnderlined.CreateFontIndirect(&lf);
    m_hUnderlinedFrom = from;
  }
  return &m_fontUnderlined;
}

void CSkinLink::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CBufferDC dc(&paint, &client);
  CFont* font;
  if (IsSkinActive()) {
    CLinkSkin* skin = GetSkin();
    FillSkinBackground(&dc, client, m_imgBackground, skin->m_clrBackground);
    dc.SetTextColor(m_bHover ? skin->m_clrHovered : skin->m_clrNormal);
    font = m_bHover ? &skin->m_fontHovered : &skin->m_font;
    dc.SetBkMode(TRANSPARENT);
  } else {
    COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    dc.FillSolidRect(&client, face);
    dc.SetTextColor(m_bHover ? CLinkSkin::kHoveredColor : CLinkSkin::kNormalColor);
    font = UnderlinedFont();
    // The background mode stays opaque here, so the text cells are filled with the button face.
    dc.SetBkColor(face);
  }
  CString text;
  GetWindowText(text);
  CFont* oldFont = dc.SelectObject(font);
  // DT_WORDBREAK wraps text that is too long for the width onto further lines.
  dc.DrawText(text, &client, DT_WORDBREAK);
  dc.SelectObject(oldFont);
}

LRESULT CSkinLink::OnSetText(WPARAM, LPARAM) {
  return ProcessWithoutDrawing(this, [this] { return Default(); });
}
