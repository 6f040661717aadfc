/*
 * Implements a self-drawn scroll bar that works from its own copy of SCROLLINFO. WindowProc
 * answers SBM_SETSCROLLINFO and SBM_GETSCROLLINFO through StoreScrollInfo and ReadScrollInfo, so
 * the native control never holds the values. Measure and ThumbOffset turn m_si into zone lengths,
 * and GetRect, HitTest and GetImageRect map zones to client and tile rectangles. The mouse
 * handlers track pressed, hot and dragged zones, redraw single zones straight on the window and
 * report to the parent through Notify. A held zone uses a start-delay timer, then a repeat timer.
 * Reflected scroll messages reach Reposition, which moves the position and stores it through
 * SetScrollInfo.
 */
#include "Paneline/skin_scroll_bar.h"

#include <algorithm>

namespace {

// Tile columns of a vertical bar; a horizontal bar's are 4 further on.
int TileColumn(UINT zone) {
  // Example: the thumb uses column 2 on a vertical bar and column 6 on a horizontal one; both page
  // zones share the track column.
  switch (zone) {
    case SB_LINEDOWN:
      return 1;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
      return 3;
    case SB_THUMBTRACK:
      return 2;
    default:
      return 0;  // SB_LINEUP and anything unknown
  }
}

SCROLLINFO InfoFor(UINT mask) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = mask;
  return si;
}

bool IsArrow(UINT zone) { return zone == SB_LINEUP || zone == SB_LINEDOWN; }

// The bitmap selected into a memory DC for as long as a drawing takes.
class TileSource {
 public:
  // The memory DC matches the destination; a GDI bitmap can be selected into only one DC at a
  // time, so the destructor selects the old object back.
  TileSource(CDC *dest, HBITMAP bitmap) {
    dc_.CreateCompatibleDC(dest);
    old_ = dc_.SelectObject(HGDIOBJ(bitmap));
  }
  ~TileSource() { dc_.SelectObject(old_); }
  CDC *dc() { return &dc_; }

