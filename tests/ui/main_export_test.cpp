// A camera row's "导出录像" in the main window opens the export dialog for
// that row's channel: its query lists what the camera recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"
#include "tests/export/export_support.h"
#include "tests/support/framework_input.h"
#include "tests/ui/program_session.h"
#include "ui/background.h"
#include "ui/main_dlg.h"
#include "ui/resource_ids.h"

using namespace testing_support;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// A test that drives the main window from the frame's idle handler as a small state machine. It
// waits until the camera list has a row and channel 0 has recording files for today, then clicks
// the row, then clicks its export button. It then finds the export dialog by its calendar control,
// posts its query, reads the file list's row count, and posts its return before cancelling the
// main window. A 90 s deadline reports the stuck state and destroys the windows.
class TestApp : public CWinApp {};
TestApp test_app;

// Posts a button's BN_CLICKED with the control's handle, so the dialog handles it on a later turn
// of its own loop.
void command(HWND dialog, int id) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

TEST(MainWindowExport, TheRowButtonOpensTheExportDialogOfThatCamera) {
  TempHome home;
  test_support::ProgramSession session;
  session.start(export_support::kVirtualCamera);
  ASSERT_TRUE(session.load_skin());
  char root[512] = {};
  sysconf_get_root(root);
  const std::string record_root = std::string(root) + "/record";

  // Each idle call does at most one step, and a state advances only once its condition holds.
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
        // The handler is cleared first, so no step runs while the windows are destroyed.
        platform::set_idle_handler(nullptr);
        if (HWND d = find_dialog_with_control(IDC_EXPORT_CALENDAR)) ::DestroyWindow(d);
        ::DestroyWindow(frame.m_hWnd);
        return true;
      }
      if (!dlg || !dlg->GetSafeHwnd() || !dlg->IsWindowVisible()) {
        // kQuery and kReadRows work on the export dialog, so they go on while the main window is
        // hidden.
        if (state != kQuery && state != kReadRows) return std::this_thread::sleep_for(10ms), true;
      }
      switch (state) {
        case kWaitRecording:
          if (dlg->camera_list.GetItemCount() > 0 && !export_support::todays_files(record_root.c_str(), 0).empty())
            state = kClickRow;
          break;
        case kClickRow:
          click_at(camera_row_on_screen(*dlg));
          state = kClickExport;
          break;
        case kClickExport:
          // The row's export button shows only after the row's click has taken effect.
          if (!dlg->export_button.IsWindowVisible()) break;
          click_at(centre_on_screen(dlg->export_button.m_hWnd));
          state = kQuery;
          break;
        case kQuery:
          export_dialog = find_dialog_with_control(IDC_EXPORT_CALENDAR);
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
          // Cancels only once the export dialog is gone and the main window shows again.
          if (find_dialog_with_control(IDC_EXPORT_CALENDAR) || !dlg->IsWindowVisible()) break;
          dlg->PostMessage(WM_COMMAND, IDCANCEL, 0);
          platform::set_idle_handler(nullptr);
          break;
      }
      std::this_thread::sleep_for(10ms);
      return true;
    });
    test_support::ProgramSession::run_modal(test_app, frame);
  }
  // kDone means the script finished, not the deadline.
  EXPECT_EQ(state, kDone);
  EXPECT_GE(rows, 1) << "the dialog lists the row's camera's recordings";
  session.stop();
}

}  // namespace
