// The program's main window: the back window of the frame, owner of the
// main dialog.
#pragma once
#include "ui/back_dialog_base.h"

class CBackground : public CBackDialogBase {
 public:
  explicit CBackground(CWnd* parent = nullptr);
  CForeDialogBase* CreateForeground() override;
};