 private:
  CDC dc_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

IMPLEMENT_DYNAMIC(CSkinScrollBar, CScrollBar)

BEGIN_MESSAGE_MAP(CSkinScrollBar, CScrollBar)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_TIMER()
  ON_WM_MOUSELEAVE()
  ON_WM_VSCROLL_REFLECT()
  ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

CSkinScrollBar::CSkinScrollBar() {
  // A track position of -1 means no drag; ThumbOffset then uses nPos.
  m_si.cbSize = sizeof m_si;
  m_si.nTrackPos = -1;
}

CSkinScrollBar::~CSkinScrollBar() = default;

BOOL CSkinScrollBar::IsVertical() const { return (GetStyle() & SBS_VERT) != 0; }

void CSkinScrollBar::SetBitmap(HBITMAP bitmap) {
  m_hBmp = bitmap;
  BITMAP bm{};
  // The tile side is a ninth of the bitmap width, e.g. 153 pixels gives 17; a null bitmap or a
  // failed GetObject leaves the old side.
  if (bitmap && ::GetObject(bitmap, sizeof bm, &bm)) m_nWidth = bm.bmWidth / 9;
  if (!GetSafeHwnd()) return;
  if (bitmap) {
    CRect rc;
    GetWindowRect(&rc);
    // SetWindowPos needs parent client coordinates; a bar without a parent keeps screen
    // coordinates.
    if (CWnd *parent = GetParent()) parent->ScreenToClient(&rc);
    // Only the thickness changes to the tile side; the length along the bar stays.
    if (IsVertical())
      rc.right = rc.left + m_nWidth;
    else
      rc.bottom = rc.top + m_nWidth;
    SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Invalidate();
}

// Positions count from nMin; the thumb offset is proportional to the
// position past it. Wide intermediates: ranges may span the whole int.
CSkinScrollBar::Geometry CSkinScrollBar::Measure(BOOL forDrawing) const {
  // Example: length 200, tile 17, range 0..99, page 10: track 166, span 90, thumb 10*166/100 = 16,
  // within 14..166, so free track 150 and arrows 17.
  Geometry g;
  g.track = std::max(0, m_nLength - 2 * m_nWidth);
  int64_t range = int64_t(m_si.nMax) - m_si.nMin + 1;
  g.span = range > 0 ? std::max<int64_t>(0, range - int64_t(m_si.nPage)) : 0;
  int64_t thumb = range > 0 ? int64_t(m_si.nPage) * g.track / range : 0;
  // Below kMinThumb there is no room for both caps, so the thumb vanishes; this also keeps the
  // clamp's lower bound at or below its upper one.
  g.thumb = g.track < kMinThumb ? 0 : int(std::clamp<int64_t>(thumb, kMinThumb, g.track));
  if (forDrawing && g.span == 0) g.thumb = 0;
  g.freeTrack = g.track - g.thumb;
  // When the bar is no longer than two tiles, the arrows split it; e.g. length 30 gives two
  // 15-pixel arrows.
  g.arrow = g.track == 0 ? m_nLength / 2 : m_nWidth;
  return g;
}

int CSkinScrollBar::ThumbOffset(const Geometry &g) const {
  // With no positions to move through, the thumb zone is centred in the track.
  if (g.span == 0) return g.freeTrack / 2;
  int pos = m_si.nTrackPos == -1 ? m_si.nPos : m_si.nTrackPos;
  int64_t past = std::clamp<int64_t>(int64_t(pos) - m_si.nMin, 0, g.span);
  // Continuing the example, pos 45 gives 45*150/90 = 75, so the thumb starts at 17 + 75 = 92.
  return int(past * g.freeTrack / g.span);
}

RECT CSkinScrollBar::ZoneRect(int start, int end) const {
  if (IsVertical()) return RECT{0, start, m_nWidth, end};
  return RECT{start, 0, end, m_nWidth};
}

RECT CSkinScrollBar::GetRect(UINT zone) const {
  Geometry g = Measure(TRUE);
  int thumbStart = g.arrow + ThumbOffset(g);
  switch (zone) {
    case SB_LINEUP:
      return ZoneRect(0, g.arrow);
    case SB_PAGEUP:
      return ZoneRect(g.arrow, thumbStart);
    case SB_THUMBTRACK:
      return ZoneRect(thumbStart, thumbStart + g.thumb);
    case SB_PAGEDOWN:
      // In the example, page-down runs from 108 to 183 and the down arrow from 183 to 200.
      return ZoneRect(thumbStart + g.thumb, m_nLength - g.arrow);
    default:
      return ZoneRect(m_nLength - g.arrow, m_nLength);
  }
}

UINT CSkinScrollBar::HitTest(CPoint point) const {
  // Measuring for hit testing keeps a thumb zone even when a single page hides the drawn thumb, so
  // a press there still starts a drag.
  Geometry g = Measure(FALSE);
  int at = Along(point);
  // Under capture, points before the bar count as the up arrow and points past its end fall
  // through to the down arrow.
  if (at < 0) return SB_LINEUP;
  int thumbStart = g.arrow + ThumbOffset(g);
  if (at < g.arrow) return SB_LINEUP;
  if (at < thumbStart) return SB_PAGEUP;
  if (at < thumbStart + g.thumb) return SB_THUMBTRACK;
  if (at < m_nLength - g.arrow) return SB_PAGEDOWN;
  return SB_LINEDOWN;
}

RECT CSkinScrollBar::GetImageRect(UINT zone, int state) const {
  int column = TileColumn(zone) + (IsVertical() ? 0 : 4);
  // Example: a pressed horizontal track with a 17-pixel tile is column 7, row 2, giving
  // (119,34,136,51).
  return RECT{column * m_nWidth, state * m_nWidth, (column + 1) * m_nWidth, (state + 1) * m_nWidth};
}

void CSkinScrollBar::TileBlt(CDC *dest, RECT *destRect, CDC *src, RECT *srcRect, BOOL stretch) {
  int sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
  int dw = destRect->right - destRect->left, dh = destRect->bottom - destRect->top;
  // An empty source would make the loops below step by zero and never end.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  if (stretch) {
    // COLORONCOLOR drops pixels when shrinking, without blending.
    dest->SetStretchBltMode(COLORONCOLOR);
    dest->StretchBlt(destRect->left, destRect->top, dw, dh, src, srcRect->left, srcRect->top, sw, sh, SRCCOPY);
    return;
  }
  // Example: 40 pixels of destination with a 17-pixel tile are filled with pieces of 17, 17 and 6.
  for (int y = destRect->top; y < destRect->bottom; y += sh)
    for (int x = destRect->left; x < destRect->right; x += sw)
      dest->BitBlt(x, y, std::min(sw, int(destRect->right) - x), std::min(sh, int(destRect->bottom) - y), src,
                   srcRect->left, srcRect->top, SRCCOPY);
}

void CSkinScrollBar::DrawThumb(CDC *dest, RECT *destRect, CDC *src, RECT *srcRect) const {
  CRect d(destRect), s(srcRect);
  if (d.IsRectEmpty()) return;
  // Measure gives a thumb of 0 or at least kMinThumb, so the two caps never overlap; e.g. a thumb
  // over 92..108 has caps 92..99 and 101..108, and source pixels 7..10 repeat between them.
  CRect dHead = d, dTail = d, dMid = d, sHead = s, sTail = s, sMid = s;
  if (IsVertical()) {
    dHead.bottom = d.top + kThumbCap, dTail.top = d.bottom - kThumbCap;
    sHead.bottom = s.top + kThumbCap, sTail.top = s.bottom - kThumbCap;
    dMid.top = dHead.bottom, dMid.bottom = dTail.top, sMid.top = sHead.bottom, sMid.bottom = sTail.top;
  } else {
    dHead.right = d.left + kThumbCap, dTail.left = d.right - kThumbCap;
    sHead.right = s.left + kThumbCap, sTail.left = s.right - kThumbCap;
    dMid.left = dHead.right, dMid.right = dTail.left, sMid.left = sHead.right, sMid.right = sTail.left;
  }
  dest->BitBlt(dHead.left, dHead.top, dHead.Width(), dHead.Height(), src, sHead.left, sHead.top, SRCCOPY);
  dest->BitBlt(dTail.left, dTail.top, dTail.Width(), dTail.Height(), src, sTail.left, sTail.top, SRCCOPY);
  TileBlt(dest, &dMid, src, &sMid, FALSE);
}

void CSkinScrollBar::DrawZoneAt(CDC *dc, UINT zone, int state, RECT dest) {
  if (!m_hBmp) return;
  // The bitmap is selected only for the length of this drawing.
  TileSource source(dc, m_hBmp);
  RECT tile = GetImageRect(zone, state);
  if (zone == SB_THUMBTRACK) {
    DrawThumb(dc, &dest, source.dc(), &tile);
    return;
  }
  // An arrow squeezed by a short bar is stretched; tracks repeat.
  BOOL stretch = IsArrow(zone) && (dest.right - dest.left != m_nWidth || dest.bottom - dest.top != m_nWidth);
  TileBlt(dc, &dest, source.dc(), &tile, stretch);
}

// Draws on the given DC at the zone's current rectangle.
void CSkinScrollBar::DrawZone(CDC *dc, UINT zone, int state) { DrawZoneAt(dc, zone, state, GetRect(zone)); }

void CSkinScrollBar::DrawZone(UINT zone, int state) {
  if (!m_hBmp || !GetSafeHwnd()) return;
  CClientDC dc(this);
  DrawZone(&dc, zone, state);
}

void CSkinScrollBar::DrawArrow(UINT zone, int state) { DrawZone(zone, state); }

void CSkinScrollBar::DrawBothArrows(int state) {
  DrawArrow(SB_LINEUP, state);
  DrawArrow(SB_LINEDOWN, state);
}

void CSkinScrollBar::OnPaint() {
  CPaintDC dc(this);
  if (!m_hBmp) return;
  // Every zone is painted in its normal state; the mouse handlers redraw the hot and pressed looks
  // later.
  DrawZone(&dc, SB_LINEUP, kStateNormal);
  DrawZone(&dc, SB_LINEDOWN, kStateNormal);
  DrawZone(&dc, SB_THUMBTRACK, kStateNormal);
  DrawZone(&dc, SB_PAGEUP, kStateNormal);
  DrawZone(&dc, SB_PAGEDOWN, kStateNormal);
}

void CSkinScrollBar::StoreScrollInfo(const SCROLLINFO &info) {
  // Only the fields named in the mask are copied, and the position is stored unclamped.
  if (info.fMask & SIF_RANGE) m_si.nMin = info.nMin, m_si.nMax = info.nMax;
  if (info.fMask & SIF_PAGE) m_si.nPage = info.nPage;
  if (info.fMask & SIF_POS) m_si.nPos = info.nPos;
  // A page larger than the range (or any page of an empty range) would make
  // the span negative: keep it within the range.
  int64_t range = std::max<int64_t>(0, int64_t(m_si.nMax) - m_si.nMin + 1);
  // Example: range 0..4 with page 10 keeps page 5; a range with nMax below nMin keeps page 0.
  m_si.nPage = UINT(std::min<int64_t>(m_si.nPage, range));
}

void CSkinScrollBar::ReadScrollInfo(SCROLLINFO *info) const {
  if (info->fMask & SIF_PAGE) info->nPage = m_si.nPage;
  if (info->fMask & SIF_POS) info->nPos = m_si.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = m_si.nTrackPos;
  if (info->fMask & SIF_RANGE) info->nMin = m_si.nMin, info->nMax = m_si.nMax;
}

LRESULT CSkinScrollBar::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case SBM_SETSCROLLINFO:
      // wp is the redraw flag; only the track parts and the thumb move with the values, so the
      // arrows are left alone.
      StoreScrollInfo(*reinterpret_cast<const SCROLLINFO *>(lp));
      if (wp && m_hBmp) {
        DrawZone(SB_PAGEUP, kStateNormal);
        DrawZone(SB_THUMBTRACK, m_bDrag ? kStatePressed : kStateNormal);
        DrawZone(SB_PAGEDOWN, kStateNormal);
      }
      return 1;
    case SBM_GETSCROLLINFO:
      ReadScrollInfo(reinterpret_cast<SCROLLINFO *>(lp));
      return 1;
    case WM_LBUTTONDBLCLK:
      // A double click that arrives while the button is held is swallowed; otherwise it reaches
      // OnLButtonDblClk.
      if (m_bButtonDown) return 1;
      break;
    default:
      break;
  }
  return CScrollBar::WindowProc(message, wp, lp);
}

