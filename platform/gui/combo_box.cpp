// The "ComboBox" control. See combo_box.h.
//
// The items live in the drop-down list window (a "ComboLBox" made with the
// combo box and destroyed with it); CB_* item messages are its LB_*
// messages. The combo box keeps the chosen item; while the list shows, the
// list's highlight follows the pointer and becomes the choice only when an
// item is clicked (or picked with the keys). Geometry of the field: a
// sunken 2-pixel edge, the drop-down button at the right inside it, the
// text (or the edit child) left of the button.
#include "platform/gui/combo_box.h"

#include <algorithm>
#include <string>

#include "platform/gui/control_support.h"
#include "platform/gui/edit.h"
#include "platform/gui/list_box.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

constexpr int kEditId = 1001;
constexpr int kEdge = 2;
constexpr int kFieldPadding = 1;

struct ComboState {
  HWND list = nullptr;
  HWND edit = nullptr;
  int chosen = -1;
  bool dropped = false;
  bool focused = false;
  bool hot = false;           // the mouse is over the box
  bool setting_edit = false;  // our own text changes are no user edits
  bool resizing = false;
  int dropped_height = 100;
  int dropped_width = 0;
  HFONT font = nullptr;
};

ControlStates<ComboState>& states() {
  static auto* s = new ControlStates<ComboState>();
  return *s;
}

WNDPROC g_edit_proc = nullptr;  // the Edit class procedure, under our subclass of the edit child

bool is_list_only(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & 3) == CBS_DROPDOWNLIST; }

LRESULT to_list(const ComboState& s, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  return s.list ? SendMessageA(s.list, msg, wp, lp) : CB_ERR;
}

int count(const ComboState& s) { return int(to_list(s, LB_GETCOUNT)); }
int item_height(const ComboState& s) { return std::max(1, int(to_list(s, LB_GETITEMHEIGHT))); }
int field_height(const ComboState& s) { return item_height(s) + 2 * (kEdge + kFieldPadding); }

std::string item_text(const ComboState& s, int i) {
  int n = int(to_list(s, LB_GETTEXTLEN, WPARAM(i)));
  if (n < 0) return std::string();
  std::string t(size_t(n) + 1, '\0');
  to_list(s, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t.data()));
  t.resize(size_t(n));
  return t;
}

// ---- Geometry -------------------------------------------------------------------------------

RECT inner_rect(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  InflateRect(&rc, -kEdge, -kEdge);
  return rc;
}

RECT button_rect(HWND hwnd) {
  RECT in = inner_rect(hwnd);
  return RECT{std::max<LONG>(in.left, in.right - GetSystemMetrics(SM_CXVSCROLL)), in.top, in.right, in.bottom};
}

RECT text_rect(HWND hwnd) {
  RECT in = inner_rect(hwnd);
  in.right = button_rect(hwnd).left;
  return in;
}

RECT edit_rect(HWND hwnd) {
  RECT r = text_rect(hwnd);
  InflateRect(&r, -kFieldPadding, -kFieldPadding);
  return r;
}

// Where the drop-down goes, in screen coordinates: under the field, or
// over it when the screen has no room below. It shows whole rows only,
// unless the box was made with CBS_NOINTEGRALHEIGHT.
RECT drop_down_rect(HWND hwnd, const ComboState& s) {
  RECT field;
  GetWindowRect(hwnd, &field);
  int rows = std::max(1, count(s));
  int room = std::max(item_height(s), s.dropped_height - field_height(s));
  if (!(GetWindowLongA(hwnd, GWL_STYLE) & CBS_NOINTEGRALHEIGHT)) room -= room % item_height(s);
  int h = std::min(rows * item_height(s), room) + 2 * GetSystemMetrics(SM_CYBORDER);
  int w = std::max<int>(field.right - field.left, s.dropped_width);
  int y = field.bottom;
  if (y + h > GetSystemMetrics(SM_CYSCREEN) && field.top - h >= 0) y = field.top - h;
  return RECT{field.left, y, field.left + w, y + h};
}

// The field keeps its own height whatever the caller asks for.
void keep_field_height(HWND hwnd, ComboState& s) {
  RECT r;
  GetWindowRect(hwnd, &r);
  s.resizing = true;
  SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, field_height(s),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  s.resizing = false;
  if (s.edit) {
    RECT e = edit_rect(hwnd);
    MoveWindow(s.edit, e.left, e.top, e.right - e.left, e.bottom - e.top, TRUE);
  }
}

// ---- Choosing and dropping down ----------------------------------------------------------------

