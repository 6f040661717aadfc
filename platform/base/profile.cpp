/*
 * Answers profile queries by parsing a whole INI file into sections of key/value pairs kept in
 * file order, then copying names or a value into the caller's buffer. Each query goes through
 * load, which stats the file and either hands back a copy of the one cached parse or reads and
 * parses the file afresh, all under a mutex. Lists leave through write_list, single values through
 * write_string, and GetPrivateProfileIntA parses text it gets from GetPrivateProfileStringA.
 */
#include "platform/base/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/paths.h"

namespace {

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;
};

struct IniFile {
  std::vector<Section> sections;
};

// Folds only ASCII A-Z, so GBK bytes above 0x7F must match exactly; `b` must not be null.
bool same_name(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

IniFile parse(const std::string& text) {
  IniFile ini;
  Section* current = nullptr;
  size_t pos = 0;
  // The `<=` also visits a last line with no newline; after a trailing newline it sees one empty
  // line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // Without a ']' the name runs to the end of the line, so "[abc" names section abc.
      std::string name = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // A repeated section adds nothing: the first one wins.
      bool repeated = false;
      for (Section& s : ini.sections)
        if (same_name(s.name, name.c_str())) repeated = true;
      if (repeated) {
        // Every key under the repeat is then dropped, even one the first occurrence lacks.
        current = nullptr;
      } else {
        ini.sections.push_back(Section{name, {}});
        current = &ini.sections.back();
      }
      continue;
    }
    // Keys before the first section header are ignored.
    if (!current) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    // A lone quote is kept, since both ends must be present and match.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
      value = value.substr(1, value.size() - 2);
    bool seen = false;
    for (auto& e : current->entries)
      if (same_name(e.first, key.c_str())) seen = true;
    if (!seen) current->entries.emplace_back(key, value);
  }
  return ini;
}

// The skin manager reads one file hundreds of times in a row: keep the last
// file parsed while its size and time stay the same.
bool load(const char* file, IniFile* out) {
  static std::mutex lock;
  static std::string cached_path;
  static struct timespec cached_time {};
  static off_t cached_size = -1;
  static IniFile cached;
  if (!file) return false;
  std::string path = platform::to_native_path(file);
  struct stat st;
  // A file that fails stat or is not a regular file returns false and leaves the cache as it was.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::lock_guard<std::mutex> guard(lock);
  // A rewrite that keeps both the size and the nanosecond modification time is still served from
  // the cache.
  if (path == cached_path && st.st_size == cached_size &&
      st.st_mtim.tv_sec == cached_time.tv_sec && st.st_mtim.tv_nsec == cached_time.tv_nsec) {
    *out = cached;
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  cached = parse(text);
  cached_path = path;
  cached_size = st.st_size;
  cached_time = st.st_mtim;
  *out = cached;
  return true;
}

// Writes a double-NUL list, cut as the profile functions cut it.
DWORD write_list(const std::vector<std::string>& items, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  DWORD at = 0;
  for (const std::string& item : items) {
    // Each item takes its length plus one NUL, and one byte stays free for the closing NUL.
    // Example: "ab" and "cd" with size 6 fill a,b,0; "cd" would need 3 + 3 > 5, so room is 1 and
    // the buffer ends a,b,0,c,0,0 with result 4.
    if (at + item.size() + 1 > size - 1) {
      // Cut: as much of this item as fits, then the two NULs.
      DWORD room = size - 2 - at;
      std::memcpy(buffer + at, item.data(), room);
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(buffer + at, item.data(), item.size());
    at += DWORD(item.size());
    buffer[at++] = 0;
  }
  buffer[at] = 0;
  return at;
}

DWORD write_string(const std::string& value, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  DWORD n = std::min<DWORD>(DWORD(value.size()), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return n;
}

const Section* find_section(const IniFile& ini, const char* name) {
  for (const Section& s : ini.sections)
    if (same_name(s.name, name)) return &s;
  return nullptr;
}

}  // namespace

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR file) {
  IniFile ini;
  std::vector<std::string> names;
  if (load(file, &ini))
    for (const Section& s : ini.sections) names.push_back(s.name);
  return write_list(names, buffer, size);
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                               DWORD size, LPCSTR file) {
  IniFile ini;
  bool loaded = load(file, &ini);
  if (!section) return GetPrivateProfileSectionNamesA(buffer, size, file);
  const Section* s = loaded ? find_section(ini, section) : nullptr;
  // A missing file or section gives an empty list here, not the default.
  if (!key) {
    std::vector<std::string> keys;
    if (s)
      for (const auto& e : s->entries) keys.push_back(e.first);
    return write_list(keys, buffer, size);
  }
  if (s)
    for (const auto& e : s->entries)
      if (same_name(e.first, key)) return write_string(e.second, buffer, size);
  // The default loses trailing blanks, as the system's does.
  std::string def = default_value ? default_value : "";
  while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.pop_back();
  return write_string(def, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int default_value, LPCSTR file) {
  char buf[64];
  // The 64-byte buffer cuts the value to 63 bytes. A missing key reads the empty default, so a
  // missing and an empty value both give n == 0.
  DWORD n = GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file);
  if (n == 0) return UINT(default_value);
  const char* p = buf;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
      int d = (*p >= '0' && *p <= '9') ? *p - '0' : (*p | 0x20) - 'a' + 10;
      // Only the low 32 bits are kept at each step, so an overlong number wraps.
      v = (v * 16 + d) & 0xFFFFFFFF;
    }
  } else {
    for (; *p >= '0' && *p <= '9'; ++p) v = (v * 10 + (*p - '0')) & 0xFFFFFFFF;
  }
  // A negative value wraps through UINT: "-3" gives 0xFFFFFFFD; "0x1F" gives 31.
  return UINT(negative ? -v : v);
}
