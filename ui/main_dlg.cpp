#include "ui/main_dlg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "libpinewell/pinewell.h"
#include "platform/base/settings.h"
#include "platform/gui/message_box_window.h"
#include "store/config_files.h"
#include "store/record_quota.h"
#include "ui/cam_export_dlg.h"
#include "ui/load_cameras.h"
#include "ui/login_check.h"
#include "ui/resource_ids.h"
#include "ui/search_dlg.h"
#include "ui/set_password_dlg.h"
#include "ui/start_report.h"
#include "ui/sys_set_dlg.h"
#include "ui/watchdog.h"

extern "C" {
#include <libavformat/avformat.h>
}

const UINT WM_ACTIVATE_RUNNING_INSTANCE = ::RegisterWindowMessageA("Tarnwick135790");

namespace {

constexpr COLORREF kColourKey = RGB(0, 255, 0);
constexpr int kRendezvousPort = 6000;
constexpr int kListRowHeight = 40;

// The about box has no code of its own.
class AboutDlg : public CDialog {
 public:
  AboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

// Each control takes its skin section first, then its place.
void skin_and_place(CSkinButton& button, const char* section, int left, int top, int right, int bottom) {
  button.AttachSkinByName(section);
  button.MoveWindow(left, top, right - left, bottom - top, TRUE);
}

}  // namespace

BEGIN_MESSAGE_MAP(MainDlg, CForeDialogBase)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_DESTROY()
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
  ON_COMMAND(IDC_SYS_SET, OnSysSet)
  ON_COMMAND(IDC_ADD_DEVICE, OnAddDevice)
  ON_COMMAND(IDC_BANNER, OnNothing)
  ON_COMMAND(IDC_APP_NAME, OnNothing)
  ON_COMMAND(IDC_APP_MIN, OnHideFrame)
  ON_COMMAND(IDC_APP_CLOSE, OnExitButton)
  ON_MESSAGE(WM_TRAY_NOTIFY, OnTrayNotify)
  ON_MESSAGE(WM_OFFER_UPDATE, OnOfferUpdate)
  ON_REGISTERED_MESSAGE(WM_ACTIVATE_RUNNING_INSTANCE, OnActivateRunningInstance)
  ON_NOTIFY(NM_CLICK, IDC_DEVICE_LIST, OnListClick)
  ON_NOTIFY(NM_DBLCLK, IDC_DEVICE_LIST, OnListDblClick)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_DEVICE_LIST, OnListItemChanged)
END_MESSAGE_MAP()

MainDlg::MainDlg(CWnd* partner) : CForeDialogBase(IDD_MAIN_DIALOG, partner, kColourKey) {
  app_icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_APP) : ::LoadIconA(nullptr, MAKEINTRESOURCE(IDI_APP));
  for (int& ch : row_channel) ch = -1;
  tray_icon.cbSize = 88;
  tray_icon.uID = IDR_MAINFRAME;
  tray_icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  tray_icon.uCallbackMessage = WM_TRAY_NOTIFY;
  tray_icon.hIcon = app_icon;
  std::snprintf(tray_icon.szTip, sizeof tray_icon.szTip, "%s", "Tarnwick看护");
}

void MainDlg::DoDataExchange(CDataExchange* dx) {
  CForeDialogBase::DoDataExchange(dx);
  DDX_Control(dx, IDC_DEVICE_LIST, camera_list);
  DDX_Control(dx, IDC_DEVICE_CONFIG, config_button);
  DDX_Control(dx, IDC_DEVICE_EXPORT, export_button);
  DDX_Control(dx, IDC_DEVICE_DELETE, delete_button);
  DDX_Control(dx, IDC_ADD_DEVICE, add_button);
  DDX_Control(dx, IDC_SYS_SET, sys_set_button);
  DDX_Control(dx, IDC_CAM_LIST_TITLE, list_title_button);
  DDX_Control(dx, IDC_BANNER, banner_button);
  DDX_Control(dx, IDC_APP_ICON, app_icon_button);
  DDX_Control(dx, IDC_APP_NAME, app_name_button);
  DDX_Control(dx, IDC_APP_MIN, min_button);
  DDX_Control(dx, IDC_APP_CLOSE, close_button);
}

