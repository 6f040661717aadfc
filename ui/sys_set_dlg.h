// The system settings dialog: the recording root, the storage quota and the
// remote-access password, saved together into sys.conf; every channel's
// recorder and motion detector take a new root at once.
#pragma once
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"

class SysSetDlg : public CDialog {
 public:
  explicit SysSetDlg(CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  // Enter saves, as "确定" does.
  void OnOK() override { OnSave(); }
  afx_msg void OnBrowse();
  afx_msg void OnInfo();
  afx_msg void OnSave();
  afx_msg void OnBack() { OnCancel(); }
  afx_msg void OnRootChange() { ShowRootNote(); }
  DECLARE_MESSAGE_MAP()

 private:
  // The record the fields describe (with the device's identifier), or the
  // message that says which field to fill in again; nothing is changed then.
  // The root is checked only when the user changed it: the stored one is
  // kept as it is, even while the recorders cannot use it.
  const char* ReadFields(SystemConfig* config) const;
  bool RootChanged() const;
  // Below the root: that the recordings made so far stay behind when it is
  // changed, or that the default root stands in while the stored one
  // cannot be used.
  void ShowRootNote();

  SystemConfig stored_{};  // as sys.conf holds it
};
