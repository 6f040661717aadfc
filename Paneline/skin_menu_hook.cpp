/*
 * Installs, for the loading thread, a WH_CALLWNDPROC hook that subclasses windows of class
 * "#32768" as they are created or sized, and undoes it when they hide or are destroyed. The global
 * CSkinMenuHook object does the setup at load (system settings, optional uxtheme and Msimg32
 * entries, ten themes, mode 2 active, the hook), and its destructor tears it down. Each subclassed
 * window keeps its old procedure in a window property and a CMenuWindowInfo record in an
 * HWND-keyed map; MenuWindowProc looks up both per message and hands frame painting, sizing,
 * placement and printing to CSkinMenu::m_pActMenuDrawing. m_hPendingMenu passes a menu handle to
 * the next record made or window subclassed, then clears.
 */
#include "Paneline/skin_menu_hook.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Paneline/skin_menu.h"
#include "platform/gui/screen_pixels.h"

HMENU CSkinMenuHook::m_hPendingMenu = nullptr;
// The constructor installs a hook only while this is null.
HHOOK CSkinMenuHook::m_hHook = nullptr;
// Packed screen position from GetMessagePos at the last WM_KEYDOWN in a menu window.
DWORD g_dwMenuLastCursorPos = 0;
BOOL (*g_pfnMenuIsThemeActive)() = nullptr;

namespace {

// Names both the property holding the replaced procedure and the global atom added and deleted
// with it.
constexpr char kOldMenuProc[] = "OldMenuProc";

// One owned record per subclassed window; UnsubclassMenuWindow removes and deletes it.
CMapPtrToPtr& menu_windows() {
  static CMapPtrToPtr map(10);
  return map;
}

HMODULE g_hThemeLibrary = nullptr;
HMODULE g_hGradientLibrary = nullptr;

// A 32-bit bitmap of 0x00RRGGBB pixels, top row first.
HBITMAP bitmap_of(const std::vector<uint32_t>& pixels, int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // The negative height makes the DIB top-down, matching the row order of pixels.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  auto* out = static_cast<uint32_t*>(bits);
  // Alpha is forced opaque; pixels.size() entries are written, so the vector must hold w*h values.
  for (size_t i = 0; i < pixels.size(); ++i) out[i] = 0xFF000000u | pixels[i];
  return bitmap;
}

WNDPROC old_proc_of(HWND hwnd) { return reinterpret_cast<WNDPROC>(::GetPropA(hwnd, kOldMenuProc)); }

bool is_menu_window(HWND hwnd) {
  char name[21] = {};
  // Only a 6-character class name equal to "#32768" matches.
  return ::GetClassNameA(hwnd, name, 20) == 6 && std::strcmp(name, "#32768") == 0;
}

// Even modes get a border and odd ones none; modes 2, 3, 8 and 9 are CMenuThemeXP. The registry
// holds the heap themes until the destructor deletes them.
void register_themes() {
  struct Entry {
    UINT mode;
    bool xp;
    BOOL border;
    pItemMeasureFkt measure;
    pItemDrawFkt draw;
  };
  const pItemMeasureFkt old_measure = &CSkinMenu::MeasureItem_OldStyle, icy_measure = &CSkinMenu::MeasureItem_Icy,
                        xp_measure = &CSkinMenu::MeasureItem_WinXP;
  const Entry entries[] = {
      {6, false, TRUE, icy_measure, &CSkinMenu::DrawItem_Icy},
      {7, false, FALSE, icy_measure, &CSkinMenu::DrawItem_Icy},
      {0, false, TRUE, old_measure, &CSkinMenu::DrawItem_OldStyle},
      {1, false, FALSE, old_measure, &CSkinMenu::DrawItem_OldStyle},
      {2, true, TRUE, xp_measure, &CSkinMenu::DrawItem_WinXP},
      {3, true, FALSE, xp_measure, &CSkinMenu::DrawItem_WinXP},
      {8, true, TRUE, xp_measure, &CSkinMenu::DrawItem_XP_2003},
      {9, true, FALSE, xp_measure, &CSkinMenu::DrawItem_XP_2003},
      {4, false, TRUE, old_measure, &CSkinMenu::DrawItem_SpecialStyle},
      {5, false, FALSE, old_measure, &CSkinMenu::DrawItem_SpecialStyle},
  };
  for (const Entry& e : entries) {
    pItemDrawFkt title = &CSkinMenu::DrawMenuTitle;
    CMenuTheme* theme = e.xp ? new CMenuThemeXP(e.mode, e.measure, e.draw, title, e.border)
                             : new CMenuTheme(e.mode, e.measure, e.draw, title, e.border);
    RegisterMenuTheme(theme);
  }
}

// Built at library load, on the loading thread.
CSkinMenuHook g_menuHook;

}  // namespace

