// The system information page: the software version and the device
// identifier that remote viewers find the device by.
#pragma once
#include "platform/mfc/afxwin.h"

class SysInfoDlg : public CDialog {
 public:
  explicit SysInfoDlg(CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnBack() { OnCancel(); }
  DECLARE_MESSAGE_MAP()
};
