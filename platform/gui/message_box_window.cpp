// Message boxes drawn by the layer. The box is a dialog of our own, laid out
// in pixels from its text: icon at the top left, the text beside it, the
// buttons centred at the bottom. See message_box_window.h.
#include "platform/gui/message_box_window.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/base/message_box.h"
#include "platform/gui/button.h"
#include "platform/gui/dialog.h"
#include "platform/gui/menu.h"
#include "platform/gui/static_control.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kMaxTextWidth = 420;
constexpr int kMinClientWidth = 160;
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 0xFFFE;

struct ButtonSpec {
  int id;
  const char* text;  // the system's own texts, "ANSI"
};

std::vector<ButtonSpec> buttons_of(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "确定"}, {IDCANCEL, "取消"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "中止(&A)"}, {IDRETRY, "重试(&R)"}, {IDIGNORE, "忽略(&I)"}};
    case MB_YESNOCANCEL: return {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}, {IDCANCEL, "取消"}};
    case MB_YESNO: return {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "重试(&R)"}, {IDCANCEL, "取消"}};
    default: return {{IDOK, "确定"}};
  }
}

struct Box {
  std::string text;
  UINT type = MB_OK;
  HWND owner = nullptr;
  std::vector<ButtonSpec> buttons;
  HFONT font = nullptr;

  bool has(int id) const {
    return std::any_of(buttons.begin(), buttons.end(), [&](const ButtonSpec& b) { return b.id == id; });
  }
  int default_id() const {
    size_t n = (type & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : (type & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : 0;
    return buttons[std::min(n, buttons.size() - 1)].id;
  }
};

// ---- Icons -----------------------------------------------------------------------------------

enum class IconKind { kNone, kError, kQuestion, kWarning, kInformation };

IconKind icon_kind(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return IconKind::kError;
    case MB_ICONQUESTION: return IconKind::kQuestion;
    case MB_ICONWARNING: return IconKind::kWarning;
    case MB_ICONINFORMATION: return IconKind::kInformation;
    default: return IconKind::kNone;
  }
}

// Our own pictures: a red disc with a cross, a blue disc with "?" or "i",
// a yellow triangle with "!".
HICON draw_icon(IconKind kind) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = kIconSize;
  bi.bmiHeader.biHeight = -kIconSize;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, dib);
  // Flat round marks in the style's colours: the accent for information
  // and questions, a red for errors, an amber for warnings.
  COLORREF fill = kind == IconKind::kError     ? RGB(217, 54, 62)
                  : kind == IconKind::kWarning ? RGB(245, 180, 20)
                                               : visual_style().accent;
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 1, fill);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  if (kind == IconKind::kWarning) {
    POINT triangle[3] = {{16, 1}, {31, 30}, {1, 30}};
    Polygon(dc, triangle, 3);
  } else {
    Ellipse(dc, 1, 1, 31, 31);
  }
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
  if (kind == IconKind::kError) {
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ op = SelectObject(dc, white);
    for (int d = -1; d <= 1; ++d) {
      MoveToEx(dc, 10 + d, 10, nullptr);
      LineTo(dc, 22 + d, 22);
      MoveToEx(dc, 21 + d, 10, nullptr);
      LineTo(dc, 9 + d, 22);
    }
    SelectObject(dc, op);
    DeleteObject(white);
  } else {
    const char* mark = kind == IconKind::kQuestion ? "?" : kind == IconKind::kWarning ? "!" : "i";
    HFONT font = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ of = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kind == IconKind::kWarning ? RGB(0, 0, 0) : RGB(255, 255, 255));
    RECT r{0, kind == IconKind::kWarning ? 6 : 0, kIconSize, kIconSize};
    DrawTextA(dc, mark, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, of);
    DeleteObject(font);
  }
  SelectObject(dc, old_bitmap);
  DeleteDC(dc);
  HICON icon = CreateIconFromPixels(kIconSize, kIconSize, static_cast<const uint32_t*>(bits));
  DeleteObject(dib);
  return icon;
}

