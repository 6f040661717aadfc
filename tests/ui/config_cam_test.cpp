// The camera settings sheet, headless, on a running channel of a virtual
// camera: each page shows what is stored, a save reaches the camera file
// and the live encoder, recorder or detector, only the page in front is
// saved, and the QR code on the parameter page decodes to the device
// identifier.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_capture.h"
#include "capture/channel_callbacks.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/message_box.h"
#include "platform/base/process.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/date_time_picker.h"
#include "platform/gui/edit.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/media/virtual_devices.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/network_adapter.h"
#include "tests/ui/zbar_decode.h"
#include "ui/app_resources.h"
#include "ui/config_cam_dlg.h"
#include "ui/resource_ids.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// Each test binary supplies its own CWinApp-derived object; this one adds nothing and only has to
// exist for the lifetime of the tests.
class TestApp : public CWinApp {};
TestApp test_app;

using Step = std::function<bool(ConfigCamDlg&)>;

// Fixture for the sheet tests. SetUp points the program at virtual devices and captures message
// boxes, configure and configure_running store (and optionally start) a channel, run drives the
// modal sheet through a list of Step callbacks, and TearDown stops every channel so the next test
// starts from empty tables.
class ConfigSheet : public ::testing::Test {
 protected:
  // The channel most tests configure, start and open the sheet on; the QR test also uses channel
  // 12.
  static constexpr int kChannel = 0;

  void SetUp() override {
    // The virtual camera and audio sources must be set before the program folder and the system
    // configuration cache are set up. Otherwise start_channel would find no device named "Test
    // Camera".
    setenv("TARNWICK_VIRTUAL_CAMERAS", "Test Camera=testsrc2=size=640x480:rate=15,format=yuyv422", 1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "sine=frequency=440:sample_rate=8000", 1);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    // Drops whatever an earlier test left cached, so each test reads the configuration of its own
    // temporary home.
    sysconf_reset_cache_for_test();
    register_app_resources();
    // Every message box is answered with IDOK and its text is recorded in boxes. The tests use
    // this both to count refusals and to check their exact wording.
    platform::set_message_box_handler([this](const char* text, const char*, unsigned) {
      boxes.push_back(text);
      return IDOK;
    });
  }

