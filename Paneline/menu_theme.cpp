/*
 * Themes popup menu windows. It keeps a registry of CMenuTheme objects keyed by theme id. Each
 * theme has hooks that restyle a menu window when it is subclassed, shrink its client area, resize
 * its window and keep it on screen, and paint its frame, its background and, when the system drop
 * shadow is off, a hand-drawn shadow. Frame painting first calls
 * CSkinMenuHook::CaptureMenuBackground, and DrawMenuShadow blends its pixels from the bitmap kept
 * in the window's m_Screen. CMenuThemeXP adds a light inner frame, a side stripe and the joint to
 * the menu bar; CMenuBarBrush builds a menu bar brush.
 */
#include "Paneline/menu_theme.h"

#include <algorithm>

#include "Paneline/skin_menu.h"
#include "Paneline/skin_menu_hook.h"

namespace {

// Created on the first registration and deleted when the last theme is unregistered, so null means
// no themes.
CPtrList* g_pMenuThemes = nullptr;

struct WindowGeometry {
  int w = 0, h = 0;
  RECT client{};  // window coordinates
};

// Returns the window's size and its client rect in window coordinates: the client origin's screen
// position minus the window's top-left. For example, a window at (100,100) whose client origin is
// at (102,103) gets a client rect starting at (2,3).
WindowGeometry geometry_of(HWND hwnd) {
  WindowGeometry g;
  RECT wr;
  ::GetWindowRect(hwnd, &wr);
  g.w = wr.right - wr.left;
  g.h = wr.bottom - wr.top;
  ::GetClientRect(hwnd, &g.client);
  POINT o{0, 0};
  ::ClientToScreen(hwnd, &o);
  ::OffsetRect(&g.client, o.x - wr.left, o.y - wr.top);
  return g;
}

// A one-pixel frame in a single colour: Draw3dRect with the same colour for both edges.
void frame(HDC dc, const RECT& r, COLORREF color) {
  CDC::FromHandle(dc)->Draw3dRect(&r, color, color);
}

}  // namespace

// ---- Registry ------------------------------------------------------------------------------------

BOOL RegisterMenuTheme(CMenuTheme* theme) {
  // Duplicates are refused by pointer only. Two different themes with the same id can both be
  // added, and FindMenuTheme then returns the earlier one.
  if (!g_pMenuThemes) g_pMenuThemes = new CPtrList(10);
  if (g_pMenuThemes->Find(theme)) return FALSE;
  g_pMenuThemes->AddTail(theme);
  return TRUE;
}

// Walks the list from the head; returns null when nothing is registered or no theme has that id.
CMenuTheme* FindMenuTheme(UINT mode) {
  if (!g_pMenuThemes) return nullptr;
  for (POSITION pos = g_pMenuThemes->GetHeadPosition(); pos;) {
    auto* theme = static_cast<CMenuTheme*>(g_pMenuThemes->GetNext(pos));
    if (theme->m_dwThemeId == mode) return theme;
  }
  return nullptr;
}

CMenuTheme* UnregisterMenuTheme(UINT mode) {
  if (!g_pMenuThemes) return nullptr;
  for (POSITION pos = g_pMenuThemes->GetHeadPosition(); pos;) {
    // The position is saved before GetNext moves past it, because RemoveAt needs the found item's
    // own position.
    POSITION at = pos;
    auto* theme = static_cast<CMenuTheme*>(g_pMenuThemes->GetNext(pos));
    if (theme->m_dwThemeId != mode) continue;
    g_pMenuThemes->RemoveAt(at);
    // The list itself is deleted once it is empty, restoring the null that means no themes. The
    // theme is handed back to the caller, not deleted.
    if (g_pMenuThemes->IsEmpty()) {
      delete g_pMenuThemes;
      g_pMenuThemes = nullptr;
    }
    return theme;
  }
  return nullptr;
}

// ---- CMenuTheme ----------------------------------------------------------------------------------

CMenuTheme::CMenuTheme(UINT mode, pItemMeasureFkt measure, pItemDrawFkt draw, pItemDrawFkt title, BOOL border)
    : m_dwThemeId(mode), m_bBorder(border), m_pMeasureItem(measure), m_pDrawItem(draw), m_pDrawTitle(title) {}

