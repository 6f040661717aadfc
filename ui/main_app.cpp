#include "ui/main_app.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "Paneline/skin_manager.h"
#include "capture/program_folder.h"
#include "platform/gdi/gdiplus.h"
#include "platform/base/files.h"
#include "platform/base/named_lock.h"
#include "platform/base/paths.h"
#include "platform/gui/commctrl.h"
#include "store/config_files.h"
#include "ui/background.h"

const UINT WM_CONFIG_PAGE_BACK = ::RegisterWindowMessageA("User");

namespace {

const char kInstanceName[] = "Tarnwick135790";
ULONG_PTR gdiplus_token = 0;

void fill_program_folder() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  char* cut = std::strrchr(path, '\\');
  if (!cut) cut = std::strrchr(path, '/');
  if (cut) *cut = 0;
  set_program_folder(path);
}

}  // namespace

BEGIN_MESSAGE_MAP(MainApp, CWinApp)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

MainApp::MainApp() : CWinApp(nullptr) {}

BOOL MainApp::EndStart() {
  exit_code_ = 1;
  return FALSE;
}

// The named mutex keeps the program to one instance per login session (its
// lock lives in the session's runtime folder); the configuration folder's
// lock also finds one started in another session (another login, another
// XDG_RUNTIME_DIR) that would write the same files. Says which one runs.
static bool another_instance_runs() {
  ::CreateMutexA(nullptr, TRUE, kInstanceName);
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    std::fprintf(stderr, "Tarnwick already runs in this session (one instance per runtime folder: %s); this start ends.\n",
                 platform::runtime_dir().c_str());
    return true;
  }
  char folder[1024] = {};
  config_folder_path(folder);
  if (platform::hold_folder_lock(folder, kInstanceName)) return false;
  std::fprintf(stderr, "Tarnwick already runs with the configuration folder %s; this start ends.\n", folder);
  return true;
}

bool CheckSingleInstance() {
  UINT activate = ::RegisterWindowMessageA(kInstanceName);
  if (!another_instance_runs()) return false;
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutA(HWND_BROADCAST, activate, 0, 0, SMTO_NORMAL, 500, &ignored);
  return true;
}

// Without its folder nothing is kept: the password, the device identifier
// and the cameras would be made afresh at every start. One that another
// user may change (made first in a shared HOME, open to all) would let them
// put a configuration of theirs in place, password included.
static bool config_folder_usable() {
  std::string folder, reason;
  if (!config_folder_make(&folder, &reason)) {
    std::fprintf(stderr, "the configuration folder %s cannot be made (%s): nothing could be kept, so this start "
                 "ends; set HOME to a folder you may write in\n", folder.c_str(), reason.c_str());
    return false;
  }
  if (const char* open_to_others = platform::folder_open_to_others(folder)) {
    std::fprintf(stderr, "the configuration folder %s is %s, who could change the configuration kept there, so this "
                 "start ends; make it yours alone (chmod 700) or set HOME to a folder of your own\n",
                 folder.c_str(), open_to_others);
    return false;
  }
  return true;
}

BOOL MainApp::InitInstance() {
  // The folder first: the single-instance check locks a file in it.
  if (!config_folder_usable()) return EndStart();
  if (CheckSingleInstance()) return FALSE;
  if (!sysconf_check_default_password()) return EndStart();
  InitCommonControls();
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  SetRegistryKey("应用程序向导生成的本地应用程序");
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus_token, &input, nullptr);
  fill_program_folder();
  char skin_path[1024];
  std::snprintf(skin_path, sizeof skin_path, "%s\\Skin\\Default\\config.ini", program_folder);
  // Without its skin the program still works, in the plain look.
  if (!CSkinManager::instance().LoadSkin(skin_path))
    std::fprintf(stderr, "the skin %s could not be loaded; the windows keep their plain look\n",
                 platform::to_native_path(skin_path).c_str());
  // The program's text is GBK throughout and converted where it is drawn,
  // so the C locale stays as it is.

  auto* background = new CBackground(nullptr);
  m_pMainWnd = background;
  background->DoModal();
  m_pMainWnd = nullptr;
  delete background;
  return FALSE;
}
