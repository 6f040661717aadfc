// The export dialog of one camera: pick a day on the calendar and a time
// range, "查询" lists the channel's recording files that start in it,
// "导出" asks for the target file and exports the selected one to MP4 with
// the progress dialog, then offers to open the folder.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "export/export_thread.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"
#include "store/record_queries.h"

class CamExportDlg : public CDialog {
 public:
  explicit CamExportDlg(CWnd* parent = nullptr);

  int channel = 0;     // set by the caller before DoModal
  std::string target;  // the chosen path without ".mp4"
  std::string mp4_ending = ".mp4";  // the chosen file's own, as typed
  // How far the last export went, as its progress bar showed it last.
  int last_export_percent = 0;

  CDateTimeCtrl start_picker, end_picker;
  CMonthCalCtrl calendar;
  CComboBox type_combo;
  CListCtrl file_list;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  afx_msg void OnQuery();
  afx_msg void OnExport();
  afx_msg void OnReturn();
  afx_msg void OnExportTypeChange();
  // Asks where the MP4 goes; false when the user cancelled.
  bool ChooseTargetFile();
  // After a finished export: "是" opens the target's folder, and when no
  // program can open it, a message says so with the folder's path.
  void OfferToOpenFolder();
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<RecordFileInfo> listed_files_;  // the rows of the last query
  std::string current_folder_;                 // at the dialog's start
};

// ---- the dialog's rules, apart from its windows ---------------------------

// The message for a refused time range (minutes of the day), or null.
const char* export_range_error(int start_minutes, int end_minutes);

// The texts of a file's row: its number from 1, its start "HH:MM:SS" from
// the file name, and its size in MiB less one, as the list has always shown
// it ("%.1lfM"); a file smaller than one MiB (a recording cut short) shows
// its own size.
struct ExportRowText {
  std::string number, start, size;
};
ExportRowText export_row_text(int row, const RecordFileInfo& file);

// What the user is told when an export did not finish (GBK; empty when
// nothing is to be said): the step that failed with the folder or the kept
// AVI it concerns, the chosen file that could not be replaced with the MP4
// kept beside it, a recording gone or without a picture to export, or that
// the export was cancelled. `chosen_file` is the chosen MP4's path,
// `kept_avi` the AVI's path and `kept_mp4` the MP4's, all as the file
// system names them.
std::string export_end_message(ExportOutcome outcome, ExportFailure failure, bool stopped_early,
                               const std::string& chosen_file, const std::string& kept_avi,
                               const std::string& kept_mp4 = {});

// The folder of a target path, up to its last separator; `fallback` when it
// has none.
std::string export_folder_of(const std::string& target, const std::string& fallback);

// The save dialog, asked where the MP4 goes: true with the chosen path,
// false when cancelled. Tests put their own in; an empty one restores the
// real dialog.
using ExportTargetChooser = std::function<bool(HWND owner, std::string* path)>;
void set_export_target_chooser(ExportTargetChooser chooser);
