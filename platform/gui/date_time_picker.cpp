// The date-time picker. See date_time_picker.h. The value is one SYSTEMTIME;
// the format is cut into tokens (number fields and literal text) once, when
// it is set, and the shown text is made from the tokens at each paint.
#include "platform/gui/date_time_picker.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gui/control_support.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

// Holding a spin arrow steps once at once, again after kSpinFirstDelay ms, then every kSpinRepeat
// ms.
constexpr UINT_PTR kSpinTimer = 1;
constexpr UINT kSpinFirstDelay = 400;
constexpr UINT kSpinRepeat = 100;
// Posted to the picker to close its drop-down; a nonzero wParam takes the calendar's current day
// first.
constexpr UINT kCloseDropDown = WM_APP + 0x3B1;
// Registered on the first open_drop_down.
constexpr char kDropDownClass[] = "TarnwickDateDropDown";
constexpr int kTextMargin = 3;

enum class Field { kLiteral, kYear, kMonth, kDay, kHour24, kHour12, kMinute, kSecond, kAmPm };

struct Token {
  Field field = Field::kLiteral;
  int width = 0;     // letters in the format: 2 pads with a zero
  std::string text;  // literal text
};

// One per picker window, kept by states() from WM_NCCREATE to WM_NCDESTROY.
struct PickerState {
  SYSTEMTIME value{};
  std::vector<Token> tokens;
  // -1 means no field is selected; is_field rejects it.
  int selected = -1;        // token index of the selected field
  int typed_digits = 0;     // digits typed into the selected field so far
  // The number built from the digits typed so far; it restarts whenever the selection changes or a
  // step is taken.
  int typed_value = 0;
  int spin_step = 0;        // +1/-1 while a spin arrow is held
  HFONT font = nullptr;
  bool focused = false;
  // Non-null exactly while the popup is open; close_drop_down clears both handles.
  HWND drop_down = nullptr;  // the popup holding the calendar
  HWND calendar = nullptr;
};

ControlStates<PickerState>& states() {
  // Allocated and never deleted, so the map stays usable even during static destruction.
  static auto* s = new ControlStates<PickerState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }
// All bits of DTS_TIMEFORMAT must be set.
bool is_time_form(HWND hwnd) { return (style_of(hwnd) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT; }
bool has_spin(HWND hwnd) { return style_of(hwnd) & DTS_UPDOWN; }
// Only date pickers without a spin have the drop-down button.
bool has_drop_button(HWND hwnd) { return !has_spin(hwnd) && !is_time_form(hwnd); }

// ---- Format -------------------------------------------------------------------------------------------

Field field_of_letter(char c) {
  switch (c) {
    case 'y': return Field::kYear;
    case 'M': return Field::kMonth;
    case 'd': return Field::kDay;
    case 'H': return Field::kHour24;
    case 'h': return Field::kHour12;
    case 'm': return Field::kMinute;
    case 's': return Field::kSecond;
    case 't': return Field::kAmPm;
    default: return Field::kLiteral;
  }
}

void add_literal(std::vector<Token>& out, const std::string& text) {
  if (text.empty()) return;
  // Adjacent literals merge into one token. For example, "yyyy-M-d" gives year(4), "-", month(1),
  // "-", day(1).
  if (!out.empty() && out.back().field == Field::kLiteral) out.back().text += text;
  else out.push_back(Token{Field::kLiteral, 0, text});
}

// "HH:mm", "yyyy'年'M'月'd'日'": runs of one field letter are fields, text in
// single quotes ('' is a quote) and everything else is shown as it stands.
std::vector<Token> parse_format(const std::string& format) {
  std::vector<Token> out;
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    // Quoted text: '' inside quotes adds one quote; for example, 'it''s' gives it's.
    if (c == '\'') {
      std::string text;
      for (++i; i < format.size(); ++i) {
        if (format[i] != '\'') text += format[i];
        else if (i + 1 < format.size() && format[i + 1] == '\'') text += format[++i];
        else break;
      }
      // Skips the closing quote, or moves past the end when the quote is never closed.
      ++i;
      // A bare '' outside quotes yields empty text and so stands for one literal quote.
      add_literal(out, text.empty() ? "'" : text);
      continue;
    }
    Field f = field_of_letter(c);
    if (f == Field::kLiteral) {
      // A GBK character is two bytes; keep them together.
      size_t n = (static_cast<unsigned char>(c) >= 0x81 && i + 1 < format.size()) ? 2 : 1;
      add_literal(out, format.substr(i, n));
      i += n;
      continue;
    }
    // A run of the same letter is one field whose width is the run length; for example, "mm" gives
    // a minute field of width 2.
    size_t run = format.find_first_not_of(c, i);
    if (run == std::string::npos) run = format.size();
    out.push_back(Token{f, int(run - i), {}});
    i = run;
  }
  return out;
}

