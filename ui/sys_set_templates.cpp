#include "ui/sys_set_templates.h"

#include "platform/gui/dialog.h"
#include "platform/gui/edit.h"
#include "platform/gui/static_control.h"
#include "platform/gui/windows.h"
#include "ui/dialog_template_parts.h"
#include "ui/resource_ids.h"

namespace {

// Positions in dialog units of Tahoma 8; each row is a label, its field
// and what belongs to the field, with the buttons along the bottom.
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// The stored password is shown only as '*'.
constexpr DWORD kPasswordEdit = kEdit | ES_PASSWORD;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kDefaultButton = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// Kept in the template but never shown.
constexpr DWORD kHiddenButton = BS_PUSHBUTTON | WS_TABSTOP;

void register_sys_set_dialog() {
  DialogTemplate t = tahoma_dialog("系统设置", 236, 130, kCentredDialogStyle);
  t.items = {
      {"Static", "录像存储路径：", IDC_SYSSET_ROOT_LABEL, 12, 16, 58, 8, kLabel},
      {"Edit", "", IDC_SYSSET_ROOT, 72, 14, 126, 12, kEdit},
      {"Button", "...", IDC_SYSSET_BROWSE, 202, 14, 22, 12, kButton},
      // What the root field means for the recordings, when there is
      // something to say: filled by the dialog.
      {"Static", "", IDC_SYSSET_ROOT_NOTE, 12, 30, 212, 24, kLabel},
      {"Static", "最大存储空间：", IDC_SYSSET_QUOTA_LABEL, 12, 58, 58, 8, kLabel},
      {"Edit", "", IDC_SYSSET_QUOTA, 72, 56, 50, 12, kEdit},
      {"Static", "(单位:G)", IDC_SYSSET_QUOTA_UNIT, 126, 58, 40, 8, kLabel},
      {"Static", "远程登录密码：", IDC_SYSSET_PASSWORD_LABEL, 12, 78, 58, 8, kLabel},
      {"Edit", "", IDC_SYSSET_PASSWORD, 72, 76, 126, 12, kPasswordEdit},
      {"Button", "系统信息", IDC_SYSSET_INFO, 12, 104, 54, 16, kButton},
      {"Button", "返回", IDC_SYSSET_BACK, 120, 104, 50, 16, kHiddenButton},
      {"Button", "确定", IDC_SYSSET_OK, 174, 104, 50, 16, kDefaultButton},
  };
  platform::register_dialog_template(IDD_SYS_SET, t);
}

void register_sys_info_dialog() {
  DialogTemplate t = tahoma_dialog("系统信息", 200, 148, kCentredDialogStyle);
  t.items = {
      {"Static", "版本信息：software version v2.1.2", IDC_SYSINFO_VERSION, 12, 12, 176, 10, kLabel},
      {"Static", "本机UID ：", IDC_SYSINFO_UID_LABEL, 12, 28, 44, 10, kLabel},
      {"Static", "", IDC_SYSINFO_UID, 58, 28, 130, 10, kLabel},
      {"Static", "", IDC_SYSINFO_PICTURE, 40, 44, 120, 70, kLabel},
      {"Button", "测试", IDC_SYSINFO_TEST, 12, 124, 50, 16, kHiddenButton},
      {"Button", "返回", IDC_SYSINFO_BACK, 75, 124, 50, 16, kDefaultButton},
  };
  platform::register_dialog_template(IDD_SYS_INFO, t);
}

void register_set_password_dialog() {
  DialogTemplate t = tahoma_dialog("设定密码", 190, 64, kCentredDialogStyle);
  t.items = {
      {"Static", "远程访问密码：", IDC_SETPW_LABEL, 12, 16, 60, 8, kLabel},
      {"Edit", "", IDC_SETPW_PASSWORD, 74, 14, 104, 12, kPasswordEdit},
      {"Button", "确定", IDC_SETPW_OK, 74, 40, 50, 16, kDefaultButton},
      {"Button", "取消", IDCANCEL, 128, 40, 50, 16, kButton},
  };
  platform::register_dialog_template(IDD_SET_PASSWORD, t);
}

}  // namespace

void register_sys_set_templates() {
  register_sys_set_dialog();
  register_sys_info_dialog();
  register_set_password_dialog();
}
