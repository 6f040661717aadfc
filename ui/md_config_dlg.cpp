/*
 * Edits one channel's motion-detection settings, kept in camera_table[channel].motion.
 * OnInitDialog fills the mode box, the sensitivity box and the weekly controls from the record,
 * then shows the controls that the stored mode needs; choosing another mode shows or hides them
 * again. Before the sheet saves, ReadyToSave checks the weekly periods. SaveMotionPage then writes
 * the choices back, saves the camera file and hands the same settings to the channel's running
 * detector, if it has one with set_config.
 */
#include "ui/md_config_dlg.h"

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "ui/resource_ids.h"
#include "ui/weekly_schedule_controls.h"

namespace {

const char* const kSensitivityNames[] = {"最低", "较低", "中", "较高", "最高"};

}  // namespace

BEGIN_MESSAGE_MAP(MDConfigDlg, ConfigPage)
  ON_CBN_SELCHANGE(IDC_MOTION_MODE, OnModeChange)
END_MESSAGE_MAP()

MDConfigDlg::MDConfigDlg() : ConfigPage(IDD_MD_CONFIG, IDC_MOTION_SAVE, IDC_MOTION_BACK) {}

BOOL MDConfigDlg::OnInitDialog() {
  ConfigPage::OnInitDialog();
  const MotionConfig& motion = camera_table[channel].motion;
  // The mode box gets no selection here (-1); ShowMotionScheduleControls selects the stored mode
  // just below, and only if that mode is in range.
  FillChoices(IDC_MOTION_MODE, kScheduleModeNames, 3, -1);
  FillChoices(IDC_MOTION_SENSITIVITY, kSensitivityNames, 5, motion.sensitivity);
  kMotionWeeklyControls.Fill(this, motion.day_flags, motion.periods);
  ShowMotionScheduleControls(motion.mode);
  // Read back from the box, not from motion.mode: a stored mode out of range leaves no selection,
  // so shown_mode_ is -1 and any mode chosen later counts as changed.
  shown_mode_ = int(SendDlgItemMessage(IDC_MOTION_MODE, CB_GETCURSEL));
  return TRUE;
}

void MDConfigDlg::ShowMotionScheduleControls(int mode) {
  if (mode < kScheduleNever || mode > kScheduleByPeriods) return;
  SendDlgItemMessage(IDC_MOTION_MODE, CB_SETCURSEL, WPARAM(mode));
  ShowControl(IDC_MOTION_SENSITIVITY_LABEL, mode != kScheduleNever);
  ShowControl(IDC_MOTION_SENSITIVITY, mode != kScheduleNever);
  kMotionWeeklyControls.Show(this, mode == kScheduleByPeriods);
}

void MDConfigDlg::OnModeChange() {
  ShowMotionScheduleControls(int(SendDlgItemMessage(IDC_MOTION_MODE, CB_GETCURSEL)));
}

bool MDConfigDlg::ReadyToSave() {
  const int mode = int(SendDlgItemMessage(IDC_MOTION_MODE, CB_GETCURSEL));
  return mode != kScheduleByPeriods || !kMotionWeeklyControls.TellBadPeriods(this);
}

bool MDConfigDlg::SaveMotionPage() {
  int mode = ChosenItem(IDC_MOTION_MODE, "请选择侦测模式!\n");
  if (mode < 0) return false;
  int sensitivity = -1;
  // Sensitivity is asked for only when motion is looked for at all; with mode 0 it stays -1 and
  // the stored sensitivity is kept.
  if (mode != kScheduleNever) {
    sensitivity = ChosenItem(IDC_MOTION_SENSITIVITY, "请选择灵敏度!\n");
    if (sensitivity < 0) return false;
  }
  CameraRecord& camera = camera_table[channel];
  MotionConfig& motion = camera.motion;
  if (mode == kScheduleByPeriods && !kMotionWeeklyControls.Read(this, motion.day_flags, motion.periods))
    return false;
  // A mode left as shown keeps the one stored now: a remote viewer may
  // have switched it meanwhile.
  if (mode != shown_mode_) motion.mode = mode;
  if (sensitivity >= 0) motion.sensitivity = sensitivity;
  camera_record_save(channel, &camera);
  // The detector gets the same struct that was just saved, so the file and the running channel
  // agree.
  with_channel_objects(channel, [&](ChannelRuntime& rt) {
    if (MotionDetector* m = rt.motion_detector; m && m->set_config) m->set_config(m->state, &motion);
  });
  return true;
}
