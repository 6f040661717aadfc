// The month calendar. See month_calendar.h. The grid always begins with at
// least one day of the previous month and ends with days of the next, so
// the day-state range is always those three months.
#include "platform/gui/month_calendar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "platform/gui/control_support.h"
#include "platform/gui/dialog.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

// Gregorian rule: 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by
// 400.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 has 0 days, so valid_system_time rejects every day of it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// After Howard Hinnant's days_from_civil: exact for every Gregorian date.
long days_from_civil(int year, int month, int day) {
  // Counts years from March 1, so January and February belong to the year before and any leap day
  // is the last day of the counted year.
  year -= month <= 2;
  // Floor division into 400-year eras, also for negative years, where plain C++ division would
  // round toward zero.
  long era = (year >= 0 ? year : year - 399) / 400;
  long yoe = year - era * 400;
  // Day of the March-based year: March 1 gives (153*0+2)/5 = 0 and January 1 gives (153*10+2)/5 =
  // 306.
  long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 146097 days; the final offset makes 1970-01-01 come out as 0, the epoch the calendar
  // state counts from.
  return era * 146097 + doe - 719468;
}

void civil_from_days(long days, int* year, int* month, int* day) {
  // Moves back to the March-based epoch days_from_civil used, so the steps below undo it one by
  // one.
  days += 719468;
  long era = (days >= 0 ? days : days - 146096) / 146097;
  long doe = days - era * 146097;
  // Year of era with the leap-day corrections undone; doe/146096 is 1 only on the last day of an
  // era.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March (0) to February (11), the inverse of the 153/5 step in
  // days_from_civil.
  long mp = (5 * doy + 2) / 153;
  int d = int(doy - (153 * mp + 2) / 5 + 1);
  // Back to 1..12; the next line raises the year for January and February, undoing the shift at
  // the top of days_from_civil.
  int m = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (m <= 2));
  *month = m;
  *day = d;
}

