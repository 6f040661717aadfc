/*
 * Supplies the colour arithmetic, gradient fill, off-screen item DC, system queries and menu-bar
 * brush cache that the skinned menu code calls. The channel helpers clamp every result, so blends
 * and shifts stay valid COLORREFs. GetXpHighlightColor and GetMenuBarBrush build on these helpers
 * and on the cached screen colour count. DrawGradient uses the GradientFill entry in
 * g_pfnMenuGradientFill when it is set and paints strips otherwise. RedrawMenuItem repaints one
 * item of an open menu by sending the item's WM_DRAWITEM itself.
 */
#include "Paneline/skin_menu_drawing.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Paneline/menu_theme.h"
#include "Paneline/skin_menu.h"

// Zero marks the count as unread; any nonzero value is returned as is.
int g_nMenuScreenColors = 0;
UINT g_nMenuVersionClass = 0;  // stored by the menu hook at load
BOOL g_bMenuHighContrast = FALSE;
GradientFillFn g_pfnMenuGradientFill = nullptr;

// ---- The off-screen item DC ----------------------------------------------------------------------

CSkinMemDC::CSkinMemDC(const RECT* rect, HDC target) : m_rect(*rect), m_hTarget(target) {
  CreateCompatibleDC(CDC::FromHandle(target));
  m_bitmap.CreateCompatibleBitmap(CDC::FromHandle(target), m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
  m_pOldBitmap = SelectObject(&m_bitmap);
  // With the window origin at the rectangle's top-left, callers draw in target coordinates:
  // (rect.left, rect.top) lands on bitmap pixel (0,0).
  SetWindowOrg(m_rect.left, m_rect.top);
}

CSkinMemDC::~CSkinMemDC() {
  // Because of that origin, the source point (left, top) is the bitmap's first pixel, so the
  // bitmap goes back onto the same rectangle of the target.
  if (!m_bCancel)
    ::BitBlt(m_hTarget, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_hDC,
             m_rect.left, m_rect.top, SRCCOPY);
  // The old bitmap is reselected before DeleteObject, even when cancelled, since a bitmap still
  // selected into a DC is not deleted.
  SelectObject(m_pOldBitmap);
  m_bitmap.DeleteObject();
}

// ---- Colour arithmetic ---------------------------------------------------------------------------

namespace {

// Every channel result passes through here, so overshoots become 0 or 255 instead of carrying into
// the neighbouring byte.
int channel(int value) { return std::clamp(value, 0, 255); }

COLORREF per_channel(COLORREF color, int (*f)(int, long), long n) {
  return RGB(channel(f(GetRValue(color), n)), channel(f(GetGValue(color), n)), channel(f(GetBValue(color), n)));
}

// Per channel, wa/d of a plus wb/d of b; each term is rounded by MulDiv on its own before the sum
// is clamped.
COLORREF mix(COLORREF a, COLORREF b, int wa, int wb, int d) {
  auto m = [&](int x, int y) { return channel(MulDiv(wa, x, d) + MulDiv(wb, y, d)); };
  return RGB(m(GetRValue(a), GetRValue(b)), m(GetGValue(a), GetGValue(b)), m(GetBValue(a), GetBValue(b)));
}

}  // namespace

COLORREF DarkenColor(long amount, COLORREF color) {
  // Scales each channel by (255-amount)/255: amount 51 turns 200 into 200*204/255 = 160.
  return per_channel(color, [](int a, long n) { return MulDiv(a, int(255 - n), 255); }, amount);
}

COLORREF LightenColor(long amount, COLORREF color) {
  // Closes amount/255 of the gap to 255: channel 100 with amount 51 gains 155*51/255 = 31, giving
  // 131.
  return per_channel(color, [](int a, long n) { return a + MulDiv(255 - a, int(n), 255); }, amount);
}

// Channels 200 and 100 give 172 + 14 = 186.
COLORREF MixColor86(COLORREF first, COLORREF second) { return mix(first, second, 86, 14, 100); }
COLORREF MixColor70(COLORREF first, COLORREF second) { return mix(first, second, 7, 3, 10); }

COLORREF ShadeColorBlue(COLORREF color) {
  return RGB(channel(MulDiv(GetRValue(color), 7, 10)), channel(MulDiv(GetGValue(color), 7, 10)),
             channel(MulDiv(GetBValue(color) + 55, 7, 10)));
}

COLORREF GrayColor(COLORREF color) {
  // Unweighted, truncating average: (10,20,31) gives 20.
  int gray = (GetRValue(color) + GetGValue(color) + GetBValue(color)) / 3;
  return RGB(gray, gray, gray);
}

COLORREF AddToColor(long amount, COLORREF color) {
  // Caps at 255; a negative amount relies on the clamp in per_channel, so 5 - 10 gives 0.
  return per_channel(color, [](int a, long n) { return a + n < 255 ? int(a + n) : 255; }, amount);
}

// (128,128,129) sums to 385 and counts as light; (128,128,128) does not.
BOOL IsLightColor(COLORREF color) { return GetRValue(color) + GetGValue(color) + GetBValue(color) > 384; }

COLORREF GetXpHighlightColor() {
  // High contrast wins first; with 256 colours or fewer the window colour is returned unblended.
  if (g_bMenuHighContrast) return ::GetSysColor(COLOR_HIGHLIGHT);
  if (GetScreenColorCount() <= 256) return ::GetSysColor(COLOR_WINDOW);
  return MixColor70(::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_HIGHLIGHT));
}

