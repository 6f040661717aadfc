// The desktop program's own objects, headless: the frame with the main
// dialog starts the camera machinery, lists the camera, and every way out
// stops the channels.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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
#include "platform/base/message_box.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/tray_icon.h"
#include "platform/media/virtual_devices.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/support/framework_input.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/program_session.h"
#include "ui/background.h"
#include "ui/login_check.h"
#include "ui/main_dlg.h"
#include "ui/resource_ids.h"

using namespace testing_support;
using test_support::click_at;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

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
    session.start(test_support::kOneCamera);
    channel_test_support::number_cameras();
    ASSERT_TRUE(session.load_skin());
    session.answer = IDYES;
  }
  void TearDown() override { session.stop(); }

  // Runs the frame's modal loop; `step` is called whenever the loop is idle
  // and returns true once it has finished its work. The loop gives up after
  // a generous limit so that a fault fails the test instead of hanging it.
  void run_frame(CBackground& frame, std::function<void(MainDlg&)> step) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    bool shown = false;
    platform::set_idle_handler([&]() {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the frame did not end in time";
        platform::set_idle_handler(nullptr);
        ::DestroyWindow(frame.m_hWnd);
        return true;
      }
      auto* dlg = static_cast<MainDlg*>(frame.foreground);
      // Once shown, the step goes on also while the windows are hidden.
      if (dlg && dlg->GetSafeHwnd() && (shown || dlg->IsWindowVisible())) {
        shown = true;
        step(*dlg);
      }
      std::this_thread::sleep_for(10ms);
      return true;
    });
    test_support::ProgramSession::run_modal(test_app, frame);
    EXPECT_TRUE(shown) << "the main window never showed";
  }

  TempHome home;
  TempDir runtime;
  test_support::ProgramSession session;
};

TEST_F(App, StartsTheCameraListsItAndTheTrayExitStopsTheChannels) {
  ASSERT_EQ(sysconf_set_password("mine-456"), 0);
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
          if (test_support::has_recording(root)) state = kOpenMenu;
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
  EXPECT_TRUE(test_support::has_recording(root));
  // The tray exit stopped the channel and took the icon away.
  EXPECT_EQ(channel_runtime_table[0].camera_capture, nullptr);
  platform::TrayIcon icon;
  EXPECT_FALSE(platform::find_tray_icon(dialog, IDR_MAINFRAME, &icon));
  for (const auto& b : session.boxes) EXPECT_EQ(b.find("修复"), std::string::npos) << b;
  char password[32] = {};
  sysconf_get_password(password);
  EXPECT_STREQ(password, "mine-456") << "setting up the first camera keeps the remote-access password";
}

TEST_F(App, AnUnpluggedCameraLeadsToTheRepairQuestionAndKeepsItsFile) {
  CameraRecord rec{};
  rec.type = kCameraPc;
  std::snprintf(rec.name, sizeof rec.name, "%s", "Renamed Camera");
  rec.source.pc.device_number = 1;
  camera_record_defaults(&rec);
  ASSERT_EQ(camera_record_save(0, &rec), 0);
  platform::set_virtual_camera_present("Test Camera", false);
  session.answer = IDNO;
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
  ASSERT_EQ(session.boxes.size(), 1u);
  EXPECT_EQ(session.boxes[0], "修复|摄像头设备有变化，需要修复！\nRenamed Camera");
  // No answers No: the stored camera stays as the user set it up.
  CameraRecord stored{};
  EXPECT_EQ(camera_record_load(0, &stored), 0);
  EXPECT_STREQ(stored.name, "Renamed Camera");
}

// Closing the program while the repair question is open ends it as it is:
// a late Yes neither rebuilds the cameras nor starts a channel that nothing
// would stop.
TEST_F(App, ClosingDuringTheRepairQuestionStartsNothingAndKeepsTheCameras) {
  CameraRecord rec{};
  rec.type = kCameraPc;
  std::snprintf(rec.name, sizeof rec.name, "%s", "Gone Camera");
  rec.source.pc.device_number = 2;  // only one camera is plugged in
  camera_record_defaults(&rec);
  ASSERT_EQ(camera_record_save(0, &rec), 0);
  CBackground frame;
  platform::set_message_box_handler([&](const char* text, const char* caption, unsigned) {
    session.boxes.push_back(std::string(caption) + "|" + text);
    ::SendMessageA(frame.m_hWnd, WM_CLOSE, 0, 0);
    return IDYES;
  });
  test_support::ProgramSession::run_modal(test_app, frame);
  ASSERT_EQ(session.boxes, std::vector<std::string>{"修复|摄像头设备有变化，需要修复！\nGone Camera"});
  EXPECT_EQ(channel_runtime_table[0].camera_capture, nullptr);
  CameraRecord stored{};
  ASSERT_EQ(camera_record_load(0, &stored), 0);
  EXPECT_STREQ(stored.name, "Gone Camera");
}

