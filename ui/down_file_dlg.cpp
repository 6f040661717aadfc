#include "ui/down_file_dlg.h"

#include "ui/resource_ids.h"

namespace {

// What the export thread posts to its dialog: how far it is (percent in
// wParam), and its end (the ExportOutcome in wParam). Posted messages reach
// the dialog on its own thread; those that come after it ended are dropped.
constexpr UINT WM_EXPORT_PROGRESS = WM_APP + 0x137;
constexpr UINT WM_EXPORT_FINISHED = WM_APP + 0x138;

}  // namespace

BEGIN_MESSAGE_MAP(DownFileDlg, CDialog)
  ON_MESSAGE(WM_EXPORT_PROGRESS, OnExportProgress)
  ON_MESSAGE(WM_EXPORT_FINISHED, OnExportFinished)
END_MESSAGE_MAP()

DownFileDlg::DownFileDlg(CWnd* parent) : CDialog(IDD_DOWN_FILE, parent) {}

// However the dialog went, its thread is gone before the arguments it
// reads are.
DownFileDlg::~DownFileDlg() {
  args_.stop_requested.store(1);
  JoinThread();
}

BOOL DownFileDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  progress_.SubclassDlgItem(IDC_EXPORT_PROGRESS, this);
  progress_.SetRange32(0, 100);
  progress_.SetPos(0);
  args_.request = request;
  args_.target = target;
  args_.mp4_ending = mp4_ending;
  args_.stop_requested.store(0);
  HWND self = m_hWnd;
  args_.progress = [self](int percent) { ::PostMessageA(self, WM_EXPORT_PROGRESS, WPARAM(percent), 0); };
  args_.finished = [self](ExportOutcome outcome) {
    ::PostMessageA(self, WM_EXPORT_FINISHED, WPARAM(outcome), 0);
  };
  thread_running_ = pthread_create(&thread_, nullptr, export_thread, &args_) == 0;
  if (!thread_running_) ::PostMessageA(self, WM_EXPORT_FINISHED, WPARAM(ExportOutcome::kFailed), 0);
  return TRUE;
}

// Asks the thread to stop and leaves the dialog up until it has: the thread
// closes what it wrote and posts its end. The button stays live: a stop in
// the reading still converts what was read, and a further one stops that.
void DownFileDlg::OnCancelExport() { args_.stop_requested.store(1); }

LRESULT DownFileDlg::OnExportProgress(WPARAM percent, LPARAM) {
  shown_percent_ = int(percent);
  progress_.SetPos(shown_percent_);
  return 0;
}

LRESULT DownFileDlg::OnExportFinished(WPARAM outcome, LPARAM) {
  JoinThread();
  outcome_ = ExportOutcome(outcome);
  const bool finished = outcome_ == ExportOutcome::kExported && !args_.stopped_early;
  EndDialog(finished ? IDCANCEL : IDOK);
  return 0;
}

void DownFileDlg::JoinThread() {
  if (!thread_running_) return;
  pthread_join(thread_, nullptr);
  thread_running_ = false;
}