void invalidate_field(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

void show_choice_in_edit(ComboState& s) {
  if (!s.edit) return;
  s.setting_edit = true;
  SetWindowTextA(s.edit, s.chosen >= 0 ? item_text(s, s.chosen).c_str() : "");
  SendMessageA(s.edit, EM_SETSEL, 0, -1);
  s.setting_edit = false;
}

// Makes item `i` (-1: none) the choice; the parent hears CBN_SELCHANGE when
// the user made it.
void choose(HWND hwnd, ComboState& s, int i, bool by_user) {
  if (i < 0 || i >= count(s)) i = -1;
  to_list(s, LB_SETCURSEL, WPARAM(i));
  if (i == s.chosen) return;
  s.chosen = i;
  show_choice_in_edit(s);
  invalidate_field(hwnd);
  if (by_user) send_command_notify(hwnd, CBN_SELCHANGE);
}

void drop_down(HWND hwnd, ComboState& s) {
  if (s.dropped || !s.list) return;
  send_command_notify(hwnd, CBN_DROPDOWN);  // the parent may fill the list now
  if (!IsWindow(hwnd) || s.dropped) return;
  to_list(s, LB_SETCURSEL, WPARAM(s.chosen));
  RECT r = drop_down_rect(hwnd, s);
  SetWindowPos(s.list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  s.dropped = true;
  SetCapture(s.list);
  invalidate_field(hwnd);
}

// Hides the list; `ended` (CBN_SELENDOK or CBN_SELENDCANCEL) goes first.
void close_up(HWND hwnd, ComboState& s, UINT ended) {
  if (!s.dropped) return;
  send_command_notify(hwnd, ended);
  if (!IsWindow(hwnd) || !s.dropped) return;
  s.dropped = false;
  ShowWindow(s.list, SW_HIDE);
  if (GetCapture() == s.list) ReleaseCapture();
  invalidate_field(hwnd);
  send_command_notify(hwnd, CBN_CLOSEUP);
}

// The item the list highlights becomes the choice.
void accept_list_choice(HWND hwnd, ComboState& s) {
  int i = int(to_list(s, LB_GETCURSEL));
  close_up(hwnd, s, CBN_SELENDOK);
  if (IsWindow(hwnd) && i >= 0) choose(hwnd, s, i, true);
}

void toggle(HWND hwnd, ComboState& s) {
  if (s.dropped) accept_list_choice(hwnd, s);
  else drop_down(hwnd, s);
}

// ---- Keys and wheel --------------------------------------------------------------------------------

// Keys for the combo box itself (also those typed into its edit child).
bool on_key(HWND hwnd, ComboState& s, UINT vk, bool alt) {
  bool list_only = is_list_only(hwnd);
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    toggle(hwnd, s);
    return true;
  }
  if (s.dropped && vk == VK_RETURN) {
    accept_list_choice(hwnd, s);
    return true;
  }
  if (s.dropped && vk == VK_ESCAPE) {
    close_up(hwnd, s, CBN_SELENDCANCEL);
    return true;
  }
  int n = count(s), page = std::max(1, s.dropped_height / item_height(s) - 2);
  int from = s.chosen, to;
  switch (vk) {
    case VK_UP: to = from - 1; break;
    case VK_DOWN: to = from + 1; break;
    case VK_LEFT: if (!list_only) return false; to = from - 1; break;
    case VK_RIGHT: if (!list_only) return false; to = from + 1; break;
    case VK_PRIOR: to = from - page; break;
    case VK_NEXT: to = from + page; break;
    case VK_HOME: if (!list_only) return false; to = 0; break;
    case VK_END: if (!list_only) return false; to = n - 1; break;
    default: return false;
  }
  if (n > 0) choose(hwnd, s, std::clamp(to, 0, n - 1), true);
  return true;
}

// A typed character picks the next item starting with it.
void on_char(HWND hwnd, ComboState& s, WPARAM wp) {
  if (wp < 0x20 || !is_list_only(hwnd)) return;
  char key[2] = {char(wp), 0};
  int i = int(to_list(s, LB_FINDSTRING, WPARAM(s.chosen), reinterpret_cast<LPARAM>(key)));
  if (i >= 0) choose(hwnd, s, i, true);
}

void on_wheel(HWND hwnd, ComboState& s, WPARAM wp, LPARAM lp) {
  if (s.dropped) {
    to_list(s, WM_MOUSEWHEEL, wp, lp);
    return;
  }
  int notches = int(SHORT(HIWORD(wp))) / 120;
  int n = count(s);
  if (notches && n > 0) choose(hwnd, s, std::clamp(s.chosen - notches, 0, n - 1), true);
}

// The edit child's keys that belong to the combo box.
LRESULT CALLBACK edit_child_proc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
  HWND combo = GetParent(edit);
  if (auto s = states().get(combo)) {
    bool alt = msg == WM_SYSKEYDOWN;
    if ((msg == WM_KEYDOWN || alt) && on_key(combo, *s, UINT(wp), alt)) return 0;
    if (msg == WM_CHAR && (wp == '\r' || wp == 0x1B) && s->dropped) return 0;
    if (msg == WM_GETDLGCODE)
      return CallWindowProcA(g_edit_proc, edit, msg, wp, lp) | (s->dropped ? DLGC_WANTMESSAGE : 0);
  }
  return CallWindowProcA(g_edit_proc, edit, msg, wp, lp);
}

