// Adding cameras as a user does it, headless, with two virtual cameras
// plugged in: the search dialog chooses the camera not set up yet and adds
// it as a recording channel; what cannot be added leaves nothing behind;
// the manual add takes a PC camera by number or an ONVIF camera by address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/camera_preview.h"
#include "platform/gui/presenter.h"
#include "tests/capture/channel_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/program_session.h"
#include "ui/add_camera.h"
#include "ui/add_ipc_dlg.h"
#include "ui/login_check.h"
#include "ui/resource_ids.h"
#include "ui/search_dlg.h"

using namespace testing_support;
using namespace test_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

constexpr const char* kFirst = kFirstCamera;
constexpr const char* kSecond = kSecondCamera;
void click(HWND dialog, int id) { ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void set_text(HWND dialog, int id, const std::string& text) { ::SetDlgItemTextA(dialog, id, text.c_str()); }

// The user picks a row of the search list.
void choose_row(HWND dialog, int row) {
  LVITEM item{};
  item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageA(::GetDlgItem(dialog, IDC_SEARCH_LIST), LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

std::string text_of(HWND dialog, int id) {
  char text[256] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

CameraRecord pc_camera(const char* name, int device_number) {
  CameraRecord rec{};
  rec.type = kCameraPc;
  std::snprintf(rec.name, sizeof rec.name, "%s", name);
  rec.source.pc.device_number = device_number;
  camera_record_defaults(&rec);
  return rec;
}

// A camera set up earlier: its file and its slot, not started.
void configure(int channel, const CameraRecord& rec) {
  ASSERT_EQ(camera_record_save(channel, &rec), 0);
  camera_table[channel] = rec;
}

bool channel_is_empty(int channel) {
  const ChannelRuntime& rt = channel_runtime_table[channel];
  return rt.camera_capture == nullptr && rt.recorder == nullptr && rt.remote_sink == nullptr &&
         rt.main_stream_encoder == nullptr && rt.sub_stream_encoder == nullptr && rt.motion_detector == nullptr;
}

class SearchDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    session.start(kTwoCameras);
    channel_test_support::number_cameras();
  }
  void TearDown() override { session.stop(); }

  // The server the channels register with, as the program starts it.
  void start_remote_access() {
    char uid[32] = {};
    sysconf_get_uid(uid);
    ASSERT_EQ(tarnwick_startserver(uid, "", 6000, check_login_password), 0);
  }

  // Runs `dialog` modally; each step runs once, in order, whenever the loop
  // is idle, with the dialog's window. A dialog still open after the last
  // step, or after a generous limit, fails the test and is closed.
  INT_PTR run_modal(CDialog& dialog, std::vector<std::function<void(HWND)>> steps) {
    size_t next = 0;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    platform::set_idle_handler([&]() {
      HWND hwnd = dialog.GetSafeHwnd();
      if (!hwnd) return false;
      if (next < steps.size() && std::chrono::steady_clock::now() < deadline) {
        steps[next++](hwnd);
      } else {
        ADD_FAILURE() << "the dialog is still open after its steps";
        ::EndDialog(hwnd, -1);
      }
      return true;
    });
    INT_PTR result = dialog.DoModal();
    platform::set_idle_handler(nullptr);
    return result;
  }

  // The selected row of the search dialog's list.
  static int selected_row(HWND dialog) {
    return int(::SendMessageA(::GetDlgItem(dialog, IDC_SEARCH_LIST), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  }

  TempHome home;
  ProgramSession session;
  std::vector<std::string>& boxes = session.boxes;
};

std::string box(const char* caption, const char* text) { return std::string(caption) + "|" + text; }
// Plain boxes carry the program's name.
std::string app_box(const char* text) { return box(AfxGetAppName(), text); }

// The list shows every camera plugged in; the first not set up yet is
// chosen, and when all are set up the first row is.
TEST_F(SearchDialogs, ChoosesACameraNotSetUpYetElseTheFirst) {
  struct Case { const char* name; std::vector<int> configured; int chosen; } cases[] = {
      {"none set up: the last of them stays chosen", {}, 1},
      {"the first set up", {1}, 1},
      {"the second set up", {2}, 0},
      {"both set up", {1, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (CameraRecord& rec : camera_table) rec = CameraRecord{};
    for (size_t i = 0; i < c.configured.size(); ++i)
      camera_table[i] = pc_camera(c.configured[i] == 1 ? kFirst : kSecond, c.configured[i]);
    SearchDlg search;
    std::vector<std::string> rows;
    int chosen = -2;
    INT_PTR result = run_modal(search, {[&](HWND) {
      // Return presses the hidden default button, which closes nothing.
      platform::inject_key(VK_RETURN, true);
      platform::inject_key(VK_RETURN, false);
    },
    [&](HWND dialog) {
      for (int row = 0; row < search.camera_list.GetItemCount(); ++row)
        rows.push_back(std::string(search.camera_list.GetItemText(row, 0)) + " " +
                       std::string(search.camera_list.GetItemText(row, 1)));
      chosen = selected_row(dialog);
      EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, IDC_SEARCH_FIND)));
      EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, IDC_SEARCH_MANUAL_ADD)));
      click(dialog, IDC_SEARCH_CANCEL);
    }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(rows, (std::vector<std::string>{"PCCAM Test Camera", "PCCAM Second Camera"}));
    EXPECT_EQ(search.row_device_number[0], 1);
    EXPECT_EQ(search.row_device_number[1], 2);
    EXPECT_EQ(chosen, c.chosen);
  }
  EXPECT_TRUE(boxes.empty());
}

// The main window's "添加": the second camera, chosen for the user, becomes
// channel 1 with its own file, row and recording; asking to add it again is
// refused and the dialog stays open.
TEST_F(SearchDialogs, TheSecondCameraIsAddedFromTheMainWindowAndRecords) {
  char root[512] = {};
  sysconf_get_root(root);
  ASSERT_TRUE(session.load_skin());
  enum { kWaitFirst, kOpenSearch, kAdd, kWaitSecond, kSearchAgain, kAddAgain, kCancel, kDone } state = kWaitFirst;
  int chosen_first = -1, chosen_again = -1, rows_after_add = -1, rows_after_refusal = -1;
  bool stayed_open = false;
  size_t boxes_before_refusal = 0;
  session.run_frame(test_app, [&](MainDlg& main) {
    HWND search = find_dialog("搜索");
    switch (state) {
      case kWaitFirst:
        if (!channel_runtime_table[0].camera_capture) break;
        state = kOpenSearch;
        main.PostMessage(WM_COMMAND, IDC_ADD_DEVICE, 0);
        break;
      case kOpenSearch:
        if (!search) break;
        chosen_first = selected_row(search);
        state = kAdd;
        click(search, IDC_SEARCH_ADD);
        break;
      case kAdd:
        if (search) break;
        rows_after_add = main.camera_list.GetItemCount();
        state = kWaitSecond;
        break;
      case kWaitSecond:
        if (!has_recording(std::string(root) + "/record/chl1")) break;
        state = kSearchAgain;
        main.PostMessage(WM_COMMAND, IDC_ADD_DEVICE, 0);
        break;
      case kSearchAgain:
        if (!search) break;
        chosen_again = selected_row(search);
        // The user picks the second camera anyway.
        choose_row(search, 1);
        boxes_before_refusal = boxes.size();
        state = kAddAgain;
        click(search, IDC_SEARCH_ADD);
        break;
      case kAddAgain:
        stayed_open = search != nullptr;
        state = kCancel;
        if (search) click(search, IDC_SEARCH_CANCEL);
        break;
      case kCancel:
        if (search) break;
        rows_after_refusal = main.camera_list.GetItemCount();
        state = kDone;
        break;
      case kDone:
        break;
    }
    return state == kDone;
  }, 60s);
  ASSERT_EQ(state, kDone);
  EXPECT_EQ(chosen_first, 1) << "the camera not set up yet is chosen";
  EXPECT_EQ(rows_after_add, 2);
  CameraRecord stored{};
  ASSERT_EQ(camera_record_load(1, &stored), 0) << "cam1.conf";
  EXPECT_EQ(stored.type, kCameraPc);
  EXPECT_STREQ(stored.name, kSecond);
  EXPECT_EQ(stored.source.pc.device_number, 2);
  CameraRecord defaults = pc_camera(kSecond, 2);
  EXPECT_EQ(std::memcmp(&stored.main_stream, &defaults.main_stream, sizeof stored.main_stream), 0);
  EXPECT_EQ(chosen_again, 0) << "both set up: the first row";
  EXPECT_TRUE(stayed_open);
  ASSERT_EQ(boxes.size(), boxes_before_refusal + 1);
  EXPECT_EQ(boxes.back(), box("添加摄像头失败", "此摄像头已经添加，请选择其他摄像头!"));
  EXPECT_EQ(rows_after_refusal, 2);
  EXPECT_FALSE(fs::exists(fs::path(home.path()) / "cam2.conf"));
  EXPECT_NE(camera_record_load(2, &stored), 0) << "nothing more was added";
}

// The camera goes away between the search and the add: the start fails,
// the user is told, and neither slot, file, pipeline nor registration
// stays; plugged in again it is added into the same channel.
TEST_F(SearchDialogs, AStartThatFailsLeavesNothingBehind) {
  start_remote_access();
  configure(0, pc_camera(kFirst, 1));
  ASSERT_EQ(start_channel(0), 0);
  SearchDlg search;
  INT_PTR result = run_modal(search, {[&](HWND dialog) {
    ASSERT_EQ(selected_row(dialog), 1);
    platform::set_virtual_camera_present(kSecond, false);
    click(dialog, IDC_SEARCH_ADD);
  }});
  EXPECT_EQ(result, IDOK) << "the dialog closes after a failed start too";
  EXPECT_EQ(boxes, (std::vector<std::string>{app_box("相机添加失败!!\n")}));
  EXPECT_EQ(camera_table[1].type, kCameraEmpty);
  EXPECT_EQ(camera_table[1].name[0], 0);
  CameraRecord stored{};
  EXPECT_NE(camera_record_load(1, &stored), 0) << "cam1.conf was deleted";
  EXPECT_TRUE(channel_is_empty(1));
  EXPECT_EQ(stall_flags[1].load(), 0);
  EXPECT_NE(channel_runtime_table[0].camera_capture, nullptr) << "the first camera goes on";

  // Nothing of the failed channel is still registered: the same channel
  // takes the camera again without the library refusing it.
  platform::set_virtual_camera_present(kSecond, true);
  boxes.clear();
  int channel = -1;
  EXPECT_EQ(add_camera(pc_camera(kSecond, 2), &channel), AddCameraResult::kAdded);
  EXPECT_EQ(channel, 1);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_NE(channel_runtime_table[1].camera_capture, nullptr);
}

// The lowest channel without a file is taken.
TEST_F(SearchDialogs, AddsIntoTheLowestFreeChannel) {
  start_remote_access();
  configure(0, pc_camera(kFirst, 1));
  configure(2, pc_camera("Elsewhere", 3));
  SearchDlg search;
  run_modal(search, {[&](HWND dialog) {
    choose_row(dialog, 1);
    click(dialog, IDC_SEARCH_ADD);
  }});
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  CameraRecord stored{};
  ASSERT_EQ(camera_record_load(1, &stored), 0);
  EXPECT_STREQ(stored.name, kSecond);
  EXPECT_EQ(stored.source.pc.device_number, 2);
}

// A camera set up and renamed since is still the camera set up: adding it
// again is refused as for one under its own name, and nothing is added.
TEST_F(SearchDialogs, ARenamedCameraSetUpIsRefusedAsAlreadyAdded) {
  configure(0, pc_camera("Front door", 1));
  bool stayed_open = false;
  SearchDlg search;
  run_modal(search, {[&](HWND dialog) {
                       choose_row(dialog, 0);
                       click(dialog, IDC_SEARCH_ADD);
                     },
                     [&](HWND dialog) {
                       stayed_open = true;
                       click(dialog, IDC_SEARCH_CANCEL);
                     }});
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(boxes, std::vector<std::string>{box("添加摄像头失败", "此摄像头已经添加，请选择其他摄像头!")});
  EXPECT_EQ(camera_table[1].type, kCameraEmpty);
  CameraRecord stored{};
  EXPECT_NE(camera_record_load(1, &stored), 0) << "nothing was added";
}

// With all sixteen channels in use nothing is added, whichever way.
TEST_F(SearchDialogs, TheSeventeenthCameraIsRefused) {
  // Number 2 is left out: it is not set up.
  for (int ch = 0; ch < kMaxChannels; ++ch)
    configure(ch, pc_camera(ch == 0 ? kFirst : "Old camera", ch == 1 ? kMaxChannels + 1 : ch + 1));
  const std::string full = app_box("摄像头数量已达上限!");
  SearchDlg search;
  bool search_stayed = false;
  run_modal(search, {[&](HWND dialog) {
                       // Number 2: a further channel, were there room.
                       choose_row(dialog, 1);
                       click(dialog, IDC_SEARCH_ADD);
                     },
                     [&](HWND dialog) {
                       search_stayed = true;
                       click(dialog, IDC_SEARCH_CANCEL);
                     }});
  EXPECT_TRUE(search_stayed);
  AddIPCDlg manual;
  run_modal(manual, {[&](HWND dialog) {
                       set_text(dialog, IDC_ADD_IPC_NAME, "Porch");
                       set_text(dialog, IDC_ADD_IPC_FIELD1, "2");
                       click(dialog, IDC_ADD_IPC_OK);
                     },
                     [&](HWND dialog) { click(dialog, IDC_ADD_IPC_BACK); }});
  EXPECT_EQ(boxes, (std::vector<std::string>{full, full}));
  for (int ch = 0; ch < kMaxChannels; ++ch) EXPECT_TRUE(channel_is_empty(ch)) << ch;
  EXPECT_STREQ(camera_table[1].name, "Old camera");
  EXPECT_FALSE(fs::exists(fs::path(home.path()) / "Documents" / "Tarnwick" / "cam16.conf"));
}

// The manual add: each missing or wrong entry is named and the dialog
// stays; a complete ONVIF entry is saved as type 2 and its channel runs
// without a capture of its own; a PC camera is taken by its number.
TEST_F(SearchDialogs, TheManualAddChecksItsEntriesAndAddsOnvifAndPcCameras) {
  start_remote_access();
  configure(0, pc_camera(kFirst, 1));
  struct Entry { const char* name; const char* ip; const char* port; const char* user; const char* refusal; } refused[] = {
      {"", "192.0.2.9", "80", "admin", "相机名称为空,请重新填写!\n"},
      {"Garden", "", "80", "admin", "相机IP地址为空,请重新填写!\n"},
      {"Garden", "192.0.2.9", "", "admin", "相机端口号为空,请重新填写!\n"},
      {"Garden", "192.0.2.9", "80", "", "相机登陆用户名为空,请重新填写!\n"},
      {"Garden", "192.0.2.9", "0", "admin", "相机端口号应为1到65535之间的数字,请重新填写!\n"},
      {"Garden", "192.0.2.9", "65536", "admin", "相机端口号应为1到65535之间的数字,请重新填写!\n"},
  };
  AddIPCDlg manual;
  std::vector<std::function<void(HWND)>> steps;
  steps.push_back([&](HWND dialog) {
    EXPECT_EQ(manual.type_box.GetCurSel(), 0);
    EXPECT_EQ(text_of(dialog, IDC_ADD_IPC_FIELD1_LABEL), "索引号:");
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, IDC_ADD_IPC_FIELD2)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, IDC_ADD_IPC_FIELD4_LABEL)));
    manual.type_box.SetCurSel(1);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ADD_IPC_TYPE, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(manual.type_box.m_hWnd));
  });
  steps.push_back([&](HWND dialog) {
    std::vector<std::string> labels;
    for (int id : {IDC_ADD_IPC_FIELD1_LABEL, IDC_ADD_IPC_FIELD2_LABEL, IDC_ADD_IPC_FIELD3_LABEL,
                   IDC_ADD_IPC_FIELD4_LABEL}) {
      labels.push_back(text_of(dialog, id));
      EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, id)));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"IP地址:", "端口号:", "登陆名称:", "登陆密码:"}));
    // The port takes digits only; each edit no more than its field holds.
    ::SendMessageA(::GetDlgItem(dialog, IDC_ADD_IPC_FIELD2), WM_CHAR, 'x', 0);
    EXPECT_EQ(text_of(dialog, IDC_ADD_IPC_FIELD2), "");
    EXPECT_EQ(::SendMessageA(::GetDlgItem(dialog, IDC_ADD_IPC_NAME), EM_GETLIMITTEXT, 0, 0), 127);
    for (int id : {IDC_ADD_IPC_FIELD1, IDC_ADD_IPC_FIELD3, IDC_ADD_IPC_FIELD4})
      EXPECT_EQ(::SendMessageA(::GetDlgItem(dialog, id), EM_GETLIMITTEXT, 0, 0), 31) << id;
    // The password shows as stars, as in the other dialogs; nothing else does.
    EXPECT_EQ(::SendMessageA(::GetDlgItem(dialog, IDC_ADD_IPC_FIELD4), EM_GETPASSWORDCHAR, 0, 0), '*');
    for (int id : {IDC_ADD_IPC_NAME, IDC_ADD_IPC_FIELD1, IDC_ADD_IPC_FIELD2, IDC_ADD_IPC_FIELD3})
      EXPECT_EQ(::SendMessageA(::GetDlgItem(dialog, id), EM_GETPASSWORDCHAR, 0, 0), 0) << id;
  });
  for (const Entry& e : refused) {
    steps.push_back([&](HWND dialog) {
      set_text(dialog, IDC_ADD_IPC_NAME, e.name);
      set_text(dialog, IDC_ADD_IPC_FIELD1, e.ip);
      set_text(dialog, IDC_ADD_IPC_FIELD2, e.port);
      set_text(dialog, IDC_ADD_IPC_FIELD3, e.user);
      click(dialog, IDC_ADD_IPC_OK);
    });
  }
  // Texts longer than their fields are cut where a GBK character ends:
  // 128 and 33 bytes, whose last character would be cut in half.
  auto chinese = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "像";
    return text;
  };
  steps.push_back([&](HWND dialog) {
    set_text(dialog, IDC_ADD_IPC_NAME, "Garden" + chinese(61));
    set_text(dialog, IDC_ADD_IPC_FIELD1, "192.0.2.9");
    set_text(dialog, IDC_ADD_IPC_FIELD2, "8080");
    set_text(dialog, IDC_ADD_IPC_FIELD3, "admin" + chinese(14));
    set_text(dialog, IDC_ADD_IPC_FIELD4, "");  // the password may be empty
    click(dialog, IDC_ADD_IPC_OK);
  });
  EXPECT_EQ(run_modal(manual, steps), IDCANCEL);
  std::vector<std::string> expected;
  for (const Entry& e : refused) expected.push_back(app_box(e.refusal));
  EXPECT_EQ(boxes, expected);
  CameraRecord stored{};
  ASSERT_EQ(camera_record_load(1, &stored), 0);
  EXPECT_EQ(stored.type, kCameraOnvif);
  EXPECT_EQ(std::string(stored.name), "Garden" + chinese(60));
  EXPECT_STREQ(stored.source.onvif.ip, "192.0.2.9");
  EXPECT_EQ(stored.source.onvif.port, 8080);
  EXPECT_EQ(std::string(stored.source.onvif.user), "admin" + chinese(13));
  EXPECT_STREQ(stored.source.onvif.password, "");
  EXPECT_NE(channel_runtime_table[1].recorder, nullptr) << "the ONVIF channel runs";
  EXPECT_EQ(channel_runtime_table[1].camera_capture, nullptr) << "with no capture of its own";

  boxes.clear();
  AddIPCDlg by_number;
  EXPECT_EQ(run_modal(by_number, {[&](HWND dialog) {
              set_text(dialog, IDC_ADD_IPC_NAME, "Porch");
              click(dialog, IDC_ADD_IPC_OK);
            },
            [&](HWND dialog) {
              set_text(dialog, IDC_ADD_IPC_FIELD1, "2");
              click(dialog, IDC_ADD_IPC_OK);
            }}),
            IDCANCEL);
  EXPECT_EQ(boxes, (std::vector<std::string>{app_box("相机索引为空,请重新填写!\n")}));
  ASSERT_EQ(camera_record_load(2, &stored), 0);
  EXPECT_EQ(stored.type, kCameraPc);
  EXPECT_STREQ(stored.name, "Porch");
  EXPECT_EQ(stored.source.pc.device_number, 2);
  EXPECT_NE(channel_runtime_table[2].camera_capture, nullptr);
}