void CSkinScrollBar::OnSize(UINT type, int cx, int cy) {
  CScrollBar::OnSize(type, cx, cy);
  // The length along the bar comes from the new size.
  m_nLength = IsVertical() ? cy : cx;
  // A neutral state until the owner sets the real values.
  SCROLLINFO si = InfoFor(SIF_ALL);
  // Each resize stores range 0..100, page 10 and pos 5 again, so the owner's values have to be set
  // after sizing.
  si.nMax = 100, si.nPage = 10, si.nPos = 5;
  SetScrollInfo(&si, TRUE);
}

void CSkinScrollBar::Notify(UINT code, int pos) {
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  ::SendMessage(parent, IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), LPARAM(m_hWnd));
}

// What pressing a zone other than the thumb does, with or without the
// button-down state.
void CSkinScrollBar::PressZone(UINT zone) {
  m_uClicked = zone;
  Notify(zone);
  // The first step happens at once; OnTimer repeats it only after the start delay.
  SetTimer(kStartDelayTimer, kStartDelayMs, nullptr);
  m_bPaused = FALSE;
  if (IsArrow(zone)) DrawArrow(zone, kStatePressed);
}

void CSkinScrollBar::OnLButtonDown(UINT, CPoint point) {
  m_bButtonDown = TRUE;
  // Capture keeps moves and the release coming while the pointer is off the bar.
  SetCapture();
  UINT zone = HitTest(point);
  if (zone != SB_THUMBTRACK) {
    PressZone(zone);
    return;
  }
  m_bDrag = TRUE;
  m_ptDrag = point;
  // Drag moves are measured from this point and this position.
  m_si.nTrackPos = m_nDragPos = m_si.nPos;
  DrawZone(SB_THUMBTRACK, kStatePressed);
  DrawBothArrows(kStateNormal);
}

