/*
 * Binds one set of weekday checkboxes and four start/end time pickers to a page through a table of
 * control ids, so the recording and the motion pages share the same code. Fill writes stored day
 * flags and periods onto the controls. TellBadPeriods and Read then take them back, in any order:
 * Read refuses to copy anything while a period is bad, and TellBadPeriods tells the user which
 * ones.
 */
#include "ui/weekly_schedule_controls.h"

#include <algorithm>
#include <string>

#include "platform/base/clock.h"
#include "platform/mfc/afx_date_time.h"
#include "ui/config_page.h"
#include "ui/resource_ids.h"

// Ids in field order: week label, boxes Monday to Sunday, then the four period labels, starts and
// ends.
const WeeklyScheduleControls kRecordWeeklyControls = {
    IDC_RECORD_WEEK_LABEL,
    {IDC_RECORD_MON, IDC_RECORD_TUE, IDC_RECORD_WED, IDC_RECORD_THU, IDC_RECORD_FRI, IDC_RECORD_SAT,
     IDC_RECORD_SUN},
    {IDC_RECORD_PERIOD1_LABEL, IDC_RECORD_PERIOD2_LABEL, IDC_RECORD_PERIOD3_LABEL, IDC_RECORD_PERIOD4_LABEL},
    {IDC_RECORD_START1, IDC_RECORD_START2, IDC_RECORD_START3, IDC_RECORD_START4},
    {IDC_RECORD_END1, IDC_RECORD_END2, IDC_RECORD_END3, IDC_RECORD_END4}};

const WeeklyScheduleControls kMotionWeeklyControls = {
    IDC_MOTION_WEEK_LABEL,
    {IDC_MOTION_MON, IDC_MOTION_TUE, IDC_MOTION_WED, IDC_MOTION_THU, IDC_MOTION_FRI, IDC_MOTION_SAT,
     IDC_MOTION_SUN},
    {IDC_MOTION_PERIOD1_LABEL, IDC_MOTION_PERIOD2_LABEL, IDC_MOTION_PERIOD3_LABEL, IDC_MOTION_PERIOD4_LABEL},
    {IDC_MOTION_START1, IDC_MOTION_START2, IDC_MOTION_START3, IDC_MOTION_START4},
    {IDC_MOTION_END1, IDC_MOTION_END2, IDC_MOTION_END3, IDC_MOTION_END4}};

const char* const kScheduleModeNames[3] = {"关闭", "开启", "按时段"};

namespace {

// 1439, the largest minute a picker can show; larger stored values are cut to it.
constexpr uint32_t kLastMinuteOfDay = 23 * 60 + 59;

// Box "7" is Sunday, the first stored flag; boxes "1" to "6" the others.
int flag_of_box(int box) { return (box + 1) % WeeklyScheduleControls::kDays; }

// Only hour and minute matter, so today's local date just fills the rest. For example, 1500 stored
// minutes become 1439 and show as 23:59. The format is set before each time.
void set_picker(CWnd* page, int id, uint32_t minutes) {
  minutes = std::min(minutes, kLastMinuteOfDay);
  SYSTEMTIME today;
  GetLocalTime(&today);
  today.wHour = WORD(minutes / 60);
  today.wMinute = WORD(minutes % 60);
  today.wSecond = 0;
  today.wMilliseconds = 0;
  page->SendDlgItemMessage(id, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("HH:mm"));
  page->SendDlgItemMessage(id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&today));
}

// A picker without a valid time reads as 0 (00:00), a start that is_bad never flags.
uint32_t picker_minutes(CWnd* page, int id) {
  SYSTEMTIME time{};
  if (page->SendDlgItemMessage(id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID) return 0;
  return uint32_t(time.wHour) * 60 + time.wMinute;
}

// A period that never matches: both ends are inclusive and the day is
// not wrapped, so its start must come before its end (00:00-00:00 is the
// empty period the page starts with).
bool is_bad(const SchedulePeriod& period) {
  // Examples: 480-480 (08:00-08:00) and 1200-360 (20:00-06:00) are bad; 0-0 and 0-any are not.
  return period.start_minute != 0 && period.start_minute >= period.end_minute;
}

constexpr const char* kPastMidnightHint =
    "一个时段不能跨过午夜(0点),跨夜录像请分成两个时段填写,例如20:00-23:59和00:00-06:00。\n";

void show(CWnd* page, int id, bool visible) {
  if (CWnd* control = page->GetDlgItem(id)) control->ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

}  // namespace

void WeeklyScheduleControls::Show(CWnd* page, bool visible) const {
  show(page, week_label, visible);
  for (int id : days) show(page, id, visible);
  for (int k = 0; k < kPeriods; ++k) {
    show(page, period_labels[k], visible);
    show(page, starts[k], visible);
    show(page, ends[k], visible);
  }
}

// Box k takes flag (k+1)%7: box 0 ("1", Monday) reads flag 1, and box 6 ("7") reads flag 0,
// Sunday.
void WeeklyScheduleControls::Fill(CWnd* page, const uint8_t day_flags[kDays],
                                  const SchedulePeriod periods[kPeriods]) const {
  for (int box = 0; box < kDays; ++box)
    page->CheckDlgButton(days[box], day_flags[flag_of_box(box)] ? BST_CHECKED : BST_UNCHECKED);
  for (int k = 0; k < kPeriods; ++k) {
    set_picker(page, starts[k], periods[k].start_minute);
    set_picker(page, ends[k], periods[k].end_minute);
  }
}

SchedulePeriod WeeklyScheduleControls::PeriodOnPage(CWnd* page, int k) const {
  return SchedulePeriod{picker_minutes(page, starts[k]), picker_minutes(page, ends[k])};
}

// Every bad period gets its own message, rather than stopping at the first.
bool WeeklyScheduleControls::TellBadPeriods(CWnd* page) const {
  bool any = false;
  for (int k = 0; k < kPeriods; ++k) {
    const SchedulePeriod period = PeriodOnPage(page, k);
    if (!is_bad(period)) continue;
    any = true;
    std::string text = "时段" + std::to_string(k + 1) + "开始时间应该比结束时间小,请重新填写!\n";
    // A night period is what users mean most often by a start after the end.
    if (period.start_minute > period.end_minute) text += kPastMidnightHint;
    ConfigPage::TellUser(text.c_str());
  }
  return any;
}

// Periods go into a local array first, and day_flags are written only after every period passed,
// so a false return leaves both outputs unchanged.
bool WeeklyScheduleControls::Read(CWnd* page, uint8_t day_flags[kDays], SchedulePeriod periods[kPeriods]) const {
  SchedulePeriod read[kPeriods];
  for (int k = 0; k < kPeriods; ++k) {
    read[k] = PeriodOnPage(page, k);
    if (is_bad(read[k])) return false;
  }
  std::copy(read, read + kPeriods, periods);
  for (int box = 0; box < kDays; ++box)
    day_flags[flag_of_box(box)] = page->IsDlgButtonChecked(days[box]) == BST_CHECKED ? 1 : 0;
  return true;
}
