// System tables (metrics, parameters, version), the built-in "DLLs" whose
// functions our code looks up by name, memory blocks, the module path and
// the message-box call.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/text_codec.h"
#include "platform/gui/system_settings.h"
#include "platform/gui/window.h"

namespace platform {

namespace {

// Holds the metric array, indexed by the SM_* constants, and the desktop flags. Each accessor in
// this file reads or writes them only while holding a LayerLock.
struct Tables {
  // Zero-initialised, so any index that tables() leaves unset reads back as 0.
  int metrics[SM_COUNT] = {};
  SystemFlags flags;
};

// Built on the first call and never freed, so the tables stay usable however late in shutdown they
// are reached.
Tables& tables() {
  static Tables* t = [] {
    auto* x = new Tables();
    int* m = x->metrics;
    // These are the inputs for the entries GetSystemMetrics computes. With these defaults,
    // SM_CYFULLSCREEN is 1024 - 19 = 1005.
    m[SM_CXSCREEN] = 1280;
    m[SM_CYSCREEN] = 1024;
    m[SM_CXVSCROLL] = 17;
    m[SM_CYHSCROLL] = 17;
    m[SM_CYCAPTION] = 19;
    m[SM_CXBORDER] = 1;
    m[SM_CYBORDER] = 1;
    m[SM_CXDLGFRAME] = 3;
    m[SM_CYDLGFRAME] = 3;
    m[SM_CYVTHUMB] = 17;
    m[SM_CXHTHUMB] = 17;
    m[SM_CXICON] = 32;
    m[SM_CYICON] = 32;
    m[SM_CXCURSOR] = 32;
    m[SM_CYCURSOR] = 32;
    m[SM_CYMENU] = 19;
    m[SM_CYVSCROLL] = 17;
    m[SM_CXHSCROLL] = 17;
    m[SM_CXMIN] = 112;
    m[SM_CYMIN] = 27;
    m[SM_CXSIZE] = 18;
    m[SM_CYSIZE] = 18;
    m[SM_CXFRAME] = 4;
    m[SM_CYFRAME] = 4;
    m[SM_CXMINTRACK] = 112;
    m[SM_CYMINTRACK] = 27;
    m[SM_CXDOUBLECLK] = 4;
    m[SM_CYDOUBLECLK] = 4;
    m[SM_CXEDGE] = 2;
    m[SM_CYEDGE] = 2;
    m[SM_CXSMICON] = 16;
    m[SM_CYSMICON] = 16;
    m[SM_CYSMCAPTION] = 15;
    m[SM_CXMENUSIZE] = 18;
    m[SM_CYMENUSIZE] = 18;
    m[SM_CXDRAG] = 4;
    m[SM_CYDRAG] = 4;
    m[SM_CXMENUCHECK] = 13;
    m[SM_CYMENUCHECK] = 13;
    m[SM_CMONITORS] = 1;
    m[SM_CXFOCUSBORDER] = 1;
    m[SM_CYFOCUSBORDER] = 1;
    return x;
  }();
  return *t;
}

}  // namespace

// An out-of-range index is ignored. Writing a slot that GetSystemMetrics computes (full-screen,
// virtual-screen, maximized) has no visible effect, because reads of those indices never look at
// their own slot.
void set_system_metric(int index, int value) {
  LayerLock lock;
  if (index >= 0 && index < SM_COUNT) tables().metrics[index] = value;
}

// The metrics and the desktop window's rectangles change under one lock. The desktop is resized
// before geometry_changed runs, so that code already sees the new size.
void set_screen_size(int width, int height) {
  LayerLock lock;
  tables().metrics[SM_CXSCREEN] = width;
  tables().metrics[SM_CYSCREEN] = height;
  gui::Window* d = gui::desktop();
  d->rect = RECT{0, 0, width, height};
  d->client = d->rect;
  gui::geometry_changed();
}

// Returns a copy taken under the lock, so the caller can read its fields without holding the lock.
SystemFlags system_flags() {
  LayerLock lock;
  return tables().flags;
}

void set_system_flags(const SystemFlags& flags) {
  LayerLock lock;
  tables().flags = flags;
}

}  // namespace platform