HICON icon_for(IconKind kind) {
  if (kind == IconKind::kNone) return nullptr;
  static HICON icons[5] = {};
  HICON& slot = icons[int(kind)];
  if (!slot) slot = draw_icon(kind);
  return slot;
}

// ---- The box ---------------------------------------------------------------------------------

HFONT message_font() {
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  return CreateFontIndirectA(&ncm.lfMessageFont);
}

SIZE text_size(HWND dlg, HFONT font, const std::string& text) {
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, kMaxTextWidth, 0};
  DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

HWND add_child(HWND dlg, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
               HFONT font) {
  HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dlg,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
  if (c) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return c;
}

void lay_out(HWND dlg, Box& box) {
  box.font = message_font();
  HICON icon = icon_for(icon_kind(box.type));
  SIZE text = text_size(dlg, box.font, box.text);
  int text_left = kMargin + (icon ? kIconSize + kMargin : 0);
  int body = std::max<int>(text.cy, icon ? kIconSize : 0);
  int buttons_w = int(box.buttons.size()) * kButtonWidth + int(box.buttons.size() - 1) * kButtonGap;
  int client_w = std::max({text_left + int(text.cx) + kMargin, buttons_w + 2 * kMargin, kMinClientWidth});
  int client_h = kMargin + body + kMargin + kButtonHeight + kMargin;
  if (icon) {
    HWND s = add_child(dlg, WC_STATICA, "", SS_ICON | SS_REALSIZECONTROL, kMargin, kMargin, kIconSize, kIconSize,
                       kIconId, box.font);
    SendMessageA(s, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  }
  add_child(dlg, WC_STATICA, box.text.c_str(), SS_LEFT | SS_NOPREFIX, text_left,
            kMargin + (body - int(text.cy)) / 2, int(text.cx) + 1, int(text.cy), kTextId, box.font);
  int x = (client_w - buttons_w) / 2, y = client_h - kMargin - kButtonHeight;
  int def = box.default_id();
  for (const ButtonSpec& b : box.buttons) {
    add_child(dlg, WC_BUTTONA, b.text, WS_TABSTOP | (b.id == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x, y,
              kButtonWidth, kButtonHeight, b.id, box.font);
    x += kButtonWidth + kButtonGap;
  }
  SendMessageA(dlg, DM_SETDEFID, WPARAM(def), 0);
  // The window around that client area, centred over the owner (or the screen).
  RECT r{0, 0, client_w, client_h};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongA(dlg, GWL_STYLE)), FALSE, DWORD(GetWindowLongA(dlg, GWL_EXSTYLE)));
  int w = r.right - r.left, h = r.bottom - r.top;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (box.owner && IsWindowVisible(box.owner)) GetWindowRect(box.owner, &area);
  int left = std::max<int>(0, area.left + (area.right - area.left - w) / 2);
  int top = std::max<int>(0, area.top + (area.bottom - area.top - h) / 2);
  SetWindowPos(dlg, (box.type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? HWND_TOPMOST : nullptr, left, top, w, h,
               ((box.type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? 0 : SWP_NOZORDER) | SWP_NOACTIVATE);
  // A question has no way out but its buttons.
  if (!box.has(IDCANCEL) && box.buttons.size() > 1)
    EnableMenuItem(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  // Through the dialog manager, so that the button drawn as the default
  // (the filled one) is the focused default, not the first button.
  SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, def)), TRUE);
}