BOOL MainDlg::OnInitDialog() {
  CForeDialogBase::OnInitDialog();
  camera_list.AttachSkinByName("DeviceListCtrl");

  if (HMENU sys_handle = ::GetSystemMenu(m_hWnd, FALSE)) {
    CMenu* sys_menu = CMenu::FromHandle(sys_handle);
    CString about;
    about.LoadString(IDS_ABOUTBOX);
    if (!about.IsEmpty()) {
      sys_menu->AppendMenu(MF_SEPARATOR);
      sys_menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
  }
  SetIcon(app_icon, TRUE);
  SetIcon(app_icon, FALSE);

  // Formats and codecs register themselves; only the network layer needs
  // starting.
  avformat_network_init();

  tray_icon.hWnd = m_hWnd;
  ::Shell_NotifyIconA(NIM_ADD, &tray_icon);

  LoadCameras();
  if (CWnd* main = AfxGetMainWnd()) main->SetWindowText("Tarnwick看护");
  PlaceTitleControls();
  SetUpCameraList();
  FillCameraList();
  add_firewall_rule();
  bool remote_access = StartRemoteAccess();
  std::vector<int> failed = StartAllChannels();
  start_record_quota_thread();
  set_update_offer_window(m_hWnd);
  start_watchdog_thread();
  // Asked and told only once the cameras record and the watchdog waits for
  // the missing ones: a box waits for the user, and recording must not wait
  // with it (headless, nobody may ever answer).
  if (!failed.empty()) OfferRepair(failed);
  if (!remote_access) ::MessageBoxA(nullptr, "开启P2P服务失败!\n", "Tarnwick", MB_OK);
  return FALSE;
}

void MainDlg::PlaceTitleControls() {
  skin_and_place(app_icon_button, "AppIconBtn", 20, 15, 44, 39);
  skin_and_place(app_name_button, "AppNameBtn", 45, 18, 127, 36);
  skin_and_place(min_button, "AppMinBtn", 540, 15, 555, 39);
  skin_and_place(close_button, "AppCloseBtn", 565, 18, 582, 36);
  skin_and_place(banner_button, "BannerBtn", 14, 40, 598, 180);
  skin_and_place(list_title_button, "CamListTitleBtn", 14, 180, 598, 215);
}

void MainDlg::SetUpCameraList() {
  camera_list.MoveWindow(14, 215, 598 - 14, 335 - 215, TRUE);
  camera_list.SetExtendedStyle(camera_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES |
                               LVS_EX_REGIONAL | LVS_EX_SUBITEMIMAGES);
  camera_list.InsertColumn(0, "", LVCFMT_CENTER, 597);
  LVCOLUMN column{};
  column.mask = LVCF_FMT;
  column.fmt = LVCFMT_LEFT;
  camera_list.SetColumn(0, &column);
  camera_list.SetFocus();
  list_images.Create(25, 25, ILC_COLOR24 | ILC_MASK, 1, 25);
  list_images.Add(AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_CAMERA) : ::LoadIconA(nullptr, MAKEINTRESOURCE(IDI_CAMERA)));
  camera_list.SetImageList(&list_images, LVSIL_SMALL);
  camera_list.SetItemHeight(kListRowHeight);

  struct { CSkinButton& button; const char* section; } row_buttons[] = {
      {config_button, "DeviceConfigBtn"}, {export_button, "DeviceExportBtn"}, {delete_button, "DeviceDeleteBtn"}};
  for (auto& r : row_buttons) {
    r.button.AttachSkinByName(r.section);
    r.button.SetParent(&camera_list);
    r.button.ShowWindow(SW_HIDE);
  }
  skin_and_place(add_button, "AddDeviceBtn", 150, 360, 150 + 122, 360 + 30);
  skin_and_place(sys_set_button, "SysSetBtn", 350, 360, 350 + 122, 360 + 30);
}

