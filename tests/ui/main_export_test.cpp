// A camera row's "导出录像" in the main window opens the export dialog for
// that row's channel: its query lists what the camera recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Paneline/skin_manager.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "libpinewell/pinewell.h"
#include "platform/base/message_box.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "store/record_quota.h"
#include "tests/export/export_support.h"
#include "ui/app_resources.h"
#include "ui/background.h"
#include "ui/main_dlg.h"
#include "ui/resource_ids.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

// The export dialog, when one is up.
HWND find_export_dialog() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        if (::IsWindowVisible(hwnd) && ::GetDlgItem(hwnd, IDC_EXPORT_CALENDAR)) {
          *reinterpret_cast<HWND*>(out) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

void click_at(POINT pt) {
  platform::inject_mouse_move(pt.x, pt.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, pt.x, pt.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, pt.x, pt.y);
}

POINT middle_on_screen(HWND hwnd) {
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

void command(HWND dialog, int id) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

TEST(MainWindowExport, TheRowButtonOpensTheExportDialogOfThatCamera) {
  TempHome home;
  export_support::use_virtual_camera_with_sound();
  setenv("TARNWICK_RENDEZVOUS_HOST", "", 1);
  set_program_folder(TARNWICK_PROGRAM_FOLDER);
  sysconf_reset_cache_for_test();
  register_app_resources();
  char skin[1024];
  std::snprintf(skin, sizeof skin, "%s\\Skin\\Default\\config.ini", program_folder);
  ASSERT_TRUE(CSkinManager::instance().LoadSkin(skin));
  platform::set_message_box_handler([](const char*, const char*, unsigned) { return IDOK; });
  char root[512] = {};
  sysconf_get_root(root);
  const std::string record_root = std::string(root) + "/record";

  enum { kWaitRecording, kClickRow, kClickExport, kQuery, kReadRows, kDone } state = kWaitRecording;
  int rows = -1;
  HWND export_dialog = nullptr;
  auto deadline = std::chrono::steady_clock::now() + 90s;
  {
    CBackground frame;
    platform::set_idle_handler([&]() {
      auto* dlg = static_cast<MainDlg*>(frame.foreground);
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "stuck in state " << state;
        platform::set_idle_handler(nullptr);
        if (HWND d = find_export_dialog()) ::DestroyWindow(d);
        ::DestroyWindow(frame.m_hWnd);
        return true;
      }
      if (!dlg || !dlg->GetSafeHwnd() || !dlg->IsWindowVisible()) {
        if (state != kQuery && state != kReadRows) return std::this_thread::sleep_for(10ms), true;
      }
      switch (state) {
        case kWaitRecording:
          if (dlg->camera_list.GetItemCount() > 0 && !export_support::todays_files(record_root.c_str(), 0).empty())
            state = kClickRow;
          break;
        case kClickRow: {
          RECT row;
          dlg->camera_list.GetItemRect(0, &row, LVIR_BOUNDS);
          POINT pt{row.left + 60, (row.top + row.bottom) / 2};
          ::ClientToScreen(dlg->camera_list.m_hWnd, &pt);
          click_at(pt);
          state = kClickExport;
          break;
        }
        case kClickExport:
          if (!dlg->export_button.IsWindowVisible()) break;
          click_at(middle_on_screen(dlg->export_button.m_hWnd));
          state = kQuery;
          break;
        case kQuery:
          export_dialog = find_export_dialog();
          if (!export_dialog) break;
          command(export_dialog, IDC_EXPORT_QUERY);
          state = kReadRows;
          break;
        case kReadRows:
          rows = int(::SendMessageA(::GetDlgItem(export_dialog, IDC_EXPORT_FILE_LIST), LVM_GETITEMCOUNT, 0, 0));
          command(export_dialog, IDC_EXPORT_RETURN);
          state = kDone;
          break;
        case kDone:
          if (find_export_dialog() || !dlg->IsWindowVisible()) break;
          dlg->PostMessage(WM_COMMAND, IDCANCEL, 0);
          platform::set_idle_handler(nullptr);
          break;
      }
      std::this_thread::sleep_for(10ms);
      return true;
    });
    test_app.m_pMainWnd = &frame;
    frame.DoModal();
    test_app.m_pMainWnd = nullptr;
    platform::set_idle_handler(nullptr);
    MSG left;
    while (::PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  EXPECT_EQ(state, kDone);
  EXPECT_GE(rows, 1) << "the dialog lists the row's camera's recordings";
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    stop_channel(ch);
    camera_table[ch] = CameraRecord{};
  }
  stop_record_quota_thread();
  tarnwick_stopserver();
  platform::set_message_box_handler(nullptr);
  sysconf_reset_cache_for_test();
  export_support::forget_virtual_camera();
}

}  // namespace
