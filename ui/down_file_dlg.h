// The progress dialog of one export: runs the export thread, shows how far
// it is, and "取消" (or Esc, or closing) asks it to stop without waiting for
// it, as often as the user asks, until the end. The dialog ends only once
// its thread has ended; the modal result says whether the export finished
// (IDCANCEL) or not (IDOK).
#pragma once
#include <pthread.h>

#include <string>

#include "export/export_thread.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/afxwin.h"
#include "store/record_queries.h"

class DownFileDlg : public CDialog {
 public:
  explicit DownFileDlg(CWnd* parent = nullptr);
  ~DownFileDlg() override;

  RecordFileInfo request{};
  std::string target;  // without ".mp4"
  std::string mp4_ending = ".mp4";  // the chosen file's own, as typed

  // How the export ended (valid once DoModal returned): the outcome, the
  // step that failed, the AVI or MP4 kept for the user, and whether the MP4
  // holds only the part read before a stop.
  ExportOutcome outcome() const { return outcome_; }
  ExportFailure failure() const { return args_.failure; }
  const std::string& kept_avi() const { return args_.kept_avi; }
  const std::string& kept_mp4() const { return args_.kept_mp4; }
  bool stopped_early() const { return args_.stopped_early; }
  // Percent shown by the bar.
  int shown_percent() const { return shown_percent_; }

 protected:
  BOOL OnInitDialog() override;
  // Enter, Esc and closing the window all mean "取消".
  void OnOK() override { OnCancelExport(); }
  void OnCancel() override { OnCancelExport(); }
  afx_msg void OnCancelExport();
  afx_msg LRESULT OnExportProgress(WPARAM percent, LPARAM);
  afx_msg LRESULT OnExportFinished(WPARAM outcome, LPARAM);
  void JoinThread();
  DECLARE_MESSAGE_MAP()

 private:
  CProgressCtrl progress_;
  ExportThreadArgs args_;
  pthread_t thread_{};
  bool thread_running_ = false;
  ExportOutcome outcome_ = ExportOutcome::kNothing;
  int shown_percent_ = 0;
};
