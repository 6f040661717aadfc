// CCmdTarget and CWnd: a C++ object bound to a window handle. The window's
// procedure becomes AfxWndProc, which sends every message through the
// object's message map (and reflects control notifications back to the
// control that sent them); what the map leaves goes to the procedure the
// window had before (m_pfnSuper) or to DefWindowProc.
#pragma once
#include "platform/mfc/afx_gdi.h"
#include "platform/mfc/afx_msgmap.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_types.h"

class CDataExchange;

// Gives an object a message map: the static GetThisMessageMap names one class's own map without
// needing an object, while the virtual GetMessageMap yields the map of the object's actual class.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  // Runs the map entry for a command (code 0) or control notification.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, void* handler_info);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The entry of this object's maps (most derived first) for a message.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
  // Friendship lets CWnd call the protected GetMessageMap and FindEntry through a CCmdTarget
  // pointer or reference, which protected access alone allows only through CWnd-typed objects.
  friend class CWnd;
};

// CWnd::m_nFlags
#define WF_MODALLOOP 0x0004
// Each flag is one bit of m_nFlags (0x4 and 0x8), so both can be set at once and each tested with
// & without disturbing the other.
#define WF_CONTINUEMODAL 0x0008
// RunModalLoop
#define MLF_NOIDLEMSG 0x0001
// Separate bits for RunModalLoop's flags argument; combine them with |, e.g. MLF_NOIDLEMSG |
// MLF_SHOWONIDLE is 0x0005.
#define MLF_NOKICKIDLE 0x0002
#define MLF_SHOWONIDLE 0x0004

// Declared CALLBACK with the WNDPROC parameter list, so its address can be stored as a window's
// procedure.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// A window class name for CWnd::Create with these attributes.
LPCTSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

