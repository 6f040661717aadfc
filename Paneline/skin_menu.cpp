#include "Paneline/skin_menu.h"

#include "Paneline/menu_theme.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_menu_hook.h"

IMPLEMENT_DYNAMIC(CSkinMenu, CMenu)

BOOL CSkinMenu::m_bEnableXpBlending = TRUE;
BOOL CSkinMenu::m_bNewMenuBorderAllMenu = TRUE;
BOOL CSkinMenu::m_bSelectDisable = TRUE;
DWORD CSkinMenu::m_dwLastActiveItem = 0;
CMenuTheme* CSkinMenu::m_pActMenuDrawing = nullptr;
CTypedPtrList<CPtrList, CSkinMenuIcons*>* CSkinMenu::m_pSharedMenuIcons = nullptr;

CSkinMenu::CSkinMenu(HMENU parent)
    : m_crTextColor(::GetSysColor(COLOR_WINDOWTEXT)), m_pSkinManager(&CSkinManager::instance()), m_hParentMenu(parent) {
  SetMenuDrawMode(8);
}

CSkinMenu::~CSkinMenu() = default;

// ---- Settings ------------------------------------------------------------------------------------

UINT CSkinMenu::SetMenuDrawMode(UINT mode) {
  CMenuTheme* theme = FindMenuTheme(mode);
  if (!theme) return UINT(-1);
  CMenuTheme* previous = m_pActMenuDrawing;
  m_pActMenuDrawing = theme;
  return previous ? previous->m_dwThemeId : UINT(-1);
}

UINT CSkinMenu::GetMenuDrawMode() { return m_pActMenuDrawing ? m_pActMenuDrawing->m_dwThemeId : UINT(-1); }

BOOL CSkinMenu::SetNewMenuBorderAllMenu(BOOL all) {
  BOOL old = m_bNewMenuBorderAllMenu;
  m_bNewMenuBorderAllMenu = all;
  return old;
}

BOOL CSkinMenu::SetPopup(BOOL popup) {
  BOOL old = m_bIsPopupMenu;
  m_bIsPopupMenu = popup;
  return old;
}

BOOL CSkinMenu::IsNewShell() { return g_nMenuVersionClass >= 2; }

// ---- Colours -------------------------------------------------------------------------------------

namespace {

BOOL menu_brush_color(HMENU menu, COLORREF* out) {
  if (!menu) return FALSE;
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_BACKGROUND;
  if (!::GetMenuInfo(menu, &info) || !info.hbrBack) return FALSE;
  LOGBRUSH lb{};
  if (!::GetObjectA(info.hbrBack, sizeof lb, &lb)) return FALSE;
  *out = lb.lbColor;
  return TRUE;
}

BOOL flat_menus_on() {
  BOOL flat = FALSE;
  ::SystemParametersInfoA(SPI_GETFLATMENU, 0, &flat, 0);
  return flat;
}

}  // namespace

COLORREF CSkinMenu::GetMenuColor(HMENU menu) {
  COLORREF c;
  if (menu_brush_color(menu, &c)) return c;
  if (g_nMenuVersionClass == 7 && flat_menus_on()) return ::GetSysColor(COLOR_MENUBAR);
  return ::GetSysColor(COLOR_MENU);
}

COLORREF CSkinMenu::GetMenuBarColor(HMENU menu) {
  COLORREF c;
  if (menu_brush_color(menu, &c)) return c;
  if (g_nMenuVersionClass == 7 && (flat_menus_on() || (g_pfnMenuIsThemeActive && g_pfnMenuIsThemeActive())))
    return ::GetSysColor(COLOR_MENUBAR);
  return ::GetSysColor(COLOR_MENU);
}

COLORREF CSkinMenu::GetMenuBarColorXP() {
  if (g_nMenuVersionClass == 2 || g_nMenuVersionClass == 5) return ::GetSysColor(COLOR_MENU);
  return ::GetSysColor(COLOR_BTNFACE);
}

COLORREF CSkinMenu::GetMenuBarColor2003() {
  if (g_nMenuVersionClass == 2 || g_nMenuVersionClass == 5) return ::GetSysColor(COLOR_MENU);
  COLORREF c = MixColor70(DarkenColor(10, ::GetSysColor(COLOR_WINDOW)), ::GetSysColor(COLOR_ACTIVECAPTION));
  HDC screen = ::GetDC(nullptr);
  c = ::GetNearestColor(screen, c);
  ::ReleaseDC(nullptr, screen);
  // Three blends that look poor on the classic schemes get hand-picked shades.
  switch (c) {
    case 0xF0C5AC: return 0xF5C2A3;
    case 0xE6E6E6: return 0xE5D7D7;
    case 0xCCDCD6: return 0xAADADA;
    default: return c;
  }
}

// ---- Popups --------------------------------------------------------------------------------------

BOOL CSkinMenu::OnUnInitPopupMenu() {
  auto* parent = DYNAMIC_DOWNCAST(CSkinMenu, CMenu::FromHandlePermanent(m_hParentMenu));
  if (!parent) return FALSE;
  --parent->m_nOpenPopups;
  if (parent->m_bIsPopupMenu) return FALSE;
  parent->m_nOpenPopups = 0;
  if (!parent->m_LastActiveMenuRect.IsRectEmpty() && ::IsWindow(m_hOwnerWnd)) {
    CRect r = parent->m_LastActiveMenuRect;
    r.right += 10;
    r.bottom += 10;
    ::ScreenToClient(m_hOwnerWnd, reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(m_hOwnerWnd, reinterpret_cast<POINT*>(&r.right));
    ::RedrawWindow(m_hOwnerWnd, &r, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
  return TRUE;
}
