/*
 * Paints a skinned static itself: the skin background, an optional one-pixel frame in
 * kSunkenFrameColor, then the window text in the skin's font and colour with flags from
 * GetDrawTextFlags. Without an active skin, erasing and painting go to the default static.
 */
#include "Paneline/skin_label.h"

#include "Paneline/buffer_dc.h"

IMPLEMENT_DYNAMIC(CSkinLabel, CStatic)

BEGIN_MESSAGE_MAP(CSkinLabel, CStatic)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

PANELINE_REGISTER_SKIN_CLASS(CSkinLabel);

CSkinLabel::CSkinLabel() = default;
CSkinLabel::~CSkinLabel() = default;

void CSkinLabel::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  if (IsSkinActive()) OnChangeSkin();
}

void CSkinLabel::OnChangeSkin() {
  if (!GetSafeHwnd()) return;
  m_savedFont.Apply(this, IsSkinActive() ? &GetSkin()->m_font : nullptr);
  Invalidate(TRUE);
}

void CSkinLabel::SingleLine(BOOL on) {
  m_bSingleLine = on;
  if (GetSafeHwnd()) Invalidate(TRUE);
}

UINT CSkinLabel::GetDrawTextFlags() const {
  DWORD type = GetStyle() & SS_TYPEMASK;
  UINT flags = DT_LEFT;
  // Only SS_CENTER and SS_RIGHT change the alignment; any other static type, such as SS_LEFT or
  // SS_SIMPLE, draws left-aligned.
  if (type == SS_CENTER) flags = DT_CENTER;
  else if (type == SS_RIGHT) flags = DT_RIGHT;
  if (m_bSingleLine) return flags | DT_SINGLELINE | DT_END_ELLIPSIS;
  // DT_EDITCONTROL keeps a last line that is only partly visible from being drawn.
  return flags | DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS;
}

BOOL CSkinLabel::OnEraseBkgnd(CDC* dc) {
  // Erasing is skipped because OnPaint fills the whole client area.
  if (IsSkinActive()) return TRUE;
  return CStatic::OnEraseBkgnd(dc);
}

void CSkinLabel::OnPaint() {
  if (!IsSkinActive()) {
    Default();
    return;
  }
  CLabelSkin* skin = GetSkin();
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CBufferDC dc(&paint, &client);
  FillSkinBackground(&dc, client, m_imgBackground, skin->m_clrBackground);
  if (m_bSunken) {
    CPen pen(PS_SOLID, 1, kSunkenFrameColor);
    CPen* oldPen = dc.SelectObject(&pen);
    // The null brush makes Rectangle draw only the outline, leaving the background already painted
    // inside.
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(&client);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
  }
  CString text;
  GetWindowText(text);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(skin->m_clrText);
  CFont* oldFont = dc.SelectObject(&skin->m_font);
  dc.DrawText(text, &client, GetDrawTextFlags());
  dc.SelectObject(oldFont);
}

LRESULT CSkinLabel::OnSetText(WPARAM, LPARAM) {
  // The result tells SetWindowText whether the text was taken.
  return ProcessWithoutDrawing(this, [this] { return Default(); });
}