void CSkinScrollBar::OnLButtonDblClk(UINT, CPoint point) {
  UINT zone = HitTest(point);
  // Outside the thumb, the second click of a double click counts as another press.
  if (zone != SB_THUMBTRACK) PressZone(zone);
}

void CSkinScrollBar::OnRButtonDown(UINT flags, CPoint point) {
  // The context menu belongs to the window the bar decorates.
  CWnd *parent = GetParent();
  CWnd *owner = parent ? parent->GetParent() : nullptr;
  if (!owner) return;
  LPARAM at = MAKELPARAM(point.x, point.y);
  owner->SendMessage(WM_RBUTTONDOWN, flags, at);
  // A down and up pair makes the receiver see a whole right click.
  owner->SendMessage(WM_RBUTTONUP, flags, at);
}

void CSkinScrollBar::OnTimer(UINT_PTR id) {
  if (id == kStartDelayTimer) {
    // The first tick switches to the repeat timer and also steps once, falling through to the
    // switch below.
    m_bRepeating = TRUE;
    KillTimer(kStartDelayTimer);
    SetTimer(kRepeatTimer, kRepeatMs, nullptr);
  } else if (id != kRepeatTimer) {
    return;
  }
  // While paused, the timer keeps running, so stepping resumes when the pointer comes back.
  if (m_bPaused) return;
  switch (m_uClicked) {
    case SB_LINEUP:
      if (m_si.nPos == m_si.nMin)
        KillTimer(kRepeatTimer);
      else
        Notify(SB_LINEUP);
      break;
    case SB_LINEDOWN:
      if (m_si.nPos == m_si.nMax)
        KillTimer(kRepeatTimer);
      else
        Notify(SB_LINEDOWN);
      break;
    case SB_PAGEUP:
    case SB_PAGEDOWN: {
      CPoint cursor;
      ::GetCursorPos(&cursor);
      ScreenToClient(&cursor);
      // Page repeats stop once the moving thumb reaches the pointer.
      if (CRect(GetRect(SB_THUMBTRACK)).PtInRect(cursor))
        KillTimer(kRepeatTimer);  // the thumb has reached the pointer
      else
        Notify(m_uClicked);
      break;
    }
    default:
      KillTimer(kRepeatTimer);
      break;
  }
}

