// The month calendar and the date-time picker through their framework
// classes, headless, driven by injected mouse and keyboard input: days
// chosen by click and by keys, months turned, bold days, "HH:mm" typed and
// stepped, and a date chosen on the drop-down calendar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxcmn.h"

namespace {

std::string date_text(const SYSTEMTIME& st) {
  return std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" + std::to_string(st.wDay);
}
std::string time_text(const SYSTEMTIME& st) {
  char s[16];
  std::snprintf(s, sizeof s, "%02d:%02d", st.wHour, st.wMinute);
  return s;
}

// What the controls tell their parent, one line per notification.
std::vector<std::string> g_events;
// Day bits the parent hands out when the calendar asks (MCN_GETDAYSTATE).
MONTHDAYSTATE g_answer_bits = 0;

LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_NOTIFY) return DefWindowProcA(hwnd, msg, wp, lp);
  auto* nm = reinterpret_cast<NMHDR*>(lp);
  switch (nm->code) {
    case MCN_SELCHANGE:
      g_events.push_back("selchange " + date_text(reinterpret_cast<NMSELCHANGE*>(lp)->stSelStart));
      break;
    case MCN_SELECT:
      g_events.push_back("select " + date_text(reinterpret_cast<NMSELCHANGE*>(lp)->stSelStart));
      break;
    case MCN_GETDAYSTATE: {
      auto* ds = reinterpret_cast<NMDAYSTATE*>(lp);
      g_events.push_back("daystate " + date_text(ds->stStart) + " x" + std::to_string(ds->cDayState));
      for (int i = 0; i < ds->cDayState; ++i) ds->prgDayState[i] = g_answer_bits;
      break;
    }
    case DTN_DATETIMECHANGE: {
      auto* dt = reinterpret_cast<NMDATETIMECHANGE*>(lp);
      g_events.push_back("datetime " + date_text(dt->st) + " " + time_text(dt->st));
      break;
    }
    case DTN_DROPDOWN: g_events.push_back("dropdown"); break;
    case DTN_CLOSEUP: g_events.push_back("closeup"); break;
    default: break;
  }
  return 0;
}

class DateControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = parent_proc;
      wc.lpszClassName = "DateControlsParent";
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    platform::set_test_clock(1'700'000'000'000);
    g_events.clear();
    g_answer_bits = 0;
    HWND p = CreateWindowExA(0, "DateControlsParent", "parent", WS_POPUP | WS_VISIBLE, 50, 50, 500, 400, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(p);
    parent_.Attach(p);
  }
  void TearDown() override {
    parent_.DestroyWindow();
    platform::pump_messages();
    platform::clear_test_clock();
  }

  static void click(HWND hwnd, POINT at) {
    platform::advance_test_clock(1000);
    ClientToScreen(hwnd, &at);
    platform::inject_mouse_move(at.x, at.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, at.x, at.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, at.x, at.y);
    platform::pump_messages();
  }
  static void key(UINT vk) {
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
    platform::pump_messages();
  }
  static void type(const char* text) {
    platform::inject_text(text);
    platform::pump_messages();
  }

  // The middle of the calendar's cell for `day`, found through hit tests.
  static POINT day_point(CMonthCalCtrl& cal, WORD month, WORD day) {
    CRect rc;
    cal.GetClientRect(&rc);
    for (int y = 0; y < rc.bottom; y += 3)
      for (int x = 0; x < rc.right; x += 3) {
        MCHITTESTINFO info{sizeof info, {x, y}, 0, {}};
        if ((cal.HitTest(&info) & MCHT_CALENDARDATE) == MCHT_CALENDARDATE && info.st.wMonth == month &&
            info.st.wDay == day) {
          int x2 = x, y2 = y;
          for (;;) {  // walk to the cell's far corner, then take the middle
            MCHITTESTINFO next{sizeof next, {x2 + 1, y}, 0, {}};
            if (cal.HitTest(&next) != info.uHit || next.st.wDay != day) break;
            ++x2;
          }
          for (;;) {
            MCHITTESTINFO next{sizeof next, {x, y2 + 1}, 0, {}};
            if (cal.HitTest(&next) != info.uHit || next.st.wDay != day) break;
            ++y2;
          }
          return POINT{(x + x2) / 2, (y + y2) / 2};
        }
      }
    ADD_FAILURE() << "no cell for " << month << "/" << day;
    return POINT{-1, -1};
  }
  static POINT hit_point(CMonthCalCtrl& cal, UINT wanted) {
    CRect rc;
    cal.GetClientRect(&rc);
    for (int y = 0; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x) {
        MCHITTESTINFO info{sizeof info, {x, y}, 0, {}};
        if (cal.HitTest(&info) == wanted) return POINT{x + 2, y + 2};
      }
    ADD_FAILURE() << "nothing hits " << wanted;
    return POINT{-1, -1};
  }
  SYSTEMTIME selected(CMonthCalCtrl& cal) {
    SYSTEMTIME st{};
    EXPECT_TRUE(cal.GetCurSel(&st));
    return st;
  }
  // Pixels of a day's cell that are not the window colour: more for a bold day.
  static int ink_in_cell(CMonthCalCtrl& cal, POINT middle) {
    platform::WindowImage img = platform::render_window(cal.m_hWnd);
    int ink = 0;
    for (int y = middle.y - 6; y <= middle.y + 6; ++y)
      for (int x = middle.x - 10; x <= middle.x + 10; ++x)
        if (img.rgb(x, y) != GetSysColor(COLOR_WINDOW)) ++ink;
    return ink;
  }

  CWnd parent_;
};

