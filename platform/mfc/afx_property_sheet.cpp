/*
 * Property sheets and pages built by the framework itself. A sheet is a dialog made from an
 * in-memory template, holding a tab control with one tab per page and, when modal, OK and Cancel
 * buttons. A page is a child dialog made from its resource template when first brought to the
 * front, fitted to the tab's display area, and later hidden rather than destroyed. Only ShowPage
 * changes the front page; SetActivePage, tab clicks and Ctrl shortcuts first ask the current
 * page's OnKillActive. Without a window, m_psh.nStartPage is the active index; with one, m_nActive
 * is, and it is -1 while no page shows.
 */
#include "platform/mfc/afx_property_sheet.h"

#include <algorithm>

#include "platform/gui/dialog.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

constexpr UINT kTabId = 0x3020;
// Around the tab control and the buttons of a sheet with a frame, in pixels
// (7 and 14 x 50 dialog units of the sheet's Tahoma 8).
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Only integer resource ids resolve. A null or string template name gives null, so such a page has
// no size, falls back to an empty title and cannot be created.
const DialogTemplate* template_of(LPCSTR name) {
  if (!name || !IS_INTRESOURCE(name)) return nullptr;
  return platform::find_dialog_template(int(reinterpret_cast<uintptr_t>(name)));
}

// A page's size in pixels, from its template and the template's font.
SIZE page_size(const PROPSHEETPAGE& psp) {
  const DialogTemplate* t = template_of(psp.pszTemplate);
  if (!t) return SIZE{0, 0};
  SIZE bu = platform::dialog_base_units(t->font_face, t->font_points);
  // Dialog units become pixels as x × base width / 4 and y × base height / 8, rounded by MulDiv:
  // 200 × 100 units with base units 6 × 13 give 300 × 163.
  return SIZE{MulDiv(t->cx, bu.cx, 4), MulDiv(t->cy, bu.cy, 8)};
}

CString text_or_resource(LPCSTR text) {
  CString s;
  if (text && IS_INTRESOURCE(text)) s.LoadString(UINT(reinterpret_cast<uintptr_t>(text)));
  else if (text) s = text;
  return s;
}

}  // namespace

// ---- CPropertyPage -----------------------------------------------------------------

CPropertyPage::CPropertyPage() : m_psp{} { m_psp.dwSize = sizeof m_psp; }

// PSP_USETITLE is set only when a caption id is given, with pszTitle pointing at m_strCaption's
// text; without one, TabTitle falls back to the template's caption.
CPropertyPage::CPropertyPage(UINT template_id, UINT caption_id) : CDialog(template_id, nullptr), m_psp{} {
  m_psp.dwSize = sizeof m_psp;
  m_psp.pszTemplate = MAKEINTRESOURCE(template_id);
  if (caption_id) {
    m_strCaption.LoadString(caption_id);
    m_psp.pszTitle = m_strCaption;
    m_psp.dwFlags |= PSP_USETITLE;
  }
}

CPropertyPage::~CPropertyPage() = default;

// An explicit title wins, read as a resource id or as text; otherwise the template's caption is
// used, and failing that an empty string.
CString CPropertyPage::TabTitle() const {
  if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle) return text_or_resource(m_psp.pszTitle);
  const DialogTemplate* t = template_of(m_psp.pszTemplate);
  return t ? CString(t->caption.c_str()) : CString();
}

// The shared template is copied, so only this page's copy loses its frame styles.
BOOL CPropertyPage::CreatePage(CPropertySheet* sheet) {
  const DialogTemplate* t = template_of(m_psp.pszTemplate);
  if (!t) return FALSE;
  // Whatever frame the template asks for, a page is a hidden child control
  // parent of the sheet.
  DialogTemplate page = *t;
  page.style = (page.style & ~DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_BORDER | WS_VISIBLE |
                                    DS_MODALFRAME | DS_CENTER)) |
               WS_CHILD | DS_CONTROL;
  page.ex_style = (page.ex_style & ~DWORD(WS_EX_DLGMODALFRAME)) | WS_EX_CONTROLPARENT;
  // Placed at 0,0 here; ShowPage and Layout move it onto the display area.
  page.x = page.y = 0;
  m_lpszTemplateName = m_psp.pszTemplate;
  m_pParentWnd = sheet;
  // Set again at each creation, so the first OnSetActive after it skips UpdateData(FALSE).
  m_bFirstSetActive = TRUE;
  return CreateDlgIndirect(&page, sheet);
}

