/*
 * Implements the application object and its message loop. Constructing a CWinApp makes it the
 * global application and takes its names from the program file. AfxWinMain runs InitApplication,
 * InitInstance and then Run on that object, and the Afx accessors all read the same global. The
 * file also holds the base-class chain walk behind IsKindOf and the exception throwers.
 */
#include "platform/mfc/afx_app.h"

#include <unistd.h>

#include <cstring>

#include "platform/mfc/afx_handle_maps.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// The most recently constructed CWinApp; it is cleared only when that same object is destroyed.
CWinApp* g_app = nullptr;

}  // namespace

// Records the thread that constructs the object.
CWinThread::CWinThread() : m_nThreadID(::GetCurrentThreadId()) {}

BOOL CWinThread::InitInstance() { return FALSE; }
int CWinThread::ExitInstance() { return 0; }
BOOL CWinThread::PreTranslateMessage(MSG* msg) { return AfxPreTranslateMessage(msg); }

// Returning FALSE tells Run to stop idling and wait, so temporaries are deleted once each time the
// queue runs empty.
BOOL CWinThread::OnIdle(LONG) {
  afx_internal::delete_temporaries();
  return FALSE;
}

int CWinThread::Run() {
  MSG msg;
  while (true) {
    LONG idle = 0;
    // While the queue is empty, OnIdle is called with counts 0, 1, 2 and so on; when it returns
    // FALSE, the loop waits for a message and then goes on to GetMessage.
    while (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idle++)) {
        ::WaitMessage();
        break;
      }
    // GetMessage returns 0 on WM_QUIT, which ends the loop with ExitInstance's code.
    if (!::GetMessageA(&msg, nullptr, 0, 0)) return ExitInstance();
    if (!PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
}

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR app_name) {
  g_app = this;
  // The program file's name without its folder and extension.
  char path[4096];
  DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  CString exe(path, int(n));
  // Either separator counts. For example, "/opt/app/viewer.bin" becomes "viewer.bin" and then
  // "viewer"; with dot > 0, a name like ".hidden" keeps its leading dot.
  int slash = std::max(exe.ReverseFind('/'), exe.ReverseFind('\\'));
  if (slash >= 0) exe = exe.Mid(slash + 1);
  int dot = exe.ReverseFind('.');
  if (dot > 0) exe = exe.Left(dot);
  exe_name_ = exe;
  app_name_ = app_name ? CString(app_name) : exe;
  // The pointers come from the member strings and not from the local exe, so they stay valid as
  // long as the object does.
  m_pszExeName = exe_name_;
  m_pszAppName = app_name_;
  m_hInstance = ::GetModuleHandleA(nullptr);
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }

CWinApp* AfxGetApp() { return g_app; }
CWinThread* AfxGetThread() { return g_app; }

CWnd* AfxGetMainWnd() {
  CWinThread* t = AfxGetThread();
  return t ? t->GetMainWnd() : nullptr;
}

LPCTSTR AfxGetAppName() { return g_app ? g_app->m_pszAppName : ""; }
HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandleA(nullptr); }
HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandleA(nullptr); }
HINSTANCE AfxFindResourceHandle(LPCTSTR, LPCTSTR) { return ::GetModuleHandleA(nullptr); }
BOOL AfxEnableControlContainer() { return TRUE; }
void AfxPostQuitMessage(int code) { ::PostQuitMessage(code); }

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  CWnd* main = AfxGetMainWnd();
  return ::MessageBoxA(main ? main->m_hWnd : nullptr, text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT string_id, UINT type, UINT help_id) {
  CString text;
  text.LoadString(string_id);
  return AfxMessageBox(text, type, help_id);
}

int AfxWinMain(int, char**) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  // If either step fails, Run is skipped; ExitInstance still runs and temporaries are deleted
  // before the exit code is returned.
  if (!app->InitApplication() || !app->InitInstance()) {
    int code = app->ExitInstance();
    afx_internal::delete_temporaries();
    return code;
  }
  return app->Run();
}

// ---- Exceptions and run-time classes ---------------------------------------------

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Follows m_pfnGetBaseClass up the chain until a class has no base function, or the function
  // returns null.
  for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
    if (c == base) return TRUE;
  return FALSE;
}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

CObject* AfxDynamicDownCast(CRuntimeClass* cls, CObject* object) {
  return (object && object->IsKindOf(cls)) ? object : nullptr;
}

// The exception is thrown as a pointer to a heap object.
void AfxThrowMemoryException() { throw new CMemoryException(); }
void AfxThrowUserException() { throw new CUserException(); }
