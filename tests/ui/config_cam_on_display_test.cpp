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

#include "capture/channel_runtime.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/support/framework_input.h"
#include "ui/resource_ids.h"
#include "tests/ui/program_on_xvfb.h"

#include <X11/Xutil.h>

using namespace std::chrono_literals;
using test_support::centre_on_screen;
using test_support::camera_row_on_screen;
using test_support::click_at;

// SDL 1.2 keeps the client side of the graphics context it makes for a
// window given by SDL_WINDOWID (160 bytes a display); nothing of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:XCreateGC\n"; }

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

class ConfigSheetOnDisplay : public test_support::ProgramOnXvfb {
 protected:
  void SetUp() override {
    ProgramOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    session.start(test_support::kOneCamera);
    ASSERT_TRUE(session.load_skin());
    // The exit question is answered Yes.
    session.answer = IDYES;
  }

  // What the server shows at a screen rectangle, as 0xRRGGBB.
  std::vector<uint32_t> screen(const RECT& r) {
    platform::update_windows();
    platform::sync_display();
    XSync(dpy_, False);
    return server_rgb(r);
  }
};

TEST_F(ConfigSheetOnDisplay, TheRowButtonOpensTheSheetWithTheLivePicture) {
  enum { kClickRow, kClickConfig, kInSheet, kFirstShot, kSecondShot, kClosed, kDone } state = kClickRow;
  RECT area{};
  std::vector<uint32_t> first, second;
  int tabs = 0;
  auto next_shot = std::chrono::steady_clock::now();
  session.run_frame(test_app, [&](MainDlg& main) {
    ConfigCamDlg& sheet = main.config_dlg;
    switch (state) {
      case kClickRow:
        if (main.camera_list.GetItemCount() < 1 || !channel_runtime_table[0].camera_capture) break;
        click_at(camera_row_on_screen(main));
        state = kClickConfig;
        break;
      case kClickConfig:
        if (!main.config_button.IsWindowVisible()) break;
        click_at(centre_on_screen(main.config_button.m_hWnd));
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
        if (!sheet.GetSafeHwnd()) state = kDone;
        break;
      case kDone:
        break;
    }
    return state == kDone;
  }, 60s);

  EXPECT_EQ(state, kDone);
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

// A camera set up but unplugged does not run: the video area is an empty
// black picture, never a hole that shows what lay behind the sheet.
TEST_F(ConfigSheetOnDisplay, TheVideoAreaOfACameraNotRunningIsAnEmptyPicture) {
  channel_test_support::number_cameras();
  CameraRecord rec{};
  rec.type = kCameraPc;
  std::snprintf(rec.name, sizeof rec.name, "%s", test_support::kFirstCamera);
  rec.source.pc.device_number = channel_test_support::listed_number(test_support::kFirstCamera);
  camera_record_defaults(&rec);
  ASSERT_EQ(camera_record_save(0, &rec), 0);
  platform::set_virtual_camera_present(test_support::kFirstCamera, false);
  session.answer = IDNO;  // the repair question keeps the camera set up
  enum { kClickRow, kClickConfig, kInSheet, kShot, kClosed, kDone } state = kClickRow;
  RECT area{};
  std::vector<uint32_t> shot;
  auto shot_at = std::chrono::steady_clock::now();
  session.run_frame(test_app, [&](MainDlg& main) {
    ConfigCamDlg& sheet = main.config_dlg;
    switch (state) {
      case kClickRow:
        if (main.camera_list.GetItemCount() < 1) break;
        click_at(camera_row_on_screen(main));
        state = kClickConfig;
        break;
      case kClickConfig:
        if (!main.config_button.IsWindowVisible()) break;
        click_at(centre_on_screen(main.config_button.m_hWnd));
        state = kInSheet;
        break;
      case kInSheet:
        if (!sheet.GetSafeHwnd() || !sheet.IsWindowVisible() || !sheet.camera_page.GetSafeHwnd()) break;
        ::GetWindowRect(::GetDlgItem(sheet.camera_page.m_hWnd, IDC_VIDEO_AREA), &area);
        shot_at = std::chrono::steady_clock::now() + 500ms;
        state = kShot;
        break;
      case kShot:
        if (std::chrono::steady_clock::now() < shot_at) break;
        // Inside the area's sunken edge.
        shot = screen(RECT{area.left + 3, area.top + 3, area.right - 3, area.bottom - 3});
        sheet.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        state = kClosed;
        break;
      case kClosed:
        if (!sheet.GetSafeHwnd()) state = kDone;
        break;
      case kDone:
        break;
    }
    return state == kDone;
  }, 60s);

  EXPECT_EQ(state, kDone);
  EXPECT_EQ(channel_runtime_table[0].camera_capture, nullptr) << "the unplugged camera runs";
  ASSERT_FALSE(shot.empty());
  size_t black = 0;
  for (uint32_t pixel : shot) black += pixel == 0x000000;
  EXPECT_EQ(black, shot.size()) << "the video area shows something other than an empty picture";
}

}  // namespace