CMenuTheme::~CMenuTheme() = default;

// Acts only on a themed menu window whose theme has a border. It flags the window as restyled and
// strips the border styles, starting from the styles kept in the info, so that OnUnsubclass can
// put those exact styles back.
BOOL CMenuTheme::OnSubclass(HWND hwnd) {
  CMenuWindowInfo* info = CSkinMenuHook::FindMenuWindowInfo(hwnd);
  if (!info || !info->m_bThemed || !HasBorder()) return FALSE;
  info->m_dwFlags |= kMenuWindowRestyled;
  ::SetWindowLongA(hwnd, GWL_STYLE, LONG(info->m_dwStyle & ~DWORD(WS_BORDER)));
  ::SetWindowLongA(hwnd, GWL_EXSTYLE, LONG(info->m_dwExStyle & ~DWORD(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE)));
  return TRUE;
}

BOOL CMenuTheme::OnUnsubclass(HWND hwnd) {
  CMenuWindowInfo* info = CSkinMenuHook::FindMenuWindowInfo(hwnd);
  if (!info) return TRUE;
  // The skinned menu is told its popup is closing before the window's styles are restored.
  if (auto* menu = DYNAMIC_DOWNCAST(CSkinMenu, CMenu::FromHandlePermanent(info->m_hMenu))) menu->OnUnInitPopupMenu();
  if (info->m_dwFlags & kMenuWindowRestyled) {
    // Only a window flagged by OnSubclass gets its styles back; WS_VISIBLE is added when the sized
    // flag is set.
    DWORD style = info->m_dwStyle | ((info->m_dwFlags & kMenuWindowSized) ? WS_VISIBLE : 0);
    ::SetLastError(0);
    if (!::SetWindowLongA(hwnd, GWL_STYLE, LONG(style))) ShowLastErrorBox();
    if (!::SetWindowLongA(hwnd, GWL_EXSTYLE, LONG(info->m_dwExStyle))) ShowLastErrorBox();
  }
  return TRUE;
}

// Moves the client area in by the border size at left and top. At right and bottom it moves in 2
// with a system drop shadow, or 5 and 6 when DrawMenuShadow paints its own four-pixel shadow.
// Returns FALSE even after changing the rect.
BOOL CMenuTheme::CalcMenuClientRect(HWND, LPRECT rect) {
  if (!HasBorder()) return FALSE;
  BOOL shadow = IsDropShadowOn();
  rect->left += m_BorderSize.cx;
  rect->top += m_BorderSize.cy;
  rect->right -= shadow ? 2 : 5;
  rect->bottom -= shadow ? 2 : 6;
  return FALSE;
}

// Without a system shadow the window grows by 2 in each direction; with one it shrinks by 2. It
// also moves up a pixel, so 200x300 becomes 202x302 with no system shadow. The rect from before
// the change goes to KeepOnScreen.
BOOL CMenuTheme::AdjustMenuWindowPos(HWND, LPWINDOWPOS pos) {
  if (!HasBorder()) return FALSE;
  RECT before{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
  int grow = IsDropShadowOn() ? -2 : 2;
  pos->cx += grow;
  pos->cy += grow;
  pos->y -= 1;
  KeepOnScreen(before, pos);
  return TRUE;
}

void CMenuTheme::KeepOnScreen(const RECT& before, LPWINDOWPOS pos) {
  // Nothing is clamped unless the call both moves and sizes the window.
  if (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) return;
  RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  // A menu placed on the screen stays there once it grew; one placed
  // partly off it (on purpose) is left where it was put.
  RECT inside;
  if (!::IntersectRect(&inside, &before, &screen) || !::EqualRect(&inside, &before)) return;
  // Clamps the window into the screen, and the left or top edge wins when the window is larger
  // than the screen. For example, on a screen 1024 wide, x 900 with cx 202 becomes x 822.
  pos->x = std::max(screen.left, std::min(pos->x, int(screen.right) - pos->cx));
  pos->y = std::max(screen.top, std::min(pos->y, int(screen.bottom) - pos->cy));
}

// With a border, the window rect is inset by 2 at left and top, and at right and bottom by 3 with
// a system shadow or 7 without one.
BOOL CMenuTheme::GetFrameRect(HWND hwnd, LPRECT rect) {
  if (!::GetWindowRect(hwnd, rect)) return FALSE;
  if (HasBorder()) {
    int far = IsDropShadowOn() ? 3 : 7;
    rect->left += 2;
    rect->top += 2;
    rect->right -= far;
    rect->bottom -= far;
  }
  return TRUE;
}

// Fills the client rect in the system menu colour; with a border the rect reaches 2 pixels further
// left and stops 1 pixel short on the right.
BOOL CMenuTheme::EraseMenuBkgnd(HWND hwnd, HDC dc) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  if (HasBorder()) {
    r.left -= 2;
    r.right -= 1;
  }
  CDC::FromHandle(dc)->FillSolidRect(&r, ::GetSysColor(COLOR_MENU));
  return TRUE;
}