SYSTEMTIME date(int y, int m, int d) { return platform::gui::make_date(y, m, d); }

// ---- Month calendar ----------------------------------------------------------------------------------

TEST_F(DateControlsTest, CalendarDayChosenByClickInThisAndTheNeighbouringMonth) {
  CMonthCalCtrl cal;
  ASSERT_TRUE(cal.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 244, 176), &parent_, 1034));
  SYSTEMTIME start = date(2026, 12, 12);
  ASSERT_TRUE(cal.SetCurSel(&start));
  EXPECT_TRUE(g_events.empty()) << "setting the selection is not the user's choice";

  click(cal.m_hWnd, day_point(cal, 12, 24));
  EXPECT_EQ(date_text(selected(cal)), "2026-12-24");
  EXPECT_EQ(g_events, (std::vector<std::string>{"selchange 2026-12-24", "select 2026-12-24"}));
  EXPECT_EQ(selected(cal).wDayOfWeek, 4) << "a Thursday";

  // A greyed day of November shown before the 1st: November comes into view.
  g_events.clear();
  click(cal.m_hWnd, day_point(cal, 11, 30));
  EXPECT_EQ(date_text(selected(cal)), "2026-11-30");
  SYSTEMTIME first{}, last{};
  EXPECT_EQ(cal.GetMonthRange(&first, &last, GMR_VISIBLE), 1);
  EXPECT_EQ(date_text(first), "2026-11-1");
  EXPECT_EQ(date_text(last), "2026-11-30");

  // Clicking the chosen day again changes nothing but is still a choice.
  g_events.clear();
  click(cal.m_hWnd, day_point(cal, 11, 30));
  EXPECT_EQ(g_events, (std::vector<std::string>{"select 2026-11-30"}));

  CTime as_time;
  ASSERT_TRUE(cal.GetCurSel(as_time));
  EXPECT_EQ(as_time, CTime(2026, 11, 30, 0, 0, 0));
}