// ---- Gradients -----------------------------------------------------------------------------------

namespace {

// useNearest maps the colour to the device's nearest one; otherwise a brush lives for this one
// fill.
void fill_strip(CDC* dc, const RECT& r, COLORREF color, BOOL useNearest) {
  if (useNearest) {
    dc->FillSolidRect(&r, dc->GetNearestColor(color));
    return;
  }
  CBrush brush(color);
  dc->FillRect(&r, &brush);
}

// From 0 to 255 at i = 4 of n = 8 gives 128, MulDiv rounding 127.5 up.
int step(int from, int to, int i, int n) { return from + MulDiv(to - from, i, n); }

}  // namespace

void DrawGradient(CDC* dc, RECT* rect, COLORREF start, COLORREF end, BOOL horizontal, BOOL useNearest) {
  // NUMCOLORS is -1 on devices beyond 256 colours, where nearest-colour mapping is dropped.
  if (dc->GetDeviceCaps(NUMCOLORS) == -1) useNearest = FALSE;
  if (!useNearest && g_pfnMenuGradientFill) {
    TRIVERTEX v[2] = {};
    v[0].x = rect->left;
    v[0].y = rect->top;
    // TRIVERTEX channels are 16-bit, so each 8-bit channel moves to the high byte: 0xFF becomes
    // 0xFF00.
    v[0].Red = COLOR16(GetRValue(start) << 8);
    v[0].Green = COLOR16(GetGValue(start) << 8);
    v[0].Blue = COLOR16(GetBValue(start) << 8);
    v[1].x = rect->right;
    v[1].y = rect->bottom;
    v[1].Red = COLOR16(GetRValue(end) << 8);
    v[1].Green = COLOR16(GetGValue(end) << 8);
    v[1].Blue = COLOR16(GetBValue(end) << 8);
    GRADIENT_RECT r{0, 1};
    g_pfnMenuGradientFill(dc->m_hDC, v, 2, &r, 1, horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
    return;
  }
  // The end colour fills everything first, so a pixel past the last strip keeps it.
  fill_strip(dc, *rect, end, useNearest);
  // n is the last strip's offset: width 10 gives strips at 0,2,4,6,8, the last exactly the end
  // colour; width 11 gives n = 9, the same strips, and pixel 10 keeps the end colour.
  int n = (horizontal ? rect->right - rect->left : rect->bottom - rect->top) - 2;
  // An extent of 2 or less has one strip, in the start colour (there is
  // nothing to divide the way from start to end by).
  if (n <= 0) {
    RECT strip = *rect;
    if (horizontal) strip.right = std::min<LONG>(strip.left + 2, strip.right);
    else strip.bottom = std::min<LONG>(strip.top + 2, strip.bottom);
    fill_strip(dc, strip, start, useNearest);
    return;
  }
  for (int i = 0; i <= n; i += 2) {
    COLORREF c = RGB(step(GetRValue(start), GetRValue(end), i, n), step(GetGValue(start), GetGValue(end), i, n),
                     step(GetBValue(start), GetBValue(end), i, n));
    RECT strip = horizontal ? RECT{rect->left + i, rect->top, rect->left + i + 2, rect->bottom}
                            : RECT{rect->left, rect->top + i, rect->right, rect->top + i + 2};
    fill_strip(dc, strip, c, useNearest);
  }
}

// ---- System probes -------------------------------------------------------------------------------

int GetScreenColorCount() {
  if (g_nMenuScreenColors == 0) {
    HDC dc = ::GetDC(nullptr);
    int n = ::GetDeviceCaps(dc, NUMCOLORS);
    ::ReleaseDC(nullptr, dc);
    // -1 is stored as 64000 so counts compare numerically, as in the >= 256 test for bar brushes.
    g_nMenuScreenColors = n == -1 ? 64000 : n;
  }
  return g_nMenuScreenColors;
}

// 0 Windows 3.x family, 1 NT before 4, 2 Windows 95, 3 Windows 98 (4.10),
// 4 Windows Me (4.90), 5 NT 4, 6 Windows 2000 (5.0), 7 XP or later.
UINT GetWindowsVersionClass() {
  // The top bit is clear on the NT family; the low byte, the major version, is only used for the
  // non-NT test.
  DWORD word = ::GetVersion();
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // On failure info stays zeroed: NT then yields 1, the other family 0 or 2 by GetVersion's major
  // byte.
  if (!::GetVersionExA(&info)) ShowLastErrorBox();
  bool nt = !(word & 0x80000000u);
  if (!nt) {
    if (LOBYTE(LOWORD(word)) < 4) return 0;
    if (info.dwMajorVersion == 4 && info.dwMinorVersion == 10) return 3;
    if (info.dwMajorVersion == 4 && info.dwMinorVersion == 90) return 4;
    return 2;
  }
  if (info.dwMajorVersion < 4) return 1;
  if (info.dwMajorVersion == 4) return 5;
  if (info.dwMajorVersion == 5 && info.dwMinorVersion == 0) return 6;
  return 7;
}

BOOL IsDropShadowOn() {
  BOOL on = FALSE;
  if (!::SystemParametersInfoA(SPI_GETDROPSHADOW, 0, &on, 0)) return FALSE;
  return on;
}

void ShowLastErrorBox() {
  DWORD code = ::GetLastError();
  if (code == 0) return;
  char text[512] = {};
  // When the system has no text for the code, the box shows the code in hex instead.
  if (!::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr))
    std::snprintf(text, sizeof text, "Error message 0x%lx not found", static_cast<unsigned long>(code));
  ::MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONINFORMATION);
}

