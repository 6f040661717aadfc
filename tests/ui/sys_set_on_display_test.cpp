// The system settings as a user meets them on an X server: "系统设置" in the
// main window opens the dialog, whose password field shows stars only, its
// "系统信息" opens the information page, and "确定" saves a new quota. Both
// dialogs are left as screenshots in the test's folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Paneline/skin_manager.h"
#include "capture/channel_lifecycle.h"
#include "capture/program_folder.h"
#include "libpinewell/pinewell.h"
#include "platform/base/adapters.h"
#include "platform/base/message_box.h"
#include "platform/gui/headless.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "store/record_quota.h"
#include "tests/support/temp_dir.h"
#include "ui/app_resources.h"
#include "ui/background.h"
#include "ui/main_dlg.h"
#include "ui/resource_ids.h"
#include "tests/support/presenter_on_xvfb.h"

using namespace std::chrono_literals;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

class SysSetOnDisplay : public test_support::PresenterOnXvfb {
 protected:
  void SetUp() override {
    PresenterOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("TARNWICK_DEFAULT_PASSWORD", "first-pw", 1);
    setenv("TARNWICK_VIRTUAL_CAMERAS", "", 1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
    setenv("TARNWICK_RENDEZVOUS_HOST", "", 1);
    platform::set_test_adapter_macs(std::vector<platform::MacAddress>{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}});
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    sysconf_reset_cache_for_test();
    register_app_resources();
    char skin[1024];
    std::snprintf(skin, sizeof skin, "%s\\Skin\\Default\\config.ini", program_folder);
    ASSERT_TRUE(CSkinManager::instance().LoadSkin(skin));
    platform::set_message_box_handler([this](const char* text, const char*, unsigned) {
      boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    platform::set_idle_handler(nullptr);
    stop_record_quota_thread();
    tarnwick_stopserver();
    platform::set_message_box_handler(nullptr);
    platform::set_test_adapter_macs(std::nullopt);
    sysconf_reset_cache_for_test();
    for (const char* v : {"TARNWICK_DEFAULT_PASSWORD", "TARNWICK_VIRTUAL_CAMERAS", "TARNWICK_VIRTUAL_AUDIO"})
      unsetenv(v);
    PresenterOnXvfb::TearDown();
  }

  // What the server shows of a window, once two reads in a row agree.
  platform::WindowImage shown(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    platform::WindowImage last;
    for (int i = 0; i < 100; ++i) {
      platform::update_windows();
      platform::sync_display();
      platform::WindowImage now = server_image(r);
      if (!now.pixels.empty() && now.pixels == last.pixels) return now;
      last = std::move(now);
      std::this_thread::sleep_for(20ms);
    }
    return last;
  }

  // A left click at the middle of a control, as the mouse gives it.
  static void click(HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    platform::inject_mouse_move(x, y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, x, y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, x, y);
  }

  testing_support::TempHome home;
  std::vector<std::string> boxes;
};

bool has_ink(const platform::WindowImage& image) {
  for (uint32_t p : image.pixels)
    if (p != image.pixels.front()) return true;
  return false;
}

TEST_F(SysSetOnDisplay, OpensFromTheMainWindowMasksThePasswordAndSaves) {
  enum Step { kOpenSettings, kLookAtSettings, kOpenInfo, kLookAtInfo, kSave, kCloseMain, kDone };
  Step step = kOpenSettings;
  platform::WindowImage settings_shot, info_shot, masked, clear, stars;
  std::string uid_shown;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  bool gave_up = false;
  CBackground frame;
  platform::set_idle_handler([&]() {
    std::this_thread::sleep_for(5ms);
    if (gave_up) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "stuck at step " << step;
      gave_up = true;
      for (const char* caption : {"系统信息", "系统设置"})
        if (HWND d = ::FindWindowA(nullptr, caption)) ::EndDialog(d, IDCANCEL);
      ::DestroyWindow(frame.m_hWnd);
      return true;
    }
    auto* main = static_cast<MainDlg*>(frame.foreground);
    HWND settings = ::FindWindowA(nullptr, "系统设置");
    HWND info = ::FindWindowA(nullptr, "系统信息");
    switch (step) {
      case kOpenSettings:
        if (!main || !main->GetSafeHwnd() || !main->IsWindowVisible()) break;
        click(main->sys_set_button.m_hWnd);
        step = kLookAtSettings;
        break;
      case kLookAtSettings: {
        if (!settings || !::IsWindowVisible(settings)) break;
        settings_shot = shown(settings);
        // The password field shows as many stars as the password has
        // letters: the same pixels as its clear text made of stars.
        HWND password = ::GetDlgItem(settings, IDC_SYSSET_PASSWORD);
        masked = shown(password);
        ::SendMessageA(password, EM_SETPASSWORDCHAR, 0, 0);
        ::InvalidateRect(password, nullptr, TRUE);
        clear = shown(password);
        ::SetWindowTextA(password, "********");
        stars = shown(password);
        ::SetWindowTextA(password, "first-pw");
        ::SendMessageA(password, EM_SETPASSWORDCHAR, '*', 0);
        click(::GetDlgItem(settings, IDC_SYSSET_INFO));
        step = kOpenInfo;
        break;
      }
      case kOpenInfo:
        if (!info || !::IsWindowVisible(info)) break;
        info_shot = shown(info);
        {
          char uid[32] = {};
          ::GetDlgItemTextA(info, IDC_SYSINFO_UID, uid, sizeof uid);
          uid_shown = uid;
        }
        click(::GetDlgItem(info, IDC_SYSINFO_BACK));
        step = kLookAtInfo;
        break;
      case kLookAtInfo:
        // The settings take input again once the page's loop has ended
        // and they are the active window again, as the user sees it.
        if (info || !::IsWindowEnabled(settings) || ::GetActiveWindow() != settings) break;
        ::SetDlgItemTextA(settings, IDC_SYSSET_QUOTA, "55");
        click(::GetDlgItem(settings, IDC_SYSSET_OK));
        step = kSave;
        break;
      case kSave:
        if (settings) break;
        step = kCloseMain;
        main->PostMessage(WM_COMMAND, IDCANCEL, 0);
        break;
      case kCloseMain:
      case kDone:
        break;
    }
    return true;
  });
  test_app.m_pMainWnd = &frame;
  frame.DoModal();
  test_app.m_pMainWnd = nullptr;
  platform::set_idle_handler(nullptr);
  MSG left;
  while (::PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) {
  }
  platform::save_png(settings_shot, "sys_set_on_display.png");
  platform::save_png(info_shot, "sys_info_on_display.png");

  EXPECT_EQ(step, kCloseMain);
  EXPECT_TRUE(has_ink(settings_shot)) << "the settings dialog showed on the server";
  EXPECT_TRUE(has_ink(info_shot)) << "the information page showed on the server";
  ASSERT_FALSE(masked.pixels.empty());
  EXPECT_NE(masked.pixels, clear.pixels) << "the password is never drawn in clear";
  EXPECT_EQ(masked.pixels, stars.pixels) << "one star per letter";
  EXPECT_EQ(uid_shown, "P11z2a3b4c7d6");
  int32_t quota = 0;
  sysconf_get_quota_gb(&quota);
  EXPECT_EQ(quota, 55);
  SystemConfig on_disk{};
  ASSERT_EQ(sysconf_load(&on_disk), 0);
  EXPECT_EQ(on_disk.quota_gb, 55);
  EXPECT_STREQ(on_disk.password, "first-pw");
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
