/*
 * Draws the tab control from its CTabCtrlSkin while the skin is active. The background comes
 * first, then the framed body from just above the display area, then each unselected tab from last
 * to first, and last the selected tab, enlarged so that it overlaps its neighbours and the body.
 * Mouse moves hit-test the hot tab, and a change of hot tab restarts the hover fade. While the
 * fade runs, the timer repaints only the tab strip, where the new hot tab fades in and the
 * previous one fades out.
 */
#include "Paneline/skin_tab_ctrl.h"

#include <algorithm>
#include <cstring>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_painting.h"

PANELINE_REGISTER_SKIN_CLASS(CSkinTabCtrl);

namespace {

// The fade overlay of a tab keys this colour out, whatever the skin file's.
constexpr COLORREF kOverlayKey = RGB(255, 0, 255);
constexpr int kCaptionPadding = 6;
// The body reaches this far above the display area; tabs shift by it.
constexpr int kOverlap = 2;

}  // namespace

IMPLEMENT_DYNAMIC(CSkinTabCtrl, CTabCtrl)

BEGIN_MESSAGE_MAP(CSkinTabCtrl, CTabCtrl)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CSkinTabCtrl::CSkinTabCtrl() = default;
CSkinTabCtrl::~CSkinTabCtrl() = default;

void CSkinTabCtrl::PreSubclassWindow() {
  CTabCtrl::PreSubclassWindow();
  // A control subclassed while a skin is already active gets the skin's font and a redraw at once.
  if (IsSkinActive()) OnChangeSkin();
}

void CSkinTabCtrl::OnChangeSkin() {
  if (!GetSafeHwnd()) return;
  m_savedFont.Apply(this, IsSkinActive() ? &GetSkin()->m_font : nullptr);
  Invalidate(TRUE);
}

int CSkinTabCtrl::HitTest(CPoint point, UINT* flags) const {
  TCHITTESTINFO info{};
  info.pt = point;
  // TCM_HITTEST returns -1 for a point on no tab.
  int tab = int(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (flags) *flags = info.flags;
  return tab;
}

// ---- Hover -----------------------------------------------------------------------

void CSkinTabCtrl::SetHotTab(int tab) {
  // Only a change of the hot tab restarts its fade; moves within one tab
  // leave a running fade alone.
  if (tab == m_nHotTab) return;
  // The previous hot tab is kept so that its fading overlay can still be drawn.
  m_nPrevHotTab = m_nHotTab;
  m_nHotTab = tab;
  if (tab != -1) {
    m_fade.Reset();
    // A leave notice is asked for only while some tab is hot.
    CSkinHoverFade::RequestLeaveNotice(this);
  }
  m_fade.SetHover(this, tab != -1, TRUE);
}

void CSkinTabCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (IsSkinActive()) SetHotTab(HitTest(point));
  CTabCtrl::OnMouseMove(flags, point);
}

void CSkinTabCtrl::OnMouseLeave() {
  if (!IsSkinActive()) return CTabCtrl::OnMouseLeave();
  // (-1, -1) lies outside every tab, so the hit test gives -1 and the hot tab fades out.
  SetHotTab(HitTest(CPoint(-1, -1)));
}

void CSkinTabCtrl::OnTimer(UINT_PTR id) {
  if (!IsSkinActive() || !m_fade.OnTimer(this, id)) return CTabCtrl::OnTimer(id);
  CRect strip, display;
  GetClientRect(&strip);
  display = strip;
  AdjustRect(FALSE, &display);
  // Only the strip above the display area is invalidated, without erasing, because hover changes
  // nothing in the body.
  strip.bottom = display.top;
  InvalidateRect(&strip, FALSE);
}

// ---- Painting ----------------------------------------------------------------------

BOOL CSkinTabCtrl::OnEraseBkgnd(CDC* dc) {
  if (IsSkinActive()) return TRUE;
  return CTabCtrl::OnEraseBkgnd(dc);
}

void CSkinTabCtrl::OnPaint() {
  if (!IsSkinActive()) {
    Default();
    return;
  }
  CPaintDC paint(this);
  CBufferDC dc(&paint);
  PaintSkinned(&dc);
}

void CSkinTabCtrl::DrawTabBand(CDC* dc, int, CRect rect, int band, int alpha) {
  CTabCtrlSkin* skin = GetSkin();
  int border = skin->m_nTopBorder;
  CRect source, margins(border, border, border, border);
  GetStateImageRect(&source, &skin->m_imgTop, CTabCtrlSkin::kBandCount, band);
  // Full alpha draws with the skin's transparent colour; partial alpha goes through the masked
  // draw keyed on kOverlayKey.
  if (alpha >= 255)
    DrawNineGridTransparent(dc, &skin->m_imgTop, &rect, &source, &margins, skin->m_clrTransparent);
  else
    DrawNineGridMasked(dc, &skin->m_imgTop, &rect, &source, &margins, kOverlayKey, BYTE(alpha));
}

void CSkinTabCtrl::ApplyTabSpace(CRect& rect, int index, int count) const {
  int space = GetSkin()->m_nTabSpace;
  // The first tab reaches kOverlap further left; every other tab gives up half the spacing on each
  // inner side, with the odd pixel taken on the right, e.g. a space of 5 gives left +2 and right
  // -3, leaving a gap of 5 between neighbours.
  if (index == 0)
    rect.left -= kOverlap;
  else
    rect.left += space / 2;
  if (index != count - 1) rect.right -= space / 2 + space % 2;
}