  // The idle handler is cleared first so no step can run while the channels are being stopped.
  void TearDown() override {
    platform::set_idle_handler(nullptr);
    // Stops every channel, not just kChannel, because the QR test also configures channel 12; the
    // table rows are reset to empty records.
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      stop_channel(ch);
      camera_table[ch] = CameraRecord{};
    }
    platform::set_message_box_handler(nullptr);
    sysconf_reset_cache_for_test();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
  }

  // The virtual PC camera in `channel`, stored; `edit` changes the record
  // before it is saved.
  void configure(int channel, const std::function<void(CameraRecord&)>& edit = nullptr) {
    // The record starts zeroed, gets its type, name and device number, and only then receives the
    // defaults, so camera_record_defaults sees a complete PC-camera source. edit runs after the
    // defaults, so it can override any of them.
    CameraRecord rec{};
    rec.type = kCameraPc;
    std::snprintf(rec.name, sizeof rec.name, "%s", "Test Camera");
    rec.source.pc.device_number = 1;
    camera_record_defaults(&rec);
    if (edit) edit(rec);
    // The in-memory table and the stored file are given the same record, so the sheet and
    // camera_record_load agree until something changes one of them.
    camera_table[channel] = rec;
    ASSERT_EQ(camera_record_save(channel, &rec), 0);
  }

  void configure_running(const std::function<void(CameraRecord&)>& edit = nullptr) {
    configure(kChannel, edit);
    // A running channel is needed for the live preview, encoders, recorder and detector that the
    // save tests read back.
    ASSERT_EQ(start_channel(kChannel), 0);
    ASSERT_NE(channel_runtime_table[kChannel].camera_capture, nullptr);
    boxes.clear();  // the refused registration of a library that is not serving
  }

  // Runs the sheet for `channel` modally; the steps run in turn whenever
  // the loop is idle, each until it returns true. Returns the dialog's
  // result.
  INT_PTR run(int channel, std::vector<Step> steps, ConfigCamDlg* reuse = nullptr) {
    // A fresh dialog is used unless the caller passes one to reuse; the QR test reuses one to
    // prove that state does not carry over from one modal run to the next.
    ConfigCamDlg own;
    ConfigCamDlg& dlg = reuse ? *reuse : own;
    dlg.channel = channel;
    size_t next = 0;
    // One deadline for the whole run. If a step never returns true, the sheet is ended with
    // IDABORT and the step index is reported, so the test fails instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    platform::set_idle_handler([&]() {
      // Returning false before the dialog and its sheet exist makes the handler do nothing until
      // DoModal has created both windows.
      if (!dlg.GetSafeHwnd() || !dlg.sheet.GetSafeHwnd()) return false;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the sheet did not end in time at step " << next;
        dlg.EndDialog(IDABORT);
        return true;
      }
      // A step is retried on every idle pass until it returns true, and only then does next move
      // on. Polling steps such as waiting for qr_hover rely on this.
      if (next < steps.size() && steps[next](dlg)) ++next;
      // The short sleep keeps the idle loop from spinning flat out while steps wait for messages
      // to be handled.
      std::this_thread::sleep_for(5ms);
      return true;
    });
    INT_PTR result = dlg.DoModal();
    // The handler captures dlg, next and steps by reference, so it must be removed before this
    // frame returns.
    platform::set_idle_handler(nullptr);
    // If next falls short, the sheet closed, or the deadline ended it, before all the steps had
    // run.
    EXPECT_EQ(next, steps.size()) << "not every step ran";
    return result;
  }

  // Brings a page to the front the way a tab click would. The sheet saves only the page in front,
  // so tests call this before acting on a page.
  static Step front(int page) {
    return [page](ConfigCamDlg& dlg) {
      EXPECT_TRUE(dlg.sheet.SetActivePage(page));
      return true;
    };
  }
  // The button press is posted rather than sent, so it is handled by the modal loop after the
  // current idle step returns.
  static Step press(int id) {
    return [id](ConfigCamDlg& dlg) {
      dlg.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return true;
    };
  }
  // Acts on a page by index without bringing it forward. The page window must already exist, which
  // holds once it has been in front at least once, or for page 0.
  static Step on_page(int page, std::function<void(CWnd&)> act) {
    return [page, act](ConfigCamDlg& dlg) {
      CPropertyPage* p = dlg.sheet.GetPage(page);
      EXPECT_TRUE(p && p->GetSafeHwnd());
      if (p && p->GetSafeHwnd()) act(*p);
      return true;
    };
  }

  // Returns -1 when nothing is selected, as with a stored value that is not among the items.
  static int selection(CWnd& page, int id) { return int(page.SendDlgItemMessage(id, CB_GETCURSEL)); }
  static std::string selected_text(CWnd& page, int id) {
    char text[64] = {};
    int item = selection(page, id);
    // With no selection the buffer stays zeroed, so the result is an empty string.
    if (item >= 0) page.SendDlgItemMessage(id, CB_GETLBTEXT, WPARAM(item), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // Chooses an item as the user would: the selection, then the notice.
  static void choose(CWnd& page, int id, int item) {
    // CB_SETCURSEL on its own sends no CBN_SELCHANGE. The notice is sent to the page by hand so
    // that the page reacts as it would to a user, for example by hiding or showing the period
    // controls.
    page.SendDlgItemMessage(id, CB_SETCURSEL, WPARAM(item));
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(::GetDlgItem(page.m_hWnd, id)));
  }
  static void set_time(CWnd& page, int id, int hour, int minute) {
    // Only the hour and minute matter to the pages; the date fields just make the SYSTEMTIME valid
    // for the picker.
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 1;
    t.wDay = 5;
    t.wHour = WORD(hour);
    t.wMinute = WORD(minute);
    page.SendDlgItemMessage(id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
  }
  static std::string picker_text(CWnd& page, int id) {
    SYSTEMTIME t{};
    page.SendDlgItemMessage(id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
    char text[16];
    // Gives "HH:MM" with leading zeros; for example 8 and 5 become "08:05".
    std::snprintf(text, sizeof text, "%02d:%02d", t.wHour, t.wMinute);
    return text;
  }
  static bool visible(CWnd& page, int id) { return ::IsWindowVisible(::GetDlgItem(page.m_hWnd, id)); }

  // Reads the raw bytes of channel 0's camera file, so a test can prove that a refused save left
  // the file byte for byte as it was.
  static std::vector<uint8_t> camera_file_bytes() {
    char folder[1024] = {};
    config_folder_path(folder);
    return read_file(std::string(folder) + "/cam0.conf");
  }

  // Reads the record from the file rather than from camera_table. The two can differ, as when the
  // sheet corrects a value only in the table.
  CameraRecord stored(int channel = kChannel) {
    CameraRecord rec{};
    EXPECT_EQ(camera_record_load(channel, &rec), 0);
    return rec;
  }

  // Gives each test its own temporary home, so the configuration folder and camera files start
  // fresh.
  TempHome home;
  // Holds the PNG crops the QR test writes for the decoder.
  TempDir scratch;
  // Texts of every message box shown since the last clear, in order.
  std::vector<std::string> boxes;
};

// Opens the sheet on stored values, some of them outside what the controls offer, checks every
// page and cancels. This shows how out-of-range values are displayed and that a cancel writes
// nothing.
TEST_F(ConfigSheet, PagesShowTheStoredValuesInTabOrder) {
  configure_running([](CameraRecord& rec) {
    rec.main_stream.fps = 25;
    rec.main_stream.key_interval = 4;
    // Level 2 is not among the main bitrate items, so the page shows 512K and corrects the table
    // entry to level 3 (checked below).
    rec.main_stream.bitrate_level = 2;  // not offered: shown as 512K
    rec.sub_stream.fps = 7;
    rec.sub_stream.bitrate_level = 9;   // not offered: shown as 256K
    rec.record_schedule.mode = kScheduleByPeriods;
    rec.record_schedule.day_flags[0] = 1;  // Sunday
    rec.record_schedule.day_flags[1] = 1;  // Monday
    rec.record_schedule.periods[0] = {8 * 60 + 5, 17 * 60 + 30};
    // 1500 and 2000 minutes lie past the day's 1439, so the picker clamps the start to 23:59.
    rec.record_schedule.periods[1] = {1500, 2000};  // stored by a remote viewer
    rec.motion.mode = kScheduleAlways;
    rec.motion.sensitivity = 3;
  });
  std::vector<std::string> titles;
  // The first step reads all four tab titles through the tab control and checks that page 0 is in
  // front when the sheet opens.
  run(kChannel, {[&](ConfigCamDlg& dlg) {
                   for (int i = 0; i < 4; ++i) {
                     char text[32] = {};
                     TCITEMA item{};
                     item.mask = TCIF_TEXT;
                     item.pszText = text;
                     item.cchTextMax = sizeof text;
                     dlg.sheet.GetTabControl()->GetItem(i, &item);
                     titles.push_back(text);
                   }
                   EXPECT_EQ(dlg.sheet.GetActiveIndex(), 0);
                   return true;
                 },
                 on_page(0, [](CWnd& page) {
                   char name[128] = {};
                   page.GetDlgItemText(IDC_CAM_NAME, name, sizeof name);
                   EXPECT_STREQ(name, "Test Camera");
                   EXPECT_TRUE(visible(page, IDC_CAM_NAME));
                   // For a PC camera the name field shows and the network source fields stay
                   // hidden.
                   EXPECT_FALSE(visible(page, IDC_CAM_FIELD1));
                   EXPECT_NE(channel_runtime_table[kChannel].raw_fanout.preview.load(), nullptr)
                       << "the live picture is shown in the video area";
                 }),
                 front(1), on_page(1, [](CWnd& page) {
                   EXPECT_EQ(selected_text(page, IDC_MAIN_RESOLUTION), "VGA");
                   EXPECT_EQ(selected_text(page, IDC_SUB_RESOLUTION), "QVGA");
                   EXPECT_EQ(selected_text(page, IDC_MAIN_FPS), "25");
                   EXPECT_EQ(selected_text(page, IDC_SUB_FPS), "7");
                   EXPECT_EQ(selected_text(page, IDC_MAIN_KEY_INTERVAL), "4");
                   EXPECT_EQ(selected_text(page, IDC_MAIN_BITRATE), "512K");
                   EXPECT_EQ(selected_text(page, IDC_SUB_BITRATE), "256K");
                   // The main frame rate combo offers 30 items and the key interval combo 12.
                   EXPECT_EQ(int(page.SendDlgItemMessage(IDC_MAIN_FPS, CB_GETCOUNT)), 30);
                   EXPECT_EQ(int(page.SendDlgItemMessage(IDC_MAIN_KEY_INTERVAL, CB_GETCOUNT)), 12);
                 }),
                 front(2), on_page(2, [](CWnd& page) {
                   EXPECT_EQ(selected_text(page, IDC_RECORD_MODE), "按时段");
                   // Day flag 0 is Sunday but its box is the seventh in the row, hence the
                   // message.
                   EXPECT_EQ(page.IsDlgButtonChecked(IDC_RECORD_SUN), UINT(BST_CHECKED)) << "box 7 is Sunday";
                   EXPECT_EQ(page.IsDlgButtonChecked(IDC_RECORD_MON), UINT(BST_CHECKED));
                   EXPECT_EQ(page.IsDlgButtonChecked(IDC_RECORD_TUE), UINT(BST_UNCHECKED));
                   EXPECT_EQ(picker_text(page, IDC_RECORD_START1), "08:05");
                   EXPECT_EQ(picker_text(page, IDC_RECORD_END1), "17:30");
                   EXPECT_EQ(picker_text(page, IDC_RECORD_START2), "23:59") << "minutes past the day";
                   EXPECT_TRUE(visible(page, IDC_RECORD_START4));
                   EXPECT_TRUE(visible(page, IDC_RECORD_WEEK_LABEL));
                 }),
                 front(3), on_page(3, [](CWnd& page) {
                   EXPECT_EQ(selected_text(page, IDC_MOTION_MODE), "开启");
                   EXPECT_EQ(selected_text(page, IDC_MOTION_SENSITIVITY), "较高");
                   EXPECT_TRUE(visible(page, IDC_MOTION_SENSITIVITY));
                   // Switching modes with choose checks each layout: mode 1 hides the periods,
                   // mode 0 also hides the sensitivity, and mode 2 shows both, down to the fourth
                   // end picker.
                   EXPECT_FALSE(visible(page, IDC_MOTION_START1)) << "mode 1 hides the periods";
                   choose(page, IDC_MOTION_MODE, 0);
                   EXPECT_FALSE(visible(page, IDC_MOTION_SENSITIVITY)) << "mode 0 hides the sensitivity";
                   choose(page, IDC_MOTION_MODE, 2);
                   EXPECT_TRUE(visible(page, IDC_MOTION_SENSITIVITY));
                   EXPECT_TRUE(visible(page, IDC_MOTION_END4));
                 }),
                 press(IDCANCEL)});
  EXPECT_EQ(titles, (std::vector<std::string>{"参数设置", "编码设置", "录像设置", "移动侦测"}));
  // The table holds the corrected level 3 while the file keeps 2, because displaying a value
  // touches only the table and cancel writes no file.
  EXPECT_EQ(camera_table[kChannel].main_stream.bitrate_level, 3) << "corrected in the table";
  EXPECT_EQ(stored().main_stream.bitrate_level, 2) << "cancel saves nothing";
  EXPECT_EQ(stored().record_schedule.periods[1].start_minute, 1500u);
  // Opening page 0 gave the channel a preview target; closing the sheet, even by cancel, must take
  // it away.
  EXPECT_EQ(channel_runtime_table[kChannel].raw_fanout.preview.load(), nullptr) << "cancel takes the preview away";
  EXPECT_TRUE(boxes.empty());
}

// Changes every stream control on page 1 and saves. It then checks that the new values reach the
// camera file, the running capture's stream sizes and both live encoders.
TEST_F(ConfigSheet, StreamSaveReachesTheFileTheCaptureAndBothEncoders) {
  configure_running();
  INT_PTR result = run(kChannel, {front(1), on_page(1, [](CWnd& page) {
                                    // Items map to values by index here: fps item 9 is 10 and item
                                    // 4 is 5, key interval item 11 is 12, and main bitrate item 3
                                    // is level 5 (all checked below).
                                    choose(page, IDC_MAIN_FPS, 9);
                                    choose(page, IDC_SUB_FPS, 4);
                                    choose(page, IDC_MAIN_KEY_INTERVAL, 11);
                                    choose(page, IDC_MAIN_BITRATE, 3);
                                    choose(page, IDC_SUB_BITRATE, 0);
                                  }),
                                  press(IDOK)});
  EXPECT_EQ(result, IDOK);
  CameraRecord rec = stored();
  EXPECT_EQ(rec.main_stream.fps, 10);
  EXPECT_EQ(rec.sub_stream.fps, 5);
  EXPECT_EQ(rec.main_stream.key_interval, 12);
  EXPECT_EQ(rec.main_stream.bitrate_level, 5);
  EXPECT_EQ(rec.sub_stream.bitrate_level, 0);
  // Resolutions were not touched, so these are the values the defaults gave a VGA main stream and
  // a QVGA sub stream.
  EXPECT_EQ(rec.main_stream.resolution, 2);
  EXPECT_EQ(rec.sub_stream.resolution, 0);
  ChannelRuntime& rt = channel_runtime_table[kChannel];
  StreamSettings live{};
  ASSERT_EQ(rt.main_stream_encoder->get_config(rt.main_stream_encoder->state, &live), 0);
  EXPECT_EQ(live.fps, 10);
  EXPECT_EQ(live.bitrate_level, 5);
  ASSERT_EQ(rt.sub_stream_encoder->get_config(rt.sub_stream_encoder->state, &live), 0);
  EXPECT_EQ(live.fps, 5);
  StreamSizes sizes{};
  ASSERT_EQ(rt.camera_capture->get_stream_sizes(rt.camera_capture->state, &sizes), 0);
  EXPECT_EQ(sizes.main_resolution, 2);
  EXPECT_EQ(sizes.sub_resolution, 0);
  EXPECT_TRUE(boxes.empty());
}

// Edits pages 1 and 2, brings page 0 forward and saves. Because only the page in front is saved,
// neither edit may reach the file or the table.
TEST_F(ConfigSheet, OnlyThePageInFrontIsSaved) {
  configure_running();
  const int fps = camera_table[kChannel].main_stream.fps;
  run(kChannel, {front(1), on_page(1, [](CWnd& page) { choose(page, IDC_MAIN_FPS, 2); }), front(2),
                 on_page(2, [](CWnd& page) { choose(page, IDC_RECORD_MODE, 0); }), front(0), press(IDOK)});
  EXPECT_EQ(stored().main_stream.fps, fps);
  EXPECT_EQ(stored().record_schedule.mode, camera_table[kChannel].record_schedule.mode);
  EXPECT_EQ(camera_table[kChannel].main_stream.fps, fps);
  EXPECT_NE(camera_table[kChannel].record_schedule.mode, 0);
}

// A stored rate outside the offered items leaves its box empty; saving
// then stores nothing instead of a rate of 0.
TEST_F(ConfigSheet, AnUnchosenBoxIsRefusedAndNothingIsStored) {
  // 45 is not among the fps items, so the main fps combo shows no selection and saving has to
  // refuse.
  configure_running([](CameraRecord& rec) { rec.main_stream.fps = 45; });
  run(kChannel, {front(1), on_page(1, [](CWnd& page) {
                   EXPECT_EQ(selection(page, IDC_MAIN_FPS), -1);
                   choose(page, IDC_SUB_FPS, 0);
                 }),
                 press(IDOK)});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "请选择主码流帧率!\n");
  EXPECT_EQ(stored().main_stream.fps, 45);
  EXPECT_NE(stored().sub_stream.fps, 1);
}

// Three runs on one channel: saving the same name keeps the same capture object, and a new name
// restarts the capture with that name. An empty name is refused with a message and the stored name
// stays.
TEST_F(ConfigSheet, RenamingRestartsTheCaptureWithTheNewNameAndTheSameNameRestartsNothing) {
  configure_running();
  CameraCapture* before = channel_runtime_table[kChannel].camera_capture;
  run(kChannel, {on_page(0, [](CWnd& page) { page.SetDlgItemText(IDC_CAM_NAME, "Test Camera"); }), press(IDOK)});
  EXPECT_EQ(channel_runtime_table[kChannel].camera_capture, before) << "an unchanged name restarts nothing";

  run(kChannel, {on_page(0, [](CWnd& page) { page.SetDlgItemText(IDC_CAM_NAME, "门口"); }), press(IDOK)});
  EXPECT_STREQ(stored().name, "门口");
  EXPECT_STREQ(camera_table[kChannel].name, "门口");
  CameraCapture* after = channel_runtime_table[kChannel].camera_capture;
  ASSERT_NE(after, nullptr);
  char name[128] = {};
  // The restarted capture is asked for its name, proving the new name reached the running capture
  // and not just the file.
  after->get_name(after->state, name);
  EXPECT_STREQ(name, "门口") << "the restarted capture draws the new name";

  run(kChannel, {on_page(0, [](CWnd& page) { page.SetDlgItemText(IDC_CAM_NAME, ""); }), press(IDOK)});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "相机名称为空,请重新填写!\n");
  EXPECT_STREQ(stored().name, "门口");
  // After the refused empty name, no preview remains on the channel.
  EXPECT_EQ(channel_runtime_table[kChannel].raw_fanout.preview.load(), nullptr);
}

