// The system settings dialog: the recording root, the storage quota and the
// remote-access password; the fields the user edited are saved into
// sys.conf, and every channel's recorder and motion detector take a new
// root at once.
#pragma once
#include <string>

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
  // The record to save: sys.conf as it is now, with the fields the user
  // edited (and the device's identifier); or the message that says which
  // field to fill in again, and nothing is changed then. The root is
  // checked only when the user changed it: the stored one is kept as it
  // is, even while the recorders cannot use it.
  const char* ReadFields(SystemConfig* config) const;
  // Whether the field no longer holds the text it was shown with.
  bool Edited(int id, const std::string& shown) const;
  bool RootChanged() const;
  void TakeUpStoredRoot();
  // Below the root: that the recordings made so far stay behind when it is
  // changed, or that the default root stands in while the stored one
  // cannot be used.
  void ShowRootNote();

  SystemConfig stored_{};  // as sys.conf held it when the dialog opened
  // The fields' texts as the dialog showed them.
  struct Shown {
    std::string root, quota, password;
  } shown_;
};
