/*
 * Implements dialog data exchange and the framework dialog. The DDX_ and DDV_ functions move
 * values between members and controls. Direction comes from m_bSaveAndValidate, and a refused
 * value goes through Fail, which throws. CDialog builds its window from an integer-id template
 * while AfxHookWindowCreate is active, so AfxDlgProc finds the CDialog on WM_INITDIALOG and runs
 * OnInitDialog. DoModal disables the owner, runs the modal loop until EndDialog, then restores the
 * owner before destroying the window.
 */
#include "platform/mfc/afx_dialog.h"

#include <cstdio>
#include <cstdlib>

#include "platform/mfc/afx_app.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

// ---- Data exchange -------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
  HWND ctl = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  // Fail throws, so nothing below runs for a missing id; m_hWndLastControl still names the
  // previous control, and focus goes there.
  if (!ctl) Fail();
  m_hWndLastControl = ctl;
  return ctl;
}

void CDataExchange::Fail() {
  // Focus goes back to the control whose value was refused.
  if (m_bSaveAndValidate && m_hWndLastControl) ::SetFocus(m_hWndLastControl);
  AfxThrowUserException();
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // A control that is already bound is left alone, so repeated UpdateData calls do not subclass it
  // twice.
  if (control.m_hWnd) return;
  HWND ctl = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(ctl)) dx->Fail();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND ctl = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) CWnd::FromHandle(ctl)->GetWindowText(value);
  else ::SetWindowTextA(ctl, value);
}

template <class T>
static void exchange_number(CDataExchange* dx, int id, T& value, const char* fmt, bool is_signed) {
  HWND ctl = dx->PrepareEditCtrl(id);
  // Loading writes the member formatted with fmt into the control, for example 42 with "%d"
  // becomes "42".
  if (!dx->m_bSaveAndValidate) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, value);
    ::SetWindowTextA(ctl, buf);
    return;
  }
  char buf[64];
  ::GetWindowTextA(ctl, buf, sizeof buf);
  char* end = nullptr;
  // strtoll skips leading blanks itself; the loop below skips trailing blanks, so " 12 " is taken
  // as 12 and "12a" is refused.
  long long v = std::strtoll(buf, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // An empty or non-numeric text is refused, never taken as 0.
  if (!end || end == buf || *end || (!is_signed && v < 0)) {
    AfxMessageBox("请输入一个整数。");
    dx->Fail();
  }
  value = T(v);
}

void DDX_Text(CDataExchange* dx, int id, int& value) { exchange_number(dx, id, value, "%d", true); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { exchange_number(dx, id, value, "%u", false); }
void DDX_Text(CDataExchange* dx, int id, long& value) { exchange_number(dx, id, value, "%ld", true); }

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND ctl = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = int(::SendMessageA(ctl, BM_GETCHECK, 0, 0));
  else ::SendMessageA(ctl, BM_SETCHECK, WPARAM(value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  // The group starts at `id`: value is the index of the checked button.
  HWND ctl = dx->PrepareCtrl(id);
  // With no button checked the saved index stays -1.
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  // Walks the following sibling windows until the next one with WS_GROUP, counting from 0. If the
  // third button of the group is checked, the saved value is 2.
  for (HWND h = ctl; h; h = ::GetWindow(h, GW_HWNDNEXT), ++index) {
    if (h != ctl && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int max) {
  if (dx->m_bSaveAndValidate && value.GetLength() > max) dx->Fail();
  // On load this limits the control prepared last, so the call must follow the DDX call for the
  // same control.
  if (!dx->m_bSaveAndValidate && dx->m_hWndLastControl)
    ::SendMessageA(dx->m_hWndLastControl, 0x00C5 /*EM_LIMITTEXT*/, WPARAM(max), 0);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  if (dx->m_bSaveAndValidate && (value < min || value > max)) dx->Fail();
}

// ---- CDialog ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

// A dialog that starts hidden and did not place itself while it was set up
// opens centred over its owner (on the screen without one).
static void centre_unplaced_dialog(CDialog* dlg, const RECT& before, DWORD style_before) {
  // A dialog that was visible from the start, or is a child window, is never moved here.
  if (!::IsWindow(dlg->m_hWnd) || (style_before & (WS_VISIBLE | WS_CHILD))) return;
  RECT now;
  ::GetWindowRect(dlg->m_hWnd, &now);
  // Only an unchanged top-left corner counts as "not placed". A dialog that moved itself in
  // OnInitDialog keeps its position.
  if (now.left == before.left && now.top == before.top) dlg->CenterWindow();
}

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  // Other messages return FALSE, so the dialog manager handles them by default.
  if (msg != WM_INITDIALOG) return FALSE;
  // Finds the object only if the creation hook attached it as a permanent wrapper.
  CDialog* dlg = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hwnd));
  // Without a CDialog, TRUE lets the system give focus to the first control.
  if (!dlg) return TRUE;
  RECT before;
  ::GetWindowRect(hwnd, &before);
  DWORD style_before = DWORD(::GetWindowLongA(hwnd, GWL_STYLE));
  BOOL result = dlg->OnInitDialog();
  centre_unplaced_dialog(dlg, before, style_before);
  return result;
}

CDialog::CDialog() = default;
CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(template_id)), m_nIDHelp(template_id), m_pParentWnd(parent) {}
CDialog::CDialog(LPCTSTR template_name, CWnd* parent) : m_lpszTemplateName(template_name), m_pParentWnd(parent) {}
CDialog::~CDialog() = default;

