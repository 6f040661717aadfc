// The front window of the two-window frame: a dialog whose own background
// is made see-through with a colour key, so only its controls show over the
// back window's picture. It follows the back window (its partner).
#pragma once
#include "platform/mfc/afxwin.h"

class CForeDialogBase : public CDialog {
 public:
  CForeDialogBase(UINT template_id, CWnd* partner, COLORREF colour_key);
  ~CForeDialogBase() override;

  // Creates the window modelessly over the partner; it stays hidden until
  // following is enabled.
  BOOL CreateOverPartner();
  // Covers the partner's window rectangle exactly once `enable` was given.
  void FollowPartner(int enable);
  // Called before the partner window goes, whatever the way of closing.
  virtual void OnPartnerClosing() {}
  // Esc, Enter or Alt+F4 was pressed on the partner window. True when the
  // front dialog took the key; otherwise the partner treats it as any
  // dialog does (Esc cancels, Enter confirms, Alt+F4 closes; each closes
  // the frame).
  virtual bool OnPartnerExitKey() { return false; }
  void EndDialog(int result);

  COLORREF colour_key;
  int follow_enabled = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
  void ClosePartner();

  UINT template_id_;
  CWnd* partner_;
  HBRUSH key_brush_ = nullptr;
  DECLARE_MESSAGE_MAP()
};
