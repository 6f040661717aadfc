/*
 * Parses the skin file's value strings: comma-separated fields, colours, fonts, two readings of
 * booleans, and a skin file's folder. The colour and font parsers split through SplitSkinValue and
 * return the caller's default when the text gives nothing usable.
 */
#include "Paneline/skin_values.h"

#include <cstdlib>
#include <cstring>

#include "Paneline/skin_manager.h"

std::vector<std::string> SplitSkinValue(LPCSTR text) {
  std::vector<std::string> fields;
  if (!text) return fields;
  for (const char* p = text; *p;) {
    const char* comma = std::strchr(p, ',');
    // Example: "10,,20," gives the fields "10" and "20".
    size_t length = comma ? size_t(comma - p) : std::strlen(p);
    if (length > 0) fields.emplace_back(p, length);
    p += length;
    if (*p == ',') ++p;
  }
  return fields;
}

COLORREF ParseSkinColor(LPCSTR text, COLORREF def) {
  if (!text || !*text) return def;
  std::vector<std::string> fields = SplitSkinValue(text);
  // Missing channels read 0 and each is masked to 8 bits: "300,20" gives RGB(44, 20, 0).
  auto channel = [&fields](size_t i) { return i < fields.size() ? std::atoi(fields[i].c_str()) & 0xFF : 0; };
  return RGB(channel(0), channel(1), channel(2));
}

COLORREF ParseFilteredSkinColor(LPCSTR text, COLORREF def) {
  if (!text || !*text) return def;
  COLORREF color = ParseSkinColor(text, def);
  CSkinManager::instance().FilterColor(color);
  return color;
}

namespace {

// Copies a face name into the LOGFONT's 31 bytes without cutting a GBK
// double-byte character in half.
void CopyFaceName(const std::string& face, char (&out)[LF_FACESIZE]) {
  size_t n = 0;
  while (n < face.size()) {
    // A lead byte of 0x81 or more with a byte after it counts as a pair; with 30 single bytes
    // before a pair, only those 30 are copied.
    size_t step = (static_cast<unsigned char>(face[n]) >= 0x81 && n + 1 < face.size()) ? 2 : 1;
    if (n + step > LF_FACESIZE - 1) break;
    n += step;
  }
  std::memcpy(out, face.data(), n);
  out[n] = '\0';
}

}  // namespace

HFONT ParseSkinFont(LPCSTR text, HFONT fallback) {
  std::vector<std::string> fields = SplitSkinValue(text);
  std::string face = fields.empty() ? std::string() : fields[0];
  int height = fields.size() > 1 ? std::atoi(fields[1].c_str()) : 0;
  std::string flags = fields.size() > 2 ? fields[2] : std::string();
  // A face without a height, or a height that parses as 0, returns the fallback itself.
  if (face.empty() || height == 0) return fallback;

  LOGFONT lf{};
  CopyFaceName(face, lf.lfFaceName);
  lf.lfHeight = height;
  // Flag letters may appear anywhere in the third field, so "BI" means bold italic; weight 0
  // leaves the choice to GDI.
  lf.lfWeight = flags.find('B') != std::string::npos ? FW_BOLD : 0;
  lf.lfItalic = flags.find('I') != std::string::npos ? 1 : 0;
  lf.lfUnderline = flags.find('U') != std::string::npos ? 1 : 0;
  lf.lfCharSet = static_cast<unsigned char>(face[0]) >= 0x80 ? GB2312_CHARSET : ANSI_CHARSET;
  HFONT font = CreateFontIndirectA(&lf);
  return font ? font : fallback;
}

HFONT CreateSkinFont(LPCSTR text, CFont* def) {
  LOGFONT lf{};
  if (def && def->GetSafeHandle()) def->GetLogFont(&lf);
  else GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // A copy of `def`, or of the default GUI font, is made so the caller always owns the result; it
  // is deleted when the parsed font is used.
  HFONT fallback = CreateFontIndirectA(&lf);
  HFONT font = ParseSkinFont(text, fallback);
  if (font != fallback) DeleteObject(fallback);
  return font;
}

BOOL ParseSkinBool(LPCSTR text) { return !(text && std::strcmp(text, "False") == 0); }

BOOL ParseSkinTrueOnly(LPCSTR text) { return text && std::strcmp(text, "True") == 0; }

CString SkinFolderOf(const CString& skinPath) {
  // '\' is how our callers build the path; a '/' separates as well here,
  // where both reach the same file system.
  const std::string& path = skinPath.str();
  // Example: skins\blue\skin.ini gives skins\blue\.
  size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? CString() : CString(path.substr(0, last + 1));
}
