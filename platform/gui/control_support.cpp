/*
 * Helpers the standard controls share: class registration, parent notifications through WM_COMMAND
 * and WM_NOTIFY, WM_CTLCOLOR* brushes, fonts, text metrics, hover and drag bookkeeping, bounded
 * text copies and small drawing routines. The helpers keep no state of their own; flags and fonts
 * a control keeps are passed in by reference.
 */
#include "platform/gui/control_support.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gui/visual_style.h"

namespace platform::gui {

bool register_control_class(const char* name, WNDPROC proc, UINT class_style, HCURSOR cursor) {
  WNDCLASSA wc{};
  wc.style = class_style;
  wc.lpfnWndProc = proc;
  wc.hCursor = cursor;
  wc.lpszClassName = name;
  // RegisterClassA returns zero on failure, for example when the class already exists.
  return RegisterClassA(&wc) != 0;
}

HWND control_parent(HWND hwnd) { return GetParent(hwnd); }

int control_id(HWND hwnd) { return int(GetWindowLongPtrA(hwnd, GWL_ID)); }

LRESULT send_command_notify(HWND hwnd, UINT code) {
  HWND parent = control_parent(hwnd);
  // A control with no parent sends nothing and yields 0.
  if (!parent) return 0;
  // The id goes in the low word and the notification code in the high word.
  return SendMessageA(parent, WM_COMMAND, MAKEWPARAM(DWORD(control_id(hwnd)), code),
                      reinterpret_cast<LPARAM>(hwnd));
}

LRESULT send_notify(HWND hwnd, UINT code, NMHDR* header) {
  HWND parent = control_parent(hwnd);
  // A null header is also refused, because its fields are written before sending.
  if (!parent || !header) return 0;
  header->hwndFrom = hwnd;
  header->idFrom = UINT_PTR(control_id(hwnd));
  header->code = code;
  return SendMessageA(parent, WM_NOTIFY, WPARAM(header->idFrom), reinterpret_cast<LPARAM>(header));
}

HBRUSH parent_control_brush(HWND hwnd, UINT ctlcolor_message, HDC hdc, HWND asked) {
  HWND parent = asked ? asked : control_parent(hwnd);
  HBRUSH brush = nullptr;
  if (parent)
    brush = reinterpret_cast<HBRUSH>(
        SendMessageA(parent, ctlcolor_message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  // A null brush from the parent, or no parent at all, falls back to the default handling of the
  // same message.
  if (!brush)
    brush = reinterpret_cast<HBRUSH>(
        DefWindowProcA(hwnd, ctlcolor_message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  return brush;
}

HFONT control_font(HFONT set_font) {
  return set_font ? set_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

LRESULT font_message(HFONT& font, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_GETFONT) return reinterpret_cast<LRESULT>(font);
  // Every message other than WM_GETFONT is treated as WM_SETFONT; the low word of lp asks for a
  // redraw.
  font = reinterpret_cast<HFONT>(wp);
  if (LOWORD(DWORD_PTR(lp))) InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

int control_text_height(HWND hwnd, HFONT font) {
  HDC hdc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(hdc, control_font(font));
  TEXTMETRICA tm{};
  GetTextMetricsA(hdc, &tm);
  SelectObject(hdc, old);
  ReleaseDC(hwnd, hdc);
  // A height of zero or less from the metrics falls back to 13.
  return tm.tmHeight > 0 ? int(tm.tmHeight) : 13;
}

void end_mouse_drag(HWND hwnd, bool& mouse_down) {
  if (!mouse_down) return;
  mouse_down = false;
  // Capture is released only if this window holds it, so another window's capture is left alone.
  if (GetCapture() == hwnd) ReleaseCapture();
}

bool set_hover(HWND hwnd, bool& is_hot, bool hot) {
  if (is_hot == hot) return false;
  is_hot = hot;
  if (hot) {
    // Leave tracking is requested only as the mouse arrives; going cold requests nothing.
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
    TrackMouseEvent(&tme);
  }
  return true;
}

int copy_text_out(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return 0;
  // Truncates to size-1 bytes and always terminates the string. The return value counts bytes
  // without the terminator; for example, "hello" into a buffer of 4 gives "hel" and returns 3.
  int n = std::min(int(text.size()), size - 1);
  std::memcpy(out, text.data(), size_t(n));
  out[n] = 0;
  return n;
}

void fill_solid_rect(HDC hdc, const RECT& r, COLORREF c) {
  // The brush is made and deleted on each call.
  HBRUSH b = CreateSolidBrush(c);
  FillRect(hdc, &r, b);
  DeleteObject(b);
}

void draw_item_check_box(HDC hdc, const RECT& area, bool checked) {
  // An area smaller than the box gives a negative offset, so the box overhangs evenly on both
  // sides.
  int x = area.left + (area.right - area.left - kItemCheckBoxSize) / 2;
  int y = area.top + (area.bottom - area.top - kItemCheckBoxSize) / 2;
  RECT box{x, y, x + kItemCheckBoxSize, y + kItemCheckBoxSize};
  draw_check_square(hdc, box, checked ? BST_CHECKED : BST_UNCHECKED, false, false, true);
}

void redraw_field_frame(HWND hwnd) {
  // Only fields with a client or static edge have a frame to redraw; RDW_FRAME repaints that
  // non-client part.
  if (GetWindowLongA(hwnd, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE))
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
}

}  // namespace platform::gui