// With recording set to "always", the hidden weekday boxes and pickers are ignored and the stored
// weekdays and periods survive the save byte for byte.
TEST_F(ConfigSheet, RecordingAlwaysKeepsTheStoredWeekdaysAndPeriods) {
  configure_running([](CameraRecord& rec) {
    rec.record_schedule.mode = kScheduleByPeriods;
    rec.record_schedule.day_flags[3] = 1;
    rec.record_schedule.periods[2] = {600, 700};
  });
  // Taken from the table after the channel started, to compare against the file after the save.
  const RecordSchedule before = camera_table[kChannel].record_schedule;
  run(kChannel, {front(2), on_page(2, [](CWnd& page) {
                   choose(page, IDC_RECORD_MODE, 1);
                   EXPECT_FALSE(visible(page, IDC_RECORD_START1));
                   // Changes to the hidden controls do not count.
                   page.CheckDlgButton(IDC_RECORD_MON, BST_CHECKED);
                   set_time(page, IDC_RECORD_START3, 1, 0);
                 }),
                 press(IDOK)});
  RecordSchedule after = stored().record_schedule;
  EXPECT_EQ(after.mode, kScheduleAlways);
  EXPECT_EQ(std::memcmp(after.day_flags, before.day_flags, sizeof before.day_flags), 0);
  EXPECT_EQ(std::memcmp(after.periods, before.periods, sizeof before.periods), 0);
  Recorder* r = channel_runtime_table[kChannel].recorder;
  RecordSchedule live{};
  ASSERT_EQ(r->get_schedule(r->state, &live), 0);
  EXPECT_EQ(live.mode, kScheduleAlways);
}

