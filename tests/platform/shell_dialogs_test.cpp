// The folder browser and the save dialog, run modally on a temporary folder
// tree and driven from inside their loops by injected mouse and keyboard
// input: a folder opened, chosen and returned, cancel returning nothing,
// paths too long for the caller refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/message_box.h"
#include "platform/base/text_codec.h"
#include "platform/gui/folder_browser.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxcmn.h"
#include "tests/support/temp_dir.h"

namespace {

// ---- Driving a modal dialog -----------------------------------------------------------------

// Steps run one at a time whenever the modal loop has nothing else to do.
// A loop still waiting after the last step is stuck: the test fails and the
// window in front is cancelled, so that the run goes on.
class Script {
 public:
  // Installs the idle handler as soon as it is built, so a Script must be made before the modal
  // call it drives and must live until that call returns; a later Script installs its own handler
  // in place of this one.
  explicit Script(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
    platform::set_idle_handler([this] {
      // Each idle pass runs at most one step, so a step sees the effects of the step before once
      // the loop has handled that step's input.
      if (next_ < steps_.size()) {
        steps_[next_++]();
      } else {
        ADD_FAILURE() << "the dialog is still open after the last step";
        // #32770 is the standard dialog class; ending the front dialog with IDCANCEL lets the
        // modal call return instead of waiting forever.
        if (HWND dialog = FindWindowA("#32770", nullptr)) EndDialog(dialog, IDCANCEL);
      }
      return true;
    });
  }
  // Clearing the handler keeps later pumps from calling steps whose captured locals are gone.
  ~Script() { platform::set_idle_handler({}); }

 private:
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
};

// Looks only at direct children, in Z order, and returns the first whose class matches, or
// nullptr.
HWND child_of_class(HWND parent, const char* cls) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[64] = {};
    GetClassNameA(c, name, sizeof name);
    if (std::strcmp(name, cls) == 0) return c;
  }
  return nullptr;
}

std::string window_text(HWND hwnd) {
  char text[512] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// at is in hwnd's client coordinates and is converted to screen coordinates for the injected
// input.
void click_at(HWND hwnd, POINT at) {
  platform::advance_test_clock(1000);
  ClientToScreen(hwnd, &at);
  platform::inject_mouse_move(at.x, at.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, at.x, at.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, at.x, at.y);
}

void click_center(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  click_at(hwnd, POINT{rc.right / 2, rc.bottom / 2});
}

void press(UINT vk) {
  platform::inject_key(vk, true);
  platform::inject_key(vk, false);
}

// The tree of the dialog that runs now, as the framework's class.
struct DialogTree {
  // The dialog is taken when the object is built, so a DialogTree must be made while the browser
  // is the active window.
  HWND dialog = GetActiveWindow();
  CTreeCtrl tree;
  // The wrapper is attached to the dialog's own tree control, and the destructor detaches so the
  // wrapper gives up a handle it never owned.
  DialogTree() { tree.Attach(child_of_class(dialog, WC_TREEVIEWA)); }
  ~DialogTree() { tree.Detach(); }
  std::vector<std::string> children(HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c))
      out.push_back(std::string(tree.GetItemText(c)));
    return out;
  }
  // Returns nullptr and records a failure when no child has that text.
  HTREEITEM child(HTREEITEM parent, const std::string& name) {
    for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c))
      if (std::string(tree.GetItemText(c)) == name) return c;
    ADD_FAILURE() << "no " << name;
    return nullptr;
  }
  // TRUE asks for the rectangle of the label text only, so clicking its centre selects the item.
  POINT label_of(HTREEITEM item) {
    CRect r;
    EXPECT_TRUE(tree.GetItemRect(item, &r, TRUE));
    return r.CenterPoint();
  }
  // FALSE gives the whole row; HitTest is tried from x = 0 along the row's middle, and the first x
  // where it reports this item with exactly TVHT_ONITEMBUTTON is the expand button; (-1, -1) and a
  // failure if there is none.
  POINT button_of(HTREEITEM item) {
    CRect r;
    EXPECT_TRUE(tree.GetItemRect(item, &r, FALSE));
    for (int x = 0; x < r.right; ++x) {
      UINT flags = 0;
      if (tree.HitTest(CPoint(x, r.CenterPoint().y), &flags) == item && flags == TVHT_ONITEMBUTTON)
        return POINT{x, r.CenterPoint().y};
    }
    ADD_FAILURE() << "no button";
    return POINT{-1, -1};
  }
};

