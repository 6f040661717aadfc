// The dialog manager: dialogs from our templates, the default dialog
// procedure (background, keyboard navigation and mnemonics, default button,
// focus memory), modal loops that disable the owner, and the dialog-item calls.
#include "platform/gui/dialog.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/gui/button.h"
#include "platform/gui/edit.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/mnemonic.h"
#include "platform/gui/static_control.h"
#include "platform/gui/window.h"

namespace platform {

namespace {

std::map<int, DialogTemplate>& templates() {
  static auto* t = new std::map<int, DialogTemplate>();
  return *t;
}

}  // namespace

void register_dialog_template(int id, DialogTemplate tmpl) {
  LayerLock lock;
  templates()[id] = std::move(tmpl);
}

const DialogTemplate* find_dialog_template(int id) {
  LayerLock lock;
  auto it = templates().find(id);
  return it == templates().end() ? nullptr : &it->second;
}

SIZE dialog_base_units(const std::string&, int points) {
  // Fixed units per point size (96 dpi), so layouts never depend on which
  // font happens to be installed.
  switch (points) {
    case 8: return SIZE{6, 13};
    case 9: return SIZE{7, 14};
    case 10: return SIZE{7, 16};
    case 11: return SIZE{8, 18};
    case 12: return SIZE{8, 20};
    default: {
      int h = std::max(8, MulDiv(points, 96, 72) + 2);
      return SIZE{std::max(4, (h * 6 + 6) / 13), h};
    }
  }
}

}  // namespace platform