using platform::LayerLock;

// Some entries are derived from others. With the defaults, SM_CXMAXIMIZED is 1280 + 2 * 4 = 1288.
// A negative or unknown index gives 0.
int GetSystemMetrics(int index) {
  LayerLock lock;
  const int* m = platform::tables().metrics;
  switch (index) {
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return m[SM_CXSCREEN];
    case SM_CYFULLSCREEN: return m[SM_CYSCREEN] - m[SM_CYCAPTION];
    case SM_CYVIRTUALSCREEN: return m[SM_CYSCREEN];
    case SM_CXMAXIMIZED: return m[SM_CXSCREEN] + 2 * m[SM_CXFRAME];
    case SM_CYMAXIMIZED: return m[SM_CYSCREEN] + 2 * m[SM_CYFRAME];
    default: return (index >= 0 && index < SM_COUNT) ? m[index] : 0;
  }
}

// Only the queries below are answered; any other action, or a null data pointer, gives FALSE. The
// flags are read once, so one call answers from one snapshot.
BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
  if (!data) return FALSE;
  platform::SystemFlags f = platform::system_flags();
  switch (action) {
    case SPI_GETHIGHCONTRAST: {
      auto* hc = static_cast<HIGHCONTRASTA*>(data);
      hc->dwFlags = f.high_contrast ? HCF_HIGHCONTRASTON : 0;
      hc->lpszDefaultScheme = nullptr;
      return TRUE;
    }
    case SPI_GETDROPSHADOW: *static_cast<BOOL*>(data) = f.drop_shadow; return TRUE;
    case SPI_GETFLATMENU: *static_cast<BOOL*>(data) = f.flat_menu; return TRUE;
    case SPI_GETMENUANIMATION:
    // Both are always reported off, whatever the flags say.
    case SPI_GETKEYBOARDCUES: *static_cast<BOOL*>(data) = FALSE; return TRUE;
    case SPI_GETWORKAREA:
      *static_cast<RECT*>(data) = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto* ncm = static_cast<NONCLIENTMETRICSA*>(data);
      // The caller's cbSize is kept, because the struct is rebuilt from zero and copied back over
      // it.
      UINT size = ncm->cbSize;
      LOGFONTA gui{};
      // Every font is the stock GUI font; the caption font differs only in being bold.
      GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
      NONCLIENTMETRICSA m{};
      m.cbSize = size;
      m.iBorderWidth = 1;
      m.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
      m.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
      // Caption, small-caption and menu button sizes are one less than their bar height. For the
      // caption, that is 19 - 1 = 18.
      m.iCaptionWidth = m.iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
      m.lfCaptionFont = gui;
      m.lfCaptionFont.lfWeight = FW_BOLD;
      m.iSmCaptionWidth = m.iSmCaptionHeight = GetSystemMetrics(SM_CYSMCAPTION) - 1;
      m.lfSmCaptionFont = gui;
      m.iMenuWidth = m.iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
      m.lfMenuFont = m.lfStatusFont = m.lfMessageFont = gui;
      // At most cbSize bytes are written, or the whole struct when cbSize is 0. A caller with a
      // shorter struct is therefore not written past its end.
      std::memcpy(ncm, &m, std::min<size_t>(size ? size : sizeof m, sizeof m));
      return TRUE;
    }
    default: return FALSE;
  }
}

// Windows XP (5.1), so version-dependent code takes the XP paths.
DWORD GetVersion() { return 5 | (1 << 8) | (2600u << 16); }

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info) return FALSE;
  DWORD size = info->dwOSVersionInfoSize;
  // Any other size, such as an unset field, gives FALSE with nothing written.
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) return FALSE;
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::strcpy(info->szCSDVersion, "Service Pack 3");
  if (size == sizeof(OSVERSIONINFOEXA)) {
    // This is valid only because the size check above showed that the caller passed the extended
    // struct.
    auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
    ex->wServicePackMajor = 3;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = 1;
    ex->wReserved = 0;
  }
  return TRUE;
}

