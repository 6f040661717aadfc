// Paths as our code builds them: Windows-style, where a '\' is a separator
// just like '/'. On Linux every '\' is turned into '/' before the path
// reaches the file system.
#pragma once
#include <string>

namespace platform {

// "C:\a\b" style separators become '/'; nothing else changes.
std::string to_native_path(const std::string& path);

// Joins with exactly one '/' between the parts.
std::string join_path(const std::string& dir, const std::string& name);

// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs, else
// $HOME/Documents when it exists, else $HOME. Never empty unless HOME is unset.
std::string documents_folder();

}  // namespace platform

// CSIDL_PERSONAL as the shell names it; the only special folder we ask for.
#define CSIDL_PERSONAL 0x0005
// Writes the folder into `path` (at least MAX_PATH bytes); FALSE when unknown.
int SHGetSpecialFolderPathA(void* owner, char* path, int csidl, int create);
