// CDialog (modal and modeless, from our dialog templates) and dialog data
// exchange.
#pragma once
#include "platform/mfc/afx_wnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL save_and_validate) : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dlg) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;
  // The control's window; a missing control is a programming error and fails the exchange.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
  [[noreturn]] void Fail();
};

// Binds a control object to the dialog's control (subclassing it) once.
void AFXAPI DDX_Control(CDataExchange* dx, int id, CWnd& control);
void AFXAPI DDX_Text(CDataExchange* dx, int id, CString& value);
void AFXAPI DDX_Text(CDataExchange* dx, int id, int& value);
void AFXAPI DDX_Text(CDataExchange* dx, int id, UINT& value);
void AFXAPI DDX_Text(CDataExchange* dx, int id, long& value);
void AFXAPI DDX_Check(CDataExchange* dx, int id, int& value);
void AFXAPI DDX_Radio(CDataExchange* dx, int id, int& value);
void AFXAPI DDV_MaxChars(CDataExchange* dx, const CString& value, int max);
void AFXAPI DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  explicit CDialog(UINT template_id, CWnd* parent = nullptr);
  explicit CDialog(LPCTSTR template_name, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modeless: the window comes from the template and stays until destroyed.
  virtual BOOL Create(UINT template_id, CWnd* parent = nullptr);
  virtual BOOL Create(LPCTSTR template_name, CWnd* parent = nullptr);
  BOOL CreateIndirect(const DialogTemplate* tmpl, CWnd* parent = nullptr);
  // Modal: disables the owner (the parent's top-level window, or the main
  // window's last active popup), runs until EndDialog, returns its result.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  void NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* ctl) { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ctl->m_hWnd), 1); }
  void SetDefID(UINT id) { ::SendMessageA(m_hWnd, DM_SETDEFID, id, 0); }
  DWORD GetDefID() const { return DWORD(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(LPRECT rc) const { ::MapDialogRect(m_hWnd, rc); }

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL Create(LPCTSTR, LPCTSTR, DWORD, const RECT&, CWnd*, UINT, void*) override { return FALSE; }

  LPCTSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  afx_msg LRESULT HandleInitDialog(WPARAM wp, LPARAM lp);
  afx_msg void OnClose();
  BOOL CreateDlgIndirect(const DialogTemplate* tmpl, CWnd* parent);
  DECLARE_MESSAGE_MAP()
};

// The dialog procedure of framework dialogs: WM_INITDIALOG runs OnInitDialog.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
