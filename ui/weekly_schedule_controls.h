// The weekly part of the recording and motion pages: the label "星期：",
// seven weekday boxes "1" (Monday) to "7" (Sunday) and four periods, each
// a start and an end picker showing "HH:mm" with a label before them. The
// stored day flags are Sunday first.
#pragma once
#include <cstdint>

#include "platform/mfc/afx_wnd.h"
#include "store/config_files.h"

struct WeeklyScheduleControls {
  static constexpr int kDays = 7;
  static constexpr int kPeriods = 4;

  int week_label;
  int days[kDays];  // the boxes "1" to "7"
  int period_labels[kPeriods];
  int starts[kPeriods];
  int ends[kPeriods];

  void Show(CWnd* page, bool show) const;
  // Minutes past the end of the day (a remote viewer may store them) show
  // as 23:59.
  void Fill(CWnd* page, const uint8_t day_flags[kDays], const SchedulePeriod periods[kPeriods]) const;
  // Tells the user of each period whose start is not 0 and not before its
  // end (the recorder and the detector would never match it); true when
  // there was one.
  bool TellBadPeriods(CWnd* page) const;
  // Reads what the user set; false, with nothing read, while a period is
  // one TellBadPeriods tells of.
  bool Read(CWnd* page, uint8_t day_flags[kDays], SchedulePeriod periods[kPeriods]) const;

 private:
  SchedulePeriod PeriodOnPage(CWnd* page, int k) const;
};

extern const WeeklyScheduleControls kRecordWeeklyControls;
extern const WeeklyScheduleControls kMotionWeeklyControls;

// The items of both pages' mode boxes, in ScheduleMode order.
extern const char* const kScheduleModeNames[3];