void CSkinTabCtrl::DrawCaption(CDC* dc, int index, CRect rect, int iconPart, CSize icon, int topShift, COLORREF color) {
  char text[kTextBufferSize] = {};
  TCITEM item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE;
  item.pszText = text;
  item.cchTextMax = kTextBufferSize;
  item.iImage = -1;
  if (!GetItem(index, &item)) return;
  // Forces a terminator in case the text filled the buffer.
  text[kTextBufferSize - 1] = '\0';
  int length = int(strlen(text));

  rect.DeflateRect(kCaptionPadding, 0);
  // The text width is capped to the room left after the padding and the icon; DT_END_ELLIPSIS cuts
  // whatever does not fit.
  int textWidth = std::min<int>(dc->GetTextExtent(text, length).cx, rect.Width() - iconPart);
  // Centres the icon and text as one block: width 100, icon part 20 and text 40 deflate each side
  // by 20.
  rect.DeflateRect((rect.Width() - (textWidth + iconPart)) / 2, 0);
  rect.top += topShift;
  CImageList* images = GetImageList();
  if (iconPart && item.iImage >= 0)
    ImageList_DrawEx(images->GetSafeHandle(), item.iImage, dc->GetSafeHdc(), rect.left,
                     rect.top + (rect.Height() - icon.cy) / 2, icon.cx, icon.cy, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  // The text starts after the icon part whether or not this tab has an icon.
  rect.OffsetRect(iconPart, 0);
  dc->SetTextColor(color);
  dc->DrawText(text, length, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void CSkinTabCtrl::PaintSkinned(CDC* dc) {
  CTabCtrlSkin* skin = GetSkin();
  CRect client;
  GetClientRect(&client);
  FillSkinBackground(dc, client, m_imgBackground, skin->m_clrBackground);

  CRect body(client), display(client);
  AdjustRect(FALSE, &display);
  // The body starts kOverlap pixels above the display area, so the lower edge of the tabs overlaps
  // its frame.
  body.top = display.top - kOverlap;
  CRect whole(0, 0, skin->m_imgBody.GetWidth(), skin->m_imgBody.GetHeight());
  CRect bodyMargins(skin->m_nBodyBorder, skin->m_nBodyBorder, skin->m_nBodyBorder, skin->m_nBodyBorder);
  DrawNineGridTransparent(dc, &skin->m_imgBody, &body, &whole, &bodyMargins, skin->m_clrTransparent);

  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(skin->m_clrText);
  CFont* oldFont = dc->SelectObject(&skin->m_font);
  CSize icon(0, 0);
  CImageList* images = GetImageList();
  int iconW = 0, iconH = 0;
  if (images && images->GetSafeHandle() && ImageList_GetIconSize(images->GetSafeHandle(), &iconW, &iconH))
    icon = CSize(iconW, iconH);
  // The icon part is the icon's width plus kIconSpacing when the control has an image list, and 0
  // otherwise.
  int iconPart = images && images->GetSafeHandle() ? icon.cx + kIconSpacing : 0;

  int count = GetItemCount(), selected = GetCurSel(), alpha = m_fade.GetAlpha();
  // Drawing from last to first leaves lower-index tabs on top where neighbours overlap.
  for (int i = count - 1; i >= 0; --i) {
    if (i == selected) continue;
    CRect rect;
    GetItemRect(i, &rect);
    if (skin->m_bSameSize) rect.top -= kOverlap;
    ApplyTabSpace(rect, i, count);
    // The hot band is drawn in full only once the fade has finished.
    DrawTabBand(dc, i, rect, i == m_nHotTab && alpha == 255 ? CTabCtrlSkin::BAND_HOT : CTabCtrlSkin::BAND_NORMAL, 255);
    if (alpha > 0 && alpha < 255) {
      // Mid-fade, the hot tab's overlay follows alpha; with no tab hot, the previous hot tab's
      // overlay follows alpha as well; otherwise the previous tab takes 255 - alpha while the new
      // one fades in.
      if (i == m_nHotTab || (m_nHotTab == -1 && i == m_nPrevHotTab))
        DrawTabBand(dc, i, rect, CTabCtrlSkin::BAND_HOT, alpha);
      else if (i == m_nPrevHotTab)
        DrawTabBand(dc, i, rect, CTabCtrlSkin::BAND_HOT, 255 - alpha);
    }
    DrawCaption(dc, i, rect, iconPart, icon, skin->m_bSameSize ? 0 : kOverlap, skin->m_clrText);
  }

  if (selected >= 0 && selected < count) {
    CRect rect;
    GetItemRect(selected, &rect);
    // The selected tab grows by kOverlap at the top and bottom, so it covers the top edge of the
    // body and is drawn over its neighbours.
    rect.InflateRect(0, kOverlap);
    if (!skin->m_bSameSize)
      rect.InflateRect(kOverlap, 0);
    else if (selected == 0)
      rect.left -= kOverlap;
    ApplyTabSpace(rect, selected, count);
    DrawTabBand(dc, selected, rect, CTabCtrlSkin::BAND_SELECTED, 255);
    // This widening comes after the band is drawn, so it moves only the caption.
    if (!skin->m_bSameSize && selected == 0) rect.left -= kOverlap;
    // The selected caption uses the hot text colour and, in same-size mode, sits kOverlap pixels
    // higher.
    DrawCaption(dc, selected, rect, iconPart, icon, skin->m_bSameSize ? -kOverlap : 0, skin->m_clrHotText);
  }
  dc->SelectObject(oldFont);
}
