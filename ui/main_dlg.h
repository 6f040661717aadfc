// The main dialog: the front window of the frame with the camera list, its
// row buttons, the tray icon, and the start-up and shut-down of the
// recording machinery and the remote-access server.
#pragma once
#include "platform/gui/tray_icon.h"
#include "platform/mfc/afx_controls.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"
#include "ui/fore_dialog_base.h"

extern const UINT WM_ACTIVATE_RUNNING_INSTANCE;

class MainDlg : public CForeDialogBase {
 public:
  explicit MainDlg(CWnd* partner);

  int FillCameraList();
  void StartAllChannels();
  void StopAllChannels();
  void OpenCameraConfig();
  void ExportRecordings();
  void DeleteCamera();
  // Stops every used channel and removes the tray icon, once, whichever
  // way the program ends.
  void ShutDown();
  void OnPartnerClosing() override { ShutDown(); }

  BOOL PreTranslateMessage(MSG* msg) override;

  HICON app_icon = nullptr;
  CImageList list_images;
  CListCtrl camera_list;
  CButton config_button, export_button, delete_button;
  CButton add_button, sys_set_button, min_button, close_button;
  int row_channel[20] = {};
  int selected_row = -1;
  NOTIFYICONDATA tray_icon{};
  bool shut_down = false;

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnDestroy();
  afx_msg void OnSysSet();
  afx_msg void OnAddDevice();
  afx_msg void OnHideFrame();
  afx_msg void OnExitButton();
  afx_msg void OnNothing() {}
  afx_msg LRESULT OnTrayNotify(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnActivateRunningInstance(WPARAM wp, LPARAM lp);
  afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
  afx_msg void OnListDblClick(NMHDR* nm, LRESULT* result);
  afx_msg void OnListItemChanged(NMHDR* nm, LRESULT* result);

  void PlaceControls();
  void SetUpCameraList();
  void StartRemoteAccess();
  void HideRowButtons();
  void ShowBothWindows();
  void RefillList();
  void ExitWithQuestion(CWnd* owner);
  int SelectedRow() const;
  DECLARE_MESSAGE_MAP()
};
