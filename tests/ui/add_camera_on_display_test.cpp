// The second camera added as a user adds it, on an X server: a click on the
// main window's "添加", a click on the search dialog's "添加" (the camera
// not set up yet is chosen already), and the new row shows its camera icon
// on the screen while the camera records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ui/resource_ids.h"
#include "tests/ui/program_on_xvfb.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace std::chrono_literals;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

// The camera icon's body colour in the list's rows.
constexpr uint32_t kIconBlue = 0x246EC8;

class AddCameraOnDisplay : public test_support::ProgramOnXvfb {
 protected:
  void SetUp() override {
    ProgramOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    session.start(test_support::kTwoCameras);
    ASSERT_TRUE(session.load_skin());
  }

  // A click of the server's pointer in the middle of a window.
  void click_middle_of(HWND hwnd) {
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    int x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
    XTestFakeMotionEvent(dpy_, 0, x, y, 0);
    XTestFakeButtonEvent(dpy_, 1, True, 0);
    XTestFakeButtonEvent(dpy_, 1, False, 0);
    XFlush(dpy_);
  }

  // Pixels of the icon's blue the server shows inside a screen rectangle.
  int icon_pixels(const RECT& r) {
    std::vector<uint32_t> pixels = server_rgb(r);
    return int(std::count(pixels.begin(), pixels.end(), kIconBlue));
  }

  std::vector<std::string>& boxes = session.boxes;
};

TEST_F(AddCameraOnDisplay, TheSecondCameraIsAddedThroughTheDialogsAndItsRowShows) {
  char root[512] = {};
  sysconf_get_root(root);
  enum { kWaitFirst, kOpenSearch, kAdd, kWaitRow, kDone } state = kWaitFirst;
  int chosen = -1, rows = -1, second_row_icon = 0;
  std::string second_row;
  session.run_frame(test_app, [&](MainDlg& main) {
    platform::update_windows();
    platform::sync_display();
    HWND search = test_support::find_dialog("搜索");
    switch (state) {
      case kWaitFirst:
        if (!channel_runtime_table[0].camera_capture) break;
        state = kOpenSearch;
        click_middle_of(main.add_button.m_hWnd);
        break;
      case kOpenSearch:
        if (!search) break;
        chosen = int(::SendMessageA(::GetDlgItem(search, IDC_SEARCH_LIST), LVM_GETNEXTITEM, WPARAM(-1),
                                    LVNI_SELECTED));
        state = kAdd;
        click_middle_of(::GetDlgItem(search, IDC_SEARCH_ADD));
        break;
      case kAdd:
        if (search || main.camera_list.GetItemCount() < 2) break;
        state = kWaitRow;
        break;
      case kWaitRow: {
        if (!test_support::has_recording(std::string(root) + "/record/chl1")) break;
        RECT row;
        main.camera_list.GetItemRect(1, &row, LVIR_BOUNDS);
        ::MapWindowPoints(main.camera_list.m_hWnd, nullptr, reinterpret_cast<POINT*>(&row), 2);
        second_row_icon = icon_pixels(row);
        if (second_row_icon <= 20) break;
        rows = main.camera_list.GetItemCount();
        second_row = std::string(main.camera_list.GetItemText(1, 0));
        state = kDone;
        break;
      }
      case kDone:
        break;
    }
    return state == kDone;
  }, 60s);
  ASSERT_EQ(state, kDone);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(chosen, 1) << "the camera not set up yet is chosen";
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(second_row, "          Second Camera");
  EXPECT_GT(second_row_icon, 20) << "the new row's camera icon is not on the screen";
  CameraRecord stored{};
  ASSERT_EQ(camera_record_load(1, &stored), 0);
  EXPECT_STREQ(stored.name, "Second Camera");
}

}  // namespace