// 0700: only the owner may read, write or enter the folder.
void make_dir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path; }

class ShellDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_test_clock(1'700'000'000'000);
    // Each message box is recorded by its text and answered with box_answer_, which a test may
    // change in between to pick the answer.
    platform::set_message_box_handler([this](const char* text, const char*, unsigned) {
      boxes_.push_back(text);
      return box_answer_;
    });
  }
  void TearDown() override {
    platform::set_message_box_handler({});
    platform::pump_messages();
    platform::clear_test_clock();
  }

  std::vector<std::string> boxes_;
  int box_answer_ = IDOK;
};

// ---- Folder browser --------------------------------------------------------------------------

TEST_F(ShellDialogsTest, FolderBrowserOpensAFolderAndReturnsTheChosenOne) {
  testing_support::TempDir dir;
  make_dir(dir.file("alpha"));
  make_dir(dir.file("alpha/inner"));
  make_dir(dir.file("beta"));
  // .hidden, the symlink "link" and file.txt are there to be left out: the tree must list only
  // plain visible folders.
  make_dir(dir.file(".hidden"));
  ASSERT_EQ(symlink(dir.file("alpha").c_str(), dir.file("link").c_str()), 0);
  testing_support::write_file(dir.file("file.txt"), {1});

  char display[MAX_PATH];
  // Filling the buffer with 'x' shows whether the dialog writes a terminated name into it.
  std::memset(display, 'x', sizeof display);
  BROWSEINFOA bi{};
  bi.pidlRoot = ILCreateFromPathA(dir.path().c_str());
  bi.pszDisplayName = display;
  bi.lpszTitle = "请选择存储目录：";

  std::vector<std::string> shown, after_open;
  std::string caption, title;
  std::unique_ptr<DialogTree> t;
  Script script({
      [&] {
        t = std::make_unique<DialogTree>();
        caption = window_text(t->dialog);
        title = window_text(child_of_class(t->dialog, WC_STATICA));
        shown = t->children(t->tree.GetRootItem());
        // Step one records the dialog's text and the top level, then clicks alpha's expand button.
        click_at(t->tree.m_hWnd, t->button_of(t->child(t->tree.GetRootItem(), "alpha")));
      },
      [&] {
        HTREEITEM alpha = t->child(t->tree.GetRootItem(), "alpha");
        after_open = t->children(alpha);
        // Step two reads the children shown once alpha is open and clicks inner's label to select
        // it.
        click_at(t->tree.m_hWnd, t->label_of(t->child(alpha, "inner")));
      },
      [&] {
        click_center(GetDlgItem(t->dialog, IDOK));
        // The tree wrapper is let go inside the loop, while the dialog's windows still exist.
        t.reset();
      },
  });
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&bi);
  EXPECT_EQ(caption, "浏览文件夹");
  EXPECT_EQ(title, "请选择存储目录：");
  EXPECT_EQ(shown, (std::vector<std::string>{"alpha", "beta"})) << "no files, links or hidden folders";
  EXPECT_EQ(after_open, (std::vector<std::string>{"inner"}));
  ASSERT_NE(chosen, nullptr);
  char path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDListA(chosen, path));
  EXPECT_EQ(std::string(path), dir.file("alpha/inner"));
  EXPECT_STREQ(display, "inner");
  // The returned list is freed with CoTaskMemFree, and the root made by ILCreateFromPathA with
  // ILFree.
  CoTaskMemFree(chosen);
  ILFree(const_cast<PIDLIST_ABSOLUTE>(bi.pidlRoot));
}

TEST_F(ShellDialogsTest, FolderBrowserCancelledReturnsNothing) {
  testing_support::TempDir dir;
  // After a cancel the buffer must still read "untouched".
  char display[MAX_PATH] = "untouched";
  BROWSEINFOA bi{};
  bi.pidlRoot = ILCreateFromPathA(dir.path().c_str());
  bi.pszDisplayName = display;
  Script script({[] { press(VK_ESCAPE); }});
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
  EXPECT_STREQ(display, "untouched");

  Script by_button({[] { click_center(GetDlgItem(GetActiveWindow(), IDCANCEL)); }});
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
  ILFree(const_cast<PIDLIST_ABSOLUTE>(bi.pidlRoot));
}

struct CallbackLog {
  std::string select;  // what the callback selects when the dialog starts
  std::vector<std::string> changes;
};