// A period that can never match (a start not before its end; a night
// period among them) is told with the period's message, the night period's
// with how to make one, and the sheet stays open on the page with nothing
// saved; once mended, the page saves as entered.
TEST_F(ConfigSheet, PeriodsThatNeverMatchAreToldAndKeepTheSheetOpen) {
  configure_running();
  // The file and live schedule are captured up front to prove that the first, refused save changed
  // neither.
  const std::vector<uint8_t> camera_file = camera_file_bytes();
  const RecordSchedule live_before = camera_table[kChannel].record_schedule;
  const int starts[] = {IDC_RECORD_START1, IDC_RECORD_START2, IDC_RECORD_START3, IDC_RECORD_START4};
  const int ends[] = {IDC_RECORD_END1, IDC_RECORD_END2, IDC_RECORD_END3, IDC_RECORD_END4};
  bool still_open = false;
  int page_in_front = -1;
  std::vector<uint8_t> file_while_open;
  INT_PTR result = run(
      kChannel,
      {front(2), on_page(2, [&](CWnd& page) {
         choose(page, IDC_RECORD_MODE, 2);
         // Four periods: 00:00 to 00:00, which draws no message; 20:00 to 06:00, a night period,
         // which gets both messages; 09:30 to 18:00, which is valid; and 08:00 to 08:00, whose
         // start is not before its end.
         struct { int sh, sm, eh, em; } periods[] = {{0, 0, 0, 0}, {20, 0, 6, 0}, {9, 30, 18, 0}, {8, 0, 8, 0}};
         for (int k = 0; k < 4; ++k) {
           set_time(page, starts[k], periods[k].sh, periods[k].sm);
           set_time(page, ends[k], periods[k].eh, periods[k].em);
         }
         page.CheckDlgButton(IDC_RECORD_SUN, BST_CHECKED);
         page.CheckDlgButton(IDC_RECORD_SAT, BST_CHECKED);
       }),
       press(IDOK),
       [&](ConfigCamDlg& dlg) {
         // Runs after the refused OK has been handled, so the sheet is still shown, page 2 is in
         // front and the file is unchanged.
         still_open = ::IsWindowVisible(dlg.m_hWnd);
         page_in_front = dlg.sheet.GetActiveIndex();
         file_while_open = camera_file_bytes();
         return true;
       },
       on_page(2, [&](CWnd& page) {
         // The night as two periods.
         set_time(page, starts[1], 20, 0);
         // Period 2 becomes 20:00 to 23:59 (1200 to 1439 minutes) and period 4 becomes 00:00 to
         // 06:00 (0 to 360), so the second OK saves and closes with IDOK.
         set_time(page, ends[1], 23, 59);
         set_time(page, starts[3], 0, 0);
         set_time(page, ends[3], 6, 0);
       }),
       press(IDOK)});
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(still_open) << "the sheet stays open";
  EXPECT_EQ(page_in_front, 2) << "on the page to mend";
  EXPECT_EQ(file_while_open, camera_file) << "nothing saved";
  // The night period's message is its start message followed directly by the explanation, as one
  // box; period 4 gets only the start message.
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "时段2开始时间应该比结束时间小,请重新填写!\n"
                       "一个时段不能跨过午夜(0点),跨夜录像请分成两个时段填写,例如20:00-23:59和00:00-06:00。\n",
                       "时段4开始时间应该比结束时间小,请重新填写!\n"}));
  RecordSchedule s = stored().record_schedule;
  EXPECT_EQ(s.mode, kScheduleByPeriods);
  EXPECT_EQ(s.periods[0].start_minute, 0u);
  EXPECT_EQ(s.periods[1].start_minute, 1200u);
  EXPECT_EQ(s.periods[1].end_minute, 1439u);
  // 09:30 is 570 minutes and 18:00 is 1080, unchanged from the first entry.
  EXPECT_EQ(s.periods[2].start_minute, 570u);
  EXPECT_EQ(s.periods[2].end_minute, 1080u);
  EXPECT_EQ(s.periods[3].start_minute, 0u);
  EXPECT_EQ(s.periods[3].end_minute, 360u);
  EXPECT_EQ(s.day_flags[0], 1) << "box 7 is Sunday";
  EXPECT_EQ(s.day_flags[6], 1) << "box 6 is Saturday";
  EXPECT_EQ(s.day_flags[1], 0);
  // The saved schedule must differ from the one the channel started with, so the equality with the
  // recorder below cannot come from the old schedule.
  EXPECT_NE(std::memcmp(&s, &live_before, sizeof s), 0);
  Recorder* r = channel_runtime_table[kChannel].recorder;
  RecordSchedule live{};
  ASSERT_EQ(r->get_schedule(r->state, &live), 0);
  EXPECT_EQ(std::memcmp(&live, &s, sizeof s), 0) << "the recorder takes the mended schedule";
}

