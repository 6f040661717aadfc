// Entering a camera by hand: a PC camera by its device number, or an ONVIF
// network camera by address, port and login. Each edit takes no more than
// its field of the camera record holds.
#pragma once
#include "platform/mfc/afx_combo_box.h"
#include "platform/mfc/afx_edit.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"

class AddIPCDlg : public CDialog {
 public:
  enum Kind { kPcCamera = 0, kOnvifCamera = 1 };

  AddIPCDlg();

  CComboBox type_box;
  CEdit name_edit, field_edits[4];

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  afx_msg void OnTypeChanged();
  afx_msg void OnOkButton();
  afx_msg void OnBack() { EndDialog(IDCANCEL); }

  void ShowFieldsOf(int kind);
  // The record the fields describe; false, with the user told which field
  // is missing or wrong, when they describe none.
  bool ReadCamera(int kind, CameraRecord* camera);
  CString FieldText(int id) const;
  bool Refuse(const char* text);
  DECLARE_MESSAGE_MAP()
};