const char* default_format(HWND hwnd) {
  if (is_time_form(hwnd)) return "HH:mm:ss";
  if (style_of(hwnd) & DTS_LONGDATEFORMAT) return "yyyy'年'M'月'd'日'";
  return "yyyy-M-d";
}

std::string padded(int value, int width) {
  char s[16];
  // Width 2 or more pads to at least two digits; any larger width still uses %02d, and years
  // always have four digits anyway.
  std::snprintf(s, sizeof s, width >= 2 ? "%02d" : "%d", value);
  return s;
}

std::string token_text(const Token& t, const SYSTEMTIME& v) {
  switch (t.field) {
    case Field::kLiteral: return t.text;
    // "y" or "yy" shows the year modulo 100 (2024 gives "24"); three or more letters show the full
    // year.
    case Field::kYear: return t.width >= 3 ? padded(v.wYear, 4) : padded(v.wYear % 100, 2);
    case Field::kMonth: return padded(v.wMonth, t.width);
    case Field::kDay: return padded(v.wDay, t.width);
    case Field::kHour24: return padded(v.wHour, t.width);
    // Hours 0 and 12 both show as 12.
    case Field::kHour12: return padded(v.wHour % 12 == 0 ? 12 : v.wHour % 12, t.width);
    case Field::kMinute: return padded(v.wMinute, t.width);
    case Field::kSecond: return padded(v.wSecond, t.width);
    // Width is ignored; only the half of the day chooses between the two strings.
    case Field::kAmPm: return v.wHour < 12 ? "上午" : "下午";
  }
  return {};
}

// ---- Field values --------------------------------------------------------------------------------------

struct Range {
  int min, max;
};

Range range_of(Field f, const SYSTEMTIME& v) {
  switch (f) {
    case Field::kYear: return {1601, 9999};
    case Field::kMonth: return {1, 12};
    // The day's maximum follows the current year and month, so February of a leap year allows 29.
    case Field::kDay: return {1, days_in_month(v.wYear, v.wMonth)};
    case Field::kHour24: return {0, 23};
    case Field::kHour12: return {1, 12};
    case Field::kMinute:
    case Field::kSecond: return {0, 59};
    // Literals and AmPm get {0, 0}; neither is typed into.
    default: return {0, 0};
  }
}

int get_field(Field f, const SYSTEMTIME& v) {
  switch (f) {
    case Field::kYear: return v.wYear;
    case Field::kMonth: return v.wMonth;
    case Field::kDay: return v.wDay;
    case Field::kHour24: return v.wHour;
    case Field::kHour12: return v.wHour % 12 == 0 ? 12 : v.wHour % 12;
    case Field::kMinute: return v.wMinute;
    case Field::kSecond: return v.wSecond;
    // 0 before noon, 1 from noon on.
    case Field::kAmPm: return v.wHour / 12;
    default: return 0;
  }
}

