/*
 * Converts the framework's file-dialog arguments into an OPENFILENAME and reads the chosen path
 * back out of it. The constructor rewrites the filter and sets up fixed buffers owned by the
 * object. DoModal runs the open or save dialog on those buffers, and the Get functions split the
 * path that was stored in them.
 */
#include "platform/mfc/afx_file_dialog.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

constexpr size_t kPathRoom = 4096;

}  // namespace

CFileDialog::CFileDialog(BOOL open_dialog, LPCTSTR default_ext, LPCTSTR file_name, DWORD flags, LPCTSTR filter,
                         CWnd* parent, DWORD, BOOL)
    : open_dialog_(open_dialog),
      default_ext_(default_ext ? default_ext : ""),
      filter_(filter ? filter : ""),
      file_(kPathRoom, '\0'),
      file_title_(kPathRoom, '\0') {
  m_pParentWnd = parent;
  // "desc|pattern|desc|pattern||" is the framework's spelling of the
  // dialog's "desc\0pattern\0...\0\0". A '|' byte inside a GBK character
  // (its second byte) stays.
  for (size_t i = 0; i < filter_.size(); ++i) {
    // A byte of 0x81 or above is treated as a lead byte, and its next byte is skipped unchanged.
    if (static_cast<unsigned char>(filter_[i]) >= 0x81 && i + 1 < filter_.size()) ++i;
    else if (filter_[i] == '|') filter_[i] = '\0';
  }
  // The extra '\0' closes the list. "Text|*.txt||" becomes "Text\0*.txt\0\0\0", and c_str supplies
  // one more.
  filter_.push_back('\0');
  // strncpy copies at most size - 1 bytes, and the vector was zero-filled, so the last byte
  // remains a terminator.
  if (file_name) std::strncpy(file_.data(), file_name, file_.size() - 1);
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.lpstrFile = file_.data();
  m_ofn.nMaxFile = DWORD(file_.size());
  m_ofn.lpstrFileTitle = file_title_.data();
  m_ofn.nMaxFileTitle = DWORD(file_title_.size());
  m_ofn.lpstrFilter = filter ? filter_.c_str() : nullptr;
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrDefExt = default_ext ? default_ext_.c_str() : nullptr;
  m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
  HWND top = nullptr;
  m_ofn.hwndOwner = CWnd::GetSafeOwner_(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, &top);
  BOOL ok = open_dialog_ ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
  // The owner's top-level window, returned in top, is enabled again after the dialog closes.
  if (top) ::EnableWindow(top, TRUE);
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const { return CString(m_ofn.lpstrFile); }

CString CFileDialog::GetFileName() const {
  std::string path = m_ofn.lpstrFile;
  // The offset is clamped to the path length, so a bad offset gives an empty name instead of a
  // throw.
  return CString(path.substr(std::min<size_t>(m_ofn.nFileOffset, path.size())));
}

CString CFileDialog::GetFileExt() const {
  std::string path = m_ofn.lpstrFile;
  // An offset of 0 or one at the end means there is no extension, so the result is empty.
  if (m_ofn.nFileExtension == 0 || m_ofn.nFileExtension >= path.size()) return CString();
  return CString(path.substr(m_ofn.nFileExtension));
}

CString CFileDialog::GetFileTitle() const {
  std::string name = static_cast<const char*>(GetFileName());
  size_t dot = name.find_last_of('.');
  // A leading dot counts as part of the name, so ".profile" is returned whole.
  return CString(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
}

CString CFileDialog::GetFolderPath() const {
  std::string path = m_ofn.lpstrFile;
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return CString();
  // A file at the root, such as "/a.txt", gives "/" instead of an empty folder.
  return CString(slash == 0 ? std::string("/") : path.substr(0, slash));
}