// Many members below are inline wrappers that pass m_hWnd to the Win32 call of the same name and,
// where that call yields a window handle, turn it into an object with FromHandle; what they return
// for a null handle is therefore whatever FromHandle gives for null.
class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd();
  ~CWnd() override;
  // With these deleted, a CWnd can only be passed by pointer or reference, so no second object
  // ends up holding the same m_hWnd and m_pfnSuper.
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Starts null. The inline wrappers pass it to Win32 unchecked, so on a null handle they get
  // whatever the API does for null; MapWindowPoints and SetWindowPos give a null handle a meaning
  // of their own.
  HWND m_hWnd = nullptr;
  WNDPROC m_pfnSuper = nullptr;
  // Holds WF_ bits such as WF_MODALLOOP; test and change them with & and | so the other bits
  // survive.
  UINT m_nFlags = 0;
  int m_nModalResult = 0;

  // SetWindowPos takes its after argument as a const CWnd* and forwards after->m_hWnd, so these
  // const objects can be passed there directly.
  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  // Lets a CWnd be handed to any Win32 call that wants an HWND. Unlike GetSafeHwnd it reads m_hWnd
  // through this, so it needs a non-null object.
  operator HWND() const { return m_hWnd; }  // NOLINT
  // Null for a null object pointer, as the framework allows.
  HWND GetSafeHwnd() const;
  static CWnd* PASCAL FromHandle(HWND hwnd);
  static CWnd* PASCAL FromHandlePermanent(HWND hwnd);
  BOOL Attach(HWND hwnd);
  HWND Detach();
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id, void* context = nullptr);
  // menu_or_id follows CreateWindowEx: for a child window it carries the control id, otherwise a
  // menu handle; the parent is a raw HWND here, unlike the overload below.
  virtual BOOL CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style, int x, int y,
                        int w, int h, HWND parent, HMENU menu_or_id, LPVOID param = nullptr);
  // Not virtual; a subclass that declares any CreateEx hides both overloads unless it adds using
  // CWnd::CreateEx.
  BOOL CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  // ---- Overridables ----
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual void PreSubclassWindow();
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp);
  virtual BOOL OnWndMsg(UINT message, WPARAM wp, LPARAM lp, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wp, LPARAM lp);
  virtual void PostNcDestroy();
  virtual BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wp, LPARAM lp);
  virtual BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result);
  virtual void DoDataExchange(CDataExchange* dx);
  virtual BOOL ContinueModal();
  virtual void EndModalLoop(int result);

  // The current message's default processing.
  LRESULT Default();
  // Offers a message from a child back to that child (its OnChildNotify).
  static BOOL PASCAL ReflectLastMsg(HWND child, UINT message, WPARAM wp, LPARAM lp, LRESULT* result);
  BOOL ReflectChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result);
  // result may be left null by callers that do not need the message result.
  BOOL SendChildNotifyLastMsg(LRESULT* result = nullptr);
  BOOL UpdateData(BOOL save_and_validate = TRUE);
  // flags takes the MLF_ bits above, combined with |; 0 sets none of them.
  int RunModalLoop(DWORD flags = 0);
  void EnableToolTips(BOOL = TRUE) {}

  // ---- Window state ----
  DWORD GetStyle() const { return DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
  // Read through the ANSI GetWindowLongA, as GetStyle is, and cast to DWORD so the style bits are
  // unsigned.
  DWORD GetExStyle() const { return DWORD(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
  // Forwards to the static overload, which also serves raw HWNDs that have no CWnd.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) { return ModifyStyle(m_hWnd, remove, add, flags); }
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) { return ModifyStyleEx(m_hWnd, remove, add, flags); }
  static BOOL PASCAL ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags);
  static BOOL PASCAL ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags);
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  // Like ::EnableWindow, the result reports the earlier state, nonzero if the window was disabled
  // before, not whether the call worked.
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  // Like ::ShowWindow, the result is whether the window was visible before, not success.
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  // A null wnd gives FALSE without calling Win32; ::IsChild is true for any descendant, not only
  // direct children.
  BOOL IsChild(const CWnd* wnd) const { return wnd && ::IsChild(m_hWnd, wnd->m_hWnd); }

  // ---- Tree ----
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  // A null parent is passed on as null; the result is the previous parent, as an object.
  CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr)); }
  // GW_OWNER reads the owner, which for popups and other top-level windows can differ from what
  // GetParent reports.
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  // GA_ROOT climbs parents only, never owners, so an owned popup gets itself back.
  CWnd* GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
  CWnd* GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
  // GW_HWNDNEXT gives the sibling below in Z order; pass GW_HWNDPREV for the one above.
  CWnd* GetNextWindow(UINT cmd = GW_HWNDNEXT) const { return GetWindow(cmd); }
  CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
  CWnd* GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  // Writes the raw handle without FromHandle; out is written unchecked, so it must point to
  // storage.
  void GetDlgItem(int id, HWND* out) const { *out = ::GetDlgItem(m_hWnd, id); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  // GWL_ID holds a child's id; the previous id comes back, narrowed from LONG_PTR to int.
  int SetDlgCtrlID(int id) { return int(::SetWindowLongPtrA(m_hWnd, GWL_ID, id)); }
  static CWnd* PASCAL GetFocus() { return FromHandle(::GetFocus()); }
  // The result is the window that had the focus before, not this one.
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* PASCAL GetCapture() { return FromHandle(::GetCapture()); }
  // The result is the window that held the capture before, if any.
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* PASCAL GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  static CWnd* PASCAL GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  static CWnd* PASCAL GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  // The top-level window a modal box should belong to. With `top`, the
  // window at the top of its owner chain is disabled when it is another
  // and was enabled, and handed back there (else null) for the end of the
  // modal loop to enable again.
  static HWND PASCAL GetSafeOwner_(HWND parent, HWND* top);

  // ---- Geometry ----
  void GetClientRect(LPRECT rc) const { ::GetClientRect(m_hWnd, rc); }
  void GetWindowRect(LPRECT rc) const { ::GetWindowRect(m_hWnd, rc); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT rc) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT rc) const;
  // A null to maps into screen coordinates, as ::MapWindowPoints treats a null destination.
  void MapWindowPoints(CWnd* to, LPPOINT p, UINT count) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, p, count);
  }
  // A RECT's four LONGs lie like two POINTs, so count 2 maps both corners; e.g. {10,20,110,70}
  // shifted by (5,5) becomes {15,25,115,75}.
  void MapWindowPoints(CWnd* to, LPRECT rc) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(rc), 2);
  }
  // w and h are width and height, not right and bottom.
  void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
  void MoveWindow(LPCRECT rc, BOOL repaint = TRUE) {
    // The rectangle becomes a position and size, e.g. {10,20,110,70} gives x 10, y 20, w 100, h
    // 50.
    MoveWindow(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, repaint);
  }
  // A null after reaches ::SetWindowPos as null, which is HWND_TOP's value, so the window is
  // raised unless flags include SWP_NOZORDER.
  BOOL SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags) {
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, w, h, flags);
  }
  void CenterWindow(CWnd* alternate_owner = nullptr);
  // Once the call succeeds the system owns rgn; the caller must not use or delete it afterwards.
  int SetWindowRgn(HRGN rgn, BOOL redraw) { return ::SetWindowRgn(m_hWnd, rgn, redraw); }
  // rgn must already be a region; the window's region is copied into it and its type returned, or
  // ERROR.
  int GetWindowRgn(HRGN rgn) const { return ::GetWindowRgn(m_hWnd, rgn); }

  // ---- Painting ----
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  // A null rc invalidates the whole client area, the same as Invalidate.
  void InvalidateRect(LPCRECT rc, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rc, erase); }
  // A null rgn invalidates the whole client area.
  void InvalidateRgn(CRgn* rgn, BOOL erase = TRUE) { ::InvalidateRgn(m_hWnd, rgn ? HRGN(*rgn) : nullptr, erase); }
  void ValidateRect(LPCRECT rc) { ::ValidateRect(m_hWnd, rc); }
  void ValidateRgn(CRgn* rgn) { ::ValidateRgn(m_hWnd, rgn ? HRGN(*rgn) : nullptr); }
  BOOL RedrawWindow(LPCRECT rc = nullptr, CRgn* rgn = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    // With the default flags the area is invalidated, erased and painted before the call returns;
    // null rc and rgn mean the whole client area.
    return ::RedrawWindow(m_hWnd, rc, rgn ? HRGN(*rgn) : nullptr, flags);
  }
  // Sends WM_PAINT straight to the window, and only when its update region is not empty.
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL GetUpdateRect(LPRECT rc, BOOL erase = FALSE) { return ::GetUpdateRect(m_hWnd, rc, erase); }
  // Each DC from GetDC or GetWindowDC must be given back through ReleaseDC.
  CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  // Covers the whole window, title bar and borders included, not just the client area.
  CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
  int ReleaseDC(CDC* dc);
  // Pair it with EndPaint in the same WM_PAINT handling; BeginPaint validates the update region,
  // and a WM_PAINT handled without it or ValidateRect keeps recurring.
  CDC* BeginPaint(LPPAINTSTRUCT ps) { return CDC::FromHandle(::BeginPaint(m_hWnd, ps)); }
  void EndPaint(LPPAINTSTRUCT ps) { ::EndPaint(m_hWnd, ps); }

  // ---- Text, fonts, icons ----
  void SetWindowText(LPCTSTR text) { ::SetWindowTextA(m_hWnd, text); }
  // size counts the terminating null; the result is the number of characters copied, without it.
  int GetWindowText(LPTSTR out, int size) const { return ::GetWindowTextA(m_hWnd, out, size); }
  void GetWindowText(CString& out) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  void SetDlgItemText(int id, LPCTSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }
  // The API returns UINT; it is narrowed to int here.
  int GetDlgItemText(int id, LPTSTR out, int size) const { return int(::GetDlgItemTextA(m_hWnd, id, out, size)); }
  int GetDlgItemText(int id, CString& out) const;
  // With is_signed TRUE the value is shown as signed, so 0xFFFFFFFF appears as -1.
  void SetDlgItemInt(int id, UINT value, BOOL is_signed = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, is_signed); }
  // On text that is no number, *translated is set FALSE and 0 is returned; translated may be left
  // null.
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL is_signed = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, id, translated, is_signed);
  }
  // check is BST_CHECKED, BST_UNCHECKED or BST_INDETERMINATE.
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    return ::SendDlgItemMessageA(m_hWnd, id, msg, wp, lp);
  }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  HICON SetIcon(HICON icon, BOOL big);
  HICON GetIcon(BOOL big) const;
  // The window's system menu (defined with CMenu, in afx_controls.cpp).
  CMenu* GetSystemMenu(BOOL revert) const;
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

  // ---- Messages and timers ----
  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessageA(m_hWnd, msg, wp, lp); }
  // Queues the message and returns at once, unlike SendMessage, which waits for the window's
  // result.
  BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::PostMessageA(m_hWnd, msg, wp, lp); }
  // With no proc the timer arrives as WM_TIMER carrying id; reusing an id replaces that timer, and
  // a zero result means failure.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

  // ---- Scroll bars (SB_CTL goes to the scroll bar control itself) ----
  BOOL GetScrollInfo(int bar, LPSCROLLINFO si, UINT mask = SIF_ALL);
  // Returns the scroll box's position after the change.
  BOOL SetScrollInfo(int bar, LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, bar, si, redraw); }
  int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
  // Returns the previous position.
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
  void GetScrollRange(int bar, LPINT min, LPINT max) const { ::GetScrollRange(m_hWnd, bar, min, max); }
  void SetScrollRange(int bar, int min, int max, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, bar, min, max, redraw); }
  // bar is taken as UINT but ::ShowScrollBar wants int, hence the cast.
  void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, int(bar), show); }
  int GetScrollLimit(int bar);

 protected:
  // ---- Message handlers: each does the default processing ----
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg void OnNcPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnEnable(BOOL enable);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnCaptureChanged(CWnd* wnd);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnWindowPosChanging(WINDOWPOS* wp);
  afx_msg void OnWindowPosChanged(WINDOWPOS* wp);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* mmi);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnContextMenu(CWnd* wnd, CPoint pos);
  afx_msg void OnSysColorChange();
  afx_msg void OnInitMenuPopup(CMenu* menu, UINT index, BOOL system_menu);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
  // delta counts in units where one wheel notch is WHEEL_DELTA (120); finer wheels send fractions
  // of that.
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnMouseHover(UINT flags, CPoint point);
  afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message);
  afx_msg void OnNcCalcSize(BOOL calc_valid_rects, NCCALCSIZE_PARAMS* params);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg BOOL OnNcActivate(BOOL active);
  afx_msg void OnNcMouseMove(UINT hit, CPoint point);
  afx_msg void OnNcLButtonDown(UINT hit, CPoint point);
  afx_msg void OnNcLButtonUp(UINT hit, CPoint point);
  afx_msg void OnNcLButtonDblClk(UINT hit, CPoint point);
  afx_msg void OnNcMouseLeave();
  // The defaults of these reflect the message to the control that sent it.
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);

  DECLARE_MESSAGE_MAP()

 private:
  friend LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // Private, so only CWnd's own members (the definitions of the static wndTop objects included)
  // and the friend AfxCallWndProc can build an object around a given handle; explicit stops an
  // HWND turning into a CWnd by itself.
  explicit CWnd(HWND special);
};

LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Offers a message to the PreTranslateMessage of its window and that
// window's parents (owners for popups), up to the main window.
BOOL AfxPreTranslateMessage(MSG* msg);
// The window objects being created by this thread get their HWND bound
// before the window's first message.
void AfxHookWindowCreate(CWnd* wnd);
BOOL AfxUnhookWindowCreate();