void set_field(Field f, SYSTEMTIME& v, int x) {
  switch (f) {
    case Field::kYear: v.wYear = WORD(x); break;
    case Field::kMonth: v.wMonth = WORD(x); break;
    case Field::kDay: v.wDay = WORD(x); break;
    case Field::kHour24: v.wHour = WORD(x); break;
    // Keeps the half of the day. Typing 12 gives hour 0 in the morning and hour 12 in the
    // afternoon.
    case Field::kHour12: v.wHour = WORD(x % 12 + (v.wHour >= 12 ? 12 : 0)); break;
    case Field::kMinute: v.wMinute = WORD(x); break;
    case Field::kSecond: v.wSecond = WORD(x); break;
    case Field::kAmPm: v.wHour = WORD(v.wHour % 12 + (x ? 12 : 0)); break;
    default: return;
  }
  // A shorter month keeps the day on its last one.
  v.wDay = WORD(std::min<int>(v.wDay, days_in_month(v.wYear, v.wMonth)));
  // The day of the week is recomputed after every change, so it stays consistent with the date.
  v.wDayOfWeek = WORD(day_of_week(v.wYear, v.wMonth, v.wDay));
}

// One step of a field, wrapping within it without carrying into the next
// (the year stops at its ends).
int stepped(Field f, const SYSTEMTIME& v, int delta) {
  // AmPm toggles whatever the sign of delta.
  if (f == Field::kAmPm) return 1 - get_field(f, v);
  Range r = range_of(f, v);
  int x = get_field(f, v) + delta;
  if (f == Field::kYear) return std::clamp(x, r.min, r.max);
  int span = r.max - r.min + 1;
  // The double modulo handles negative steps. For example, minute 0 stepped by -1 gives
  // ((-1)%60+60)%60 = 59.
  return r.min + ((x - r.min) % span + span) % span;
}

bool is_field(const PickerState& s, int i) {
  return i >= 0 && i < int(s.tokens.size()) && s.tokens[size_t(i)].field != Field::kLiteral;
}

int next_field(const PickerState& s, int from, int dir) {
  // The search starts past `from`, so from=-1 with dir=1 finds the first field. It returns -1 when
  // nothing lies that way.
  for (int i = from + dir; i >= 0 && i < int(s.tokens.size()); i += dir)
    if (is_field(s, i)) return i;
  return -1;
}

int first_field(const PickerState& s) { return next_field(s, -1, 1); }

// ---- Layout ---------------------------------------------------------------------------------------------

int button_width(HWND hwnd) {
  // The button is as wide as a vertical scroll bar, or absent when there is neither a spin nor a
  // drop-down.
  return (has_spin(hwnd) || has_drop_button(hwnd)) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
}

RECT button_rect(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return RECT{rc.right - button_width(hwnd), rc.top, rc.right, rc.bottom};
}

// Where each token is drawn, measured with the control's font.
std::vector<RECT> token_rects(HWND hwnd, const PickerState& s) {
  RECT rc;
  // Tokens sit left to right from the margin, each as wide as its current text and as tall as the
  // client area. The rects are rebuilt on each call, so widths follow the value.
  GetClientRect(hwnd, &rc);
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, control_font(s.font));
  std::vector<RECT> out;
  int x = kTextMargin;
  for (const Token& t : s.tokens) {
    std::string text = token_text(t, s.value);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    out.push_back(RECT{x, rc.top, x + size.cx, rc.bottom});
    x += size.cx;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return out;
}

// ---- Changes ----------------------------------------------------------------------------------------------

void notify_change(HWND hwnd, const PickerState& s) {
  NMDATETIMECHANGE nm{};
  // Always reports a valid value; the picker has no "none" state.
  nm.dwFlags = GDT_VALID;
  nm.st = s.value;
  send_notify(hwnd, DTN_DATETIMECHANGE, &nm.nmhdr);
}

void change_value(HWND hwnd, PickerState& s, const SYSTEMTIME& v) {
  // Only the date and time fields are compared, not the day of week or milliseconds. The control
  // always repaints but notifies only on a real change.
  bool same = v.wYear == s.value.wYear && v.wMonth == s.value.wMonth && v.wDay == s.value.wDay &&
              v.wHour == s.value.wHour && v.wMinute == s.value.wMinute && v.wSecond == s.value.wSecond;
  s.value = v;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (!same) notify_change(hwnd, s);
}

void select_field(HWND hwnd, PickerState& s, int i) {
  s.selected = i;
  s.typed_digits = 0;
  s.typed_value = 0;
  InvalidateRect(hwnd, nullptr, TRUE);
}

