// The "Static" control. See static_control.h.
#include "platform/gui/static_control.h"

#include <cstdlib>
#include <string>

#include "platform/gui/control_support.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

// font is the one WM_SETFONT gave, or null. The icon and bitmap are handles given to the control,
// and nothing here destroys them.
struct StaticState {
  HFONT font = nullptr;
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;
};

ControlStates<StaticState>& states() {
  static auto* s = new ControlStates<StaticState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }

std::string text_of(HWND hwnd) {
  // One extra byte for the terminator, then trimmed to the count GetWindowTextA reports.
  std::string s(size_t(GetWindowTextLengthA(hwnd)) + 1, '\0');
  s.resize(size_t(GetWindowTextA(hwnd, s.data(), int(s.size()))));
  return s;
}

// A template names an icon by number ("#128" or "128").
HICON icon_named(const char* text, HINSTANCE instance) {
  if (!text || !*text) return nullptr;
  const char* digits = text[0] == '#' ? text + 1 : text;
  char* end = nullptr;
  long id = std::strtol(digits, &end, 10);
  // "#128" and "128" load icon 128, while "12a", "0", "70000" or an empty text give null.
  if (end == digits || *end || id <= 0 || id > 0xFFFF) return nullptr;
  return LoadIconA(instance, MAKEINTRESOURCE(uintptr_t(id)));
}

void paint_text(HWND hwnd, HDC hdc, const StaticState& s, DWORD style) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The background is filled only if the parent's WM_CTLCOLORSTATIC answer gives a brush;
  // otherwise what lies beneath is left.
  HBRUSH bg = parent_control_brush(hwnd, WM_CTLCOLORSTATIC, hdc);
  if (bg) FillRect(hdc, &rc, bg);
  std::string text = text_of(hwnd);
  UINT type = style & SS_TYPEMASK;
  UINT format = 0;
  switch (type) {
    case SS_CENTER: format = DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format = DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format = DT_LEFT | DT_SINGLELINE; break;
    default: format = DT_LEFT | DT_WORDBREAK; break;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // Centring the image style forces one vertically centred line, so word wrap is dropped.
  if (style & SS_CENTERIMAGE) format = (format & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  if ((style & SS_ELLIPSISMASK) == SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
  if ((style & SS_ELLIPSISMASK) == SS_WORDELLIPSIS) format |= DT_WORD_ELLIPSIS;
  HGDIOBJ old = SelectObject(hdc, control_font(s.font));
  SetBkMode(hdc, TRANSPARENT);
  // When enabled, the text colour is whatever the DC already has, such as a colour the parent set
  // while answering WM_CTLCOLORSTATIC.
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextA(hdc, text.c_str(), int(text.size()), &rc, format);
  SelectObject(hdc, old);
}

void paint_image(HWND hwnd, HDC hdc, const StaticState& s, DWORD style) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH bg = parent_control_brush(hwnd, WM_CTLCOLORSTATIC, hdc);
  if (bg) FillRect(hdc, &rc, bg);
  bool centre = style & SS_CENTERIMAGE;
  if ((style & SS_TYPEMASK) == SS_ICON && s.icon) {
    // Icons are drawn at the system icon size, either in the top-left corner or centred.
    int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    int x = centre ? (rc.right - w) / 2 : 0, y = centre ? (rc.bottom - h) / 2 : 0;
    DrawIconEx(hdc, x, y, s.icon, w, h, 0, nullptr, DI_NORMAL);
  } else if ((style & SS_TYPEMASK) == SS_BITMAP && s.bitmap) {
    BITMAP bm{};
    GetObjectA(s.bitmap, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, s.bitmap);
    // Bitmaps keep their own size and are never stretched. Example: a 40-pixel bitmap in a
    // 100-pixel client area is centred at x = 30.
    int x = centre ? (rc.right - bm.bmWidth) / 2 : 0, y = centre ? (rc.bottom - bm.bmHeight) / 2 : 0;
    BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
}

void paint_shape(HWND hwnd, HDC hdc, DWORD style) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  switch (style & SS_TYPEMASK) {
    case SS_BLACKRECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITERECT: FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW)); break;
    case SS_BLACKFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW)); break;
    // Etched lines and frames are thin flat lines in this style.
    case SS_ETCHEDHORZ: fill_solid_rect(hdc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, visual_style().border); break;
    case SS_ETCHEDVERT: fill_solid_rect(hdc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, visual_style().border); break;
    case SS_ETCHEDFRAME: frame_rect(hdc, rc, visual_style().border); break;
    default: break;
  }
}

