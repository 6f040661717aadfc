// Every dialog of the program as a user sees it on an X server: each is
// opened for real, photographed from the server and kept as a PNG file
// ("dialog_look_<name>.png" in the test's folder) for review. For each:
// every label, button and box caption fits its control at the dialog's
// size (nothing cut), and nothing of the old desktop look shows (the grey
// 3-D face, the dark-blue caption); the pixels of the caption band are the
// style's. The main window's list is shown with more cameras than rows, so
// its flat scroll bar is photographed too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/channel_lifecycle.h"
#include "platform/base/text_codec.h"
#include "platform/gui/commctrl.h"
#include "platform/gui/folder_browser.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_box_window.h"
#include "platform/gui/presenter.h"
#include "platform/gui/visual_style.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afx_file_dialog.h"
#include "store/config_files.h"
#include "tests/support/known_machine.h"
#include "ui/add_ipc_dlg.h"
#include "ui/cam_export_dlg.h"
#include "ui/config_cam_dlg.h"
#include "ui/resource_ids.h"
#include "ui/search_dlg.h"
#include "ui/set_password_dlg.h"
#include "ui/sys_info_dlg.h"
#include "ui/sys_set_dlg.h"
#include "tests/ui/program_on_xvfb.h"

using namespace std::chrono_literals;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

constexpr COLORREF kClassicFace = RGB(212, 208, 200);
constexpr COLORREF kClassicCaption = RGB(10, 36, 106);
constexpr int kChannel = 0;