// A FALSE from UpdateData(TRUE) keeps this page in front: every caller that switches pages or
// applies stops on it.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnSetActive() {
  // The first time OnInitDialog has just filled the controls.
  if (m_bFirstSetActive) m_bFirstSetActive = FALSE;
  else UpdateData(FALSE);
  return TRUE;
}

// OnOK is empty here, so the base OnApply only succeeds; a derived page overrides OnOK or OnApply
// to save its data.
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

// A page does not end anything: the sheet does.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

// Under a sheet, CWnd's version is used, so CDialog::PreTranslateMessage is skipped; the sheet's
// PreTranslateMessage handles the dialog keys for all its pages.
BOOL CPropertyPage::PreTranslateMessage(MSG* msg) {
  // Inside a sheet, the sheet does the dialog keys for all its pages.
  if (DYNAMIC_DOWNCAST(CPropertySheet, CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
    return CWnd::PreTranslateMessage(msg);
  return CDialog::PreTranslateMessage(msg);
}

// ---- CPropertySheet -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() : m_psh{} { m_psh.dwSize = sizeof m_psh; }

CPropertySheet::CPropertySheet(UINT caption_id, CWnd* parent, UINT select_page) : CPropertySheet() {
  m_strCaption.LoadString(caption_id);
  m_pParentWnd = parent;
  m_psh.nStartPage = select_page;
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT select_page) : CPropertySheet() {
  m_strCaption = text_or_resource(caption);
  m_pParentWnd = parent;
  m_psh.nStartPage = select_page;
}

CPropertySheet::~CPropertySheet() {
  if (m_hWnd) DestroyWindow();
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < int(m_pages.size()) ? m_pages[size_t(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : int(it - m_pages.begin());
}

int CPropertySheet::GetActiveIndex() const {
  if (m_hWnd) return m_nActive;
  return int(m_psh.nStartPage);
}

// GetPage(-1) is null, so this is null when no page is shown or there is no window.
CPropertyPage* CPropertySheet::ActivePageObject() const { return m_hWnd ? GetPage(m_nActive) : nullptr; }

CTabCtrl* CPropertySheet::GetTabControl() const {
  return m_tab.m_hWnd ? const_cast<CTabCtrl*>(&m_tab) : nullptr;
}

void CPropertySheet::SetTitle(LPCTSTR text, UINT) {
  m_strCaption = text_or_resource(text);
  if (m_hWnd) SetWindowText(m_strCaption);
}

// Null pages and pages already in the sheet are ignored. Before the window exists only the list
// grows, and CreateSheet adds the tabs; a page added to a live sheet with no front page comes to
// the front.
void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page || GetPageIndex(page) >= 0) return;
  m_pages.push_back(page);
  if (!m_hWnd) return;
  int index = int(m_pages.size()) - 1;
  m_tab.InsertItem(index, page->TabTitle());
  if (m_nActive < 0) ShowPage(index);
}

void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

// With pages A B C D and B in front, removing B shows C first (m_nActive 2). It then deletes tab 1
// and moves m_nActive down to 1, which is still C.
void CPropertySheet::RemovePage(int index) {
  CPropertyPage* page = GetPage(index);
  if (!page) return;
  if (m_hWnd) {
    if (index == m_nActive) {
      // Its neighbour comes to the front first (the next one, else the one before).
      int other = index + 1 < int(m_pages.size()) ? index + 1 : index - 1;
      // When there is no neighbour, or its creation or OnSetActive fails, no page is left in
      // front.
      if (other < 0 || !ShowPage(other)) m_nActive = -1;
    }
    if (page->m_hWnd) page->DestroyWindow();
    m_tab.DeleteItem(index);
    if (m_nActive > index) --m_nActive;
    if (m_nActive >= 0) m_tab.SetCurSel(m_nActive);
  } else if (int(m_psh.nStartPage) > index) {
    --m_psh.nStartPage;
  }
  m_pages.erase(m_pages.begin() + index);
}

// Before the window exists, only the start page is recorded; afterwards the front page's
// OnKillActive can refuse the change.
BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= int(m_pages.size())) return FALSE;
  if (!m_hWnd) {
    m_psh.nStartPage = UINT(index);
    return TRUE;
  }
  if (index == m_nActive) return TRUE;
  CPropertyPage* active = ActivePageObject();
  if (active && active->m_hWnd && !active->OnKillActive()) return FALSE;
  return ShowPage(index);
}

