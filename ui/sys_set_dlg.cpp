#include "ui/sys_set_dlg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "capture/channel_lifecycle.h"
#include "platform/base/text_codec.h"
#include "platform/gui/folder_browser.h"
#include "ui/resource_ids.h"
#include "ui/sys_info_dlg.h"

namespace {

void tell(const char* text) { ::MessageBoxA(nullptr, text, "Tarnwick", MB_OK); }

// The quota in GB: digits only, from 1 up to what the record's int32 holds.
// Zero would make the clean-up delete every recording.
bool parse_quota(const CString& text, int32_t* quota_gb) {
  int64_t value = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return false;
  }
  *quota_gb = int32_t(value);
  return value > 0;
}

// A changed root that is empty, or that no folder name can hold, is
// refused before the other fields are looked at: of several empty fields
// the root is named first.
const char* root_refusal(const CString& root) {
  if (root.IsEmpty()) return "存储路径为空,请重新填写!\n";
  // A letter GBK lacks was typed: the field holds a stand-in for it.
  if (!platform::gbk_converts_exactly(root.GetString())) return "存储路径含有系统不支持的字符,请重新填写!\n";
  return nullptr;
}

// Whether the recorders can make their folders below a typed root.
const char* root_problem(const CString& root) {
  // A relative root would leave every recording unwritten.
  if (root[0] != '/') return "存储路径应为以/开头的完整路径,请重新填写!\n";
  // Measured as the file system names it.
  if (platform::gbk_to_utf8(root.GetString()).size() > kMaxRootPathBytes)
    return "存储路径过长(最多450个字节),请重新填写!\n";
  if (sysconf_root_problem(root)) return "存储路径无法创建,请重新填写!\n";
  return nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(SysSetDlg, CDialog)
  ON_BN_CLICKED(IDC_SYSSET_BROWSE, OnBrowse)
  ON_BN_CLICKED(IDC_SYSSET_INFO, OnInfo)
  ON_BN_CLICKED(IDC_SYSSET_OK, OnSave)
  ON_BN_CLICKED(IDC_SYSSET_BACK, OnBack)
  ON_EN_CHANGE(IDC_SYSSET_ROOT, OnRootChange)
END_MESSAGE_MAP()

SysSetDlg::SysSetDlg(CWnd* parent) : CDialog(IDD_SYS_SET, parent) {}

BOOL SysSetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  TakeUpStoredRoot();
  stored_ = SystemConfig{};
  sysconf_load(&stored_);
  char quota[16];
  std::snprintf(quota, sizeof quota, "%d", stored_.quota_gb);
  shown_ = Shown{sysconf_root_as_read(stored_.root), quota, stored_.password};
  SetDlgItemText(IDC_SYSSET_ROOT, shown_.root.c_str());
  SetDlgItemText(IDC_SYSSET_QUOTA, shown_.quota.c_str());
  SetDlgItemText(IDC_SYSSET_PASSWORD, shown_.password.c_str());
  ShowRootNote();
  return TRUE;
}

// A disk plugged in again while the program runs is used from here on,
// as a newly chosen folder is: from each camera's next key frame.
void SysSetDlg::TakeUpStoredRoot() {
  if (sysconf_take_up_stored_root()) apply_record_root();
}

bool SysSetDlg::Edited(int id, const std::string& shown) const {
  CString text;
  GetDlgItemText(id, text);
  return shown != text.GetString();
}

bool SysSetDlg::RootChanged() const { return Edited(IDC_SYSSET_ROOT, shown_.root); }

void SysSetDlg::ShowRootNote() {
  std::string note;
  if (RootChanged()) {
    // The readers and the clean-up look only below the root in use.
    note = "更改存储路径后,已有的录像仍留在原文件夹中,\"导出录像\"不再列出,存储空间清理也不再删除它们。"
           "它们仍占用原磁盘的空间。";
  } else if (sysconf_default_root_stands_in()) {
    char in_use[sizeof stored_.root] = {};
    sysconf_get_root(in_use);
    note = "此路径现在无法使用,录像暂存于默认路径:\n" + platform::utf8_to_gbk(in_use);
  }
  SetDlgItemText(IDC_SYSSET_ROOT_NOTE, note.c_str());
}