// The motion page checks its periods the same way.
TEST_F(ConfigSheet, AMotionNightPeriodKeepsTheSheetOpen) {
  // The same night-period check on the motion page. 22:00 to 05:00 is refused, the sheet stays
  // open and a cancel then leaves the file untouched.
  configure_running();
  const std::vector<uint8_t> camera_file = camera_file_bytes();
  bool still_open = false;
  run(kChannel, {front(3), on_page(3, [](CWnd& page) {
                   choose(page, IDC_MOTION_MODE, 2);
                   set_time(page, IDC_MOTION_START1, 22, 0);
                   set_time(page, IDC_MOTION_END1, 5, 0);
                 }),
                 press(IDOK),
                 [&](ConfigCamDlg& dlg) {
                   still_open = ::IsWindowVisible(dlg.m_hWnd);
                   return true;
                 },
                 press(IDCANCEL)});
  EXPECT_TRUE(still_open);
  ASSERT_EQ(boxes.size(), 1u);
  // rfind at position 0 checks only that the box text starts with the period message; the night
  // explanation may follow it.
  EXPECT_EQ(boxes[0].rfind("时段1开始时间应该比结束时间小,请重新填写!\n", 0), 0u);
  EXPECT_EQ(camera_file_bytes(), camera_file);
}

