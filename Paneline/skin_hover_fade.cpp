/*
 * Keeps one control's hover flag and fade alpha and moves the alpha with that control's timer. A
 * change of hover starts the timer, and each tick moves the alpha 40 towards 255 or 0, stopping at
 * either end; 0 to 255 takes seven ticks: 40, 80, …, 240, then 255.
 */
#include "Paneline/skin_hover_fade.h"

#include <algorithm>

BOOL CSkinHoverFade::TrackMouse(CWnd* wnd, CPoint point, BOOL allowFade) {
  CRect client;
  wnd->GetClientRect(&client);
  BOOL hover = client.PtInRect(point);
  BOOL changed = SetHover(wnd, hover, allowFade);
  if (hover) RequestLeaveNotice(wnd);
  return changed;
}

BOOL CSkinHoverFade::SetHover(CWnd* wnd, BOOL hover, BOOL allowFade) {
  // Negating both sides compares any nonzero BOOL as TRUE.
  if (!hover == !m_bHover) return FALSE;
  m_bHover = hover;
  if (m_nTimer == -1 && allowFade) {
    UINT_PTR id = wnd->SetTimer(kTimerId, kPeriodMs);
    // If SetTimer fails, m_nTimer stays -1, so the next change of hover tries again.
    if (id) m_nTimer = int(id);
  }
  return TRUE;
}

BOOL CSkinHoverFade::OnTimer(CWnd* wnd, UINT_PTR id) {
  if (id != kTimerId) return FALSE;
  m_nAlpha = m_bHover ? std::min(m_nAlpha + kStep, 255) : std::max(m_nAlpha - kStep, 0);
  // The final tick still returns TRUE, so the control repaints the end state.
  if (m_nAlpha == 0 || m_nAlpha == 255) {
    wnd->KillTimer(kTimerId);
    m_nTimer = -1;
  }
  return TRUE;
}

void CSkinHoverFade::Reset() {
  m_bHover = FALSE;
  m_nAlpha = 0;
}

void CSkinHoverFade::RequestLeaveNotice(CWnd* wnd, DWORD hoverTimeMs) {
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof tme;
  tme.dwFlags = TME_LEAVE | (hoverTimeMs ? TME_HOVER : 0);
  tme.hwndTrack = wnd->GetSafeHwnd();
  tme.dwHoverTime = hoverTimeMs;
  TrackMouseEvent(&tme);
}