// The chosen folder only goes into the field; "确定" saves it. The browser
// gives the file system's name (UTF-8), the field and the record hold GBK,
// as a typed root is: a folder whose name GBK cannot hold is refused, since
// no text in the record could name it.
void SysSetDlg::OnBrowse() {
  char display_name[MAX_PATH] = {};
  BROWSEINFO info{};
  info.hwndOwner = m_hWnd;
  info.pszDisplayName = display_name;
  info.lpszTitle = "请选择存储目录：";
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolder(&info);
  if (!chosen) return;
  char path[MAX_PATH] = {};
  const bool got_path = SHGetPathFromIDList(chosen, path);
  CoTaskMemFree(chosen);
  if (!got_path) return;
  for (char* c = path; *c; ++c)
    if (*c == '\\') *c = '/';
  std::string shown;
  if (!platform::utf8_to_gbk_exact(path, &shown)) {
    tell("所选文件夹的名称含有系统不支持的字符,请重新选择!\n");
    return;
  }
  SetDlgItemText(IDC_SYSSET_ROOT, shown.c_str());
}

// Owned by this dialog, so that this one waits while the page is open and
// is active again when it closes.
void SysSetDlg::OnInfo() {
  SysInfoDlg info(this);
  info.DoModal();
}

const char* SysSetDlg::ReadFields(SystemConfig* config) const {
  CString root, quota, password;
  GetDlgItemText(IDC_SYSSET_ROOT, root);
  GetDlgItemText(IDC_SYSSET_QUOTA, quota);
  GetDlgItemText(IDC_SYSSET_PASSWORD, password);
  const bool root_changed = RootChanged();
  if (root_changed) {
    if (const char* refusal = root_refusal(root)) return refusal;
  }
  if (quota.IsEmpty()) return "存储空间大小为空,请重新填写!\n";
  if (password.IsEmpty()) return "远程登录密码为空,请重新填写!\n";
  if (root_changed) {
    if (const char* refusal = root_problem(root)) return refusal;
  }
  int32_t quota_gb = 0;
  if (!parse_quota(quota, &quota_gb)) return "存储空间大小应为正整数,请重新填写!\n";
  if (password.GetLength() >= int(sizeof config->password)) return "远程登录密码过长(最多31个字节),请重新填写!\n";
  // Only what the user edited is written over the file as it is now: a
  // field left alone keeps what the file holds, byte for byte, also a
  // change made meanwhile (a remote viewer's new password).
  if (sysconf_load(config) != 0) *config = stored_;
  if (root_changed) {
    std::memset(config->root, 0, sizeof config->root);
    std::memcpy(config->root, root.GetString(), size_t(root.GetLength()));
  }
  if (Edited(IDC_SYSSET_QUOTA, shown_.quota)) config->quota_gb = quota_gb;
  if (Edited(IDC_SYSSET_PASSWORD, shown_.password)) {
    std::memset(config->password, 0, sizeof config->password);
    std::memcpy(config->password, password.GetString(), size_t(password.GetLength()));
  }
  sysconf_get_uid(config->uid);
  return nullptr;
}

void SysSetDlg::OnSave() {
  SystemConfig config;
  if (const char* refusal = ReadFields(&config)) {
    tell(refusal);
    return;
  }
  // The channels keep their root when the file could not be written.
  if (sysconf_save(&config) != 0) {
    tell("保存失败!\n");
    return;
  }
  // Recording goes to the saved root, also to a stored one whose disk was
  // plugged in while the dialog was open.
  sysconf_take_up_stored_root();
  apply_record_root();
  OnCancel();
}