TEST_F(ConfigSheet, MotionSaveReachesTheFileAndTheDetector) {
  // snapshot_interval has no control on the motion page; setting it to 17 shows that a save keeps
  // fields the page does not edit.
  configure_running([](CameraRecord& rec) { rec.motion.snapshot_interval = 17; });
  run(kChannel, {front(3), on_page(3, [](CWnd& page) {
                   choose(page, IDC_MOTION_MODE, 2);
                   choose(page, IDC_MOTION_SENSITIVITY, 4);
                   set_time(page, IDC_MOTION_START1, 6, 15);
                   set_time(page, IDC_MOTION_END1, 7, 45);
                   page.CheckDlgButton(IDC_MOTION_WED, BST_CHECKED);
                 }),
                 press(IDOK)});
  MotionConfig m = stored().motion;
  EXPECT_EQ(m.mode, kScheduleByPeriods);
  EXPECT_EQ(m.sensitivity, 4);
  // 06:15 is 6*60+15 = 375 minutes and 07:45 is 465.
  EXPECT_EQ(m.periods[0].start_minute, 375u);
  EXPECT_EQ(m.periods[0].end_minute, 465u);
  // Wednesday is day flag 3, counting from Sunday as 0.
  EXPECT_EQ(m.day_flags[3], 1);
  EXPECT_EQ(m.snapshot_interval, 17) << "not edited here";
  MotionDetector* d = channel_runtime_table[kChannel].motion_detector;
  MotionConfig live{};
  ASSERT_EQ(d->get_config(d->state, &live), 0);
  EXPECT_EQ(live.mode, kScheduleByPeriods);
  EXPECT_EQ(live.sensitivity, 4);
  EXPECT_TRUE(boxes.empty());
}

