// The "Button" control. See button.h for the behaviour subclasses rely on.
#include "platform/gui/button.h"

#include <algorithm>
#include <string>

#include "platform/gui/control_support.h"
#include "platform/gui/dialog.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

// State kept for each button window, handed to the handlers through ControlStates; check, pushed
// and focused are the parts that BM_GETSTATE reports.
struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  bool mouse_down = false;  // a press with the mouse, released by the button's own capture
  bool key_down = false;    // a press with the space bar
  bool hot = false;         // the mouse is over the button
  HFONT font = nullptr;
  // Stored and returned by BM_SETIMAGE and BM_GETIMAGE.
  HANDLE image = nullptr;
};

// Created on first use and never deleted, so it stays usable while other static objects are being
// destroyed.
ControlStates<ButtonState>& states() {
  static auto* s = new ControlStates<ButtonState>();
  return *s;
}

// The low type bits of the style say which kind of button this is; the other style bits stay out.
UINT type_of(HWND hwnd) { return UINT(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool is_check_type(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool is_radio_type(UINT type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// The buffer gets one byte more than the text length for the terminating zero, then shrinks to the
// count actually copied: "OK" gives a 3-byte buffer cut back to 2.
std::string text_of(HWND hwnd) {
  std::string s(size_t(GetWindowTextLengthA(hwnd)) + 1, '\0');
  s.resize(size_t(GetWindowTextA(hwnd, s.data(), int(s.size()))));
  return s;
}

// A transparent background lets the fill already painted show behind the text; DrawTextA may
// change its rectangle, so rc is taken by value.
void draw_caption(HWND hwnd, HDC hdc, RECT rc, UINT format, COLORREF color) {
  std::string text = text_of(hwnd);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, color);
  DrawTextA(hdc, text.c_str(), int(text.size()), &rc, format);
}

// A push button: flat, a 1-px border, the accent for the default button; the
// mouse over it and a press change its fill, the focus adds an accent ring.
void paint_push(HWND hwnd, HDC hdc, const ButtonState& s, DWORD style, bool enabled) {
  const VisualStyle& vs = visual_style();
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The returned brush is not kept; the whole face is painted by fill_solid_rect below.
  parent_control_brush(hwnd, WM_CTLCOLORBTN, hdc);
  bool is_default = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  // Also looks hot while a mouse press is dragged outside: mouse_down is still true but pushed has
  // gone false.
  bool hot = s.hot || (s.mouse_down && !s.pushed);
  COLORREF fill, border, ink;
  if (is_default) {
    // States take priority in this order: disabled, then pushed, then hot, then the normal look.
    fill = !enabled ? vs.accent_disabled : s.pushed ? vs.accent_pressed : hot ? vs.accent_hot : vs.accent;
    border = fill;
    ink = vs.accent_text;
  } else {
    fill = !enabled ? vs.disabled_face : s.pushed ? vs.button_pressed : hot ? vs.button_hot : vs.button_face;
    border = !enabled ? vs.disabled_border : s.pushed ? vs.accent_pressed : hot ? vs.accent : vs.border;
    ink = enabled ? vs.text : vs.disabled_text;
  }
  fill_solid_rect(hdc, rc, fill);
  frame_rect(hdc, rc, border, vs.border_width);
  if (s.focused && enabled) {
    // A default button already wears the accent: its ring is drawn inside
    // in the text colour of the accent.
    RECT ring = rc;
    // The ring sits inside the border; with a border width of 1 it is inset by 1 px, or by 2 px
    // for a default button.
    InflateRect(&ring, -(vs.border_width + (is_default ? 1 : 0)), -(vs.border_width + (is_default ? 1 : 0)));
    if (is_default) frame_rect(hdc, ring, vs.accent_text, vs.focus_width);
    else {
      // A focused plain button also gets its outer border redrawn in the accent.
      frame_rect(hdc, rc, vs.accent, vs.border_width);
      frame_rect(hdc, ring, vs.accent, vs.focus_width);
    }
  }
  RECT text = rc;
  // Text is inset 2 px on the left and right and 1 px at the top and bottom.
  InflateRect(&text, -2, -1);
  UINT format = DT_CENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
  draw_caption(hwnd, hdc, text, format, ink);
}

void paint_radio_circle(HDC hdc, const RECT& box, UINT check, bool hot, bool pressed, bool enabled) {
  const VisualStyle& vs = visual_style();
  // The ring uses the accent while hot, pressed or checked, and grey when disabled.
  COLORREF ring = !enabled ? vs.disabled_border : (hot || pressed || check == BST_CHECKED) ? vs.accent : vs.border_hot;
  COLORREF face = !enabled ? vs.disabled_face : pressed ? vs.accent_soft : vs.field;
  // Both objects are created for this call only; the old pen and brush are selected back before
  // they are deleted.
  HBRUSH face_brush = CreateSolidBrush(face);
  HPEN pen = CreatePen(PS_SOLID, 1, ring);
  HGDIOBJ old_brush = SelectObject(hdc, face_brush);
  HGDIOBJ old_pen = SelectObject(hdc, pen);
  Ellipse(hdc, box.left, box.top, box.right, box.bottom);
  if (check == BST_CHECKED) {
    HBRUSH dot = CreateSolidBrush(enabled ? vs.accent : vs.accent_disabled);
    SelectObject(hdc, dot);
    SelectObject(hdc, GetStockObject(NULL_PEN));
    // The dot is 3 px inside the ring on each side: a 13 px box gives a 7 px dot.
    Ellipse(hdc, box.left + 3, box.top + 3, box.right - 3, box.bottom - 3);
    // The face brush goes back in so that the dot is no longer selected when it is deleted.
    SelectObject(hdc, face_brush);
    DeleteObject(dot);
  }
  SelectObject(hdc, old_pen);
  SelectObject(hdc, old_brush);
  DeleteObject(pen);
  DeleteObject(face_brush);
}

void paint_check_or_radio(HWND hwnd, HDC hdc, const ButtonState& s, DWORD style, bool enabled) {
  const VisualStyle& vs = visual_style();
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH bg = parent_control_brush(hwnd, WM_CTLCOLORSTATIC, hdc);
  // Read after parent_control_brush, so it is whatever text colour the DC holds once the parent
  // has answered.
  COLORREF parent_ink = GetTextColor(hdc);
  FillRect(hdc, &rc, bg);
  const int size = vs.check_size;
  bool left_text = style & BS_LEFTTEXT;
  // Centres the box vertically: a client area 20 px high with a 13 px box gives top = 3.
  int top = (rc.top + rc.bottom - size) / 2;
  // With BS_LEFTTEXT the box sits at the right edge and the text to its left.
  RECT box = left_text ? RECT{rc.right - size, top, rc.right, top + size} : RECT{rc.left, top, rc.left + size, top + size};
  bool hot = s.hot || (s.mouse_down && !s.pushed);
  if (is_radio_type(style & BS_TYPEMASK)) paint_radio_circle(hdc, box, s.check, hot, s.pushed, enabled);
  else draw_check_square(hdc, box, s.check, hot, s.pushed, enabled);
  // The text keeps a 4 px gap from the box.
  RECT text = left_text ? RECT{rc.left, rc.top, box.left - 4, rc.bottom} : RECT{box.right + 4, rc.top, rc.right, rc.bottom};
  UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
  // The text in the colour the parent chose (WM_CTLCOLORSTATIC), grey when
  // disabled.
  COLORREF ink = enabled ? parent_ink : vs.disabled_text;
  draw_caption(hwnd, hdc, text, format, ink);
  if (s.focused) {
    std::string caption = text_of(hwnd);
    RECT measure = text;
    // DT_CALCRECT only measures, so the outline follows the text actually drawn.
    DrawTextA(hdc, caption.c_str(), int(caption.size()), &measure, format | DT_CALCRECT);
    // The outline starts 2 px left of the text and is centred on it vertically, 1 px above; for
    // example text 10 px tall in a 20 px area gives a top of 4.
    RECT f{measure.left - 2, text.top + (text.bottom - text.top - (measure.bottom - measure.top)) / 2 - 1,
           std::min(measure.right + 2, rc.right), 0};
    // Both ends are clamped to the client area, so the outline never leaves the control.
    f.bottom = std::min(f.top + (measure.bottom - measure.top) + 2, rc.bottom);
    f.top = std::max(f.top, rc.top);
    draw_focus_outline(hdc, f);
  }
}

// A group box: a thin line round the group, its label over the line.
void paint_group_box(HWND hwnd, HDC hdc, bool enabled) {
  const VisualStyle& vs = visual_style();
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH bg = parent_control_brush(hwnd, WM_CTLCOLORSTATIC, hdc);
  TEXTMETRICA tm{};
  GetTextMetricsA(hdc, &tm);
  RECT frame = rc;
  // The frame begins half a text line down, so its top edge runs through the middle of the label.
  frame.top += tm.tmHeight / 2;
  frame_rect(hdc, frame, vs.border, vs.border_width);
  std::string text = text_of(hwnd);
  // Without text there is no label, only the frame.
  if (text.empty()) return;
  RECT t{rc.left + 8, rc.top, rc.right - 8, rc.top + tm.tmHeight};
  RECT measure = t;
  DrawTextA(hdc, text.c_str(), int(text.size()), &measure, DT_SINGLELINE | DT_CALCRECT);
  // The area behind the label, 3 px wider on each side, is filled with the parent's brush so that
  // the frame line does not show through the label.
  RECT behind{t.left - 3, t.top, std::min(measure.right + 3, t.right), t.bottom};
  FillRect(hdc, &behind, bg);
  draw_caption(hwnd, hdc, t, DT_SINGLELINE, enabled ? vs.text : vs.disabled_text);
}

// Drawing is left to the parent through WM_DRAWITEM; if the control has no parent, nothing is
// drawn.
void paint_owner_drawn(HWND hwnd, HDC hdc, const ButtonState& s, bool enabled) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = UINT(control_id(hwnd));
  dis.itemID = 0;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED) |
                  (s.check == BST_CHECKED ? ODS_CHECKED : 0);
  dis.hwndItem = hwnd;
  dis.hDC = hdc;
  GetClientRect(hwnd, &dis.rcItem);
  HWND parent = control_parent(hwnd);
  if (parent) SendMessageA(parent, WM_DRAWITEM, WPARAM(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
}

void paint(HWND hwnd, HDC hdc, const ButtonState& s) {
  DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
  bool enabled = IsWindowEnabled(hwnd);
  UINT type = style & BS_TYPEMASK;
  if (type == BS_OWNERDRAW) {
    paint_owner_drawn(hwnd, hdc, s, enabled);
    return;
  }
  // The control's font is selected for every kind drawn here and selected back out once drawing is
  // done.
  HGDIOBJ old_font = SelectObject(hdc, control_font(s.font));
  if (type == BS_GROUPBOX) paint_group_box(hwnd, hdc, enabled);
  else if (is_check_type(type) || is_radio_type(type)) paint_check_or_radio(hwnd, hdc, s, style, enabled);
  else paint_push(hwnd, hdc, s, style, enabled);
  SelectObject(hdc, old_font);
}

// A click: auto check boxes and radio buttons change their own check through
// BM_SETCHECK (a subclass repaints on it), then the parent hears BN_CLICKED.
void click(HWND hwnd) {
  UINT type = type_of(hwnd);
  if (type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE) {
    UINT now = UINT(SendMessageA(hwnd, BM_GETCHECK, 0, 0));
    // Three-state boxes cycle through all three check values with (now + 1) % 3; two-state boxes
    // go between checked and unchecked.
    UINT next = type == BS_AUTO3STATE ? (now + 1) % 3 : (now == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    SendMessageA(hwnd, BM_SETCHECK, next, 0);
  } else if (type == BS_AUTORADIOBUTTON) {
    SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    HWND parent = control_parent(hwnd);
    // Walks the dialog group from this button and unchecks only the other auto radio buttons; the
    // loop ends on coming back to this button or to the first one found.
    HWND first = parent ? GetNextDlgGroupItem(parent, hwnd, FALSE) : nullptr;
    for (HWND other = first; other && other != hwnd;) {
      if (type_of(other) == BS_AUTORADIOBUTTON) SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
      other = GetNextDlgGroupItem(parent, other, FALSE);
      if (other == first) break;
    }
  }
  // The parent is told only after the check has changed, so it reads the new value.
  send_command_notify(hwnd, BN_CLICKED);
}

// Goes through the message, so the BM_SETSTATE handler updates pushed, repaints and sends any
// notification.
void set_pushed(HWND hwnd, bool pushed) { SendMessageA(hwnd, BM_SETSTATE, pushed ? TRUE : FALSE, 0); }

// lp holds the mouse position in client coordinates.
bool inside_client(HWND hwnd, LPARAM lp) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return PtInRect(&rc, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
}

// The mouse came over the button or left it: the hover look, and a request
// to hear when it leaves.
void set_hot(HWND hwnd, ButtonState& s, bool hot) {
  // Repaints only when set_hover reports a change.
  if (set_hover(hwnd, s.hot, hot)) InvalidateRect(hwnd, nullptr, FALSE);
}

// Tells the dialog manager how to treat the button: default and non-default push buttons, radio
// buttons for arrow keys, and group boxes as static.
LRESULT dialog_code(HWND hwnd) {
  UINT type = type_of(hwnd);
  switch (type) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_PUSHBOX:
    case BS_USERBUTTON:
    case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
  }
}

LRESULT button_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                       const std::shared_ptr<ButtonState>& s) {
  switch (msg) {
    case WM_NCHITTEST:
      // A group box is transparent to hit tests, so mouse input passes to what lies beneath it.
      if (type_of(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_GETDLGCODE:
      return dialog_code(hwnd);
    case WM_ERASEBKGND:
      // Erasing is skipped because every paint routine fills the whole client area itself.
      return 1;
    case WM_SETFONT:
    case WM_GETFONT:
      return font_message(s->font, hwnd, msg, wp, lp);
    case WM_SETTEXT: {
      // The default handler stores the text first, then the repaint shows it.
      LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) send_command_notify(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      // A space-bar press ends without a click when the focus moves away.
      if (s->key_down) {
        s->key_down = false;
        set_pushed(hwnd, false);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) send_command_notify(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A double click is a second press.
      if (type_of(hwnd) == BS_GROUPBOX) return 0;
      SetFocus(hwnd);
      s->mouse_down = true;
      SetCapture(hwnd);
      set_pushed(hwnd, true);
      return 0;
    case WM_MOUSEMOVE:
      // Hover is set only here and cleared by WM_MOUSELEAVE.
      if (!s->hot && inside_client(hwnd, lp)) set_hot(hwnd, *s, true);
      if (s->mouse_down && GetCapture() == hwnd) {
        bool inside = inside_client(hwnd, lp);
        // While the mouse is held, the pushed look follows whether the cursor is over the button.
        if (inside != s->pushed) set_pushed(hwnd, inside);
      }
      return 0;
    case WM_MOUSELEAVE:
      set_hot(hwnd, *s, false);
      return 0;
    case WM_LBUTTONUP: {
      // A release without a press on this button is ignored.
      if (!s->mouse_down) return 0;
      bool inside = inside_client(hwnd, lp);
      // mouse_down is cleared before the capture is released, so the WM_CAPTURECHANGED that
      // follows finds no press to end.
      s->mouse_down = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      if (s->pushed) set_pushed(hwnd, false);
      // set_pushed can send BN_UNHILITE to the parent, so the window is checked to still exist
      // before the click.
      if (inside && IsWindow(hwnd)) click(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The capture went elsewhere (a box, a menu): the press is over.
      if (s->mouse_down) {
        s->mouse_down = false;
        if (s->pushed) set_pushed(hwnd, false);
      }
      return 0;
    case WM_KEYDOWN:
      // Key repeats do nothing once key_down is set, and a space press is ignored while the mouse
      // holds the button.
      if (wp == VK_SPACE && !s->key_down && !s->mouse_down) {
        s->key_down = true;
        set_pushed(hwnd, true);
        return 0;
      }
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_KEYUP:
      if (wp == VK_SPACE && s->key_down) {
        s->key_down = false;
        set_pushed(hwnd, false);
        if (IsWindow(hwnd)) click(hwnd);
        return 0;
      }
      return DefWindowProcA(hwnd, msg, wp, lp);
    case BM_GETCHECK:
      return s->check;
    case BM_SETCHECK: {
      UINT type = type_of(hwnd);
      if (!is_check_type(type) && !is_radio_type(type)) return 0;
      UINT check = UINT(wp);
      // Out-of-range values become checked: wp = 2 on a two-state box, or wp = 7 on any box, both
      // give BST_CHECKED.
      if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
      if (check > BST_INDETERMINATE) check = BST_CHECKED;
      if (s->check != check) {
        s->check = check;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      // A checked radio button becomes the group's tab stop.
      if (is_radio_type(type)) {
        DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
        // Sets or clears only WS_TABSTOP, and writes the style only when that bit changes.
        DWORD want = check == BST_CHECKED ? (style | WS_TABSTOP) : (style & ~DWORD(WS_TABSTOP));
        if (want != style) SetWindowLongA(hwnd, GWL_STYLE, LONG(want));
      }
      return 0;
    }
    case BM_GETSTATE:
      // Packs the check value together with the pushed and focus flags.
      return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE: {
      bool pushed = wp != 0;
      if (pushed != s->pushed) {
        s->pushed = pushed;
        InvalidateRect(hwnd, nullptr, TRUE);
        // Notifications go out only on a change, and only with BS_NOTIFY.
        if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) send_command_notify(hwnd, pushed ? BN_HILITE : BN_UNHILITE);
      }
      return 0;
    }
    case BM_SETSTYLE: {
      DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
      // Only the type bits are replaced; a nonzero low word of lp asks for a redraw.
      DWORD next = (style & ~DWORD(BS_TYPEMASK)) | (DWORD(wp) & BS_TYPEMASK);
      if (next != style) SetWindowLongA(hwnd, GWL_STYLE, LONG(next));
      if (LOWORD(DWORD_PTR(lp))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      if (!IsWindowEnabled(hwnd)) return 0;
      // A disabled button ignores the message; otherwise it is pushed and released at once, which
      // sends the same notifications as a real press.
      set_pushed(hwnd, true);
      set_pushed(hwnd, false);
      if (IsWindow(hwnd)) click(hwnd);
      return 0;
    case BM_SETIMAGE: {
      // The previous image is handed back to the caller, who keeps charge of it.
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s->image);
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// dispatch receives two callbacks: one that paints into an HDC, and one for every other message,
// each given the window's state.
LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp,
      [&](HDC hdc, const std::shared_ptr<ButtonState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<ButtonState>& state) { return button_message(hwnd, msg, wp, lp, state); });
}

// Registering at static initialisation makes the class exist before any button is created;
// CS_DBLCLKS makes WM_LBUTTONDBLCLK arrive as a second press.
const bool g_registered = register_control_class(WC_BUTTONA, button_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui

// Visits each id from first_id to last_id inclusive, skips ids with no control, checks only
// check_id and returns TRUE in every case.
BOOL CheckRadioButton(HWND dlg, int first_id, int last_id, int check_id) {
  for (int id = first_id; id <= last_id; ++id)
    if (HWND b = GetDlgItem(dlg, id)) SendMessageA(b, BM_SETCHECK, id == check_id ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
