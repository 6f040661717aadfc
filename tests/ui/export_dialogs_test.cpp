// The export dialogs headless, over a recording that a channel on a
// virtual camera with sound made and goes on making: the query's messages
// and rows, the export through the progress dialog with the real converter
// (read back by ffprobe), the success question and the folder it opens (or
// the message when nothing can open it); a cancelled save dialog, a failing
// converter, and Esc during the export.
#include "ui/cam_export_dlg.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/message_box.h"
#include "platform/gui/edit.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/progress_bar.h"
#include "export/export_thread.h"
#include "tests/export/export_support.h"
#include "tests/ui/program_session.h"
#include "ui/app_resources.h"
#include "ui/resource_ids.h"

using namespace testing_support;
using namespace export_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

constexpr int kChannel = 0;

TEST(ExportDialogRules, RangesRowsAndFolders) {
  EXPECT_STREQ(export_range_error(480, 480), "开始时间不能和结束时间相同,请重新填写!\n");
  EXPECT_STREQ(export_range_error(540, 480), "开始时间不能晚于结束时间,请重新填写!\n");
  EXPECT_EQ(export_range_error(0, 23 * 60 + 59), nullptr);

  struct Case {
    int row;
    const char* name;
    uint32_t size;
    const char* number;
    const char* start;
    const char* shown_size;
  } cases[] = {
      {0, "083015.mda", 2621440, "1", "08:30:15", "1.5M"},
      {9, "235959.mda", 12582912, "10", "23:59:59", "11.0M"},
      {2, "000000.mda", 1048576, "3", "00:00:00", "0.0M"},
      // Cut short before its frames reached the disk: its own size.
      {3, "120000.mda", 32, "4", "12:00:00", "0.0M"},
      {4, "130000.mda", 524288, "5", "13:00:00", "0.5M"},
  };
  for (const Case& c : cases) {
    RecordFileInfo file{};
    std::snprintf(file.name, sizeof file.name, "%s", c.name);
    file.size = c.size;
    ExportRowText text = export_row_text(c.row, file);
    EXPECT_EQ(text.number, c.number);
    EXPECT_EQ(text.start, c.start);
    EXPECT_EQ(text.size, c.shown_size);
  }

  // Nothing exported: a recording gone, or a stop before anything was read.
  EXPECT_EQ(export_end_message(ExportOutcome::kNothing, ExportFailure::kNone, false, "/v/a", ""),
            "录像文件导出失败!\n录像文件已不存在,或其中没有可导出的画面。\n");
  EXPECT_EQ(export_end_message(ExportOutcome::kNothing, ExportFailure::kNone, true, "/v/a", ""),
            "录像文件导出已取消!\n");
  // The chosen file could not be replaced: the MP4 kept beside it is named.
  EXPECT_EQ(export_end_message(ExportOutcome::kFailed, ExportFailure::kTargetNotReplaced, false, "/v/z.MP4", "",
                               "/v/z(1).mp4"),
            "录像文件导出失败!\n无法替换文件:\n/v/z.MP4\n录像已保存为MP4文件:\n/v/z(1).mp4\n");
  // No free name was left for the MP4: still the file that could not be
  // replaced, not the folder.
  EXPECT_EQ(export_end_message(ExportOutcome::kFailed, ExportFailure::kTargetNotReplaced, false, "/v/z.mp4",
                               "/v/z.avi", ""),
            "录像文件导出失败!\n无法替换文件:\n/v/z.mp4\n录像已保存为AVI文件:\n/v/z.avi\n");

  EXPECT_EQ(export_folder_of("/videos/a", "/cwd"), "/videos");
  EXPECT_EQ(export_folder_of("C:\\videos\\a", "/cwd"), "C:\\videos");
  EXPECT_EQ(export_folder_of("/a", "/cwd"), "/");
  EXPECT_EQ(export_folder_of("a", "/cwd"), "/cwd");
}

void click(HWND dialog, int id) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

