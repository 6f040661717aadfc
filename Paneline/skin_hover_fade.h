// The hover fade of the skinned controls: when the mouse comes onto a
// control its hot look fades in over a few timer ticks, and out again when
// the mouse leaves. One timer (id 10000, every 30 ms) moves the fade by 40
// of 255 per tick and stops at either end; a change of direction while it
// runs reuses the running timer.
#pragma once
#include "platform/mfc/afxwin.h"

class CSkinHoverFade {
 public:
  static constexpr UINT_PTR kTimerId = 10000;
  static constexpr UINT kPeriodMs = 30;
  static constexpr int kStep = 40;

  BOOL IsHover() const { return m_bHover; }
  // 0 = the normal look, 255 = the hot look, between = the hot look blended.
  int GetAlpha() const { return m_nAlpha; }
  BOOL IsFading() const { return m_nTimer != -1; }

  // Hover from whether `point` (client coordinates) lies in the control;
  // while hovering, a leave notice is asked for. See SetHover.
  BOOL TrackMouse(CWnd* wnd, CPoint point, BOOL allowFade);
  // Stores the hover state. On a change, starts the fade timer on `wnd`
  // when none runs and the control allows a fade now. TRUE on a change.
  BOOL SetHover(CWnd* wnd, BOOL hover, BOOL allowFade);
  // A WM_TIMER of the control: TRUE when it was the fade's tick, after
  // which the control redraws; FALSE for the control's other timers.
  BOOL OnTimer(CWnd* wnd, UINT_PTR id);
  // Back to the normal look without hover; a running timer runs on.
  void Reset();

  // Asks for WM_MOUSELEAVE, and with a hover time also WM_MOUSEHOVER.
  static void RequestLeaveNotice(CWnd* wnd, DWORD hoverTimeMs = 0);

 private:
  BOOL m_bHover = FALSE;
  int m_nTimer = -1;
  int m_nAlpha = 0;
};