TEST_F(DateControlsTest, CalendarKeysAndMonthArrowsMoveTheSelection) {
  CMonthCalCtrl cal;
  ASSERT_TRUE(cal.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 244, 176), &parent_, 1034));
  ASSERT_TRUE(cal.SetCurSel(CTime(2026, 12, 24, 15, 30, 0)));
  cal.SetFocus();
  struct Step {
    UINT vk;
    const char* expect;
  };
  const Step steps[] = {
      {VK_RIGHT, "2026-12-25"}, {VK_DOWN, "2027-1-1"},  {VK_PRIOR, "2026-12-1"}, {VK_END, "2026-12-31"},
      {VK_HOME, "2026-12-1"},   {VK_LEFT, "2026-11-30"}, {VK_UP, "2026-11-23"},  {VK_NEXT, "2026-12-23"},
  };
  for (const Step& s : steps) {
    key(s.vk);
    EXPECT_EQ(date_text(selected(cal)), s.expect) << "key " << s.vk;
  }
  EXPECT_EQ(g_events.size(), std::size(steps)) << "each key is a change, not a choice";
  EXPECT_EQ(g_events.back(), "selchange 2026-12-23");

  // The month arrows keep the day where the month has it, else its last day.
  key(VK_END);
  click(cal.m_hWnd, hit_point(cal, MCHT_TITLEBTNNEXT));
  EXPECT_EQ(date_text(selected(cal)), "2027-1-31");
  click(cal.m_hWnd, hit_point(cal, MCHT_TITLEBTNNEXT));
  EXPECT_EQ(date_text(selected(cal)), "2027-2-28");
  click(cal.m_hWnd, hit_point(cal, MCHT_TITLEBTNPREV));
  EXPECT_EQ(date_text(selected(cal)), "2027-1-28");

  // "今天" chooses today, whatever is shown.
  SYSTEMTIME today = date(2026, 12, 12);
  cal.SetToday(&today);
  g_events.clear();
  click(cal.m_hWnd, hit_point(cal, MCHT_TODAYLINK));
  EXPECT_EQ(date_text(selected(cal)), "2026-12-12");
  EXPECT_EQ(g_events.back(), "select 2026-12-12");

  SYSTEMTIME bad = date(2026, 2, 30);
  bad.wDay = 30;
  EXPECT_FALSE(cal.SetCurSel(&bad));
  EXPECT_EQ(date_text(selected(cal)), "2026-12-12");
}

TEST_F(DateControlsTest, CalendarDrawsDaysWithRecordingsBoldAndAsksForThemWhenTheMonthChanges) {
  CMonthCalCtrl plain;
  ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 244, 176), &parent_, 1));
  MONTHDAYSTATE bits[3] = {0, 0, 0};
  EXPECT_FALSE(plain.SetDayState(3, bits)) << "only with MCS_DAYSTATE";

  CMonthCalCtrl cal;
  ASSERT_TRUE(cal.Create(WS_CHILD | WS_VISIBLE | MCS_DAYSTATE, CRect(250, 10, 484, 176), &parent_, 2));
  ASSERT_TRUE(cal.SetCurSel(CTime(2026, 12, 1, 0, 0, 0)));
  SYSTEMTIME first{}, last{};
  ASSERT_EQ(cal.GetMonthRange(&first, &last, GMR_DAYSTATE), 3);
  EXPECT_EQ(date_text(first), "2026-11-29");  // the Sunday before, in the first row
  EXPECT_EQ(date_text(last), "2027-1-9");
  EXPECT_FALSE(cal.SetDayState(1, bits)) << "the whole range or nothing";

  POINT d13 = day_point(cal, 12, 13), d14 = day_point(cal, 12, 14);
  int thin13 = ink_in_cell(cal, d13), thin14 = ink_in_cell(cal, d14);
  bits[1] = 1u << 12;  // December 13th
  ASSERT_TRUE(cal.SetDayState(3, bits));
  EXPECT_GT(ink_in_cell(cal, d13), thin13);
  EXPECT_EQ(ink_in_cell(cal, d14), thin14);

  // Turning to January asks the parent; its answer is what shows.
  g_answer_bits = 1u << 13;  // the 14th of each month
  cal.SetFocus();
  g_events.clear();
  key(VK_NEXT);
  EXPECT_EQ(g_events.front(), "daystate 2026-12-27 x3");
  POINT j14 = day_point(cal, 1, 14), j13 = day_point(cal, 1, 13);
  EXPECT_GT(ink_in_cell(cal, j14), ink_in_cell(cal, j13) + 5);
}