// ---- Load and unload -----------------------------------------------------------------------------

CSkinMenuHook::CSkinMenuHook() {
  // Read first: the GradientFill choice below depends on it.
  g_nMenuVersionClass = GetWindowsVersionClass();
  HIGHCONTRASTA hc{};
  hc.cbSize = 12;
  // On a failed query high contrast stays FALSE.
  if (::SystemParametersInfoA(SPI_GETHIGHCONTRAST, 12, &hc, 0))
    g_bMenuHighContrast = (hc.dwFlags & HCF_HIGHCONTRASTON) ? TRUE : FALSE;
  if ((g_hThemeLibrary = ::LoadLibraryA("uxtheme.dll")))
    g_pfnMenuIsThemeActive = reinterpret_cast<BOOL (*)()>(::GetProcAddress(g_hThemeLibrary, "IsThemeActive"));
  // With version class 3 GradientFill stays null even if Msimg32 loads, so DrawGradient paints
  // strips.
  if ((g_hGradientLibrary = ::LoadLibraryA("Msimg32.dll")) && g_nMenuVersionClass != 3)
    g_pfnMenuGradientFill = reinterpret_cast<GradientFillFn>(::GetProcAddress(g_hGradientLibrary, "GradientFill"));
  register_themes();
  // Needs the themes registered just above.
  CSkinMenu::m_pActMenuDrawing = FindMenuTheme(2);
  if (!m_hHook) {
    // Only the loading thread is hooked, so other threads' menus are never subclassed.
    m_hHook = ::SetWindowsHookExA(WH_CALLWNDPROC, &CSkinMenuHook::MenuHookProc, nullptr, ::GetCurrentThreadId());
    // Without the hook popup menus keep the system's frame; the program runs on.
    if (!m_hHook) ShowLastErrorBox();
  }
}

CSkinMenuHook::~CSkinMenuHook() {
  if (m_hHook && !::UnhookWindowsHookEx(m_hHook)) ShowLastErrorBox();
  m_hHook = nullptr;
  // Cleared before the themes are deleted; windows still subclassed then pass every message
  // straight through.
  CSkinMenu::m_pActMenuDrawing = nullptr;
  // From the tail of the registry: modes in the reverse of their registration.
  for (UINT mode : {5u, 4u, 9u, 8u, 3u, 2u, 1u, 0u, 7u, 6u}) delete UnregisterMenuTheme(mode);
  // Each entry is cleared before its library is freed.
  g_pfnMenuIsThemeActive = nullptr;
  if (g_hThemeLibrary) ::FreeLibrary(g_hThemeLibrary);
  g_pfnMenuGradientFill = nullptr;
  if (g_hGradientLibrary) ::FreeLibrary(g_hGradientLibrary);
  // The sets still in the list are not released: their menus may outlive us.
  delete CSkinMenu::m_pSharedMenuIcons;
  CSkinMenu::m_pSharedMenuIcons = nullptr;
}

// ---- Records -------------------------------------------------------------------------------------

CMenuWindowInfo::CMenuWindowInfo(HWND hwnd, UINT flags)
    : m_dwStyle(DWORD(::GetWindowLongA(hwnd, GWL_STYLE))),
      m_dwExStyle(DWORD(::GetWindowLongA(hwnd, GWL_EXSTYLE))),
      m_dwFlags(flags) {
  // The window counts as themed only if AttachMenu says so here or later.
  AttachMenu(CSkinMenuHook::m_hPendingMenu);
  CSkinMenuHook::m_hPendingMenu = nullptr;
}

CMenuWindowInfo::~CMenuWindowInfo() { m_Screen.DeleteObject(); }

BOOL CMenuWindowInfo::AttachMenu(HMENU menu) {
  m_hMenu = menu;
  // A null or foreign menu with the all-menus flag off leaves the window unthemed.
  m_bThemed = CSkinMenu::m_bNewMenuBorderAllMenu ||
              DYNAMIC_DOWNCAST(CSkinMenu, CMenu::FromHandlePermanent(menu)) != nullptr;
  return m_bThemed;
}

