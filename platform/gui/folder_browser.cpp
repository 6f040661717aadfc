// The folder browser. See folder_browser.h. The dialog is built from our own
// template; the tree's items carry an index into the dialog's list of paths.
#include "platform/gui/folder_browser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text_codec.h"
#include "platform/gui/button.h"
#include "platform/gui/control_support.h"
#include "platform/gui/dialog.h"
#include "platform/gui/edit.h"
#include "platform/gui/static_control.h"
#include "platform/gui/tree_view.h"

namespace platform::gui {

namespace {

// Control ids for the browser's template; kNameEditId belongs to the name prompt's template
// instead.
constexpr int kTreeId = 0x3741;
constexpr int kTitleId = 0x3742;
constexpr int kNewFolderId = 0x3746;
constexpr int kNameEditId = 0x3750;
constexpr int kNameLimit = 255;  // bytes of one name on Linux file systems

// State of one running browser. It lives on SHBrowseForFolderA's stack and reaches browser_proc
// through DWLP_USER. folders only grows by push_back, so the index stored as a tree item's lParam
// keeps naming the same folder while the dialog is open.
struct Browser {
  BROWSEINFOA* info = nullptr;
  HWND dialog = nullptr;
  HWND tree = nullptr;
  struct Folder {
    std::string path;   // file-system bytes
    std::string label;  // as shown, GBK
  };
  std::vector<Folder> folders;  // item data -> folder
  std::string chosen;
  bool initialized = false;  // the caller heard BFFM_INITIALIZED
};

// Lays out, in dialog units, the title text, the tree, the new-folder button, OK and Cancel. A
// null lpszTitle gives an empty title.
DialogTemplate browser_template(const BROWSEINFOA& info) {
  return DialogTemplate{.cx = 230, .cy = 212, .caption = "浏览文件夹", .font_face = "Tahoma", .items = {
      {WC_STATICA, info.lpszTitle ? info.lpszTitle : "", kTitleId, 10, 8, 210, 20, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0},
      {WC_TREEVIEWA, "", kTreeId, 10, 32, 210, 150,
       WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0},
      {WC_BUTTONA, "新建文件夹(&M)", kNewFolderId, 10, 190, 70, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
      {WC_BUTTONA, "确定", IDOK, 110, 190, 52, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
      {WC_BUTTONA, "取消", IDCANCEL, 168, 190, 52, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
  }};
}

// A list holds one item whose cb counts its own two bytes plus the path, so the path is cb minus
// sizeof(USHORT) bytes long and carries no zero of its own. For example, "/home" is stored with cb
// 7 and reads back as 5 bytes. A null list, or an item with no path bytes, gives an empty string.
std::string path_of_list(PCIDLIST_ABSOLUTE list) {
  if (!list || list->mkid.cb <= sizeof(USHORT)) return {};
  return std::string(reinterpret_cast<const char*>(list->mkid.abID), list->mkid.cb - sizeof(USHORT));
}

// "/a/b/" and "\a\b" are "/a/b"; "/" stays.
std::string normal_path(const std::string& path) {
  std::string p = to_native_path(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The text after the last slash, in GBK for display: "/home/u" gives "u". A path with no slash, or
// ending in one (after normal_path only "/"), is shown whole.
std::string last_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
  return utf8_to_gbk(name);
}

// True when path is folder itself or lies below it. The comparison adds a "/" so that "/homework"
// is not inside "/home". For "/" the prefix is "/" alone, so every absolute path is inside it.
bool is_inside(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  std::string prefix = folder == "/" ? folder : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// ---- The tree ----------------------------------------------------------------------------------

HTREEITEM add_folder(Browser& b, HTREEITEM parent, const std::string& path, const std::string& label) {
  // The folder's index in folders becomes the item's lParam, which folder_of_item reads back.
  b.folders.push_back(Browser::Folder{path, label});
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  ins.item.pszText = const_cast<char*>(label.c_str());
  ins.item.lParam = LPARAM(b.folders.size() - 1);
  ins.item.cChildren = 1;  // not known until it is read
  return reinterpret_cast<HTREEITEM>(SendMessageA(b.tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
}

// Wraps TVM_GETNEXTITEM: code picks the root, child, next sibling or caret item, and the result is
// null when there is none.
HTREEITEM next_item(const Browser& b, HTREEITEM item, UINT code) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(b.tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// Maps an item back to its folder through lParam. Gives null for a null item, a failed lookup or
// an index outside folders.
const Browser::Folder* folder_of_item(const Browser& b, HTREEITEM item) {
  TVITEMA it{};
  it.mask = TVIF_HANDLE | TVIF_PARAM;
  it.hItem = item;
  if (!item || !SendMessageA(b.tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  return size_t(it.lParam) < b.folders.size() ? &b.folders[size_t(it.lParam)] : nullptr;
}

const std::string* path_of_item(const Browser& b, HTREEITEM item) {
  const Browser::Folder* f = folder_of_item(b, item);
  return f ? &f->path : nullptr;
}

// Reads a folder's subfolders into the tree the first time it opens.
void fill_children(Browser& b, HTREEITEM item) {
  const std::string* path = path_of_item(b, item);
  // An item that already has children is not read again. A folder with no subfolders has none, so
  // it is listed again on every expand.
  if (!path || next_item(b, item, TVGN_CHILD)) return;
  // Copied because add_folder's push_back may move the elements of folders and leave `path`
  // dangling.
  std::string folder = *path;
  // Skipping names that start with '.' leaves out hidden folders, and "." and "..".
  for (const DirEntry& e : list_directory(folder))
    if (e.is_dir && e.name[0] != '.') add_folder(b, item, join_path(folder, e.name), utf8_to_gbk(e.name));
}

// A pidlRoot holding a path makes that folder the only root, labelled with its last name.
// Otherwise the roots are the home folder (only when HOME is set and not empty) followed by "/".
void add_roots(Browser& b) {
  std::string root = normal_path(path_of_list(b.info->pidlRoot));
  if (!root.empty()) {
    add_folder(b, TVI_ROOT, root, last_name(root));
    return;
  }
  const char* home = std::getenv("HOME");
  if (home && *home) add_folder(b, TVI_ROOT, normal_path(home), "主文件夹");
  add_folder(b, TVI_ROOT, "/", "文件系统");
}

void select_item(Browser& b, HTREEITEM item) {
  // TVGN_CARET makes the item the selection; the next line scrolls it into view.
  SendMessageA(b.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  SendMessageA(b.tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
}

// Opens the tree down to `target` (as far as it exists) and selects it.
void select_path(Browser& b, const std::string& target) {
  std::string want = normal_path(target);
  HTREEITEM best = nullptr;
  // Picks the root that holds the target, preferring the longest path. With roots "/home/u" and
  // "/" and target "/home/u/docs", "/home/u" wins. If no root holds it, nothing is selected.
  for (HTREEITEM r = next_item(b, nullptr, TVGN_ROOT); r; r = next_item(b, r, TVGN_NEXT)) {
    const std::string* p = path_of_item(b, r);
    if (p && is_inside(want, *p) && (!best || p->size() > path_of_item(b, best)->size())) best = r;
  }
  // Walks down one level at a time, reading and expanding each folder and moving to the child that
  // holds want. It stops on an exact match or when no child holds it (the folder is missing or
  // hidden), so best ends as the deepest folder that exists.
  for (HTREEITEM at = best; at;) {
    best = at;
    if (*path_of_item(b, at) == want) break;
    fill_children(b, at);
    SendMessageA(b.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(at));
    HTREEITEM next = nullptr;
    for (HTREEITEM c = next_item(b, at, TVGN_CHILD); c && !next; c = next_item(b, c, TVGN_NEXT))
      if (is_inside(want, *path_of_item(b, c))) next = c;
    at = next;
  }
  if (best) select_item(b, best);
}

// ---- Buttons ---------------------------------------------------------------------------------------

void tell_callback(Browser& b, UINT msg, const std::string* path) {
  // Without a callback nothing is sent. The path goes out as a fresh item list that is freed as
  // soon as the callback returns, so a callback must copy what it keeps. A null path sends lp 0.
  if (!b.info->lpfn) return;
  PIDLIST_ABSOLUTE list = path ? ILCreateFromPathA(path->c_str()) : nullptr;
  b.info->lpfn(b.dialog, msg, reinterpret_cast<LPARAM>(list), b.info->lParam);
  ILFree(list);
}

void accept(Browser& b) {
  const Browser::Folder* folder = folder_of_item(b, next_item(b, nullptr, TVGN_CARET));
  if (!folder) return;
  // The path and its zero must fit in MAX_PATH bytes so that SHGetPathFromIDListA can copy it
  // later. A longer one keeps the dialog open with a warning.
  if (folder->path.size() + 1 > MAX_PATH) {
    MessageBoxA(b.dialog, "所选文件夹的路径太长，请选择其他文件夹。", "浏览文件夹", MB_OK | MB_ICONWARNING);
    return;
  }
  // Saved in Browser, which outlives the dialog, because SHBrowseForFolderA builds its answer from
  // chosen.
  b.chosen = folder->path;
  // The display name is the GBK label, cut to the MAX_PATH buffer the caller gives.
  if (b.info->pszDisplayName) copy_text_out(folder->label, b.info->pszDisplayName, MAX_PATH);
  EndDialog(b.dialog, IDOK);
}

// ---- The name of a new folder --------------------------------------------------------------------

struct NamePrompt {
  // Carries the accepted name, still in GBK, out of name_prompt_proc.
  std::string name;
};

// A name is one path component: not empty, no separator, not "." or "..".
// Checked in UTF-8, where the byte of a backslash is always one (in GBK it
// can be the second byte of a character).
bool valid_folder_name(const std::string& gbk) {
  std::string name = gbk_to_utf8(gbk);
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

INT_PTR CALLBACK name_prompt_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // DWLP_USER is still zero before WM_INITDIALOG stores lp, so prompt is null for earlier
  // messages; IDOK checks for that.
  auto* prompt = reinterpret_cast<NamePrompt*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      // The edit takes at most kNameLimit bytes, which matches the text buffer below (one more
      // byte for the zero).
      SendDlgItemMessageA(dlg, kNameEditId, EM_LIMITTEXT, kNameLimit, 0);
      SetDlgItemTextA(dlg, kNameEditId, "新建文件夹");
      SetFocus(GetDlgItem(dlg, kNameEditId));
      SendDlgItemMessageA(dlg, kNameEditId, EM_SETSEL, 0, -1);
      // FALSE because focus was set by hand; TRUE would let the dialog manager move focus to the
      // first control.
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      if (LOWORD(wp) == IDOK && prompt) {
        char text[kNameLimit + 1] = {};
        GetDlgItemTextA(dlg, kNameEditId, text, sizeof text);
        // Structure is checked first, then whether GBK maps back exactly, so each problem gets its
        // own message.
        if (!valid_folder_name(text)) {
          MessageBoxA(dlg, "文件夹名称不能为空，也不能包含 / 或 \\。", "新建文件夹", MB_OK | MB_ICONWARNING);
          return TRUE;
        }
        // A letter GBK lacks was typed: the folder would be named with "?".
        if (!gbk_converts_exactly(text)) {
          MessageBoxA(dlg, "文件夹名称含有系统不支持的字符,请重新填写!", "新建文件夹", MB_OK | MB_ICONWARNING);
          return TRUE;
        }
        prompt->name = text;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// Runs the modal prompt over owner. It writes *name only on OK and returns false on any other end.
bool ask_folder_name(HWND owner, std::string* name) {
  DialogTemplate t{.cx = 200, .cy = 64, .caption = "新建文件夹", .font_face = "Tahoma", .items = {
      {WC_STATICA, "文件夹名称：", 0xFFFF, 10, 10, 180, 9, WS_VISIBLE | SS_LEFT, 0},
      {WC_EDITA, "", kNameEditId, 10, 22, 180, 13, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0},
      {WC_BUTTONA, "确定", IDOK, 84, 44, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
      {WC_BUTTONA, "取消", IDCANCEL, 140, 44, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
  }};
  NamePrompt prompt;
  if (DialogBoxIndirectParamA(nullptr, &t, owner, name_prompt_proc, reinterpret_cast<LPARAM>(&prompt)) != IDOK)
    return false;
  *name = prompt.name;
  return true;
}

// Asks for a name and makes the folder inside the selected one.
void make_folder(Browser& b) {
  HTREEITEM parent = next_item(b, nullptr, TVGN_CARET);
  const std::string* where = path_of_item(b, parent);
  if (!where) return;
  // Copied before add_folder can move the folders it points into.
  std::string folder = *where;
  std::string name;
  if (!ask_folder_name(b.dialog, &name)) return;
  // The typed GBK name becomes UTF-8 file-system bytes; the label added below stays GBK.
  std::string path = join_path(folder, gbk_to_utf8(name));
  // A name already in use gets its own message; any other failure gets a general one.
  if (!CreateDirectoryA(path.c_str(), nullptr)) {
    MessageBoxA(b.dialog, GetLastError() == ERROR_ALREADY_EXISTS ? "同名文件夹已存在。" : "无法创建文件夹。",
                "新建文件夹", MB_OK | MB_ICONERROR);
    return;
  }
  // A folder already read gets the new one added; else reading it finds it.
  if (next_item(b, parent, TVGN_CHILD)) add_folder(b, parent, path, name);
  // Opens the tree down to the new folder and selects it.
  select_path(b, path);
}

INT_PTR CALLBACK browser_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG stores the Browser, hence the checks in the cases below.
  auto* b = reinterpret_cast<Browser*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      b = reinterpret_cast<Browser*>(lp);
      b->dialog = dlg;
      b->tree = GetDlgItem(dlg, kTreeId);
      if (b->info->ulFlags & BIF_NONEWFOLDERBUTTON) ShowWindow(GetDlgItem(dlg, kNewFolderId), SW_HIDE);
      add_roots(*b);
      // The first root is read and expanded at once, so its subfolders show on opening.
      HTREEITEM first = next_item(*b, nullptr, TVGN_ROOT);
      fill_children(*b, first);
      SendMessageA(b->tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(first));
      select_item(*b, first);
      // The caller hears of the dialog first, then of the selection.
      b->initialized = true;
      tell_callback(*b, BFFM_INITIALIZED, nullptr);
      tell_callback(*b, BFFM_SELCHANGED, path_of_item(*b, next_item(*b, nullptr, TVGN_CARET)));
      SetFocus(b->tree);
      // FALSE because focus was given to the tree above.
      return FALSE;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(lp);
      if (!b || nm->hdr.hwndFrom != b->tree) return FALSE;
      // Children are read only when an item expands, never when it collapses.
      if (nm->hdr.code == TVN_ITEMEXPANDINGA && nm->action == TVE_EXPAND) fill_children(*b, nm->itemNew.hItem);
      if (nm->hdr.code == TVN_SELCHANGEDA) {
        const std::string* path = path_of_item(*b, nm->itemNew.hItem);
        // A selection with no folder behind it disables OK and the new-folder button.
        EnableWindow(GetDlgItem(dlg, IDOK), path != nullptr);
        EnableWindow(GetDlgItem(dlg, kNewFolderId), path != nullptr);
        // The selection made during WM_INITDIALOG arrives while initialized is false, so the
        // callback hears BFFM_INITIALIZED before any BFFM_SELCHANGED.
        if (b->initialized) tell_callback(*b, BFFM_SELCHANGED, path);
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (!b) return FALSE;
      switch (LOWORD(wp)) {
        case IDOK: accept(*b); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case kNewFolderId: make_folder(*b); return TRUE;
        default: return FALSE;
      }
    // A nonzero wp means lp is a path string; zero means lp is an item list.
    case BFFM_SETSELECTIONA:
      if (!b) return FALSE;
      select_path(*b, wp ? std::string(reinterpret_cast<const char*>(lp))
                         : path_of_list(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp)));
      return TRUE;
    // lp nonzero enables OK. Unlike the other cases, this needs no Browser.
    case BFFM_ENABLEOK:
      EnableWindow(GetDlgItem(dlg, IDOK), lp != 0);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

}  // namespace platform::gui

PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA info) {
  // A null info returns null without showing anything.
  if (!info) return nullptr;
  platform::gui::Browser b;
  b.info = info;
  DialogTemplate t = platform::gui::browser_template(*info);
  t.style |= DS_CENTER;  // over its owner
  // An owner that is no longer a window is dropped, and the dialog runs without one.
  HWND owner = info->hwndOwner && IsWindow(info->hwndOwner) ? info->hwndOwner : nullptr;
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, owner, platform::gui::browser_proc, reinterpret_cast<LPARAM>(&b));
  if (r != IDOK) return nullptr;
  // The answer is allocated by ILCreateFromPathA, so CoTaskMemFree or ILFree can free it.
  return ILCreateFromPathA(b.chosen.c_str());
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR path) {
  if (!path) return FALSE;
  // Empty before any check, so every FALSE leaves an empty path.
  path[0] = 0;
  std::string p = platform::gui::path_of_list(list);
  // The same limit as accept: path bytes plus the zero within MAX_PATH.
  if (p.empty() || p.size() + 1 > MAX_PATH) return FALSE;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return TRUE;
}

PIDLIST_ABSOLUTE ILCreateFromPathA(LPCSTR path) {
  if (!path || !*path) return nullptr;
  size_t n = std::strlen(path);
  // cb is a USHORT, so the path plus its two count bytes must fit in 0xFFFF.
  if (n + sizeof(USHORT) > 0xFFFF) return nullptr;
  // One item holding the path, then the terminating zero.
  auto* bytes = static_cast<BYTE*>(std::calloc(1, sizeof(USHORT) + n + sizeof(USHORT)));
  if (!bytes) return nullptr;
  USHORT cb = USHORT(sizeof(USHORT) + n);
  std::memcpy(bytes, &cb, sizeof cb);
  std::memcpy(bytes + sizeof cb, path, n);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
}

// The list comes from calloc, so free releases it.
void ILFree(PIDLIST_ABSOLUTE list) { std::free(list); }

void CoTaskMemFree(void* p) { std::free(p); }
