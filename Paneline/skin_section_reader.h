// Reads the keys of one section of a skin file through the profile
// functions, by the value syntaxes of skin_values.h. Descriptions use it in
// their Load, so that every section reads its values the same way.
#pragma once
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/mfc/atlimage.h"

class CSkinSectionReader {
 public:
  // Values are read into buffers of `valueSize` bytes and cut there.
  static constexpr DWORD kValueSize = 512;
  static constexpr DWORD kListSize = 32768;

  CSkinSectionReader(const CString& iniPath, const CString& section, DWORD valueSize = kValueSize);

  // The raw value; empty when the key is missing.
  CString String(LPCSTR key) const;
  // GetPrivateProfileIntA: `def` when missing or empty; negatives kept.
  int Int(LPCSTR key, int def) const;
  // The width of a border cut from `image` (a nine-grid margin): Int, kept
  // within 0 and the image's larger side, so that no number in the file can
  // run a drawing off its image or overflow the arithmetic on rectangles.
  int Size(LPCSTR key, int def, const CImage& image) const;
  // A position or text margin in pixels: Int, kept within the coordinates
  // a window can have (+-kMaxCoordinate).
  static constexpr int kMaxCoordinate = 32767;
  int Coordinate(LPCSTR key, int def) const;
  COLORREF Color(LPCSTR key, COLORREF def) const;
  COLORREF FilteredColor(LPCSTR key, COLORREF def) const;
  // TRUE unless exactly "False"; `whenEmpty` when missing or empty.
  BOOL Bool(LPCSTR key, BOOL whenEmpty = TRUE) const;
  BOOL TrueOnly(LPCSTR key) const;
  // Replaces `font` (its old object deleted) by the key's font, or by a copy
  // of `def` when the key names none.
  void Font(LPCSTR key, CFont& font, CFont* def) const;
  // Empties `image`, then loads the key's file from the skin's folder and
  // passes it through the colour filter, keeping `keep`. FALSE when the key
  // is empty or the file does not load.
  BOOL Image(LPCSTR key, CImage& image, COLORREF keep) const;

  // The section's key names, in file order.
  std::vector<CString> Keys() const;
  static std::vector<CString> SectionNames(const CString& iniPath);

  const CString& Path() const { return m_path; }
  const CString& Section() const { return m_section; }
  const CString& Folder() const { return m_folder; }

 private:
  CString m_path;
  CString m_section;
  CString m_folder;
  DWORD m_valueSize;
};