CMenuWindowInfo* CSkinMenuHook::FindMenuWindowInfo(HWND hwnd) {
  void* info = nullptr;
  return menu_windows().Lookup(hwnd, info) ? static_cast<CMenuWindowInfo*>(info) : nullptr;
}

CMenuWindowInfo* CSkinMenuHook::CaptureMenuBackground(HWND hwnd) {
  CMenuWindowInfo* info = FindMenuWindowInfo(hwnd);
  // Captured once per record; on_position drops the bitmap after a move. Without a record null is
  // returned.
  if (!info || info->m_Screen.m_hObject) return info;
  RECT wr;
  if (!::GetWindowRect(hwnd, &wr)) return info;
  // The area starts at the recorded m_Point and reaches 10 pixels past the window: a 100x50 window
  // at (300,200) captures (300,200)-(410,260).
  int w = wr.right - wr.left + 10, h = wr.bottom - wr.top + 10;
  RECT area{info->m_Point.x, info->m_Point.y, info->m_Point.x + w, info->m_Point.y + h};
  // Over other programs' windows only the display knows what lies under
  // the menu; the screen DC knows our windows over the desktop colour.
  std::vector<uint32_t> shown;
  if (platform::read_display_pixels(hwnd, area, &shown)) {
    info->m_Screen.Attach(bitmap_of(shown, w, h));
    return info;
  }
  // Fallback: the screen DC is copied into a compatible bitmap that m_Screen owns.
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  info->m_Screen.Attach(::CreateCompatibleBitmap(screen, w, h));
  HGDIOBJ old = ::SelectObject(mem, info->m_Screen.m_hObject);
  ::BitBlt(mem, 0, 0, w, h, screen, info->m_Point.x, info->m_Point.y, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return info;
}

// ---- Subclassing ---------------------------------------------------------------------------------

LRESULT CALLBACK CSkinMenuHook::MenuHookProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
    // MN_SIZEWINDOW marks a new record kMenuWindowSized and also delivers a pending menu to a
    // window already subclassed.
    if (cwp->message == WM_CREATE || cwp->message == MN_SIZEWINDOW)
      SubclassMenuWindow(cwp->hwnd, cwp->message == MN_SIZEWINDOW);
  }
  return ::CallNextHookEx(m_hHook, code, wp, lp);
}

BOOL CSkinMenuHook::SubclassMenuWindow(HWND hwnd, BOOL sized) {
  if (!is_menu_window(hwnd)) return FALSE;
  BOOL done = FALSE;
  auto current = reinterpret_cast<HANDLE>(::GetWindowLongPtrA(hwnd, GWL_WNDPROC));
  if (!FindMenuWindowInfo(hwnd) && current && !::GetPropA(hwnd, kOldMenuProc)) {
    if (!::SetPropA(hwnd, kOldMenuProc, current)) ShowLastErrorBox();
    // The property is read back so the procedure is replaced only once the old one is stored.
    if (::GetPropA(hwnd, kOldMenuProc) == current) {
      ::GlobalAddAtomA(kOldMenuProc);
      // This constructor consumes m_hPendingMenu, so the block below cannot attach it twice.
      auto* info = new CMenuWindowInfo(hwnd, sized ? kMenuWindowSized : 0);
      menu_windows().SetAt(hwnd, info);
      ::SetLastError(0);
      // SetWindowLongPtrA returns the previous value, so 0 is ambiguous; with the last error
      // cleared the box appears only on a real failure.
      if (!::SetWindowLongPtrA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&MenuWindowProc))) ShowLastErrorBox();
      if (CSkinMenu::m_pActMenuDrawing) CSkinMenu::m_pActMenuDrawing->OnSubclass(hwnd);
      done = TRUE;
    }
  }
  // A window already subclassed still takes a pending menu, and the theme hears OnSubclass again.
  CMenuWindowInfo* info = FindMenuWindowInfo(hwnd);
  if (m_hPendingMenu && info) {
    info->AttachMenu(m_hPendingMenu);
    m_hPendingMenu = nullptr;
    if (CSkinMenu::m_pActMenuDrawing) CSkinMenu::m_pActMenuDrawing->OnSubclass(hwnd);
  }
  return done;
}

