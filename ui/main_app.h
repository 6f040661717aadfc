// The application object: single instance, skin, and the background
// window's modal loop in which the whole program runs.
#pragma once
#include "platform/mfc/afxwin.h"

extern const UINT WM_CONFIG_PAGE_BACK;

// true when another instance already runs (it has been asked to show itself).
bool CheckSingleInstance();

class MainApp : public CWinApp {
 public:
  MainApp();
  BOOL InitInstance() override;
  // 1 after a start that could not go on, else 0.
  int ExitInstance() override { return exit_code_; }

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  BOOL EndStart();
  int exit_code_ = 0;
};

extern MainApp theApp;