void set_minutes(CDateTimeCtrl& picker, int minutes) {
  SYSTEMTIME t{};
  picker.GetTime(&t);
  t.wHour = WORD(minutes / 60);
  t.wMinute = WORD(minutes % 60);
  picker.SetTime(&t);
}

class ExportDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempHome;
    use_virtual_camera_with_sound();
    setenv("TARNWICK_RENDEZVOUS_HOST", "", 1);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    sysconf_reset_cache_for_test();
    register_app_resources();
    platform::set_message_box_handler([](const char*, const char*, unsigned) { return IDOK; });
    char root[512] = {};
    sysconf_get_root(root);
    record_root_ = std::string(root) + "/record";
    // The first file is whole; the channel then goes on recording while
    // the tests export.
    recorded_ = record_channel(kChannel, 4) && start_channel(kChannel) == 0;
    files_ = todays_files(record_root_.c_str(), kChannel);
  }
  static void TearDownTestSuite() {
    stop_channel(kChannel);
    camera_table[kChannel] = CameraRecord{};
    platform::set_message_box_handler(nullptr);
    forget_virtual_camera();
    unsetenv("TARNWICK_RENDEZVOUS_HOST");
    sysconf_reset_cache_for_test();
    delete home_;
  }

  void SetUp() override {
    ASSERT_TRUE(recorded_) << "the virtual camera's channel did not start";
    ASSERT_FALSE(files_.empty());
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    platform::set_message_box_handler([this](const char* text, const char* caption, unsigned) {
      boxes.push_back(std::string(caption) + "|" + text);
      return answer;
    });
    platform::set_program_starter([this](const std::string& program, const std::vector<std::string>& args, int) {
      started.push_back(program);
      started.insert(started.end(), args.begin(), args.end());
      return 0;
    });
    set_export_target_chooser([this](HWND, std::string* path) {
      ++chooser_calls;
      if (chosen.empty()) return false;
      *path = chosen;
      return true;
    });
  }
  void TearDown() override {
    set_export_target_chooser({});
    platform::set_program_starter({});
    platform::set_message_box_handler([](const char*, const char*, unsigned) { return IDOK; });
    platform::set_idle_handler(nullptr);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
  }

  // Runs the export dialog of the channel. Each step is called when the
  // dialog's loop (or the progress dialog's) is idle, until it returns true;
  // then the next. After the last, "返回" ends the dialog. A dialog that does
  // not get there in time fails the test instead of hanging it.
  using Step = std::function<bool(CamExportDlg&)>;
  void run_dialog(std::vector<Step> steps) {
    CamExportDlg dlg;
    dlg.channel = kChannel;
    size_t next = 0;
    bool returned = false;
    auto deadline = std::chrono::steady_clock::now() + 90s;
    platform::set_idle_handler([&]() {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the dialog did not end in time, at step " << next;
        platform::set_idle_handler(nullptr);
        if (HWND progress = test_support::find_dialog_with_control(IDC_EXPORT_PROGRESS)) ::DestroyWindow(progress);
        ::DestroyWindow(dlg.m_hWnd);
        return true;
      }
      if (dlg.GetSafeHwnd() && next < steps.size() && steps[next](dlg)) ++next;
      if (next == steps.size() && !returned) {
        returned = true;
        click(dlg.m_hWnd, IDC_EXPORT_RETURN);
      }
      std::this_thread::sleep_for(5ms);
      return true;
    });
    dlg.DoModal();
    platform::set_idle_handler(nullptr);
    EXPECT_EQ(next, steps.size());
    last_percent = dlg.last_export_percent;
    rows = row_texts;
  }

  // Steps.
  Step query() {
    return [this](CamExportDlg& dlg) {
      click(dlg.m_hWnd, IDC_EXPORT_QUERY);
      return true;
    };
  }
  Step read_rows() {
    return [this](CamExportDlg& dlg) {
      row_texts.clear();
      for (int i = 0; i < dlg.file_list.GetItemCount(); ++i)
        row_texts.push_back(std::string(dlg.file_list.GetItemText(i, 0)) + " " +
                            std::string(dlg.file_list.GetItemText(i, 1)) + " " +
                            std::string(dlg.file_list.GetItemText(i, 2)));
      return true;
    };
  }
  Step select_first_row_and_export() {
    return [this](CamExportDlg& dlg) {
      dlg.file_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
      click(dlg.m_hWnd, IDC_EXPORT_RUN);
      return true;
    };
  }
  Step wait_for_box() {
    return [this](CamExportDlg&) { return !boxes.empty(); };
  }

  static TempHome* home_;
  static bool recorded_;
  static std::string record_root_;
  static std::vector<RecordFileInfo> files_;

  std::vector<std::string> boxes, started, row_texts, rows;
  std::string chosen;
  int chooser_calls = 0;
  int answer = IDYES;
  int last_percent = -1;
  TempDir out;
};