// ---- Menu bars -----------------------------------------------------------------------------------

namespace {

struct MenuBarBrushes {
  // last is the brush most recently returned and is tried before the list.
  std::vector<std::unique_ptr<CMenuBarBrush>> made;  // newest first
  CMenuBarBrush* last = nullptr;
};

MenuBarBrushes& menu_bar_brushes() {
  static MenuBarBrushes brushes;
  return brushes;
}

}  // namespace

HBRUSH GetMenuBarBrush() {
  int kind;
  COLORREF color;
  switch (CSkinMenu::GetMenuDrawMode()) {
    case 2:
    case 3:
      kind = 2;
      color = ::GetSysColor(COLOR_BTNFACE);
      break;
    case 8:
    case 9:
      color = CSkinMenu::GetMenuBarColor2003();
      // Kind 8 needs at least 256 colours and high contrast off; otherwise the 2003 colour gets
      // kind 2.
      kind = (GetScreenColorCount() >= 256 && !g_bMenuHighContrast) ? 8 : 2;
      break;
    default:
      return nullptr;
  }
  MenuBarBrushes& b = menu_bar_brushes();
  // Keyed by kind and colour, so a changed system colour gets a new brush while the old one stays
  // cached.
  auto matches = [&](const CMenuBarBrush* brush) { return brush->m_nKind == kind && brush->m_crColor == color; };
  if (b.last && matches(b.last)) return *b.last;
  for (auto& brush : b.made)
    if (matches(brush.get())) return *(b.last = brush.get());
  // Only the unique_ptr moves when the vector grows, so b.last stays valid.
  b.made.insert(b.made.begin(), std::make_unique<CMenuBarBrush>(kind, color));
  b.last = b.made.front().get();
  return *b.last;
}

// Our programs have no document templates: only the given menu is dressed.
void ApplyMenuBarBackground(HMENU menu) {
  HBRUSH brush = GetMenuBarBrush();
  // Nothing is set without a bar brush or for a menu not found as CSkinMenu in the permanent
  // handle map.
  if (!brush || !DYNAMIC_DOWNCAST(CSkinMenu, CMenu::FromHandlePermanent(menu))) return;
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_BACKGROUND;
  info.hbrBack = brush;
  ::SetMenuInfo(menu, &info);
}

BOOL RedrawMenuItem(CWnd* menuWindow, CMenu* menu, int position, UINT state) {
  if (position == -1 || !menuWindow || !menu) return FALSE;
  RECT rect;
  // The rectangle comes back in screen coordinates and is moved into window-DC coordinates below.
  if (!::GetMenuItemRect(menuWindow->m_hWnd, menu->m_hMenu, UINT(position), &rect)) return FALSE;
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA;
  if (!::GetMenuItemInfoA(menu->m_hMenu, UINT(position), TRUE, &info)) return FALSE;
  // Only owner-drawn items can be repainted, since the work goes through WM_DRAWITEM.
  if (!(info.fType & MFT_OWNERDRAW)) return FALSE;
  HDC dc = ::GetWindowDC(menuWindow->m_hWnd);
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  // The menu font is selected for the handler to draw with and freed after the synchronous
  // SendMessage returns.
  HFONT font = ::CreateFontIndirectA(&ncm.lfMenuFont);
  HGDIOBJ old = ::SelectObject(dc, font);
  RECT window;
  ::GetWindowRect(menuWindow->m_hWnd, &window);
  ::OffsetRect(&rect, -window.left, -window.top);
  // For menus hwndItem carries the menu handle; the action asks for a full redraw in the given
  // state.
  DRAWITEMSTRUCT dis{ODT_MENU, 0, info.wID, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(menu->m_hMenu), dc, rect,
                     info.dwItemData};
  // Set before sending so the draw handler sees which item is being repainted.
  CSkinMenu::m_dwLastActiveItem = DWORD(info.dwItemData);
  menuWindow->SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::ReleaseDC(menuWindow->m_hWnd, dc);
  return TRUE;
}