bool MainDlg::StartRemoteAccess() {
  char uid[32] = {};
  sysconf_get_uid(uid);
  report_device_identifier(uid);
  std::string host = platform::env_setting("TARNWICK_RENDEZVOUS_HOST", "");
  return tarnwick_startserver(uid, host.c_str(), kRendezvousPort, check_login_password) == 0;
}

int MainDlg::FillCameraList() {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    const CameraRecord& rec = camera_table[ch];
    if (rec.type == kCameraEmpty) continue;
    int row = camera_list.GetItemCount();
    if (row >= int(sizeof row_channel / sizeof row_channel[0])) break;
    row_channel[row] = ch;
    camera_list.InsertItem(row, "", 0);
    char text[160];
    if (rec.type == kCameraPc) std::snprintf(text, sizeof text, "          %s", rec.name);
    else std::snprintf(text, sizeof text, "%s", rec.name);
    camera_list.SetItemText(row, 0, text);
  }
  // The one column spans the list, whose width the rows' scroll bar may
  // have just changed: no horizontal scroll bar while no row is wider.
  camera_list.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
  return camera_list.GetItemCount();
}

// Starts the channel and says on the terminal how that went; false when its
// camera cannot be opened. Such a channel is left to the watchdog, which
// starts it once its camera answers.
static bool start_and_report(int ch) {
  const CameraRecord& camera = camera_table[ch];
  if (camera.type == kCameraEmpty) return true;
  if (start_channel(ch) == 0) {
    report_channel_start(ch, ChannelStart::kRecording);
    return true;
  }
  const bool present = find_pc_camera_number(camera.source.pc.device_number) == 1;
  report_channel_start(ch, present ? ChannelStart::kCameraNotOpened : ChannelStart::kCameraMissing);
  raise_stall(ch, StallReason::kNotStartedWithProgram);
  return false;
}

static bool any_camera() {
  for (const CameraRecord& rec : camera_table)
    if (rec.type != kCameraEmpty) return true;
  return false;
}

// One missing camera stops no other: every configured channel is started.
std::vector<int> MainDlg::StartAllChannels() {
  if (!any_camera()) report_no_camera();
  std::vector<int> failed;
  for (int ch = 0; ch < kMaxChannels; ++ch)
    if (!start_and_report(ch)) failed.push_back(ch);
  report_cameras_not_set_up();
  return failed;
}

// "是" forgets every camera set up, which Enter must not do unasked: "否" is
// the default, and it leaves the started channels recording and the others
// to the watchdog.
void MainDlg::OfferRepair(const std::vector<int>& failed) {
  std::string question = "摄像头设备有变化，需要修复！";
  for (int ch : failed) {
    const CameraRecord& camera = camera_table[ch];
    // Appended piece by piece: GCC 12 misreads "text" + std::string as an
    // overlapping copy and warns (-Wrestrict).
    question.append("\n").append(camera.name, strnlen(camera.name, sizeof camera.name));
  }
  if (::MessageBoxA(m_hWnd, question.c_str(), "修复", MB_YESNO | MB_DEFBUTTON2) != IDYES) return;
  // The program may have been closed while the question was open; nothing
  // may start after the channels were stopped for good.
  if (shut_down) return;
  WatchdogPause pause;
  StopAllChannels();
  clear_all_cameras();
  for (std::atomic<int>& flag : stall_flags) flag.store(0);
  camera_list.DeleteAllItems();
  LoadCameras();
  FillCameraList();
  if (camera_table[0].type == kCameraPc) start_and_report(0);
  else report_no_camera();
}

void MainDlg::StopAllChannels() {
  for (int ch = 0; ch < kMaxChannels; ++ch)
    if (camera_table[ch].type != kCameraEmpty) stop_channel(ch);
}

void MainDlg::ShutDown() {
  if (shut_down) return;
  shut_down = true;
  // Nothing may restart a channel once they are being stopped for good.
  stop_watchdog_thread();
  set_update_offer_window(nullptr);
  StopAllChannels();
  ::Shell_NotifyIconA(NIM_DELETE, &tray_icon);
}

int MainDlg::SelectedRow() const {
  POSITION pos = camera_list.GetFirstSelectedItemPosition();
  return pos ? camera_list.GetNextSelectedItem(pos) : -1;
}