// The first of two cameras set up is unplugged: the second records at
// once, the repair question names the missing camera with "否" as its
// default, and once the missing camera is plugged in the watchdog starts
// its channel at its next pass (every 5 s), and it records.
TEST_F(App, AMissingCameraStopsNoOtherAndStartsByItselfWhenPluggedIn) {
  setenv("TARNWICK_VIRTUAL_CAMERAS", test_support::kTwoCameras, 1);
  for (int ch : {0, 1}) {
    const char* name = ch == 0 ? test_support::kFirstCamera : test_support::kSecondCamera;
    CameraRecord rec{};
    rec.type = kCameraPc;
    std::snprintf(rec.name, sizeof rec.name, "%s", name);
    rec.source.pc.device_number = channel_test_support::listed_number(name);
    ASSERT_EQ(rec.source.pc.device_number, ch + 1);
    camera_record_defaults(&rec);
    ASSERT_EQ(camera_record_save(ch, &rec), 0);
  }
  platform::set_virtual_camera_present(test_support::kFirstCamera, false);
  std::vector<std::string> asked;
  unsigned asked_type = 0;
  platform::set_message_box_handler([&](const char* text, const char* caption, unsigned type) {
    asked.push_back(std::string(caption) + "|" + text);
    asked_type = type;
    return IDNO;
  });
  char root[512] = {};
  sysconf_get_root(root);
  const std::string record = std::string(root) + "/record/";
  enum { kWaitSecond, kPlugIn, kWaitFirst, kDone } state = kWaitSecond;
  bool first_ran_early = false;
  {
    CBackground frame;
    run_frame(frame, [&](MainDlg& dlg) {
      switch (state) {
        case kWaitSecond:
          first_ran_early |= channel_runtime_table[0].camera_capture != nullptr;
          if (test_support::has_recording(record + "chl1")) state = kPlugIn;
          break;
        case kPlugIn:
          platform::set_virtual_camera_present(test_support::kFirstCamera, true);
          state = kWaitFirst;
          break;
        case kWaitFirst:
          if (test_support::has_recording(record + "chl0")) {
            state = kDone;
            dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
          }
          break;
        case kDone:
          break;
      }
    });
  }
  ASSERT_EQ(state, kDone) << "channel 0 never recorded";
  EXPECT_FALSE(first_ran_early);
  ASSERT_EQ(asked, (std::vector<std::string>{"修复|摄像头设备有变化，需要修复！\nTest Camera"}));
  EXPECT_EQ(asked_type & 0xF, unsigned(MB_YESNO));
  EXPECT_EQ(asked_type & MB_DEFMASK, unsigned(MB_DEFBUTTON2)) << "\"否\" is the default";
  CameraRecord stored{};
  EXPECT_EQ(camera_record_load(0, &stored), 0) << "\"否\" keeps the cameras set up";
  EXPECT_EQ(camera_record_load(1, &stored), 0);
}

