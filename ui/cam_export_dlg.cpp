/*
 * Runs one camera's export dialog and holds the rules behind it. A query turns the calendar day
 * and the two time pickers into a search request, keeps up to 1024 found files in listed_files_,
 * and shows one list row per file. An export takes the selected row and asks for a target through
 * the chooser, which is either a test hook or the save dialog. It then runs the progress dialog
 * modally, whose outcome, failure and kept files choose the final message; a cancel leads to the
 * offer to open the folder instead. The rules that need no window are free functions, so they can
 * be checked without a dialog.
 */
#include "ui/cam_export_dlg.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "export/export_thread.h"
#include "platform/base/shell_open.h"
#include "platform/base/text_codec.h"
#include "ui/down_file_dlg.h"
#include "ui/resource_ids.h"

namespace {

// Files beyond this many are dropped from a query's result, in the vector and in the list alike.
constexpr int kMaxListedFiles = 1024;

// Guards the chooser, which set_export_target_chooser may replace at any time; an empty chooser
// means the save dialog.
std::mutex chooser_lock;
ExportTargetChooser chooser;

// The save dialog as the export has always asked: an MP4 named
// "export_file_name.mp4" in the current folder, replacing a file asked first.
bool choose_with_save_dialog(HWND owner, std::string* path) {
  CFileDialog dialog(FALSE, ".mp4", "export_file_name.mp4", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     "Mp4文件(*.mp4)|*.mp4|所有文件(*.*) |*.*||", CWnd::FromHandle(owner));
  // The dialog opens in the process's working folder.
  dialog.m_ofn.lpstrInitialDir = ".";
  if (dialog.DoModal() != IDOK) return false;
  *path = static_cast<const char*>(dialog.GetPathName());
  return true;
}

bool choose_target(HWND owner, std::string* path) {
  // The chooser is copied under the lock and called outside it, so a chooser that shows a modal
  // dialog does not hold the mutex while the user answers.
  ExportTargetChooser c;
  {
    std::lock_guard<std::mutex> guard(chooser_lock);
    c = chooser;
  }
  return c ? c(owner, path) : choose_with_save_dialog(owner, path);
}

int minutes_of(const CDateTimeCtrl& picker) {
  SYSTEMTIME t{};
  picker.GetTime(&t);
  // Seconds are dropped, so the end picker's 23:59:59 counts as 1439 minutes.
  return t.wHour * 60 + t.wMinute;
}

void set_time_today(CDateTimeCtrl& picker, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME t{};
  // Today's date keeps the picker on a valid day; only the time of day is ever read back.
  GetLocalTime(&t);
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wMilliseconds = 0;
  picker.SetTime(&t);
}

std::string working_folder() {
  char folder[MAX_PATH] = {};
  // When getcwd fails, the folder is ".".
  return getcwd(folder, sizeof folder) ? folder : ".";
}

}  // namespace

const char* export_range_error(int start_minutes, int end_minutes) {
  // Equal times are refused first, then an end before the start: 08:00 to 07:30 gives 480 and 450
  // minutes and the second message.
  if (start_minutes == end_minutes) return "开始时间不能和结束时间相同,请重新填写!\n";
  if (end_minutes < start_minutes) return "开始时间不能晚于结束时间,请重新填写!\n";
  return nullptr;
}

ExportRowText export_row_text(int row, const RecordFileInfo& file) {
  char number[16], start[16], size[32];
  std::snprintf(number, sizeof number, "%d", row + 1);
  const char* n = file.name;
  // The first six characters of the name are read as HHMMSS, so a name starting "083015" shows
  // "08:30:15".
  std::snprintf(start, sizeof start, "%c%c:%c%c:%c%c", n[0], n[1], n[2], n[3], n[4], n[5]);
  // The list has always shown a size one MiB short; a recording cut short
  // before its first frames reached the disk (a crash, a full disk) is
  // smaller than that, and shows its real size rather than a negative one.
  const double mib = file.size / 1048576.0;
  // For example, 3,145,728 bytes is 3.0 MiB and shows "2.0M", while 524,288 bytes is 0.5 MiB and
  // shows "0.5M".
  std::snprintf(size, sizeof size, "%.1lfM", mib >= 1.0 ? mib - 1.0 : mib);
  return {number, start, size};
}

