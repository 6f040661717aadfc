// The system settings dialog, the system information page and the password
// dialog, headless with a temporary HOME: what they show, what they refuse
// and what a save changes (the file, the cache and the running channels).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/channel_callbacks.h"
#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/program_folder.h"
#include "platform/base/message_box.h"
#include "platform/base/text_codec.h"
#include "platform/gui/message_loop.h"
#include "platform/media/virtual_devices.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "store/recorder.h"
#include "tests/support/known_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/program_session.h"
#include "ui/app_resources.h"
#include "ui/resource_ids.h"
#include "ui/set_password_dlg.h"
#include "ui/sys_set_dlg.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUid = "P11z2a3b4c7d6";  // of the adapter 00:1A:2B:3C:4D:5E

std::string text_of(HWND dlg, int id) {
  char text[1024] = {};
  ::GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

void set_text(HWND dlg, int id, const std::string& text) { ::SetDlgItemTextA(dlg, id, text.c_str()); }

void click(HWND dlg, int id) { ::SendMessageA(::GetDlgItem(dlg, id), BM_CLICK, 0, 0); }

HWND child_of_class(HWND parent, const char* cls) {
  for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    char name[64] = {};
    ::GetClassNameA(c, name, sizeof name);
    if (std::string(name) == cls) return c;
  }
  return nullptr;
}

// `count` times "像" in GBK.
std::string gbk_characters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xCF\xF1";
  return text;
}

class SystemSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    sysconf_reset_cache_for_test();
    register_app_resources();
    platform::set_message_box_handler([this](const char* text, const char* caption, unsigned) {
      boxes.push_back(text);
      captions.push_back(caption);
      return IDOK;
    });
  }
  void TearDown() override {
    for (const std::string& caption : captions) EXPECT_EQ(caption, "Tarnwick");
    platform::set_idle_handler(nullptr);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      stop_channel(ch);
      camera_table[ch] = CameraRecord{};
    }
    platform::set_message_box_handler(nullptr);
    platform::reset_virtual_camera_controls();
    sysconf_reset_cache_for_test();
    unsetenv("TARNWICK_VIRTUAL_CAMERAS");
    unsetenv("TARNWICK_VIRTUAL_AUDIO");
  }

  // Runs `dialog` modally and plays the steps one at a time while its loop
  // is idle, each with the dialog still open (a dialog opened from it runs
  // the later steps in its own loop). A dialog that stays open after the
  // last step, or steps left when it closed, fail the test.
  INT_PTR run(CDialog& dialog, std::vector<std::function<void(HWND)>> steps) {
    size_t next = 0;
    bool gave_up = false;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    platform::set_idle_handler([&]() {
      HWND dlg = dialog.m_hWnd;
      if (dlg && next < steps.size()) {
        steps[next++](dlg);
      } else if (!gave_up && std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the dialog did not close";
        gave_up = true;
        if (dlg) ::EndDialog(dlg, -1);
      }
      std::this_thread::sleep_for(1ms);
      return true;
    });
    INT_PTR result = dialog.DoModal();
    platform::set_idle_handler(nullptr);
    EXPECT_EQ(next, steps.size()) << "the dialog closed before its last step";
    return result;
  }

  // The settings the file holds, read past the cache.
  SystemConfig on_disk() {
    SystemConfig c{};
    EXPECT_EQ(sysconf_load(&c), 0);
    return c;
  }

  // Keeps `root` in sys.conf as the stored recording root and has it read
  // afresh, as at a start.
  void store_root(const std::string& root) {
    SystemConfig c = on_disk();
    std::memset(c.root, 0, sizeof c.root);
    std::snprintf(c.root, sizeof c.root, "%s", root.c_str());
    ASSERT_EQ(sysconf_save(&c), 0);
    sysconf_reset_cache_for_test();
  }

  std::string folder() const { return home.path() + "/Tarnwick"; }

  // Channel 0 on a virtual camera, recording under the current root.
  void start_camera_channel() {
    setenv("TARNWICK_VIRTUAL_CAMERAS", "Test Camera=testsrc2=size=320x240:rate=15,format=yuyv422", 1);
    setenv("TARNWICK_VIRTUAL_AUDIO", "none", 1);
    set_program_folder(TARNWICK_PROGRAM_FOLDER);
    CameraRecord& rec = camera_table[0];
    rec = CameraRecord{};
    rec.type = kCameraPc;
    std::snprintf(rec.name, sizeof rec.name, "%s", "Test Camera");
    rec.source.pc.device_number = 1;
    camera_record_defaults(&rec);
    ASSERT_EQ(start_channel(0), 0);
    ASSERT_NE(channel_runtime_table[0].recorder, nullptr);
    // Without a running server the library refuses the channel and says
    // so; the pipeline records all the same.
    boxes.clear();
    captions.clear();
  }

  std::string recorder_root() const { return channel_runtime_table[0].recorder->state->record_root; }

  // Whether channel 0 makes a recording below `record_folder` within 30 s.
  // A new root takes over at the camera's next key frame, not at the save.
  static bool records_in(const std::string& record_folder) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!test_support::has_recording(record_folder + "/chl0") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    return test_support::has_recording(record_folder + "/chl0");
  }

  TempHome home;
  test_support::KnownMachine machine;
  std::vector<std::string> boxes, captions;
};

}  // namespace

TEST_F(SystemSettings, FieldsShowTheSystemFileWithThePasswordMasked) {
  SystemConfig c = on_disk();
  const std::string root = home.path() + "/camera records";
  std::snprintf(c.root, sizeof c.root, "%s", root.c_str());
  c.quota_gb = 35;
  std::snprintf(c.password, sizeof c.password, "%s", "s3cret-pw");
  ASSERT_EQ(sysconf_save(&c), 0);
  SysSetDlg dlg;
  run(dlg, {[&](HWND d) {
              EXPECT_EQ(text_of(d, IDC_SYSSET_ROOT), root);
              EXPECT_EQ(text_of(d, IDC_SYSSET_QUOTA), "35");
              HWND password = ::GetDlgItem(d, IDC_SYSSET_PASSWORD);
              EXPECT_TRUE(::GetWindowLongA(password, GWL_STYLE) & ES_PASSWORD);
              EXPECT_EQ(::SendMessageA(password, EM_GETPASSWORDCHAR, 0, 0), '*') << "shown only as stars";
              EXPECT_EQ(text_of(d, IDC_SYSSET_PASSWORD), "s3cret-pw");
              EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, IDC_SYSSET_BACK))) << "返回 is hidden";
            },
            [](HWND d) { ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_TRUE(boxes.empty());
  SetPasswordDlg password;
  run(password, {[](HWND d) {
                   HWND edit = ::GetDlgItem(d, IDC_SETPW_PASSWORD);
                   EXPECT_EQ(::SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
                 },
                 [](HWND d) { click(d, IDCANCEL); }});
}

// Each field in turn: what it is filled with, and the message that refuses
// the whole record. Nothing is saved and the dialog stays open.
TEST_F(SystemSettings, FieldsThatCannotBeSavedAreRefusedWithTheirMessage) {
  struct Case {
    const char* what;
    std::string root, quota, password;
    const char* message;
  };
  const std::string good_root = home.path() + "/rec";
  const std::vector<Case> cases = {
      {"empty root", "", "20", "pw", "存储路径为空,请重新填写!\n"},
      {"empty quota", good_root, "", "pw", "存储空间大小为空,请重新填写!\n"},
      {"empty password", good_root, "20", "", "远程登录密码为空,请重新填写!\n"},
      {"all empty: the first one is named", "", "", "", "存储路径为空,请重新填写!\n"},
      {"quota abc", good_root, "abc", "pw", "存储空间大小应为正整数,请重新填写!\n"},
      {"quota 0", good_root, "0", "pw", "存储空间大小应为正整数,请重新填写!\n"},
      {"quota -5", good_root, "-5", "pw", "存储空间大小应为正整数,请重新填写!\n"},
      {"quota 12x", good_root, "12x", "pw", "存储空间大小应为正整数,请重新填写!\n"},
      {"quota with a space", good_root, " 12", "pw", "存储空间大小应为正整数,请重新填写!\n"},
      {"quota past int32", good_root, "2147483648", "pw", "存储空间大小应为正整数,请重新填写!\n"},
      {"relative root", "records", "20", "pw", "存储路径应为以/开头的完整路径,请重新填写!\n"},
      {"root of 451 bytes", "/" + std::string(450, 'r'), "20", "pw", "存储路径过长(最多450个字节),请重新填写!\n"},
      // 150 GBK characters: 304 bytes as typed, 454 on disk.
      {"root of 451 bytes on disk", "/a" + gbk_characters(150) + "/b", "20", "pw",
       "存储路径过长(最多450个字节),请重新填写!\n"},
      {"root below a file", home.path() + "/a file/records", "20", "pw", "存储路径无法创建,请重新填写!\n"},
      {"password of 32 bytes", good_root, "20", std::string(32, 'p'), "远程登录密码过长(最多31个字节),请重新填写!\n"},
  };
  write_file(home.path() + "/a file", {'x'});
  on_disk();
  const std::vector<uint8_t> before = read_file(folder() + "/sys.conf");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    boxes.clear();
    SysSetDlg dlg;
    run(dlg, {[&](HWND d) {
                set_text(d, IDC_SYSSET_ROOT, k.root);
                set_text(d, IDC_SYSSET_QUOTA, k.quota);
                set_text(d, IDC_SYSSET_PASSWORD, k.password);
                click(d, IDC_SYSSET_OK);
              },
              [](HWND d) {
                EXPECT_TRUE(::IsWindowVisible(d)) << "the dialog stays open";
                ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
              }});
    EXPECT_EQ(boxes, std::vector<std::string>{k.message});
    EXPECT_EQ(read_file(folder() + "/sys.conf"), before) << "nothing saved";
  }
}