// What the user set up survives a start: a PC camera is known by its device
// number, so its own name does not matter; an ONVIF camera is not a PC
// camera and stays; the remote-access password stays the user's.
TEST_F(App, AStartKeepsARenamedCameraAnOnvifCameraAndThePassword) {
  ASSERT_EQ(sysconf_set_password("mine-123"), 0);
  CameraRecord pc{};
  pc.type = kCameraPc;
  std::snprintf(pc.name, sizeof pc.name, "%s", "Front door");
  pc.source.pc.device_number = 1;
  camera_record_defaults(&pc);
  ASSERT_EQ(camera_record_save(0, &pc), 0);
  CameraRecord onvif{};
  onvif.type = kCameraOnvif;
  std::snprintf(onvif.name, sizeof onvif.name, "%s", "Garden");
  std::snprintf(onvif.source.onvif.ip, sizeof onvif.source.onvif.ip, "%s", "192.0.2.7");
  onvif.source.onvif.port = 80;
  camera_record_defaults(&onvif);
  ASSERT_EQ(camera_record_save(1, &onvif), 0);
  std::vector<std::string> rows;
  bool capturing = false;
  {
    CBackground frame;
    bool closing = false;
    run_frame(frame, [&](MainDlg& dlg) {
      if (closing) return;
      closing = true;
      for (int i = 0; i < dlg.camera_list.GetItemCount(); ++i)
        rows.push_back(std::string(dlg.camera_list.GetItemText(i, 0)));
      capturing = channel_runtime_table[0].camera_capture != nullptr;
      dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
  }
  EXPECT_TRUE(session.boxes.empty()) << session.boxes.front();
  EXPECT_TRUE(capturing) << "channel 0 runs its camera, found by device number";
  EXPECT_EQ(rows, (std::vector<std::string>{"          Front door", "Garden"}));
  CameraRecord stored{};
  ASSERT_EQ(camera_record_load(0, &stored), 0);
  EXPECT_STREQ(stored.name, "Front door");
  ASSERT_EQ(camera_record_load(1, &stored), 0);
  EXPECT_EQ(stored.type, kCameraOnvif);
  EXPECT_STREQ(stored.name, "Garden");
  char password[32] = {};
  sysconf_get_password(password);
  EXPECT_STREQ(password, "mine-123");
}

// Every way out stops the channels and takes the tray icon away before the
// frame goes; the exit button, the system menu's close and Esc or Enter in
// the background ask first, and No keeps the program running.
TEST_F(App, EveryWayOutStopsTheChannelsAndRemovesTheTrayIcon) {
  struct Way {
    const char* name;
    std::function<void(MainDlg&, CWnd& back)> leave;
    int answer;
    const char* question;  // null: none asked
    bool ends;
  };
  const char* exit_question = "程序退出|确定要退出吗？退出后摄像头关闭，录像停止！";
  std::vector<Way> ways = {
      {"exit button", [](MainDlg& d, CWnd&) { d.PostMessage(WM_COMMAND, IDC_APP_CLOSE, 0); }, IDYES,
       exit_question, true},
      {"exit button, No", [](MainDlg& d, CWnd&) { d.PostMessage(WM_COMMAND, IDC_APP_CLOSE, 0); }, IDNO,
       exit_question, false},
      {"system menu close", [](MainDlg& d, CWnd&) { d.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, IDYES,
       exit_question, true},
      {"taskbar close", [](MainDlg&, CWnd& b) { b.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, IDYES, nullptr,
       true},
      // Esc and Enter in the background ask as the exit button does.
      {"Esc in the background", [](MainDlg&, CWnd& b) { b.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0); }, IDYES,
       exit_question, true},
      {"Enter in the background, No", [](MainDlg&, CWnd& b) { b.PostMessage(WM_KEYDOWN, VK_RETURN, 0); }, IDNO,
       exit_question, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    session.boxes.clear();
    session.answer = way.answer;
    bool left = false, ran_before = false, runs_after = false;
    HWND dialog = nullptr;
    int idle_after = 0;
    {
      CBackground frame;
      run_frame(frame, [&](MainDlg& dlg) {
        dialog = dlg.m_hWnd;
        if (!left) {
          // Leave once the camera runs.
          if (channel_runtime_table[0].camera_capture == nullptr) return;
          ran_before = left = true;
          way.leave(dlg, frame);
        } else if (++idle_after == 20) {
          // Still here: the way out was declined.
          runs_after = channel_runtime_table[0].camera_capture != nullptr;
          dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
        }
      });
    }
    EXPECT_TRUE(ran_before);
    EXPECT_EQ(runs_after, !way.ends);
    EXPECT_EQ(idle_after < 20, way.ends);
    if (way.question) {
      ASSERT_FALSE(session.boxes.empty());
      EXPECT_EQ(session.boxes.front(), way.question);
    } else {
      EXPECT_TRUE(session.boxes.empty());
    }
    EXPECT_EQ(channel_runtime_table[0].camera_capture, nullptr);
    EXPECT_EQ(channel_runtime_table[0].recorder, nullptr);
    platform::TrayIcon icon;
    EXPECT_FALSE(platform::find_tray_icon(dialog, IDR_MAINFRAME, &icon));
    TearDown();
    SetUp();
  }
}

// The device registers with the rendezvous server the setting names, at the
// port the program gives the library.
TEST_F(App, RegistersWithTheRendezvousServerOfTheSetting) {
  int server = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(server, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(6000);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(server);
    GTEST_SKIP() << "UDP port 6000 on loopback is taken";
  }
  setenv("TARNWICK_RENDEZVOUS_HOST", "127.0.0.1", 1);
  bool heard = false;
  {
    CBackground frame;
    auto give_up = std::chrono::steady_clock::now() + 10s;
    bool closing = false;
    run_frame(frame, [&](MainDlg& dlg) {
      if (closing) return;
      char datagram[2048];
      heard = recv(server, datagram, sizeof datagram, 0) > 0;
      if (heard || std::chrono::steady_clock::now() > give_up) {
        closing = true;
        dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
      }
    });
  }
  close(server);
  EXPECT_TRUE(heard) << "nothing reached the rendezvous server named by TARNWICK_RENDEZVOUS_HOST";
}

// The "−" button hides both windows; the tray icon's left click and the
// message of a second start bring both back; the tray answers only for its
// own icon.
TEST_F(App, HiddenWindowsComeBackThroughTheTrayAndASecondStart) {
  std::vector<std::string> seen;
  auto both = [](MainDlg& dlg, CWnd& back) {
    return std::string(back.IsWindowVisible() ? "back" : "-") + "+" + (dlg.IsWindowVisible() ? "front" : "-");
  };
  LRESULT foreign_icon = 0;
  {
    CBackground frame;
    int step = 0;
    run_frame(frame, [&](MainDlg& dlg) {
      switch (step++) {
        case 0: dlg.SendMessage(WM_COMMAND, IDC_APP_MIN, 0); break;
        case 1:
          seen.push_back(both(dlg, frame));
          EXPECT_TRUE(platform::tray_icon_event(dlg.m_hWnd, IDR_MAINFRAME, WM_LBUTTONDOWN, POINT{5, 5}));
          break;
        case 2:
          seen.push_back(both(dlg, frame));
          dlg.SendMessage(WM_COMMAND, IDC_APP_MIN, 0);
          ::SendMessageA(HWND_BROADCAST, WM_ACTIVATE_RUNNING_INSTANCE, 0, 0);
          break;
        case 3:
          seen.push_back(both(dlg, frame));
          foreign_icon = dlg.SendMessage(WM_TRAY_NOTIFY, IDR_MAINFRAME + 1, WM_LBUTTONDOWN);
          dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
          break;
        default: break;
      }
    });
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"-+-", "back+front", "back+front"}));
  EXPECT_EQ(foreign_icon, 1);
}

// A display with no tray: the icon would never show.
struct NoTray : platform::TrayListener {
  bool host_present() override { return false; }
};

// With no tray to bring hidden windows back, "−" and the system menu's
// minimize send the whole frame to the taskbar instead of hiding it; the
// taskbar's restore brings both halves back. With a tray they hide as
// before.
TEST_F(App, WithoutATrayTheFrameMinimizesToTheTaskbarInsteadOfHiding) {
  auto state = [](CWnd& w) {
    return std::string(!w.IsWindowVisible() ? "hidden" : w.IsIconic() ? "iconic" : "shown");
  };
  std::vector<std::string> seen;
  NoTray no_tray;
  {
    CBackground frame;
    int step = 0;
    run_frame(frame, [&](MainDlg& dlg) {
      auto both = [&] { seen.push_back(state(frame) + "+" + state(dlg)); };
      switch (step++) {
        case 0:
          platform::set_tray_listener(&no_tray);
          dlg.SendMessage(WM_COMMAND, IDC_APP_MIN, 0);
          break;
        case 1:
          both();
          // What the display does when the user clicks the taskbar entry.
          frame.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
          dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
          break;
        case 2:
          both();
          dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
          break;
        case 3:
          both();
          platform::set_tray_listener(nullptr);
          frame.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
          dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
          dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
          break;
        case 4:
          both();
          dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
          break;
        default: break;
      }
    });
  }
  platform::set_tray_listener(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"iconic+iconic", "shown+shown", "iconic+iconic", "shown+hidden"}));
}

