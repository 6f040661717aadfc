/*
 * Edits the channel's recording schedule: opening fills the mode box and weekly controls from the
 * stored schedule, the chosen mode decides whether the weekly controls show, and saving writes the
 * schedule into the camera record, saves that record and passes the schedule to the channel's
 * recorder.
 */
#include "ui/record_config_dlg.h"

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "ui/resource_ids.h"
#include "ui/weekly_schedule_controls.h"

BEGIN_MESSAGE_MAP(RecordConfigDlg, ConfigPage)
  ON_CBN_SELCHANGE(IDC_RECORD_MODE, OnModeChange)
END_MESSAGE_MAP()

RecordConfigDlg::RecordConfigDlg() : ConfigPage(IDD_RECORD_CONFIG, IDC_PAGE_SAVE, IDC_RECORD_BACK) {}

BOOL RecordConfigDlg::OnInitDialog() {
  ConfigPage::OnInitDialog();
  const RecordSchedule& schedule = camera_table[channel].record_schedule;
  FillChoices(IDC_RECORD_MODE, kScheduleModeNames, 3, -1);
  // Filled whatever the mode, so switching to by-periods shows the stored weekdays and periods.
  kRecordWeeklyControls.Fill(this, schedule.day_flags, schedule.periods);
  // A stored mode outside the three leaves the box empty and the weekly
  // controls as the template has them.
  ShowRecordScheduleControls(schedule.mode);
  // Read back from the box, not the record: an out-of-range stored mode leaves no selection and
  // gives -1, so any mode then chosen gets stored.
  shown_mode_ = int(SendDlgItemMessage(IDC_RECORD_MODE, CB_GETCURSEL));
  return TRUE;
}

void RecordConfigDlg::ShowRecordScheduleControls(int mode) {
  if (mode < kScheduleNever || mode > kScheduleByPeriods) return;
  SendDlgItemMessage(IDC_RECORD_MODE, CB_SETCURSEL, WPARAM(mode));
  kRecordWeeklyControls.Show(this, mode == kScheduleByPeriods);
}

void RecordConfigDlg::OnModeChange() {
  ShowRecordScheduleControls(int(SendDlgItemMessage(IDC_RECORD_MODE, CB_GETCURSEL)));
}

bool RecordConfigDlg::ReadyToSave() {
  const int mode = int(SendDlgItemMessage(IDC_RECORD_MODE, CB_GETCURSEL));
  // Periods are checked only for by-periods; the other modes close with whatever the weekly
  // controls hold.
  return mode != kScheduleByPeriods || !kRecordWeeklyControls.TellBadPeriods(this);
}

bool RecordConfigDlg::SaveRecordPage() {
  int mode = ChosenItem(IDC_RECORD_MODE, "请选择录像模式!\n");
  if (mode < 0) return false;
  CameraRecord& camera = camera_table[channel];
  RecordSchedule& schedule = camera.record_schedule;
  if (mode == kScheduleByPeriods && !kRecordWeeklyControls.Read(this, schedule.day_flags, schedule.periods))
    return false;
  // A mode left as shown keeps the one stored now: a remote viewer may
  // have switched it meanwhile.
  if (mode != shown_mode_) schedule.mode = mode;
  camera_record_save(channel, &camera);
  // The running recorder takes the schedule only when the channel has one with a set_schedule
  // hook.
  with_channel_objects(channel, [&](ChannelRuntime& rt) {
    if (Recorder* r = rt.recorder; r && r->set_schedule) r->set_schedule(r->state, &schedule);
  });
  return true;
}
