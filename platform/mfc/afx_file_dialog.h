// CFileDialog: the framework's class over the common file dialogs
// (GetSaveFileNameA / GetOpenFileNameA). The filter is given as
// "description|pattern|...||"; DoModal answers IDOK with the path, name and
// extension readable, or IDCANCEL (CommDlgExtendedError tells a failure
// from a cancel).
#pragma once
#include <string>
#include <vector>

#include "platform/gui/file_dialog.h"
#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_string.h"

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)

 public:
  explicit CFileDialog(BOOL open_dialog, LPCTSTR default_ext = nullptr, LPCTSTR file_name = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                       CWnd* parent = nullptr, DWORD size = 0, BOOL vista_style = TRUE);
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  INT_PTR DoModal() override;
  // The chosen path, its file name, the name without extension, the
  // extension without its dot, and the folder.
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileTitle() const;
  CString GetFileExt() const;
  CString GetFolderPath() const;
  OPENFILENAME& GetOFN() { return m_ofn; }

  OPENFILENAME m_ofn{};

 private:
  BOOL open_dialog_;
  std::string default_ext_;
  std::string filter_;  // '|' turned into '\0'
  std::vector<char> file_;
  std::vector<char> file_title_;
};
