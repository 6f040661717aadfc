/*
 * Paints the slider from its CSliderCtrlSkin through a buffered DC while the skin is active, and
 * otherwise leaves painting and erasing to the standard control. Mouse moves ask for one leave
 * notice at a time and mark the thumb hot when the point lies in the thumb rectangle; the leave
 * notice clears both flags. The hot flag, the enabled state and the focus then choose the thumb
 * band in GetThumbBand.
 */
#include "Paneline/skin_slider_ctrl.h"

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_painting.h"

namespace {
// The channel image's top and bottom nine-grid margin.
constexpr int kChannelEdge = 2;
}  // namespace

IMPLEMENT_DYNAMIC(CSkinSliderCtrl, CSliderCtrl)

BEGIN_MESSAGE_MAP(CSkinSliderCtrl, CSliderCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

PANELINE_REGISTER_SKIN_CLASS(CSkinSliderCtrl);

CSkinSliderCtrl::CSkinSliderCtrl() = default;
CSkinSliderCtrl::~CSkinSliderCtrl() = default;

void CSkinSliderCtrl::OnChangeSkin() {
  if (GetSafeHwnd()) Invalidate(TRUE);
}

int CSkinSliderCtrl::GetThumbBand() const {
  // The order of the tests sets the priority: disabled beats hot, and hot beats focused.
  if (!IsWindowEnabled()) return CSliderCtrlSkin::THUMB_DISABLED;
  if (m_bThumbHot) return CSliderCtrlSkin::THUMB_HOT;
  if (::GetFocus() == m_hWnd) return CSliderCtrlSkin::THUMB_FOCUSED;
  return CSliderCtrlSkin::THUMB_NORMAL;
}

BOOL CSkinSliderCtrl::OnEraseBkgnd(CDC* dc) {
  // Returning TRUE skips erasing, because PaintSkinned fills the whole client area with the
  // background itself.
  if (IsSkinActive()) return TRUE;
  return CSliderCtrl::OnEraseBkgnd(dc);
}

void CSkinSliderCtrl::OnPaint() {
  // The skinned paint validates the window, so the standard slider would
  // find nothing left to draw: it is only asked when not skinned.
  if (!IsSkinActive()) {
    Default();
    return;
  }
  CPaintDC paint(this);
  CBufferDC dc(&paint);
  PaintSkinned(&dc);
}

void CSkinSliderCtrl::PaintSkinned(CDC* dc) {
  CSliderCtrlSkin* skin = GetSkin();
  CRect client;
  GetClientRect(&client);
  FillSkinBackground(dc, client, m_imgBackground, skin->m_clrBackground);

  CRect channel, thumb;
  GetChannelRect(&channel);
  GetThumbRect(&thumb);
  CRect whole(0, 0, skin->m_imgChannel.GetWidth(), skin->m_imgChannel.GetHeight());
  // The channel keeps the skin's side border on the left and right and a fixed 2 pixels at the top
  // and bottom, so the image's ends are kept while the rest fills the channel rectangle.
  CRect margins(skin->m_nChannelBorder, kChannelEdge, skin->m_nChannelBorder, kChannelEdge);
  DrawNineGridTransparent(dc, &skin->m_imgChannel, &channel, &whole, &margins, skin->m_clrTransparent);

  CRect band, noMargins(0, 0, 0, 0);
  // The thumb's band is picked from kThumbBands bands by state and drawn without margins.
  GetStateImageRect(&band, &skin->m_imgThumb, CSliderCtrlSkin::kThumbBands, GetThumbBand());
  DrawNineGridTransparent(dc, &skin->m_imgThumb, &thumb, &band, &noMargins, skin->m_clrTransparent);

  if (skin->m_bShowFocusRect && ::GetFocus() == m_hWnd) dc->DrawFocusRect(&client);
}

void CSkinSliderCtrl::SetThumbHot(BOOL hot) {
  // Only a change of state invalidates, and only the thumb rectangle.
  if (hot == m_bThumbHot) return;
  m_bThumbHot = hot;
  CRect thumb;
  GetThumbRect(&thumb);
  InvalidateRect(&thumb, TRUE);
}

void CSkinSliderCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (IsSkinActive()) {
    if (!m_bTracking) {
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
      // m_bTracking stays FALSE when the request fails, so the next move asks again.
      m_bTracking = ::TrackMouseEvent(&track);
    }
    CRect thumb;
    GetThumbRect(&thumb);
    SetThumbHot(thumb.PtInRect(point));
  }
  // The base handler runs in both modes, so the standard control still sees every move.
  CSliderCtrl::OnMouseMove(flags, point);
}

void CSkinSliderCtrl::OnMouseLeave() {
  if (!IsSkinActive()) {
    CSliderCtrl::OnMouseLeave();
    return;
  }
  // The notice ends tracking, so the flag is cleared and the next move asks for a new notice.
  m_bTracking = FALSE;
  SetThumbHot(FALSE);
}