void MainDlg::HideRowButtons() {
  config_button.ShowWindow(SW_HIDE);
  export_button.ShowWindow(SW_HIDE);
  delete_button.ShowWindow(SW_HIDE);
}

void MainDlg::RefillList() {
  camera_list.DeleteAllItems();
  FillCameraList();
}

void MainDlg::ShowBothWindows() {
  if (partner_) partner_->ShowWindow(SW_SHOWNORMAL);
  ShowWindow(SW_SHOWNORMAL);
  // The user asked for the program (its tray icon, a second start): the
  // frame comes to the front, also over other programs' windows.
  SetForegroundWindow();
}

void MainDlg::OpenCameraConfig() {
  if (selected_row < 0) return;
  HideRowButtons();
  if (int ch = row_channel[selected_row]; ch >= 0 && ch < kMaxChannels) {
    config_dlg.channel = ch;
    config_dlg.m_pParentWnd = this;
    config_dlg.DoModal();
  }
  ShowWindow(SW_SHOW);
  RefillList();
}

void MainDlg::ExportRecordings() {
  if (selected_row < 0) return;
  int ch = row_channel[selected_row];
  if (ch >= 0 && ch < kMaxChannels) {
    CamExportDlg export_dialog(this);
    export_dialog.channel = ch;
    export_dialog.DoModal();
  }
  ShowWindow(SW_SHOW);
}

void MainDlg::DeleteCamera() {
  if (selected_row < 0) return;
  int ch = row_channel[selected_row];
  if (ch < 0 || ch >= kMaxChannels) return;
  if (::MessageBoxA(m_hWnd, "是否删除选中的摄像头？", "删除", MB_YESNO) != IDYES) return;
  stop_channel(ch);
  // A stall of the deleted camera is nothing the watchdog should act on.
  stall_flags[ch].store(0);
  camera_list.DeleteItem(selected_row);
  std::memset(&camera_table[ch], 0, sizeof camera_table[ch]);
  camera_record_delete(ch);
  RefillList();
  HideRowButtons();
}

// An added camera shows as a new row.
void MainDlg::OnAddDevice() {
  SearchDlg search;
  search.DoModal();
  RefillList();
  HideRowButtons();
}

void MainDlg::OnSysSet() {
  SysSetDlg settings(this);
  settings.DoModal();
  HideRowButtons();
}

// Nothing starts this timer yet; it asks for the remote-access password.
void MainDlg::OnTimer(UINT_PTR id) {
  if (id != IDT_SET_PASSWORD) return CForeDialogBase::OnTimer(id);
  KillTimer(IDT_SET_PASSWORD);
  SetPasswordDlg password(this);
  password.DoModal();
}

// Hidden windows come back through the tray icon; with no tray to show
// it they would be lost, so the frame goes to the taskbar instead.
void MainDlg::OnHideFrame() {
  if (!platform::tray_host_present()) return MinimizeFrame();
  ShowWindow(SW_HIDE);
  if (partner_) partner_->ShowWindow(SW_HIDE);
}

void MainDlg::MinimizeFrame() {
  ShowWindow(SW_MINIMIZE);
  if (partner_) partner_->ShowWindow(SW_MINIMIZE);
}

void MainDlg::OnExitButton() { ExitWithQuestion(); }

// Ending the program stops every recording, so a stray key on the picture
// must not do it unasked.
bool MainDlg::OnPartnerExitKey() {
  OnExitButton();
  return true;
}

void MainDlg::ExitWithQuestion() {
  if (::MessageBoxA(m_hWnd, "确定要退出吗？退出后摄像头关闭，录像停止！", "程序退出",
                    MB_YESNO) != IDYES)
    return;
  ShutDown();
  if (partner_) partner_->DestroyWindow();
}

void MainDlg::OnCancel() {
  ShutDown();
  CForeDialogBase::OnCancel();
}

void MainDlg::OnDestroy() {
  ShutDown();
  CForeDialogBase::OnDestroy();
}