TempHome* ExportDialogs::home_ = nullptr;
bool ExportDialogs::recorded_ = false;
std::string ExportDialogs::record_root_;
std::vector<RecordFileInfo> ExportDialogs::files_;

TEST_F(ExportDialogs, ListsTheFilesExportsTheFirstAndOpensItsFolder) {
  chosen = out.file("clip.mp4");
  run_dialog({query(), read_rows(), select_first_row_and_export(), wait_for_box()});
  ASSERT_FALSE(rows.empty());
  const ExportRowText first = export_row_text(0, files_[0]);
  EXPECT_EQ(rows[0], first.number + " " + first.start + " " + first.size);
  EXPECT_EQ(rows[0].substr(0, 2), "1 ");
  EXPECT_EQ(chooser_calls, 1);
  EXPECT_EQ(boxes, std::vector<std::string>{"导出成功|录像文件导出成功,是否打开文件夹？"});
  EXPECT_EQ(started, (std::vector<std::string>{"xdg-open", out.path()}));
  EXPECT_EQ(last_percent, 100);
  EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"clip.mp4"});
  Probe p = probe(out.file("clip.mp4"));
  EXPECT_EQ(p.streams, (std::vector<std::string>{"video h264", "audio aac 48000"}));
  EXPECT_NEAR(p.duration, (files_[0].end_ms - files_[0].start_ms) / 1000.0, 1.0);
}

// "是" where no program can open folders (xdg-open finds no tool): a
// message says the folder could not be opened, with its path.
TEST_F(ExportDialogs, AFolderNoProgramCanOpenIsSaidWithItsPath) {
  constexpr int kNoToolToOpenIt = 3;
  platform::set_program_starter([this](const std::string& program, const std::vector<std::string>& args, int) {
    started.push_back(program);
    started.insert(started.end(), args.begin(), args.end());
    return kNoToolToOpenIt;
  });
  chosen = out.file("clip.mp4");
  run_dialog({query(), select_first_row_and_export(), [this](CamExportDlg&) { return boxes.size() >= 2; }});
  EXPECT_EQ(boxes, (std::vector<std::string>{"导出成功|录像文件导出成功,是否打开文件夹？",
                                             "|无法打开文件夹:\n" + out.path() + "\n"}));
  EXPECT_EQ(started, (std::vector<std::string>{"xdg-open", out.path()}));
  EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"clip.mp4"});
}

TEST_F(ExportDialogs, RefusedRangesAndNoSelectedFileAreSaid) {
  auto range = [](int start, int end) {
    return [start, end](CamExportDlg& dlg) {
      set_minutes(dlg.start_picker, start);
      set_minutes(dlg.end_picker, end);
      click(dlg.m_hWnd, IDC_EXPORT_QUERY);
      return true;
    };
  };
  auto export_unselected = [](CamExportDlg& dlg) {
    click(dlg.m_hWnd, IDC_EXPORT_RUN);
    return true;
  };
  run_dialog({range(8 * 60, 8 * 60), range(9 * 60, 8 * 60), read_rows(), export_unselected});
  EXPECT_TRUE(rows.empty()) << "nothing was listed";
  EXPECT_EQ(boxes, (std::vector<std::string>{"|开始时间不能和结束时间相同,请重新填写!\n",
                                             "|开始时间不能晚于结束时间,请重新填写!\n",
                                             "|请选中其中一个文件导出!\n"}));
  EXPECT_EQ(chooser_calls, 0);
}

