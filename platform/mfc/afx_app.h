// The application object, its thread, and the program entry that runs it.
#pragma once
#include "platform/mfc/afx_wnd.h"

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread();
  CWnd* m_pMainWnd = nullptr;
  DWORD m_nThreadID = 0;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The message loop: until WM_QUIT, each message offered to the
  // PreTranslateMessage chain, then dispatched.
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnIdle(LONG count);
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCTSTR app_name = nullptr);
  ~CWinApp() override;

  // The application's name: the one given, else the program file's name.
  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszExeName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;

  virtual BOOL InitApplication();
  HICON LoadIcon(UINT id) const { return ::LoadIconA(nullptr, MAKEINTRESOURCE(id)); }
  HICON LoadIcon(LPCTSTR name) const { return ::LoadIconA(nullptr, name); }
  HCURSOR LoadStandardCursor(LPCTSTR name) const { return ::LoadCursorA(nullptr, name); }
  HICON LoadStandardIcon(LPCTSTR name) const { return ::LoadIconA(nullptr, name); }
  // The program keeps no settings in a registry: these do nothing.
  void SetRegistryKey(LPCTSTR key) { m_pszRegistryKey = key; }
  void SetRegistryKey(UINT) {}
  void Enable3dControls() {}
  afx_msg void OnHelp() {}

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  CString app_name_;
  CString exe_name_;
};

CWinApp* AFXAPI AfxGetApp();
CWinThread* AFXAPI AfxGetThread();
CWnd* AFXAPI AfxGetMainWnd();
LPCTSTR AFXAPI AfxGetAppName();
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
HINSTANCE AFXAPI AfxFindResourceHandle(LPCTSTR name, LPCTSTR type);
// The toolbar resource: words [version, image width, image height, count n,
// n command ids (0 = separator)]; its image strip is the bitmap of the same name.
#define RT_TOOLBAR MAKEINTRESOURCE(241)
int AFXAPI AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT help_id = 0);
int AFXAPI AfxMessageBox(UINT string_id, UINT type = MB_OK, UINT help_id = 0);
BOOL AFXAPI AfxEnableControlContainer();
void AFXAPI AfxPostQuitMessage(int code);
// Runs the application: InitApplication, InitInstance, and the message loop
// when InitInstance returned TRUE. Returns the exit code.
int AFXAPI AfxWinMain(int argc, char** argv);

#define ID_HELP 0xE146

// Extension-library plumbing: a shared object of ours needs no registration
// (its classes and statics are live once it is loaded), so these do nothing.
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
};
inline BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& m, HMODULE module) {
  m.bInitialized = TRUE;
  m.hModule = m.hResource = module;
  return TRUE;
}
inline void AfxTermExtensionModule(AFX_EXTENSION_MODULE& m, BOOL = FALSE) { m.bInitialized = FALSE; }
class CDynLinkLibrary : public CCmdTarget {
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE&, BOOL = FALSE) {}
};
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