std::string text_of(HWND hwnd) {
  char text[512] = {};
  ::GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string class_of(HWND hwnd) {
  char name[64] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// Every descendant window of `top` (pages of a sheet included).
void descendants(HWND top, std::vector<HWND>* out) {
  for (HWND c = ::GetWindow(top, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    out->push_back(c);
    descendants(c, out);
  }
}

// The room a control gives its text, across and down, or false for a
// control whose text is not a label (edits, lists...).
bool label_room(HWND control, SIZE* room, UINT* format) {
  std::string cls = class_of(control);
  RECT rc;
  ::GetClientRect(control, &rc);
  DWORD style = DWORD(::GetWindowLongA(control, GWL_STYLE));
  int w = rc.right, h = rc.bottom;
  if (cls == WC_BUTTONA) {
    UINT type = style & BS_TYPEMASK;
    if (type == BS_OWNERDRAW) return false;
    bool multi = style & BS_MULTILINE;
    *format = multi ? DT_WORDBREAK : DT_SINGLELINE;
    if (type == BS_GROUPBOX) w -= 16;
    else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) w -= 4;
    else w -= platform::gui::visual_style().check_size + 4;
    *room = SIZE{w, h};
    return true;
  }
  if (cls == "Static") {
    UINT type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP)
      return false;
    bool single = type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (style & SS_CENTERIMAGE);
    *format = (single ? DT_SINGLELINE : DT_WORDBREAK) | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    *room = SIZE{w, h};
    return true;
  }
  return false;
}

// Whether `text` drawn as its control draws it (font, format, width) puts
// ink below `height`: a line box taller than the control is harmless as
// long as its glyphs stay inside.
bool ink_below(HFONT font, const std::string& text, UINT format, int width, int line_bottom, int height) {
  HDC mem = ::CreateCompatibleDC(nullptr);
  HBITMAP bitmap = ::CreateBitmap(width, line_bottom, 1, 32, nullptr);
  HGDIOBJ old_bitmap = ::SelectObject(mem, bitmap);
  HGDIOBJ old_font = ::SelectObject(mem, font);
  RECT all{0, 0, width, line_bottom};
  ::FillRect(mem, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::SetTextColor(mem, RGB(0, 0, 0));
  ::SetBkMode(mem, TRANSPARENT);
  ::DrawTextA(mem, text.c_str(), int(text.size()), &all, format);
  bool ink = false;
  for (int y = height; y < line_bottom && !ink; ++y)
    for (int x = 0; x < width && !ink; ++x) ink = ::GetPixel(mem, x, y) != RGB(255, 255, 255);
  ::SelectObject(mem, old_font);
  ::SelectObject(mem, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(mem);
  return ink;
}

// The labels of `dialog` whose text needs more room than their control
// gives (wider than it, or with glyphs below its bottom), each as
// "id "text": needs W x H, has W x H".
std::vector<std::string> labels_that_do_not_fit(HWND dialog) {
  std::vector<HWND> all;
  descendants(dialog, &all);
  std::vector<std::string> out;
  for (HWND c : all) {
    std::string text = text_of(c);
    SIZE room{};
    UINT format = 0;
    if (text.empty() || !label_room(c, &room, &format)) continue;
    auto font = reinterpret_cast<HFONT>(::SendMessageA(c, WM_GETFONT, 0, 0));
    HDC hdc = ::GetDC(c);
    HGDIOBJ old = ::SelectObject(hdc, font);
    RECT need{0, 0, room.cx, 0};
    ::DrawTextA(hdc, text.c_str(), int(text.size()), &need, format | DT_CALCRECT);
    ::SelectObject(hdc, old);
    ::ReleaseDC(c, hdc);
    bool too_wide = need.right > room.cx;
    bool too_tall = need.bottom > room.cy && ink_below(font, text, format, room.cx, need.bottom, room.cy);
    if (too_wide || too_tall) {
      char line[640];
      std::snprintf(line, sizeof line, "%d \"%s\": needs %d x %d, has %d x %d", ::GetDlgCtrlID(c),
                    platform::gbk_to_utf8(text).c_str(),
                    int(need.right), int(need.bottom), int(room.cx), int(room.cy));
      out.push_back(line);
    }
  }
  return out;
}

int count_colour(const platform::WindowImage& image, COLORREF c) {
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.rgb(x, y) == c) ++n;
  return n;
}

class DialogLook : public test_support::ProgramOnXvfb {
 protected:
  void SetUp() override {
    ProgramOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    session.start(test_support::kOneCamera);
  }

  // Photographs the dialog `hwnd` as `name`, keeps the picture and checks
  // its look and its labels.
  void look_at(HWND hwnd, const std::string& name) {
    ASSERT_TRUE(hwnd) << name;
    platform::WindowImage shot = shown(hwnd);
    ASSERT_FALSE(shot.pixels.empty()) << name;
    EXPECT_TRUE(platform::save_png(shot, "dialog_look_" + name + ".png")) << name;
    ++shots;
    EXPECT_EQ(count_colour(shot, kClassicFace), 0) << name << ": the grey 3-D face shows";
    EXPECT_EQ(count_colour(shot, kClassicCaption), 0) << name << ": a dark-blue caption shows";
    const platform::gui::VisualStyle& vs = platform::gui::visual_style();
    if ((::GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
      EXPECT_GT(count_colour(shot, vs.caption) + count_colour(shot, vs.caption_inactive), shot.width * 4)
          << name << ": the light caption band";
    }
    for (const std::string& label : labels_that_do_not_fit(hwnd)) ADD_FAILURE() << name << ": " << label;
  }

  // Runs `open` (which runs a modal loop) and, once the loop is idle with a
  // new active window, `act` on that window; `act` returns true when done
  // with it and then the window is cancelled (through `close`).
  void while_open(const std::function<void()>& open, const std::function<bool(HWND)>& act,
                  const std::function<void(HWND)>& close) {
    bool done = false;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    platform::set_idle_handler([&]() {
      HWND active = ::GetActiveWindow();
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the dialog did not end in time";
        platform::set_idle_handler(nullptr);
        if (active) ::DestroyWindow(active);
        return true;
      }
      if (!done && active && ::IsWindowVisible(active) && act(active)) {
        done = true;
        close(active);
      }
      std::this_thread::sleep_for(5ms);
      return true;
    });
    open();
    platform::set_idle_handler(nullptr);
    EXPECT_TRUE(done);
  }

  // A dialog of the program run modally and photographed once.
  void shoot(CDialog& dlg, const std::string& name) {
    while_open([&] { dlg.DoModal(); },
               [&](HWND active) {
                 if (active != dlg.m_hWnd) return false;
                 look_at(active, name);
                 return true;
               },
               [](HWND active) { ::PostMessageA(active, WM_COMMAND, IDCANCEL, 0); });
  }

  // A network camera in the channel, scheduled by periods, so that every
  // control of the settings pages shows.
  void configure_network_camera() {
    CameraRecord rec{};
    rec.type = kCameraOnvif;
    std::snprintf(rec.name, sizeof rec.name, "%s", "门口摄像头");
    std::snprintf(rec.source.onvif.ip, sizeof rec.source.onvif.ip, "%s", "192.168.1.20");
    rec.source.onvif.port = 8080;
    std::snprintf(rec.source.onvif.user, sizeof rec.source.onvif.user, "%s", "admin");
    camera_record_defaults(&rec);
    rec.record_schedule.mode = 2;
    rec.motion.mode = 2;
    camera_table[kChannel] = rec;
    ASSERT_EQ(camera_record_save(kChannel, &rec), 0);
  }

  test_support::KnownMachine machine;
  int shots = 0;
};

// The dialogs that open with nothing more than their channel: each run and
// photographed once. The preview is shown from its template (its window
// shows the camera's own picture, which is not the layer's to draw).
TEST_F(DialogLook, EachPlainDialog) {
  struct Shot {
    const char* name;
    std::function<std::unique_ptr<CDialog>()> make;
  };
  const Shot shots_to_take[] = {
      {"sys_set", [] { return std::make_unique<SysSetDlg>(); }},
      {"sys_info", [] { return std::make_unique<SysInfoDlg>(); }},
      {"set_password", [] { return std::make_unique<SetPasswordDlg>(); }},
      {"search", [] { return std::make_unique<SearchDlg>(); }},
      {"add_ipc", [] { return std::make_unique<AddIPCDlg>(); }},
      {"preview", [] { return std::make_unique<CDialog>(IDD_CAM_PREVIEW_DIALOG); }},
      {"export", [] {
         auto dlg = std::make_unique<CamExportDlg>();
         dlg->channel = kChannel;
         return std::unique_ptr<CDialog>(std::move(dlg));
       }},
  };
  for (const Shot& s : shots_to_take) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<CDialog> dlg = s.make();
    shoot(*dlg, s.name);
  }
  EXPECT_EQ(shots, int(std::size(shots_to_take)));
}

// The lines under the root: the default standing in for a root that cannot
// be used, and what a change of root means for the recordings.
TEST_F(DialogLook, SystemSettingsRootNotes) {
  SystemConfig c{};
  ASSERT_EQ(sysconf_load(&c), 0);
  // Below a file, so that no one can make it, whoever runs the test.
  const std::string missing = "/dev/null/usb-disk-" + std::string(40, 'x') + "/rec";
  std::memset(c.root, 0, sizeof c.root);
  std::snprintf(c.root, sizeof c.root, "%s", missing.c_str());
  ASSERT_EQ(sysconf_save(&c), 0);
  sysconf_reset_cache_for_test();
  SysSetDlg dlg;
  std::string notes[2];
  while_open([&] { dlg.DoModal(); },
             [&](HWND active) {
               if (active != dlg.m_hWnd) return false;
               notes[0] = text_of(::GetDlgItem(active, IDC_SYSSET_ROOT_NOTE));
               look_at(active, "sys_set_stand_in");
               ::SetDlgItemTextA(active, IDC_SYSSET_ROOT, "/elsewhere");
               notes[1] = text_of(::GetDlgItem(active, IDC_SYSSET_ROOT_NOTE));
               look_at(active, "sys_set_root_changed");
               return true;
             },
             [](HWND active) { ::PostMessageA(active, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_NE(notes[0], "");
  EXPECT_NE(notes[1], "");
  EXPECT_NE(notes[0], notes[1]);
}

// The export's progress note, from its template (the real one runs an
// export at once).
TEST_F(DialogLook, ExportProgress) {
  CDialog dlg(IDD_DOWN_FILE);
  while_open([&] { dlg.DoModal(); },
             [&](HWND active) {
               if (active != dlg.m_hWnd) return false;
               ::SendDlgItemMessageA(active, IDC_EXPORT_PROGRESS, PBM_SETPOS, 40, 0);
               look_at(active, "export_progress");
               return true;
             },
             [](HWND active) { ::PostMessageA(active, WM_COMMAND, IDCANCEL, 0); });
}

// The camera settings: the sheet with each of its four pages in front.
TEST_F(DialogLook, CameraSettingsAndItsPages) {
  configure_network_camera();
  ConfigCamDlg dlg;
  dlg.channel = kChannel;
  int page = 0;
  const char* names[] = {"config_camera", "config_stream", "config_record", "config_motion"};
  while_open([&] { dlg.DoModal(); },
             [&](HWND active) {
               if (active != dlg.m_hWnd || !dlg.sheet.GetSafeHwnd()) return false;
               EXPECT_TRUE(dlg.sheet.SetActivePage(page));
               look_at(active, names[page]);
               return ++page == 4;
             },
             [](HWND active) { ::PostMessageA(active, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(shots, 4);
}

TEST_F(DialogLook, SaveDialog) {
  CFileDialog dlg(FALSE, ".mp4", "export_file_name.mp4", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "MP4 文件 (*.mp4)|*.mp4||");
  while_open([&] { dlg.DoModal(); },
             [&](HWND active) {
               look_at(active, "save");
               return true;
             },
             [](HWND active) { ::PostMessageA(active, WM_COMMAND, IDCANCEL, 0); });
}

TEST_F(DialogLook, FolderBrowser) {
  char name[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.pszDisplayName = name;
  bi.lpszTitle = "请选择存储目录：";
  while_open([&] { ::SHBrowseForFolderA(&bi); },
             [&](HWND active) {
               look_at(active, "folder_browser");
               return true;
             },
             [](HWND active) { ::PostMessageA(active, WM_COMMAND, IDCANCEL, 0); });
}

// A question box as the program asks it, drawn by the layer.
TEST_F(DialogLook, MessageBox) {
  platform::use_drawn_message_boxes();
  while_open([&] { ::MessageBoxA(nullptr, "是否删除选中的摄像头？", "删除", MB_YESNO | MB_ICONQUESTION); },
             [&](HWND active) {
               look_at(active, "message_box");
               return true;
             },
             [](HWND active) { ::PostMessageA(active, WM_COMMAND, IDNO, 0); });
  platform::stop_drawn_message_boxes();
}

// The main window with more cameras than its list has rows: the list's
// scroll bar is the style's thin flat one inside the skinned panel.
TEST_F(DialogLook, MainWindowListScrollBar) {
  ASSERT_TRUE(session.load_skin());
  session.run_frame(test_app, [&](MainDlg& main) {
    if (main.camera_list.GetItemCount() < 6) {
      for (int i = main.camera_list.GetItemCount(); i < 6; ++i) main.camera_list.InsertItem(i, "PCCAM");
      return false;
    }
    platform::WindowImage shot = shown(main.m_hWnd);
    EXPECT_TRUE(platform::save_png(shot, "dialog_look_main_window.png"));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_TRUE(main.camera_list.GetScrollInfo(SB_VERT, &si));
    EXPECT_GT(si.nMax + 1, int(si.nPage)) << "more rows than the list shows";
    EXPECT_EQ(count_colour(shot, kClassicFace), 0) << "no grey 3-D scroll bar";
    return true;
  }, 60s);
}

}  // namespace