// The largest values that fit are taken whole, and the whole record is
// saved again with the device identifier; Enter saves as "确定" does.
TEST_F(SystemSettings, ValuesThatFitAreSavedWholeWithTheIdentifier) {
  // 450 bytes in all, below a folder the recorders can write in.
  const std::string root = home.path() + "/" + std::string(449 - home.path().size(), 'r');
  const std::string password(31, 'p');
  SysSetDlg dlg;
  INT_PTR result = run(dlg, {[&](HWND d) {
                               set_text(d, IDC_SYSSET_ROOT, root);
                               set_text(d, IDC_SYSSET_QUOTA, "0020");
                               set_text(d, IDC_SYSSET_PASSWORD, password);
                               ::SendMessageA(d, WM_COMMAND, IDOK, 0);
                             }});
  EXPECT_EQ(result, IDCANCEL) << "a save ends the dialog the way cancelling does";
  EXPECT_TRUE(boxes.empty());
  SystemConfig c = on_disk();
  EXPECT_EQ(std::string(c.root), root);
  EXPECT_EQ(c.quota_gb, 20);
  EXPECT_EQ(std::string(c.password), password);
  EXPECT_STREQ(c.uid, kUid);
  char cached[32] = {};
  sysconf_get_password(cached);
  EXPECT_EQ(std::string(cached), password) << "the cache follows the save";
}

TEST_F(SystemSettings, ChangingOnlyThePasswordKeepsRootQuotaAndIdentifier) {
  SystemConfig before = on_disk();
  SysSetDlg dlg;
  run(dlg, {[](HWND d) {
    set_text(d, IDC_SYSSET_PASSWORD, "changed-pw");
    click(d, IDC_SYSSET_OK);
  }});
  SystemConfig after = on_disk();
  SystemConfig expected = before;
  std::memset(expected.password, 0, sizeof expected.password);
  std::strcpy(expected.password, "changed-pw");
  EXPECT_EQ(std::memcmp(&after, &expected, sizeof after), 0);
  EXPECT_STREQ(after.uid, kUid);
}

// A new root reaches the running channel's recorder: its next recording
// is made there.
TEST_F(SystemSettings, ANewRootMovesTheNextRecordingThere) {
  start_camera_channel();
  const std::string new_root = home.path() + "/new root";
  SysSetDlg dlg;
  run(dlg, {[&](HWND d) {
    set_text(d, IDC_SYSSET_ROOT, new_root);
    click(d, IDC_SYSSET_OK);
  }});
  EXPECT_TRUE(records_in(new_root + "/record"));
  EXPECT_EQ(recorder_root(), new_root + "/record");
}