TEST_F(DateControlsTest, CalendarFramesTodayInRed) {
  CMonthCalCtrl cal;
  ASSERT_TRUE(cal.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 244, 176), &parent_, 1));
  SYSTEMTIME today = date(2026, 12, 12);
  cal.SetToday(&today);
  ASSERT_TRUE(cal.SetCurSel(&today));
  SYSTEMTIME got{};
  ASSERT_TRUE(cal.GetToday(&got));
  EXPECT_EQ(date_text(got), "2026-12-12");
  POINT other = day_point(cal, 12, 3);
  ASSERT_TRUE(cal.SetCurSel(CTime(2026, 12, 3, 0, 0, 0)));
  POINT mid = day_point(cal, 12, 12);
  platform::WindowImage img = platform::render_window(cal.m_hWnd);
  auto red_in_row = [&](POINT p) {
    int red = 0;
    for (int x = p.x - 20; x <= p.x + 20; ++x)
      for (int y = p.y - 12; y <= p.y + 12; ++y)
        if (x >= 0 && y >= 0 && x < img.width && y < img.height && img.rgb(x, y) == RGB(255, 0, 0)) ++red;
    return red;
  };
  EXPECT_GT(red_in_row(mid), 10);
  EXPECT_EQ(red_in_row(other), 0);
}

// ---- Date-time picker ---------------------------------------------------------------------------------

SYSTEMTIME at(int y, int mo, int d, int h, int mi) {
  SYSTEMTIME st = date(y, mo, d);
  st.wHour = WORD(h);
  st.wMinute = WORD(mi);
  return st;
}

std::string value_of(CDateTimeCtrl& picker) {
  SYSTEMTIME st{};
  EXPECT_EQ(picker.GetTime(&st), DWORD(GDT_VALID));
  return date_text(st) + " " + time_text(st);
}

TEST_F(DateControlsTest, TimePickerStepsFieldsWithKeysAndSpinWrappingEachFieldAlone) {
  CDateTimeCtrl picker;
  ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN, CRect(10, 10, 100, 32),
                            &parent_, 1082));
  ASSERT_TRUE(picker.SetFormat("HH:mm"));
  ASSERT_TRUE(picker.SetTime(CTime(2026, 12, 12, 23, 59, 0)));
  EXPECT_TRUE(g_events.empty());
  picker.SetFocus();  // the hour is selected

  struct Step {
    UINT vk;
    const char* expect;
  };
  const Step steps[] = {
      {VK_RIGHT, "23:59"}, {VK_UP, "23:00"},   // the minute wraps and the hour stays
      {VK_DOWN, "23:59"},  {VK_LEFT, "23:59"},
      {VK_UP, "00:59"},    {VK_DOWN, "23:59"},  // the hour wraps and the day stays
  };
  for (const Step& s : steps) {
    key(s.vk);
    EXPECT_EQ(value_of(picker), std::string("2026-12-12 ") + s.expect) << "key " << s.vk;
  }
  EXPECT_EQ(g_events, (std::vector<std::string>{"datetime 2026-12-12 23:00", "datetime 2026-12-12 23:59",
                                                "datetime 2026-12-12 00:59", "datetime 2026-12-12 23:59"}));

  // The spin steps the selected field: up on its upper half, down on its lower.
  CRect rc;
  picker.GetClientRect(&rc);
  int spin_x = rc.right - GetSystemMetrics(SM_CXVSCROLL) / 2;
  click(picker.m_hWnd, POINT{spin_x, 3});
  EXPECT_EQ(value_of(picker), "2026-12-12 00:59");
  click(picker.m_hWnd, POINT{spin_x, rc.bottom - 3});
  click(picker.m_hWnd, POINT{spin_x, rc.bottom - 3});
  EXPECT_EQ(value_of(picker), "2026-12-12 22:59");

  CTime back;
  ASSERT_EQ(picker.GetTime(back), DWORD(GDT_VALID));
  EXPECT_EQ(back, CTime(2026, 12, 12, 22, 59, 0));
}

