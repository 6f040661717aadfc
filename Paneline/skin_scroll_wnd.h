// Gives any window with standard scroll bars (a list, an edit, a tree)
// skinned ones without changing its code. A frame takes the window's place;
// the window moves into a clipping child ("LIMIT") that cuts its own bars
// off; two CSkinScrollBars sit where those bars were; the window is
// subclassed so that the frame learns when its scroll state or non-client
// layout changes, and the bars' requests are forwarded to it.
//
// The frame lives on the heap and goes with its target: when the target is
// destroyed, it is handed back to its old parent at the frame's place and
// the frame destroys and deletes itself. The bitmap stays the caller's.
#pragma once
#include "Paneline/skin_scroll_bar.h"
#include "platform/mfc/afxwin.h"

class CSkinScrollWnd : public CWnd {
  DECLARE_DYNAMIC(CSkinScrollWnd)

 public:
  enum { kHorzBarId = 100, kVertBarId = 101, kLimitId = 200 };
  // Posted by the target's non-client layout: lay out the clip window.
  static constexpr UINT kDestMove = WM_USER + 100;
  static constexpr UINT kSyncTimer = 100;
  static constexpr UINT kSyncMs = 500;
  enum ECorner { CORNER_NONE = 0, CORNER_LEFT = 1, CORNER_RIGHT = 2 };

  CSkinScrollWnd();
  ~CSkinScrollWnd() override;

  // Puts the frame in the target's place. FALSE, with the target as it was,
  // when a window cannot be made.
  BOOL SkinWindow(CWnd* target, HBITMAP bitmap);
  // A new frame round `target`, or NULL when that fails.
  static CSkinScrollWnd* SkinScrollBar(CWnd* target, HBITMAP bitmap);
  // Swaps the bitmap both bars draw from; the old one stays its owner's.
  LRESULT SetScrollBarSkin(HBITMAP bitmap);
  // Hands the target back and destroys its frame; nothing when not skinned.
  static BOOL UnskinWindowScroll(CWnd* target);
  // The frame round a window, or NULL.
  static CSkinScrollWnd* FromTarget(HWND target);

  CSkinScrollBar& HorzBar() { return m_sbHorz; }
  CSkinScrollBar& VertBar() { return m_sbVert; }
  CWnd& LimitWnd() { return m_wndLimit; }
  int GetCorner() const { return m_nAngleType; }
  int GetScrollWidth() const { return m_nScrollWid; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnDestMove(WPARAM vertical, LPARAM leftScrollBar);
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  static LRESULT CALLBACK ScrollTargetWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  BOOL CreateParts(CWnd* parent, const CRect& frame, DWORD style, DWORD exStyle, UINT id);
  // Gives the target its own procedure and user data back.
  void ReleaseTarget();
  void OnTargetEraseBkgnd();
  void OnTargetNcCalcSize(NCCALCSIZE_PARAMS* params);
  void Forward(UINT message, UINT code, UINT pos, CSkinScrollBar& bar);
  // Copies the target's scroll state into a bar when they differ.
  void Mirror(CSkinScrollBar& bar, int which);
  CWnd* Target() { return m_wndLimit.GetSafeHwnd() ? m_wndLimit.GetWindow(GW_CHILD) : nullptr; }

  int m_nScrollWid = 16;
  CSkinScrollBar m_sbHorz;
  CSkinScrollBar m_sbVert;
  CWnd m_wndLimit;
  HBITMAP m_hBmpScroll = nullptr;
  BOOL m_bOp = FALSE;
  int m_nAngleType = CORNER_NONE;
  WNDPROC m_funOldProc = nullptr;
  HWND m_hTarget = nullptr;
  LONG_PTR m_oldUserData = 0;
  // Set once skinned: from then on the frame goes with its window.
  BOOL m_bDeleteWithWindow = FALSE;
};

// The same as CSkinScrollWnd::SkinScrollBar.
CSkinScrollWnd* SkinWindowScroll(CWnd* target, HBITMAP bitmap);
