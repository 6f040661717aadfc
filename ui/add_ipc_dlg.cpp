/*
 * Runs the hand-entry dialog for adding a camera. OnInitDialog fills the type box and shows the PC
 * layout. A change of type lays the same four generic edits out again from that kind's FieldUse
 * row, setting each label, limit, digit style and password mask and emptying what was typed. On
 * OK, ReadCamera checks the fields in a fixed order and stops at the first one that is missing or
 * bad, with a message box. Otherwise it fills a CameraRecord, which add_camera_and_tell puts into
 * a channel. The dialog then closes, except when no channel was free.
 */
#include "ui/add_ipc_dlg.h"

#include <cstdlib>
#include <cstring>

#include "capture/channel_callbacks.h"
#include "ui/add_camera.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kFieldCount = 4;
// The edits and labels at the same index belong together; ShowFieldsOf walks both arrays by index,
// alongside the FieldUse row of the chosen kind.
constexpr int kFieldEdits[kFieldCount] = {IDC_ADD_IPC_FIELD1, IDC_ADD_IPC_FIELD2, IDC_ADD_IPC_FIELD3,
                                          IDC_ADD_IPC_FIELD4};
constexpr int kFieldLabels[kFieldCount] = {IDC_ADD_IPC_FIELD1_LABEL, IDC_ADD_IPC_FIELD2_LABEL,
                                           IDC_ADD_IPC_FIELD3_LABEL, IDC_ADD_IPC_FIELD4_LABEL};

// What each kind of camera asks for: the label of each field (null: the
// field is hidden), whether it takes digits only, and how many bytes.
struct FieldUse {
  const char* label;
  bool digits;
  int limit;
};
constexpr int kIndexDigits = 3;
constexpr int kPortDigits = 5;
constexpr FieldUse kPcFields[kFieldCount] = {
    {"索引号:", true, kIndexDigits}, {nullptr, false, 0}, {nullptr, false, 0}, {nullptr, false, 0}};
// Each text limit is the record field's size less one, the same cap copy_text keeps, so what can
// be typed fits with its terminating zero.
constexpr FieldUse kOnvifFields[kFieldCount] = {
    {"IP地址:", false, sizeof(OnvifCameraSource::ip) - 1},
    {"端口号:", true, kPortDigits},
    {"登陆名称:", false, sizeof(OnvifCameraSource::user) - 1},
    {"登陆密码:", false, sizeof(OnvifCameraSource::password) - 1}};

// A record field of `size` bytes: cut where a GBK character ends, so that
// no half of one is stored and the terminating zero always fits.
void copy_text(char* to, size_t size, const CString& text) {
  const char* bytes = text;
  const size_t kept = gbk_prefix_length(bytes, std::strlen(bytes), size - 1);
  // The whole field is zeroed first, so every byte past the kept prefix stays zero.
  std::memset(to, 0, size);
  std::memcpy(to, bytes, kept);
}

constexpr char kPasswordChar = '*';
constexpr int kPasswordField = 3;

// A whole decimal number in [low, high]; -1 otherwise.
int bounded_number(const CString& text, int low, int high) {
  const char* s = text;
  // More than nine digits is refused before atoi, so the number never overflows an int. For
  // example, "554" gives 554, while "", "55a" and "0" (below low) give -1.
  if (*s == 0 || std::strlen(s) > 9 || std::strspn(s, "0123456789") != std::strlen(s)) return -1;
  int n = std::atoi(s);
  return n >= low && n <= high ? n : -1;
}

}  // namespace

BEGIN_MESSAGE_MAP(AddIPCDlg, CDialog)
  ON_CBN_SELCHANGE(IDC_ADD_IPC_TYPE, OnTypeChanged)
  ON_BN_CLICKED(IDC_ADD_IPC_OK, OnOkButton)
  ON_BN_CLICKED(IDC_ADD_IPC_BACK, OnBack)
END_MESSAGE_MAP()

AddIPCDlg::AddIPCDlg() : CDialog(IDD_ADD_IPC_DIALOG) {}

void AddIPCDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_ADD_IPC_TYPE, type_box);
  DDX_Control(dx, IDC_ADD_IPC_NAME, name_edit);
  for (int i = 0; i < kFieldCount; ++i) DDX_Control(dx, kFieldEdits[i], field_edits[i]);
}

BOOL AddIPCDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  type_box.ResetContent();
  type_box.AddString("PCCAM");
  type_box.AddString("ONVIF");
  // The index works only because "PCCAM" and "ONVIF" were added at 0 and 1, matching kPcCamera and
  // kOnvifCamera.
  type_box.SetCurSel(kPcCamera);
  type_box.EnableWindow(TRUE);
  name_edit.LimitText(sizeof(CameraRecord::name) - 1);
  ShowFieldsOf(kPcCamera);
  return TRUE;
}