void CSkinScrollBar::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bTrackLeave && flags != UINT(-1)) {
    // TrackMouseEvent asks for one WM_MOUSELEAVE; OnMouseLeave clears the flag so the next move
    // asks again. Moves with flags UINT(-1) do not ask.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 1};
    m_bTrackLeave = ::TrackMouseEvent(&track);
  }
  if (m_bDrag) {
    // The track may be shorter than the arrows here: no lower bound.
    Geometry g = Measure(FALSE);
    int track = m_nLength - 2 * m_nWidth;
    int thumb = track < kMinThumb ? 0 : g.thumb;
    int64_t freeTrack = track - thumb;
    int64_t moved = Along(point) - Along(m_ptDrag);
    // Example: span 90, free track 150, and a 30-pixel move gives 90*30/150 = 18 positions past
    // the drag's start position.
    int64_t pos = m_nDragPos + (freeTrack == 0 ? 0 : g.span * moved / freeTrack);
    // The result is kept between nMin and the last position a page allows.
    pos = std::clamp<int64_t>(pos, m_si.nMin, m_si.nMin + g.span);
    // An unchanged position causes no redraw and no notification.
    if (pos == m_si.nTrackPos) return;
    m_si.nTrackPos = int(pos);
    DrawZone(SB_THUMBTRACK, kStatePressed);
    Notify(SB_THUMBTRACK, m_si.nTrackPos);
    return;
  }
  if (m_uClicked == kNoZone) {
    UINT zone = HitTest(point);
    if (zone == m_uHot) return;
    // Only the thumb and the arrows have hot tiles, so the track parts are not redrawn on hover.
    if (m_uHot == SB_THUMBTRACK || IsArrow(m_uHot)) DrawZone(m_uHot, kStateNormal);
    if (zone == SB_THUMBTRACK || IsArrow(zone)) DrawZone(zone, kStateHot);
    m_uHot = zone;
    return;
  }
  m_uClicked = HitTest(point);
  // The held zone follows the pointer; it pauses when the point is outside that zone's drawn
  // rectangle, as when it has left the bar.
  m_bPaused = !CRect(GetRect(m_uClicked)).PtInRect(point);
  if (IsArrow(m_uClicked)) {
    DrawArrow(m_uClicked, m_bPaused ? kStateNormal : m_bButtonDown ? kStatePressed : kStateHot);
    DrawZone(SB_THUMBTRACK, kStateNormal);
  } else {
    BOOL onThumb = CRect(GetRect(SB_THUMBTRACK)).PtInRect(point);
    DrawZone(SB_THUMBTRACK, onThumb ? kStateHot : kStateNormal);
    DrawBothArrows(kStateNormal);
  }
}

