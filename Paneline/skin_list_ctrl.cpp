#include "Paneline/skin_list_ctrl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_painting.h"

PANELINE_REGISTER_SKIN_CLASS(CSkinListCtrl);

namespace {

constexpr int kTextBufferSize = 512;
// The frame is the list's 2-pixel client edge: an outer ring in the border
// colour and an inner one in the row colour.
constexpr int kFrameWidth = 2;
// The empty area below the rows leaves this strip at the left to the
// plain row colour when it tiles an image or stripes rows.
constexpr int kEmptyAreaIndent = 50;
// How far below the client area the empty area's fill reaches.
constexpr int kEmptyAreaReach = 10000;
constexpr int kTextGap = 5;
constexpr int kRightTextInset = 4;

}  // namespace

IMPLEMENT_DYNAMIC(CSkinListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CSkinListCtrl, CListCtrl)
  ON_WM_NCPAINT()
  ON_WM_MEASUREITEM_REFLECT()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_MOUSEHOVER()
  ON_WM_TIMER()
  ON_WM_NCCALCSIZE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CSkinListCtrl::CSkinListCtrl() = default;

CSkinListCtrl::~CSkinListCtrl() {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
  // The window goes while the whole object (header included) still serves
  // its last messages.
  if (::IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
}

// ---- Switching and measuring ------------------------------------------------------------

void CSkinListCtrl::OnChangeSkin() {
  if (!::IsWindow(m_hWnd)) return;
  if (IsSkinActive()) {
    ModifyStyle(0, LVS_OWNERDRAWFIXED);
    SetItemHeight(m_nItemHeight);
  } else {
    ModifyStyle(LVS_OWNERDRAWFIXED, 0);
  }
  Invalidate(TRUE);
  SendMessage(WM_NCPAINT, 1);
}

void CSkinListCtrl::PreSubclassWindow() {
  if (IsSkinActive()) OnChangeSkin();
  auto header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (IsReportView() && header) {
    m_header.SubclassWindow(header);
    SetItemHeight(kDefaultItemHeight);
  }
  CListCtrl::PreSubclassWindow();
}

void CSkinListCtrl::SetItemHeight(UINT height) {
  if (!::IsWindow(m_hWnd)) return;
  m_nItemHeight = height;
  // The list view measures its owner-drawn rows again whenever it is
  // placed; telling it that it was placed where it is asks for that alone.
  CRect rect;
  GetWindowRect(&rect);
  WINDOWPOS pos{};
  pos.hwnd = m_hWnd;
  pos.cx = rect.Width();
  pos.cy = rect.Height();
  pos.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void CSkinListCtrl::MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = m_nItemHeight; }

CImageList* CSkinListCtrl::SetImageList(CImageList* list, int type) {
  int cx = 0, cy = 0;
  if (list && type == LVSIL_SMALL && ImageList_GetIconSize(list->GetSafeHandle(), &cx, &cy))
    SetItemHeight(UINT(cy + 1));
  return CListCtrl::SetImageList(list, type);
}

// ---- Frame, scroll bars and the empty area ---------------------------------------------------

COLORREF CSkinListCtrl::FrameColor() {
  CListCtrlSkin* skin = GetSkin();
  if (!IsWindowEnabled()) return skin->m_clrDisabledBorder;
  int alpha = m_fade.GetAlpha();
  if (alpha == 0 || alpha == 255) return m_fade.IsHover() ? skin->m_clrHotBorder : skin->m_clrBorder;
  return BlendColor(&skin->m_clrBorder, &skin->m_clrHotBorder, BYTE(alpha));
}

void CSkinListCtrl::OnNcPaint() {
  if (!IsSkinActive() || !(GetExStyle() & WS_EX_CLIENTEDGE)) return CListCtrl::OnNcPaint();
  CWindowDC windowDC(this);
  CRect outer;
  GetWindowRect(&outer);
  outer.OffsetRect(-outer.left, -outer.top);
  CRect inner(outer);
  inner.DeflateRect(kFrameWidth, kFrameWidth);

  // The system paints what lies inside the edge (the scroll bars and
  // their corner); the region is in screen co-ordinates.
  CRect inside(inner);
  inside.OffsetRect(-kFrameWidth, -kFrameWidth);
  ClientToScreen(&inside);
  CRgn region;
  region.CreateRectRgnIndirect(&inside);
  DefWindowProc(WM_NCPAINT, reinterpret_cast<WPARAM>(HRGN(region)), 0);

  windowDC.ExcludeClipRect(&inner);
  CBufferDC dc(&windowDC);
  dc.FillSolidRect(&outer, FrameColor());
  outer.DeflateRect(1, 1);
  dc.FillSolidRect(&outer, GetSkin()->m_clrItemBg);
}

void CSkinListCtrl::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) {
  DWORD hidden = 0;
  switch (m_nHideScrollBars) {
    case SB_HORZ: hidden = WS_HSCROLL; break;
    case SB_VERT: hidden = WS_VSCROLL; break;
    case SB_BOTH: hidden = WS_HSCROLL | WS_VSCROLL; break;
    default: break;
  }
  if (GetStyle() & hidden) ModifyStyle(hidden, 0);
  CListCtrl::OnNcCalcSize(calcValidRects, params);
}