void MainDlg::OnSysCommand(UINT id, LPARAM lp) {
  switch (id & 0xFFF0) {
    case IDM_ABOUTBOX: {
      AboutDlg about;
      about.DoModal();
      break;
    }
    case SC_CLOSE:
      ExitWithQuestion();
      break;
    case SC_MINIMIZE:
      if (platform::tray_host_present()) ShowWindow(SW_HIDE);
      else MinimizeFrame();
      break;
    default:
      CForeDialogBase::OnSysCommand(id, lp);
  }
}

void MainDlg::OnPaint() {
  if (!IsIconic()) {
    CForeDialogBase::OnPaint();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  int cx = ::GetSystemMetrics(SM_CXICON), cy = ::GetSystemMetrics(SM_CYICON);
  RECT rc;
  GetClientRect(&rc);
  int x = (rc.right - rc.left - cx + 1) / 2, y = (rc.bottom - rc.top - cy + 1) / 2;
  dc.DrawIcon(x, y, app_icon);
}

HCURSOR MainDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(app_icon); }

LRESULT MainDlg::OnTrayNotify(WPARAM wp, LPARAM lp) {
  if (wp != IDR_MAINFRAME) return 1;
  if (lp == WM_LBUTTONDOWN || lp == WM_LBUTTONDBLCLK) {
    ShowBothWindows();
  } else if (lp == WM_RBUTTONUP) {
    TrackTrayMenu(this);
  }
  return 0;
}

// A plain menu: the skinning library's menu hook gives it the frame of the
// active menu theme.
void MainDlg::TrackTrayMenu(CWnd* owner) {
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, IDCANCEL, "退出");
  POINT pt;
  ::GetCursorPos(&pt);
  menu.TrackPopupMenu(TPM_LEFTBUTTON, pt.x, pt.y, owner);
  menu.DestroyMenu();
}

// The watchdog found an update: asked here, on this thread, so that the
// watchdog goes on restarting channels while the question is open.
LRESULT MainDlg::OnOfferUpdate(WPARAM, LPARAM offer) {
  answer_update_offer(offer);
  return 0;
}

LRESULT MainDlg::OnActivateRunningInstance(WPARAM, LPARAM) {
  ShowBothWindows();
  return 0;
}

void MainDlg::OnListClick(NMHDR*, LRESULT* result) {
  int row = SelectedRow();
  if (row < 0) {
    HideRowButtons();
    selected_row = -1;
  } else {
    selected_row = row;
    RECT rc;
    camera_list.GetItemRect(row, &rc, LVIR_BOUNDS);
    config_button.MoveWindow(rc.left + 355, rc.top + 6, 58, 30, TRUE);
    export_button.MoveWindow(rc.left + 425, rc.top + 6, 69, 30, TRUE);
    delete_button.MoveWindow(rc.left + 505, rc.top + 6, 58, 30, TRUE);
    config_button.ShowWindow(SW_SHOW);
    export_button.ShowWindow(SW_SHOW);
    delete_button.ShowWindow(SW_SHOW);
  }
  *result = 0;
}

void MainDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  int row = SelectedRow();
  if (row >= 0) {
    selected_row = row;
    OpenCameraConfig();
  } else {
    HideRowButtons();
    selected_row = -1;
  }
  *result = 0;
}

void MainDlg::OnListItemChanged(NMHDR*, LRESULT* result) {
  HideRowButtons();
  *result = 0;
}

// The row buttons are children of the list, so their clicks never reach the
// dialog as commands: the press itself is caught here.
BOOL MainDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_LBUTTONDOWN) {
    POINT cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    struct { CSkinButton* button; void (MainDlg::*action)(); } rows[] = {
        {&config_button, &MainDlg::OpenCameraConfig},
        {&export_button, &MainDlg::ExportRecordings},
        {&delete_button, &MainDlg::DeleteCamera}};
    for (auto& r : rows) {
      if (!r.button->GetSafeHwnd() || !r.button->IsWindowVisible()) continue;
      RECT rc;
      r.button->GetWindowRect(&rc);
      ScreenToClient(&rc);
      if (::PtInRect(&rc, cursor)) {
        (this->*r.action)();
        return TRUE;
      }
    }
  }
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return CForeDialogBase::PreTranslateMessage(msg);
}