TEST_F(ExportDialogs, ACancelledSaveDialogExportsNothing) {
  chosen.clear();
  bool chooser_was_asked = false;
  auto wait_for_chooser = [&](CamExportDlg&) { return chooser_was_asked = chooser_calls == 1; };
  run_dialog({query(), select_first_row_and_export(), wait_for_chooser});
  EXPECT_TRUE(chooser_was_asked);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(fs::exists(".export_file_name.mp4"));
  EXPECT_FALSE(fs::exists("export_file_name.mp4"));
  EXPECT_TRUE(names_in(out.path()).empty());
}

// Each failed step is named in the message, with the folder it concerns or
// the AVI that was kept for the user; "录像文件导出失败!" comes first as ever.
TEST_F(ExportDialogs, EachFailedStepIsNamedInItsMessage) {
  TempDir program;
  write_converter(program.path(), "exit 1");
  const std::string shared = out.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string target;
    std::string message;
    std::vector<std::string> left;  // in the target's folder
  };
  std::unique_ptr<NoConverter> no_converter;
  std::unique_ptr<ReadOnlyFolder> read_only;
  const std::vector<Case> cases = {
      {"converter missing", [&] { no_converter = std::make_unique<NoConverter>(); }, out.file("a.mp4"),
       "录像文件导出失败!\n找不到转换程序ffmpeg,无法转换为MP4文件。\n录像已保存为AVI文件:\n" + out.file("a.avi") + "\n",
       {"a.avi", "shared"}},
      {"converter fails", [&] { set_program_folder(program.path().c_str()); }, out.file("b.mp4"),
       "录像文件导出失败!\n转换程序ffmpeg转换MP4文件时出错。\n录像已保存为AVI文件:\n" + out.file("b.avi") + "\n",
       {"a.avi", "b.avi", "shared"}},
      {"read-only folder", [&] { read_only = std::make_unique<ReadOnlyFolder>(shared); }, shared + "/c.mp4",
       "录像文件导出失败!\n无法写入文件夹:\n" + shared + "\n", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    boxes.clear();
    k.prepare();
    if (read_only && !read_only->ready()) {
      std::printf("skipped: no way to make a folder read-only here\n");
      continue;
    }
    chosen = k.target;
    run_dialog({query(), select_first_row_and_export(), wait_for_box()});
    no_converter.reset();
    EXPECT_EQ(boxes, std::vector<std::string>{"|" + k.message});
    EXPECT_EQ(names_in(fs::path(k.target).parent_path()), k.left);
  }
  EXPECT_TRUE(started.empty()) << "no success question, nothing opened";
}

// The recording chosen goes away between 查询 and 导出 (the quota took it,
// or someone deleted it): the message says so; nothing is made.
TEST_F(ExportDialogs, ARecordingGoneAfterTheQueryIsSaid) {
  chosen = out.file("gone.mp4");
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", files_[0].year, files_[0].month, files_[0].day);
  const std::string recording = record_root_ + "/chl0/" + day + "/" + files_[0].name;
  const std::string aside = out.file("aside.mda");
  auto take_it_away = [&](CamExportDlg&) {
    fs::rename(recording, aside);
    return true;
  };
  run_dialog({query(), take_it_away, select_first_row_and_export(), wait_for_box()});
  fs::rename(aside, recording);
  EXPECT_EQ(boxes, std::vector<std::string>{"|录像文件导出失败!\n录像文件已不存在,或其中没有可导出的画面。\n"});
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(names_in(out.path()), std::vector<std::string>{}) << "nothing was made";
}

