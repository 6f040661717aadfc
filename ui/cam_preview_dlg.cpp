/*
 * Opens a live camera preview in the dialog's video area, sized to that area's client rectangle,
 * and closes the dialog with a message when the camera cannot be opened.
 */
#include "ui/cam_preview_dlg.h"

#include <cstring>

#include "capture/camera_preview.h"
#include "ui/resource_ids.h"

BEGIN_MESSAGE_MAP(CamPreviewDlg, CDialog)
  ON_BN_CLICKED(IDC_PREVIEW_BACK, OnBack)
END_MESSAGE_MAP()

CamPreviewDlg::CamPreviewDlg() : CDialog(IDD_CAM_PREVIEW_DIALOG) {}

BOOL CamPreviewDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CWnd* area = GetDlgItem(IDC_PREVIEW_AREA);
  RECT client{};
  area->GetClientRect(&client);
  if (preview_type == 1) {
    std::memset(preview_camera_record.name, 0, sizeof preview_camera_record.name);
    // The name is copied into a zero-filled buffer and cut one byte short, so it always ends in a
    // zero.
    std::strncpy(preview_camera_record.name, preview_name, sizeof preview_camera_record.name - 1);
    preview_camera_record.device_number = preview_device_number;
  }
  // A camera can be opened once: a running channel holds it.
  if (start_camera_preview(area->m_hWnd, client.right - client.left, client.bottom - client.top, 1,
                           &preview_camera_record) != 0) {
    ::MessageBoxA(m_hWnd, "摄像头正在采集数据录像，在摄像头列表中删除后方可预览！", "预览摄像头失败", MB_OK);
    // The dialog ends as cancelled while it is still initialising.
    EndDialog(IDCANCEL);
  }
  return TRUE;
}