// On BFFM_INITIALIZED it logs and asks the dialog to select the path in select (wParam TRUE means
// lParam is a path string); on BFFM_SELCHANGED lp is the new item, logged as a path, or as "" when
// it cannot be turned into one; 0 is returned for every message.
int CALLBACK browse_callback(HWND dlg, UINT msg, LPARAM lp, LPARAM data) {
  auto* log = reinterpret_cast<CallbackLog*>(data);
  if (msg == BFFM_INITIALIZED) {
    log->changes.push_back("initialized");
    SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(log->select.c_str()));
  }
  if (msg == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp), path);
    log->changes.push_back(path);
  }
  return 0;
}

TEST_F(ShellDialogsTest, FolderBrowserStartsAtHomeAndTheFileSystemAndFollowsTheCallersSelection) {
  testing_support::TempHome home;
  make_dir(home.path() + "/Videos");
  make_dir(home.path() + "/Videos/2026");
  make_dir(home.path() + "/.cache");
  CallbackLog log;
  // The trailing slash must still select the folder; the path that comes back has no slash at the
  // end.
  log.select = home.path() + "/Videos/2026/";
  BROWSEINFOA bi{};
  // With no pidlRoot the dialog shows its own top-level roots.
  bi.lpfn = browse_callback;
  bi.lParam = reinterpret_cast<LPARAM>(&log);
  std::vector<std::string> roots, home_children;
  Script script({[&] {
    DialogTree t;
    for (HTREEITEM r = t.tree.GetRootItem(); r; r = t.tree.GetNextSiblingItem(r))
      roots.push_back(std::string(t.tree.GetItemText(r)));
    // The first root's children: .cache is hidden and so is left out.
    home_children = t.children(t.tree.GetRootItem());
    // Enter accepts the folder the callback selected.
    press(VK_RETURN);
  }});
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&bi);
  EXPECT_EQ(roots, (std::vector<std::string>{"主文件夹", "文件系统"}));
  EXPECT_EQ(home_children, (std::vector<std::string>{"Videos"}));
  ASSERT_NE(chosen, nullptr);
  char path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDListA(chosen, path));
  EXPECT_EQ(std::string(path), home.path() + "/Videos/2026");
  ASSERT_FALSE(log.changes.empty());
  EXPECT_EQ(log.changes.front(), "initialized") << "the caller hears of the dialog before any selection";
  EXPECT_EQ(log.changes.back(), home.path() + "/Videos/2026");
  CoTaskMemFree(chosen);
}

TEST_F(ShellDialogsTest, PathsLongerThanTheCallersBufferAreRefused) {
  // "/" plus MAX_PATH letters is MAX_PATH + 1 characters and needs MAX_PATH + 2 bytes with the
  // terminator, more than path holds.
  std::string long_path = "/" + std::string(MAX_PATH, 'a');
  PIDLIST_ABSOLUTE list = ILCreateFromPathA(long_path.c_str());
  char path[MAX_PATH] = "old";
  EXPECT_FALSE(SHGetPathFromIDListA(list, path));
  // On refusal the caller's buffer is emptied, not left holding "old".
  EXPECT_STREQ(path, "");
  ILFree(list);

  // In the dialog, OK on such a folder says so and the dialog stays.
  testing_support::TempDir dir;
  std::string deep = dir.path();
  // Each level adds 61 characters, and folders are made until the path reaches at least MAX_PATH +
  // 10 characters.
  while (deep.size() < MAX_PATH + 10) {
    deep += "/" + std::string(60, 'd');
    make_dir(deep);
  }
  CallbackLog log;
  log.select = deep;
  BROWSEINFOA bi{};
  bi.pidlRoot = ILCreateFromPathA(dir.path().c_str());
  bi.lpfn = browse_callback;
  bi.lParam = reinterpret_cast<LPARAM>(&log);
  bool still_open = false;
  // Press OK on the over-long selection, check the dialog is still there, then cancel.
  Script script({[] { press(VK_RETURN); }, [&] { still_open = IsWindow(GetActiveWindow()); },
                 [] { press(VK_ESCAPE); }});
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"所选文件夹的路径太长，请选择其他文件夹。"}));
  ILFree(const_cast<PIDLIST_ABSOLUTE>(bi.pidlRoot));
}

