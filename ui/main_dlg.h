// The main dialog: the front window of the frame with the camera list, its
// row buttons, the tray icon, and the start-up and shut-down of the
// recording machinery and the remote-access server.
#pragma once
#include <vector>

#include "Paneline/skin_button.h"
#include "Paneline/skin_list_ctrl.h"
#include "platform/gui/tray_icon.h"
#include "platform/mfc/afx_controls.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"
#include "ui/config_cam_dlg.h"
#include "ui/fore_dialog_base.h"

extern const UINT WM_ACTIVATE_RUNNING_INSTANCE;

class MainDlg : public CForeDialogBase {
 public:
  explicit MainDlg(CWnd* partner);

  int FillCameraList();
  // Starts every configured channel; the channels whose camera could not
  // be opened.
  std::vector<int> StartAllChannels();
  // Asks the repair question for the channels that did not start; "是"
  // sets up the cameras present afresh.
  void OfferRepair(const std::vector<int>& failed);
  void StopAllChannels();
  void OpenCameraConfig();
  void ExportRecordings();
  void DeleteCamera();
  // Stops every used channel and removes the tray icon, once, whichever
  // way the program ends.
  void ShutDown();
  void OnPartnerClosing() override { ShutDown(); }
  // Esc, Enter and Alt+F4 on the back window ask before ending, as "×" does.
  bool OnPartnerExitKey() override;

  BOOL PreTranslateMessage(MSG* msg) override;
  // The tray icon's menu ("退出"), shown at the cursor for `owner`.
  static void TrackTrayMenu(CWnd* owner);

  HICON app_icon = nullptr;
  CImageList list_images;
  CSkinListCtrl camera_list;
  int row_channel[20] = {};
  NOTIFYICONDATA tray_icon{};
  CSkinButton config_button, export_button, delete_button, add_button, sys_set_button;
  int selected_row = -1;
  CSkinButton list_title_button, banner_button, app_icon_button, app_name_button, min_button, close_button;
  bool shut_down = false;
  ConfigCamDlg config_dlg;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnDestroy();
  afx_msg void OnSysSet();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnAddDevice();
  afx_msg void OnHideFrame();
  afx_msg void OnExitButton();
  afx_msg void OnNothing() {}
  afx_msg LRESULT OnTrayNotify(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnActivateRunningInstance(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnOfferUpdate(WPARAM wp, LPARAM offer);
  afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
  afx_msg void OnListDblClick(NMHDR* nm, LRESULT* result);
  afx_msg void OnListItemChanged(NMHDR* nm, LRESULT* result);

  void PlaceTitleControls();
  void SetUpCameraList();
  bool StartRemoteAccess();
  void HideRowButtons();
  void ShowBothWindows();
  void MinimizeFrame();
  void RefillList();
  void ExitWithQuestion();
  int SelectedRow() const;
  DECLARE_MESSAGE_MAP()
};
