#include "ui/config_cam_dlg.h"

#include "capture/camera_preview.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kPageCount = 4;
const char* const kPageTitles[kPageCount] = {"参数设置", "编码设置", "录像设置", "移动侦测"};
// The sheet leaves room on the right and, for OK and Cancel, at the bottom.
constexpr int kRightMargin = 10;
constexpr int kButtonBand = 50;

}  // namespace

ConfigCamDlg::ConfigCamDlg(CWnd* parent) : CDialog(IDD_CONFIG_CAM, parent) {}

ConfigPage* ConfigCamDlg::Page(int index) {
  ConfigPage* pages[kPageCount] = {&camera_page, &channel_page, &record_page, &motion_page};
  return index >= 0 && index < kPageCount ? pages[index] : nullptr;
}

BOOL ConfigCamDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  for (int i = 0; i < kPageCount; ++i) {
    ConfigPage* page = Page(i);
    page->channel = channel;
    page->m_psp.dwFlags |= PSP_USETITLE;
    page->m_psp.pszTitle = kPageTitles[i];
    sheet.AddPage(page);
  }
  sheet.Create(this, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT);
  CRect client;
  GetClientRect(&client);
  sheet.MoveWindow(0, 0, client.Width() - kRightMargin, client.Height() - kButtonBand, TRUE);
  return TRUE;
}

void ConfigCamDlg::OnOK() {
  ConfigPage* page = Page(sheet.GetActiveIndex());
  // What the user is told to mend is not saved: the sheet stays open on it.
  if (page && !page->ReadyToSave()) return;
  // The preview goes first: a renamed camera's capture restarts in the save.
  remove_channel_preview(channel);
  if (page) page->SavePage();
  Close(IDOK);
}

void ConfigCamDlg::OnCancel() {
  remove_channel_preview(channel);
  Close(IDCANCEL);
}

void ConfigCamDlg::Close(int result) {
  // The sheet's window goes first: removing the front page from a live
  // sheet would bring the next one to the front and make its window.
  if (sheet.m_hWnd) sheet.DestroyWindow();
  for (int i = 0; i < kPageCount; ++i) sheet.RemovePage(Page(i));
  EndDialog(result);
}