// ---- Painting ------------------------------------------------------------------------------------

// The drop-down button: no bevel, a chevron on the field; the mouse over
// it or a press tint it.
void draw_button(HWND hwnd, HDC hdc, const ComboState& s) {
  const VisualStyle& vs = visual_style();
  RECT b = button_rect(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  bool pressed = s.dropped && GetKeyState(VK_LBUTTON) < 0;
  if (enabled && (pressed || s.hot)) fill_solid_rect(hdc, b, pressed ? vs.button_pressed : vs.button_hot);
  draw_chevron(hdc, b, 0, enabled ? vs.text_soft : vs.disabled_text);
}

void draw_choice(HWND hwnd, HDC hdc, const ComboState& s, COLORREF text_color) {
  RECT r = edit_rect(hwnd);
  bool highlight = s.focused && !s.dropped;
  if (highlight) FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  if (s.chosen >= 0) {
    std::string t = item_text(s, s.chosen);
    RECT tr{r.left + 2, r.top, r.right - 1, r.bottom};
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text_color);
    DrawTextA(hdc, t.c_str(), int(t.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
}

// A flat field: the parent's field colour inside a 1-px border that turns
// to the accent while the box has the focus or is dropped down.
void paint(HWND hwnd, HDC hdc, const ComboState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool enabled = IsWindowEnabled(hwnd);
  HGDIOBJ old_font = SelectObject(hdc, control_font(s.font));
  HBRUSH field = parent_control_brush(hwnd, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, hdc);
  COLORREF text = enabled ? GetTextColor(hdc) : visual_style().disabled_text;
  FillRect(hdc, &rc, field);
  draw_field_frame(hdc, rc, s.focused || s.dropped, s.hot, enabled);
  if (is_list_only(hwnd)) draw_choice(hwnd, hdc, s, text);
  draw_button(hwnd, hdc, s);
  SelectObject(hdc, old_font);
}

// The mouse came over the box or left it.
void set_hot(HWND hwnd, ComboState& s, bool hot) {
  if (set_hover(hwnd, s.hot, hot)) invalidate_field(hwnd);
}

// ---- Messages ----------------------------------------------------------------------------------------

void create_parts(HWND hwnd, ComboState& s, const CREATESTRUCTA* cs) {
  s.list = create_combo_list(hwnd, GetWindowLongA(hwnd, GWL_STYLE) & CBS_SORT);
  if (cs) s.dropped_height = cs->cy;
  if (!is_list_only(hwnd)) {
    DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
    DWORD edit_style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) |
                       ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
    s.edit = CreateWindowExA(0, WC_EDITA, "", edit_style, 0, 0, 10, 10, hwnd,
                             reinterpret_cast<HMENU>(uintptr_t(kEditId)), nullptr, nullptr);
    if (s.edit) {
      WNDPROC old = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(s.edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(edit_child_proc)));
      if (!g_edit_proc) g_edit_proc = old;
    }
  }
  keep_field_height(hwnd, s);
}

LRESULT child_command(HWND hwnd, ComboState& s, WPARAM wp, LPARAM lp) {
  auto from = reinterpret_cast<HWND>(lp);
  UINT code = HIWORD(wp);
  if (from && from == s.list) {
    if (code == LBN_SELCHANGE) accept_list_choice(hwnd, s);
    else if (code == LBN_SELCANCEL) close_up(hwnd, s, CBN_SELENDCANCEL);
    return 0;
  }
  if (from && from == s.edit) {
    switch (code) {
      case EN_UPDATE: if (!s.setting_edit) send_command_notify(hwnd, CBN_EDITUPDATE); break;
      case EN_CHANGE: if (!s.setting_edit) send_command_notify(hwnd, CBN_EDITCHANGE); break;
      case EN_SETFOCUS:
        s.focused = true;
        invalidate_field(hwnd);
        send_command_notify(hwnd, CBN_SETFOCUS);
        break;
      case EN_KILLFOCUS:
        s.focused = false;
        invalidate_field(hwnd);
        close_up(hwnd, s, CBN_SELENDCANCEL);
        if (IsWindow(hwnd)) send_command_notify(hwnd, CBN_KILLFOCUS);
        break;
      default: break;
    }
  }
  return 0;
}

LRESULT text_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ComboState& s) {
  if (s.edit) {
    // The program's text is no edit by the user.
    bool setting = msg == WM_SETTEXT;
    if (setting) s.setting_edit = true;
    LRESULT r = SendMessageA(s.edit, msg, wp, lp);
    if (setting) s.setting_edit = false;
    return r;
  }
  switch (msg) {
    case WM_SETTEXT: {
      int i = int(to_list(s, LB_FINDSTRINGEXACT, WPARAM(-1), lp));
      if (i < 0) return CB_ERR;
      choose(hwnd, s, i, false);
      return TRUE;
    }
    case WM_GETTEXT: return copy_text_out(item_text(s, s.chosen), reinterpret_cast<char*>(lp), int(wp));
    default: return LRESULT(item_text(s, s.chosen).size());
  }
}

