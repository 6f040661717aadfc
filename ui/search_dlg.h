// The search dialog: the PC cameras plugged in, one not configured yet
// chosen first, to preview or to add as a new channel.
#pragma once
#include "platform/mfc/afx_controls.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"

class SearchDlg : public CDialog {
 public:
  static constexpr int kMaxRows = 20;

  SearchDlg();

  CListCtrl camera_list;
  // List row -> 1-based device number of the camera on that row.
  int row_device_number[kMaxRows] = {};

  // The row with the selection, or -1.
  int SelectedRow() const;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  afx_msg void OnAdd();
  afx_msg void OnPreview();
  afx_msg void OnManualAdd();
  afx_msg void OnCancelButton() { EndDialog(IDCANCEL); }
  afx_msg void OnNothing() {}

  void SetUpColumns();
  void FillCameras();
  void SelectFirstUnconfigured();
  void SelectRow(int row);
  // Tells the user no row is chosen; false then.
  bool RowChosen(int row);
  DECLARE_MESSAGE_MAP()
};