void step_selected(HWND hwnd, PickerState& s, int delta) {
  // Without a selected field the first is selected; a format with no fields does nothing.
  if (!is_field(s, s.selected)) select_field(hwnd, s, first_field(s));
  if (!is_field(s, s.selected)) return;
  // Stepping abandons any partial typing.
  s.typed_digits = 0;
  Field f = s.tokens[size_t(s.selected)].field;
  SYSTEMTIME v = s.value;
  set_field(f, v, stepped(f, v, delta));
  change_value(hwnd, s, v);
}

// A digit typed into the selected field; see the header for the rules.
void type_digit(HWND hwnd, PickerState& s, int digit) {
  if (!is_field(s, s.selected)) select_field(hwnd, s, first_field(s));
  if (!is_field(s, s.selected)) return;
  Field f = s.tokens[size_t(s.selected)].field;
  if (f == Field::kAmPm) return;
  Range r = range_of(f, s.value);
  // A year takes four digits; every other field takes two.
  int max_digits = f == Field::kYear ? 4 : 2;
  int candidate = s.typed_value * 10 + digit;
  // A later digit that would pass the maximum beeps and resets the typing, leaving the value
  // alone. A first digit is never rejected here; for example, month "1" then "5" beeps.
  if (s.typed_digits > 0 && candidate > r.max) {
    MessageBeep(0);
    s.typed_digits = 0;
    s.typed_value = 0;
    return;
  }
  s.typed_value = candidate;
  ++s.typed_digits;
  // Complete once all digits are in or no further digit could fit. For example, a month starting
  // with 2 is complete at once because 20 > 12, while day 3 in a 31-day month waits because 30 <=
  // 31.
  bool complete = s.typed_digits == max_digits || candidate * 10 > r.max;
  // Other fields take each digit as it arrives if it reaches the minimum; a year waits until
  // complete, so "2024" is applied on its fourth digit.
  if (candidate >= r.min && (f != Field::kYear || complete)) {
    SYSTEMTIME v = s.value;
    set_field(f, v, candidate);
    change_value(hwnd, s, v);
  }
  if (!complete) return;
  int next = next_field(s, s.selected, 1);
  // A completed field passes the selection to the next one; the last field stays selected with its
  // typing reset.
  select_field(hwnd, s, next >= 0 ? next : s.selected);
}

// ---- The drop-down calendar ----------------------------------------------------------------------------------

void close_drop_down(HWND hwnd, PickerState& s) {
  HWND popup = s.drop_down;
  if (!popup) return;
  // The state is cleared before DestroyWindow, so close requests posted during destruction find
  // nothing left to close.
  s.drop_down = nullptr;
  s.calendar = nullptr;
  DestroyWindow(popup);
  NMHDR nm{};
  send_notify(hwnd, DTN_CLOSEUP, &nm);
  // The DTN_CLOSEUP handler may destroy the picker, hence the IsWindow check.
  if (IsWindow(hwnd)) SetFocus(hwnd);
}

// Only the date changes; the time of day is kept.
void pick_date(HWND hwnd, PickerState& s, const SYSTEMTIME& day) {
  SYSTEMTIME v = s.value;
  v.wYear = day.wYear;
  v.wMonth = day.wMonth;
  v.wDay = day.wDay;
  v.wDayOfWeek = day.wDayOfWeek;
  change_value(hwnd, s, v);
}

// The calendar's own procedure, replaced in open_drop_down; every drop-down writes it here.
WNDPROC g_calendar_proc = nullptr;