namespace platform::gui {

namespace {

const char kDialogClass[] = "#32770";

DialogState* state_of(Window* w) { return w ? w->dialog.get() : nullptr; }

DLGPROC dialog_proc(HWND hwnd) {
  return reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
}

bool is_push_button(HWND hwnd) {
  LRESULT code = SendMessageA(hwnd, WM_GETDLGCODE, 0, 0);
  return code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

bool navigable(const Window* w) { return (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED); }

// The controls of a dialog in navigation order (the Z order of its children,
// which is template order). The children of a WS_EX_CONTROLPARENT child (a
// property sheet, a page) take part as if they were the dialog's own.
void collect_controls(const Window* parent, std::vector<Window*>& out) {
  for (Window* c : parent->children) {
    if (!navigable(c)) continue;
    if (c->ex_style & WS_EX_CONTROLPARENT) collect_controls(c, out);
    else out.push_back(c);
  }
}

struct Control {
  HWND hwnd;
  bool tab_stop;
};

std::vector<Control> controls(HWND dlg) {
  std::vector<Control> out;
  LayerLock lock;
  Window* d = window_ptr(dlg);
  if (!d) return out;
  std::vector<Window*> found;
  collect_controls(d, found);
  for (Window* c : found) out.push_back(Control{c->handle, (c->style & WS_TABSTOP) != 0});
  return out;
}

HWND first_tab_stop(HWND dlg) {
  for (const Control& c : controls(dlg))
    if (c.tab_stop) return c.hwnd;
  return nullptr;
}

// The control of the dialog that holds `hwnd` (a child of a control counts):
// a window whose parent is the dialog or a control parent inside it.
HWND dialog_child_of(HWND dlg, HWND hwnd) {
  LayerLock lock;
  Window* d = window_ptr(dlg);
  for (Window* w = window_ptr(hwnd); w && w != d; w = w->parent) {
    Window* p = w->parent;
    if (p == d) return w->handle;
    if (p && (p->ex_style & WS_EX_CONTROLPARENT) && is_descendant(d, p) && !(w->ex_style & WS_EX_CONTROLPARENT))
      return w->handle;
  }
  return nullptr;
}

// Keyboard navigation in a page or a sheet that is itself a control of a
// dialog serves the whole dialog: Tab leaves the page, Enter presses the
// dialog's default button.
HWND navigation_root(HWND dlg) {
  LayerLock lock;
  Window* w = window_ptr(dlg);
  while (w && w->parent && (w->style & WS_CHILD) && (w->ex_style & WS_EX_CONTROLPARENT)) w = w->parent;
  return w ? w->handle : nullptr;
}

LRESULT dialog_code(HWND hwnd) { return SendMessageA(hwnd, WM_GETDLGCODE, 0, 0); }

// Shows a push button as the default one or not. An owner-drawn button
// keeps its type: it draws what it likes.
void show_as_default(HWND button, bool on) {
  if (!button) return;
  DWORD type = DWORD(GetWindowLongA(button, GWL_STYLE)) & BS_TYPEMASK;
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return;
  LRESULT code = dialog_code(button);
  if (on && (code & DLGC_UNDEFPUSHBUTTON)) SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  if (!on && (code & DLGC_DEFPUSHBUTTON)) SendMessageA(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

// The push button that looks like the default follows the focus: a focused
// push button is the one Enter presses, otherwise the dialog's default is.
void show_default_button(HWND dlg, HWND focus) {
  HWND wanted = nullptr;
  if (focus && is_push_button(focus)) {
    wanted = focus;
  } else {
    LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(DWORD_PTR(def)) == DC_HASDEFID) wanted = GetDlgItem(dlg, int(LOWORD(DWORD_PTR(def))));
  }
  for (const Control& c : controls(dlg))
    if (c.hwnd != wanted) show_as_default(c.hwnd, false);
  show_as_default(wanted, true);
}

void set_dialog_focus(HWND dlg, HWND ctl) {
  if (!ctl) return;
  SetFocus(ctl);
  // An edit control selects its text when tabbed to.
  if (dialog_code(ctl) & DLGC_HASSETSEL) SendMessageA(ctl, EM_SETSEL, 0, -1);
  if (IsWindow(dlg)) show_default_button(dlg, GetFocus());
}

void press_default(HWND dlg) {
  HWND focus = GetFocus();
  HWND ctl = dialog_child_of(dlg, focus);
  if (ctl && is_push_button(ctl)) {
    // A focused push button is pressed, wherever it lies (a page's own).
    HWND parent = GetParent(ctl);
    if (IsWindowEnabled(ctl))
      SendMessageA(parent, WM_COMMAND, MAKEWPARAM(UINT(GetWindowLongPtrA(ctl, GWL_ID)), BN_CLICKED),
                   reinterpret_cast<LPARAM>(ctl));
    return;
  }
  LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
  UINT id = HIWORD(DWORD_PTR(def)) == DC_HASDEFID ? LOWORD(DWORD_PTR(def)) : IDOK;
  HWND button = GetDlgItem(dlg, int(id));
  if (button && !IsWindowEnabled(button)) return;
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// An arrow key moves within the focused control's group; an automatic
// radio button reached that way is checked.
void move_in_group(HWND dlg, bool previous) {
  HWND focus = GetFocus();
  HWND next = GetNextDlgGroupItem(dlg, focus, previous);
  if (!next || next == focus) return;
  set_dialog_focus(dlg, next);
  if ((GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
      (dialog_code(next) & DLGC_RADIOBUTTON))
    SendMessageA(next, BM_CLICK, 0, 0);
}

std::string text_of(HWND hwnd) {
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// A static shows its '&' as a mnemonic when it draws text with prefixes.
bool static_shows_prefix(HWND ctl) {
  DWORD style = DWORD(GetWindowLongA(ctl, GWL_STYLE));
  if (style & SS_NOPREFIX) return false;
  switch (style & SS_TYPEMASK) {
    case SS_LEFT: case SS_CENTER: case SS_RIGHT: case SS_SIMPLE: case SS_LEFTNOWORDWRAP:
      return true;
    default:
      return false;
  }
}

bool is_static_class(HWND ctl) {
  char cls[32] = {};
  GetClassNameA(ctl, cls, sizeof cls);
  return strcasecmp(cls, WC_STATICA) == 0;
}

// Buttons take mnemonics from their captions, and so do labels (text
// statics and group boxes), which hand them on to the control that follows.
bool takes_mnemonic(HWND ctl, LRESULT code) {
  if (code & DLGC_BUTTON) return true;
  if (!(code & DLGC_STATIC)) return false;
  return !is_static_class(ctl) || static_shows_prefix(ctl);
}

// The control that `typed` is the mnemonic of. The search starts after the
// focused control and goes round, so that a letter used twice reaches the
// next one.
HWND control_with_mnemonic(HWND root, unsigned typed) {
  std::vector<Control> all = controls(root);
  HWND current = dialog_child_of(root, GetFocus());
  size_t n = all.size(), start = 0;
  for (size_t i = 0; i < n; ++i)
    if (all[i].hwnd == current) start = i + 1;
  for (size_t k = 0; k < n; ++k) {
    HWND ctl = all[(start + k) % n].hwnd;
    if (takes_mnemonic(ctl, dialog_code(ctl)) && is_mnemonic(text_of(ctl), typed)) return ctl;
  }
  return nullptr;
}

// A button's mnemonic presses it as a click would (focus, then BN_CLICKED
// through BM_CLICK); a label's moves the focus to the control after it.
bool press_mnemonic(HWND root, unsigned typed) {
  HWND ctl = control_with_mnemonic(root, typed);
  if (!ctl) return false;
  LRESULT code = dialog_code(ctl);
  if (code & DLGC_STATIC) {
    if (HWND next = GetNextDlgTabItem(root, ctl, FALSE)) set_dialog_focus(root, next);
    return true;
  }
  set_dialog_focus(root, ctl);
  if (IsWindow(ctl)) SendMessageA(ctl, BM_CLICK, 0, 0);
  return true;
}

HWND create_dialog(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                   bool modal) {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProcA;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = kDialogClass;
    RegisterClassA(&wc);
    return true;
  }();
  (void)registered;
  SIZE bu = platform::dialog_base_units(t.font_face, t.font_points);
  auto px_x = [&](int v) { return MulDiv(v, bu.cx, 4); };
  auto px_y = [&](int v) { return MulDiv(v, bu.cy, 8); };
  DWORD style = t.style;
  DWORD ex = t.ex_style | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  RECT r{0, 0, px_x(t.cx), px_y(t.cy)};
  AdjustWindowRectEx(&r, style & ~WS_VISIBLE, FALSE, ex);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = px_x(t.x), y = px_y(t.y);
  if (!(style & WS_CHILD) && parent && !(style & DS_ABSALIGN)) {
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    x += o.x;
    y += o.y;
  }
  if ((style & DS_CENTER) && !(style & WS_CHILD)) {
    // Over the owner, or the screen without one; kept on the screen.
    RECT screen;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    RECT area = screen;
    if (parent) GetWindowRect(GetAncestor(parent, GA_ROOT), &area);
    x = area.left + (area.right - area.left - w) / 2;
    y = area.top + (area.bottom - area.top - h) / 2;
    x = std::max(int(screen.left), std::min(x, int(screen.right) - w));
    y = std::max(int(screen.top), std::min(y, int(screen.bottom) - h));
  }
  HWND dlg = CreateWindowExA(ex, kDialogClass, t.caption.c_str(), style & ~WS_VISIBLE, x, y, w, h, parent,
                             nullptr, instance, reinterpret_cast<LPVOID>(param));
  if (!dlg) return nullptr;
  HFONT font = nullptr;
  {
    LayerLock lock;
    Window* win = window_ptr(dlg);
    if (!win) return nullptr;
    if (!win->dialog) win->dialog = std::make_unique<DialogState>();
    win->dialog->modal = modal;
    win->dialog->base_units = bu;
  }
  SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (style & DS_SETFONT) {
    font = CreateFontA(-MulDiv(t.font_points, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                       0, t.font_face.c_str());
    {
      LayerLock lock;
      if (DialogState* s = state_of(window_ptr(dlg))) {
        s->font = font;
        s->own_font = true;
      }
    }
    SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  UINT default_id = 0;
  for (const DialogItemTemplate& item : t.items) {
    HWND ctl = CreateWindowExA(item.ex_style | WS_EX_NOPARENTNOTIFY, item.class_name.c_str(), item.text.c_str(),
                               item.style | WS_CHILD, px_x(item.x), px_y(item.y), px_x(item.cx), px_y(item.cy),
                               dlg, reinterpret_cast<HMENU>(uintptr_t(item.id)), instance, nullptr);
    if (!IsWindow(dlg)) return nullptr;
    if (!ctl) {
      if (style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      return nullptr;
    }
    if (font) SendMessageA(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!default_id && (item.style & 0xF) == BS_DEFPUSHBUTTON &&
        (SendMessageA(ctl, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
      default_id = UINT(item.id);
  }
  {
    LayerLock lock;
    if (DialogState* s = state_of(window_ptr(dlg))) s->default_id = default_id;
  }
  HWND first = first_tab_stop(dlg);
  // A page made to sit inside another dialog leaves the focus to that one.
  bool inner = (style & WS_CHILD) && (style & DS_CONTROL);
  if (SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg) && !inner) {
    // TRUE: the dialog manager puts the focus on the first control.
    first = first_tab_stop(dlg);
    if (first) set_dialog_focus(dlg, first);
  }
  if (!IsWindow(dlg)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

}  // namespace

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
  if (!tmpl) return nullptr;
  return create_dialog(instance, *tmpl, parent, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = IS_INTRESOURCE(name)
                                ? platform::find_dialog_template(int(reinterpret_cast<uintptr_t>(name)))
                                : nullptr;
  if (!t) {
    SetLastError(1812);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  DialogTemplate copy = *t;
  return create_dialog(instance, copy, parent, proc, param, false);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
  if (!tmpl) return -1;
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  bool disabled_owner = owner && IsWindowEnabled(owner);
  if (disabled_owner) EnableWindow(owner, FALSE);
  HWND dlg = create_dialog(instance, *tmpl, owner, proc, param, true);
  if (!dlg) {
    if (disabled_owner) EnableWindow(owner, TRUE);
    return -1;
  }
  {
    LayerLock lock;
    if (DialogState* s = state_of(window_ptr(dlg))) s->disabled_owner = disabled_owner ? owner : nullptr;
  }
  if (!IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);
  platform::run_message_loop(
      [&] {
        LayerLock lock;
        Window* w = window_ptr(dlg);
        return !w || !w->dialog || w->dialog->ended;
      },
      [&](MSG& m) { return IsDialogMessageA(dlg, &m) != 0; });
  INT_PTR result = -1;
  bool still_disabled = disabled_owner;
  {
    LayerLock lock;
    if (DialogState* s = state_of(window_ptr(dlg))) {
      result = s->result;
      still_disabled = s->disabled_owner != nullptr;
    }
  }
  // The owner comes back before the dialog goes, so activation returns to it.
  if (still_disabled) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  // The owner is the user's window again, also for the display.
  if (owner && IsWindowVisible(owner) && GetActiveWindow() == owner) SetForegroundWindow(owner);
  return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = IS_INTRESOURCE(name)
                                ? platform::find_dialog_template(int(reinterpret_cast<uintptr_t>(name)))
                                : nullptr;
  if (!t) return -1;
  DialogTemplate copy = *t;
  return DialogBoxIndirectParamA(instance, &copy, parent, proc, param);
}

BOOL EndDialog(HWND dlg, INT_PTR result) {
  bool modal;
  HWND owner;
  {
    LayerLock lock;
    Window* w = window_ptr(dlg);
    if (!w || !w->dialog) return FALSE;
    w->dialog->ended = true;
    w->dialog->result = result;
    modal = w->dialog->modal;
    owner = w->dialog->disabled_owner;
    w->dialog->disabled_owner = nullptr;
  }
  // The owner is enabled before the dialog hides, so that it takes the
  // activation back.
  if (owner) EnableWindow(owner, TRUE);
  if (modal) ShowWindow(dlg, SW_HIDE);
  // Wake the loop that waits for the end.
  PostMessageA(dlg, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (DLGPROC proc = dialog_proc(dlg)) {
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(dlg, msg, wp, lp);
    if (handled) {
      switch (msg) {
        case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_COMPAREITEM:
        case WM_QUERYDRAGICON: case WM_INITDIALOG:
          return handled;
        default:
          return IsWindow(dlg) ? GetWindowLongPtrA(dlg, DWLP_MSGRESULT) : 0;
      }
    }
  }
  if (!IsWindow(dlg)) return 0;
  switch (msg) {
    case WM_ERASEBKGND: {
      auto hdc = reinterpret_cast<HDC>(wp);
      HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageA(dlg, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(dlg)));
      if (!brush) return DefWindowProcA(dlg, msg, wp, lp);
      RECT rc;
      GetClientRect(dlg, &rc);
      FillRect(hdc, &rc, brush);
      return TRUE;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_SETFONT: {
      LayerLock lock;
      if (DialogState* s = state_of(window_ptr(dlg))) {
        if (s->own_font && s->font != reinterpret_cast<HFONT>(wp)) s->own_font = false;
        s->font = reinterpret_cast<HFONT>(wp);
      }
      return 0;
    }
    case WM_GETFONT: {
      LayerLock lock;
      DialogState* s = state_of(window_ptr(dlg));
      return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    }
    case DM_GETDEFID: {
      LayerLock lock;
      DialogState* s = state_of(window_ptr(dlg));
      return (s && s->default_id) ? MAKELRESULT(s->default_id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      UINT old_id;
      {
        LayerLock lock;
        DialogState* s = state_of(window_ptr(dlg));
        if (!s) return FALSE;
        old_id = s->default_id;
        s->default_id = UINT(wp);
      }
      // Buttons show which one Enter presses.
      if (old_id) show_as_default(GetDlgItem(dlg, int(old_id)), false);
      show_as_default(GetDlgItem(dlg, int(wp)), true);
      return TRUE;
    }
    case WM_ACTIVATE: {
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        LayerLock lock;
        if (DialogState* s = state_of(window_ptr(dlg)))
          if (f && is_descendant(window_ptr(dlg), window_ptr(f))) s->saved_focus = f;
        return 0;
      }
      [[fallthrough]];
    }
    case WM_SETFOCUS: {
      HWND target;
      {
        LayerLock lock;
        DialogState* s = state_of(window_ptr(dlg));
        target = s ? s->saved_focus : nullptr;
        if (target && !window_ptr(target)) target = nullptr;
      }
      if (!target || !IsWindowEnabled(target) || !IsWindowVisible(target)) target = first_tab_stop(dlg);
      if (target) set_dialog_focus(dlg, target);
      else if (msg == WM_ACTIVATE && !HIWORD(wp)) SetFocus(dlg);
      return 0;
    }
    case WM_SHOWWINDOW: {
      if (!wp) {
        HWND f = GetFocus();
        LayerLock lock;
        if (DialogState* s = state_of(window_ptr(dlg)))
          if (f && is_descendant(window_ptr(dlg), window_ptr(f))) s->saved_focus = f;
      }
      return DefWindowProcA(dlg, msg, wp, lp);
    }
    case WM_NEXTDLGCTL: {
      HWND root = navigation_root(dlg);
      HWND target;
      if (LOWORD(lp)) target = reinterpret_cast<HWND>(wp);
      else target = GetNextDlgTabItem(root, GetFocus(), wp != 0);
      if (target) set_dialog_focus(root, target);
      return 0;
    }
    case WM_NCDESTROY: {
      HFONT own = nullptr;
      {
        LayerLock lock;
        Window* w = window_ptr(dlg);
        if (w && w->dialog && w->dialog->own_font) own = w->dialog->font;
        if (w && w->dialog) w->dialog->font = nullptr;
      }
      if (own) DeleteObject(own);
      return DefWindowProcA(dlg, msg, wp, lp);
    }
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      return DefWindowProcA(dlg, msg, wp, lp);
    default:
      return DefWindowProcA(dlg, msg, wp, lp);
  }
}

BOOL IsDialogMessageA(HWND dlg, LPMSG msg) {
  if (!msg || !IsWindow(dlg)) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  HWND root = navigation_root(dlg);
  if (msg->message == WM_KEYDOWN) {
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & DLGC_WANTMESSAGE)) {
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          if (HWND next = GetNextDlgTabItem(root, GetFocus(), GetKeyState(VK_SHIFT) < 0)) set_dialog_focus(root, next);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (code & DLGC_WANTARROWS) break;
          move_in_group(root, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
          return TRUE;
        case VK_RETURN:
          press_default(root);
          return TRUE;
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(root, IDCANCEL);
          SendMessageA(root, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
          return TRUE;
        }
        default:
          break;
      }
    }
  }
  if (msg->message == WM_CHAR) {
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    bool control_wants_it = code & (DLGC_WANTMESSAGE | DLGC_WANTCHARS);
    if (!control_wants_it) {
      if (msg->wParam == '\r' || msg->wParam == 0x1B || msg->wParam == '\t') return TRUE;
      // A letter typed where no control takes text chooses by mnemonic.
      if (press_mnemonic(root, unsigned(msg->wParam))) return TRUE;
    }
  }
  // With Alt held a letter is a mnemonic wherever the focus is.
  if (msg->message == WM_SYSCHAR && press_mnemonic(root, unsigned(msg->wParam))) return TRUE;
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

HWND GetDlgItem(HWND dlg, int id) {
  LayerLock lock;
  Window* d = window_ptr(dlg);
  if (!d) return nullptr;
  for (Window* c : d->children)
    if (c->id == id) return c->handle;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  return (w && !w->is_top_level()) ? int(w->id) : 0;
}

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
  HWND ctl = GetDlgItem(dlg, id);
  return ctl ? SetWindowTextA(ctl, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR out, int size) {
  HWND ctl = GetDlgItem(dlg, id);
  if (!ctl) {
    if (out && size > 0) out[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextA(ctl, out, size));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed) {
  char buf[32];
  if (is_signed) std::snprintf(buf, sizeof buf, "%d", int(value));
  else std::snprintf(buf, sizeof buf, "%u", value);
  return SetDlgItemTextA(dlg, id, buf);
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL is_signed) {
  char buf[64];
  if (translated) *translated = FALSE;
  if (!GetDlgItemTextA(dlg, id, buf, sizeof buf)) return 0;
  char* end = nullptr;
  long long v = std::strtoll(buf, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (!end || end == buf || *end) return 0;
  if (!is_signed && v < 0) return 0;
  if (translated) *translated = TRUE;
  return UINT(v);
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND ctl = GetDlgItem(dlg, id);
  return ctl ? SendMessageA(ctl, msg, wp, lp) : 0;
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND ctl = GetDlgItem(dlg, id);
  if (!ctl) return FALSE;
  SendMessageA(ctl, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  return ctl ? UINT(SendMessageA(ctl, BM_GETCHECK, 0, 0)) : 0;
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<Control> all = controls(dlg);
  int n = int(all.size());
  HWND current = dialog_child_of(dlg, ctl);
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (all[size_t(i)].hwnd == current) at = i;
  // From the control (or from outside the list, at either end) to the next
  // tab stop round the list.
  int step = previous ? n - 1 : 1;
  int start = at >= 0 ? at : (previous ? 0 : n - 1);
  for (int k = 1; k <= n; ++k) {
    const Control& c = all[size_t((start + k * step) % n)];
    if (c.tab_stop) return c.hwnd;
  }
  return nullptr;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  // Within the group (from a WS_GROUP control up to the next one) among the
  // control's siblings, which may be a page's controls inside the dialog.
  std::vector<HWND> group;
  HWND current = dialog_child_of(dlg, ctl);
  {
    LayerLock lock;
    Window* c = window_ptr(current);
    if (!c || !c->parent) return nullptr;
    auto& kids = c->parent->children;
    auto at = std::find(kids.begin(), kids.end(), c);
    auto start = at;
    while (start != kids.begin() && !((*start)->style & WS_GROUP)) --start;
    for (auto it = start; it != kids.end(); ++it) {
      if (it != start && ((*it)->style & WS_GROUP)) break;
      if (navigable(*it)) group.push_back((*it)->handle);
    }
  }
  auto it = std::find(group.begin(), group.end(), current);
  if (group.empty()) return nullptr;
  if (it == group.end()) return group.front();
  if (previous) return it == group.begin() ? group.back() : *(it - 1);
  return (it + 1 == group.end()) ? group.front() : *(it + 1);
}

BOOL MapDialogRect(HWND dlg, LPRECT rc) {
  if (!rc) return FALSE;
  SIZE bu{6, 13};
  {
    LayerLock lock;
    if (DialogState* s = state_of(window_ptr(dlg))) bu = s->base_units;
  }
  rc->left = MulDiv(rc->left, bu.cx, 4);
  rc->right = MulDiv(rc->right, bu.cx, 4);
  rc->top = MulDiv(rc->top, bu.cy, 8);
  rc->bottom = MulDiv(rc->bottom, bu.cy, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  SIZE bu = platform::dialog_base_units("MS Shell Dlg", 8);
  return LONG(MAKELONG(DWORD(bu.cx), DWORD(bu.cy)));
}
