// The back window of the two-window frame: a layered window that shows a
// PNG with per-pixel alpha and carries the front dialog along when it
// moves. The whole frame is dragged by any visible part of the picture.
#pragma once
#include "platform/gdi/gdiplus.h"
#include "platform/mfc/afxwin.h"
#include "ui/fore_dialog_base.h"

class CBackDialogBase : public CDialog {
 public:
  CBackDialogBase(UINT template_id, UINT png_id, CWnd* parent);
  ~CBackDialogBase() override;

  // The front dialog object (its window not created yet), or null for none.
  virtual CForeDialogBase* CreateForeground() = 0;
  void PaintLayeredImage();

  Gdiplus::Image* face_image = nullptr;
  CForeDialogBase* foreground = nullptr;

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnClose();
  void TellForegroundClosing();
  void EndOpenDialogs();
  DECLARE_MESSAGE_MAP()
};
