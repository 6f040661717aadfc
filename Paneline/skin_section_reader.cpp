/*
 * Implements the reader's typed accessors over GetPrivateProfileStringA and GetPrivateProfileIntA
 * for one section of one file. String reads into a buffer of the constructor's size, and the
 * text-based accessors (Color, FilteredColor, Bool, TrueOnly, Font, Image) parse what it returns.
 * Int feeds Size and Coordinate, which clamp its result. Key listings and section listings share
 * one double-NUL splitter.
 */
#include "Paneline/skin_section_reader.h"

#include <algorithm>

#include "Paneline/skin_manager.h"
#include "Paneline/skin_values.h"
#include "platform/base/profile.h"

namespace {

// A double-NUL list as the profile functions return it.
std::vector<CString> SplitNameList(const std::vector<char>& buffer, DWORD length) {
  std::vector<CString> names;
  // Stops at the returned length or at an empty name, which is the closing NUL; each step moves
  // past a name and its terminator, e.g. "ab\0c\0\0" yields "ab" (i becomes 3), then "c" (i
  // becomes 5), and stops at the NUL at index 5.
  for (DWORD i = 0; i < length && buffer[i];) {
    CString name(&buffer[i]);
    i += DWORD(name.GetLength()) + 1;
    names.push_back(name);
  }
  return names;
}

}  // namespace

CSkinSectionReader::CSkinSectionReader(const CString& iniPath, const CString& section, DWORD valueSize)
    : m_path(iniPath), m_section(section), m_folder(SkinFolderOf(iniPath)), m_valueSize(valueSize) {}

CString CSkinSectionReader::String(LPCSTR key) const {
  std::vector<char> buffer(m_valueSize, '\0');
  // The "" default makes a missing key read as empty; a longer value is cut to the buffer size
  // less its terminating NUL.
  GetPrivateProfileStringA(m_section, key, "", buffer.data(), m_valueSize, m_path);
  return CString(buffer.data());
}

int CSkinSectionReader::Int(LPCSTR key, int def) const {
  return int(GetPrivateProfileIntA(m_section, key, def, m_path));
}

int CSkinSectionReader::Size(LPCSTR key, int def, const CImage& image) const {
  // With no image loaded the extent is 0, so every size clamps to 0; a 20x40 image allows 0 to 40.
  const int extent = image.IsNull() ? 0 : std::max(image.GetWidth(), image.GetHeight());
  return std::clamp(Int(key, def), 0, extent);
}

int CSkinSectionReader::Coordinate(LPCSTR key, int def) const {
  return std::clamp(Int(key, def), -kMaxCoordinate, kMaxCoordinate);
}

COLORREF CSkinSectionReader::Color(LPCSTR key, COLORREF def) const {
  return ParseSkinColor(String(key), def);
}

COLORREF CSkinSectionReader::FilteredColor(LPCSTR key, COLORREF def) const {
  return ParseFilteredSkinColor(String(key), def);
}

BOOL CSkinSectionReader::Bool(LPCSTR key, BOOL whenEmpty) const {
  CString value = String(key);
  return value.IsEmpty() ? whenEmpty : ParseSkinBool(value);
}

BOOL CSkinSectionReader::TrueOnly(LPCSTR key) const { return ParseSkinTrueOnly(String(key)); }

void CSkinSectionReader::Font(LPCSTR key, CFont& font, CFont* def) const {
  CString value = String(key);
  // The old font object is deleted before the new handle is attached, so the CFont never holds two
  // objects.
  font.DeleteObject();
  font.Attach(CreateSkinFont(value, def));
}

BOOL CSkinSectionReader::Image(LPCSTR key, CImage& image, COLORREF keep) const {
  // Emptied first, so every FALSE return leaves the image null.
  image.Destroy();
  CString value = String(key);
  if (value.IsEmpty()) return FALSE;
  if (image.Load(m_folder + value) != S_OK) {
    // Only a named file that fails to load is reported, with its full path; an empty key is not.
    CSkinManager::instance().NoteUnreadablePicture(m_folder + value);
    return FALSE;
  }
  CSkinManager::instance().FilterImage(image, keep);
  return TRUE;
}

std::vector<CString> CSkinSectionReader::Keys() const {
  std::vector<char> buffer(kListSize, '\0');
  // A null key name asks for the names of all keys in the section as a double-NUL list; the
  // returned length bounds the split.
  DWORD length = GetPrivateProfileStringA(m_section, nullptr, "", buffer.data(), kListSize, m_path);
  return SplitNameList(buffer, length);
}

std::vector<CString> CSkinSectionReader::SectionNames(const CString& iniPath) {
  std::vector<char> buffer(kListSize, '\0');
  DWORD length = GetPrivateProfileSectionNamesA(buffer.data(), kListSize, iniPath);
  return SplitNameList(buffer, length);
}