// False unless set_system_flags turned it on.
BOOL IsThemeActive() { return platform::system_flags().theme_active; }

// ---- Built-in modules ----------------------------------------------------------

namespace {

// The pointer has lost its real type; a caller must cast it back to the function's own signature
// before calling it.
struct BuiltinFunction {
  const char* name;
  FARPROC proc;
};

// Names are lowercase with their extension, which is the form LoadLibraryA reduces its argument to
// before comparing.
struct BuiltinModule {
  const char* name;
  std::vector<BuiltinFunction> functions;
};

template <class F>
FARPROC as_proc(F f) {
  return reinterpret_cast<FARPROC>(f);
}

// Built once. A module's position in this list is what module_handle turns into its handle.
const std::vector<BuiltinModule>& modules() {
  static const std::vector<BuiltinModule> list = {
      {"user32.dll",
       {{"SetLayeredWindowAttributes", as_proc(&SetLayeredWindowAttributes)},
        {"UpdateLayeredWindow", as_proc(&UpdateLayeredWindow)},
        {"GetLayeredWindowAttributes", as_proc(&GetLayeredWindowAttributes)}}},
      {"uxtheme.dll", {{"IsThemeActive", as_proc(&IsThemeActive)}}},
      {"msimg32.dll",
       {{"GradientFill", as_proc(&GradientFill)},
        {"AlphaBlend", as_proc(&AlphaBlend)},
        {"TransparentBlt", as_proc(&TransparentBlt)}}},
  };
  return list;
}

// Lowercases ASCII A–Z only; other bytes, including multibyte text, pass through unchanged. A null
// pointer gives an empty string.
std::string lower(const char* s) {
  std::string out(s ? s : "");
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Module handles: the program itself, and one per built-in module.
HMODULE program_module() { return reinterpret_cast<HMODULE>(uintptr_t(0x400000)); }
// Each index gets a distinct value. GetProcAddress finds a module by comparing against this value,
// not by keeping the handle anywhere.
HMODULE module_handle(size_t index) { return reinterpret_cast<HMODULE>(uintptr_t(0x10000000 + index * 0x10000)); }

}  // namespace

// Nothing is loaded; only names in the built-in list succeed. For example, "MSIMG32" becomes
// "msimg32.dll" and returns the handle for index 2.
HMODULE LoadLibraryA(LPCSTR name) {
  std::string n = lower(name);
  // The dot test runs on the whole string before the directory is stripped.
  if (n.find('.') == std::string::npos) n += ".dll";
  size_t slash = n.find_last_of("\\/");
  if (slash != std::string::npos) n = n.substr(slash + 1);
  const auto& list = modules();
  for (size_t i = 0; i < list.size(); ++i)
    if (n == list[i].name) return module_handle(i);
  SetLastError(126);  // ERROR_MOD_NOT_FOUND
  return nullptr;
}

// A null name gives the program's own handle. Any other name takes LoadLibraryA's path, including
// its error on an unknown name.
HMODULE GetModuleHandleA(LPCSTR name) { return name ? LoadLibraryA(name) : program_module(); }

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Lookup by ordinal is not supported; it returns null without setting an error.
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  const auto& list = modules();
  for (size_t i = 0; i < list.size(); ++i) {
    // The program handle matches no entry. Function names, unlike module names, compare
    // case-sensitively.
    if (module_handle(i) != module) continue;
    for (const auto& f : list[i].functions)
      if (std::strcmp(f.name, name) == 0) return f.proc;
  }
  SetLastError(127);  // ERROR_PROC_NOT_FOUND
  return nullptr;
}

// Nothing was loaded, so there is nothing to release, and the handle keeps working.
BOOL FreeLibrary(HMODULE) { return TRUE; }