BOOL CSkinListCtrl::OnEraseBkgnd(CDC* target) {
  if (!IsSkinActive() || !IsReportView()) return CListCtrl::OnEraseBkgnd(target);
  CListCtrlSkin* skin = GetSkin();
  CBufferDC dc(target);
  CRect area;
  GetClientRect(&area);
  area.bottom += kEmptyAreaReach;
  // Tiles beyond what the buffer covers would all be cut away.
  int bottom = std::min<int>(area.bottom, dc.GetCoveredRect().bottom);
  dc.FillSolidRect(&area, skin->m_clrItemBg);
  if (!skin->m_imgItemBg.IsNull())
    TileSkinImage(&dc, &skin->m_imgItemBg, area.left + kEmptyAreaIndent, area.top, area.right, bottom);
  if (GetItemCount() <= GetCountPerPage()) FillEvenRowBands(&dc, CRect(area.left, area.top, area.right, bottom));
  return TRUE;
}

// Rows 1, 3, 5, ... of a page, whether or not an item is there, so that
// the stripes go on below the last item.
void CSkinListCtrl::FillEvenRowBands(CDC* dc, const CRect& area) {
  CListCtrlSkin* skin = GetSkin();
  int top = 0;
  if (auto header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))) {
    CRect rect;
    ::GetClientRect(header, &rect);
    top = rect.Height();
  }
  DWORD exStyle = GetExtendedStyle();
  if (exStyle & LVS_EX_GRIDLINES) top += 1;
  else if (exStyle & LVS_EX_FULLROWSELECT) top += 2;
  int height = int(m_nItemHeight);
  int rows = GetCountPerPage() + 1;
  for (int i = 1; i < rows; i += 2) {
    CRect band(area.left + kEmptyAreaIndent, i * height + top, area.left + kEmptyAreaIndent + area.Width(),
               (i + 1) * height + top);
    if (band.top >= area.bottom) break;
    if (skin->m_imgEvenItemBg.IsNull()) dc->FillSolidRect(&band, skin->m_clrEvenItemBg);
    else TileSkinImage(dc, &skin->m_imgEvenItemBg, band.left, band.top, area.right, band.bottom);
  }
}

// ---- Rows ------------------------------------------------------------------------------------

CRect CSkinListCtrl::CheckRect(const CRect& row, CImage* image) {
  if (!image || image->IsNull()) return CRect();
  int x = row.left;
  int y = (row.top + row.bottom) / 2 - image->GetHeight() / 2;
  return CRect(x, y, x + image->GetWidth(), y + image->GetHeight());
}

void CSkinListCtrl::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!IsSkinActive() || !dis) return;
  CRect row(dis->rcItem);
  if (row.IsRectEmpty()) return;
  int index = int(dis->itemID);
  CBufferDC dc(CDC::FromHandle(dis->hDC), &row);

  LVITEM item{};
  item.mask = LVIF_IMAGE | LVIF_STATE;
  item.iItem = index;
  item.stateMask = 0xFFFF;
  GetItem(&item);
  BOOL selected = (item.state & LVIS_SELECTED) != 0;
  BOOL highlighted = (selected && (HasFocus() || (GetStyle() & LVS_SHOWSELALWAYS))) || (item.state & LVIS_DROPHILITED);

  DrawRowBackground(&dc, row, index, highlighted);
  if (highlighted && HasFocus() && GetSkin()->m_bShowFocusRect) dc.DrawFocusRect(&row);
  int checkWidth = DrawCheckBox(&dc, row, index);
  LVCOLUMN column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
  for (int i = 0; GetColumn(i, &column); ++i) DrawColumn(&dc, row, index, i, column.fmt, checkWidth, highlighted);
}

