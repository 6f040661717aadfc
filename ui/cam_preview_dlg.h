// The live picture of a PC camera that no channel runs, shown in the
// dialog's video area until the user closes it; the opener stops the
// preview afterwards.
#pragma once
#include <cstdint>

#include "platform/mfc/afxwin.h"

class CamPreviewDlg : public CDialog {
 public:
  CamPreviewDlg();

  // Set by the opener before the dialog runs.
  int preview_type = 0;  // 1: a PC camera
  CString preview_name;
  uint8_t preview_device_number = 0;  // 1-based

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnBack() { EndDialog(IDCANCEL); }
  DECLARE_MESSAGE_MAP()
};
