// CSkinMenu: an owner-drawn menu. How its items are measured and painted is
// decided by the active menu theme (menu_theme.h), which names one of the
// item styles; the process-wide settings here (draw mode, border on every
// popup menu, menu colours) are also what the popup-menu hook consults for
// menus the library did not build.
#pragma once
#include "Paneline/skin_menu_drawing.h"
#include "platform/mfc/afxwin.h"

class CMenuTheme;
class CSkinManager;
class CSkinMenuIcons;

class CSkinMenu : public CMenu {
  DECLARE_DYNAMIC(CSkinMenu)

 public:
  explicit CSkinMenu(HMENU parent = nullptr);
  ~CSkinMenu() override;

  // The theme registered for `mode` becomes active; -1 when there is none
  // (nothing changes) or none was active before, else the previous mode.
  static UINT SetMenuDrawMode(UINT mode);
  static UINT GetMenuDrawMode();
  static BOOL SetNewMenuBorderAllMenu(BOOL all);
  static BOOL GetNewMenuBorderAllMenu() { return m_bNewMenuBorderAllMenu; }

  // The menu's background brush colour, else the system's menu colour.
  static COLORREF GetMenuColor(HMENU menu = nullptr);
  static COLORREF GetMenuBarColor(HMENU menu = nullptr);
  static COLORREF GetMenuBarColorXP();
  static COLORREF GetMenuBarColor2003();

  HMENU GetParent() const { return m_hParentMenu; }
  BOOL IsPopup() const { return m_bIsPopupMenu; }
  BOOL SetPopup(BOOL popup);
  const CRect& GetLastActiveMenuRect() const { return m_LastActiveMenuRect; }

  // Called by the menu hook when the popup window showing this menu goes.
  virtual BOOL OnUnInitPopupMenu();

  static BOOL m_bEnableXpBlending;
  static BOOL m_bNewMenuBorderAllMenu;
  static BOOL m_bSelectDisable;
  static DWORD m_dwLastActiveItem;
  static CMenuTheme* m_pActMenuDrawing;
  // Every icon set made by any CSkinMenu; made on first use.
  static CTypedPtrList<CPtrList, CSkinMenuIcons*>* m_pSharedMenuIcons;

 protected:
  static BOOL IsNewShell();

  COLORREF m_crTextColor;
  COLORREF m_crSelectColor = RGB(50, 127, 205);
  COLORREF m_crSelectFrameColor = RGB(55, 49, 51);
  COLORREF m_crMixedBackground = 0;
  BOOL m_bFilterMixedBackground = FALSE;
  COLORREF m_crMenuBarColor = 0;
  CSkinManager* m_pSkinManager;
  HWND m_hOwnerWnd = nullptr;
  HMENU m_hParentMenu;
  BOOL m_bIsPopupMenu = TRUE;
  CRect m_LastActiveMenuRect;
  int m_nOpenPopups = 0;
};