TEST_F(ShellDialogsTest, NewFolderIsMadeInsideTheSelectedOneAndChosen) {
  testing_support::TempDir dir;
  make_dir(dir.file("alpha"));
  char display[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.pidlRoot = ILCreateFromPathA(dir.path().c_str());
  bi.pszDisplayName = display;
  HWND browser = nullptr, prompt = nullptr;
  Script script({
      [&] {
        browser = GetActiveWindow();
        click_center(GetDlgItem(browser, 0x3746));
      },
      [&] {
        prompt = GetActiveWindow();
        // A name with a slash is refused with a box; only the number of boxes, not this first
        // box's text, is checked afterwards.
        platform::inject_text("a/b");  // replaces the proposed name, which is selected
        press(VK_RETURN);
      },
      [&] {
        // Refused with a message; the prompt stays for another name.
        EXPECT_TRUE(IsWindowVisible(prompt));
        HWND edit = child_of_class(prompt, WC_EDITA);
        SetWindowTextA(edit, "");
        SetFocus(edit);
        // Letters GBK lacks: refused too, never a folder named with "?".
        platform::inject_text(platform::typed_utf8_to_gbk(reinterpret_cast<const char*>(u8"mañana😀")).c_str());
        press(VK_RETURN);
      },
      [&] {
        EXPECT_TRUE(IsWindowVisible(prompt));
        HWND edit = child_of_class(prompt, WC_EDITA);
        SetWindowTextA(edit, "");
        SetFocus(edit);
        platform::inject_text("录像");
        press(VK_RETURN);
      },
      [&] { press(VK_RETURN); },
  });
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&bi);
  // Two refusals: the slash and the letters GBK lacks; the valid name adds no box.
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1], "文件夹名称含有系统不支持的字符,请重新填写!");
  ASSERT_NE(chosen, nullptr);
  char path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDListA(chosen, path));
  // The file system gets the name in UTF-8; the user sees it in GBK.
  EXPECT_EQ(std::string(path), dir.file(platform::gbk_to_utf8("录像")));
  struct stat st {};
  EXPECT_EQ(stat(path, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The display name comes back in GBK, as typed, while the path on disk is UTF-8.
  EXPECT_STREQ(display, "录像");
  CoTaskMemFree(chosen);

  // A name that is there already is refused and nothing is chosen by it.
  boxes_.clear();
  Script again({
      [] { click_center(GetDlgItem(GetActiveWindow(), 0x3746)); },
      [] {
        SetWindowTextA(child_of_class(GetActiveWindow(), WC_EDITA), "alpha");
        press(VK_RETURN);
      },
      [] { press(VK_ESCAPE); },
  });
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"同名文件夹已存在。"}));
  ILFree(const_cast<PIDLIST_ABSOLUTE>(bi.pidlRoot));
}

// ---- Save dialog ------------------------------------------------------------------------------

constexpr char kMp4Filter[] = "Mp4文件(*.mp4)|*.mp4|所有文件(*.*) |*.*||";

// The rows of the file list of the dialog that runs now.
std::vector<std::string> listed() {
  // The list view of the active dialog is attached only long enough to read column 0 of each row.
  CListCtrl list;
  list.Attach(child_of_class(GetActiveWindow(), WC_LISTVIEWA));
  std::vector<std::string> out;
  for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(std::string(list.GetItemText(i, 0)));
  list.Detach();
  return out;
}

// Two press-release pairs with no clock change between them form one double click; every row whose
// text matches is clicked.
void double_click_row(const std::string& text) {
  CListCtrl list;
  list.Attach(child_of_class(GetActiveWindow(), WC_LISTVIEWA));
  for (int i = 0; i < list.GetItemCount(); ++i)
    if (std::string(list.GetItemText(i, 0)) == text) {
      CRect r;
      list.GetItemRect(i, &r, LVIR_LABEL);
      POINT at = r.CenterPoint();
      ClientToScreen(list.m_hWnd, &at);
      platform::advance_test_clock(1000);
      platform::inject_mouse_move(at.x, at.y);
      for (int k = 0; k < 2; ++k) {
        platform::inject_mouse_button(platform::MouseButton::kLeft, true, at.x, at.y);
        platform::inject_mouse_button(platform::MouseButton::kLeft, false, at.x, at.y);
      }
    }
  list.Detach();
}

// Types a name over whatever the name edit holds and presses Enter.
void type_name(const char* name) {
  HWND edit = child_of_class(GetActiveWindow(), WC_EDITA);
  SetFocus(edit);
  // Selecting everything first makes the injected text replace what the edit holds.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  platform::inject_text(name);
  press(VK_RETURN);
}

std::string name_in_edit() { return window_text(child_of_class(GetActiveWindow(), WC_EDITA)); }

