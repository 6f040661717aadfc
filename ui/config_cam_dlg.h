// The settings of one camera: a modal dialog holding a property sheet with
// the pages "参数设置", "编码设置", "录像设置" and "移动侦测". Confirming
// saves only the page in front; the others' changes are dropped. The main
// dialog keeps one object and runs it for each camera.
#pragma once
#include "platform/mfc/afx_property_sheet.h"
#include "ui/channel_config_dlg.h"
#include "ui/md_config_dlg.h"
#include "ui/para_config_dlg.h"
#include "ui/record_config_dlg.h"

class ConfigCamDlg : public CDialog {
 public:
  explicit ConfigCamDlg(CWnd* parent = nullptr);

  CPropertySheet sheet;
  ChannelConfigDlg channel_page;
  MDConfigDlg motion_page;
  ParaConfigDlg camera_page;
  RecordConfigDlg record_page;
  // The camera to edit; set before each run.
  int channel = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  // The pages in tab order.
  ConfigPage* Page(int index);
  // Takes the preview away from the channel, then the pages and the
  // sheet, so that the object can run again.
  void Close(int result);
};
