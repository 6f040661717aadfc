// The common file dialogs. See file_dialog.h. The dialog is built from our
// own template; each list row carries an index into the dialog's entries.
#include "platform/gui/file_dialog.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text_codec.h"
#include "platform/gui/button.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/control_support.h"
#include "platform/gui/dialog.h"
#include "platform/gui/edit.h"
#include "platform/gui/image_list.h"
#include "platform/gui/list_view.h"
#include "platform/gui/static_control.h"

namespace platform::gui {

namespace {

// Control ids used by file_template and the handlers below. kFolderImage and kFileImage are
// positions in the image list make_icons fills: the folder is drawn at x 0 to 15 of its strip and
// the page at x 16 to 31.
constexpr int kFolderId = 0x0440;
constexpr int kListId = 0x0460;
constexpr int kFilterId = 0x0470;
constexpr int kNameId = 0x0480;
constexpr int kFolderImage = 0;
constexpr int kFileImage = 1;
// Background of the icon strip. ImageList_AddMasked makes every pixel of this colour transparent,
// so no drawn box may use it.
constexpr COLORREF kIconKey = RGB(255, 0, 255);

// Read by CommDlgExtendedError. run resets it to 0 on every call, and only hand_back sets it, to
// FNERR_BUFFERTOOSMALL.
thread_local DWORD g_last_error = 0;

struct Filter {
  std::string description;           // GBK, as the caller gave it
  std::vector<std::string> patterns;  // "*.mp4", ...
};

struct Entry {
  std::string name;  // file-system bytes
  bool is_dir = false;
};

// State of one running dialog, kept on run's stack. Its address reaches file_dialog_proc through
// the WM_INITDIALOG lParam and then DWLP_USER. fill_list rebuilds entries and the list rows
// together, so row i carries lParam i and shows entries[i].
struct FileDialog {
  OPENFILENAMEA* ofn = nullptr;
  bool save = true;
  HWND dialog = nullptr;
  std::string folder;  // absolute, file-system bytes
  std::vector<Filter> filters;
  // While this is non-empty it overrides the combo box's patterns and stops extension_for from
  // using the filter's extension. go_to and a new combo selection clear it.
  std::vector<std::string> typed_patterns;  // a pattern typed as the name
  std::vector<Entry> entries;
  HIMAGELIST icons = nullptr;
  std::string caption;
};

// ---- Paths ------------------------------------------------------------------------------------

std::string current_folder() {
  // When getcwd fails, because the path exceeds 4096 bytes or the folder is gone, "/" is used.
  std::vector<char> buf(4096);
  return getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string("/");
}

// Empty pieces are kept: "a//b" gives "a", "", "b", and "" gives one empty piece because start may
// equal size. After the last piece start becomes size + 1, which ends the loop.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find(separator, start), text.size());
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// An absolute path with "." and ".." worked out by name, as the shell does.
std::string absolute_path(const std::string& base, const std::string& path) {
  // Nothing touches the disk. A relative path is joined to base, and ".." at the root is dropped:
  // "/a/../../b" pops "a", ignores the second "..", and gives "/b".
  std::string native = to_native_path(path);
  std::string whole = !native.empty() && native[0] == '/' ? native : base + "/" + native;
  std::vector<std::string> parts;
  for (const std::string& part : split(whole, '/')) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string folder_part(const std::string& path) {
  // "/x" and a name with no slash both give "/"; "/a/b" gives "/a".
  size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string name_part(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A leading or trailing dot does not count: "a.mp4" has an extension, ".mp4" and "a." do not.
bool has_extension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

bool is_pattern(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// ---- Filters -----------------------------------------------------------------------------------

std::string trimmed(std::string s) {
  // An all-space string is erased whole by the first line. The second line then erases from npos +
  // 1, which is 0, on an empty string.
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Empty pieces are dropped after trimming: " *.mp4; ;*.*" gives "*.mp4" and "*".
std::vector<std::string> split_patterns(const std::string& text) {
  std::vector<std::string> out;
  for (std::string p : split(text, ';')) {
    p = trimmed(p);
    if (!p.empty()) out.push_back(p == "*.*" ? "*" : p);  // "*.*" takes names without a dot too
  }
  return out;
}

// "desc\0pattern\0desc\0pattern\0\0"
std::vector<Filter> parse_filters(const char* list) {
  std::vector<Filter> out;
  for (const char* p = list; p && *p;) {
    Filter f;
    f.description = p;
    p += std::strlen(p) + 1;
    if (!*p) break;
    f.patterns = split_patterns(p);
    p += std::strlen(p) + 1;
    out.push_back(f);
  }
  return out;
}

int selected_filter(const FileDialog& d) {
  // CB_GETCURSEL gives CB_ERR, -1, when nothing is chosen; callers test for a negative index.
  return int(SendDlgItemMessageA(d.dialog, kFilterId, CB_GETCURSEL, 0, 0));
}

// Typed patterns come first, then the chosen filter's, else "*", so a dialog without filters shows
// every file.
std::vector<std::string> active_patterns(const FileDialog& d) {
  if (!d.typed_patterns.empty()) return d.typed_patterns;
  int i = selected_filter(d);
  if (i >= 0 && i < int(d.filters.size())) return d.filters[size_t(i)].patterns;
  return {"*"};
}

// FNM_CASEFOLD lets "*.MP4" match "a.mp4". An empty pattern list matches nothing.
bool matches(const std::vector<std::string>& patterns, const std::string& name) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0; });
}

// The extension a bare name gets: the chosen filter's when it names one
// ("*.mp4"), else the caller's default.
std::string extension_for(const FileDialog& d) {
  // Only a first pattern of the form "*.ext" with no wildcard after the dot counts: "*.mp4" gives
  // "mp4". "*.mp*" and "*" fall through to lpstrDefExt, whose leading dot is removed.
  int i = selected_filter(d);
  if (d.typed_patterns.empty() && i >= 0 && i < int(d.filters.size()) && !d.filters[size_t(i)].patterns.empty()) {
    const std::string& p = d.filters[size_t(i)].patterns.front();
    if (p.size() > 2 && p.compare(0, 2, "*.") == 0 && !is_pattern(p.substr(2))) return p.substr(2);
  }
  std::string ext = d.ofn->lpstrDefExt ? d.ofn->lpstrDefExt : "";
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return ext;
}

// ---- The list -----------------------------------------------------------------------------------

// Our own two pictures: a yellow folder and a white page.
HIMAGELIST make_icons() {
  // One 32x16 bitmap is drawn and cut by ImageList_AddMasked into two 16x16 images, folder first,
  // page second.
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP strip = CreateCompatibleBitmap(screen, 32, 16);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, strip);
  auto box = [&](RECT r, COLORREF fill, COLORREF edge) {
    HBRUSH f = CreateSolidBrush(fill), e = CreateSolidBrush(edge);
    FillRect(dc, &r, f);
    FrameRect(dc, &r, e);
    DeleteObject(f);
    DeleteObject(e);
  };
  RECT all{0, 0, 32, 16};
  HBRUSH key = CreateSolidBrush(kIconKey);
  FillRect(dc, &all, key);
  DeleteObject(key);
  box(RECT{1, 2, 8, 5}, RGB(230, 190, 60), RGB(150, 110, 20));    // folder tab
  box(RECT{1, 4, 15, 14}, RGB(250, 210, 80), RGB(150, 110, 20));  // folder
  box(RECT{19, 1, 29, 15}, RGB(255, 255, 255), RGB(90, 90, 90));  // page
  // The strip is selected out of the DC before the image list reads it.
  SelectObject(dc, old);
  DeleteDC(dc);
  ImageList_AddMasked(list, strip, kIconKey);
  DeleteObject(strip);
  return list;
}

void add_row(HWND list, int index, const std::string& text, int image) {
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  // Each row is appended at the current count, so rows keep the order of the calls and row i gets
  // lParam i.
  it.iItem = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  it.pszText = const_cast<char*>(text.c_str());
  it.iImage = image;
  it.lParam = index;
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

// Reads the current folder: ".." unless at "/", its folders, then the files
// the filter lets through; hidden names are left out.
void fill_list(FileDialog& d) {
  HWND list = GetDlgItem(d.dialog, kListId);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  d.entries.clear();
  // ".." is listed first and counts as a folder. It is left out at "/", whose parent would be "/"
  // again.
  if (d.folder != "/") d.entries.push_back(Entry{"..", true});
  std::vector<DirEntry> found = list_directory(d.folder);
  std::vector<std::string> patterns = active_patterns(d);
  // Folders are never filtered. Names starting with '.' are left out. Files follow all the
  // folders, in list_directory's order.
  for (const DirEntry& e : found)
    if (e.is_dir && e.name[0] != '.') d.entries.push_back(Entry{e.name, true});
  for (const DirEntry& e : found)
    if (!e.is_dir && e.name[0] != '.' && matches(patterns, e.name)) d.entries.push_back(Entry{e.name, false});
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const Entry& e = d.entries[i];
    // Entry names stay in file-system bytes for building paths; only the text shown is converted
    // to GBK.
    add_row(list, int(i), e.name == ".." ? ".." : utf8_to_gbk(e.name), e.is_dir ? kFolderImage : kFileImage);
  }
  SetDlgItemTextA(d.dialog, kFolderId, utf8_to_gbk(d.folder).c_str());
}

void go_to(FileDialog& d, const std::string& folder) {
  d.folder = folder;
  // Entering a folder drops a typed pattern, so the new folder is listed by the combo box's
  // filter.
  d.typed_patterns.clear();
  fill_list(d);
}

const Entry* selected_entry(const FileDialog& d) {
  // WPARAM(-1) starts the search before row 0, so this gives the first selected row or -1.
  int row = int(SendDlgItemMessageA(d.dialog, kListId, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  return row >= 0 && row < int(d.entries.size()) ? &d.entries[size_t(row)] : nullptr;
}

void open_entry(FileDialog& d, const Entry& e) {
  // A file does nothing here. ".." goes to the parent by name, and any other folder is joined to
  // the current one.
  if (e.is_dir) go_to(d, e.name == ".." ? folder_part(d.folder) : join_path(d.folder, e.name));
}

// ---- OK ------------------------------------------------------------------------------------------

std::string trimmed_name(const FileDialog& d) {
  // GetDlgItemTextA cuts text that does not fit the buffer. Only spaces at both ends are removed.
  char text[4096] = {};
  GetDlgItemTextA(d.dialog, kNameId, text, sizeof text);
  return trimmed(text);
}

void tell(const FileDialog& d, const std::string& text, UINT type) {
  MessageBoxA(d.dialog, text.c_str(), d.caption.c_str(), type);
}

// Writes the answer into the caller's structure; false when lpstrFile is too small.
bool hand_back(FileDialog& d, const std::string& path) {
  OPENFILENAMEA& o = *d.ofn;
  // The answer is refused when lpstrFile is null, when the path and its terminator exceed
  // nMaxFile, or when the path is too long for a WORD offset. In those cases, if nMaxFile is at
  // least 2, the first two bytes of lpstrFile receive the size needed, capped at 0xFFFF.
  if (!o.lpstrFile || path.size() + 1 > o.nMaxFile || path.size() > 0xFFFF) {
    if (o.lpstrFile && o.nMaxFile >= 2) {
      WORD need = WORD(std::min<size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(o.lpstrFile, &need, sizeof need);
    }
    g_last_error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::memcpy(o.lpstrFile, path.c_str(), path.size() + 1);
  std::string name = name_part(path);
  // For "/home/a/x.mp4" the name is "x.mp4", so nFileOffset is 8 and nFileExtension is 8 + 1 + 1 =
  // 10, the index of "mp4". Without an extension nFileExtension is the path's length, the
  // terminator.
  o.nFileOffset = WORD(path.size() - name.size());
  size_t dot = name.find_last_of('.');
  o.nFileExtension = WORD(has_extension(name) ? o.nFileOffset + dot + 1 : path.size());
  copy_text_out(name, o.lpstrFileTitle, int(std::min<DWORD>(o.nMaxFileTitle, 0x7FFFFFFF)));
  int filter = selected_filter(d);
  // nFilterIndex is 1-based, as start reads it. It is left unchanged when no type is chosen.
  if (filter >= 0) o.nFilterIndex = DWORD(filter + 1);
  return true;
}

void on_ok(FileDialog& d) {
  // An empty name makes OK act on the list: a selected folder is entered, and a selected file does
  // nothing.
  std::string typed = trimmed_name(d);
  if (typed.empty()) {
    if (const Entry* e = selected_entry(d)) open_entry(d, *e);
    return;
  }
  // A letter GBK lacks was typed (it shows as "?"): no file can be named
  // by the text, and it must not be taken for a pattern either.
  if (!gbk_converts_exactly(typed)) {
    tell(d, "文件名含有系统不支持的字符,请重新填写!", MB_OK | MB_ICONWARNING);
    return;
  }
  // From here on name holds file-system bytes; every text shown to the user is converted back to
  // GBK.
  std::string name = gbk_to_utf8(typed);
  // A name containing '*' or '?' refilters the list instead of ending the dialog.
  if (is_pattern(name)) {
    d.typed_patterns = split_patterns(name);
    fill_list(d);
    return;
  }
  // A relative name is resolved against the shown folder, not the process's current folder. A
  // typed folder path, relative or absolute, is entered and the name box cleared.
  std::string path = absolute_path(d.folder, name);
  if (PathIsDirectoryA(path.c_str())) {
    go_to(d, path);
    SetDlgItemTextA(d.dialog, kNameId, "");
    return;
  }
  std::string ext = extension_for(d);
  // The extension is added only when the last part has none: "clip" becomes "clip.mp4", "clip."
  // becomes "clip.mp4" without a second dot, and "clip.avi" stays as it is.
  if (!has_extension(name_part(path)) && !ext.empty()) path += (path.back() == '.' ? "" : ".") + ext;
  std::string shown = utf8_to_gbk(name_part(path));
  // Opening and saving both require the folder part to exist; nothing is created.
  if (!PathIsDirectoryA(folder_part(path).c_str())) {
    tell(d, utf8_to_gbk(folder_part(path)) + "\n路径不存在。\n请检查路径是否正确。", MB_OK | MB_ICONWARNING);
    return;
  }
  bool exists = PathFileExistsA(path.c_str());
  // With OFN_FILEMUSTEXIST, opening refuses a missing file. Without it the missing path is handed
  // back.
  if (!d.save && !exists && (d.ofn->Flags & OFN_FILEMUSTEXIST)) {
    tell(d, shown + "\n找不到文件。\n请检查文件名是否正确。", MB_OK | MB_ICONWARNING);
    return;
  }
  // Saving asks before replacing only when OFN_OVERWRITEPROMPT is set. Any answer but Yes leaves
  // the dialog open.
  if (d.save && exists && (d.ofn->Flags & OFN_OVERWRITEPROMPT) &&
      MessageBoxA(d.dialog, (shown + " 已存在。\n要替换它吗？").c_str(), d.caption.c_str(),
                  MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  // When lpstrFile is too small the dialog still closes, with IDCANCEL, so the caller gets FALSE
  // and can read FNERR_BUFFERTOOSMALL.
  EndDialog(d.dialog, hand_back(d, path) ? IDOK : IDCANCEL);
}

// ---- The dialog ------------------------------------------------------------------------------------

DialogTemplate file_template(const FileDialog& d) {
  const DWORD v = WS_VISIBLE;
  // Sizes are in dialog units; 0xFFFF is the id of the labels, which are never addressed.
  return DialogTemplate{.cx = 280, .cy = 196, .caption = d.caption, .font_face = "Tahoma", .items = {
      {WC_STATICA, d.save ? "保存在(&I):" : "查找范围(&I):", 0xFFFF, 8, 9, 50, 9, v | SS_LEFT, 0},
      {WC_STATICA, "", kFolderId, 60, 7, 212, 12, v | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN | SS_PATHELLIPSIS, 0},
      {WC_LISTVIEWA, "", kListId, 8, 24, 264, 118,
       v | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, 0},
      {WC_STATICA, "文件名(&N):", 0xFFFF, 8, 152, 52, 9, v | SS_LEFT, 0},
      {WC_EDITA, "", kNameId, 62, 150, 150, 13, v | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0},
      {WC_STATICA, d.save ? "保存类型(&T):" : "文件类型(&T):", 0xFFFF, 8, 172, 52, 9, v | SS_LEFT, 0},
      {WC_COMBOBOXA, "", kFilterId, 62, 170, 150, 80, v | WS_TABSTOP | CBS_DROPDOWNLIST, 0},
      {WC_BUTTONA, d.save ? "保存(&S)" : "打开(&O)", IDOK, 220, 150, 52, 14, v | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
      {WC_BUTTONA, "取消", IDCANCEL, 220, 169, 52, 14, v | WS_TABSTOP | BS_PUSHBUTTON, 0},
  }};
}

// Where the dialog starts: the folder of a path in lpstrFile, else the
// initial folder, else the current one.
void start(FileDialog& d) {
  OPENFILENAMEA& o = *d.ofn;
  std::string cwd = current_folder();
  std::string proposed = o.lpstrFile ? to_native_path(o.lpstrFile) : "";
  std::string folder = o.lpstrInitialDir && *o.lpstrInitialDir ? absolute_path(cwd, o.lpstrInitialDir) : cwd;
  // A proposed name with a folder part moves the start folder there when that folder exists; only
  // the name is put in the edit box.
  if (proposed.find('/') != std::string::npos) {
    std::string dir = absolute_path(cwd, folder_part(proposed));
    if (PathIsDirectoryA(dir.c_str())) folder = dir;
    proposed = name_part(proposed);
  }
  // An initial folder that does not exist falls back to the process's current folder.
  if (!PathIsDirectoryA(folder.c_str())) folder = cwd;
  HWND list = GetDlgItem(d.dialog, kListId);
  d.icons = make_icons();
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(d.icons));
  RECT rc;
  GetClientRect(list, &rc);
  LVCOLUMNA col{};
  col.mask = LVCF_WIDTH | LVCF_TEXT;
  // The single column is as wide as the list minus a vertical scroll bar, so the text keeps its
  // width once rows overflow.
  col.cx = rc.right - GetSystemMetrics(SM_CXVSCROLL);
  col.pszText = const_cast<char*>("名称");
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  d.filters = parse_filters(o.lpstrFilter);
  for (const Filter& f : d.filters)
    SendDlgItemMessageA(d.dialog, kFilterId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
  // nFilterIndex is 1-based. 0, or an index past the last filter, chooses the first filter.
  int index = o.nFilterIndex > 0 ? int(o.nFilterIndex) - 1 : 0;
  SendDlgItemMessageA(d.dialog, kFilterId, CB_SETCURSEL, WPARAM(index < int(d.filters.size()) ? index : 0), 0);
  // The name is set before go_to, whose fill_list leaves the name box alone, and before focus and
  // select-all.
  SetDlgItemTextA(d.dialog, kNameId, proposed.c_str());
  go_to(d, folder);
  HWND edit = GetDlgItem(d.dialog, kNameId);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, -1);
}

INT_PTR CALLBACK file_dialog_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Before WM_INITDIALOG the DWLP_USER slot is still 0, so d is null for earlier messages; the
  // other handlers test it.
  auto* d = reinterpret_cast<FileDialog*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      d = reinterpret_cast<FileDialog*>(lp);
      d->dialog = dlg;
      start(*d);
      // FALSE because start has already set the focus; TRUE would let the dialog manager move it
      // to the first tab stop.
      return FALSE;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      if (!d || nm->idFrom != UINT_PTR(kListId)) return FALSE;
      // A double click enters a folder. On a file it runs OK with the name the selection has
      // already copied into the edit box.
      if (nm->code == NM_DBLCLK) {
        if (const Entry* e = selected_entry(*d)) {
          if (e->is_dir) open_entry(*d, *e);
          else on_ok(*d);
        }
      } else if (nm->code == LVN_ITEMCHANGED) {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(lp);
        // Only a row newly entering the selected state copies its name, and only for files;
        // deselection and folders leave the typed text.
        bool now_selected = (lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED);
        if (now_selected && lv->iItem >= 0 && lv->iItem < int(d->entries.size()) && !d->entries[size_t(lv->iItem)].is_dir)
          SetDlgItemTextA(dlg, kNameId, utf8_to_gbk(d->entries[size_t(lv->iItem)].name).c_str());
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (!d) return FALSE;
      switch (LOWORD(wp)) {
        case IDOK:
          // Enter on a folder in the list goes into it.
          if (GetFocus() == GetDlgItem(dlg, kListId)) {
            const Entry* e = selected_entry(*d);
            if (e && e->is_dir) {
              open_entry(*d, *e);
              return TRUE;
            }
          }
          // Otherwise the name box decides, including Enter pressed in the list on a file.
          on_ok(*d);
          return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case kFilterId:
          if (HIWORD(wp) == CBN_SELCHANGE) {
            // A new type drops typed patterns so that the combo box's patterns apply.
            d->typed_patterns.clear();
            fill_list(*d);
          }
          return TRUE;
        default: return FALSE;
      }
    case WM_DESTROY:
      if (d && d->icons) {
        // Detaching first leaves the list view holding no handle to the destroyed image list.
        SendDlgItemMessageA(dlg, kListId, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
        ImageList_Destroy(d->icons);
        d->icons = nullptr;
      }
      return FALSE;
    default: return FALSE;
  }
}

BOOL run(LPOPENFILENAMEA ofn, bool save) {
  // The error covers this call only: a later success reads back 0.
  g_last_error = 0;
  if (!ofn) return FALSE;
  FileDialog d;
  d.ofn = ofn;
  d.save = save;
  // An empty title counts as none.
  d.caption = ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle : save ? "另存为" : "打开";
  DialogTemplate t = file_template(d);
  t.style |= DS_CENTER;  // over its owner
  // An owner handle that is no longer a window is dropped, and the dialog then has no owner.
  HWND owner = ofn->hwndOwner && IsWindow(ofn->hwndOwner) ? ofn->hwndOwner : nullptr;
  // Modal: d stays on this stack until the call returns. The result is IDOK only through on_ok
  // after hand_back succeeded; any other result, including a failure, gives FALSE.
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, owner, file_dialog_proc, reinterpret_cast<LPARAM>(&d));
  // The current folder of the process stays as it is, whatever the flags:
  // other threads may build relative paths on it.
  return r == IDOK;
}

}  // namespace

}  // namespace platform::gui

// Both entry points share run. save picks the labels, the overwrite prompt and which existence
// check applies.
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return platform::gui::run(ofn, true); }
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return platform::gui::run(ofn, false); }
// Reports only the last call made on this thread.
DWORD CommDlgExtendedError() { return platform::gui::g_last_error; }