void CSkinScrollBar::OnLButtonUp(UINT, CPoint point) {
  m_bButtonDown = FALSE;
  ReleaseCapture();
  if (m_bDrag) {
    m_bDrag = FALSE;
    // The final position goes out before the track position is cleared.
    Notify(SB_THUMBPOSITION, m_si.nTrackPos);
    if (m_si.nTrackPos != m_si.nPos && m_hBmp) {
      // Cover where the thumb was dragged to with the track.
      CClientDC dc(this);
      // GetRect still uses the track position here, so the track tile covers the thumb where it
      // was dragged to.
      DrawZoneAt(&dc, SB_PAGEUP, kStateNormal, GetRect(SB_THUMBTRACK));
    }
    m_si.nTrackPos = -1;
    BOOL onThumb = CRect(GetRect(SB_THUMBTRACK)).PtInRect(point);
    DrawZone(SB_THUMBTRACK, onThumb ? kStateHot : kStateNormal);
    return;
  }
  if (m_uClicked == kNoZone) return;
  // At this point exactly one of the two timers is running.
  if (m_bRepeating) {
    KillTimer(kRepeatTimer);
    m_bRepeating = FALSE;
  } else {
    KillTimer(kStartDelayTimer);
  }
  if (IsArrow(m_uClicked)) DrawArrow(m_uClicked, kStateHot);
  m_uClicked = kNoZone;
}

void CSkinScrollBar::OnMouseLeave() {
  m_bTrackLeave = FALSE;
  if (IsArrow(m_uClicked))
    DrawArrow(m_uClicked, kStateNormal);
  else
    DrawZone(SB_THUMBTRACK, kStateNormal);
  DrawBothArrows(kStateNormal);
  // Hover ends, but a held zone only pauses until the pointer comes back.
  if (m_uClicked == kNoZone)
    m_uHot = kNoZone;
  else
    m_bPaused = TRUE;
}

void CSkinScrollBar::Reposition(UINT code, UINT pos) {
  SCROLLINFO si = InfoFor(SIF_ALL);
  // The values come back through SBM_GETSCROLLINFO, which is answered from m_si.
  GetScrollInfo(&si, SIF_ALL);
  int64_t next = si.nPos;
  switch (code) {
    case SB_LINEUP:
      next -= 1;
      break;
    case SB_LINEDOWN:
      next += 1;
      break;
    case SB_PAGEUP:
      next -= si.nPage;
      break;
    case SB_PAGEDOWN:
      next += si.nPage;
      break;
    case SB_THUMBTRACK:
      // SB_THUMBTRACK takes the given position; SB_THUMBPOSITION and any other code leave it.
      next = int(pos);
      break;
    default:
      break;
  }
  int64_t span = std::max<int64_t>(0, int64_t(si.nMax) - si.nMin + 1 - int64_t(si.nPage));
  // Example: range 0..99 with page 10 gives span 90, so a page down from 85 stops at 90.
  next = std::max<int64_t>(std::min<int64_t>(next, si.nMin + span), si.nMin);
  SCROLLINFO set = InfoFor(SIF_POS);
  set.nPos = int(next);
  // The value is stored through WindowProc, which redraws the track parts and the thumb.
  SetScrollInfo(&set, TRUE);
}

void CSkinScrollBar::VScroll(UINT code, UINT pos) { Reposition(code, pos); }
void CSkinScrollBar::HScroll(UINT code, UINT pos) { Reposition(code, pos); }