// A save that cannot be written says so, the dialog stays open, and the
// file, the cache and the running channel keep the old root.
TEST_F(SystemSettings, AFailedSaveIsReportedAndChangesNothing) {
  start_camera_channel();
  const std::string old_root = recorder_root();
  const std::vector<uint8_t> before = read_file(folder() + "/sys.conf");
  struct Way {
    const char* what;
    std::function<void()> break_folder;
    std::function<void()> mend;
  };
  const std::vector<Way> ways = {
      {"read-only folder", [&] { chmod(folder().c_str(), 0500); }, [&] { chmod(folder().c_str(), 0700); }},
      // sys.conf can never be replaced by a file while a folder of that
      // name holds something, whoever runs the test.
      {"a folder in the file's place",
       [&] {
         fs::rename(folder() + "/sys.conf", folder() + "/sys.conf.kept");
         fs::create_directories(folder() + "/sys.conf/inside");
       },
       [&] {
         fs::remove_all(folder() + "/sys.conf");
         fs::rename(folder() + "/sys.conf.kept", folder() + "/sys.conf");
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    way.break_folder();
    // Privileges that ignore a folder's mode make that way no test.
    bool possible = access(folder().c_str(), W_OK) != 0 || !fs::is_regular_file(folder() + "/sys.conf");
    way.mend();
    if (!possible) continue;
    boxes.clear();
    SysSetDlg dlg;
    run(dlg, {[&](HWND d) {
                way.break_folder();
                set_text(d, IDC_SYSSET_ROOT, home.path() + "/elsewhere");
                click(d, IDC_SYSSET_OK);
              },
              [&](HWND d) {
                EXPECT_TRUE(::IsWindowVisible(d)) << "the dialog stays open";
                way.mend();
                ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
              }});
    EXPECT_EQ(boxes, std::vector<std::string>{"保存失败!\n"});
    EXPECT_EQ(read_file(folder() + "/sys.conf"), before);
    char root[512] = {};
    sysconf_get_root(root);
    EXPECT_EQ(std::string(root) + "/record", old_root);
    EXPECT_EQ(recorder_root(), old_root) << "the channel keeps its root";
  }
}

// The tree item called `name` below `parent` (the roots when null).
HTREEITEM tree_item(CTreeCtrl& tree, HTREEITEM parent, const std::string& name) {
  for (HTREEITEM c = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); c; c = tree.GetNextSiblingItem(c))
    if (std::string(tree.GetItemText(c)) == name) return c;
  ADD_FAILURE() << "no folder " << name;
  return nullptr;
}

// In the folder browser, opens the home folder, selects its sub-folder
// `name` and clicks "确定".
void pick_in_browser(HWND browser, const std::string& name) {
  CTreeCtrl tree;
  tree.Attach(child_of_class(browser, WC_TREEVIEWA));
  HTREEITEM home_item = tree.GetRootItem();
  tree.Expand(home_item, TVE_EXPAND);
  tree.SelectItem(tree_item(tree, home_item, name));
  tree.Detach();
  click(browser, IDOK);
}

// The folder the user picks in the browser lands in the root field with
// '/' for every '\', and nothing is saved until "确定"; a cancelled browser
// leaves the field alone.
TEST_F(SystemSettings, TheFolderBrowsersChoiceLandsInTheRootField) {
  struct Case { const char* folder; std::string shown; };
  const Case cases[] = {{"Rec", home.path() + "/Rec"}, {"C:\\Rec", home.path() + "/C:/Rec"}, {nullptr, ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.folder ? k.folder : "cancelled");
    if (k.folder) fs::create_directory(home.path() + "/" + k.folder);
    on_disk();  // made on first use
    const std::vector<uint8_t> before = read_file(folder() + "/sys.conf");
    std::string field, before_field, title;
    SysSetDlg dlg;
    run(dlg, {[&](HWND d) {
                before_field = text_of(d, IDC_SYSSET_ROOT);
                ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_SYSSET_BROWSE, BN_CLICKED), 0);
              },
              [&](HWND) {
                // Runs inside the browser's own loop.
                HWND browser = ::GetActiveWindow();
                HWND static_title = child_of_class(browser, "Static");
                char text[128] = {};
                ::GetWindowTextA(static_title, text, sizeof text);
                title = text;
                if (!k.folder) {
                  ::SendMessageA(browser, WM_COMMAND, IDCANCEL, 0);
                  return;
                }
                pick_in_browser(browser, k.folder);
              },
              [&](HWND d) {
                field = text_of(d, IDC_SYSSET_ROOT);
                ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
              }});
    EXPECT_EQ(title, "请选择存储目录：");
    EXPECT_EQ(field, k.folder ? k.shown : before_field);
    EXPECT_EQ(read_file(folder() + "/sys.conf"), before) << "nothing saved yet";
  }
}