class SaveDialogTest : public ShellDialogsTest {
 protected:
  void SetUp() override {
    ShellDialogsTest::SetUp();
    // Besides what should be listed, the hidden folder, the hidden .secret.mp4 and notes.txt
    // (against the *.mp4 filter) are there to be left out.
    make_dir(dir_.file("sub"));
    make_dir(dir_.file(".hidden"));
    testing_support::write_file(dir_.file("old.mp4"), {1, 2, 3});
    testing_support::write_file(dir_.file("notes.txt"), {1});
    testing_support::write_file(dir_.file(".secret.mp4"), {1});
  }
  std::unique_ptr<CFileDialog> export_dialog() {
    // FALSE makes a save dialog; the default extension is given with a leading dot here and
    // without one in the quiet dialog below.
    auto dlg = std::make_unique<CFileDialog>(FALSE, ".mp4", "export_file_name.mp4",
                                             OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kMp4Filter);
    // The pointer goes into dir_, which lives as long as the fixture and so outlasts every dialog
    // made here.
    dlg->m_ofn.lpstrInitialDir = dir_.path().c_str();
    return dlg;
  }
  testing_support::TempDir dir_;
};

TEST_F(SaveDialogTest, ANameWithoutExtensionGetsTheFiltersAndTheAnswerReadsBack) {
  auto dlg = export_dialog();
  std::vector<std::string> rows;
  std::string proposed, caption;
  Script script({[&] {
    caption = window_text(GetActiveWindow());
    rows = listed();
    proposed = name_in_edit();
    // "clip" has no extension, so the default is added: clip.mp4 in the starting folder.
    type_name("clip");
  }});
  ASSERT_EQ(dlg->DoModal(), IDOK);
  EXPECT_EQ(caption, "另存为");
  EXPECT_EQ(rows, (std::vector<std::string>{"..", "sub", "old.mp4"})) << "folders, then what the filter lets through";
  EXPECT_EQ(proposed, "export_file_name.mp4");
  EXPECT_EQ(std::string(dlg->GetPathName()), dir_.file("clip.mp4"));
  EXPECT_EQ(std::string(dlg->GetFileName()), "clip.mp4");
  EXPECT_EQ(std::string(dlg->GetFileTitle()), "clip");
  // The extension comes back without its dot.
  EXPECT_EQ(std::string(dlg->GetFileExt()), "mp4");
  EXPECT_EQ(std::string(dlg->GetFolderPath()), dir_.path());
  EXPECT_EQ(dlg->m_ofn.nFilterIndex, 1u);
  EXPECT_FALSE(PathFileExistsA(dir_.file("clip.mp4").c_str())) << "the dialog creates nothing";
}

TEST_F(SaveDialogTest, ReplacingAFileIsAskedFirst) {
  auto dlg = export_dialog();
  // The first prompt is answered No, which must keep the save dialog open.
  box_answer_ = IDNO;
  bool still_open = false;
  Script script({
      [] { type_name("old"); },
      [&] {
        still_open = IsWindowVisible(GetActiveWindow());
        box_answer_ = IDYES;
        type_name("old.mp4");
      },
  });
  ASSERT_EQ(dlg->DoModal(), IDOK);
  EXPECT_TRUE(still_open) << "No keeps the dialog open";
  EXPECT_EQ(boxes_, (std::vector<std::string>{"old.mp4 已存在。\n要替换它吗？", "old.mp4 已存在。\n要替换它吗？"}));
  EXPECT_EQ(std::string(dlg->GetPathName()), dir_.file("old.mp4"));

  // Without OFN_OVERWRITEPROMPT nobody is asked.
  boxes_.clear();
  // Without OFN_OVERWRITEPROMPT, "old" becomes old.mp4 and is accepted without a box.
  CFileDialog quiet(FALSE, "mp4", nullptr, OFN_HIDEREADONLY, kMp4Filter);
  quiet.m_ofn.lpstrInitialDir = dir_.path().c_str();
  Script again({[] { type_name("old"); }});
  ASSERT_EQ(quiet.DoModal(), IDOK);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SaveDialogTest, CancelIsReportedAndLeavesTheCallersBufferAlone) {
  auto dlg = export_dialog();
  Script script({[] { press(VK_ESCAPE); }});
  EXPECT_EQ(dlg->DoModal(), IDCANCEL);
  // 0 means the user cancelled, as opposed to the dialog failing.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // The buffer still holds the proposed name after a cancel.
  EXPECT_EQ(std::string(dlg->m_ofn.lpstrFile), "export_file_name.mp4");

  Script by_button({[] { click_center(GetDlgItem(GetActiveWindow(), IDCANCEL)); }});
  EXPECT_EQ(dlg->DoModal(), IDCANCEL);
}

