// The desktop program's own objects, headless: the frame with the main
// dialog starts the camera machinery, lists the camera, and every way out
// stops the channels.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/message_box.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/tray_icon.h"
#include "platform/media/virtual_devices.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "store/record_quota.h"
#include "libpinewell/pinewell.h"
#include "tests/support/temp_dir.h"
#include "ui/app_resources.h"
#include "ui/background.h"
#include "ui/login_check.h"
#include "ui/main_dlg.h"
#include "ui/resource_ids.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

bool has_recording(const std::string& root) {
  std::error_code ec;
  if (!fs::exists(root, ec)) return false;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) return false;
    if (it->path().extension() == ".mda" && fs::file_size(it->path(), ec) > 0) return true;
  }
  return false;
}

HWND find_menu_window() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        char cls[32] = {};
        ::GetClassNameA(hwnd, cls, sizeof cls);
        if (std::string(cls) == "#32768" && ::IsWindowVisible(hwnd)) {
          *reinterpret_cast<HWND*>(out) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARNWICK_VIRTUAL_CAMERAS", "Test Camera=testsrc2=size=640x480:rate=15,format=yuyv422", 1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
    setenv("TARNWICK_RENDEZVOUS_HOST", "", 1);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    sysconf_reset_cache_for_test();
    register_app_resources();
    platform::set_message_box_handler([this](const char* text, const char* caption, unsigned) {
      boxes.push_back(std::string(caption) + "|" + text);
      return answer;
    });
  }
  void TearDown() override {
    platform::set_idle_handler(nullptr);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      stop_channel(ch);
      camera_table[ch] = CameraRecord{};
    }
    // The program leaves these to the end of the process; a test ends them.
    stop_record_quota_thread();
    tarnwick_stopserver();
    platform::set_message_box_handler(nullptr);
    sysconf_reset_cache_for_test();
    platform::reset_virtual_camera_controls();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
  }

  // Runs the frame's modal loop; `step` is called whenever the loop is idle
  // and returns true once it has finished its work. The loop gives up after
  // a generous limit so that a fault fails the test instead of hanging it.
  void run_frame(CBackground& frame, std::function<void(MainDlg&)> step) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    platform::set_idle_handler([&]() {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the frame did not end in time";
        platform::set_idle_handler(nullptr);
        ::DestroyWindow(frame.m_hWnd);
        return true;
      }
      auto* dlg = static_cast<MainDlg*>(frame.foreground);
      if (dlg && dlg->GetSafeHwnd() && dlg->IsWindowVisible()) step(*dlg);
      std::this_thread::sleep_for(10ms);
      return true;
    });
    test_app.m_pMainWnd = &frame;
    frame.DoModal();
    test_app.m_pMainWnd = nullptr;
    platform::set_idle_handler(nullptr);
  }

  TempHome home;
  TempDir runtime;
  std::vector<std::string> boxes;
  int answer = IDYES;
};

TEST_F(App, StartsTheCameraListsItAndTheTrayExitStopsTheChannels) {
  char root[512] = {};
  sysconf_get_root(root);
  enum { kWaitRecording, kOpenMenu, kMenuOpen, kDone } state = kWaitRecording;
  int rows = -1;
  std::string row_text;
  bool menu_seen = false;
  HWND dialog = nullptr;
  {
    CBackground frame;
    run_frame(frame, [&](MainDlg& dlg) {
      dialog = dlg.m_hWnd;
      switch (state) {
        case kWaitRecording:
          if (rows < 0) {
            rows = dlg.camera_list.GetItemCount();
            if (rows > 0) row_text = std::string(dlg.camera_list.GetItemText(0, 0));
          }
          if (has_recording(root)) state = kOpenMenu;
          break;
        case kOpenMenu:
          state = kMenuOpen;
          EXPECT_TRUE(platform::tray_icon_event(dlg.m_hWnd, IDR_MAINFRAME, WM_RBUTTONUP, POINT{300, 300}));
          break;
        case kMenuOpen:
          if (find_menu_window()) {
            menu_seen = true;
            state = kDone;
            platform::inject_key(VK_DOWN, true);
            platform::inject_key(VK_DOWN, false);
            platform::inject_key(VK_RETURN, true);
            platform::inject_key(VK_RETURN, false);
          }
          break;
        case kDone:
          break;
      }
    });
  }
  EXPECT_EQ(camera_table[0].type, kCameraPc);
  EXPECT_STREQ(camera_table[0].name, "Test Camera");
  CameraRecord stored{};
  EXPECT_EQ(camera_record_load(0, &stored), 0) << "start-up writes the camera file";
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(row_text, "          Test Camera");
  EXPECT_TRUE(menu_seen);
  EXPECT_TRUE(has_recording(root));
  // The tray exit stopped the channel and took the icon away.
  EXPECT_EQ(channel_runtime_table[0].camera_capture, nullptr);
  platform::TrayIcon icon;
  EXPECT_FALSE(platform::find_tray_icon(dialog, IDR_MAINFRAME, &icon));
  for (const auto& b : boxes) EXPECT_EQ(b.find("修复"), std::string::npos) << b;
}