// A root typed and the same root chosen in the browser name one folder on
// disk, in UTF-8; the record holds the same GBK bytes either way, and the
// dialog shows the same text when it opens again.
TEST_F(SystemSettings, ATypedAndABrowsedRootNameOneUtf8Folder) {
  start_camera_channel();
  const std::string gbk_name = "\xC2\xBC\xCF\xF1" "2";  // "录像2" as the edit gives it
  const std::string utf8_name = reinterpret_cast<const char*>(u8"录像2");
  const std::string typed = home.path() + "/" + gbk_name;
  SysSetDlg typing;
  run(typing, {[&](HWND d) {
    set_text(d, IDC_SYSSET_ROOT, typed);
    click(d, IDC_SYSSET_OK);
  }});
  EXPECT_TRUE(records_in(home.path() + "/" + utf8_name + "/record"));
  EXPECT_EQ(recorder_root(), home.path() + "/" + utf8_name + "/record");
  const std::vector<uint8_t> typed_record = read_file(folder() + "/sys.conf");

  std::string shown_after_typing, browsed;
  SysSetDlg browsing;
  run(browsing, {[&](HWND d) {
                   shown_after_typing = text_of(d, IDC_SYSSET_ROOT);
                   set_text(d, IDC_SYSSET_ROOT, home.path());
                   ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_SYSSET_BROWSE, BN_CLICKED), 0);
                 },
                 [&](HWND) {
                   HWND browser = ::GetActiveWindow();
                   pick_in_browser(browser, gbk_name);
                 },
                 [&](HWND d) {
                   browsed = text_of(d, IDC_SYSSET_ROOT);
                   click(d, IDC_SYSSET_OK);
                 }});
  EXPECT_EQ(shown_after_typing, typed);
  EXPECT_EQ(browsed, typed);
  EXPECT_EQ(read_file(folder() + "/sys.conf"), typed_record) << "the browsed root is stored as the typed one";
  EXPECT_TRUE(boxes.empty());

  std::string reopened;
  SysSetDlg again;
  run(again, {[&](HWND d) {
    reopened = text_of(d, IDC_SYSSET_ROOT);
    ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
  }});
  EXPECT_EQ(reopened, typed);
  std::vector<std::string> folders;
  for (const fs::directory_entry& e : fs::directory_iterator(home.path()))
    if (e.is_directory() && e.path().filename().string()[0] != '.') folders.push_back(e.path().filename());
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"Tarnwick", utf8_name})) << "one folder for the root";
}

// A folder whose name GBK cannot hold (a letter GBK lacks, or bytes that
// are no UTF-8 at all) cannot be named by the record: the browser's choice
// is refused with a message and the field keeps what it had.
TEST_F(SystemSettings, ABrowsedFolderWhoseNameGbkCannotHoldIsRefused) {
  struct Case { const char* what; std::string on_disk, shown_in_tree; };
  const Case cases[] = {
      {"a letter GBK lacks", reinterpret_cast<const char*>(u8"Über"), "?ber"},
      // Not UTF-8 at all: each broken byte is one "?".
      {"GBK bytes made by an older version", "\xCF\xF1" "x", "??x"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::create_directory(home.path() + "/" + k.on_disk);
    boxes.clear();
    std::string before, after;
    SysSetDlg dlg;
    run(dlg, {[&](HWND d) {
                before = text_of(d, IDC_SYSSET_ROOT);
                ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_SYSSET_BROWSE, BN_CLICKED), 0);
              },
              [&](HWND) {
                HWND browser = ::GetActiveWindow();
                pick_in_browser(browser, k.shown_in_tree);
              },
              [&](HWND d) {
                after = text_of(d, IDC_SYSSET_ROOT);
                ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
              }});
    EXPECT_EQ(boxes, std::vector<std::string>{"所选文件夹的名称含有系统不支持的字符,请重新选择!\n"});
    EXPECT_EQ(after, before);
    fs::remove(home.path() + "/" + k.on_disk);
  }
}