void CSkinMenuHook::UnsubclassMenuWindow(HWND hwnd) {
  WNDPROC old = old_proc_of(hwnd);
  if (old) {
    ::SetLastError(0);
    if (!::SetWindowLongPtrA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old))) ShowLastErrorBox();
    ::RemovePropA(hwnd, kOldMenuProc);
    ::GlobalDeleteAtom(::GlobalFindAtomA(kOldMenuProc));
  }
  CMenuWindowInfo* info = FindMenuWindowInfo(hwnd);
  if (!info) return;
  // The theme is told while the record exists, then the record leaves the map and is deleted.
  if (CSkinMenu::m_pActMenuDrawing) CSkinMenu::m_pActMenuDrawing->OnUnsubclass(hwnd);
  menu_windows().RemoveKey(hwnd);
  delete info;
}

// ---- The subclassed window -----------------------------------------------------------------------

namespace {

LRESULT on_nc_paint(HWND hwnd, CMenuWindowInfo* info, CMenuTheme* theme, WNDPROC old, WPARAM wp, LPARAM lp) {
  // While printing, the old procedure does no nonclient painting.
  bool call_old = !(info->m_dwFlags & kMenuWindowPrinting);
  bool old_ran = false;
  if (info->m_bFramePainted && theme->HasBorder()) {
    HDC dc = ::GetWindowDC(hwnd);
    RECT inner;
    // Two passes around the system's painting: the FALSE pass, the old procedure clipped one pixel
    // inside the frame, then the TRUE pass; the message is answered with 0.
    if (theme->DrawMenuFrame(hwnd, dc, FALSE) && theme->GetFrameRect(hwnd, &inner)) {
      // The system paints its part of the frame only inside ours.
      HRGN rgn = ::CreateRectRgn(inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1);
      ::CallWindowProcA(old, hwnd, WM_NCPAINT, reinterpret_cast<WPARAM>(rgn), 0);
      old_ran = true;
      call_old = false;
      theme->DrawMenuFrame(hwnd, dc, TRUE);
      ::DeleteObject(rgn);
    }
    ::ReleaseDC(hwnd, dc);
  }
  // Until the frame path has run, the background under the window is captured here.
  if (theme->HasBorder() && !old_ran) CSkinMenuHook::CaptureMenuBackground(hwnd);
  return call_old ? ::CallWindowProcA(old, hwnd, WM_NCPAINT, wp, lp) : 0;
}

// Follows the window's moves. Returns false when the window was let go.
bool on_position(HWND hwnd, CMenuWindowInfo* info, const WINDOWPOS* pos) {
  if (pos->flags & SWP_NOMOVE) return true;
  CPoint at(pos->x, pos->y);
  // (0,0) means no position yet; the first move only records it.
  if (info->m_Point == CPoint(0, 0)) {
    info->m_Point = at;
  } else if (info->m_Point != at) {
    // Moving and resizing together lets the window go and deletes info. A pure move, say to
    // (120,200) with SWP_NOSIZE, records the point and frees m_Screen for recapture.
    if (!(pos->flags & SWP_NOSIZE)) {
      CSkinMenuHook::UnsubclassMenuWindow(hwnd);
      return false;
    }
    info->m_Point = at;
    info->m_Screen.DeleteObject();
  }
  return true;
}

LRESULT on_print(HWND hwnd, CMenuWindowInfo* info, CMenuTheme* theme, WNDPROC old, HDC target, LPARAM flags) {
  // Makes WM_NCPAINT and WM_ERASEBKGND skip frame work until the flag is cleared below.
  info->m_dwFlags |= kMenuWindowPrinting;
  RECT wr;
  ::GetWindowRect(hwnd, &wr);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  HDC mem = ::CreateCompatibleDC(target);
  HBITMAP bitmap = ::CreateCompatibleBitmap(target, w, h);
  HGDIOBJ old_bitmap = ::SelectObject(mem, bitmap);
  theme->DrawMenuFrame(hwnd, mem, FALSE);
  RECT inner;
  // The frame rectangle, offset by the window origin, is taken as screen coordinates; the old
  // procedure prints inside it without its nonclient part.
  if (theme->GetFrameRect(hwnd, &inner)) {
    ::OffsetRect(&inner, -wr.left, -wr.top);
    HRGN clip = ::CreateRectRgn(inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1);
    ::SelectClipRgn(mem, clip);
    ::DeleteObject(clip);
    ::CallWindowProcA(old, hwnd, WM_PRINT, reinterpret_cast<WPARAM>(mem), flags & ~LPARAM(PRF_NONCLIENT));
    ::SelectClipRgn(mem, nullptr);
    ::BitBlt(target, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    RECT client;
    ::GetClientRect(hwnd, &client);
    POINT o{0, 0};
    ::ClientToScreen(hwnd, &o);
    // The client offset within the window; erase and WM_PRINTCLIENT draw there, clipped to the
    // client area, which is then copied out.
    int cx = o.x - wr.left, cy = o.y - wr.top;
    ::SetViewportOrgEx(mem, cx, cy, nullptr);
    HRGN client_clip = ::CreateRectRgn(cx, cy, cx + client.right, cy + client.bottom);
    ::SelectClipRgn(mem, client_clip);
    ::DeleteObject(client_clip);
    ::SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
    ::SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), flags);
    ::SetViewportOrgEx(mem, 0, 0, nullptr);
    ::SelectClipRgn(mem, nullptr);
    ::BitBlt(target, cx, cy, client.right - 1, client.bottom, mem, cx, cy, SRCCOPY);
  }
  ::SelectObject(mem, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(mem);
  info->m_dwFlags &= ~kMenuWindowPrinting;
  return 0;
}

}  // namespace