// A remote viewer renames the camera, or switches its recording off, while
// the sheet is open on that page; "确定" with the page left as it was
// keeps the viewer's change.
TEST_F(ConfigSheet, ChangesARemoteViewerMadeWhileThePageWasOpenAreKept) {
  configure_running();
  // Changes one setting through the channel's item interface while the sheet is open, as a remote
  // viewer would.
  auto remote = [](const char* key, const char* value) {
    ConfigItem item{};
    std::snprintf(item.key, sizeof item.key, "%s", key);
    std::snprintf(item.value, sizeof item.value, "%s", value);
    channel_set_items(&channel_runtime_table[kChannel], &item, 1);
  };
  // The rename happens after page 0 has shown the old name; OK with the page unedited must store
  // the viewer's name, not the name shown.
  run(kChannel, {on_page(0, [&](CWnd&) { remote(kKeyCameraName, "Porch"); }), press(IDOK)});
  EXPECT_STREQ(stored().name, "Porch");
  EXPECT_STREQ(camera_table[kChannel].name, "Porch");

  // kKeyOff on the record key becomes kScheduleNever in both the file and the running recorder.
  run(kChannel, {front(2), on_page(2, [&](CWnd&) { remote(kKeyRecord, kKeyOff); }), press(IDOK)});
  EXPECT_EQ(stored().record_schedule.mode, kScheduleNever);
  Recorder* r = channel_runtime_table[kChannel].recorder;
  RecordSchedule live{};
  ASSERT_EQ(r->get_schedule(r->state, &live), 0);
  EXPECT_EQ(live.mode, kScheduleNever);
  EXPECT_TRUE(boxes.empty());
}

// A network camera stored without starting it. The page shows labelled, limited and masked fields,
// refuses an empty address and an invalid port, allows an empty password, and stores nothing from
// a refused page.
TEST_F(ConfigSheet, NetworkCameraFieldsAreLimitedMaskedAndRequired) {
  configure(kChannel, [](CameraRecord& rec) {
    rec.type = kCameraOnvif;
    // The source is cleared first so no leftover bytes from the PC camera fields remain in the
    // network fields.
    std::memset(&rec.source, 0, sizeof rec.source);
    std::snprintf(rec.source.onvif.ip, sizeof rec.source.onvif.ip, "%s", "192.168.1.20");
    rec.source.onvif.port = 8080;
    std::snprintf(rec.source.onvif.user, sizeof rec.source.onvif.user, "%s", "admin");
    std::snprintf(rec.source.onvif.password, sizeof rec.source.onvif.password, "%s", "secret");
  });
  run(kChannel, {on_page(0, [](CWnd& page) {
                   char text[64] = {};
                   page.GetDlgItemText(IDC_CAM_FIELD1_LABEL, text, sizeof text);
                   EXPECT_STREQ(text, "IP地址:");
                   page.GetDlgItemText(IDC_CAM_FIELD2, text, sizeof text);
                   EXPECT_STREQ(text, "8080");
                   EXPECT_TRUE(visible(page, IDC_CAM_FIELD4));
                   // Only the fourth field (the password) is masked with '*'; the third (the user)
                   // is not.
                   EXPECT_EQ(page.SendDlgItemMessage(IDC_CAM_FIELD4, EM_GETPASSWORDCHAR), '*');
                   EXPECT_EQ(page.SendDlgItemMessage(IDC_CAM_FIELD3, EM_GETPASSWORDCHAR), 0);
                   // The limits leave room for the terminating zero in 32 and 128 byte fields.
                   EXPECT_EQ(page.SendDlgItemMessage(IDC_CAM_FIELD3, EM_GETLIMITTEXT), 31);
                   EXPECT_EQ(page.SendDlgItemMessage(IDC_CAM_NAME, EM_GETLIMITTEXT), 127);
                   page.SetDlgItemText(IDC_CAM_FIELD1, "");
                   page.SetDlgItemText(IDC_CAM_NAME, "Gate");
                 }),
                 press(IDOK)});
  // The empty address is refused, so neither it nor the name "Gate" set in the same run is stored.
  EXPECT_EQ(boxes, std::vector<std::string>{"相机IP地址为空,请重新填写!\n"});
  EXPECT_STREQ(stored().source.onvif.ip, "192.168.1.20");
  EXPECT_STREQ(stored().name, "Test Camera");
  // A network camera's page sets no preview on the channel.
  EXPECT_EQ(channel_runtime_table[kChannel].raw_fanout.preview.load(), nullptr) << "no preview of a network camera";

  boxes.clear();
  run(kChannel, {on_page(0, [](CWnd& page) {
                   page.SetDlgItemText(IDC_CAM_FIELD1, "10.0.0.7");
                   page.SetDlgItemText(IDC_CAM_FIELD2, "554");
                   page.SetDlgItemText(IDC_CAM_FIELD4, "");
                 }),
                 press(IDOK)});
  EXPECT_TRUE(boxes.empty());
  CameraRecord rec = stored();
  EXPECT_STREQ(rec.source.onvif.ip, "10.0.0.7");
  EXPECT_EQ(rec.source.onvif.port, 554);
  EXPECT_STREQ(rec.source.onvif.password, "") << "a password may be empty";

  run(kChannel, {on_page(0, [](CWnd& page) {
                   // 70000 is refused as a port, and the name "Gate" entered beside it is not
                   // stored either.
                   page.SetDlgItemText(IDC_CAM_FIELD2, "70000");
                   page.SetDlgItemText(IDC_CAM_NAME, "Gate");
                 }),
                 press(IDOK)});
  EXPECT_EQ(boxes, std::vector<std::string>{"相机端口号无效,请重新填写!\n"});
  EXPECT_EQ(stored().source.onvif.port, 554);
  EXPECT_STREQ(stored().name, "Test Camera") << "nothing of a refused page is stored";
}