// A file whose root is empty (or cannot take recordings) does not send the
// recordings to /record at the top of the disk: they go below the default
// root, the configuration folder.
TEST_F(SystemSettings, AnEmptyRootInTheFileRecordsBelowTheDefaultRoot) {
  SystemConfig c = on_disk();
  std::memset(c.root, 0, sizeof c.root);
  ASSERT_EQ(sysconf_save(&c), 0);
  sysconf_reset_cache_for_test();
  start_camera_channel();
  EXPECT_EQ(recorder_root(), folder() + "/record");
  EXPECT_TRUE(records_in(folder() + "/record"));
  EXPECT_EQ(std::string(on_disk().root), "") << "the file keeps what it holds";
}

// The disk of the stored root is not plugged in at start: the recorders
// use the default root meanwhile, but the dialog shows the stored root
// (with a line saying so), and a save of the password alone, from the
// dialog, the password dialog or a remote viewer, keeps it in sys.conf.
TEST_F(SystemSettings, AStoredRootThatCannotBeUsedIsShownAndKeptByPasswordSaves) {
  write_file(home.path() + "/usbdisk", {'x'});  // in the mount point's place
  const std::string stored_root = home.path() + "/usbdisk/rec";
  store_root(stored_root);
  start_camera_channel();
  EXPECT_EQ(recorder_root(), folder() + "/record") << "the default stands in";
  std::vector<uint8_t> expected = read_file(folder() + "/sys.conf");
  auto expect_root_kept_with_password = [&](const char* password) {
    std::memset(expected.data() + offsetof(SystemConfig, password), 0, sizeof SystemConfig::password);
    std::memcpy(expected.data() + offsetof(SystemConfig, password), password, std::strlen(password));
    EXPECT_EQ(read_file(folder() + "/sys.conf"), expected) << password;
  };

  std::string shown, note;
  SysSetDlg dlg;
  run(dlg, {[&](HWND d) {
    shown = text_of(d, IDC_SYSSET_ROOT);
    note = text_of(d, IDC_SYSSET_ROOT_NOTE);
    set_text(d, IDC_SYSSET_PASSWORD, "from-dialog");
    click(d, IDC_SYSSET_OK);
  }});
  EXPECT_EQ(shown, stored_root);
  EXPECT_EQ(note, "此路径现在无法使用,录像暂存于默认路径:\n" + folder());
  EXPECT_TRUE(boxes.empty()) << "an unchanged root is not checked";
  expect_root_kept_with_password("from-dialog");
  EXPECT_EQ(recorder_root(), folder() + "/record");

  SetPasswordDlg password;
  run(password, {[](HWND d) {
    set_text(d, IDC_SETPW_PASSWORD, "from-password-dialog");
    click(d, IDC_SETPW_OK);
  }});
  expect_root_kept_with_password("from-password-dialog");

  ConfigItem item{};
  std::snprintf(item.key, sizeof item.key, "%s", kKeyPassword);
  std::snprintf(item.value, sizeof item.value, "%s", "from-viewer");
  channel_set_items(&channel_runtime_table[0], &item, 1);
  expect_root_kept_with_password("from-viewer");
  sysconf_reset_cache_for_test();
  char root[512] = {};
  sysconf_get_root(root);
  EXPECT_EQ(std::string(root), folder()) << "the next start stands in again";
}

