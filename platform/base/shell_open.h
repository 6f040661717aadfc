// The shell's "open": a web address goes to the user's browser, a folder to
// the file manager. Here that is xdg-open, started with an argument vector,
// so nothing in the address or path is ever read by a shell.
#pragma once
#include <string>

#include "platform/base/win_types.h"

struct HWND__;
struct HINSTANCE__;

// The results below 33 that say why nothing was opened.
#ifndef SE_ERR_FNF
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
#endif
#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11
#endif

// Only the verb "open" (or none) on a URL or a path is supported; `params`
// must be empty (the working folder does not matter to an opener). Returns a value above 32 on success, else
// one of the codes above (as a pointer, the way the shell answers).
HINSTANCE__* ShellExecuteA(HWND__* hwnd, LPCSTR operation, LPCSTR file, LPCSTR params, LPCSTR directory,
                           int show);

namespace platform {

// How long ShellExecuteA waits for xdg-open to report a failure before it
// takes a still-running opener for success.
constexpr int kShellOpenWaitMs = 1000;

// The argument vector xdg-open is given for `file`: a URL as it stands, a
// path in the native form (and never mistaken for an option).
std::string shell_open_argument(const char* file);

}  // namespace platform