// Previewing the camera a channel records is refused and the preview
// closes at once; the search dialog chooses the row again.
TEST_F(SearchDialogs, PreviewOfARecordingCameraIsRefused) {
  start_remote_access();
  configure(0, pc_camera(kFirst, 1));
  ASSERT_EQ(start_channel(0), 0);
  SearchDlg search;
  int chosen_after = -1;
  run_modal(search, {[&](HWND dialog) {
                       choose_row(dialog, 0);
                       click(dialog, IDC_SEARCH_PREVIEW);
                     },
                     [&](HWND dialog) {
                       chosen_after = selected_row(dialog);
                       click(dialog, IDC_SEARCH_CANCEL);
                     }});
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       box("预览摄像头失败", "摄像头正在采集数据录像，在摄像头列表中删除后方可预览！")}));
  EXPECT_EQ(chosen_after, 0);
  EXPECT_NE(channel_runtime_table[0].camera_capture, nullptr) << "the recording goes on";
}

// A camera no channel runs shows in the preview until the user goes back;
// then it is let go, so that it can be added and recorded at once.
TEST_F(SearchDialogs, PreviewShowsACameraNoChannelRunsAndLetsItGo) {
  start_remote_access();
  configure(0, pc_camera(kFirst, 1));
  SearchDlg search;
  bool previewing = false, preview_open = false;
  std::string area;
  run_modal(search, {[&](HWND dialog) { click(dialog, IDC_SEARCH_PREVIEW); },
                     [&](HWND) {
                       HWND preview = find_dialog("预览");
                       preview_open = preview != nullptr;
                       previewing = camera_preview.capture != nullptr && camera_preview.display != nullptr;
                       if (!preview) return;
                       area = text_of(preview, IDC_PREVIEW_AREA);
                       ::SendMessageA(preview, WM_COMMAND, IDCANCEL, 0);
                     },
                     [&](HWND dialog) {
                       EXPECT_EQ(camera_preview.capture, nullptr) << "the preview stops when it closes";
                       EXPECT_EQ(camera_preview.display, nullptr);
                       EXPECT_EQ(selected_row(dialog), 1);
                       EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDC_SEARCH_LIST));
                       click(dialog, IDC_SEARCH_ADD);
                     }});
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(preview_open);
  EXPECT_TRUE(previewing) << "the second camera is captured for the preview";
  EXPECT_EQ(area, "视频预览区");
  EXPECT_NE(channel_runtime_table[1].camera_capture, nullptr) << "the camera was let go and now records";
}

}  // namespace