// The dropped calendar closes on Esc (nothing chosen), on Enter (its day
// chosen) and when it loses the focus.
LRESULT CALLBACK dropped_calendar_proc(HWND cal, UINT msg, WPARAM wp, LPARAM lp) {
  // The picker is reached through the popup parent's GWLP_USERDATA.
  HWND picker = reinterpret_cast<HWND>(GetWindowLongPtrA(GetParent(cal), GWLP_USERDATA));
  if (msg == WM_KEYDOWN && (wp == VK_ESCAPE || wp == VK_RETURN)) {
    // Posted rather than closed here, so the calendar is not destroyed while its own procedure
    // still runs.
    PostMessageA(picker, kCloseDropDown, wp == VK_RETURN, 0);
    return 0;
  }
  // Asks for every key, so Esc and Enter reach the calendar even inside a dialog.
  if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  // Losing the focus closes the popup, but the message still goes on to the calendar.
  if (msg == WM_KILLFOCUS) PostMessageA(picker, kCloseDropDown, 0, 0);
  return CallWindowProcA(g_calendar_proc, cal, msg, wp, lp);
}

LRESULT CALLBACK drop_down_proc(HWND popup, UINT msg, WPARAM wp, LPARAM lp) {
  HWND picker = reinterpret_cast<HWND>(GetWindowLongPtrA(popup, GWLP_USERDATA));
  if (msg == WM_NOTIFY && picker) {
    auto* nm = reinterpret_cast<NMHDR*>(lp);
    if (nm->code == MCN_SELECT) {
      // The state may be gone if the picker was destroyed; the close is still posted.
      if (auto s = states().get(picker)) pick_date(picker, *s, reinterpret_cast<NMSELCHANGE*>(lp)->stSelStart);
      PostMessageA(picker, kCloseDropDown, 0, 0);
    }
    return 0;
  }
  // The popup closes when it is deactivated.
  if (msg == WM_ACTIVATE && LOWORD(wp) == WA_INACTIVE && picker) PostMessageA(picker, kCloseDropDown, 0, 0);
  return DefWindowProcA(popup, msg, wp, lp);
}

void open_drop_down(HWND hwnd, PickerState& s) {
  // Registered once, on the first open; the static local is initialized only once, even across
  // threads.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = drop_down_proc;
    wc.lpszClassName = kDropDownClass;
    return RegisterClassA(&wc) != 0;
  }();
  if (!registered || s.drop_down) return;
  NMHDR nm{};
  // DTN_DROPDOWN is sent before the popup exists, and its handler may destroy the picker.
  send_notify(hwnd, DTN_DROPDOWN, &nm);
  if (!IsWindow(hwnd)) return;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  // Placed just below the picker in screen coordinates and owned by the picker's root window. The
  // 10x10 size holds only until the calendar is measured.
  HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kDropDownClass, "", WS_POPUP | WS_BORDER, wr.left,
                               wr.bottom, 10, 10, GetAncestor(hwnd, GA_ROOT), nullptr, nullptr, nullptr);
  if (!popup) return;
  SetWindowLongPtrA(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hwnd));
  HWND cal = CreateWindowExA(0, MONTHCAL_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, popup, nullptr, nullptr,
                             nullptr);
  SendMessageA(cal, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
  RECT need{};
  SendMessageA(cal, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need));
  SendMessageA(cal, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&s.value));
  RECT frame = need;
  // The popup is the calendar's minimum size grown by its own border.
  AdjustWindowRectEx(&frame, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOOLWINDOW);
  SetWindowPos(cal, nullptr, 0, 0, need.right, need.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(popup, nullptr, wr.left, wr.bottom, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Subclassed only after sizing; the previous procedure is kept for CallWindowProcA.
  g_calendar_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(cal, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dropped_calendar_proc)));
  s.drop_down = popup;
  s.calendar = cal;
  ShowWindow(popup, SW_SHOW);
  SetFocus(cal);
}

// ---- Painting ------------------------------------------------------------------------------------------------

// A spin or drop-down button: a flat chevron on the field.
void draw_button(HDC hdc, RECT r, bool up_arrow, bool enabled) {
  const VisualStyle& vs = visual_style();
  // The chevron is a quarter of the button's smaller side, at least 2; for example, a 17x20 button
  // gives 4.
  int size = std::max<int>(2, std::min<int>(r.right - r.left, r.bottom - r.top) / 4);
  draw_chevron(hdc, r, up_arrow ? 1 : 0, enabled ? vs.text_soft : vs.disabled_text, size);
}