void CSkinListCtrl::DrawRowBackground(CDC* dc, const CRect& row, int index, BOOL highlighted) {
  CListCtrlSkin* skin = GetSkin();
  bool even = index % 2 != 0;  // the second, fourth, ... row
  CImage& image = even ? skin->m_imgEvenItemBg : skin->m_imgItemBg;
  if (image.IsNull()) {
    dc->FillSolidRect(&row, even ? skin->m_clrEvenItemBg : skin->m_clrItemBg);
  } else {
    TileSkinImage(dc, &image, row.left, row.top, row.right, row.bottom);
    if (CImage& line = skin->m_imgItemLine; !line.IsNull()) {
      HDC source = line.GetDC();
      dc->SetStretchBltMode(COLORONCOLOR);
      ::StretchBlt(dc->GetSafeHdc(), row.left, row.bottom - line.GetHeight(), row.Width(), line.GetHeight(), source,
                   0, 0, line.GetWidth(), line.GetHeight(), SRCCOPY);
      line.ReleaseDC();
    }
  }
  if (!highlighted) return;
  // The highlight lies over the row's own look, which shows where its
  // image is keyed out.
  int border = skin->m_nItemBorder;
  CRect target(row), source(0, 0, skin->m_imgItem.GetWidth(), skin->m_imgItem.GetHeight());
  CRect margins(border, border, border, border);
  DrawNineGridTransparent(dc, &skin->m_imgItem, &target, &source, &margins, skin->m_clrTransparent);
}

int CSkinListCtrl::DrawCheckBox(CDC* dc, const CRect& row, int index) {
  if (!(GetExtendedStyle() & LVS_EX_CHECKBOXES)) return 0;
  CImage* image = CSkinManager::instance().GetImage(GetCheck(index) ? "CheckImg" : "UnCheckImg");
  CRect box = CheckRect(row, image);
  if (box.IsRectEmpty()) return 0;
  HDC source = image->GetDC();
  ::TransparentBlt(dc->GetSafeHdc(), box.left, box.top, box.Width(), box.Height(), source, 0, 0, box.Width(),
                   box.Height(), GetSkin()->m_clrTransparent);
  image->ReleaseDC();
  return box.Width();
}