// ConfigPage::CopyField is given a size and must never split a multibyte character or use the last
// byte, which is kept for the zero.
TEST(ConfigPageFields, CopiesAreCutAtAWholeCharacterWithRoomForTheZero) {
  struct Case {
    const char* text;
    size_t size;
    const char* expected;
  } cases[] = {
      {"abc", 8, "abc"},
      {"abcdefgh", 8, "abcdefg"},
      {"ab门口", 6, "ab门"},   // the second character would leave no room for the zero
      {"ab门口", 7, "ab门口"},
      {"a门", 3, "a"},          // never half a character
      {"", 4, ""},
  };
  // The field starts filled with 'x', so any byte that is not written as text or zero shows up.
  for (const Case& c : cases) {
    char field[16];
    std::memset(field, 'x', sizeof field);
    ConfigPage::CopyField(field, c.size, c.text);
    EXPECT_STREQ(field, c.expected) << c.text << " in " << c.size;
    // Checks every byte from the end of the text up to size, proving the whole field past the copy
    // is zero-filled.
    for (size_t i = std::strlen(field); i < c.size; ++i) EXPECT_EQ(field[i], 0) << "the rest is zeroed";
  }
}

// The code shows while the pointer rests on "二维码", survives a repaint,
// and decodes to the device identifier with the channel for channels
// above 0.
TEST_F(ConfigSheet, TheQrCodeDecodesToTheDeviceIdentifier) {
  // The device identifier needs a network adapter; without one the test is skipped.
  if (test_support::no_network_adapter()) GTEST_SKIP() << test_support::kNoNetworkAdapter;
  char uid[32] = {};
  ASSERT_EQ(sysconf_get_uid(uid), 0);
  // One dialog serves both channels, so the channel 0 run checks that hover state does not carry
  // over from the channel 12 run, which ended hovered.
  ConfigCamDlg dlg;
  for (int channel : {12, 0}) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    configure(channel);
    std::string decoded, after_repaint;
    bool hovered_at_start = true;
    // Renders the page, crops it to the QR square, saves a PNG and decodes it. A white corner
    // pixel confirms the crop includes the quiet zone the decoder needs.
    auto crop_and_decode = [&](ParaConfigDlg& page, const std::string& name) {
      platform::update_windows();
      platform::WindowImage shot = platform::render_window(page.m_hWnd);
      CRect square = page.QrSquare();
      platform::WindowImage crop;
      crop.width = square.Width();
      crop.height = square.Height();
      // Pixels are pushed row by row, top to bottom, giving the width-by-height layout that
      // crop.width and crop.height describe.
      for (int y = square.top; y < square.bottom; ++y)
        for (int x = square.left; x < square.right; ++x) crop.pixels.push_back(shot.at(x, y));
      EXPECT_EQ(crop.rgb(0, 0), RGB(255, 255, 255)) << "the quiet zone is white";
      std::string file = scratch.file(name + std::to_string(channel) + ".png");
      EXPECT_TRUE(platform::save_png(crop, file));
      return test_support::zbar_decode(file);
    };
    std::vector<Step> steps = {
        [&](ConfigCamDlg& d) {
          hovered_at_start = d.camera_page.qr_hover != 0;
          CRect button;
          d.camera_page.GetDlgItem(IDC_QR_CODE)->GetWindowRect(&button);
          // The mouse is moved onto the centre of the QR button; the next step waits until the
          // page has set qr_hover to 1.
          platform::inject_mouse_move(button.CenterPoint().x, button.CenterPoint().y);
          return true;
        },
        [&](ConfigCamDlg& d) { return d.camera_page.qr_hover == 1; },
        [&](ConfigCamDlg& d) {
          // While the code shows, the video area is hidden in its place.
          EXPECT_FALSE(visible(d.camera_page, IDC_VIDEO_AREA));
          decoded = crop_and_decode(d.camera_page, "qr");
          // Invalidating and decoding again checks that a repaint redraws the code rather than the
          // video area.
          d.camera_page.Invalidate(TRUE);
          after_repaint = crop_and_decode(d.camera_page, "repainted");
          return true;
        }};
    // The first run ends while the code shows: the next one must not start
    // hovered.
    if (channel == 0) {
      // On channel 0 the pointer is moved to a point just inside the page's client area, away from
      // the button, and the step then waits for qr_hover to go back to 0.
      steps.push_back([&](ConfigCamDlg& d) {
        POINT away{5, 5};
        d.camera_page.ClientToScreen(&away);
        platform::inject_mouse_move(away.x, away.y);
        return true;
      });
      steps.push_back([&](ConfigCamDlg& d) { return d.camera_page.qr_hover == 0; });
      steps.push_back([&](ConfigCamDlg& d) {
        EXPECT_TRUE(visible(d.camera_page, IDC_VIDEO_AREA)) << "the video area comes back";
        return true;
      });
    }
    steps.push_back(press(IDCANCEL));
    run(channel, steps, &dlg);
    EXPECT_FALSE(hovered_at_start) << "each run starts unhovered";
    std::string expected = uid;
    // Channels above 0 get the channel number appended after a colon, padded to three digits, so
    // channel 12 gives ":012".
    if (channel == 12) expected += ":012";
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(after_repaint, expected);
  }
}

}  // namespace