// Sunday-based weekday. Before 1970 d % 7 lies in -6..-1, and adding 11 keeps the sum positive: d
// = 0 gives 11 % 7 = 4, d = -1 gives 10 % 7 = 3.
int day_of_week(int year, int month, int day) {
  long d = days_from_civil(year, month, day);
  return int(((d % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

// Years 1601..9999 only; the day is checked against its own month, so February 29 passes only in
// leap years. Time fields are looked at only with check_time.
bool valid_system_time(const SYSTEMTIME& st, bool check_time) {
  if (st.wYear < 1601 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12) return false;
  if (st.wDay < 1 || st.wDay > days_in_month(st.wYear, st.wMonth)) return false;
  if (!check_time) return true;
  return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

SYSTEMTIME make_date(int year, int month, int day) {
  SYSTEMTIME st{};
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  st.wDay = WORD(day);
  st.wDayOfWeek = WORD(day_of_week(year, month, day));
  return st;
}

namespace {

constexpr int kCells = 42;
constexpr int kMonthsInRange = 3;  // the previous, the shown and the next month
// Sunday first, so it is indexed by the Sunday-based weekday that day_of_week returns.
const char* const kDayNames[7] = {"日", "一", "二", "三", "四", "五", "六"};
constexpr COLORREF kTodayFrame = RGB(255, 0, 0);

struct CalendarState {
  long selected = 0;           // days since 1970-01-01
  int year = 0, month = 0;     // the month shown
  // Set by a valid MCM_SETTODAY; while false, today is read from the local clock on each use.
  bool today_set = false;
  long today = 0;
  int first_day = 6;           // 0 = Monday ... 6 = Sunday, as the locale gives it
  // Reported in the high word of the MCM_GETFIRSTDAYOFWEEK and MCM_SETFIRSTDAYOFWEEK results once
  // a first day has been set.
  bool first_day_changed = false;
  std::map<int, DWORD> bold;   // year * 12 + month - 1 -> day bits
  HFONT font = nullptr;
  // Tracks WM_SETFOCUS and WM_KILLFOCUS; it only decides whether the focus ring is drawn.
  bool focused = false;
};

ControlStates<CalendarState>& states() {
  static auto* s = new ControlStates<CalendarState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }
// Months numbered straight across years: December 2023 is 24287 and January 2024 is 24288, so
// comparing or adding keys works like comparing or adding months.
int month_key(int year, int month) { return year * 12 + month - 1; }

long today_of(const CalendarState& s) {
  if (s.today_set) return s.today;
  SYSTEMTIME now;
  GetLocalTime(&now);
  return days_from_civil(now.wYear, now.wMonth, now.wDay);
}

SYSTEMTIME date_of(long days) {
  int y, m, d;
  civil_from_days(days, &y, &m, &d);
  return make_date(y, m, d);
}

// ---- Layout -------------------------------------------------------------------------------------

struct Layout {
  // Client coordinates; the arrows lie inside title, and today is empty under MCS_NOTODAY.
  RECT title, prev, next, header, grid, today;
  int cell_w = 0, cell_h = 0;
};

// Text height of the control's font, never below 8 pixels; every row of the layout is sized from
// it.
int font_height(HWND hwnd, const CalendarState& s) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, control_font(s.font));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return std::max<int>(int(tm.tmHeight), 8);
}

// Example with a 210x200 client and a 16-pixel font: title 24, header 20, today row 22, arrows 20
// square, cells 30 wide and (200-24-20-22)/6 = 22 tall.
Layout layout_of(HWND hwnd, const CalendarState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int fh = font_height(hwnd, s);
  Layout l{};
  int title_h = fh + 8, header_h = fh + 4;
  int today_h = (style_of(hwnd) & MCS_NOTODAY) ? 0 : fh + 6;
  l.title = RECT{0, 0, rc.right, title_h};
  int arrow = title_h - 4;
  l.prev = RECT{4, 2, 4 + arrow, 2 + arrow};
  l.next = RECT{rc.right - 4 - arrow, 2, rc.right - 4, 2 + arrow};
  // At least 1 pixel, so hit_test's divisions by cell_w and cell_h never divide by zero.
  l.cell_w = std::max<int>(1, int(rc.right) / 7);
  l.cell_h = std::max(1, (int(rc.bottom) - title_h - header_h - today_h) / 6);
  // Centres the seven columns, splitting the width left over after division by 7 on both sides.
  int left = (int(rc.right) - 7 * l.cell_w) / 2;
  l.header = RECT{left, title_h, left + 7 * l.cell_w, title_h + header_h};
  l.grid = RECT{left, l.header.bottom, l.header.right, l.header.bottom + 6 * l.cell_h};
  l.today = RECT{left, l.grid.bottom, l.header.right, l.grid.bottom + today_h};
  return l;
}

// Cells of 2*fh+2 by fh+4 pixels: with fh = 16 this is 238 wide and 24+20+6*20+22 = 186 tall.
RECT minimum_rect(HWND hwnd, const CalendarState& s) {
  int fh = font_height(hwnd, s);
  int today_h = (style_of(hwnd) & MCS_NOTODAY) ? 0 : fh + 6;
  return RECT{0, 0, 7 * (2 * fh + 2), (fh + 8) + (fh + 4) + 6 * (fh + 4) + today_h};
}

// Days the grid shows before the 1st: the column of the 1st, or a whole week
// when the 1st falls in the first column.
int leading_days(const CalendarState& s) {
  // first_day counts from Monday, day_of_week from Sunday: first_day 6 (Sunday) gives 0, first_day
  // 0 (Monday) gives 1.
  int first_column_weekday = (s.first_day + 1) % 7;  // Sunday-based
  // A 1st on a Friday (5) with Sunday-first weeks sits in column 5, so five days of the previous
  // month lead. With 1..7 leading days and at most 31 in the month, at least four trailing days
  // fill the 42 cells.
  int col = (day_of_week(s.year, s.month, 1) - first_column_weekday + 7) % 7;
  return col == 0 ? 7 : col;
}

long first_cell(const CalendarState& s) { return days_from_civil(s.year, s.month, 1) - leading_days(s); }

RECT cell_rect(const Layout& l, int i) {
  int x = l.grid.left + (i % 7) * l.cell_w, y = l.grid.top + (i / 7) * l.cell_h;
  return RECT{x, y, x + l.cell_w, y + l.cell_h};
}

// ---- Hit testing ----------------------------------------------------------------------------------

UINT hit_test(HWND hwnd, const CalendarState& s, POINT pt, long* day) {
  Layout l = layout_of(hwnd, s);
  // The arrows lie inside the title, so they must be tested before it.
  if (PtInRect(&l.prev, pt)) return MCHT_TITLEBTNPREV;
  if (PtInRect(&l.next, pt)) return MCHT_TITLEBTNNEXT;
  if (PtInRect(&l.title, pt)) return MCHT_TITLEBK;
  // A press on the weekday names counts as a calendar-day hit, not a date.
  if (PtInRect(&l.header, pt)) return MCHT_CALENDARDAY;
  if (PtInRect(&l.grid, pt)) {
    // Row and column from the offset into the grid; the next line clamps the index to the 42 cells
    // before it becomes a day.
    int i = ((pt.y - l.grid.top) / l.cell_h) * 7 + (pt.x - l.grid.left) / l.cell_w;
    *day = first_cell(s) + std::clamp(i, 0, kCells - 1);
    int y, m, d;
    civil_from_days(*day, &y, &m, &d);
    // Grey days of the neighbouring months are told apart by month key, which also works across
    // December and January.
    if (month_key(y, m) < month_key(s.year, s.month)) return MCHT_CALENDARDATEPREV;
    if (month_key(y, m) > month_key(s.year, s.month)) return MCHT_CALENDARDATENEXT;
    return MCHT_CALENDARDATE;
  }
  // Empty under MCS_NOTODAY, so no point hits it then.
  if (PtInRect(&l.today, pt)) return MCHT_TODAYLINK;
  return MCHT_NOWHERE;
}

// ---- Selection and months ---------------------------------------------------------------------------

void notify_selection(HWND hwnd, const CalendarState& s, UINT code) {
  // Only one day is ever selected, so the range starts and ends on it.
  NMSELCHANGE nm{};
  nm.stSelStart = nm.stSelEnd = date_of(s.selected);
  send_notify(hwnd, code, &nm.nmhdr);
}

// A new month is shown: without MCS_DAYSTATE nothing is bold; with it the
// parent is asked for the three months of the new range.
void show_month(HWND hwnd, CalendarState& s, int year, int month) {
  // Staying in the same month keeps the bold days and asks the parent nothing.
  if (year == s.year && month == s.month) return;
  s.year = year;
  s.month = month;
  s.bold.clear();
  InvalidateRect(hwnd, nullptr, TRUE);
  if (!(style_of(hwnd) & MCS_DAYSTATE)) return;
  // Zero-filled, so a month the parent leaves untouched gets no bold days, the old bits having
  // been cleared above.
  std::array<MONTHDAYSTATE, kMonthsInRange> bits{};
  NMDAYSTATE nm{};
  // The range starts at the first cell, which always lies in the previous month.
  nm.stStart = date_of(first_cell(s));
  nm.cDayState = kMonthsInRange;
  nm.prgDayState = bits.data();
  send_notify(hwnd, MCN_GETDAYSTATE, &nm.nmhdr);
  // bits[0] is the previous month, bits[1] the shown one and bits[2] the next.
  int key = month_key(year, month) - 1;
  for (int i = 0; i < kMonthsInRange; ++i) s.bold[key + i] = bits[size_t(i)];
}

void show_date_month(HWND hwnd, CalendarState& s, long day) {
  SYSTEMTIME st = date_of(day);
  show_month(hwnd, s, st.wYear, st.wMonth);
}

// Selects a day (and shows its month). `picked`: the user chose it, which
// the parent hears as MCN_SELECT besides MCN_SELCHANGE.
void select_day(HWND hwnd, const std::shared_ptr<CalendarState>& sp, long day, bool picked) {
  CalendarState& s = *sp;
  SYSTEMTIME st = date_of(day);
  // Days outside the years 1601..9999 are ignored: no change and no notification.
  if (!valid_system_time(st, false)) return;
  // Compared before assigning: picking the selected day again sends no MCN_SELCHANGE, though a
  // click still sends MCN_SELECT.
  bool changed = day != s.selected;
  s.selected = day;
  // May send MCN_GETDAYSTATE before the selection notifications go out.
  show_date_month(hwnd, s, day);
  InvalidateRect(hwnd, nullptr, TRUE);
  if (changed) notify_selection(hwnd, s, MCN_SELCHANGE);
  // The window may be gone after the parent handles MCN_SELCHANGE; the shared_ptr keeps the state
  // valid, and IsWindow stops the second notification.
  if (picked && IsWindow(hwnd)) notify_selection(hwnd, s, MCN_SELECT);
}

// Keeps the day of month where it fits and clamps otherwise: January 31 plus one month is February
// 29 in a leap year, February 28 in others.
long add_months(long day, int delta) {
  int y, m, d;
  civil_from_days(day, &y, &m, &d);
  int key = month_key(y, m) + delta;
  y = key / 12;
  m = key % 12 + 1;
  return days_from_civil(y, m, std::min(d, days_in_month(y, m)));
}

// ---- Painting ----------------------------------------------------------------------------------------

void draw_arrow(HDC hdc, const RECT& r, bool left, COLORREF c) {
  // The triangle's half-height is a quarter of the box, at least 2 pixels, pointing left or right
  // about the centre.
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, h = std::max<int>(2, int(r.bottom - r.top) / 4);
  HBRUSH b = CreateSolidBrush(c);
  HPEN p = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ ob = SelectObject(hdc, b), op = SelectObject(hdc, p);
  POINT pts[3];
  if (left) {
    pts[0] = {cx - h / 2 - 1, cy};
    pts[1] = {cx + h / 2 + 1, cy - h};
    pts[2] = {cx + h / 2 + 1, cy + h};
  } else {
    pts[0] = {cx + h / 2 + 1, cy};
    pts[1] = {cx - h / 2 - 1, cy - h};
    pts[2] = {cx - h / 2 - 1, cy + h};
  }
  Polygon(hdc, pts, 3);
  // Brush and pen are put back before they are deleted, as a selected GDI object must not be
  // deleted.
  SelectObject(hdc, ob);
  SelectObject(hdc, op);
  DeleteObject(b);
  DeleteObject(p);
}

void draw_text(HDC hdc, const std::string& text, RECT r, UINT format, COLORREF color) {
  SetTextColor(hdc, color);
  // DT_NOPREFIX keeps an '&' in the text from being drawn as a mnemonic underline.
  DrawTextA(hdc, text.c_str(), int(text.size()), &r, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void paint_title(HDC hdc, const CalendarState& s, const Layout& l) {
  // The title as a dialog's caption band; the month arrows in the accent.
  const VisualStyle& vs = visual_style();
  fill_solid_rect(hdc, l.title, vs.caption);
  char text[32];
  // Year 2024, month 3 shows as 2024年3月.
  std::snprintf(text, sizeof text, "%d年%d月", s.year, s.month);
  draw_text(hdc, text, l.title, DT_CENTER, vs.caption_text);
  draw_arrow(hdc, l.prev, true, vs.accent);
  draw_arrow(hdc, l.next, false, vs.accent);
}

void paint_header(HDC hdc, const CalendarState& s, const Layout& l) {
  for (int c = 0; c < 7; ++c) {
    RECT r{l.header.left + c * l.cell_w, l.header.top, l.header.left + (c + 1) * l.cell_w, l.header.bottom};
    // Names follow the first column's weekday: first_day 0 (Monday) puts 一 in column 0 and 日 in
    // column 6.
    draw_text(hdc, kDayNames[(s.first_day + 1 + c) % 7], r, DT_CENTER, visual_style().text_soft);
  }
  RECT line{l.header.left + 2, l.header.bottom - 1, l.header.right - 2, l.header.bottom};
  fill_solid_rect(hdc, line, visual_style().line);
}

// A copy of the control's font at bold weight, for the days that hold something.
HFONT bold_font(HFONT base) {
  LOGFONTA lf{};
  GetObjectA(base, sizeof lf, &lf);
  // Only the weight changes; the caller owns the new font and deletes it, as paint does.
  lf.lfWeight = FW_BOLD;
  return CreateFontIndirectA(&lf);
}

bool is_bold(const CalendarState& s, long day) {
  int y, m, d;
  civil_from_days(day, &y, &m, &d);
  auto it = s.bold.find(month_key(y, m));
  // Bit d-1 stands for day d, so the 5th is bit 4. A month with no entry in the map has no bold
  // days.
  return it != s.bold.end() && (it->second >> (d - 1)) & 1;
}

void paint_days(HDC hdc, const CalendarState& s, const Layout& l, HFONT font, HFONT bold) {
  // Today is read once per paint, so every cell compares against the same day.
  long first = first_cell(s), today = today_of(s);
  for (int i = 0; i < kCells; ++i) {
    long day = first + i;
    SYSTEMTIME st = date_of(day);
    RECT r = cell_rect(l, i);
    // The cells span three consecutive months, so the month number alone picks out the shown
    // month's days.
    bool in_month = st.wMonth == s.month;
    bool selected = day == s.selected;
    if (selected) fill_solid_rect(hdc, r, GetSysColor(COLOR_HIGHLIGHT));
    COLORREF fg = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(in_month ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    SelectObject(hdc, is_bold(s, day) ? bold : font);
    draw_text(hdc, std::to_string(st.wDay), r, DT_CENTER, fg);
    // Today is framed only in the shown month, not on its grey copy in a neighbouring month.
    if (day == today && in_month) {
      HBRUSH frame = CreateSolidBrush(kTodayFrame);
      FrameRect(hdc, &r, frame);
      DeleteObject(frame);
    }
    if (selected && s.focused) {
      // The focus: a ring in the accent's text colour inside the selected day.
      RECT f = r;
      // Two pixels inside the cell, so the ring stays clear of a today frame on the same cell.
      InflateRect(&f, -2, -2);
      frame_rect(hdc, f, visual_style().accent_text);
    }
  }
  // The normal font goes back in, so the bold one is no longer selected when paint deletes it.
  SelectObject(hdc, font);
}

void paint_today(HWND hwnd, HDC hdc, const CalendarState& s, const Layout& l) {
  if (style_of(hwnd) & MCS_NOTODAY) return;
  SYSTEMTIME t = date_of(today_of(s));
  char text[48];
  std::snprintf(text, sizeof text, "今天: %d-%d-%d", t.wYear, t.wMonth, t.wDay);
  RECT r = l.today;
  // Without MCS_NOTODAYCIRCLE, a box twice as wide as tall, framed like today in the grid, comes
  // before the text.
  if (!(style_of(hwnd) & MCS_NOTODAYCIRCLE)) {
    int h = r.bottom - r.top - 6;
    RECT box{r.left + 6, r.top + 3, r.left + 6 + 2 * h, r.top + 3 + h};
    HBRUSH frame = CreateSolidBrush(kTodayFrame);
    FrameRect(hdc, &box, frame);
    DeleteObject(frame);
    r.left = box.right + 6;
  } else {
    r.left += 6;
  }
  draw_text(hdc, text, r, DT_LEFT, GetSysColor(COLOR_WINDOWTEXT));
}

void paint(HWND hwnd, HDC hdc, const CalendarState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The whole client is filled here, which is why WM_ERASEBKGND does nothing.
  fill_solid_rect(hdc, rc, GetSysColor(COLOR_WINDOW));
  Layout l = layout_of(hwnd, s);
  HFONT font = control_font(s.font);
  HFONT bold = bold_font(font);
  HGDIOBJ old = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  paint_title(hdc, s, l);
  paint_header(hdc, s, l);
  paint_days(hdc, s, l, font, bold);
  paint_today(hwnd, hdc, s, l);
  SelectObject(hdc, old);
  DeleteObject(bold);
}

// ---- Input ---------------------------------------------------------------------------------------------

void on_button_down(HWND hwnd, const std::shared_ptr<CalendarState>& sp, LPARAM lp) {
  SetFocus(hwnd);
  // The window may be gone once SetFocus returns; nothing more is done then.
  if (!IsWindow(hwnd)) return;
  long day = 0;
  switch (hit_test(hwnd, *sp, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &day)) {
    // The arrows move the selection by a month as navigation, not a choice, so no MCN_SELECT
    // follows.
    case MCHT_TITLEBTNPREV: select_day(hwnd, sp, add_months(sp->selected, -1), false); break;
    case MCHT_TITLEBTNNEXT: select_day(hwnd, sp, add_months(sp->selected, 1), false); break;
    case MCHT_CALENDARDATE:
    case MCHT_CALENDARDATEPREV:
    // Clicking a grey day of a neighbouring month selects it and shows that month.
    case MCHT_CALENDARDATENEXT: select_day(hwnd, sp, day, true); break;
    case MCHT_TODAYLINK: select_day(hwnd, sp, today_of(*sp), true); break;
    default: break;
  }
}

bool on_key(HWND hwnd, const std::shared_ptr<CalendarState>& sp, WPARAM vk) {
  long day = sp->selected;
  // Taken before moving, for Home and End, which stay in the selected day's month.
  SYSTEMTIME st = date_of(day);
  switch (vk) {
    case VK_LEFT: day -= 1; break;
    case VK_RIGHT: day += 1; break;
    case VK_UP: day -= 7; break;
    case VK_DOWN: day += 7; break;
    case VK_PRIOR: day = add_months(day, -1); break;
    case VK_NEXT: day = add_months(day, 1); break;
    case VK_HOME: day = days_from_civil(st.wYear, st.wMonth, 1); break;
    case VK_END: day = days_from_civil(st.wYear, st.wMonth, days_in_month(st.wYear, st.wMonth)); break;
    default: return false;
  }
  // Moving with keys changes the selection; only a click is a choice.
  select_day(hwnd, sp, day, false);
  return true;
}

// ---- Messages ------------------------------------------------------------------------------------------

bool set_day_state(HWND hwnd, CalendarState& s, int count, const MONTHDAYSTATE* bits) {
  // Accepted only with MCS_DAYSTATE and exactly the three months of the range; anything else
  // changes nothing and returns false.
  if (!(style_of(hwnd) & MCS_DAYSTATE) || count != kMonthsInRange || !bits) return false;
  // Stored from the previous month on, as in show_month; the bits are copied into the map.
  int key = month_key(s.year, s.month) - 1;
  for (int i = 0; i < count; ++i) s.bold[key + i] = bits[i];
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

LRESULT month_range(const CalendarState& s, WPARAM which, SYSTEMTIME* out) {
  // GMR_DAYSTATE gives the first and last of the 42 cells, across three months; any other value
  // gives the shown month alone, 1st to last day.
  if (which == GMR_DAYSTATE) {
    if (out) {
      out[0] = date_of(first_cell(s));
      out[1] = date_of(first_cell(s) + kCells - 1);
    }
    return kMonthsInRange;
  }
  if (out) {
    out[0] = make_date(s.year, s.month, 1);
    out[1] = make_date(s.year, s.month, days_in_month(s.year, s.month));
  }
  return 1;
}

LRESULT calendar_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const std::shared_ptr<CalendarState>& sp) {
  CalendarState& s = *sp;
  switch (msg) {
    case WM_CREATE: {
      // A new calendar selects today and shows its month without notifying anyone.
      long today = today_of(s);
      s.selected = today;
      SYSTEMTIME t = date_of(today);
      s.year = t.wYear;
      s.month = t.wMonth;
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
    case WM_GETFONT: return font_message(s.font, hwnd, msg, wp, lp);
    // Tells a dialog to leave the arrow keys to the calendar.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Repaints without erasing, so the focus ring appears or goes.
      s.focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    // A double click counts as another press; the class is registered with CS_DBLCLKS so these
    // arrive.
    case WM_LBUTTONDBLCLK: on_button_down(hwnd, sp, lp); return 0;
    case WM_KEYDOWN:
      if (on_key(hwnd, sp, wp)) return 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case MCM_GETCURSEL:
      if (!lp) return FALSE;
      *reinterpret_cast<SYSTEMTIME*>(lp) = date_of(s.selected);
      return TRUE;
    case MCM_SETCURSEL: {
      auto* st = reinterpret_cast<const SYSTEMTIME*>(lp);
      if (!st || !valid_system_time(*st, false)) return FALSE;
      // Set without MCN_SELCHANGE or MCN_SELECT; only user actions through select_day notify.
      s.selected = days_from_civil(st->wYear, st->wMonth, st->wDay);
      show_date_month(hwnd, s, s.selected);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case MCM_GETMAXSELCOUNT: return 1;
    case MCM_GETMONTHRANGE: return month_range(s, wp, reinterpret_cast<SYSTEMTIME*>(lp));
    // wp is the number of months and must be 3.
    case MCM_SETDAYSTATE: return set_day_state(hwnd, s, int(wp), reinterpret_cast<const MONTHDAYSTATE*>(lp));
    case MCM_GETMINREQRECT:
      if (!lp) return FALSE;
      *reinterpret_cast<RECT*>(lp) = minimum_rect(hwnd, s);
      return TRUE;
    case MCM_SETTODAY: {
      auto* st = reinterpret_cast<const SYSTEMTIME*>(lp);
      // A null or invalid date drops the override, falling back to the local clock.
      s.today_set = st && valid_system_time(*st, false);
      if (s.today_set) s.today = days_from_civil(st->wYear, st->wMonth, st->wDay);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case MCM_GETTODAY:
      if (!lp) return FALSE;
      *reinterpret_cast<SYSTEMTIME*>(lp) = date_of(today_of(s));
      return TRUE;
    case MCM_HITTEST: {
      auto* info = reinterpret_cast<MCHITTESTINFO*>(lp);
      if (!info) return -1;
      long day = 0;
      info->uHit = hit_test(hwnd, s, info->pt, &day);
      // Dates, grey ones included, carry all of MCHT_CALENDARDATE's bits; only then is st filled.
      if ((info->uHit & MCHT_CALENDARDATE) == MCHT_CALENDARDATE) info->st = date_of(day);
      return info->uHit;
    }
    case MCM_SETFIRSTDAYOFWEEK: {
      // The previous value: the low word is the day (0 = Monday), the high word whether a first
      // day had been set before.
      LRESULT old = MAKELONG(DWORD(s.first_day), DWORD(s.first_day_changed));
      // Values outside 0..6 are clamped, not rejected.
      s.first_day = std::clamp(int(lp), 0, 6);
      s.first_day_changed = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case MCM_GETFIRSTDAYOFWEEK: return MAKELONG(DWORD(s.first_day), DWORD(s.first_day_changed));
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK calendar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp, [&](HDC hdc, const std::shared_ptr<CalendarState>& s) { paint(hwnd, hdc, *s); },
      [&](const std::shared_ptr<CalendarState>& s) { return calendar_message(hwnd, msg, wp, lp, s); });
}

// Registers the class during static initialisation, before any calendar window can be created.
const bool g_registered = register_control_class(MONTHCAL_CLASSA, calendar_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui
