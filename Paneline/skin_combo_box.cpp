/*
 * Draws a combo box from its CComboBoxSkin. The border is either one pixel or a cut-corner
 * outline, and its colour follows the hover fade. The drop button uses one state band of the
 * button image, with the hot band fading in, and the arrow's band is centred on it. The system
 * still paints the selection text, through DefWindowProc into the buffered DC under a clip. Mouse
 * movement drives the fade, whose timer invalidates the control, and button presses and releases
 * force repaints.
 */
#include "Paneline/skin_combo_box.h"

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_painting.h"

namespace {
// The button face's nine-grid margin.
constexpr int kFaceBorder = 2;
}  // namespace

IMPLEMENT_DYNAMIC(CSkinComboBox, CComboBox)

BEGIN_MESSAGE_MAP(CSkinComboBox, CComboBox)
  ON_WM_CTLCOLOR()
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

PANELINE_REGISTER_SKIN_CLASS(CSkinComboBox);

CSkinComboBox::CSkinComboBox() = default;
CSkinComboBox::~CSkinComboBox() = default;

void CSkinComboBox::PreSubclassWindow() {
  CComboBox::PreSubclassWindow();
  if (IsSkinActive()) OnChangeSkin();
}

void CSkinComboBox::OnChangeSkin() {
  if (!GetSafeHwnd()) return;
  m_savedFont.Apply(this, IsSkinActive() ? &GetSkin()->m_font : nullptr, TRUE);
  Invalidate(TRUE);
}

HBRUSH CSkinComboBox::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CComboBox::OnCtlColor(dc, wnd, ctlColor);
  // Only the edit field's text colour follows the skin. The base handler's brush is returned
  // unchanged, so the field keeps its own background.
  if (IsSkinActive() && ctlColor == CTLCOLOR_EDIT)
    dc->SetTextColor(IsWindowEnabled() ? GetSkin()->m_clrText : GetSkin()->m_clrDisabledText);
  return brush;
}

void CSkinComboBox::OnMouseMove(UINT flags, CPoint point) {
  if (IsSkinActive()) m_fade.TrackMouse(this, point, TRUE);
  CComboBox::OnMouseMove(flags, point);
}

void CSkinComboBox::OnMouseLeave() {
  if (IsSkinActive()) OnMouseMove(0, CPoint(-1, -1));
  else CComboBox::OnMouseLeave();
}

void CSkinComboBox::OnLButtonDown(UINT flags, CPoint point) {
  // The flag changes, and the control repaints, only on a real transition.
  if (!m_bPressed) {
    m_bPressed = TRUE;
    Invalidate(TRUE);
  }
  CComboBox::OnLButtonDown(flags, point);
}

void CSkinComboBox::OnLButtonUp(UINT flags, CPoint point) {
  if (m_bPressed) {
    m_bPressed = FALSE;
    Invalidate(TRUE);
  }
  CComboBox::OnLButtonUp(flags, point);
}

void CSkinComboBox::OnTimer(UINT_PTR id) {
  if (m_fade.OnTimer(this, id)) Invalidate(TRUE);
  else CComboBox::OnTimer(id);
}

BOOL CSkinComboBox::OnEraseBkgnd(CDC* dc) {
  if (IsSkinActive()) return TRUE;
  return CComboBox::OnEraseBkgnd(dc);
}

COLORREF CSkinComboBox::GetBorderColor() const {
  CComboBoxSkin* skin = GetSkin();
  if (!skin) return 0;
  return FadedBorderColor(IsWindowEnabled(), m_fade.IsHover(), m_fade.GetAlpha(), skin->m_clrBorder,
                          skin->m_clrHotBorder, skin->m_clrDisabledBorder);
}

int CSkinComboBox::GetButtonBand() const {
  if (!IsWindowEnabled()) return CComboBoxSkin::BAND_DISABLED;
  // Pressed needs the left button down at this moment and the list dropped, so the band reverts as
  // soon as either ends.
  if ((::GetKeyState(VK_LBUTTON) & 0x8000) && GetDroppedState()) return CComboBoxSkin::BAND_PRESSED;
  // Hot shows only once the fade is complete. While it runs, the normal band is drawn with the hot
  // band blended over it.
  if (m_fade.IsHover() && m_fade.GetAlpha() == 255) return CComboBoxSkin::BAND_HOT;
  return CComboBoxSkin::BAND_NORMAL;
}