void paint(HWND hwnd, HDC hdc, const StaticState& s) {
  DWORD style = style_of(hwnd);
  switch (style & SS_TYPEMASK) {
    case SS_ICON:
    case SS_BITMAP: paint_image(hwnd, hdc, s, style); break;
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_STATIC;
      dis.CtlID = UINT(control_id(hwnd));
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
      dis.hwndItem = hwnd;
      dis.hDC = hdc;
      GetClientRect(hwnd, &dis.rcItem);
      // The owner receives the whole client rectangle, with ODS_DISABLED as its only state.
      if (HWND parent = control_parent(hwnd))
        SendMessageA(parent, WM_DRAWITEM, WPARAM(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
      break;
    }
    case SS_BLACKRECT: case SS_GRAYRECT: case SS_WHITERECT: case SS_BLACKFRAME: case SS_GRAYFRAME:
    case SS_WHITEFRAME: case SS_ETCHEDHORZ: case SS_ETCHEDVERT: case SS_ETCHEDFRAME:
      paint_shape(hwnd, hdc, style);
      break;
    default: paint_text(hwnd, hdc, s, style); break;
  }
}

// An icon static takes the icon's size unless told to keep its own.
void fit_to_icon(HWND hwnd) {
  DWORD style = style_of(hwnd);
  // Either style keeps the control's size from the template.
  if (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) return;
  SetWindowPos(hwnd, nullptr, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT static_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                       const std::shared_ptr<StaticState>& s) {
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // Only a string name in the template can name an icon; integer names are skipped here.
      if ((style_of(hwnd) & SS_TYPEMASK) == SS_ICON && cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        s->icon = icon_named(cs->lpszName, cs->hInstance);
        if (s->icon) fit_to_icon(hwnd);
      }
      return 0;
    }
    case WM_NCHITTEST:
      // Without SS_NOTIFY the control is transparent to the mouse, so clicks reach the window
      // beneath it.
      if (!(style_of(hwnd) & SS_NOTIFY)) return HTTRANSPARENT;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
    case WM_GETFONT:
      return font_message(s->font, hwnd, msg, wp, lp);
    case WM_SETTEXT: {
      // The text is stored first. An icon static then reparses it, so text that is not a number
      // clears the icon.
      LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
      if ((style_of(hwnd) & SS_TYPEMASK) == SS_ICON) {
        s->icon = icon_named(reinterpret_cast<const char*>(lp), nullptr);
        if (s->icon) fit_to_icon(hwnd);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      if (style_of(hwnd) & SS_NOTIFY) send_command_notify(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style_of(hwnd) & SS_NOTIFY) send_command_notify(hwnd, STN_DBLCLK);
      return 0;
    case STM_SETICON: {
      HICON old = s->icon;
      s->icon = reinterpret_cast<HICON>(wp);
      // The icon size is applied only for a non-null icon on an icon static. The previous handle
      // is returned to the caller.
      if ((style_of(hwnd) & SS_TYPEMASK) == SS_ICON && s->icon) fit_to_icon(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s->icon);
    case STM_SETIMAGE: {
      LRESULT old;
      // Any image type other than IMAGE_BITMAP is taken as an icon, and no resizing happens on
      // this path.
      if (wp == IMAGE_BITMAP) {
        old = reinterpret_cast<LRESULT>(s->bitmap);
        s->bitmap = reinterpret_cast<HBITMAP>(lp);
      } else {
        old = reinterpret_cast<LRESULT>(s->icon);
        s->icon = reinterpret_cast<HICON>(lp);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case STM_GETIMAGE:
      return wp == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(s->bitmap) : reinterpret_cast<LRESULT>(s->icon);
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp,
      [&](HDC hdc, const std::shared_ptr<StaticState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<StaticState>& state) { return static_message(hwnd, msg, wp, lp, state); });
}

// CS_DBLCLKS lets STN_DBLCLK be sent for double clicks.
const bool g_registered = register_control_class(WC_STATICA, static_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui
