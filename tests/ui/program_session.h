// The program's own objects set up in-process as its start does it
// (virtual cameras and sound, resources, skin, message boxes recorded
// instead of shown), and the frame run with a test's steps in its loop.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "platform/gui/message_loop.h"
#include "platform/media/virtual_devices.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "store/record_quota.h"
#include "ui/app_resources.h"
#include "ui/background.h"
#include "ui/main_dlg.h"

namespace test_support {

constexpr const char* kFirstCamera = "Test Camera";
constexpr const char* kSecondCamera = "Second Camera";
// One camera plugged in.
constexpr const char* kOneCamera = "Test Camera=testsrc2=size=640x480:rate=15,format=yuyv422";
// Two cameras plugged in, with pictures of their own.
constexpr const char* kTwoCameras =
    "Test Camera=testsrc2=size=640x480:rate=15,format=yuyv422;"
    "Second Camera=testsrc=size=640x480:rate=15,format=yuyv422";

inline bool has_recording(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return false;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) return false;
    if (it->path().extension() == ".mda" && fs::file_size(it->path(), ec) > 0) return true;
  }
  return false;
}

// The visible top-level window with this caption.
inline HWND find_dialog(const char* caption) {
  struct Search { const char* caption; HWND found; } search{caption, nullptr};
  ::EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        char text[64] = {};
        ::GetWindowTextA(hwnd, text, sizeof text);
        if (::IsWindowVisible(hwnd) && std::string(text) == s->caption) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The visible top-level window that has a control with this id: the
// dialog a test waits for, whatever its caption.
inline HWND find_dialog_with_control(int control_id) {
  struct Search { int id; HWND found; } search{control_id, nullptr};
  ::EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (::IsWindowVisible(hwnd) && ::GetDlgItem(hwnd, s->id)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A point on the first camera's row of the main list, on the screen.
inline POINT camera_row_on_screen(MainDlg& main) {
  RECT row;
  main.camera_list.GetItemRect(0, &row, LVIR_BOUNDS);
  POINT pt{row.left + 60, (row.top + row.bottom) / 2};
  ::ClientToScreen(main.camera_list.m_hWnd, &pt);
  return pt;
}

class ProgramSession {
 public:
  void start(const char* cameras) {
    setenv("TARNWICK_VIRTUAL_CAMERAS", cameras, 1);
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

  // The program's own skin, found where the program finds it.
  bool load_skin() {
    char skin[1024];
    std::snprintf(skin, sizeof skin, "%s\\Skin\\Default\\config.ini", program_folder);
    return CSkinManager::instance().LoadSkin(skin);
  }

  // What the program leaves to the end of the process.
  void stop() {
    platform::set_idle_handler(nullptr);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      stop_channel(ch);
      camera_table[ch] = CameraRecord{};
      stall_flags[ch].store(0);
    }
    stop_record_quota_thread();
    tarnwick_stopserver();
    platform::set_message_box_handler(nullptr);
    sysconf_reset_cache_for_test();
    platform::reset_virtual_camera_controls();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
  }

  // Runs the frame as the program's main window; `step` runs whenever the
  // loop is idle once the main dialog showed (also while it hides in the
  // tray), also inside the dialogs and menus it opens, and returns true
  // when the test is done: the frame is closed then. A frame still open
  // after `limit` fails the test.
  void run_frame(CWinApp& app, std::function<bool(MainDlg&)> step, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    CBackground frame;
    bool done = false, shown = false;
    platform::set_idle_handler([&]() {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the frame's steps did not end in time";
        HWND frame_window = frame.m_hWnd;
        platform::set_idle_handler(nullptr);  // this function, with all it holds, goes
        ::DestroyWindow(frame_window);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      auto* main = static_cast<MainDlg*>(frame.foreground);
      if (done || !main || !main->GetSafeHwnd()) return true;
      shown = shown || main->IsWindowVisible();
      if (!shown) return true;
      if (step(*main)) {
        done = true;
        main->PostMessage(WM_COMMAND, IDCANCEL, 0);
      }
      return true;
    });
    run_modal(app, frame);
  }

  // Runs `frame` as the program's main window until it ends, with whatever
  // idle handler the test has set, and clears what its end leaves behind.
  static void run_modal(CWinApp& app, CBackground& frame) {
    app.m_pMainWnd = &frame;
    frame.DoModal();
    app.m_pMainWnd = nullptr;
    platform::set_idle_handler(nullptr);
    // The end of the main window asks the thread to quit, which would end
    // the next frame before it starts.
    MSG left;
    while (::PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // The message boxes shown, as "caption|text", and what each is answered.
  std::vector<std::string> boxes;
  int answer = IDOK;
};

}  // namespace test_support
