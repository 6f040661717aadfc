/*
 * Turns Windows-style separators into '/', joins path parts and finds the user's documents folder.
 * It looks in the XDG user-dirs file, then $HOME/Documents, then $HOME, and exposes that lookup
 * through a shell-style SHGetSpecialFolderPathA.
 */
#include "platform/base/paths.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace platform {

std::string to_native_path(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  // "a/" and "b" or "a" and "b" both give "a/b"; an empty dir returns name unchanged.
  if (dir.back() == '/' || dir.back() == '\\') return dir + name;
  return dir + "/" + name;
}

static bool is_directory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from the user-dirs file, as
// xdg-user-dir does.
static std::string xdg_documents(const std::string& home) {
  const char* cfg = getenv("XDG_CONFIG_HOME");
  std::string file = (cfg && *cfg) ? std::string(cfg) : home + "/.config";
  file += "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  // Only the first XDG_DOCUMENTS_DIR line is used, whatever it holds.
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // "$HOME/Docs/" becomes "/home/u/Docs" once the trailing slash is cut; a value still relative
    // after this is refused.
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (value.empty() || value[0] != '/') return "";
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
  }
  return "";
}

std::string documents_folder() {
  const char* h = getenv("HOME");
  if (!h || !*h) return "";
  std::string home = h;
  std::string xdg = xdg_documents(home);
  if (!xdg.empty() && is_directory(xdg)) return xdg;
  if (is_directory(home + "/Documents")) return home + "/Documents";
  return home;
}

}  // namespace platform

int SHGetSpecialFolderPathA(void*, char* path, int csidl, int) {
  if (!path || csidl != CSIDL_PERSONAL) return 0;
  std::string docs = platform::documents_folder();
  // Only folders under 1024 bytes are copied, terminator included, so at most 1024 bytes are
  // written.
  if (docs.empty() || docs.size() >= 1024) return 0;
  std::memcpy(path, docs.c_str(), docs.size() + 1);
  return 1;
}
