// Menu themes, one per draw mode. A theme names the three CSkinMenu member
// functions that measure, paint and title an owner-drawn item, and does the
// frame work on popup-menu windows that the menu hook subclassed (even
// modes): it strips the window's own border, draws a flat one, fills the
// background and, when the system's menu drop shadow is off, paints a soft
// shadow at the right and bottom from a copy of the screen taken before the
// menu showed.
//
// Frame geometry of a border theme ("shadow" = the system's drop shadow):
//   client rectangle   left/top +2, right -5 and bottom -6 (shadow off), -2/-2 (on)
//   window size        +2 each way (shadow off), -2 (on); one pixel higher up,
//                      and kept on the screen when it was placed there
//   frame rectangle    window inset 2 left/top, 7 right/bottom (off), 3 (on)
//   frame              (0, 0, w - 4, h - 4) with a 4-pixel shadow (off), (0, 0, w, h) (on);
//                      the bands inside it reach the frame line
#pragma once
#include "Paneline/skin_menu_drawing.h"
#include "platform/mfc/afxwin.h"

class CSkinMenu;

using pItemMeasureFkt = void (CSkinMenu::*)(LPMEASUREITEMSTRUCT, BOOL);
using pItemDrawFkt = void (CSkinMenu::*)(LPDRAWITEMSTRUCT, BOOL);

class CMenuTheme {
 public:
  CMenuTheme(UINT mode, pItemMeasureFkt measure, pItemDrawFkt draw, pItemDrawFkt title, BOOL border);
  virtual ~CMenuTheme();

  virtual BOOL OnSubclass(HWND hwnd);
  virtual BOOL OnUnsubclass(HWND hwnd);
  virtual BOOL HasBorder() { return m_bBorder; }
  virtual BOOL DrawMenuFrame(HWND hwnd, HDC windowDC, BOOL borderOnly);
  virtual BOOL EraseMenuBkgnd(HWND hwnd, HDC dc);
  virtual BOOL CalcMenuClientRect(HWND hwnd, LPRECT rect);
  virtual BOOL AdjustMenuWindowPos(HWND hwnd, LPWINDOWPOS pos);
  virtual BOOL GetFrameRect(HWND hwnd, LPRECT rect);

  UINT m_dwThemeId;
  BOOL m_bBorder;
  pItemMeasureFkt m_pMeasureItem;
  pItemDrawFkt m_pDrawItem;
  pItemDrawFkt m_pDrawTitle;
  CSize m_BorderSize{2, 2};

 protected:
  // The frame line round the popup, and the rectangle just inside it
  // (window coordinates).
  static RECT OuterFrameRect(HWND hwnd);
  static RECT InnerFrameRect(HWND hwnd);
  // Fills the bands between `outer` and the client area (window coordinates).
  void FillFrameBands(HWND hwnd, HDC dc, const RECT& outer, COLORREF color);
  // Moves a menu that was placed on the screen back onto it after it grew.
  static void KeepOnScreen(const RECT& before, LPWINDOWPOS pos);
  // The soft shadow at the right and bottom, from the screen copy.
  void DrawMenuShadow(HWND hwnd, HDC dc);
  // Covers the popup's border where it touches its open menu-bar item.
  void DrawMenuBarJunction(HWND hwnd, HDC dc);
};

class CMenuThemeXP : public CMenuTheme {
 public:
  using CMenuTheme::CMenuTheme;
  ~CMenuThemeXP() override;
  BOOL DrawMenuFrame(HWND hwnd, HDC windowDC, BOOL borderOnly) override;
  BOOL EraseMenuBkgnd(HWND hwnd, HDC dc) override;
};

// The theme registry, searched in registration order.
BOOL RegisterMenuTheme(CMenuTheme* theme);
CMenuTheme* FindMenuTheme(UINT mode);
// Takes the theme of `mode` out of the registry and hands it to the caller.
CMenuTheme* UnregisterMenuTheme(UINT mode);

// A brush for menu bars: kind 8 is a horizontal gradient from the colour to
// a lighter shade as a pattern, any other kind a solid brush.
class CMenuBarBrush : public CBrush {
 public:
  CMenuBarBrush(int kind, COLORREF color);
  int m_nKind;
  COLORREF m_crColor;
};
