// What the standard controls share: per-window state kept beside the window
// (alive while a handler that sent a notification still runs, even when the
// parent destroyed the control meanwhile), notifications to the parent, the
// control's font and class registration. Internal to the layer.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/winuser.h"

namespace platform::gui {

// State of type T for each window of one control class. Handlers hold a
// shared_ptr for their whole run, so a notification that destroys the
// control cannot pull the state from under them.
template <class T>
class ControlStates {
 public:
  std::shared_ptr<T> create(HWND hwnd) {
    auto s = std::make_shared<T>();
    std::lock_guard<std::mutex> guard(lock_);
    states_[hwnd] = s;
    return s;
  }
  std::shared_ptr<T> get(HWND hwnd) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = states_.find(hwnd);
    return it == states_.end() ? nullptr : it->second;
  }
  void erase(HWND hwnd) {
    std::lock_guard<std::mutex> guard(lock_);
    states_.erase(hwnd);
  }

  // What every control's window procedure does alike: the state is made on
  // WM_NCCREATE and dropped on WM_NCDESTROY, WM_PAINT draws through
  // `paint(hdc, state_ptr)` between BeginPaint and EndPaint, and every other
  // message goes to `handle(state_ptr)`. A window without state (a message
  // before WM_NCCREATE) gets the default handling.
  template <class Paint, class Handle>
  LRESULT dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, Paint&& paint, Handle&& handle) {
    if (msg == WM_NCCREATE) create(hwnd);
    std::shared_ptr<T> state = get(hwnd);
    if (!state) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_NCDESTROY:
        erase(hwnd);
        return DefWindowProcA(hwnd, msg, wp, lp);
      case WM_PAINT: {
        if (wp) {
          paint(reinterpret_cast<HDC>(wp), state);
          return 0;
        }
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        if (hdc) paint(hdc, state);
        EndPaint(hwnd, &ps);
        return 0;
      }
      default:
        return handle(state);
    }
  }

 private:
  std::mutex lock_;
  std::map<HWND, std::shared_ptr<T>> states_;
};

// Registers a built-in control class once (at library load: dialogs name the
// classes in their templates, so they must exist before any dialog runs).
bool register_control_class(const char* name, WNDPROC proc, UINT class_style, HCURSOR cursor = nullptr);

HWND control_parent(HWND hwnd);
int control_id(HWND hwnd);
// WM_COMMAND with the control's id and a notification code, sent to the parent.
LRESULT send_command_notify(HWND hwnd, UINT code);
// WM_NOTIFY to the parent; fills hwndFrom, idFrom and code of `header`.
LRESULT send_notify(HWND hwnd, UINT code, NMHDR* header);
// The colour brush the parent (or `asked`, when given) chooses through
// WM_CTLCOLOR* (prepares the DC).
HBRUSH parent_control_brush(HWND hwnd, UINT ctlcolor_message, HDC hdc, HWND asked = nullptr);

// WM_SETFONT/WM_GETFONT: the font a control draws with (the stock GUI font
// until it is given one).
HFONT control_font(HFONT set_font);
// WM_SETFONT (redrawing when asked) and WM_GETFONT for a control that keeps
// its font in `font`.
LRESULT font_message(HFONT& font, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The height of a line of text in the control's font (13 when unknown).
int control_text_height(HWND hwnd, HFONT font);
// The end of a drag with the left button: the control lets the mouse go.
void end_mouse_drag(HWND hwnd, bool& mouse_down);
// The mouse came over the control (`hot`) or left it: keeps that in
// `is_hot` and, as the mouse comes, asks to hear when it leaves. True when
// it changed, for the control to repaint its hover look.
bool set_hover(HWND hwnd, bool& is_hot, bool hot);
// Text length-bounded copy out of a std::string into a caller's buffer.
int copy_text_out(const std::string& text, char* out, int size);

// A field's border shows whether it has the focus and whether it is
// enabled: a control calls this as either changes, to redraw its frame
// (when it has one).
void redraw_field_frame(HWND hwnd);

// Fills `r` with one colour.
void fill_solid_rect(HDC hdc, const RECT& r, COLORREF c);
// The side of an item's check box in list and tree views.
constexpr int kItemCheckBoxSize = 13;
// An item's check box in list and tree views: the check box square of the
// visual style, centred in `area`, ticked when `checked`.
void draw_item_check_box(HDC hdc, const RECT& area, bool checked);

}  // namespace platform::gui
