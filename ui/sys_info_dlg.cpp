/*
 * Puts the stored device identifier into the page's field when it opens; back closes it.
 */
#include "ui/sys_info_dlg.h"

#include "store/config_files.h"
#include "ui/resource_ids.h"

BEGIN_MESSAGE_MAP(SysInfoDlg, CDialog)
  ON_BN_CLICKED(IDC_SYSINFO_BACK, OnBack)
END_MESSAGE_MAP()

SysInfoDlg::SysInfoDlg(CWnd* parent) : CDialog(IDD_SYS_INFO, parent) {}

BOOL SysInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  char uid[32] = {};
  sysconf_get_uid(uid);
  SetDlgItemText(IDC_SYSINFO_UID, uid);
  return TRUE;
}
