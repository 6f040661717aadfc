// CPropertySheet and CPropertyPage: a tab control over a stack of child
// dialogs, one page in front at a time.
//
// The sheet is a dialog window ("#32770", WS_EX_CONTROLPARENT) holding the
// tab control and the pages; run modally it also has OK and Cancel. Created
// modeless with WS_CHILD it is a control of its parent dialog: Tab walks from
// the dialog's controls through the tab control and the front page's
// controls, Enter and Esc reach the parent's buttons.
//
// A page's window is made from its template the first time it comes to the
// front (OnInitDialog then runs), and stays until the sheet goes. Changing
// pages asks the front page's OnKillActive (FALSE keeps it in front), then
// the new page's OnSetActive. GetActiveIndex is always the index of the page
// in front, in the order of AddPage.
#pragma once
#include <vector>

#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_tab_ctrl.h"

#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USEHICON 0x00000002
#define PSP_USEICONID 0x00000004
#define PSP_USETITLE 0x00000008
#define PSP_RTLREADING 0x00000010
#define PSP_HASHELP 0x00000020

#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USEPSTARTPAGE 0x00000800
#define PSH_MODELESS 0x00000400

struct PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;
  HICON hIcon;
  LPCSTR pszTitle;  // with PSP_USETITLE: the tab's text
  DLGPROC pfnDlgProc;
  LPARAM lParam;
};
using PROPSHEETPAGE = PROPSHEETPAGEA;

struct PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon;
  LPCSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
};
using PROPSHEETHEADER = PROPSHEETHEADERA;

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)

 public:
  CPropertyPage();
  explicit CPropertyPage(UINT template_id, UINT caption_id = 0);
  ~CPropertyPage() override;

  PROPSHEETPAGE m_psp;

  // The front page is about to change: FALSE keeps this page in front (the
  // default refuses when its data exchange refuses).
  virtual BOOL OnKillActive();
  // This page comes to the front (its window exists by then).
  virtual BOOL OnSetActive();
  // The modal sheet's OK and Cancel, for every page whose window was made.
  virtual BOOL OnApply();
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  BOOL m_bFirstSetActive = TRUE;
  CString m_strCaption;

 private:
  friend class CPropertySheet;
  // The text of its tab: the title it was given, else the template's caption.
  CString TabTitle() const;
  BOOL CreatePage(CPropertySheet* sheet);
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)

 public:
  CPropertySheet();
  explicit CPropertySheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
  explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT select_page = 0);
  ~CPropertySheet() override;

  PROPSHEETHEADER m_psh;

  // A page added twice stays once.
  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return int(m_pages.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(CPropertyPage* page) const;
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const { return GetPage(GetActiveIndex()); }
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  CTabCtrl* GetTabControl() const;
  void SetTitle(LPCTSTR text, UINT style = 0);

  // Modeless; style -1 is a captioned popup. With WS_CHILD the sheet is a
  // control of `parent`.
  virtual BOOL Create(CWnd* parent = nullptr, DWORD style = DWORD(-1), DWORD ex_style = 0);
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL Create(LPCTSTR, LPCTSTR, DWORD, const RECT&, CWnd*, UINT, void*) override { return FALSE; }

  CWnd* m_pParentWnd = nullptr;

 protected:
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL CreateSheet(CWnd* parent, DWORD style, DWORD ex_style, bool modal);
  void SizeToPages();
  void Layout();
  void LetPointerThroughTab();
  CRect PageArea() const;
  // Brings a page to the front (making its window the first time).
  bool ShowPage(int index);
  // A change the user asks for: the front page may refuse it.
  bool SwitchByUser(int index);
  CPropertyPage* ActivePageObject() const;

  std::vector<CPropertyPage*> m_pages;
  CString m_strCaption;
  CTabCtrl m_tab;
  int m_nActive = -1;
  bool m_modal = false;
};
