// The popup-menu hook. When the library loads, a static CSkinMenuHook probes
// the system, registers the ten menu themes, makes draw mode 2 active and
// hooks the window procedures of the loading thread (WH_CALLWNDPROC). Every
// popup-menu window ("#32768") that thread creates is then subclassed and
// framed by the active theme; the record of each such window is a
// CMenuWindowInfo. A window whose "OldMenuProc" property someone else set is
// left alone.
#pragma once
#include "Paneline/menu_theme.h"

// Flags of a record.
constexpr UINT kMenuWindowSized = 0x1;      // subclassed on MN_SIZEWINDOW, not at creation
constexpr UINT kMenuWindowRestyled = 0x2;  // the theme changed the window's styles
constexpr UINT kMenuWindowPrinting = 0x8;  // a WM_PRINT is being served

class CMenuWindowInfo {
 public:
  CMenuWindowInfo(HWND hwnd, UINT flags);
  ~CMenuWindowInfo();
  CMenuWindowInfo(const CMenuWindowInfo&) = delete;
  CMenuWindowInfo& operator=(const CMenuWindowInfo&) = delete;

  // Themed: every popup while CSkinMenu::m_bNewMenuBorderAllMenu, else only
  // CSkinMenu popups.
  BOOL AttachMenu(HMENU menu);

  DWORD m_dwStyle;
  DWORD m_dwExStyle;
  CPoint m_Point{0, 0};
  UINT m_dwFlags;
  BOOL m_bFramePainted = FALSE;
  HMENU m_hMenu = nullptr;
  CBitmap m_Screen;  // the screen under the window, 10 pixels wider and higher
  BOOL m_bThemed = TRUE;
};

class CSkinMenuHook {
 public:
  CSkinMenuHook();
  ~CSkinMenuHook();
  CSkinMenuHook(const CSkinMenuHook&) = delete;
  CSkinMenuHook& operator=(const CSkinMenuHook&) = delete;

  static LRESULT CALLBACK MenuHookProc(int code, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static BOOL SubclassMenuWindow(HWND hwnd, BOOL sized);
  static void UnsubclassMenuWindow(HWND hwnd);
  static CMenuWindowInfo* FindMenuWindowInfo(HWND hwnd);
  // Copies the screen under the window once; returns its record.
  static CMenuWindowInfo* CaptureMenuBackground(HWND hwnd);

  // The menu the next subclassed popup window shows (CSkinMenu::OnInitMenuPopup).
  static HMENU m_hPendingMenu;
  static HHOOK m_hHook;
};

// Where the cursor was at the last key press in a menu, or when a disabled
// item was last asked to draw selected (GetMessagePos form).
extern DWORD g_dwMenuLastCursorPos;
// The visual-styles query, or null.
extern BOOL (*g_pfnMenuIsThemeActive)();
