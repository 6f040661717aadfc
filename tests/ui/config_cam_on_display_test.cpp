// The camera settings sheet on an X server of its own, as a user opens it:
// the row's "配置" brings up the sheet, and the video area of its first
// page shows the running camera's live picture (two screenshots taken a
// moment apart differ inside it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Paneline/skin_manager.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "libpinewell/pinewell.h"
#include "platform/base/message_box.h"
#include "platform/gui/presenter.h"
#include "platform/media/virtual_devices.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "store/record_quota.h"
#include "tests/support/temp_dir.h"
#include "ui/app_resources.h"
#include "ui/background.h"
#include "ui/main_dlg.h"
#include "ui/resource_ids.h"
#include "tests/support/presenter_on_xvfb.h"

#include <X11/Xutil.h>

using namespace std::chrono_literals;

// SDL 1.2 keeps the client side of the graphics context it makes for a
// window given by SDL_WINDOWID (160 bytes a display); nothing of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:XCreateGC\n"; }

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

void click_at(POINT pt) {
  platform::inject_mouse_move(pt.x, pt.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, pt.x, pt.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, pt.x, pt.y);
}

POINT centre_of(HWND hwnd) {
  RECT r;
  ::GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class ConfigSheetOnDisplay : public test_support::PresenterOnXvfb {
 protected:
  void SetUp() override {
    PresenterOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("TARNWICK_VIRTUAL_CAMERAS", "Test Camera=testsrc2=size=640x480:rate=15,format=yuyv422", 1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
    setenv("TARNWICK_RENDEZVOUS_HOST", "", 1);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    sysconf_reset_cache_for_test();
    register_app_resources();
    char skin[1024];
    std::snprintf(skin, sizeof skin, "%s\\Skin\\Default\\config.ini", program_folder);
    ASSERT_TRUE(CSkinManager::instance().LoadSkin(skin));
    // The exit question is answered Yes; everything else is only noted.
    platform::set_message_box_handler([](const char*, const char*, unsigned) { return IDYES; });
  }

  void TearDown() override {
    platform::set_idle_handler(nullptr);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      stop_channel(ch);
      camera_table[ch] = CameraRecord{};
    }
    stop_record_quota_thread();
    tarnwick_stopserver();
    platform::set_message_box_handler(nullptr);
    sysconf_reset_cache_for_test();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
    PresenterOnXvfb::TearDown();
  }

  // What the server shows at a screen rectangle, as 0xRRGGBB.
  std::vector<uint32_t> screen(const RECT& r) {
    platform::update_windows();
    platform::sync_display();
    XSync(dpy_, False);
    std::vector<uint32_t> out;
    XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), r.left, r.top, unsigned(r.right - r.left),
                            unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < r.bottom - r.top; ++y)
      for (int x = 0; x < r.right - r.left; ++x) out.push_back(uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF);
    XDestroyImage(img);
    return out;
  }

  testing_support::TempHome home_;
};

TEST_F(ConfigSheetOnDisplay, TheRowButtonOpensTheSheetWithTheLivePicture) {
  enum { kClickRow, kClickConfig, kInSheet, kFirstShot, kSecondShot, kClosed, kDone } state = kClickRow;
  RECT area{};
  std::vector<uint32_t> first, second;
  int tabs = 0;
  auto next_shot = std::chrono::steady_clock::now();
  auto deadline = std::chrono::steady_clock::now() + 60s;
  CBackground frame;
  platform::set_idle_handler([&]() {
    auto* dlg = static_cast<MainDlg*>(frame.foreground);
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "stuck in state " << state;
      platform::set_idle_handler(nullptr);
      if (dlg && dlg->config_dlg.GetSafeHwnd()) dlg->config_dlg.EndDialog(IDCANCEL);
      ::DestroyWindow(frame.m_hWnd);
      return true;
    }
    std::this_thread::sleep_for(10ms);
    if (!dlg || !dlg->GetSafeHwnd() || !dlg->IsWindowVisible()) return true;
    ConfigCamDlg& sheet = dlg->config_dlg;
    switch (state) {
      case kClickRow:
        if (dlg->camera_list.GetItemCount() < 1 || !channel_runtime_table[0].camera_capture) break;
        RECT row;
        dlg->camera_list.GetItemRect(0, &row, LVIR_BOUNDS);
        POINT pt;
        pt = POINT{row.left + 60, (row.top + row.bottom) / 2};
        ::ClientToScreen(dlg->camera_list.m_hWnd, &pt);
        click_at(pt);
        state = kClickConfig;
        break;
      case kClickConfig:
        if (!dlg->config_button.IsWindowVisible()) break;
        click_at(centre_of(dlg->config_button.m_hWnd));
        state = kInSheet;
        break;
      case kInSheet:
        if (!sheet.GetSafeHwnd() || !sheet.IsWindowVisible() || !sheet.camera_page.GetSafeHwnd()) break;
        tabs = sheet.sheet.GetPageCount();
        ::GetWindowRect(::GetDlgItem(sheet.camera_page.m_hWnd, IDC_VIDEO_AREA), &area);
        // Pictures come at the capture's pace; give them a moment.
        next_shot = std::chrono::steady_clock::now() + 1500ms;
        state = kFirstShot;
        break;
      case kFirstShot:
        if (std::chrono::steady_clock::now() < next_shot) break;
        first = screen(area);
        next_shot = std::chrono::steady_clock::now() + 1500ms;
        state = kSecondShot;
        break;
      case kSecondShot:
        if (std::chrono::steady_clock::now() < next_shot) break;
        second = screen(area);
        sheet.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        state = kClosed;
        break;
      case kClosed:
        if (sheet.GetSafeHwnd()) break;
        state = kDone;
        dlg->PostMessage(WM_COMMAND, IDCANCEL, 0);
        break;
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

  EXPECT_EQ(tabs, 4);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  int changed = 0, distinct_from_corner = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    changed += first[i] != second[i];
    distinct_from_corner += first[i] != first[0];
  }
  EXPECT_GT(distinct_from_corner, int(first.size() / 4)) << "a picture, not an empty area";
  EXPECT_GT(changed, 100) << "the picture moves between the two screenshots";
  EXPECT_EQ(channel_runtime_table[0].raw_fanout.preview.load(), nullptr) << "closing took the preview away";
}

}  // namespace