POINT list_point(MainDlg& dlg, int x, int y) {
  POINT pt{x, y};
  ::ClientToScreen(dlg.camera_list.m_hWnd, &pt);
  return pt;
}

RECT rect_in_list(MainDlg& dlg, CWnd& button) {
  RECT rc;
  button.GetWindowRect(&rc);
  ::MapWindowPoints(nullptr, dlg.camera_list.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// A press on a camera row puts the three row buttons on that row; a press
// on a shown button runs its action and goes no further; Esc and Return do
// not close the dialog; a press on the empty list hides the buttons again.
TEST_F(App, AClickOnACameraRowShowsItsThreeButtons) {
  session.answer = IDNO;  // the delete question is answered No
  enum { kClickRow, kCheckButtons, kPressDelete, kPressKeys, kClickEmpty, kCheckHidden, kDone } state = kClickRow;
  RECT row{};
  RECT config{}, exporter{}, remover{};
  bool shown_after_click = false, hidden_after_empty_click = false, alive_after_keys = false;
  size_t boxes_before_delete = 0;
  int rows_after_delete_no = -1;
  {
    CBackground frame;
    run_frame(frame, [&](MainDlg& dlg) {
      switch (state) {
        case kClickRow:
          if (dlg.camera_list.GetItemCount() < 1) break;
          dlg.camera_list.GetItemRect(0, &row, LVIR_BOUNDS);
          EXPECT_FALSE(dlg.config_button.IsWindowVisible()) << "no row chosen yet";
          click_at(list_point(dlg, row.left + 60, (row.top + row.bottom) / 2));
          state = kCheckButtons;
          break;
        case kCheckButtons:
          shown_after_click = dlg.config_button.IsWindowVisible() && dlg.export_button.IsWindowVisible() &&
                              dlg.delete_button.IsWindowVisible();
          config = rect_in_list(dlg, dlg.config_button);
          exporter = rect_in_list(dlg, dlg.export_button);
          remover = rect_in_list(dlg, dlg.delete_button);
          EXPECT_EQ(dlg.selected_row, 0);
          {
            RECT client;
            dlg.camera_list.GetClientRect(&client);
            SCROLLINFO across{};
            across.cbSize = sizeof across;
            dlg.camera_list.GetScrollInfo(SB_HORZ, &across);
            EXPECT_EQ(dlg.camera_list.GetColumnWidth(0), client.right) << "the one column spans the list";
            EXPECT_FALSE(dlg.camera_list.GetStyle() & WS_HSCROLL) << "no horizontal scroll bar with one camera";
            EXPECT_GE(int(across.nPage), across.nMax + 1);
          }
          state = kPressDelete;
          break;
        case kPressDelete:
          boxes_before_delete = session.boxes.size();
          click_at(list_point(dlg, (remover.left + remover.right) / 2, (remover.top + remover.bottom) / 2));
          state = kPressKeys;
          break;
        case kPressKeys:
          rows_after_delete_no = dlg.camera_list.GetItemCount();
          dlg.SetFocus();
          for (UINT vk : {UINT(VK_ESCAPE), UINT(VK_RETURN)}) {
            platform::inject_key(vk, true);
            platform::inject_key(vk, false);
          }
          state = kClickEmpty;
          break;
        case kClickEmpty: {
          alive_after_keys = dlg.IsWindowVisible() != FALSE;
          RECT client;
          dlg.camera_list.GetClientRect(&client);
          click_at(list_point(dlg, 30, client.bottom - 5));
          state = kCheckHidden;
          break;
        }
        case kCheckHidden:
          hidden_after_empty_click = !dlg.config_button.IsWindowVisible() &&
                                     !dlg.export_button.IsWindowVisible() && !dlg.delete_button.IsWindowVisible();
          state = kDone;
          dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
          break;
        case kDone:
          break;
      }
    });
  }
  ASSERT_EQ(state, kDone);
  EXPECT_EQ(row.bottom - row.top, 40) << "the skinned list's rows";
  EXPECT_TRUE(shown_after_click);
  struct Expected { const char* name; RECT got; int dx, w; } cases[] = {
      {"settings", config, 355, 58}, {"export", exporter, 425, 69}, {"delete", remover, 505, 58}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.left, row.left + c.dx) << c.name;
    EXPECT_EQ(c.got.top, row.top + 6) << c.name;
    EXPECT_EQ(c.got.right - c.got.left, c.w) << c.name;
    EXPECT_EQ(c.got.bottom - c.got.top, 30) << c.name;
  }
  ASSERT_EQ(session.boxes.size(), boxes_before_delete + 1) << "the delete button asks once";
  EXPECT_EQ(session.boxes.back(), "删除|是否删除选中的摄像头？");
  EXPECT_EQ(rows_after_delete_no, 1) << "No keeps the camera";
  EXPECT_TRUE(alive_after_keys) << "Esc or Return closed the main dialog";
  EXPECT_TRUE(hidden_after_empty_click);
  CameraRecord stored{};
  EXPECT_EQ(camera_record_load(0, &stored), 0);
}

TEST(LoginCheck, AcceptsOnlyTheStoredPassword) {
  TempHome home;
  sysconf_reset_cache_for_test();
  ASSERT_EQ(sysconf_set_password("s3cret"), 0);
  EXPECT_EQ(check_login_password("s3cret"), 0);
  for (const char* wrong : {"", "s3cre", "s3cret!", "S3CRET", "s3cret0123456789012345678901234567890"})
    EXPECT_EQ(check_login_password(wrong), -1) << wrong;
  EXPECT_EQ(check_login_password(nullptr), -1);
  ASSERT_EQ(sysconf_set_password(""), 0);
  EXPECT_EQ(check_login_password(""), -1) << "an empty stored password lets nobody in";
  sysconf_reset_cache_for_test();
}

// The real program, started with its error output going to `log`.
pid_t spawn_program(const std::string& log) {
  std::string program = std::string(TARNWICK_PROGRAM_FOLDER) + "/Tarnwick";
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// Whether `pid` ends by itself within 10 s (it is killed otherwise).
bool ends_by_itself(pid_t pid) {
  int status = -1;
  pid_t ended = 0;
  for (int i = 0; i < 200 && ended == 0; ++i) {
    std::this_thread::sleep_for(50ms);
    ended = waitpid(pid, &status, WNOHANG);
  }
  if (ended == pid) return WIFEXITED(status);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// Whether the program of `home` has made its configuration (it does so once
// it holds its locks), polled for up to 15 s.
bool configuration_made(const std::string& home) {
  for (int i = 0; i < 300; ++i) {
    if (fs::exists(home + "/Documents/Tarnwick/sys.conf") || fs::exists(home + "/Tarnwick/sys.conf")) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string text_of_file(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The real program, three more times beside a first one: a second start in
// the same session, or with the same configuration from another session,
// ends at once, says which lock stopped it and leaves the first running; one
// with a configuration and a session of its own runs beside it.
TEST(Program, ASecondInstanceEndsAndLeavesTheFirstRunning) {
  TempHome home;
  TempDir runtime, logs;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  unsetenv("DISPLAY");
  setenv("TARNWICK_VIRTUAL_CAMERAS", "", 1);
  pid_t first = spawn_program(logs.path() + "/first.log");
  ASSERT_NE(first, 0);
  ASSERT_TRUE(configuration_made(home.path()));
  std::this_thread::sleep_for(500ms);

  EXPECT_TRUE(ends_by_itself(spawn_program(logs.path() + "/same_session.log")))
      << "the second instance did not end";
  EXPECT_NE(text_of_file(logs.path() + "/same_session.log")
                .find("already runs in this session (one instance per runtime folder: " + runtime.path() + "/tarnwick)"),
            std::string::npos)
      << text_of_file(logs.path() + "/same_session.log");
  int status = -1;
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first instance ended";

  // Another runtime folder (another session) with the same configuration:
  // the configuration folder's lock still keeps it to one instance.
  TempDir other_runtime;
  setenv("XDG_RUNTIME_DIR", other_runtime.path().c_str(), 1);
  EXPECT_TRUE(ends_by_itself(spawn_program(logs.path() + "/same_configuration.log")))
      << "an instance of another runtime folder shares the configuration";
  EXPECT_NE(text_of_file(logs.path() + "/same_configuration.log").find("already runs with the configuration folder "),
            std::string::npos)
      << text_of_file(logs.path() + "/same_configuration.log");
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first instance ended";

  // A throw-away configuration in a session of its own runs beside it.
  TempDir other_home;
  setenv("HOME", other_home.path().c_str(), 1);
  pid_t beside = spawn_program(logs.path() + "/beside.log");
  ASSERT_NE(beside, 0);
  EXPECT_TRUE(configuration_made(other_home.path())) << text_of_file(logs.path() + "/beside.log");
  EXPECT_EQ(waitpid(beside, &status, WNOHANG), 0) << text_of_file(logs.path() + "/beside.log");
  EXPECT_EQ(text_of_file(logs.path() + "/beside.log").find("already runs"), std::string::npos);
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first instance ended";
  kill(beside, SIGKILL);
  waitpid(beside, &status, 0);
  kill(first, SIGKILL);
  waitpid(first, &status, 0);
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TARNWICK_VIRTUAL_CAMERAS");
}

}  // namespace
