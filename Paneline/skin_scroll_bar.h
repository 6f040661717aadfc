// A scroll bar drawn entirely from one tile bitmap. It keeps its own copy of
// the scroll information (answering the scroll-information messages from
// it), hit-tests and tracks the mouse itself and tells its parent what the
// user does with the standard WM_VSCROLL / WM_HSCROLL codes.
//
// The bitmap is a grid of square tiles of side w = width / 9:
//   column 0..3  vertical bar: up arrow, down arrow, thumb, track
//   column 4..7  horizontal bar: left arrow, right arrow, thumb, track
//   column 8     the corner piece a scroll frame draws between two bars
// and the rows are the states: 0 normal, 1 hot, 2 pressed. The thumb tile's
// first and last 7 pixels along the bar are end caps; the rest of the thumb
// and the track tile are repeated. The bar never owns the bitmap.
#pragma once
#include <cstdint>

#include "platform/mfc/afxwin.h"

class CSkinScrollBar : public CScrollBar {
  DECLARE_DYNAMIC(CSkinScrollBar)

 public:
  enum { kStateNormal = 0, kStateHot = 1, kStatePressed = 2 };
  // Timer ids: the start delay before a held zone repeats, and the repeat.
  enum { kStartDelayTimer = 200, kRepeatTimer = 100 };
  static constexpr UINT kStartDelayMs = 500;
  static constexpr UINT kRepeatMs = 100;
  static constexpr UINT kNoZone = UINT(-1);
  // Thumb end caps and the shortest thumb.
  static constexpr int kThumbCap = 7;
  static constexpr int kMinThumb = 2 * kThumbCap;

  CSkinScrollBar();
  ~CSkinScrollBar() override;

  // The bitmap stays the caller's. The bar takes the tile's thickness.
  void SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const { return m_hBmp; }
  int GetTileSize() const { return m_nWidth; }
  BOOL IsVertical() const;
  BOOL IsDragging() const { return m_bDrag; }

  // The zone (SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN) at
  // a client point.
  UINT HitTest(CPoint point) const;
  // A zone's client rectangle; an unknown zone gives the SB_LINEDOWN one.
  RECT GetRect(UINT zone) const;
  // The source tile of a zone in a state.
  RECT GetImageRect(UINT zone, int state = kStateNormal) const;

  // Repeats `src` over `dest` from its top-left, cutting the last row and
  // column to fit; or one stretched copy.
  static void TileBlt(CDC *dest, RECT *destRect, CDC *src, RECT *srcRect, BOOL stretch);
  // The thumb: both end caps unscaled, the middle repeated between them.
  void DrawThumb(CDC *dest, RECT *destRect, CDC *src, RECT *srcRect) const;
  void DrawArrow(UINT zone, int state);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnMouseLeave();
  afx_msg void VScroll(UINT code, UINT pos);
  afx_msg void HScroll(UINT code, UINT pos);
  DECLARE_MESSAGE_MAP()

 private:
  struct Geometry {
    int track = 0;      // T: the length between the arrows
    int64_t span = 0;   // S: the number of positions past the first
    int thumb = 0;      // L
    int freeTrack = 0;  // F = T - L
    int arrow = 0;      // A
  };
  // `forDrawing` hides the thumb when one page covers the whole range;
  // hit testing keeps a centred thumb zone there.
  Geometry Measure(BOOL forDrawing) const;
  int ThumbOffset(const Geometry &g) const;
  int Along(CPoint point) const { return IsVertical() ? point.y : point.x; }
  RECT ZoneRect(int start, int end) const;

  void StoreScrollInfo(const SCROLLINFO &info);
  void ReadScrollInfo(SCROLLINFO *info) const;
  void Notify(UINT code, int pos = 0);
  void PressZone(UINT zone);
  void Reposition(UINT code, UINT pos);
  // Draws one zone straight on the window: an arrow, the thumb or a track part.
  void DrawZone(UINT zone, int state);
  void DrawZone(CDC *dc, UINT zone, int state);
  void DrawZoneAt(CDC *dc, UINT zone, int state, RECT dest);
  void DrawBothArrows(int state);

  HBITMAP m_hBmp = nullptr;
  int m_nWidth = 0;
  int m_nLength = 0;
  SCROLLINFO m_si{};
  BOOL m_bDrag = FALSE;
  CPoint m_ptDrag;
  int m_nDragPos = 0;
  UINT m_uClicked = kNoZone;
  BOOL m_bRepeating = FALSE;
  UINT m_uHot = kNoZone;
  BOOL m_bPaused = FALSE;
  BOOL m_bTrackLeave = FALSE;
  BOOL m_bButtonDown = FALSE;
};