void CSkinListCtrl::DrawColumn(CDC* dc, const CRect& row, int index, int column, int format, int checkWidth,
                               BOOL highlighted) {
  CListCtrlSkin* skin = GetSkin();
  CRect label;
  auto images = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL));
  int iconRight = 0;
  if (images) {
    int iconW = 0, iconH = 0;
    ImageList_GetIconSize(images, &iconW, &iconH);
    LVITEM item{};
    item.mask = LVIF_IMAGE | LVIF_STATE;
    item.iItem = index;
    item.iSubItem = column;
    item.stateMask = 0xFFFF;
    GetItem(&item);
    if (!GetSubItemRect(index, column, LVIR_LABEL, label)) return;
    // The first column's icon keeps clear of the check box from the row's
    // start, so it scrolls with the row.
    int x = column == 0 ? row.left + checkWidth + skin->m_nLeftMargin : label.left + skin->m_nLeftMargin + checkWidth;
    int y = label.top + (label.Height() - iconH) / 2;
    if (item.iImage == -1) iconW = 0;
    else ImageList_DrawEx(images, item.iImage, dc->GetSafeHdc(), x, y, iconW, iconH, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    iconRight = x + iconW;
  }

  auto own = m_mapSubItemColors.find(UINT(column));
  COLORREF color = own != m_mapSubItemColors.end() ? own->second : highlighted ? skin->m_clrHotText : skin->m_clrText;
  CFont* oldFont = dc->SelectObject(&skin->m_font);
  dc->SetTextColor(color);
  dc->SetBkMode(TRANSPARENT);

  char text[kTextBufferSize] = {};
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index;
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = kTextBufferSize;
  if (GetItem(&item) && GetSubItemRect(index, column, LVIR_LABEL, label)) {
    CRect rect(images ? iconRight + kTextGap : label.left + kTextGap, label.top, label.right, label.bottom);
    UINT align = DT_LEFT;
    if ((format & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT) {
      align = DT_RIGHT;
      rect.right -= kRightTextInset;
    } else if ((format & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER) {
      align = DT_CENTER;
    }
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align;
    // A line feed splits the text into an upper and a lower line.
    if (const char* feed = std::strchr(text, '\n')) {
      CRect upper(rect.left, rect.top, rect.right, rect.top + rect.Height() / 2);
      CRect lower(rect.left, upper.bottom, rect.right, rect.bottom);
      dc->DrawText(text, int(feed - text), &upper, flags);
      dc->DrawText(feed + 1, int(std::strlen(feed + 1)), &lower, flags);
    } else {
      dc->DrawText(text, int(std::strlen(text)), &rect, flags);
    }
  }
  dc->SelectObject(oldFont);
}

// ---- Mouse: check boxes, hover, fade and tips -----------------------------------------------

void CSkinListCtrl::OnLButtonDown(UINT flags, CPoint point) {
  CListCtrl::OnLButtonDown(flags, point);  // selects the row under the mouse
  if (!::IsWindow(m_hWnd) || !IsSkinActive() || !(GetExtendedStyle() & LVS_EX_CHECKBOXES)) return;
  int item = GetNextItem(-1, LVNI_SELECTED);
  if (item < 0) return;
  CRect bounds;
  GetItemRect(item, &bounds, LVIR_BOUNDS);
  CRect box = CheckRect(bounds, CSkinManager::instance().GetImage("UnCheckImg"));
  if (box.PtInRect(point)) SetCheck(item, !GetCheck(item));
  InvalidateRect(&box, TRUE);
}

void CSkinListCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (IsSkinActive() && !m_bTracking) {
    CSkinHoverFade::RequestLeaveNotice(this, kHoverTimeMs);
    m_bTracking = TRUE;
    m_fade.SetHover(this, TRUE, TRUE);
  }
  CListCtrl::OnMouseMove(flags, point);
}

void CSkinListCtrl::OnMouseLeave() {
  if (!IsSkinActive()) return CListCtrl::OnMouseLeave();
  m_bTracking = FALSE;
  m_fade.SetHover(this, FALSE, TRUE);
}

void CSkinListCtrl::OnTimer(UINT_PTR id) {
  if (!m_fade.OnTimer(this, id)) return CListCtrl::OnTimer(id);
  SendMessage(WM_NCPAINT, 1);  // the fade changes the frame alone
}

void CSkinListCtrl::EnableTip(BOOL enable) {
  if (!enable || m_tooltip.GetSafeHwnd()) return;
  if (m_tooltip.Create(this, 0)) m_tooltip.Activate(TRUE);
}

void CSkinListCtrl::OnMouseHover(UINT, CPoint point) {
  if (!m_tooltip.GetSafeHwnd()) {
    EnableTip(TRUE);
    if (!m_tooltip.GetSafeHwnd()) return;
    m_tooltip.SetDelayTime(TTDT_AUTOMATIC, int(kHoverTimeMs));
    m_tooltip.AddTool(this, "");
  }
  // The next mouse move asks for another hover, at the next place it rests.
  m_bTracking = FALSE;

  LVHITTESTINFO hit{};
  hit.pt = point;
  SubItemHitTest(&hit);
  CString text = hit.iItem >= 0 ? GetItemText(hit.iItem, hit.iSubItem) : CString();
  if (!(hit.flags & LVHT_ONITEMLABEL)) return;
  if (auto own = reinterpret_cast<HWND>(SendMessage(LVM_GETTOOLTIPS))) CWnd::FromHandle(own)->EnableToolTips(FALSE);

  CClientDC dc(this);
  CFont* font = IsSkinActive() ? &GetSkin()->m_font : GetFont();
  CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
  CSize extent = dc.GetTextExtent(text);
  if (oldFont) dc.SelectObject(oldFont);
  CRect label;
  GetSubItemRect(hit.iItem, hit.iSubItem, LVIR_LABEL, label);
  // Only a label that does not fit shows its text as a tip.
  m_tooltip.UpdateTipText(extent.cx >= label.Width() ? text.GetString() : "", this);
}

BOOL CSkinListCtrl::PreTranslateMessage(MSG* msg) {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(msg);
  return CListCtrl::PreTranslateMessage(msg);
}

// ---- Thumb dragging -------------------------------------------------------------------------------

LRESULT CSkinListCtrl::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  if ((message == WM_VSCROLL || message == WM_HSCROLL) && ScrollToThumb(message, wp)) return 0;
  return CListCtrl::WindowProc(message, wp, lp);
}

BOOL CSkinListCtrl::ScrollToThumb(UINT message, WPARAM wp) {
  UINT code = LOWORD(wp);
  if ((code != SB_THUMBTRACK && code != SB_THUMBPOSITION) || !IsSkinActive()) return FALSE;
  bool vertical = message == WM_VSCROLL;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  GetScrollInfo(vertical ? SB_VERT : SB_HORZ, &info, SIF_ALL);
  int64_t range = int64_t(info.nMax) + 1;
  if (range <= 0) return FALSE;
  CRect client;
  GetClientRect(&client);
  int64_t size = vertical ? client.Height() : client.Width();
  // The whole extent in pixels, of which the page is the visible part.
  int64_t extent = info.nPage ? size * range / int64_t(info.nPage) : size;
  int64_t delta = (int64_t(HIWORD(wp)) - info.nPos) * extent / range;
  // Only the dragged axis moves.
  Scroll(vertical ? CSize(0, int(delta)) : CSize(int(delta), 0));
  return TRUE;
}
