// The system side of the window layer: profile (INI) reading as the skin
// manager uses it, the named single-instance lock, and a second instance's
// registered message reaching the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/process.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/windows.h"
#include "tests/support/temp_dir.h"

using testing_support::TempDir;

namespace {

// Walks a list of NUL-terminated strings that ends at an empty string, stepping past each string
// and its NUL. For example, "A\0BC\0\0" gives {"A", "BC"}. An empty entry inside the list would
// end it early.
std::vector<std::string> split_list(const char* buf) {
  std::vector<std::string> out;
  for (const char* p = buf; *p; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

// The bytes go to the file unchanged, so the CRLF and LF line endings mixed in the test content
// reach the reader as written.
void write_text(const std::string& path, const std::string& text) {
  testing_support::write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The content mixes CRLF and LF lines, repeats a key in another case, and repeats a section name
// in another case. It also adds a comment line, an empty value, a quoted value and non-ASCII
// bytes, so each lookup below checks one reading rule.
TEST(Profile, SectionsKeysValuesAsTheSkinFileIsRead) {
  TempDir dir;
  write_text(dir.file("config.ini"),
             "; skin\r\n"
             "[Default]\r\n"
             "Font = Tahoma,-12,B \r\n"
             "TextColor=255,0,0\r\n"
             "textcolor=1,2,3\r\n"
             "Empty=\r\n"
             "Quoted=\"  spaced  \"\r\n"
             "[Image]\n"
             "Back=bg.bmp\n"
             "Count=-5\n"
             "Hex=0x1F\n"
             "Junk=12px\n"
             "Name=\xCF\xB5\xCD\xB3\n"
             "[DeviceListCtrl]\n"
             "ItemImage=item.bmp\n"
             "[default]\n"
             "TextColor=9,9,9\n");
  // A backslash path works as on Windows.
  std::string path = dir.path() + "\\config.ini";
  // This one buffer is reused by every read below, and each call overwrites it.
  char buf[512];
  // Names come back as a NUL-separated list. "[default]" matches "[Default]" when case is ignored,
  // so only three names are listed.
  DWORD n = GetPrivateProfileSectionNamesA(buf, sizeof buf, path.c_str());
  EXPECT_GT(n, 0u);
  EXPECT_EQ(split_list(buf), (std::vector<std::string>{"Default", "Image", "DeviceListCtrl"}));

  // Section and key match without regard to case. Spaces around '=' and after "B" are trimmed. The
  // count excludes the NUL: "Tahoma,-12,B" has 12 characters.
  n = GetPrivateProfileStringA("DEFAULT", "font", "", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "Tahoma,-12,B");
  EXPECT_EQ(n, 12u);
  // "textcolor" in the same section and "TextColor" in the later "[default]" both match this
  // lookup, and both lose to the first occurrence.
  GetPrivateProfileStringA("Default", "TextColor", "", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "255,0,0") << "the first key and the first section win";
  // The enclosing quotes are stripped, but the spaces inside them are kept.
  GetPrivateProfileStringA("Default", "Quoted", "", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "  spaced  ");
  // The default value is trimmed as well, so "dflt  " comes back as "dflt".
  GetPrivateProfileStringA("Default", "Missing", "dflt  ", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "dflt");
  GetPrivateProfileStringA("Image", "Name", "", buf, sizeof buf, path.c_str());
  EXPECT_STREQ(buf, "\xCF\xB5\xCD\xB3") << "GBK bytes pass through";

  // A null key asks for the section's key names, returned in file order in the same double-NUL
  // list form.
  GetPrivateProfileStringA("Image", nullptr, "", buf, sizeof buf, path.c_str());
  EXPECT_EQ(split_list(buf), (std::vector<std::string>{"Back", "Count", "Hex", "Junk", "Name"}));

  // Values longer than the buffer are cut, silently.
  char small[5];
  // Five bytes hold four characters plus the NUL, so the result is 4, which is size minus 1.
  EXPECT_EQ(GetPrivateProfileStringA("Default", "Font", "", small, sizeof small, path.c_str()), 4u);
  EXPECT_STREQ(small, "Taho");
  // A cut list ends with two NULs.
  char list[10];
  // "Default" and its NUL fill 8 bytes, and "Image" no longer fits. The count is 8, which is size
  // minus 2, and the last two bytes are both NUL.
  EXPECT_EQ(GetPrivateProfileSectionNamesA(list, sizeof list, path.c_str()), 8u);
  EXPECT_EQ(list[8], 0);
  EXPECT_EQ(list[9], 0);

  struct IntCase {
    const char* key;
    int def;
    int want;
  };
  // "-5" keeps its sign and "0x1F" is read as hex, giving 31. "12px" yields its leading digits,
  // 12. A missing key gives the default, 7.
  for (IntCase c : {IntCase{"Count", 7, -5}, IntCase{"Hex", 7, 31}, IntCase{"Junk", 7, 12},
                    IntCase{"Missing", 7, 7}})
    EXPECT_EQ(int(GetPrivateProfileIntA("Image", c.key, c.def, path.c_str())), c.want) << c.key;
  // An empty value counts as absent, so the default 4 comes back rather than 0.
  EXPECT_EQ(int(GetPrivateProfileIntA("Default", "Empty", 4, path.c_str())), 4);

  // A missing file yields 0 and leaves the buffer as an empty string.
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, dir.file("none.ini").c_str()), 0u);
  EXPECT_STREQ(buf, "");
}

// Points XDG_RUNTIME_DIR at a fresh temporary directory while a test runs. dir_ is built before
// the constructor body, so the path exists when it is set. The destructor body runs before dir_ is
// destroyed, so the variable is restored before the directory goes away.
class RuntimeDir {
 public:
  RuntimeDir() {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // had_ tells "was unset" from "was set", so the destructor can unset the variable instead of
    // setting it to an empty string.
    if (old) old_ = old, had_ = true;
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  ~RuntimeDir() {
    if (had_) setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  TempDir dir_;
  std::string old_;
  bool had_ = false;
};

// Stays 0 until the test registers its message. The msg != 0 guard in main_window_proc keeps
// message 0 from counting in the meantime.
UINT g_activate = 0;
int g_activations = 0;

LRESULT main_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == g_activate && msg != 0) {
    ++g_activations;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// The helper registers the same name, so its broadcast carries the id stored in g_activate.
TEST(SingleInstance, ASecondStartReachesTheFirstWithTheRegisteredMessage) {
  RuntimeDir runtime;
  g_activate = RegisterWindowMessageA("Tarnwick135790");
  void* lock = CreateMutexA(nullptr, TRUE, "TarnwickTestInstance");
  ASSERT_TRUE(lock);
  // The lock must be new to this process, otherwise the helper could meet a holder other than this
  // test.
  ASSERT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // The same name again, even in this process, is taken.
  CreateMutexA(nullptr, TRUE, "TarnwickTestInstance");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));

  WNDCLASSA wc{};
  wc.lpfnWndProc = main_window_proc;
  wc.lpszClassName = "InstanceTestMain";
  RegisterClassA(&wc);
  // The window is never made visible, yet the test still expects it to receive the helper's
  // broadcast.
  HWND main = CreateWindowExA(0, "InstanceTestMain", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(main);
  // The helper finds the lock already taken, broadcasts and exits with 3. 10000 bounds the wait
  // for it.
  int code = platform::run_program(INSTANCE_HELPER, {"TarnwickTestInstance", "Tarnwick135790"}, 10000);
  EXPECT_EQ(code, 3) << "the second start sees the first and ends";
  // The message arrives on the listener's thread and is posted to us.
  for (int i = 0; i < 400 && g_activations == 0; ++i) {
    platform::pump_messages();
    Sleep(5);
  }
  EXPECT_EQ(g_activations, 1);
  // A name nobody registered here is ignored.
  code = platform::run_program(INSTANCE_HELPER, {"TarnwickTestInstance", "SomethingElse"}, 10000);
  EXPECT_EQ(code, 3);
  for (int i = 0; i < 20; ++i) {
    platform::pump_messages();
    Sleep(5);
  }
  EXPECT_EQ(g_activations, 1);
  DestroyWindow(main);
}

// Nobody holds this name, so the helper creates the lock itself and exits with 0.
TEST(SingleInstance, AFirstStartTakesTheLock) {
  RuntimeDir runtime;
  EXPECT_EQ(platform::run_program(INSTANCE_HELPER, {"TarnwickLonelyInstance", "Tarnwick135790"}, 10000), 0);
}

}  // namespace

namespace {

TEST(SystemTables, ErrorTextsVersionAndBuiltInModules) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the address of text is passed and receives an allocated
  // string, which LocalFree releases below.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, 1400, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text),
                           0, nullptr);
  ASSERT_GT(n, 0u);
  EXPECT_STREQ(text, "Invalid window handle.\r\n");
  LocalFree(text);
  char buf[64];
  // A code with no text gives 0.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345, 0, buf, sizeof buf, nullptr), 0u);

  OSVERSIONINFOEX v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionEx(&v));
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_EQ(v.dwMinorVersion, 1u);

  HMODULE msimg = LoadLibraryA("Msimg32.dll");
  ASSERT_TRUE(msimg);
  // The built-in module hands out the address of the GradientFill this test links against, not a
  // separate copy.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(msimg, "GradientFill")), reinterpret_cast<void*>(&GradientFill));
  EXPECT_EQ(GetProcAddress(msimg, "NoSuchFunction"), nullptr);
  EXPECT_EQ(LoadLibraryA("NoSuch.dll"), nullptr);
  // The first field is the structure size, which SystemParametersInfoA is given again as its
  // second argument.
  HIGHCONTRAST hc{sizeof hc, 0, nullptr};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0));
  EXPECT_EQ(hc.dwFlags & HCF_HIGHCONTRASTON, 0u);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  char path[MAX_PATH];
  EXPECT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
  // The name of the running test binary must appear in the returned path.
  EXPECT_NE(std::string(path).find("platform_gui_system_test"), std::string::npos);
}

}  // namespace