// The module argument is ignored; the answer is always the running executable's path.
DWORD GetModuleFileNameA(HMODULE, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  char buf[4096];
  // readlink writes no terminator; n counts only the path bytes.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) {
    out[0] = 0;
    return 0;
  }
  // The result is truncated to fit the buffer with its terminator. With a 20-byte path and a size
  // of 10, 9 bytes are copied and 9 is returned.
  DWORD len = std::min<DWORD>(DWORD(n), size - 1);
  std::memcpy(out, buf, len);
  out[len] = 0;
  // A truncated result still returns its length; only this error marks it.
  if (DWORD(n) >= size) SetLastError(122);  // ERROR_INSUFFICIENT_BUFFER
  return len;
}

// Text is converted from GBK to UTF-8 for stderr, and no newline is added.
void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  std::string utf8 = platform::gbk_to_utf8(text);
  std::fputs(utf8.c_str(), stderr);
}

// The owner window is ignored. Null text shows as empty, and a null caption becomes "Error".
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  return platform::show_message_box(text ? text : "", caption ? caption : "Error", type);
}


// ---- Error texts ----------------------------------------------------------------------

namespace {

// Each text ends in CRLF. An unknown code gives null, which makes FormatMessageA fail with 317.
const char* error_text(DWORD code) {
  switch (code) {
    case 0: return "The operation completed successfully.\r\n";
    case 2: return "The system cannot find the file specified.\r\n";
    case 5: return "Access is denied.\r\n";
    case 8: return "Not enough storage is available to process this command.\r\n";
    case 32: return "The process cannot access the file because it is being used by another process.\r\n";
    case 87: return "The parameter is incorrect.\r\n";
    case 122: return "The data area passed to a system call is too small.\r\n";
    case 126: return "The specified module could not be found.\r\n";
    case 127: return "The specified procedure could not be found.\r\n";
    case 183: return "Cannot create a file when that file already exists.\r\n";
    case 1400: return "Invalid window handle.\r\n";
    case 1401: return "Invalid menu handle.\r\n";
    case 1406: return "Cannot create a top-level child window.\r\n";
    case 1407: return "Cannot find window class.\r\n";
    case 1410: return "Class already exists.\r\n";
    case 1413: return "Invalid index.\r\n";
    case 1812: return "The specified resource name cannot be found in the image file.\r\n";
    case 1814: return "The specified resource name cannot be found in the image file.\r\n";
    default: return nullptr;
  }
}

}  // namespace

// Among the flags, only GMEM_ZEROINIT is honoured. A request for zero bytes is raised to 1, so
// success always yields a distinct pointer that std::free can release.
HLOCAL LocalAlloc(UINT flags, size_t bytes) {
  void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, std::max<size_t>(bytes, 1)) : std::malloc(std::max<size_t>(bytes, 1));
  return p;
}

// Always returns null, the value that means success.
HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

// The text is copied verbatim: inserts are not expanded, and the language and argument list are
// ignored.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD id, DWORD, LPSTR buffer, DWORD size, void*) {
  const char* text = nullptr;
  if (flags & FORMAT_MESSAGE_FROM_STRING) text = static_cast<const char*>(source);
  else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) text = error_text(id);
  // With neither source flag set, text stays null and the call fails here.
  if (!text || !buffer) {
    SetLastError(317);  // ERROR_MR_MID_NOT_FOUND
    return 0;
  }
  size_t n = std::strlen(text);
  // With this flag, buffer really points at a char* that receives a LocalAlloc block of at least
  // size bytes. The caller releases it with LocalFree.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    auto* out = static_cast<char*>(LocalAlloc(0, std::max<size_t>(n + 1, size)));
    std::memcpy(out, text, n + 1);
    *reinterpret_cast<char**>(buffer) = out;
    return DWORD(n);
  }
  // The buffer must hold the terminator too, so a 25-character text needs a size of at least 26.
  if (size <= n) {
    SetLastError(122);
    return 0;
  }
  std::memcpy(buffer, text, n + 1);
  return DWORD(n);
}