TEST_F(SaveDialogTest, FoldersFiltersAndPatternsChangeWhatIsListed) {
  auto dlg = export_dialog();
  std::vector<std::string> in_sub, all_files, typed_pattern;
  Script script({
      [] { double_click_row("sub"); },
      [&] {
        in_sub = listed();
        double_click_row("..");
      },
      [] {
        // The second filter, "所有文件": files of any name.
        HWND combo = child_of_class(GetActiveWindow(), WC_COMBOBOXA);
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would
        // bring is sent by hand.
        SendMessageA(combo, CB_SETCURSEL, 1, 0);
        SendMessageA(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
      },
      [&] {
        all_files = listed();
        // A name with a wildcard is taken as a pattern that narrows the list, not as a file to
        // save.
        type_name("*.txt");
      },
      [&] {
        typed_pattern = listed();
        // The path is resolved against the current folder, so "sub/../readme" ends up as
        // readme.mp4 in the starting folder.
        type_name("sub/../readme");  // a relative path; "*.*" names no extension, so the default's
      },
  });
  ASSERT_EQ(dlg->DoModal(), IDOK);
  // sub is empty, so only the way back up is listed.
  EXPECT_EQ(in_sub, (std::vector<std::string>{".."}));
  EXPECT_EQ(all_files, (std::vector<std::string>{"..", "sub", "notes.txt", "old.mp4"}));
  EXPECT_EQ(typed_pattern, (std::vector<std::string>{"..", "sub", "notes.txt"}));
  EXPECT_EQ(std::string(dlg->GetPathName()), dir_.file("readme.mp4"));
  // The chosen filter index is kept in m_ofn after the dialog closes.
  EXPECT_EQ(dlg->m_ofn.nFilterIndex, 2u);
}

// A name typed with letters GBK lacks holds a stand-in for each (shown as
// "?"): refused with a message, never taken for a pattern; a "?" typed as
// such is still one.
TEST_F(SaveDialogTest, ATypedNameWithLettersGbkLacksIsRefused) {
  auto dlg = export_dialog();
  bool still_open = false;
  std::vector<std::string> rows_before, rows_after, rows_of_pattern;
  Script script({
      [&] {
        rows_before = listed();
        type_name(platform::typed_utf8_to_gbk(reinterpret_cast<const char*>(u8"mañana😀")).c_str());
      },
      [&] {
        still_open = IsWindowVisible(GetActiveWindow());
        rows_after = listed();
        // "note?.txt" is a pattern, and it matches notes.txt.
        type_name("note?.txt");
      },
      [&] {
        rows_of_pattern = listed();
        press(VK_ESCAPE);
      },
  });
  EXPECT_EQ(dlg->DoModal(), IDCANCEL);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"文件名含有系统不支持的字符,请重新填写!"}));
  EXPECT_EQ(rows_after, rows_before) << "not taken for a pattern";
  EXPECT_EQ(rows_of_pattern, (std::vector<std::string>{"..", "sub", "notes.txt"})) << "a typed ? is a pattern";
}

TEST_F(SaveDialogTest, AMissingFolderIsRefusedAndATooSmallBufferFails) {
  auto dlg = export_dialog();
  // The folder "nowhere" does not exist, so the name is refused with a box and the next step
  // cancels.
  Script script({[] { type_name("nowhere/clip"); }, [] { press(VK_ESCAPE); }});
  EXPECT_EQ(dlg->DoModal(), IDCANCEL);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("路径不存在"), std::string::npos);

  // 12 bytes is too few for the full path of clip.mp4.
  char small[12] = "a";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = small;
  ofn.nMaxFile = sizeof small;
  ofn.lpstrInitialDir = dir_.path().c_str();
  ofn.lpstrDefExt = "mp4";
  Script again({[] { type_name("clip"); }});
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
  WORD need = 0;
  // On FNERR_BUFFERTOOSMALL the first two bytes of lpstrFile hold the size needed, terminator
  // included, which is the path's length + 1.
  std::memcpy(&need, small, sizeof need);
  EXPECT_EQ(need, dir_.file("clip.mp4").size() + 1);
}

}  // namespace
