// The "录像设置" page: when the channel records (never, always, or on the
// checked weekdays within four periods), applied to its recorder.
#pragma once
#include "ui/config_page.h"

class RecordConfigDlg : public ConfigPage {
 public:
  RecordConfigDlg();

  // Selects `mode` in the mode box and shows the weekly controls for mode
  // 2 only; any other value than 0, 1 or 2 changes nothing.
  void ShowRecordScheduleControls(int mode);
  // Modes 0 and 1 keep the stored weekdays and periods; mode 2 takes them
  // from the page. Saves the camera file and hands the schedule to the
  // running recorder. False with nothing stored when no mode is chosen or
  // a period can never match.
  bool SaveRecordPage();
  bool SavePage() override { return SaveRecordPage(); }
  // A period that can never match (a night period among them) is told and
  // keeps the sheet open.
  bool ReadyToSave() override;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnModeChange();
  DECLARE_MESSAGE_MAP()

 private:
  int shown_mode_ = -1;  // the mode box's item when the page opened
};