void CSkinComboBox::OnPaint() {
  if (!IsSkinActive()) {
    Default();
    return;
  }
  CPaintDC paint(this);
  CRect rc;
  GetWindowRect(&rc);
  // The buffer is sized from the window rectangle moved to the origin, so painting starts at (0,
  // 0).
  rc.OffsetRect(-rc.left, -rc.top);
  CBufferDC dc(&paint, &rc);
  PaintSkinned(&dc, rc);
}

void CSkinComboBox::PaintSkinned(CDC* dc, const CRect& rc) {
  CComboBoxSkin* skin = GetSkin();
  int w = rc.Width(), h = rc.Height();
  // Only the cut-corner outline needs the background first, since the corners outside it stay
  // visible.
  if (skin->m_bRoundBorder) FillSkinBackground(dc, rc, m_imgBackground, skin->m_clrBackground);
  CRect body = rc;
  body.DeflateRect(1, 1);
  // The inside, one pixel in from the edge, takes the system window colour.
  dc->FillSolidRect(&body, ::GetSysColor(COLOR_WINDOW));
  COLORREF border = GetBorderColor();
  if (skin->m_bRoundBorder) {
    DrawCutCornerOutline(dc, w, h, border);
  } else {
    CBrush brush(border);
    dc->FrameRect(&rc, &brush);
  }

  // The drop button is the rightmost kButtonWidth pixels, at full height.
  CRect button(w - kButtonWidth, 0, w, h);
  int band = GetButtonBand();
  CRect source;
  if (!skin->m_imgBackground.IsNull()) {
    CRect margins(kFaceBorder, kFaceBorder, kFaceBorder, kFaceBorder);
    GetStateImageRect(&source, &skin->m_imgBackground, CComboBoxSkin::kBandCount, band);
    DrawNineGridTransparent(dc, &skin->m_imgBackground, &button, &source, &margins, skin->m_clrTransparent);
    int alpha = m_fade.GetAlpha();
    if (alpha > 0 && alpha < 255) {
      GetStateImageRect(&source, &skin->m_imgBackground, CComboBoxSkin::kBandCount, CComboBoxSkin::BAND_HOT);
      DrawNineGridMasked(dc, &skin->m_imgBackground, &button, &source, &margins, skin->m_clrTransparent,
                         BYTE(alpha));
    }
  }
  int arrowW = skin->m_imgArrow.GetWidth();
  // Dividing the arrow image's height by the band count gives one band's height. The arrow is then
  // centred in the button with integer rounding: an 8-pixel arrow in an 18-pixel-wide button
  // starts 5 pixels in.
  int arrowH = skin->m_imgArrow.GetHeight() / int(CComboBoxSkin::kBandCount);
  CRect arrow(button.left + (button.Width() - arrowW) / 2, button.top + (button.Height() - arrowH) / 2, 0, 0);
  arrow.right = arrow.left + arrowW;
  arrow.bottom = arrow.top + arrowH;
  // With zero margins, the arrow band is drawn whole into a rectangle of its own size.
  CRect noMargins(0, 0, 0, 0);
  GetStateImageRect(&source, &skin->m_imgArrow, CComboBoxSkin::kBandCount, band);
  DrawNineGridTransparent(dc, &skin->m_imgArrow, &arrow, &source, &noMargins, skin->m_clrTransparent);

  // The system draws the selection (and an editable field) only inside.
  CRect text = rc;
  text.DeflateRect(2, 2);
  text.right -= kTextRightInset;
  CRgn clip;
  clip.CreateRectRgnIndirect(&text);
  dc->SelectClipRgn(&clip);
  // The default procedure paints into the buffer DC passed as wParam, so its text lands inside the
  // clip, on top of the skin.
  DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc->GetSafeHdc()), 0);
  // Removing the clip means later drawing to the buffer is not limited to the text area.
  dc->SelectClipRgn(nullptr);
}