TEST_F(App, AnUnpluggedCameraLeadsToTheRepairQuestionAndKeepsItsFile) {
  CameraRecord rec{};
  rec.type = kCameraPc;
  std::snprintf(rec.name, sizeof rec.name, "%s", "Renamed Camera");
  rec.source.pc.device_number = 1;
  camera_record_defaults(&rec);
  ASSERT_EQ(camera_record_save(0, &rec), 0);
  platform::set_virtual_camera_present("Test Camera", false);
  answer = IDNO;
  {
    CBackground frame;
    bool closing = false;
    run_frame(frame, [&](MainDlg& dlg) {
      if (!closing) {
        closing = true;
        dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
      }
    });
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "修复|摄像头设备有变化，需要修复！");
  // No answers No: the stored camera stays as the user set it up.
  CameraRecord stored{};
  EXPECT_EQ(camera_record_load(0, &stored), 0);
  EXPECT_STREQ(stored.name, "Renamed Camera");
}

TEST(LoginCheck, AcceptsOnlyTheStoredPassword) {
  TempHome home;
  sysconf_reset_cache_for_test();
  ASSERT_EQ(sysconf_set_password("s3cret"), 0);
  EXPECT_EQ(check_login_password("s3cret"), 0);
  for (const char* wrong : {"", "s3cre", "s3cret!", "S3CRET", "s3cret0123456789012345678901234567890"})
    EXPECT_EQ(check_login_password(wrong), -1) << wrong;
  EXPECT_EQ(check_login_password(nullptr), -1);
  sysconf_reset_cache_for_test();
}

// The real program, twice: the second start ends at once and leaves the
// first running.
TEST(Program, ASecondInstanceEndsAndLeavesTheFirstRunning) {
  TempHome home;
  TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  unsetenv("DISPLAY");
  setenv("TARNWICK_VIRTUAL_CAMERAS", "", 1);
  std::string program = std::string(TARNWICK_PROGRAM_FOLDER) + "/Tarnwick";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t first = 0, second = 0;
  ASSERT_EQ(posix_spawn(&first, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // The first instance holds its lock once its configuration exists.
  bool started = false;
  for (int i = 0; i < 300 && !started; ++i) {
    std::this_thread::sleep_for(50ms);
    started = fs::exists(home.path() + "/Documents/Tarnwick/sys.conf") || fs::exists(home.path() + "/Tarnwick/sys.conf");
  }
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(posix_spawn(&second, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = -1;
  pid_t ended = 0;
  for (int i = 0; i < 200 && ended == 0; ++i) {
    std::this_thread::sleep_for(50ms);
    ended = waitpid(second, &status, WNOHANG);
  }
  EXPECT_EQ(ended, second) << "the second instance did not end";
  if (ended == second) {
    EXPECT_TRUE(WIFEXITED(status));
  } else {
    kill(second, SIGKILL);
    waitpid(second, &status, 0);
  }
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first instance ended";
  kill(first, SIGKILL);
  waitpid(first, &status, 0);
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TARNWICK_VIRTUAL_CAMERAS");
}

}  // namespace