// A remote viewer changes the password while the dialog is open (an owner
// changing a leaked one from afar); the user changes only the quota: the
// save keeps the viewer's password, not the one the dialog opened with.
TEST_F(SystemSettings, ASaveKeepsThePasswordAViewerSetWhileTheDialogWasOpen) {
  SystemConfig before = on_disk();
  SysSetDlg dlg;
  run(dlg, {[](HWND d) {
    ConfigItem item{};
    std::snprintf(item.key, sizeof item.key, "%s", kKeyPassword);
    std::snprintf(item.value, sizeof item.value, "%s", "from-viewer");
    channel_set_items(&channel_runtime_table[0], &item, 1);
    set_text(d, IDC_SYSSET_QUOTA, "35");
    click(d, IDC_SYSSET_OK);
  }});
  EXPECT_TRUE(boxes.empty());
  SystemConfig expected = before;
  std::memset(expected.password, 0, sizeof expected.password);
  std::strcpy(expected.password, "from-viewer");
  expected.quota_gb = 35;
  SystemConfig after = on_disk();
  EXPECT_EQ(std::memcmp(&after, &expected, sizeof expected), 0);
  char cached[32] = {};
  sysconf_get_password(cached);
  EXPECT_STREQ(cached, "from-viewer");
}

// The disk of the stored root is plugged in while the program runs: it is
// taken up when "系统设置" opens or at its "确定", and the next recording
// is made there; the file keeps the stored root.
TEST_F(SystemSettings, AStoredRootPluggedInWhileRunningIsTakenUp) {
  const std::string mount_point = home.path() + "/usbdisk";
  const std::string stored_root = mount_point + "/rec";
  struct Way {
    const char* what;
    bool plug_in_before_opening;
  };
  for (const Way way : {Way{"at 确定", false}, Way{"when the dialog opens", true}}) {
    SCOPED_TRACE(way.what);
    write_file(mount_point, {'x'});  // in the mount point's place
    store_root(stored_root);
    start_camera_channel();
    ASSERT_EQ(recorder_root(), folder() + "/record") << "the default stands in";
    auto plug_in = [&] {
      fs::remove(mount_point);
      fs::create_directory(mount_point);
    };
    if (way.plug_in_before_opening) plug_in();
    std::string note;
    SysSetDlg dlg;
    run(dlg, {[&](HWND d) {
      note = text_of(d, IDC_SYSSET_ROOT_NOTE);
      if (!way.plug_in_before_opening) plug_in();
      set_text(d, IDC_SYSSET_QUOTA, "21");
      click(d, IDC_SYSSET_OK);
    }});
    EXPECT_EQ(note.empty(), way.plug_in_before_opening) << note;
    EXPECT_TRUE(records_in(stored_root + "/record"));
    EXPECT_EQ(recorder_root(), stored_root + "/record");
    EXPECT_EQ(std::string(on_disk().root), stored_root);
    stop_channel(0);
    fs::remove_all(mount_point);
  }
}

// A root an earlier version kept in UTF-8, whose disk is not plugged in,
// is shown as it reads (not garbled as GBK); a folder edited from it is
// stored as the characters shown.
TEST_F(SystemSettings, AnEarlierVersionsUtf8RootThatCannotBeUsedIsShownAsItReads) {
  write_file(home.path() + "/usbdisk", {'x'});
  const std::string utf8_name = reinterpret_cast<const char*>(u8"录像");
  const std::string gbk_name = "\xC2\xBC\xCF\xF1";
  store_root(home.path() + "/usbdisk/" + utf8_name);
  std::string shown;
  SysSetDlg dlg;
  run(dlg, {[&](HWND d) {
    shown = text_of(d, IDC_SYSSET_ROOT);
    set_text(d, IDC_SYSSET_ROOT, home.path() + "/disk2/" + gbk_name);
    click(d, IDC_SYSSET_OK);
  }});
  EXPECT_EQ(shown, home.path() + "/usbdisk/" + gbk_name);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(std::string(on_disk().root), home.path() + "/disk2/" + gbk_name);
  char root[512] = {};
  sysconf_get_root(root);
  EXPECT_EQ(std::string(root), home.path() + "/disk2/" + utf8_name);
}