LRESULT CALLBACK CSkinMenuHook::MenuWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC old = old_proc_of(hwnd);
  CMenuWindowInfo* info = FindMenuWindowInfo(hwnd);
  CMenuTheme* theme = CSkinMenu::m_pActMenuDrawing;
  // Without a saved procedure the window is not subclassed, or was already restored.
  if (!old) return ::DefWindowProcA(hwnd, msg, wp, lp);
  if (!info || !theme) return ::CallWindowProcA(old, hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCPAINT:
      if (info->m_bThemed) return on_nc_paint(hwnd, info, theme, old, wp, lp);
      break;
    case WM_ERASEBKGND:
      if (!info->m_bThemed) break;
      // The flag is set before sending WM_NCPAINT (wParam 1) so that call takes the frame path in
      // on_nc_paint.
      if (theme->HasBorder() && !(info->m_dwFlags & kMenuWindowPrinting) && !info->m_bFramePainted) {
        info->m_bFramePainted = TRUE;
        ::SendMessageA(hwnd, WM_NCPAINT, 1, 0);
      }
      // Returning 1 reports the background as erased.
      if (theme->EraseMenuBkgnd(hwnd, reinterpret_cast<HDC>(wp))) return 1;
      break;
    case WM_NCCALCSIZE:
      // Returning 0 keeps the theme's client rectangle.
      if (info->m_bThemed && theme->CalcMenuClientRect(hwnd, reinterpret_cast<LPRECT>(lp))) return 0;
      break;
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // Only a themed window is made room for its frame and shadow.
      if (msg == WM_WINDOWPOSCHANGING && info->m_bThemed) theme->AdjustMenuWindowPos(hwnd, pos);
      // If on_position let the window go, info is already deleted, so the message is forwarded at
      // once.
      if (!on_position(hwnd, info, pos)) return ::CallWindowProcA(old, hwnd, msg, wp, lp);
      LRESULT r = ::CallWindowProcA(old, hwnd, msg, wp, lp);
      // Placed but not yet shown: the screen still shows what lies under it.
      if (msg == WM_WINDOWPOSCHANGED && info->m_bThemed && theme->HasBorder() && !::IsWindowVisible(hwnd))
        CaptureMenuBackground(hwnd);
      return r;
    }
    case WM_SHOWWINDOW:
      // Only hiding unsubclasses; old was read beforehand and still gets the message.
      if (wp) break;
      UnsubclassMenuWindow(hwnd);
      return ::CallWindowProcA(old, hwnd, msg, wp, lp);
    case WM_NCDESTROY:
      UnsubclassMenuWindow(hwnd);
      return ::CallWindowProcA(old, hwnd, msg, wp, lp);
    case WM_KEYDOWN:
      g_dwMenuLastCursorPos = ::GetMessagePos();
      break;
    case WM_PRINT:
      if (info->m_bThemed && theme->HasBorder()) return on_print(hwnd, info, theme, old, reinterpret_cast<HDC>(wp), lp);
      break;
    default:
      break;
  }
  return ::CallWindowProcA(old, hwnd, msg, wp, lp);
}