LRESULT combo_items(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ComboState& s) {
  switch (msg) {
    case CB_ADDSTRING: return to_list(s, LB_ADDSTRING, wp, lp);
    case CB_INSERTSTRING: return to_list(s, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING: {
      int i = int(wp);
      LRESULT r = to_list(s, LB_DELETESTRING, wp);
      if (r >= 0 && i == s.chosen) {
        s.chosen = -1;
        show_choice_in_edit(s);
        invalidate_field(hwnd);
      } else if (r >= 0 && i < s.chosen) {
        --s.chosen;
      }
      return r;
    }
    case CB_RESETCONTENT:
      to_list(s, LB_RESETCONTENT);
      s.chosen = -1;
      show_choice_in_edit(s);
      invalidate_field(hwnd);
      return CB_OKAY;
    case CB_GETCOUNT: return count(s);
    case CB_GETCURSEL: return s.chosen;
    case CB_SETCURSEL: {
      int i = int(wp);
      choose(hwnd, s, i, false);
      return (i >= 0 && i < count(s)) ? i : CB_ERR;
    }
    case CB_GETLBTEXT: return to_list(s, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN: return to_list(s, LB_GETTEXTLEN, wp);
    case CB_GETITEMDATA: return to_list(s, LB_GETITEMDATA, wp);
    case CB_SETITEMDATA: return to_list(s, LB_SETITEMDATA, wp, lp);
    case CB_FINDSTRING: return to_list(s, LB_FINDSTRING, wp, lp);
    case CB_FINDSTRINGEXACT: return to_list(s, LB_FINDSTRINGEXACT, wp, lp);
    case CB_SELECTSTRING: {
      int i = int(to_list(s, LB_FINDSTRING, wp, lp));
      if (i >= 0) choose(hwnd, s, i, false);
      return i;
    }
    case CB_GETTOPINDEX: return to_list(s, LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return to_list(s, LB_SETTOPINDEX, wp) == LB_ERR ? CB_ERR : 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT combo_view(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ComboState& s) {
  switch (msg) {
    case CB_SHOWDROPDOWN:
      if (wp) drop_down(hwnd, s);
      else close_up(hwnd, s, CBN_SELENDCANCEL);
      return TRUE;
    case CB_GETDROPPEDSTATE: return s.dropped;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return CB_ERR;
      GetWindowRect(hwnd, r);
      r->bottom = r->top + std::max(s.dropped_height, field_height(s));
      return TRUE;
    }
    case CB_GETITEMHEIGHT:
      return int(wp) == -1 ? field_height(s) - 2 * (kEdge + kFieldPadding) : item_height(s);
    case CB_SETITEMHEIGHT:
      if (int(wp) == -1) return CB_ERR;  // the field follows the list's item height
      to_list(s, LB_SETITEMHEIGHT, 0, lp);
      keep_field_height(hwnd, s);
      return 0;
    case CB_GETDROPPEDWIDTH: {
      RECT r;
      GetWindowRect(hwnd, &r);
      return std::max<int>(s.dropped_width, r.right - r.left);
    }
    case CB_SETDROPPEDWIDTH: s.dropped_width = int(wp); return s.dropped_width;
    case CB_LIMITTEXT: return s.edit ? SendMessageA(s.edit, EM_LIMITTEXT, wp, 0) : CB_ERR;
    case CB_GETEDITSEL: return s.edit ? SendMessageA(s.edit, EM_GETSEL, wp, lp) : CB_ERR;
    case CB_SETEDITSEL:
      if (!s.edit) return CB_ERR;
      SendMessageA(s.edit, EM_SETSEL, WPARAM(SHORT(LOWORD(DWORD(lp)))), LPARAM(SHORT(HIWORD(DWORD(lp)))));
      return TRUE;
    default: return combo_items(hwnd, msg, wp, lp, s);
  }
}

LRESULT combo_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const std::shared_ptr<ComboState>& sp) {
  ComboState& s = *sp;
  switch (msg) {
    case WM_CREATE: create_parts(hwnd, s, reinterpret_cast<CREATESTRUCTA*>(lp)); return 0;
    case WM_DESTROY: {
      // The list goes quietly: what it says while it goes is no longer ours.
      HWND list = s.list;
      s.list = nullptr;
      s.dropped = false;
      if (list) DestroyWindow(list);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // A new height is the height when dropped down.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (pos && !(pos->flags & SWP_NOSIZE) && !s.resizing && s.list && pos->cy != field_height(s)) {
        s.dropped_height = pos->cy;
        pos->cy = field_height(s);
      }
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    case WM_SIZE:
      if (s.edit) {
        RECT e = edit_rect(hwnd);
        MoveWindow(s.edit, e.left, e.top, e.right - e.left, e.bottom - e.top, TRUE);
      }
      invalidate_field(hwnd);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | (s.dropped ? DLGC_WANTMESSAGE : 0);
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      to_list(s, WM_SETFONT, wp, 0);
      if (s.edit) SendMessageA(s.edit, WM_SETFONT, wp, 0);
      keep_field_height(hwnd, s);
      if (LOWORD(DWORD(lp))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return text_message(hwnd, msg, wp, lp, s);
    case WM_ENABLE:
      if (s.edit) EnableWindow(s.edit, BOOL(wp));
      invalidate_field(hwnd);
      return 0;
    case WM_SETFOCUS:
      if (s.edit) {
        SetFocus(s.edit);
        SendMessageA(s.edit, EM_SETSEL, 0, -1);
        return 0;
      }
      s.focused = true;
      invalidate_field(hwnd);
      send_command_notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (s.edit) return 0;
      s.focused = false;
      close_up(hwnd, s, CBN_SELENDCANCEL);
      if (!IsWindow(hwnd)) return 0;
      invalidate_field(hwnd);
      send_command_notify(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      HWND focus_to = s.edit ? s.edit : hwnd;
      if (GetFocus() != focus_to) SetFocus(hwnd);
      if (!IsWindow(hwnd)) return 0;
      RECT b = button_rect(hwnd);
      if (s.edit && !PtInRect(&b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) return 0;
      drop_down(hwnd, s);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (on_key(hwnd, s, UINT(wp), msg == WM_SYSKEYDOWN)) return 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CHAR: on_char(hwnd, s, wp); return 0;
    case WM_MOUSEWHEEL: on_wheel(hwnd, s, wp, lp); return 0;
    case WM_NCCALCSIZE:
      // The whole window is the field: WS_VSCROLL and WS_HSCROLL on a combo
      // box are its list's, never bars beside the field.
      return 0;
    case WM_MOUSEMOVE:
      set_hot(hwnd, s, true);
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_MOUSELEAVE:
      set_hot(hwnd, s, false);
      return 0;
    case WM_SETCURSOR:
      if (DefWindowProcA(hwnd, msg, wp, lp)) return TRUE;
      // Nothing can be typed into the field itself (the edit child of a
      // CBS_DROPDOWN box shows its own I-beam): the arrow, over all of it.
      if (reinterpret_cast<HWND>(wp) != hwnd) return FALSE;
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return TRUE;
    case WM_COMMAND: return child_command(hwnd, s, wp, lp);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: {
      // The parts' colours are the parent's to choose.
      HWND parent = GetParent(hwnd);
      LRESULT r = parent ? SendMessageA(parent, msg, wp, lp) : 0;
      return r ? r : DefWindowProcA(hwnd, msg, wp, lp);
    }
    default: return combo_view(hwnd, msg, wp, lp, s);
  }
}

LRESULT CALLBACK combo_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp, [&](HDC hdc, const std::shared_ptr<ComboState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<ComboState>& state) { return combo_message(hwnd, msg, wp, lp, state); });
}

const bool g_registered = register_control_class(WC_COMBOBOXA, combo_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui
