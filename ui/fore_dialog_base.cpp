/*
 * Turns the front dialog into a borderless layered popup whose background is painted in the colour
 * key and keyed out, so only its controls show. FollowPartner lays it over the partner's window
 * rectangle once following is enabled. Every way of ending the dialog first sends WM_CLOSE to its
 * parent.
 */
#include "ui/fore_dialog_base.h"

BEGIN_MESSAGE_MAP(CForeDialogBase, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CForeDialogBase::CForeDialogBase(UINT template_id, CWnd* partner, COLORREF key)
    : CDialog(template_id, partner), colour_key(key), template_id_(template_id), partner_(partner) {}

CForeDialogBase::~CForeDialogBase() {
  // The brush is only made when the background is first painted, so it may never exist.
  if (key_brush_) ::DeleteObject(key_brush_);
}

BOOL CForeDialogBase::CreateOverPartner() {
  BOOL created = Create(template_id_, partner_);
  // With 0 the window moves onto the partner only if following was already enabled.
  FollowPartner(0);
  return created;
}

void CForeDialogBase::FollowPartner(int enable) {
  if (!partner_ || !partner_->GetSafeHwnd() || !GetSafeHwnd()) return;
  RECT rc;
  partner_->GetWindowRect(&rc);
  if (enable) follow_enabled = 1;
  if (follow_enabled == 1) {
    SetWindowPos(&CWnd::wndTop, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_SHOWWINDOW);
  }
}

BOOL CForeDialogBase::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME, WS_POPUP);
  ModifyStyleEx(WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME, WS_EX_LAYERED);
  using SetAttributes = BOOL (*)(HWND, COLORREF, BYTE, DWORD);
  if (HMODULE user32 = ::LoadLibraryA("User32.DLL")) {
    if (auto set = reinterpret_cast<SetAttributes>(::GetProcAddress(user32, "SetLayeredWindowAttributes")))
      set(m_hWnd, colour_key, 0, LWA_COLORKEY);
    ::FreeLibrary(user32);
  }
  CenterWindow();
  return TRUE;
}

// The partner's WM_CLOSE ends the program's modal loop; the front window
// goes with it as an owned window.
void CForeDialogBase::ClosePartner() {
  HWND parent = ::GetParent(m_hWnd);
  if (parent) ::SendMessageA(parent, WM_CLOSE, 0, 0);
}

void CForeDialogBase::OnOK() {
  ClosePartner();
  // Closing the parent may already have destroyed this owned window, so the base call runs only
  // while the handle still exists.
  if (GetSafeHwnd()) CDialog::OnOK();
}

void CForeDialogBase::OnCancel() {
  ClosePartner();
  if (GetSafeHwnd()) CDialog::OnCancel();
}

void CForeDialogBase::EndDialog(int result) {
  ClosePartner();
  if (GetSafeHwnd()) CDialog::EndDialog(result);
}

HBRUSH CForeDialogBase::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
  if (ctl_color == CTLCOLOR_DLG) {
    // The dialog background is painted in the key colour so that the key removes it; controls keep
    // the base colours.
    if (!key_brush_) key_brush_ = ::CreateSolidBrush(colour_key);
    return key_brush_;
  }
  return CDialog::OnCtlColor(dc, wnd, ctl_color);
}
