// The system settings as a user meets them on an X server: "系统设置" in the
// main window opens the dialog, whose password field shows stars only, its
// "系统信息" opens the information page, and "确定" saves a new quota. Both
// dialogs are left as screenshots in the test's folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/gui/headless.h"
#include "platform/gui/presenter.h"
#include "store/config_files.h"
#include "tests/support/known_machine.h"
#include "ui/resource_ids.h"
#include "tests/ui/program_on_xvfb.h"

using namespace std::chrono_literals;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

class SysSetOnDisplay : public test_support::ProgramOnXvfb {
 protected:
  void SetUp() override {
    ProgramOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    session.start("");  // no camera: nothing here needs one
    ASSERT_TRUE(session.load_skin());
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

  test_support::KnownMachine machine;
};

bool has_ink(const platform::WindowImage& image) {
  for (uint32_t p : image.pixels)
    if (p != image.pixels.front()) return true;
  return false;
}

TEST_F(SysSetOnDisplay, OpensFromTheMainWindowMasksThePasswordAndSaves) {
  enum Step { kOpenSettings, kLookAtSettings, kOpenInfo, kLookAtInfo, kSave, kDone };
  Step step = kOpenSettings;
  platform::WindowImage settings_shot, info_shot, masked, clear, stars;
  std::string uid_shown;
  session.run_frame(test_app, [&](MainDlg& main) {
    HWND settings = ::FindWindowA(nullptr, "系统设置");
    HWND info = ::FindWindowA(nullptr, "系统信息");
    switch (step) {
      case kOpenSettings:
        click(main.sys_set_button.m_hWnd);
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
        step = kDone;
        break;
      case kDone:
        break;
    }
    return step == kDone;
  }, 60s);
  platform::save_png(settings_shot, "sys_set_on_display.png");
  platform::save_png(info_shot, "sys_info_on_display.png");

  EXPECT_EQ(step, kDone);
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
  EXPECT_TRUE(session.boxes.empty()) << session.boxes.front();
}

}  // namespace