// Any other selection, including CB_ERR when nothing is chosen, falls back to the PC fields.
void AddIPCDlg::OnTypeChanged() { ShowFieldsOf(type_box.GetCurSel() == kOnvifCamera ? kOnvifCamera : kPcCamera); }

void AddIPCDlg::ShowFieldsOf(int kind) {
  const FieldUse* uses = kind == kOnvifCamera ? kOnvifFields : kPcFields;
  // A change of type also clears the name, so every entry starts empty.
  name_edit.SetWindowText("");
  name_edit.ShowWindow(SW_SHOW);
  for (int i = 0; i < kFieldCount; ++i) {
    CEdit& edit = field_edits[i];
    CWnd* label = GetDlgItem(kFieldLabels[i]);
    edit.SetWindowText("");
    int show = uses[i].label ? SW_SHOW : SW_HIDE;
    if (uses[i].label) {
      label->SetWindowText(uses[i].label);
      edit.LimitText(uses[i].limit);
      // The password shows as stars, whatever the field was before.
      edit.SetPasswordChar(kind == kOnvifCamera && i == kPasswordField ? kPasswordChar : 0);
      // The same edit takes digits for one kind and free text for another (field 1 holds the PC
      // index or the ONVIF address), so ES_NUMBER is set or cleared each time.
      if (uses[i].digits) edit.ModifyStyle(0, ES_NUMBER);
      else edit.ModifyStyle(ES_NUMBER, 0);
    }
    // A hidden field keeps its old label and limit but was emptied above.
    label->ShowWindow(show);
    edit.ShowWindow(show);
  }
}

CString AddIPCDlg::FieldText(int id) const {
  CString text;
  GetDlgItemText(id, text);
  return text;
}

// Always false, so that a check can return its result directly.
bool AddIPCDlg::Refuse(const char* text) {
  ::MessageBoxA(m_hWnd, text, AfxGetAppName(), MB_OK);
  return false;
}

bool AddIPCDlg::ReadCamera(int kind, CameraRecord* camera) {
  CString name = FieldText(IDC_ADD_IPC_NAME);
  if (name.IsEmpty()) return Refuse("相机名称为空,请重新填写!\n");
  copy_text(camera->name, sizeof camera->name, name);
  if (kind == kPcCamera) {
    CString index = FieldText(IDC_ADD_IPC_FIELD1);
    if (index.IsEmpty()) return Refuse("相机索引为空,请重新填写!\n");
    camera->type = kCameraPc;
    camera->source.pc.device_number = std::atoi(index);
    return true;
  }
  // Only the address, port and user are required, checked in that order; an empty password is
  // accepted.
  struct Required { int id; const char* empty; } required[] = {
      {IDC_ADD_IPC_FIELD1, "相机IP地址为空,请重新填写!\n"},
      {IDC_ADD_IPC_FIELD2, "相机端口号为空,请重新填写!\n"},
      {IDC_ADD_IPC_FIELD3, "相机登陆用户名为空,请重新填写!\n"}};
  for (const Required& r : required)
    if (FieldText(r.id).IsEmpty()) return Refuse(r.empty);
  // The port is read again in full, so "70000" or "0" is refused even though the edit took its
  // five digits.
  int port = bounded_number(FieldText(IDC_ADD_IPC_FIELD2), 1, 65535);
  if (port < 0) return Refuse("相机端口号应为1到65535之间的数字,请重新填写!\n");
  OnvifCameraSource& onvif = camera->source.onvif;
  // The type and the ONVIF fields are written only after every check has passed. A refused read
  // leaves only the name in the caller's local record.
  camera->type = kCameraOnvif;
  copy_text(onvif.ip, sizeof onvif.ip, FieldText(IDC_ADD_IPC_FIELD1));
  onvif.port = port;
  copy_text(onvif.user, sizeof onvif.user, FieldText(IDC_ADD_IPC_FIELD3));
  copy_text(onvif.password, sizeof onvif.password, FieldText(IDC_ADD_IPC_FIELD4));
  return true;
}

void AddIPCDlg::OnOkButton() {
  int kind = type_box.GetCurSel() == kOnvifCamera ? kOnvifCamera : kPcCamera;
  CameraRecord camera{};
  if (!ReadCamera(kind, &camera)) return;
  // Nothing could be added: the entries stay for the user to go back.
  if (add_camera_and_tell(camera, m_hWnd) == AddCameraResult::kNoFreeChannel) return;
  EndDialog(IDCANCEL);
}