void paint(HWND hwnd, HDC hdc, const PickerState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool enabled = IsWindowEnabled(hwnd);
  fill_solid_rect(hdc, rc, enabled ? visual_style().field : visual_style().surface);
  // A picker is a field: without a frame of its own (a border or an edge
  // in its styles) it draws the field's border inside its client area.
  bool framed = (GetWindowLongA(hwnd, GWL_STYLE) & WS_BORDER) ||
                (GetWindowLongA(hwnd, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  if (!framed) draw_field_frame(hdc, rc, s.focused, false, enabled);
  HGDIOBJ old = SelectObject(hdc, control_font(s.font));
  SetBkMode(hdc, TRANSPARENT);
  std::vector<RECT> rects = token_rects(hwnd, s);
  for (size_t i = 0; i < s.tokens.size(); ++i) {
    std::string text = token_text(s.tokens[i], s.value);
    // The selected field is highlighted only while the picker has the focus.
    bool selected = s.focused && int(i) == s.selected;
    if (selected) fill_solid_rect(hdc, rects[i], GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    RECT r = rects[i];
    DrawTextA(hdc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  SelectObject(hdc, old);
  RECT b = button_rect(hwnd);
  if (has_spin(hwnd)) {
    // The upper half steps up and the lower half steps down.
    int mid = (b.top + b.bottom) / 2;
    draw_button(hdc, RECT{b.left, b.top, b.right, mid}, true, enabled);
    draw_button(hdc, RECT{b.left, mid, b.right, b.bottom}, false, enabled);
  } else if (has_drop_button(hwnd)) {
    draw_button(hdc, b, false, enabled);
  }
}

// ---- Input ------------------------------------------------------------------------------------------------------

void stop_spin(HWND hwnd, PickerState& s) {
  // Does nothing when no spin is running, so repeated calls are harmless.
  if (!s.spin_step) return;
  s.spin_step = 0;
  KillTimer(hwnd, kSpinTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
}

void on_button_down(HWND hwnd, PickerState& s, LPARAM lp) {
  SetFocus(hwnd);
  // Taking the focus runs other handlers that may destroy the picker.
  if (!IsWindow(hwnd)) return;
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  RECT b = button_rect(hwnd);
  if (PtInRect(&b, pt)) {
    if (has_drop_button(hwnd)) {
      if (s.drop_down) close_drop_down(hwnd, s);
      else open_drop_down(hwnd, s);
      return;
    }
    // Capture makes sure the button-up or loss of capture stops the spin; the first step happens
    // at once.
    s.spin_step = pt.y < (b.top + b.bottom) / 2 ? 1 : -1;
    SetCapture(hwnd);
    SetTimer(hwnd, kSpinTimer, kSpinFirstDelay, nullptr);
    step_selected(hwnd, s, s.spin_step);
    return;
  }
  std::vector<RECT> rects = token_rects(hwnd, s);
  for (int i = 0; i < int(rects.size()); ++i)
    if (is_field(s, i) && pt.x >= rects[size_t(i)].left && pt.x < rects[size_t(i)].right) {
      select_field(hwnd, s, i);
      return;
    }
}

bool on_key(HWND hwnd, PickerState& s, WPARAM vk, bool alt) {
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT: {
      // With nothing selected, Right picks the first field and Left finds nothing.
      int next = next_field(s, s.selected, vk == VK_LEFT ? -1 : 1);
      if (next >= 0) select_field(hwnd, s, next);
      return true;
    }
    case VK_UP: step_selected(hwnd, s, 1); return true;
    case VK_DOWN:
      // Alt+Down arrives as WM_SYSKEYDOWN, which sets `alt`.
      if (alt && has_drop_button(hwnd)) open_drop_down(hwnd, s);
      else step_selected(hwnd, s, -1);
      return true;
    case VK_F4:
      if (has_drop_button(hwnd)) open_drop_down(hwnd, s);
      // F4 is consumed even without a drop-down button.
      return true;
    default: return false;
  }
}

bool set_value(HWND hwnd, PickerState& s, WPARAM flag, const SYSTEMTIME* v) {
  // Only GDT_VALID with a time that passes valid_system_time is accepted. The value is stored
  // without a change notification, and the day of week is recomputed.
  if (flag != GDT_VALID || !v || !valid_system_time(*v, true)) return false;
  s.value = *v;
  s.value.wDayOfWeek = WORD(day_of_week(v->wYear, v->wMonth, v->wDay));
  s.typed_digits = 0;
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

LRESULT picker_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const std::shared_ptr<PickerState>& sp) {
  PickerState& s = *sp;
  switch (msg) {
    case WM_CREATE:
      // A new picker starts at the current local time with milliseconds zeroed.
      GetLocalTime(&s.value);
      s.value.wMilliseconds = 0;
      s.tokens = parse_format(default_format(hwnd));
      return 0;
    case WM_DESTROY:
      if (s.drop_down) DestroyWindow(s.drop_down);
      s.drop_down = s.calendar = nullptr;
      return 0;
    // paint fills the whole client area itself, so erasing is skipped.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
    case WM_GETFONT: return font_message(s.font, hwnd, msg, wp, lp);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      redraw_field_frame(hwnd);
      return 0;
    case WM_SETFOCUS:
      s.focused = true;
      // Gaining the focus selects the first field when none is selected.
      if (!is_field(s, s.selected)) s.selected = first_field(s);
      InvalidateRect(hwnd, nullptr, TRUE);
      redraw_field_frame(hwnd);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      s.typed_digits = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      redraw_field_frame(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: on_button_down(hwnd, s, lp); return 0;
    case WM_LBUTTONUP:
    // Losing capture also stops the spin.
    case WM_CAPTURECHANGED: stop_spin(hwnd, s); return 0;
    case WM_TIMER:
      if (wp != kSpinTimer || !s.spin_step) return 0;
      // The first tick comes after kSpinFirstDelay; the timer is then reset to the shorter repeat.
      SetTimer(hwnd, kSpinTimer, kSpinRepeat, nullptr);
      step_selected(hwnd, s, s.spin_step);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (on_key(hwnd, s, wp, msg == WM_SYSKEYDOWN)) return 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CHAR:
      // Only digits are handled; other characters are swallowed.
      if (wp >= '0' && wp <= '9') type_digit(hwnd, s, int(wp - '0'));
      return 0;
    case kCloseDropDown:
      // A nonzero wp, posted for Enter, takes the calendar's current day before closing.
      if (wp && s.calendar) {
        SYSTEMTIME day{};
        SendMessageA(s.calendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&day));
        pick_date(hwnd, s, day);
      }
      close_drop_down(hwnd, s);
      return 0;
    case DTM_GETSYSTEMTIME:
      // A null buffer yields GDT_ERROR.
      if (!lp) return GDT_ERROR;
      *reinterpret_cast<SYSTEMTIME*>(lp) = s.value;
      return GDT_VALID;
    case DTM_SETSYSTEMTIME: return set_value(hwnd, s, wp, reinterpret_cast<const SYSTEMTIME*>(lp));
    case DTM_SETFORMATA: {
      auto* format = reinterpret_cast<const char*>(lp);
      // A null or empty format restores the default for the control's style.
      s.tokens = parse_format(format && *format ? format : default_format(hwnd));
      // The selection resets: to the first field when focused, otherwise to none.
      select_field(hwnd, s, s.focused ? first_field(s) : -1);
      return TRUE;
    }
    // Null unless the drop-down is open.
    case DTM_GETMONTHCAL: return reinterpret_cast<LRESULT>(s.calendar);
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK picker_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp, [&](HDC hdc, const std::shared_ptr<PickerState>& s) { paint(hwnd, hdc, *s); },
      [&](const std::shared_ptr<PickerState>& s) { return picker_message(hwnd, msg, wp, lp, s); });
}

// Registered during static initialization so dialog templates can name the class. CS_DBLCLKS makes
// double-clicks arrive as WM_LBUTTONDBLCLK, which is handled like a press.
const bool g_registered = register_control_class(DATETIMEPICK_CLASSA, picker_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui
