/*
 * Draws a header control from a band image in CHeaderCtrlSkin, using one hover fade to blend the
 * hot band onto the item under the mouse and off the item it left. Mouse moves set m_nHotItem
 * through HitTest and SetHotItem, which keeps the former item in m_nPrevHotItem and restarts the
 * fade. Each fade tick invalidates the control, and PaintSkinned draws the bar, then each item's
 * band, its overlay and its content. While m_bWidthChange is FALSE, OnChildNotify and OnSetCursor
 * refuse divider sizing; a nonzero m_nHeight overrides the height in OnLayout.
 */
#include "Paneline/skin_header_ctrl.h"

#include <algorithm>
#include <cstring>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_painting.h"

PANELINE_REGISTER_SKIN_CLASS(CSkinHeaderCtrl);

namespace {

// The fade overlay of an item keys this colour out, whatever the skin file's.
constexpr COLORREF kOverlayKey = RGB(255, 0, 255);
// Item text longer than this buffer, less its terminator, comes back cut short.
constexpr int kTextBufferSize = 512;
// The padding inside each side of an item.
constexpr int kItemPadding = 6;
// The gap between an item's icon and its text.
constexpr int kIconSpacing = 12;

}  // namespace

IMPLEMENT_DYNAMIC(CSkinHeaderCtrl, CHeaderCtrl)

BEGIN_MESSAGE_MAP(CSkinHeaderCtrl, CHeaderCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_MESSAGE(HDM_LAYOUT, OnLayout)
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

void CSkinHeaderCtrl::OnChangeSkin() {
  // The IsWindow check makes a skin change before creation do nothing.
  if (::IsWindow(m_hWnd)) Invalidate(TRUE);
}

int CSkinHeaderCtrl::HitTest(CPoint point, UINT* flags) const {
  HDHITTESTINFO info{};
  info.pt = point;
  // HDM_HITTEST fills iItem, which is -1 when no item is hit, along with the HHT_* flags.
  SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
  if (flags) *flags = info.flags;
  return info.iItem;
}

// ---- Width lock and height ------------------------------------------------------

BOOL CSkinHeaderCtrl::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  // Only while widths are locked; once unlocked, every notification goes to the base.
  if (message == WM_NOTIFY && !m_bWidthChange) {
    switch (reinterpret_cast<NMHDR*>(lp)->code) {
      case HDN_BEGINTRACKA: case HDN_BEGINTRACKW: case HDN_DIVIDERDBLCLICKA: case HDN_DIVIDERDBLCLICKW:
        // Returning TRUE with a result of 1 marks the notification as handled, so the list does
        // not act on it; a result of 1 to HDN_BEGINTRACK also cancels the drag. The ANSI and
        // Unicode codes are both listed because either may arrive.
        if (result) *result = 1;
        return TRUE;
      default:
        break;
    }
  }
  return CHeaderCtrl::OnChildNotify(message, wp, lp, result);
}

BOOL CSkinHeaderCtrl::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  // Locked dividers do not offer the sizing cursor.
  if (!m_bWidthChange) return TRUE;
  return CHeaderCtrl::OnSetCursor(wnd, hit, message);
}

LRESULT CSkinHeaderCtrl::OnLayout(WPARAM, LPARAM lp) {
  // The header computes its own layout first; only the height is then replaced.
  LRESULT result = Default();
  auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
  if (m_nHeight && layout && layout->prc && layout->pwpos) {
    // For example, with m_nHeight at 30 the header window is 30 pixels high and the area left for
    // the list starts at 30.
    layout->pwpos->cy = int(m_nHeight);
    layout->prc->top = LONG(m_nHeight);
  }
  return result;
}

// ---- Hover and press ---------------------------------------------------------------

void CSkinHeaderCtrl::SetHotItem(int item) {
  // Moving within the same item returns here, so the fade is not restarted.
  if (item == m_nHotItem) return;
  m_nPrevHotItem = m_nHotItem;
  m_nHotItem = item;
  if (item != -1) {
    // A newly hot item fades in from the normal look.
    m_fade.Reset();
    CSkinHoverFade::RequestLeaveNotice(this);
  }
  // An item of -1 means no hover, so the fade runs back towards 0.
  m_fade.SetHover(this, item != -1, TRUE);
}

void CSkinHeaderCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (IsSkinActive()) SetHotItem(HitTest(point, nullptr));
  CHeaderCtrl::OnMouseMove(flags, point);
}

void CSkinHeaderCtrl::OnMouseLeave() {
  if (!IsSkinActive()) return CHeaderCtrl::OnMouseLeave();
  SetHotItem(HitTest(CPoint(-1, -1), nullptr));
}

void CSkinHeaderCtrl::OnTimer(UINT_PTR id) {
  if (!m_fade.OnTimer(this, id)) return CHeaderCtrl::OnTimer(id);
  // Invalidate asks for an erase, but the skinned OnEraseBkgnd skips it.
  Invalidate(TRUE);
}

void CSkinHeaderCtrl::OnLButtonDown(UINT flags, CPoint point) {
  UINT hit = 0;
  HitTest(point, &hit);
  // Only a click on an item shows the pressed band; clicks on dividers or on empty space do not.
  if (hit & HHT_ONHEADER) {
    m_bPressed = TRUE;
    Invalidate(FALSE);
  }
  CHeaderCtrl::OnLButtonDown(flags, point);
}

void CSkinHeaderCtrl::OnLButtonUp(UINT flags, CPoint point) {
  // A release anywhere clears the pressed state.
  if (m_bPressed) {
    m_bPressed = FALSE;
    Invalidate(FALSE);
  }
  CHeaderCtrl::OnLButtonUp(flags, point);
}

// ---- Painting ----------------------------------------------------------------------------

BOOL CSkinHeaderCtrl::OnEraseBkgnd(CDC* dc) {
  // Erasing is skipped because PaintSkinned covers the whole client area through the buffer.
  if (IsSkinActive()) return TRUE;
  return CHeaderCtrl::OnEraseBkgnd(dc);
}

void CSkinHeaderCtrl::OnPaint() {
  if (!IsSkinActive()) return CHeaderCtrl::OnPaint();
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CBufferDC dc(&paint);
  PaintSkinned(&dc, client);
}

void CSkinHeaderCtrl::DrawBand(CDC* dc, CRect rect, int band, int alpha) {
  CHeaderCtrlSkin* skin = GetSkin();
  int border = skin->m_nItemBorder;
  CRect source, margins(border, border, border, border);
  GetStateImageRect(&source, &skin->m_imgItem, CHeaderCtrlSkin::kBandCount, band);
  // A full alpha draws the band opaque; a lower alpha blends it with kOverlayKey keyed out.
  if (alpha >= 255) DrawNineGrid(dc, &skin->m_imgItem, &rect, &source, &margins);
  else DrawNineGridMasked(dc, &skin->m_imgItem, &rect, &source, &margins, kOverlayKey, BYTE(alpha));
}

void CSkinHeaderCtrl::PaintSkinned(CDC* dc, const CRect& client) {
  CHeaderCtrlSkin* skin = GetSkin();
  int border = skin->m_nItemBorder;

  // The bar behind the items: the normal band without its side borders,
  // stretched sideways.
  CRect source, margins(0, border, 0, border), area(client);
  GetStateImageRect(&source, &skin->m_imgItem, CHeaderCtrlSkin::kBandCount, CHeaderCtrlSkin::BAND_NORMAL);
  // The band's side borders are cut off and the side margins are 0, so the bar stretches sideways
  // with no item edges; with a border of 3, the 3-pixel columns at each side of the band are
  // dropped.
  source.DeflateRect(border, 0);
  DrawNineGrid(dc, &skin->m_imgItem, &area, &source, &margins);

  int alpha = m_fade.GetAlpha();
  // The pressed look replaces any fade overlay.
  bool fading = alpha > 0 && alpha < 255 && !m_bPressed;
  for (int i = 0; i < GetItemCount(); ++i) {
    CRect rect;
    if (!GetItemRect(i, &rect)) continue;
    int band = CHeaderCtrlSkin::BAND_NORMAL;
    // Pressed wins over hot, and the hot band is drawn opaque only at full alpha; during a fade
    // each item gets its normal band first and the overlay below.
    if (i == m_nHotItem && m_bPressed) band = CHeaderCtrlSkin::BAND_PRESSED;
    else if (i == m_nHotItem && alpha == 255) band = CHeaderCtrlSkin::BAND_HOT;
    DrawBand(dc, rect, band);
    if (fading) {
      // Suppose the mouse moves from item 2 to item 4 and the alpha has risen to 120: item 4 gets
      // the hot band at 120 and item 2 gets it at 135. When the mouse leaves all items, the hot
      // item is -1 and the falling alpha fades out the former item directly.
      if (i == m_nHotItem || (m_nHotItem == -1 && i == m_nPrevHotItem)) DrawBand(dc, rect, CHeaderCtrlSkin::BAND_HOT, alpha);
      else if (i == m_nPrevHotItem) DrawBand(dc, rect, CHeaderCtrlSkin::BAND_HOT, 255 - alpha);
    }
    DrawItemContent(dc, i, rect);
  }
}

void CSkinHeaderCtrl::DrawItemContent(CDC* dc, int index, CRect rect) {
  CHeaderCtrlSkin* skin = GetSkin();
  char text[kTextBufferSize] = {};
  HDITEM item{};
  item.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
  item.pszText = text;
  item.cchTextMax = kTextBufferSize;
  // If GetItem fails, the band stays drawn without text or icon.
  if (!GetItem(index, &item)) return;

  auto images = reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST));
  int iconW = 0, iconH = 0;
  // The icon is drawn only if the item has HDF_IMAGE, the header has an image list and that list
  // reports its icon size.
  bool hasImage = (item.fmt & HDF_IMAGE) && images && ImageList_GetIconSize(images, &iconW, &iconH);

  CFont* oldFont = dc->SelectObject(&skin->m_font);
  rect.DeflateRect(kItemPadding, 0);
  int iconPart = hasImage ? iconW + kIconSpacing : 0;
  // The text width is capped at the room left after the icon. For example, with 100 pixels after
  // padding, a 16-pixel icon (28 with spacing) and a 90-pixel text, the text is capped at 72 and
  // the content totals 100.
  int textWidth = std::min<int>(dc->GetTextExtent(text, int(strlen(text))).cx, rect.Width() - iconPart);
  int contentWidth = textWidth + iconPart;
  // Centring example: 100 pixels of room and 60 of content deflate the rectangle by 20 on each
  // side.
  if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) rect.DeflateRect((rect.Width() - contentWidth) / 2, 0);
  else if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) rect.left = rect.right - contentWidth;

  CRect textRect(rect);
  textRect.left += iconPart;
  dc->SetTextColor(skin->m_clrText);
  dc->SetBkMode(TRANSPARENT);
  // DT_END_ELLIPSIS shortens text that does not fit the capped width.
  dc->DrawText(text, int(strlen(text)), &textRect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  if (hasImage)
    ImageList_DrawEx(images, item.iImage, dc->GetSafeHdc(), rect.left, (rect.Height() - iconH) / 2, iconW, iconH,
                     CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  // The font the DC had before is restored.
  dc->SelectObject(oldFont);
}
