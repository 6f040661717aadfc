/*
 * Lists the PC cameras found, one row each with type and name, while row_device_number keeps the
 * device number behind each row, since the list shows only text. Opening fills the list and
 * selects a camera no channel has yet. Add builds a PC camera record from the chosen row and hands
 * it to add_camera_and_tell, preview opens the preview dialog for the row, and manual add opens
 * the IP camera dialog. Each handler reads the selection again through SelectedRow, whose result
 * is either -1 or a valid index into the table.
 */
#include "ui/search_dlg.h"

#include <cstring>

#include "capture/camera_capture.h"
#include "capture/camera_preview.h"
#include "store/config_files.h"
#include "ui/add_camera.h"
#include "ui/add_ipc_dlg.h"
#include "ui/cam_preview_dlg.h"
#include "ui/resource_ids.h"

namespace {

constexpr const char* kPcCameraType = "PCCAM";

}  // namespace

BEGIN_MESSAGE_MAP(SearchDlg, CDialog)
  ON_BN_CLICKED(IDC_SEARCH_ADD, OnAdd)
  ON_BN_CLICKED(IDC_SEARCH_PREVIEW, OnPreview)
  ON_BN_CLICKED(IDC_SEARCH_MANUAL_ADD, OnManualAdd)
  ON_BN_CLICKED(IDC_SEARCH_CANCEL, OnCancelButton)
  ON_BN_CLICKED(IDC_SEARCH_FIND, OnNothing)
END_MESSAGE_MAP()

SearchDlg::SearchDlg() : CDialog(IDD_SEARCH_DIALOG) {}

void SearchDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_SEARCH_LIST, camera_list);
}

BOOL SearchDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetUpColumns();
  camera_list.SetFocus();
  camera_list.DeleteAllItems();
  for (int& n : row_device_number) n = 0;
  FillCameras();
  if (camera_list.GetItemCount() > 0) SelectFirstUnconfigured();
  // FALSE because focus was put on the list here; TRUE would let the dialog move it to its first
  // control.
  return FALSE;
}

void SearchDlg::SetUpColumns() {
  camera_list.SetExtendedStyle(camera_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  RECT client;
  camera_list.GetClientRect(&client);
  int width = client.right - client.left;
  // Type takes a quarter of the width and name the rest: 400 pixels gives columns of 100 and 300.
  camera_list.InsertColumn(0, "类型", LVCFMT_LEFT, width / 4);
  camera_list.InsertColumn(1, "名称", LVCFMT_LEFT, width * 3 / 4);
}

void SearchDlg::FillCameras() {
  CameraEntry entries[kMaxRows] = {};
  int found = Tarnwick_EnumPCCamera(kMaxRows, entries);
  for (int i = 0; i < found && i < kMaxRows; ++i) {
    int row = camera_list.InsertItem(camera_list.GetItemCount(), kPcCameraType);
    // A failed insert (-1) or a row past the table is skipped, so row_device_number is never
    // written out of range.
    if (row < 0 || row >= kMaxRows) continue;
    camera_list.SetItemText(row, 1, entries[i].name);
    row_device_number[row] = entries[i].number;
  }
}

// With single selection, the last camera not configured yet stays chosen.
void SearchDlg::SelectFirstUnconfigured() {
  bool chosen = false;
  for (int row = 0; row < camera_list.GetItemCount() && row < kMaxRows; ++row) {
    if (IsDeviceConfigured(row_device_number[row])) continue;
    SelectRow(row);
    chosen = true;
  }
  // Reached only with at least one row, so when every camera is configured the first row is still
  // selected.
  if (!chosen) SelectRow(0);
}

void SearchDlg::SelectRow(int row) {
  camera_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

int SearchDlg::SelectedRow() const {
  POSITION pos = camera_list.GetFirstSelectedItemPosition();
  int row = pos ? camera_list.GetNextSelectedItem(pos) : -1;
  // A row beyond the table counts as no selection, so a non-negative result can index
  // row_device_number.
  return row >= 0 && row < kMaxRows ? row : -1;
}

bool SearchDlg::RowChosen(int row) {
  if (row >= 0) return true;
  ::MessageBoxA(m_hWnd, "请选中其中一个搜索结果!\n", AfxGetAppName(), MB_OK);
  return false;
}

void SearchDlg::OnAdd() {
  int row = SelectedRow();
  if (!RowChosen(row)) return;
  CString type = camera_list.GetItemText(row, 0);
  CString name = camera_list.GetItemText(row, 1);
  if (type != kPcCameraType) return;
  int device_number = row_device_number[row];
  // Judged by the device alone: a camera set up and renamed since is the
  // same camera, and a second channel could never open it.
  if (IsDeviceConfigured(device_number)) {
    ::MessageBoxA(m_hWnd, "此摄像头已经添加，请选择其他摄像头!", "添加摄像头失败", MB_OK);
    return;
  }
  CameraRecord camera{};
  camera.type = kCameraPc;
  // At most one byte less than the field is copied; the zero-initialised record keeps the name
  // terminated.
  std::strncpy(camera.name, name, sizeof camera.name - 1);
  camera.source.pc.device_number = device_number;
  // Nothing could be added: the dialog stays, the user may still cancel.
  if (add_camera_and_tell(camera, m_hWnd) == AddCameraResult::kNoFreeChannel) return;
  EndDialog(IDOK);
}

void SearchDlg::OnPreview() {
  int row = SelectedRow();
  if (!RowChosen(row)) return;
  if (camera_list.GetItemText(row, 0) == kPcCameraType) {
    CamPreviewDlg preview;
    preview.preview_type = kCameraPc;
    preview.preview_name = camera_list.GetItemText(row, 1);
    // Only the low eight bits reach the preview: device numbers 1 to 255 pass unchanged.
    preview.preview_device_number = uint8_t(row_device_number[row] & 0xFF);
    preview.DoModal();
  }
  stop_camera_preview();
  SelectRow(row);
  camera_list.SetFocus();
}

void SearchDlg::OnManualAdd() {
  // Read before the modal dialog so it can be selected again afterwards; with none chosen nothing
  // is reselected.
  int row = SelectedRow();
  AddIPCDlg manual;
  manual.DoModal();
  if (row < 0) return;
  SelectRow(row);
  camera_list.SetFocus();
}