static const DialogTemplate* template_of(LPCTSTR name) {
  // Only integer resource ids map to a template; a string name or null gives no template, so
  // Create fails and DoModal returns -1.
  if (!name || !IS_INTRESOURCE(name)) return nullptr;
  return platform::find_dialog_template(int(reinterpret_cast<uintptr_t>(name)));
}

BOOL CDialog::CreateDlgIndirect(const DialogTemplate* tmpl, CWnd* parent) {
  if (!tmpl) return FALSE;
  // Creation works on a local copy, so the caller's template is never passed on.
  DialogTemplate copy = *tmpl;
  // The hook must be active during CreateDialogIndirectParamA so that the new HWND is attached to
  // this object before WM_INITDIALOG arrives.
  AfxHookWindowCreate(this);
  HWND hwnd = ::CreateDialogIndirectParamA(nullptr, &copy, parent ? parent->m_hWnd : nullptr, AfxDlgProc, 0);
  AfxUnhookWindowCreate();
  // If creation failed after the window was attached, the partial window is destroyed, and the
  // object is detached if the handle is still set.
  if (!hwnd && m_hWnd) {
    ::DestroyWindow(m_hWnd);
    if (m_hWnd) Detach();
  }
  return hwnd != nullptr;
}

BOOL CDialog::Create(LPCTSTR template_name, CWnd* parent) {
  m_lpszTemplateName = template_name;
  // A modeless dialog without a parent is owned by the main window.
  if (!parent) parent = AfxGetMainWnd();
  m_pParentWnd = parent;
  return CreateDlgIndirect(template_of(template_name), parent);
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) { return Create(MAKEINTRESOURCE(template_id), parent); }

BOOL CDialog::CreateIndirect(const DialogTemplate* tmpl, CWnd* parent) {
  m_pParentWnd = parent;
  return CreateDlgIndirect(tmpl, parent);
}

INT_PTR CDialog::DoModal() {
  const DialogTemplate* tmpl = template_of(m_lpszTemplateName);
  if (!tmpl) return -1;
  HWND top = nullptr;
  HWND owner = CWnd::GetSafeOwner_(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, &top);
  bool enable_owner = false;
  if (owner && owner != m_hWnd && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    enable_owner = true;
  }
  m_nModalResult = -1;
  // The flag is set before creation, so EndDialog called inside OnInitDialog clears it and the
  // modal loop is skipped.
  m_nFlags |= WF_CONTINUEMODAL;
  if (CreateDlgIndirect(tmpl, CWnd::FromHandle(owner))) {
    if (m_nFlags & WF_CONTINUEMODAL) RunModalLoop(MLF_SHOWONIDLE);
    // Hides the dialog first, so it is out of sight while its owner is enabled again.
    if (m_hWnd)
      SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  m_nFlags &= ~(WF_CONTINUEMODAL | WF_MODALLOOP);
  // The owner comes back before the dialog goes, so activation returns to it.
  if (top) ::EnableWindow(top, TRUE);
  if (enable_owner) {
    ::EnableWindow(owner, TRUE);
    // The owner is the user's window again, also for the display and its
    // window manager: the keys that did something before the dialog do
    // the same after it.
    if (::IsWindowVisible(owner)) ::SetForegroundWindow(owner);
  }
  // m_nModalResult stays -1 when the window closed without EndDialog.
  if (m_hWnd) DestroyWindow();
  return m_nModalResult;
}

void CDialog::EndDialog(int result) {
  // Ends the framework's modal loop when one is running; the system EndDialog is called in both
  // cases.
  if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(result);
  ::EndDialog(m_hWnd, result);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return Default(); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A refused value leaves the dialog open, with focus on that control.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() { Default(); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (CWnd::PreTranslateMessage(msg)) return TRUE;
  bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
               (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
  // Only keyboard and mouse messages reach IsDialogMessageA, which handles Tab, Enter and Escape
  // between controls.
  if (!input) return FALSE;
  return ::IsDialogMessageA(m_hWnd, msg);
}
