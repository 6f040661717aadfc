// The "移动侦测" page: when the channel's motion detector looks for motion
// (never, always, or on the checked weekdays within four periods) and how
// sensitive it is. The snapshot interval is not edited here.
#pragma once
#include "ui/config_page.h"

class MDConfigDlg : public ConfigPage {
 public:
  MDConfigDlg();

  // Selects `mode`: 0 hides the sensitivity and the weekly controls, 1
  // shows the sensitivity only, 2 both; other values change nothing.
  void ShowMotionScheduleControls(int mode);
  // Mode 0 stores the mode only, 1 also the sensitivity, 2 everything on
  // the page; then the camera file and the running detector. False with
  // nothing stored when a needed choice is missing or a period can never
  // match.
  bool SaveMotionPage();
  bool SavePage() override { return SaveMotionPage(); }
  // As on the recording page: a period that can never match keeps the
  // sheet open.
  bool ReadyToSave() override;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnModeChange();
  DECLARE_MESSAGE_MAP()

 private:
  int shown_mode_ = -1;  // the mode box's item when the page opened
};