// Same checks as SetActivePage, but it returns false for the current page and, when ShowPage
// fails, puts the tab's selection back on the front page.
bool CPropertySheet::SwitchByUser(int index) {
  if (index < 0 || index >= int(m_pages.size()) || index == m_nActive) return false;
  CPropertyPage* active = ActivePageObject();
  if (active && active->m_hWnd && !active->OnKillActive()) return false;
  if (ShowPage(index)) return true;
  m_tab.SetCurSel(m_nActive);
  return false;
}

// Takes the tab's client rectangle, shrinks it to the display area with AdjustRect(FALSE), then
// maps it into the sheet's client coordinates.
CRect CPropertySheet::PageArea() const {
  CRect r;
  m_tab.GetClientRect(&r);
  const_cast<CTabCtrl&>(m_tab).AdjustRect(FALSE, &r);
  m_tab.MapWindowPoints(const_cast<CPropertySheet*>(this), &r);
  return r;
}

// Brings page index to the front, creating it on first use. If creation or OnSetActive fails it
// returns false, leaving m_nActive and the old page as they were; a page just created then stays
// hidden.
bool CPropertySheet::ShowPage(int index) {
  CPropertyPage* page = GetPage(index);
  if (!page) return false;
  CPropertyPage* old = ActivePageObject();
  // Taken before the new page is created or shown, so it tells where the focus was while the old
  // page was in front.
  HWND focus = ::GetFocus();
  bool focus_in_old = old && old->m_hWnd && focus && (focus == old->m_hWnd || ::IsChild(old->m_hWnd, focus));
  if (!page->m_hWnd) {
    if (!page->CreatePage(this)) return false;
    // In the tab order the page follows the tab control.
    ::SetWindowPos(page->m_hWnd, m_tab.m_hWnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  CRect area = PageArea();
  page->SetWindowPos(nullptr, area.left, area.top, area.Width(), area.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (!page->OnSetActive()) return false;
  m_nActive = index;
  m_tab.SetCurSel(index);
  // The new page is shown before the old one is hidden, so the display area is not left empty in
  // between.
  page->ShowWindow(SW_SHOW);
  if (old && old != page && old->m_hWnd) old->ShowWindow(SW_HIDE);
  // The focus does not stay behind on a hidden page.
  if (focus_in_old && old != page) {
    // Focus moves to the new page's first tab stop, or to the tab control when the page has none.
    HWND first = ::GetNextDlgTabItem(page->m_hWnd, nullptr, FALSE);
    ::SetFocus(first ? first : m_tab.m_hWnd);
  }
  return true;
}

// Takes the largest page size, grows it with AdjustRect(TRUE) to the tab control's outer size,
// adds the margins and button row for a top-level sheet, then adds the frame.
void CPropertySheet::SizeToPages() {
  SIZE biggest{0, 0};
  for (CPropertyPage* p : m_pages) {
    SIZE s = page_size(p->m_psp);
    biggest.cx = std::max(biggest.cx, s.cx);
    biggest.cy = std::max(biggest.cy, s.cy);
  }
  CRect tab(0, 0, biggest.cx, biggest.cy);
  m_tab.AdjustRect(TRUE, &tab);
  CRect window(0, 0, tab.Width(), tab.Height());
  if (!(GetStyle() & WS_CHILD)) {
    window.right += 2 * kMargin;
    // Width grows by 2 × 7 = 14 and height by 3 × 7 + 23 = 44 pixels: margins around the tab and
    // between tab and buttons, plus the button row.
    window.bottom += 3 * kMargin + kButtonHeight;
  }
  ::AdjustWindowRectEx(&window, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, window.Width(), window.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

// Places the tab control, the buttons and the front page from the current client size; it does
// nothing before the tab control exists.
void CPropertySheet::Layout() {
  if (!m_tab.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  CRect tab = client;
  if (!(GetStyle() & WS_CHILD)) {
    tab.DeflateRect(kMargin, kMargin);
    tab.bottom -= kMargin + kButtonHeight;
    int x = client.right - kMargin - kButtonWidth;
    // Buttons go right to left: Cancel at the right margin, then OK 82 pixels left of it when both
    // exist. In a client 400 wide, Cancel's x is 318 and OK's is 236.
    for (int id : {IDCANCEL, IDOK}) {
      if (HWND b = ::GetDlgItem(m_hWnd, id)) {
        ::SetWindowPos(b, nullptr, x, client.bottom - kMargin - kButtonHeight, kButtonWidth, kButtonHeight,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        x -= kButtonWidth + kMargin;
      }
    }
  }
  m_tab.MoveWindow(&tab, TRUE);
  // The region depends on the tab's size, so it is rebuilt after each move.
  LetPointerThroughTab();
  if (CPropertyPage* page = ActivePageObject(); page && page->m_hWnd) {
    CRect area = PageArea();
    page->SetWindowPos(nullptr, area.left, area.top, area.Width(), area.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The pages lie under the tab control (after it in the tab order), so the
// tab control's region leaves out its display area: the pointer goes
// through it to the page in front.
void CPropertySheet::LetPointerThroughTab() {
  CRect whole;
  m_tab.GetClientRect(&whole);
  CRect display = whole;
  m_tab.AdjustRect(FALSE, &display);
  HRGN region = ::CreateRectRgnIndirect(&whole);
  HRGN hole = ::CreateRectRgnIndirect(&display);
  ::CombineRgn(region, region, hole, RGN_DIFF);
  ::DeleteObject(hole);
  m_tab.SetWindowRgn(region, TRUE);  // the window owns the region now
}

void CPropertySheet::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
}

BOOL CPropertySheet::CreateSheet(CWnd* parent, DWORD style, DWORD ex_style, bool modal) {
  DialogTemplate t;
  // WS_VISIBLE is taken off so the sheet appears only at the end, once tabs, size and first page
  // are set. DS_CONTROL lets a child sheet join its parent's dialog navigation.
  t.style = (style & ~DWORD(WS_VISIBLE)) | DS_SETFONT | ((style & WS_CHILD) ? DS_CONTROL : 0);
  t.ex_style = ex_style | WS_EX_CONTROLPARENT;
  t.caption = static_cast<LPCTSTR>(m_strCaption);
  t.font_face = "Tahoma";
  t.font_points = 8;
  if (modal) {
    // Buttons start at 0,0 with a dialog-unit size; Layout gives them their pixel places.
    t.items = {{"Button", "确定", IDOK, 0, 0, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0},
               {"Button", "取消", IDCANCEL, 0, 0, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0}};
  }
  m_modal = modal;
  // Set to -1 so the first ShowPage finds no old page.
  m_nActive = -1;
  // The hook and unhook enclose only the creation call, and the unhook runs even when creation
  // fails.
  AfxHookWindowCreate(this);
  HWND hwnd = ::CreateDialogIndirectParamA(nullptr, &t, parent ? parent->m_hWnd : nullptr, nullptr, 0);
  AfxUnhookWindowCreate();
  if (!hwnd) return FALSE;
  if (!m_tab.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | TCS_FOCUSONBUTTONDOWN, CRect(0, 0, 0, 0), this,
                    kTabId)) {
    DestroyWindow();
    return FALSE;
  }
  m_tab.SendMessage(WM_SETFONT, WPARAM(SendMessage(WM_GETFONT)), FALSE);
  // The tab control leads the tab order, before the pages and the buttons.
  ::SetWindowPos(m_tab.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Adds the tabs for pages that were added before the window existed.
  for (size_t i = 0; i < m_pages.size(); ++i) m_tab.InsertItem(int(i), m_pages[i]->TabTitle());
  // Sizing needs the tab control for AdjustRect. OnInitDialog runs after sizing and before any
  // page is shown.
  SizeToPages();
  OnInitDialog();
  if (!m_pages.empty()) {
    // A start page past the end is clamped: start 5 with 3 pages gives 2. If that page cannot be
    // shown, page 0 is tried.
    int start = std::clamp(int(m_psh.nStartPage), 0, int(m_pages.size()) - 1);
    if (!ShowPage(start)) ShowPage(0);
  }
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD ex_style) {
  if (style == DWORD(-1)) style = WS_SYSMENU | WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
  if (!parent) parent = m_pParentWnd;
  m_pParentWnd = parent;
  return CreateSheet(parent, style, ex_style, false);
}

// Disables the owner, creates the sheet with OK and Cancel, centres and focuses it, and runs the
// loop; afterwards it restores the owner and destroys the sheet. m_nModalResult starts at -1,
// which is what comes back when creation fails.
INT_PTR CPropertySheet::DoModal() {
  HWND top = nullptr;
  HWND owner = CWnd::GetSafeOwner_(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, &top);
  bool enable_owner = false;
  if (owner && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    enable_owner = true;
  }
  m_nModalResult = -1;
  // Set before creation; the loop runs only if the flag is still set afterwards.
  m_nFlags |= WF_CONTINUEMODAL;
  if (CreateSheet(CWnd::FromHandle(owner), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, true)) {
    CenterWindow();
    // The focus starts on the front page's first control.
    CPropertyPage* page = ActivePageObject();
    HWND first = page && page->m_hWnd ? ::GetNextDlgTabItem(page->m_hWnd, nullptr, FALSE) : nullptr;
    ShowWindow(SW_SHOWNORMAL);
    ::SetFocus(first ? first : m_tab.m_hWnd);
    if (m_nFlags & WF_CONTINUEMODAL) RunModalLoop(0);
    if (m_hWnd) ShowWindow(SW_HIDE);
  }
  // Cleared on every path, including a failed creation.
  m_nFlags &= ~(WF_CONTINUEMODAL | WF_MODALLOOP);
  if (top) ::EnableWindow(top, TRUE);
  if (enable_owner) {
    ::EnableWindow(owner, TRUE);
    // The owner is the user's window again, also for the display and its
    // window manager: the keys that did something before the dialog do
    // the same after it.
    if (::IsWindowVisible(owner)) ::SetForegroundWindow(owner);
  }
  if (m_hWnd) DestroyWindow();
  return m_nModalResult;
}

// In a modal loop, the loop is ended with result; a modeless sheet is destroyed and result is
// dropped.
void CPropertySheet::EndDialog(int result) {
  if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(result);
  else if (m_hWnd) DestroyWindow();
}

BOOL CPropertySheet::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = LOWORD(wp);
  // Only a modal sheet handles OK and Cancel itself; other commands go on to CWnd.
  if (m_modal && (id == IDOK || id == IDCANCEL) && HIWORD(wp) == BN_CLICKED) {
    if (id == IDOK) {
      CPropertyPage* active = ActivePageObject();
      // Any FALSE, from the front page's OnKillActive or from a created page's OnApply, keeps the
      // sheet open while the command still counts as handled. Pages that were never created are
      // skipped.
      if (active && active->m_hWnd && !active->OnKillActive()) return TRUE;
      for (CPropertyPage* p : m_pages)
        if (p->m_hWnd && !p->OnApply()) return TRUE;
    } else {
      // Cancel tells every created page and always ends the dialog.
      for (CPropertyPage* p : m_pages)
        if (p->m_hWnd) p->OnCancel();
    }
    EndDialog(int(id));
    return TRUE;
  }
  return CWnd::OnCommand(wp, lp);
}

BOOL CPropertySheet::OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lp);
  if (nm && nm->hwndFrom == m_tab.m_hWnd) {
    // Writing TRUE to *result keeps the tab on the current page when that page's OnKillActive
    // refuses.
    if (nm->code == TCN_SELCHANGING) {
      CPropertyPage* active = ActivePageObject();
      *result = (active && active->m_hWnd && !active->OnKillActive()) ? TRUE : FALSE;
      return TRUE;
    }
    if (nm->code == TCN_SELCHANGE) {
      // The tab has already moved; if the new page cannot be shown, the selection goes back to the
      // front page.
      if (!ShowPage(m_tab.GetCurSel())) m_tab.SetCurSel(m_nActive);
      *result = 0;
      return TRUE;
    }
  }
  return CWnd::OnNotify(wp, lp, result);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  // Base handling comes first. The page-switch keys are then consumed even when there is no page
  // to switch to.
  if (CWnd::PreTranslateMessage(msg)) return TRUE;
  // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp change pages
  // wherever the focus is in the sheet.
  if (msg->message == WM_KEYDOWN && ::GetKeyState(VK_CONTROL) < 0 &&
      (msg->wParam == VK_TAB || msg->wParam == VK_NEXT || msg->wParam == VK_PRIOR)) {
    int n = int(m_pages.size());
    if (n > 0 && m_nActive >= 0) {
      bool back = msg->wParam == VK_PRIOR || (msg->wParam == VK_TAB && ::GetKeyState(VK_SHIFT) < 0);
      // Going back adds n - 1 instead of subtracting 1, which keeps the value non-negative: with 3
      // pages and page 0 in front, Ctrl+Shift+Tab goes to page 2.
      SwitchByUser((m_nActive + (back ? n - 1 : 1)) % n);
    }
    return TRUE;
  }
  // Only keyboard and mouse input is passed to IsDialogMessageA for dialog navigation.
  bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
               (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
  return input && ::IsDialogMessageA(m_hWnd, msg);
}
