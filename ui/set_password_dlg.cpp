/*
 * Sets the remote-access password: empty or too long text is refused with a message and the dialog
 * stays open; otherwise it is stored and the dialog closes.
 */
#include "ui/set_password_dlg.h"

#include "store/config_files.h"
#include "ui/resource_ids.h"

namespace {

void tell(const char* text) { ::MessageBoxA(nullptr, text, "Tarnwick", MB_OK); }

}  // namespace

BEGIN_MESSAGE_MAP(SetPasswordDlg, CDialog)
  ON_BN_CLICKED(IDC_SETPW_OK, OnSet)
END_MESSAGE_MAP()

SetPasswordDlg::SetPasswordDlg(CWnd* parent) : CDialog(IDD_SET_PASSWORD, parent) {}

void SetPasswordDlg::OnSet() {
  CString password;
  GetDlgItemText(IDC_SETPW_PASSWORD, password);
  if (password.IsEmpty()) {
    tell("密码为空,请重新填写!\n");
    return;
  }
  // Cut, it would no longer be the password the user typed.
  if (password.GetLength() >= int(sizeof(SystemConfig::password))) {
    tell("密码过长(最多31个字节),请重新填写!\n");
    return;
  }
  if (sysconf_set_password(password) != 0) {
    tell("保存失败!\n");
    return;
  }
  EndDialog(IDOK);
}
