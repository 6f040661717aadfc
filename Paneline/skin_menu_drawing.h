// Small drawing helpers shared by the skinned menus, their themes and the
// menu icons: per-channel colour arithmetic (every menu style derives its
// shades from it), a two-colour gradient, an off-screen DC that paints one
// menu item without flicker, probes of the system, and the "Error" box the
// menu code shows for a failed system call.
//
// Colours are COLORREFs (red in the low byte). Channel arithmetic rounds as
// MulDiv does (halves away from zero) and every result channel is kept in
// 0..255: Mix70 of two full channels would otherwise reach 256 and spill
// into the next channel.
#pragma once
#include "platform/mfc/afxwin.h"

class CMenu;

// An off-screen copy of `rect` of `target`, drawn in the target's
// coordinates and copied back (SRCCOPY) when it goes, unless cancelled.
class CSkinMemDC : public CDC {
 public:
  CSkinMemDC(const RECT* rect, HDC target);
  ~CSkinMemDC() override;
  CSkinMemDC(const CSkinMemDC&) = delete;
  CSkinMemDC& operator=(const CSkinMemDC&) = delete;

  // The drawing is dropped: the target stays as it was.
  void DoCancel() { m_bCancel = TRUE; }

 private:
  RECT m_rect;
  CBitmap* m_pOldBitmap = nullptr;
  CBitmap m_bitmap;
  BOOL m_bCancel = FALSE;
  HDC m_hTarget = nullptr;
};

COLORREF DarkenColor(long amount, COLORREF color);
COLORREF LightenColor(long amount, COLORREF color);
COLORREF MixColor86(COLORREF first, COLORREF second);
COLORREF MixColor70(COLORREF first, COLORREF second);
COLORREF ShadeColorBlue(COLORREF color);
COLORREF GrayColor(COLORREF color);
COLORREF AddToColor(long amount, COLORREF color);
BOOL IsLightColor(COLORREF color);

// The selection colour of the XP menu styles.
COLORREF GetXpHighlightColor();

// Fills `rect` from `start` to `end`, left to right when `horizontal`, else
// top to bottom. Without the system gradient (or with useNearest on a
// device of 256 colours or fewer) it paints 2-pixel strips.
void DrawGradient(CDC* dc, RECT* rect, COLORREF start, COLORREF end, BOOL horizontal, BOOL useNearest);

// Colours of the screen; more than 256 counts as 64000. Read once.
int GetScreenColorCount();
// 0 (3.x) … 7 (XP or later); see skin_menu_drawing.cpp.
UINT GetWindowsVersionClass();
BOOL IsDropShadowOn();
// Shows the system's text for the last error in a box captioned "Error";
// nothing when the last error is 0.
void ShowLastErrorBox();

// Process-wide values of the menu code. The version class is stored at
// library load, the high-contrast flag and the gradient entry by the menu
// hook; the colour count fills on first use. Tests may set them.
using GradientFillFn = BOOL (*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
extern int g_nMenuScreenColors;  // 0 until GetScreenColorCount runs
extern UINT g_nMenuVersionClass;
extern BOOL g_bMenuHighContrast;
extern GradientFillFn g_pfnMenuGradientFill;  // null: stepped gradients

// The menu-bar brush of the current draw mode (modes 2, 3, 8, 9), or null.
// Brushes are made once per kind and colour and live until unload.
HBRUSH GetMenuBarBrush();
// Gives `menu` that brush as its background when it is a skinned menu.
void ApplyMenuBarBackground(HMENU menu);
// Repaints one owner-drawn item of an open menu through WM_DRAWITEM.
BOOL RedrawMenuItem(CWnd* menuWindow, CMenu* menu, int position, UINT state);