INT_PTR CALLBACK box_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  Box* box = reinterpret_cast<Box*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      lay_out(dlg, *reinterpret_cast<Box*>(lp));
      return FALSE;
    case WM_COMMAND: {
      if (!box) return FALSE;
      int id = LOWORD(wp);
      if (box->has(id)) {
        EndDialog(dlg, id);
      } else if (id == IDCANCEL && box->buttons.size() == 1) {
        // Esc or the close box on a box with one button: that button.
        EndDialog(dlg, box->buttons[0].id);
      }
      return TRUE;
    }
    case WM_DESTROY:
      if (box && box->font) {
        // The controls go after the dialog's WM_DESTROY; they stop using the font first.
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
          SendMessageA(c, WM_SETFONT, 0, FALSE);
        DeleteObject(box->font);
        box->font = nullptr;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int run_message_box(HWND owner, const char* text, const char* caption, UINT type) {
  Box box;
  box.text = text ? text : "";
  box.type = type;
  // As the framework's modal path picks its owner: the window last active
  // in the owner's family. A box asked for while the frame's back half holds
  // the keyboard then belongs to the front half over it (or to the dialog
  // open there), so it stays above the whole frame and the front half is
  // disabled under it with the back half.
  box.owner = owner && IsWindow(owner) ? GetLastActivePopup(GetAncestor(owner, GA_ROOT)) : nullptr;
  box.buttons = buttons_of(type);
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.ex_style = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
  t.cx = 1;
  t.cy = 1;
  t.caption = caption ? caption : "Error";
  MessageBeep(type & MB_ICONMASK);
  // As the framework's own modal path does, the window heading the owner's
  // chain (the frame's back half under its front half) is disabled too: a
  // click, a key or a close there must not reach past the question.
  HWND chain_top = box.owner;
  for (HWND up = box.owner; up; up = GetWindow(up, GW_OWNER)) chain_top = up;
  bool disabled_top = chain_top != box.owner && IsWindowEnabled(chain_top);
  if (disabled_top) EnableWindow(chain_top, FALSE);
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, box.owner, box_proc, reinterpret_cast<LPARAM>(&box));
  if (disabled_top && IsWindow(chain_top)) EnableWindow(chain_top, TRUE);
  if (r <= 0) return box.has(IDCANCEL) ? IDCANCEL : box.buttons.back().id;
  return int(r);
}

}  // namespace platform::gui

// ---- The seam ------------------------------------------------------------------------------------

namespace platform {

namespace {

constexpr UINT kShowBox = WM_APP + 0x3B0;
constexpr char kHostClass[] = "TarnwickMessageBoxHost";

struct Request {
  std::string text;
  std::string caption;
  UINT type = MB_OK;
};

std::atomic<DWORD> g_ui_thread{0};
std::atomic<HWND> g_host{nullptr};

int show_on_this_thread(const char* text, const char* caption, UINT type) {
  return gui::run_message_box(GetActiveWindow(), text, caption, type);
}

// What a box answers when it cannot be shown: the answer that changes
// nothing.
int answer_without_box(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kShowBox) return DefWindowProcA(hwnd, msg, wp, lp);
  auto* request = reinterpret_cast<Request*>(lp);
  int answer = show_on_this_thread(request->text.c_str(), request->caption.c_str(), request->type);
  // A posted box belongs to the host; a sent one to the thread that waits.
  if (wp == 0) delete request;
  return answer;
}

int handle_box(const char* text, const char* caption, unsigned type) {
  if (GetCurrentThreadId() == g_ui_thread.load()) return show_on_this_thread(text, caption, type);
  HWND host = g_host.load();
  if (!host || !IsWindow(host)) return answer_without_box(type);
  if ((type & MB_TYPEMASK) == MB_OK) {
    auto* request = new Request{text ? text : "", caption ? caption : "", type};
    if (!PostMessageA(host, kShowBox, 0, reinterpret_cast<LPARAM>(request))) {
      delete request;
      return answer_without_box(type);
    }
    return IDOK;
  }
  Request request{text ? text : "", caption ? caption : "", type};
  LRESULT answer = SendMessageA(host, kShowBox, 1, reinterpret_cast<LPARAM>(&request));
  return answer ? int(answer) : answer_without_box(type);
}

}  // namespace

void use_drawn_message_boxes() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = host_proc;
    wc.lpszClassName = kHostClass;
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  if (!g_host.load() || !IsWindow(g_host.load()))
    g_host = CreateWindowExA(0, kHostClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  g_ui_thread = GetCurrentThreadId();
  set_message_box_handler(handle_box);
}

void stop_drawn_message_boxes() {
  set_message_box_handler({});
  g_ui_thread = 0;
  HWND host = g_host.exchange(nullptr);
  if (host && IsWindow(host)) DestroyWindow(host);
}

}  // namespace platform
