/*
 * Builds the back frame of the main window, with the main dialog as its front.
 */
#include "ui/background.h"

#include "ui/main_dlg.h"
#include "ui/resource_ids.h"

CBackground::CBackground(CWnd* parent) : CBackDialogBase(IDD_BACKGROUND, IDB_BACKGROUND_PNG, parent) {}

CForeDialogBase* CBackground::CreateForeground() { return new MainDlg(this); }