TEST_F(DateControlsTest, TimePickerTakesTypedDigitsAndRefusesValuesPastTheField) {
  CDateTimeCtrl picker;
  ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | DTS_TIMEFORMAT | DTS_UPDOWN, CRect(10, 10, 100, 32), &parent_, 1));
  picker.SetFormat("HH:mm");
  ASSERT_TRUE(picker.SetTime(at(2026, 12, 12, 0, 0)));
  picker.SetFocus();

  struct Case {
    const char* typed;
    const char* expect;  // after typing from the hour field
  };
  const Case cases[] = {
      {"0830", "08:30"},  // two digits fill a field and move on
      {"915", "09:15"},   // 9 can have no second digit: the minute is next
      {"2359", "23:59"},
      {"24", "02:59"},    // 24 is no hour: the 4 is refused
      {"17", "17:59"},    // after a refusal the field starts again
  };
  for (const Case& c : cases) {
    key(VK_LEFT);
    key(VK_LEFT);
    type(c.typed);
    EXPECT_EQ(value_of(picker), std::string("2026-12-12 ") + c.expect) << "typed " << c.typed;
  }

  // In the minute field: 7 is complete (70 is past 59), so the 5 starts again.
  key(VK_RIGHT);
  type("75");
  EXPECT_EQ(value_of(picker), "2026-12-12 17:05");

  // A time that does not exist is refused as a whole.
  SYSTEMTIME bad = at(2026, 12, 12, 8, 60);
  EXPECT_FALSE(picker.SetTime(&bad));
  bad = at(2026, 12, 12, 24, 0);
  EXPECT_FALSE(picker.SetTime(&bad));
  EXPECT_EQ(value_of(picker), "2026-12-12 17:05");
}

TEST_F(DateControlsTest, DatePickerChoosesTheDayOnItsDropDownCalendar) {
  CDateTimeCtrl picker;
  ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 130, 32), &parent_, 7));
  ASSERT_TRUE(picker.SetTime(at(2026, 12, 12, 10, 20)));
  EXPECT_EQ(picker.GetMonthCalCtrl(), nullptr);

  CRect rc;
  picker.GetClientRect(&rc);
  click(picker.m_hWnd, POINT{rc.right - 4, rc.Height() / 2});
  CMonthCalCtrl* cal = picker.GetMonthCalCtrl();
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(g_events, (std::vector<std::string>{"dropdown"}));
  SYSTEMTIME shown{};
  cal->GetCurSel(&shown);
  EXPECT_EQ(date_text(shown), "2026-12-12");

  click(cal->m_hWnd, day_point(*cal, 12, 24));
  EXPECT_EQ(value_of(picker), "2026-12-24 10:20") << "the time of day stays";
  EXPECT_EQ(g_events, (std::vector<std::string>{"dropdown", "datetime 2026-12-24 10:20", "closeup"}));
  EXPECT_EQ(picker.GetMonthCalCtrl(), nullptr);

  // F4 drops it down again; keys move its day, Esc leaves the value alone.
  g_events.clear();
  picker.SetFocus();
  key(VK_F4);
  ASSERT_NE(picker.GetMonthCalCtrl(), nullptr);
  key(VK_RIGHT);
  key(VK_ESCAPE);
  EXPECT_EQ(picker.GetMonthCalCtrl(), nullptr);
  EXPECT_EQ(value_of(picker), "2026-12-24 10:20");
  EXPECT_EQ(g_events, (std::vector<std::string>{"dropdown", "closeup"}));
  EXPECT_EQ(GetFocus(), picker.m_hWnd);

  // Enter takes the calendar's day.
  key(VK_F4);
  key(VK_DOWN);
  key(VK_RETURN);
  EXPECT_EQ(value_of(picker), "2026-12-31 10:20");

  // The date fields wrap alone too; a month without the day keeps its last one.
  key(VK_RIGHT);  // from the year to the month
  key(VK_UP);
  EXPECT_EQ(value_of(picker), "2026-1-31 10:20");
  key(VK_UP);
  EXPECT_EQ(value_of(picker), "2026-2-28 10:20");
}

}  // namespace