// Fills the four strips between `outer` and the client rect (top, bottom, left and right) in one
// colour and skips any that are empty. The right strip starts one pixel inside the client's right
// edge.
void CMenuTheme::FillFrameBands(HWND hwnd, HDC dc, const RECT& outer, COLORREF color) {
  RECT c = geometry_of(hwnd).client;
  CDC* cdc = CDC::FromHandle(dc);
  RECT bands[4] = {{outer.left, outer.top, outer.right, c.top},
                   {outer.left, c.bottom, outer.right, outer.bottom},
                   {outer.left, c.top, c.left, c.bottom},
                   {c.right - 1, c.top, outer.right, c.bottom}};
  for (const RECT& b : bands)
    if (b.right > b.left && b.bottom > b.top) cdc->FillSolidRect(&b, color);
}

// Without a system shadow the frame stops 4 pixels short of the right and bottom edges, which
// leaves the four columns and rows that DrawMenuShadow paints.
RECT CMenuTheme::OuterFrameRect(HWND hwnd) {
  WindowGeometry g = geometry_of(hwnd);
  return IsDropShadowOn() ? RECT{0, 0, g.w, g.h} : RECT{0, 0, g.w - 4, g.h - 4};
}

RECT CMenuTheme::InnerFrameRect(HWND hwnd) {
  RECT r = OuterFrameRect(hwnd);
  ::InflateRect(&r, -1, -1);
  return r;
}

// The background is captured before the border check, so this happens for borderless themes too.
// The frame is then drawn in the highlight colour, or in button text colour under high contrast,
// and the drawn shadow is added only when neither the system shadow nor high contrast is on.
BOOL CMenuTheme::DrawMenuFrame(HWND hwnd, HDC dc, BOOL borderOnly) {
  CSkinMenuHook::CaptureMenuBackground(hwnd);
  if (!HasBorder()) return FALSE;
  BOOL shadow = IsDropShadowOn();
  // The bands reach the frame line, so no pixel between client and frame
  // is left to nobody.
  if (!borderOnly) FillFrameBands(hwnd, dc, InnerFrameRect(hwnd), CSkinMenu::GetMenuColor(nullptr));
  COLORREF pen = ::GetSysColor(g_bMenuHighContrast ? COLOR_BTNTEXT : COLOR_HIGHLIGHT);
  frame(dc, OuterFrameRect(hwnd), pen);
  if (!shadow && !g_bMenuHighContrast) DrawMenuShadow(hwnd, dc);
  return TRUE;
}

// Paints a four-pixel shadow down the right edge and along the bottom from the saved background,
// read through a memory DC. Above 256 colours each pixel is darkened by an amount that ramps in
// and out; at 256 colours or fewer a solid button-shadow colour is used instead.
void CMenuTheme::DrawMenuShadow(HWND hwnd, HDC dc) {
  if (IsDropShadowOn()) return;
  CMenuWindowInfo* info = CSkinMenuHook::FindMenuWindowInfo(hwnd);
  if (!info || !info->m_Screen.m_hObject) return;
  WindowGeometry g = geometry_of(hwnd);
  int w = g.w, h = g.h;
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, info->m_Screen.m_hObject);
  auto under = [&](int x, int y) { return ::GetPixel(mem, x, y); };
  if (GetScreenColorCount() > 256) {
    for (int i = 1; i <= 4; ++i) {
      int x = w - i;
      for (int y = 0; y < h; ++y) {
        COLORREF p = under(x, y);
        // For column i (1 to 4 from the right edge), rows 0 to 3 keep the saved pixel and rows 4
        // to 7 darken by 6*i*(y-3). The middle rows take 30*i, and the last four rows ramp down
        // with h-y. For example, i = 2 and y = 5 give DarkenColor(24).
        if (y >= 4 && y <= 7) p = DarkenColor(6 * i * (y - 3), p);
        else if (y >= 8 && y <= h - 5) p = DarkenColor(30 * i, p);
        else if (y >= h - 4) p = DarkenColor(6 * i * (h - y), p);
        ::SetPixelV(dc, x, y, p);
      }
    }
    for (int r = 1; r <= 4; ++r) {
      int y = h - r;
      for (int x = 0; x <= w - 5; ++x) {
        COLORREF p = under(x, y);
        // Bottom row r (1 to 4 up from the edge) runs only to x = w-5, which leaves the corner to
        // the column loop. Columns 0 to 3 keep the saved pixel, 4 to 7 ramp by 6*(x-3)*r, and the
        // rest take 30*r.
        if (x >= 4 && x <= 7) p = DarkenColor(6 * (x - 3) * r, p);
        else if (x >= 8) p = DarkenColor(30 * r, p);
        ::SetPixelV(dc, x, y, p);
      }
    }
  } else {
    COLORREF shade = ::GetSysColor(COLOR_BTNSHADOW);
    for (int x = w - 4; x < w; ++x)
      for (int y = 0; y < h; ++y) {
        // Only the two inner columns get the shade, from row 4 to row h-3; the outer two columns
        // and both ends show the saved pixels.
        bool dark = x < w - 2 && y >= 4 && y <= h - 3;
        ::SetPixelV(dc, x, y, dark ? shade : under(x, y));
      }
    for (int y = h - 4; y < h; ++y)
      for (int x = 0; x < w - 4; ++x) {
        bool dark = y < h - 2 && x >= 4 && x <= w - 5;
        ::SetPixelV(dc, x, y, dark ? shade : under(x, y));
      }
  }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

// Fills the overlap between this popup and the menu-bar item rect of its parent. This is done only
// when the parent skinned menu is not itself a popup. The overlap is trimmed by a pixel on its
// longer side and moved into window coordinates.
void CMenuTheme::DrawMenuBarJunction(HWND hwnd, HDC dc) {
  CMenuWindowInfo* info = CSkinMenuHook::FindMenuWindowInfo(hwnd);
  if (!info) return;
  auto* menu = DYNAMIC_DOWNCAST(CSkinMenu, CMenu::FromHandlePermanent(info->m_hMenu));
  if (!menu) return;
  auto* parent = DYNAMIC_DOWNCAST(CSkinMenu, CMenu::FromHandlePermanent(menu->GetParent()));
  if (!parent || parent->IsPopup()) return;
  WindowGeometry g = geometry_of(hwnd);
  // m_Point and the parent's last active menu rect are used in the same coordinates; subtracting
  // m_Point later turns the overlap into window coordinates.
  CRect window(info->m_Point, CSize(g.w, g.h));
  CRect junction;
  if (!junction.IntersectRect(&window, &parent->GetLastActiveMenuRect())) return;
  if (junction.Width() > junction.Height()) junction.right -= 1;
  else junction.bottom -= 1;
  junction.OffsetRect(-info->m_Point.x, -info->m_Point.y);
  // The fill is button face at 256 colours or fewer, otherwise MixColor86 of the menu bar colour
  // and the window colour.
  COLORREF color = GetScreenColorCount() <= 256 ? ::GetSysColor(COLOR_BTNFACE)
                                                : MixColor86(CSkinMenu::GetMenuBarColor(nullptr), ::GetSysColor(COLOR_WINDOW));
  CDC::FromHandle(dc)->FillSolidRect(&junction, color);
}

// ---- CMenuThemeXP --------------------------------------------------------------------------------

CMenuThemeXP::~CMenuThemeXP() = default;

// Draws the XP style: a light inner frame, a one-pixel stripe at x = 1 from y = 2, and a dark
// outer frame, with the menu-bar junction drawn last.
BOOL CMenuThemeXP::DrawMenuFrame(HWND hwnd, HDC dc, BOOL borderOnly) {
  CMenuWindowInfo* info = CSkinMenuHook::CaptureMenuBackground(hwnd);
  if (!HasBorder()) return FALSE;
  COLORREF menu = CSkinMenu::GetMenuColor(info ? info->m_hMenu : nullptr);
  COLORREF window = ::GetSysColor(COLOR_WINDOW);
  COLORREF light = MixColor86(window, menu);
  COLORREF dark = DarkenColor(128, menu);
  COLORREF side = GetScreenColorCount() <= 256 ? ::GetSysColor(COLOR_BTNFACE) : MixColor86(menu, window);
  // When the light and side colours map to the same device colour, they are swapped for the window
  // and menu colours, so the two stay distinguishable.
  if (::GetNearestColor(dc, light) == ::GetNearestColor(dc, side)) {
    light = window;
    side = menu;
  }
  BOOL shadow = IsDropShadowOn();
  RECT inner = InnerFrameRect(hwnd);
  RECT outer = OuterFrameRect(hwnd);
  if (!borderOnly) FillFrameBands(hwnd, dc, inner, light);
  if (g_bMenuHighContrast) {
    frame(dc, outer, ::GetSysColor(COLOR_BTNTEXT));
  } else {
    frame(dc, inner, light);
    CDC::FromHandle(dc)->FillSolidRect(1, 2, 1, inner.bottom - 3, side);
    frame(dc, outer, dark);
    if (!shadow) DrawMenuShadow(hwnd, dc);
  }
  DrawMenuBarJunction(hwnd, dc);
  return TRUE;
}

// Fills with the menu bar colour of the window's own menu, using the same rect adjustment as the
// base. It falls back to the base fill when the window or its menu is not known.
BOOL CMenuThemeXP::EraseMenuBkgnd(HWND hwnd, HDC dc) {
  CMenuWindowInfo* info = CSkinMenuHook::FindMenuWindowInfo(hwnd);
  if (!info || !info->m_hMenu) return CMenuTheme::EraseMenuBkgnd(hwnd, dc);
  RECT r;
  ::GetClientRect(hwnd, &r);
  if (HasBorder()) {
    r.left -= 2;
    r.right -= 1;
  }
  CDC::FromHandle(dc)->FillSolidRect(&r, CSkinMenu::GetMenuBarColor(info->m_hMenu));
  return TRUE;
}

// ---- CMenuBarBrush -------------------------------------------------------------------------------

CMenuBarBrush::CMenuBarBrush(int kind, COLORREF color) : m_nKind(kind), m_crColor(color) {
  // Every kind other than 8 is a solid brush of the colour; kind 8 builds a gradient pattern
  // brush.
  if (kind != 8) {
    CreateSolidBrush(color);
    return;
  }
  // The width is the full-screen width plus 16, rounded down to a multiple of 8; for example, 1024
  // gives 1040.
  int width = (::GetSystemMetrics(SM_CXFULLSCREEN) + 16) / 8 * 8;
  HDC screen = ::GetDC(nullptr);
  CBitmap pattern;
  pattern.Attach(::CreateCompatibleBitmap(screen, width, 20));
  CDC mem;
  mem.CreateCompatibleDC(CDC::FromHandle(screen));
  CBitmap* old = mem.SelectObject(&pattern);
  RECT r{0, 0, width, 20};
  // Draws a 20-pixel-high gradient from the colour to LightenColor(110, colour); the bitmap is
  // deselected before CreatePatternBrush uses it.
  DrawGradient(&mem, &r, color, LightenColor(110, color), TRUE, TRUE);
  mem.SelectObject(old);
  ::ReleaseDC(nullptr, screen);
  CreatePatternBrush(&pattern);
}