// Changing the root says that the recordings made so far stay behind: the
// export and the clean-up look only below the root in use.
TEST_F(SystemSettings, ChangingTheRootSaysTheEarlierRecordingsStayBehind) {
  std::string before, changed, back;
  SysSetDlg dlg;
  run(dlg, {[&](HWND d) {
              before = text_of(d, IDC_SYSSET_ROOT_NOTE);
              const std::string stored = text_of(d, IDC_SYSSET_ROOT);
              set_text(d, IDC_SYSSET_ROOT, home.path() + "/elsewhere");
              changed = text_of(d, IDC_SYSSET_ROOT_NOTE);
              set_text(d, IDC_SYSSET_ROOT, stored);
              back = text_of(d, IDC_SYSSET_ROOT_NOTE);
            },
            [](HWND d) { ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(before, "");
  EXPECT_EQ(changed, "更改存储路径后,已有的录像仍留在原文件夹中,\"导出录像\"不再列出,存储空间清理也不再删除它们。"
                     "它们仍占用原磁盘的空间。");
  EXPECT_EQ(back, "");
}

// A typed root with letters GBK lacks reaches the field with a stand-in
// for each (shown as "?"): refused as the browser refuses such a folder,
// and no folder is made.
TEST_F(SystemSettings, ATypedRootWithLettersGbkLacksIsRefused) {
  on_disk();
  const std::vector<uint8_t> before = read_file(folder() + "/sys.conf");
  const std::string typed = platform::typed_utf8_to_gbk(home.path() + "/" +
                                                         reinterpret_cast<const char*>(u8"mañana😀"));
  SysSetDlg dlg;
  run(dlg, {[&](HWND d) {
              set_text(d, IDC_SYSSET_ROOT, typed);
              click(d, IDC_SYSSET_OK);
            },
            [](HWND d) {
              EXPECT_TRUE(::IsWindowVisible(d)) << "the dialog stays open";
              ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
            }});
  EXPECT_EQ(boxes, std::vector<std::string>{"存储路径含有系统不支持的字符,请重新填写!\n"});
  EXPECT_EQ(read_file(folder() + "/sys.conf"), before);
  EXPECT_FALSE(fs::exists(home.path() + "/ma?ana?"));
}

TEST_F(SystemSettings, TheInformationPageShowsVersionAndIdentifier) {
  std::string version, uid, label;
  bool info_seen = false;
  SysSetDlg dlg;
  run(dlg, {[](HWND d) { ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_SYSSET_INFO, BN_CLICKED), 0); },
            [&](HWND) {
              // Runs inside the information page's own loop.
              HWND info = ::FindWindowA(nullptr, "系统信息");
              ASSERT_NE(info, nullptr);
              info_seen = true;
              version = text_of(info, IDC_SYSINFO_VERSION);
              label = text_of(info, IDC_SYSINFO_UID_LABEL);
              uid = text_of(info, IDC_SYSINFO_UID);
              EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(info, IDC_SYSINFO_TEST)));
              click(info, IDC_SYSINFO_BACK);
            },
            [](HWND d) {
              EXPECT_EQ(::FindWindowA(nullptr, "系统信息"), nullptr) << "返回 closed the page";
              EXPECT_TRUE(::IsWindowVisible(d));
              ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
            }});
  EXPECT_TRUE(info_seen);
  EXPECT_EQ(version, "版本信息：software version v2.1.2");
  EXPECT_EQ(label, "本机UID ：");
  EXPECT_EQ(uid, kUid);
}

TEST_F(SystemSettings, ThePasswordDialogRefusesEmptyAndLongAndSetsTheRest) {
  SetPasswordDlg dlg;
  INT_PTR result = run(dlg, {[](HWND d) { click(d, IDC_SETPW_OK); },
                             [](HWND d) {
                               set_text(d, IDC_SETPW_PASSWORD, std::string(32, 'x'));
                               click(d, IDC_SETPW_OK);
                             },
                             [](HWND d) {
                               set_text(d, IDC_SETPW_PASSWORD, "new-pw");
                               click(d, IDC_SETPW_OK);
                             }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(boxes, (std::vector<std::string>{"密码为空,请重新填写!\n", "密码过长(最多31个字节),请重新填写!\n"}));
  EXPECT_STREQ(on_disk().password, "new-pw");
  char cached[32] = {};
  sysconf_get_password(cached);
  EXPECT_STREQ(cached, "new-pw");
}