// The converter waits for the test's word that never comes: Esc while it
// runs kills it; the progress dialog stays, its button live, until its
// thread has ended, then says the export was cancelled. Nothing is left.
TEST_F(ExportDialogs, EscDuringTheConversionCancelsItWithoutBlocking) {
  TempDir program;
  const std::string gate = program.file("gate");
  write_converter(program.path(), "while [ ! -e '" + gate + "' ]; do sleep 0.05; done\nexec /usr/bin/ffmpeg \"$@\"");
  set_program_folder(program.path().c_str());
  chosen = out.file("clip.mp4");
  HWND progress = nullptr;
  bool live_after_esc = false;
  // Esc once the recording is read and the converter holds the export, so
  // that what is stopped is the converter's wait, however fast the reading.
  auto press_esc = [&](CamExportDlg&) {
    progress = test_support::find_dialog_with_control(IDC_EXPORT_PROGRESS);
    if (!progress) return false;
    HWND bar = ::GetDlgItem(progress, IDC_EXPORT_PROGRESS);
    if (::SendMessageA(bar, PBM_GETPOS, 0, 0) < kExportReadingPercent) return false;
    // What Esc sends a dialog, handled before this returns.
    ::SendMessageA(progress, WM_COMMAND, IDCANCEL, 0);
    live_after_esc = ::IsWindow(progress) && ::IsWindowEnabled(::GetDlgItem(progress, IDOK)) != FALSE;
    return true;
  };
  run_dialog({query(), select_first_row_and_export(), press_esc, wait_for_box()});
  EXPECT_TRUE(live_after_esc) << "the button stays live until the end";
  EXPECT_FALSE(::IsWindow(progress));
  EXPECT_EQ(boxes, std::vector<std::string>{"|录像文件导出已取消!\n"});
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(names_in(out.path()).empty()) << "no MP4, not even in part, and no AVI";
}

// The save dialog itself, which opens in the current folder with the name
// "export_file_name.mp4": a name typed there is where the MP4 goes; Esc
// there exports nothing.
TEST_F(ExportDialogs, TheSaveDialogNamesTheMp4OrCancelsTheExport) {
  set_export_target_chooser({});
  const fs::path was = fs::current_path();
  ASSERT_EQ(chdir(out.path().c_str()), 0);
  auto save_dialog = []() -> HWND {
    HWND active = ::GetActiveWindow();
    char caption[64] = {};
    ::GetWindowTextA(active, caption, sizeof caption);
    return std::string(caption) == "另存为" ? active : nullptr;
  };
  std::string proposed;
  auto type_name = [&](CamExportDlg&) {
    HWND dialog = save_dialog();
    if (!dialog) return false;
    HWND edit = nullptr;
    for (HWND c = ::GetWindow(dialog, GW_CHILD); c && !edit; c = ::GetWindow(c, GW_HWNDNEXT)) {
      char cls[32] = {};
      ::GetClassNameA(c, cls, sizeof cls);
      if (std::string(cls) == WC_EDITA) edit = c;
    }
    char text[64] = {};
    ::GetWindowTextA(edit, text, sizeof text);
    proposed = text;
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    platform::inject_text("mine");
    platform::inject_key(VK_RETURN, true);
    platform::inject_key(VK_RETURN, false);
    return true;
  };
  auto press_esc = [&](CamExportDlg&) {
    if (!save_dialog()) return false;
    platform::inject_key(VK_ESCAPE, true);
    platform::inject_key(VK_ESCAPE, false);
    return true;
  };
  auto save_dialog_gone = [&](CamExportDlg&) { return !save_dialog(); };
  answer = IDNO;
  run_dialog({query(), select_first_row_and_export(), type_name, wait_for_box(), select_first_row_and_export(),
              press_esc, save_dialog_gone});
  fs::current_path(was);
  EXPECT_EQ(proposed, "export_file_name.mp4");
  EXPECT_EQ(boxes, std::vector<std::string>{"导出成功|录像文件导出成功,是否打开文件夹？"});
  EXPECT_TRUE(started.empty()) << "No opens nothing";
  EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"mine.mp4"});
  EXPECT_EQ(probe(out.file("mine.mp4")).streams.size(), 2u);
}

}  // namespace
