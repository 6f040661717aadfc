// The password dialog: sets only the remote-access password.
#pragma once
#include "platform/mfc/afxwin.h"

class SetPasswordDlg : public CDialog {
 public:
  explicit SetPasswordDlg(CWnd* parent = nullptr);

 protected:
  // Enter sets the password, as "确定" does.
  void OnOK() override { OnSet(); }
  afx_msg void OnSet();
  DECLARE_MESSAGE_MAP()
};