std::string export_end_message(ExportOutcome outcome, ExportFailure failure, bool stopped_early,
                               const std::string& chosen_file, const std::string& kept_avi,
                               const std::string& kept_mp4) {
  // Paths are shown in the program's own text, GBK.
  const std::string folder = platform::utf8_to_gbk(export_folder_of(chosen_file, "."));
  const std::string avi = platform::utf8_to_gbk(kept_avi);
  const std::string chosen = platform::utf8_to_gbk(chosen_file), mp4 = platform::utf8_to_gbk(kept_mp4);
  // The AVI note is added to failure messages only when an AVI was kept.
  const std::string kept = avi.empty() ? "" : "录像已保存为AVI文件:\n" + avi + "\n";
  switch (outcome) {
    case ExportOutcome::kCancelled:
      return "录像文件导出已取消!\n";
    case ExportOutcome::kExported:
      // A full export returns empty, and the caller then shows no box.
      if (!stopped_early) return "";
      return "录像文件导出已取消,取消前的部分已导出为:\n" + chosen + "\n";
    case ExportOutcome::kNothing:
      if (stopped_early) return "录像文件导出已取消!\n";
      return "录像文件导出失败!\n录像文件已不存在,或其中没有可导出的画面。\n";
    case ExportOutcome::kFailed:
      // Only a failed outcome reaches the second switch, which names the step that failed.
      break;
  }
  switch (failure) {
    case ExportFailure::kConverterMissing:
      return "录像文件导出失败!\n找不到转换程序ffmpeg,无法转换为MP4文件。\n" + kept;
    case ExportFailure::kConverterFailed:
      return "录像文件导出失败!\n转换程序ffmpeg转换MP4文件时出错。\n" + kept;
    case ExportFailure::kFolderNotWritable:
      return "录像文件导出失败!\n无法写入文件夹:\n" + folder + "\n" + kept;
    case ExportFailure::kDiskFull:
      return "录像文件导出失败!\n磁盘空间不足:\n" + folder + "\n" + kept;
    case ExportFailure::kTargetNotReplaced:
      if (mp4.empty()) return "录像文件导出失败!\n无法替换文件:\n" + chosen + "\n" + kept;
      // When an MP4 was kept beside the chosen file, that MP4 is named instead of the AVI note.
      return "录像文件导出失败!\n无法替换文件:\n" + chosen + "\n录像已保存为MP4文件:\n" + mp4 + "\n";
    case ExportFailure::kNone:
      break;
  }
  // kNone, and any value not handled above, gives the bare failure line with the AVI note.
  return "录像文件导出失败!\n" + kept;
}

std::string export_folder_of(const std::string& target, const std::string& fallback) {
  size_t cut = target.find_last_of("/\\");
  if (cut == std::string::npos) return fallback;
  // A separator at index 0 keeps the root: "/a.mp4" gives "/", "C:\v\a" gives "C:\v", and "a"
  // gives the fallback.
  return cut == 0 ? target.substr(0, 1) : target.substr(0, cut);
}

void set_export_target_chooser(ExportTargetChooser c) {
  std::lock_guard<std::mutex> guard(chooser_lock);
  // An empty function here makes choose_target fall back to the save dialog.
  chooser = std::move(c);
}

BEGIN_MESSAGE_MAP(CamExportDlg, CDialog)
  ON_BN_CLICKED(IDC_EXPORT_QUERY, OnQuery)
  ON_BN_CLICKED(IDC_EXPORT_RUN, OnExport)
  ON_BN_CLICKED(IDC_EXPORT_RETURN, OnReturn)
  ON_CBN_SELCHANGE(IDC_EXPORT_TYPE, OnExportTypeChange)
END_MESSAGE_MAP()

CamExportDlg::CamExportDlg(CWnd* parent) : CDialog(IDD_CAM_EXPORT, parent) {}

void CamExportDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_EXPORT_START_TIME, start_picker);
  DDX_Control(dx, IDC_EXPORT_END_TIME, end_picker);
  DDX_Control(dx, IDC_EXPORT_CALENDAR, calendar);
  DDX_Control(dx, IDC_EXPORT_TYPE, type_combo);
  DDX_Control(dx, IDC_EXPORT_FILE_LIST, file_list);
}

BOOL CamExportDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  type_combo.InsertString(0, "录像");
  type_combo.SetCurSel(0);
  start_picker.SetFormat("HH:mm");
  end_picker.SetFormat("HH:mm");
  set_time_today(start_picker, 0, 0, 0);
  set_time_today(end_picker, 23, 59, 59);
  file_list.SetExtendedStyle(file_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  RECT rc;
  file_list.GetClientRect(&rc);
  // The list's width is split 1:3:2, so a 600-pixel list gets columns of 100, 300 and 200.
  const int sixth = (rc.right - rc.left) / 6;
  file_list.InsertColumn(0, "编号", LVCFMT_LEFT, sixth);
  file_list.InsertColumn(1, "开始时间", LVCFMT_LEFT, 3 * sixth);
  file_list.InsertColumn(2, "文件大小", LVCFMT_LEFT, 2 * sixth);
  file_list.SetFocus();
  // Taken once here as the fallback folder for OfferToOpenFolder when the target has no separator.
  current_folder_ = working_folder();
  return FALSE;  // the focus is on the list
}

