#include "platform/base/shell_open.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/base/paths.h"
#include "platform/base/process.h"

namespace platform {

namespace {

constexpr uintptr_t kOpened = 42;

HINSTANCE__* result(uintptr_t code) { return reinterpret_cast<HINSTANCE__*>(code); }

// "scheme:" with a scheme of two or more letters; "C:\x" is a path.
bool is_url(const char* file) {
  if (!std::isalpha(static_cast<unsigned char>(file[0]))) return false;
  size_t n = 1;
  while (std::isalnum(static_cast<unsigned char>(file[n])) || file[n] == '+' || file[n] == '-' || file[n] == '.')
    ++n;
  return n >= 2 && file[n] == ':';
}

// xdg-open's own exit codes: 1 bad arguments, 2 no such file, 3 no tool to
// open it with, 4 the opening failed.
uintptr_t failure_of(int status) {
  switch (status) {
    case 1: return ERROR_BAD_FORMAT;
    case 2: return SE_ERR_FNF;
    default: return SE_ERR_NOASSOC;
  }
}

bool empty(const char* text) { return !text || !*text; }

}  // namespace

std::string shell_open_argument(const char* file) {
  if (is_url(file)) return file;
  std::string path = to_native_path(file);
  // A path that starts with '-' would be read as an option.
  return path[0] == '-' ? "./" + path : path;
}

}  // namespace platform

HINSTANCE__* ShellExecuteA(HWND__*, LPCSTR operation, LPCSTR file, LPCSTR params, LPCSTR, int) {
  using platform::empty;
  using platform::result;
  if (!empty(operation) && std::strcmp(operation, "open") != 0) return result(SE_ERR_NOASSOC);
  if (!empty(params)) return result(SE_ERR_NOASSOC);
  if (empty(file)) return result(SE_ERR_FNF);
  int status = platform::start_program("xdg-open", {platform::shell_open_argument(file)},
                                       platform::kShellOpenWaitMs);
  return result(status == 0 ? platform::kOpened : platform::failure_of(status));
}