void CamExportDlg::OnQuery() {
  const int start = minutes_of(start_picker), end = minutes_of(end_picker);
  if (const char* refused = export_range_error(start, end)) {
    ::MessageBoxA(m_hWnd, refused, "", MB_OK);
    return;
  }
  // Only the first type is searched; the time range has already been checked by this point.
  if (type_combo.GetCurSel() != 0) return;
  file_list.DeleteAllItems();
  listed_files_.clear();
  SYSTEMTIME day{};
  calendar.GetCurSel(&day);
  // Both ends lie on the picked day, in milliseconds since midnight: 08:30 is 510 minutes, or
  // 30,600,000 ms.
  RecordSearchRequest request{day.wYear, day.wMonth, day.wDay, uint32_t(start) * 60000u,
                              day.wYear, day.wMonth, day.wDay, uint32_t(end) * 60000u};
  export_list_files(channel, request, &listed_files_);
  // Truncating the vector as well keeps listed_files_ and the rows one to one, which OnExport
  // needs to map the selected row back to a file.
  if (listed_files_.size() > size_t(kMaxListedFiles)) listed_files_.resize(kMaxListedFiles);
  for (size_t i = 0; i < listed_files_.size(); ++i) {
    ExportRowText text = export_row_text(int(i), listed_files_[i]);
    int row = file_list.InsertItem(int(i), text.number.c_str());
    file_list.SetItemText(row, 1, text.start.c_str());
    file_list.SetItemText(row, 2, text.size.c_str());
  }
}

void CamExportDlg::OnExportTypeChange() {
  // Clearing both keeps the list and listed_files_ in step, so no stale row can be exported.
  file_list.DeleteAllItems();
  listed_files_.clear();
}

void CamExportDlg::OnReturn() { EndDialog(IDCANCEL); }

bool CamExportDlg::ChooseTargetFile() {
  std::string chosen;
  // A cancelled or empty answer leaves target and mp4_ending unchanged.
  if (!choose_target(m_hWnd, &chosen) || chosen.empty()) return false;
  // target drops the MP4 ending and mp4_ending keeps it as typed; target + mp4_ending is later
  // passed on as the chosen file.
  target = export_target_of(chosen);
  mp4_ending = export_mp4_ending_of(chosen);
  return true;
}

void CamExportDlg::OnExport() {
  const int row = file_list.GetNextItem(-1, LVNI_SELECTED);
  // The row must also fall inside listed_files_, which the list mirrors.
  if (row < 0 || size_t(row) >= listed_files_.size()) {
    ::MessageBoxA(m_hWnd, "请选中其中一个文件导出!\n", "", MB_OK);
    return;
  }
  if (!ChooseTargetFile()) return;
  // The file as the query listed it: a day picked on the calendar since
  // then does not change which file is exported.
  DownFileDlg progress;
  progress.request = listed_files_[size_t(row)];
  // The channel comes from the dialog's own field, set by the caller, not from the listed file.
  progress.request.channel = channel;
  progress.target = target;
  progress.mp4_ending = mp4_ending;
  const INT_PTR result = progress.DoModal();
  // This is read before the result is checked, so it is set even after a cancel.
  last_export_percent = progress.shown_percent();
  if (result == IDCANCEL) {
    // IDCANCEL from the progress dialog leads to the folder offer, and no end message is shown.
    OfferToOpenFolder();
    return;
  }
  const std::string told = export_end_message(progress.outcome(), progress.failure(), progress.stopped_early(),
                                              target + mp4_ending, progress.kept_avi(), progress.kept_mp4());
  // The error icon is used for a failed step, or for nothing to export when the user did not stop
  // early; other messages get the information icon.
  const bool failed = progress.outcome() == ExportOutcome::kFailed ||
                      (progress.outcome() == ExportOutcome::kNothing && !progress.stopped_early());
  if (!told.empty()) ::MessageBoxA(m_hWnd, told.c_str(), "", MB_OK | (failed ? MB_ICONERROR : MB_ICONINFORMATION));
}

void CamExportDlg::OfferToOpenFolder() {
  if (::MessageBoxA(m_hWnd, "录像文件导出成功,是否打开文件夹？", "导出成功", MB_YESNO) != IDYES) return;
  const std::string folder = export_folder_of(target, current_folder_);
  HINSTANCE__* opened = ::ShellExecuteA(m_hWnd, "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteA returns a value above 32 on success, so only a failure goes on to the log and
  // the message.
  if (reinterpret_cast<uintptr_t>(opened) > 32) return;
  // The log prints the path as stored, while the box shows it converted to GBK.
  std::printf("export: no program could open the folder %s\n", folder.c_str());
  const std::string shown = platform::utf8_to_gbk(folder);
  const std::string told = "无法打开文件夹:\n" + shown + "\n";
  ::MessageBoxA(m_hWnd, told.c_str(), "", MB_OK | MB_ICONERROR);
}
