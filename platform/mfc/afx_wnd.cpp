/*
 * Binds window objects to their handles and routes each message to the handlers in the objects'
 * message maps. Creation installs a per-thread CBT hook; the hook attaches the object being
 * created and puts AfxWndProc in as the window procedure, saving any earlier procedure as
 * m_pfnSuper. From then on AfxWndProc finds the object through the handle map and records the
 * current message in thread state, so that Default and the reflection helpers can read it.
 * OnWndMsg then looks up a handler in the message maps. WM_COMMAND, WM_NOTIFY, owner-draw, scroll
 * and control-colour messages are first offered back to the sending control's own object, which is
 * reflection. The file also provides a modal message loop, style changes, owner lookup for modal
 * boxes, and small wrappers.
 */
#include "platform/mfc/afx_wnd.h"

#include "platform/mfc/afx_controls.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/gui/message_loop.h"
#include "platform/mfc/afx_app.h"
#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_handle_maps.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {

struct ThreadState {
  // Set just before CreateWindowEx and cleared by the hook, so only the first window created on
  // this thread afterwards is attached to the object.
  CWnd* creating = nullptr;  // the object whose window CreateWindowEx is making
  HHOOK cbt_hook = nullptr;
  // Saved and restored around each dispatch, so nested messages do not leave Default() reading the
  // wrong message.
  MSG current{};             // the message being handled (for Default())
};

ThreadState& state() {
  // Per thread, so windows created and handled on different threads never see each other's pending
  // creation or current message.
  thread_local ThreadState s;
  return s;
}

// Inclusive at both ends. For example, an entry for ids 100 to 105 matches 100 and 105.
bool in_range(UINT id, const AFX_MSGMAP_ENTRY& e) { return id >= e.nID && id <= e.nLastID; }

bool is_ctlcolor(UINT m) { return m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC; }

// The descendant with a control id, depth first (controls inside group
// boxes or property pages count).
HWND descendant_with_id(HWND parent, int id) {
  // A direct child is tried first; otherwise each child's subtree is searched in z-order, and the
  // first match wins.
  if (HWND direct = ::GetDlgItem(parent, id)) return direct;
  for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (HWND found = descendant_with_id(c, id)) return found;
  return nullptr;
}

LRESULT CALLBACK cbt_filter(int code, WPARAM wp, LPARAM lp) {
  ThreadState& s = state();
  if (code == HCBT_CREATEWND && s.creating) {
    CWnd* wnd = s.creating;
    // Cleared before anything else, so windows created during this one's creation, such as its
    // children, are not attached to the same object.
    s.creating = nullptr;
    auto hwnd = reinterpret_cast<HWND>(wp);
    wnd->Attach(hwnd);
    wnd->PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // If the class procedure is already AfxWndProc, it is not saved as the super procedure;
    // otherwise DefWindowProc would call AfxWndProc again without end.
    if (old != AfxWndProc) wnd->m_pfnSuper = old;
  }
  // The hook stays installed and simply passes every other CBT event on.
  return CallNextHookEx(s.cbt_hook, code, wp, lp);
}

}  // namespace

// ---- CCmdTarget -------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // An entry with a null pfn ends each table; this table holds only that terminator.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  // A null base-map function ends FindEntry's walk up the chain.
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
  bool by_code = message == WM_COMMAND || message == WM_NOTIFY;
  bool reflected_code = message == WM_REFLECT_BASE + WM_COMMAND || message == WM_REFLECT_BASE + WM_NOTIFY;
  // Maps are searched from the most derived class toward the base, so a derived class's entry wins
  // over a base entry for the same message.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->pRegistered) {
        // A registered-message entry matches only its registered id; a message value of 0 never
        // matches it.
        if (message && *e->pRegistered == message) return e;
        continue;
      }
      if (e->nMessage != message) continue;
      // For WM_COMMAND and WM_NOTIFY, both the notification code and the control id must match.
      // Entries for other messages match on the message alone.
      if (by_code && (e->nCode != code || !in_range(id, *e))) continue;
      // Reflected command and notify entries match on the code only, since the control handling
      // its own notification needs no id.
      if (reflected_code && e->nCode != code) continue;
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void*, void*) {
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, UINT(code), id);
  if (!e) return FALSE;
  LRESULT r = 0;
  // The handler receives the id in the low word of wParam and the code in the high word; its BOOL
  // return says whether it handled the command.
  return e->pfn(this, MAKEWPARAM(id, DWORD(code)), 0, &r);
}

// ---- Window procedure ------------------------------------------------------------

LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ThreadState& s = state();
  MSG saved = s.current;
  // Records the message before dispatch, so handlers can call Default() without being given its
  // parameters.
  s.current = MSG{hwnd, msg, wp, lp, 0, {0, 0}};
  LRESULT r = wnd->WindowProc(msg, wp, lp);
  s.current = saved;
  return r;
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // Handles with no permanent object, such as windows whose object has been detached, get plain
  // default handling.
  if (!wnd) return ::DefWindowProcA(hwnd, msg, wp, lp);
  return AfxCallWndProc(wnd, hwnd, msg, wp, lp);
}

void AfxHookWindowCreate(CWnd* wnd) {
  ThreadState& s = state();
  // The hook is installed once per thread and kept for later creations.
  if (!s.cbt_hook) s.cbt_hook = ::SetWindowsHookExA(WH_CBT, cbt_filter, nullptr, ::GetCurrentThreadId());
  s.creating = wnd;
}

BOOL AfxUnhookWindowCreate() {
  ThreadState& s = state();
  bool pending = s.creating != nullptr;
  s.creating = nullptr;
  // TRUE means the hook consumed the pending object. FALSE means no window creation reached the
  // hook, and the object is no longer pending.
  return !pending;
}

BOOL AfxPreTranslateMessage(MSG* msg) {
  CWnd* main = AfxGetMainWnd();
  // The walk stops at the main window, so its parents, if any, are never asked.
  HWND stop = main ? main->m_hWnd : nullptr;
  // Starts at the window the message is for and climbs parents; the first object whose
  // PreTranslateMessage returns TRUE consumes the message.
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd* wnd = CWnd::FromHandlePermanent(h);
    if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
    if (h == stop) break;
  }
  return FALSE;
}

LPCTSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor, HBRUSH background, HICON icon) {
  // Allocated once and never freed, so the returned c_str() pointers stay valid for the life of
  // the program.
  static std::map<std::string, std::string>* names = new std::map<std::string, std::string>();
  char key[128];
  // The key is built from the style and the three handles, so the same arguments always map to one
  // registered class.
  std::snprintf(key, sizeof key, "Afx:%x:%p:%p:%p", class_style, static_cast<void*>(cursor),
                static_cast<void*>(background), static_cast<void*>(icon));
  auto it = names->find(key);
  if (it != names->end()) return it->second.c_str();
  WNDCLASSA wc{};
  wc.style = class_style;
  // The class itself uses DefWindowProcA; the creation hook replaces it with AfxWndProc for
  // windows created through CWnd.
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  // Points at the stack buffer only for the RegisterClassA call; the name that is kept lives in
  // the map.
  wc.lpszClassName = key;
  ::RegisterClassA(&wc);
  std::string& name = (*names)[key];
  name = key;
  return name.c_str();
}

// ---- CWnd -----------------------------------------------------------------------

const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() = default;
// Stores the handle without adding it to the handle map, so wndTop and the other constants never
// own a window and their destructor does nothing.
CWnd::CWnd(HWND special) : m_hWnd(special) {}

CWnd::~CWnd() {
  // Only the object registered for the handle destroys the window; a temporary or stale wrapper
  // does not.
  if (m_hWnd && afx_internal::find_window(m_hWnd) == this) {
    // Destroyed with its object, as the framework does.
    DestroyWindow();
    // Normally OnNcDestroy has already detached; this covers a failed DestroyWindow, so the map
    // never points at a freed object.
    if (m_hWnd) Detach();
  }
}

HWND CWnd::GetSafeHwnd() const { return afx_internal::not_null(this) ? m_hWnd : nullptr; }

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  // A permanent object is preferred. Otherwise a temporary wrapper is made; RunModalLoop calls
  // delete_temporaries when idle.
  if (CWnd* w = afx_internal::find_window(hwnd)) return w;
  return afx_internal::temporary_window(hwnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) { return hwnd ? afx_internal::find_window(hwnd) : nullptr; }

BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd) return FALSE;
  CWnd* existing = afx_internal::find_window(hwnd);
  // Refuses a handle already bound to another object; re-attaching the same object succeeds.
  if (existing && existing != this) return FALSE;
  m_hWnd = hwnd;
  afx_internal::attach_window(hwnd, this);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  // The map entry is removed only if it belongs to this object. m_hWnd is always cleared, and the
  // old handle is returned.
  if (h && afx_internal::find_window(h) == this) afx_internal::detach_window(h);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  // Same rule as in the creation hook: AfxWndProc is never saved as its own super procedure.
  if (old != AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  // Looks only at direct children of `parent`. A null parent or a missing id gives FALSE.
  HWND ctl = parent ? ::GetDlgItem(parent->m_hWnd, int(id)) : nullptr;
  return ctl ? SubclassWindow(ctl) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // The original procedure is restored only if one was saved.
  if (m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // A window with no class gets a shared class with double-click messages and the arrow cursor.
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style, int x, int y, int w,
                    int h, HWND parent, HMENU menu_or_id, LPVOID param) {
  // The initialiser follows CREATESTRUCT's field order, which lists height before width and y
  // before x.
  CREATESTRUCT cs{param, nullptr, menu_or_id, parent, h, w, y, x, LONG(style), window_name, class_name, ex_style};
  if (!PreCreateWindow(cs)) {
    // No WM_NCDESTROY will arrive for a window never created, so the final clean-up hook is called
    // here instead.
    PostNcDestroy();
    return FALSE;
  }
  // The hook must be armed before CreateWindowExA, so the object is attached before WM_NCCREATE
  // and WM_CREATE are sent.
  AfxHookWindowCreate(this);
  HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Clears the pending object if creation failed before the hook ran, so a later unrelated window
  // is not attached to this object.
  AfxUnhookWindowCreate();
  return hwnd != nullptr;
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  // Converts the rectangle to position and size. For example, (10,10,110,60) becomes x 10, y 10,
  // width 100 and height 50.
  return CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(uintptr_t(id)), param);
}

BOOL CWnd::Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, void*) {
  // WS_CHILD is always added, so this overload makes only child windows.
  return CreateEx(0, class_name, window_name, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  HWND h = m_hWnd;
  // Checked before destruction, because OnNcDestroy detaches a permanent object while
  // ::DestroyWindow runs.
  bool permanent = afx_internal::find_window(h) == this;
  BOOL ok = ::DestroyWindow(h);
  // A window that was not ours to subclass keeps no handle after this.
  if (!permanent) m_hWnd = nullptr;
  return ok;
}

void CWnd::PreSubclassWindow() {}
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::PostNcDestroy() {}
void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  // Messages that no map entry handles fall through to the super or default procedure.
  if (!OnWndMsg(message, wp, lp, &r)) r = DefWindowProc(message, wp, lp);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wp, LPARAM lp) {
  // A subclassed control keeps its own behaviour by passing unhandled messages to its original
  // procedure.
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wp, lp);
  return ::DefWindowProcA(m_hWnd, message, wp, lp);
}

LRESULT CWnd::Default() {
  // Reads the message AfxCallWndProc recorded, so this is meaningful only inside a handler reached
  // through AfxWndProc.
  const MSG& m = state().current;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  LRESULT r = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wp, lp)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMHDR*>(lp);
    // A notification without a sender handle is not dispatched.
    if (!nm || !nm->hwndFrom || !OnNotify(wp, lp, &r)) return FALSE;
    *result = r;
    return TRUE;
  }
  if (is_ctlcolor(message)) {
    // Every control-colour message goes to the single WM_CTLCOLOR entry. The control type is the
    // offset from WM_CTLCOLORMSGBOX, so WM_CTLCOLORMSGBOX itself gives 0.
    AFX_CTLCOLOR cc{reinterpret_cast<HWND>(lp), reinterpret_cast<HDC>(wp), message - WM_CTLCOLORMSGBOX};
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_CTLCOLOR, 0, 0);
    if (!e || !e->pfn(this, wp, reinterpret_cast<LPARAM>(&cc), &r)) return FALSE;
    *result = r;
    return TRUE;
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(message, 0, 0);
  // Both a missing entry and a handler that returns FALSE leave the message unhandled, so
  // WindowProc falls back to default handling.
  if (!e || !e->pfn(this, wp, lp, &r)) return FALSE;
  *result = r;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = LOWORD(wp);
  auto ctl = reinterpret_cast<HWND>(lp);
  int code = HIWORD(wp);
  if (ctl) {
    // The control's own object gets the command first as a reflected message; if it handles it,
    // the parent's map is not searched.
    if (ctl != m_hWnd && ReflectLastMsg(ctl, WM_COMMAND, wp, lp, nullptr)) return TRUE;
  } else {
    // With no control handle, the high word is not a control notification, so the lookup uses
    // CN_COMMAND.
    code = CN_COMMAND;  // menus and accelerators
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lp, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lp);
  // The same reflection as for commands; wParam is replaced by the sender's id.
  if (nm->hwndFrom != m_hWnd && ReflectLastMsg(nm->hwndFrom, WM_NOTIFY, nm->idFrom, lp, result)) return TRUE;
  // The entry must match both the notify code and the sender's id.
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, nm->code, UINT(nm->idFrom));
  if (!e) return FALSE;
  LRESULT r = 0;
  BOOL handled = e->pfn(this, nm->idFrom, lp, &r);
  if (result) *result = r;
  return handled;
}

BOOL CWnd::ReflectLastMsg(HWND child, UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  CWnd* wnd = FromHandlePermanent(child);
  // Only a sender with a permanent object can take a reflected message; others return FALSE.
  return wnd ? wnd->OnChildNotify(message, wp, lp, result) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* result) {
  const MSG& m = state().current;
  // Re-sends the message now being handled to this window as a child notification.
  return OnChildNotify(m.message, m.wParam, m.lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  return ReflectChildNotify(message, wp, lp, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
  LRESULT r = 0;
  switch (message) {
    case WM_HSCROLL: case WM_VSCROLL: case WM_PARENTNOTIFY: case WM_DRAWITEM: case WM_MEASUREITEM:
    case WM_DELETEITEM: case WM_COMPAREITEM: {
      // These messages are reflected by adding WM_REFLECT_BASE, so the control's map handles them
      // with reflected entries.
      BOOL handled = OnWndMsg(WM_REFLECT_BASE + message, wp, lp, &r);
      if (handled && result) *result = r;
      return handled;
    }
    case WM_COMMAND: {
      // Reflected commands match on the notification code in the high word of wParam, with id 0.
      const AFX_MSGMAP_ENTRY* e = FindEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wp), 0);
      if (!e || !e->pfn(this, wp, lp, &r)) return FALSE;
      // The result is written only when the caller asked for one.
      if (result) *result = 1;
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      const AFX_MSGMAP_ENTRY* e = FindEntry(WM_REFLECT_BASE + WM_NOTIFY, nm->code, 0);
      if (!e) return FALSE;
      BOOL handled = e->pfn(this, wp, lp, &r);
      if (handled && result) *result = r;
      return handled;
    }
    default:
      if (is_ctlcolor(message)) {
        AFX_CTLCOLOR cc{reinterpret_cast<HWND>(lp), reinterpret_cast<HDC>(wp), message - WM_CTLCOLORMSGBOX};
        // All colour messages reflect as a single WM_CTLCOLOR entry that receives the packed
        // AFX_CTLCOLOR in lParam.
        BOOL handled = OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&cc), &r);
        if (handled && result) *result = r;
        return handled;
      }
      return FALSE;
  }
}

BOOL CWnd::UpdateData(BOOL save_and_validate) {
  CDataExchange dx(this, save_and_validate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }

void CWnd::EndModalLoop(int result) {
  // The result is stored even if no loop is running, and RunModalLoop returns it.
  m_nModalResult = result;
  if (m_nFlags & WF_CONTINUEMODAL) {
    m_nFlags &= ~WF_CONTINUEMODAL;
    // Posting WM_NULL wakes a loop blocked in WaitMessage so it sees the cleared flag and ends.
    PostMessage(WM_NULL);
  }
}

int CWnd::RunModalLoop(DWORD flags) {
  // The window is shown at the first idle moment only if the caller asked for that and it is still
  // hidden.
  bool show = (flags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
  m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
  MSG msg;
  // The loop also ends when the window is destroyed, returning whatever result was last stored.
  while (ContinueModal() && ::IsWindow(m_hWnd)) {
    // Peeks without removing, so idle work runs only when the queue is empty.
    if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (show) {
        ShowWindow(SW_SHOWNORMAL);
        UpdateWindow();
        show = false;
        continue;
      }
      // Idle work releases temporary wrappers, runs the thread's OnIdle, and then blocks until a
      // message arrives.
      afx_internal::delete_temporaries();
      if (AfxGetThread()) AfxGetThread()->OnIdle(0);
      ::WaitMessage();
      continue;
    }
    if (!::GetMessageA(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(int(msg.wParam));
      EndModalLoop(-1);
      break;
    }
    // The message is offered to the window chain before normal translation and dispatch.
    if (!AfxPreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
  return m_nModalResult;
}

BOOL CWnd::ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
  DWORD old = DWORD(::GetWindowLongA(hwnd, GWL_STYLE));
  // For example, old 0x5 with remove 0x1 and add 0x2 gives 0x6.
  DWORD now = (old & ~remove) | add;
  // When nothing changes, FALSE is returned and no repositioning happens.
  if (old == now) return FALSE;
  ::SetWindowLongA(hwnd, GWL_STYLE, LONG(now));
  // Non-zero `flags`, such as SWP_FRAMECHANGED, make the window apply the new style without
  // moving, resizing, reordering or activating.
  if (flags) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
  DWORD old = DWORD(::GetWindowLongA(hwnd, GWL_EXSTYLE));
  DWORD now = (old & ~remove) | add;
  if (old == now) return FALSE;
  ::SetWindowLongA(hwnd, GWL_EXSTYLE, LONG(now));
  if (flags) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

HWND CWnd::GetSafeOwner_(HWND parent, HWND* top) {
  HWND owner = parent;
  // With no parent given, the main window is used as the owner.
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    owner = main ? main->m_hWnd : nullptr;
  }
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);
  // The window at the top of the owner's chain (the frame's back half for
  // a dialog of the front half) is disabled too, so that a click or a key
  // there cannot reach past the modal box.
  HWND chain_top = owner;
  HWND up = owner;
  // GetParent on a top-level popup returns its owner, so this climbs the owner chain; the climb
  // stops after 64 steps.
  for (int depth = 0; up && depth < 64; ++depth, up = ::GetParent(up)) chain_top = up;
  // The owner becomes the popup most recently active under it, so a modal box stacks above any
  // popup already open.
  if (owner) owner = ::GetLastActivePopup(owner);
  if (top) {
    *top = nullptr;
    // The top window is disabled only if it differs from the owner and is still enabled. It is
    // returned through `top` so the caller can enable it again later.
    if (chain_top && chain_top != owner && ::IsWindowEnabled(chain_top)) {
      ::EnableWindow(chain_top, FALSE);
      *top = chain_top;
    }
  }
  return owner;
}

void CWnd::ClientToScreen(LPRECT rc) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(rc));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(rc) + 1);
}

void CWnd::ScreenToClient(LPRECT rc) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(rc));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(rc) + 1);
}

void CWnd::CenterWindow(CWnd* alternate_owner) {
  DWORD style = GetStyle();
  HWND center = alternate_owner ? alternate_owner->m_hWnd : nullptr;
  if (style & WS_CHILD) {
    // A child window is always centred in its parent, whatever `alternate_owner` says.
    center = ::GetParent(m_hWnd);
  } else if (!center) {
    center = ::GetWindow(m_hWnd, GW_OWNER);
    // A hidden or minimised owner is not used, so the window centres on the work area instead.
    if (center && (!::IsWindowVisible(center) || ::IsIconic(center))) center = nullptr;
  }
  CRect mine, area, around;
  GetWindowRect(&mine);
  if (!(style & WS_CHILD)) {
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    if (center) ::GetWindowRect(center, &around);
    else around = area;
  } else {
    HWND parent = ::GetParent(m_hWnd);
    ::GetClientRect(parent, &area);
    ::GetClientRect(center, &around);
    ::MapWindowPoints(center, parent, reinterpret_cast<LPPOINT>(&around), 2);
  }
  // For example, around from 0 to 800 and a width of 200 give x = 400 - 100 = 300.
  int x = (around.left + around.right) / 2 - mine.Width() / 2;
  int y = (around.top + around.bottom) / 2 - mine.Height() / 2;
  // Clamped so the window stays inside the work area or parent; if it is wider than the area, the
  // left edge wins.
  if (x + mine.Width() > area.right) x = area.right - mine.Width();
  if (x < area.left) x = area.left;
  if (y + mine.Height() > area.bottom) y = area.bottom - mine.Height();
  if (y < area.top) y = area.top;
  SetWindowPos(nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  HDC h = dc->m_hDC;
  // A DC wrapper is detached only if it is the permanent object for that handle, so the map is not
  // left holding a released DC.
  if (afx_internal::find_dc(h) == dc) dc->Detach();
  return ::ReleaseDC(m_hWnd, h);
}

void CWnd::GetWindowText(CString& out) const {
  int n = GetWindowTextLength();
  // One extra character leaves room for the terminator that GetWindowTextA writes.
  char* buf = out.GetBufferSetLength(n + 1);
  ::GetWindowTextA(m_hWnd, buf, n + 1);
  out.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int id, CString& out) const {
  out.Empty();
  HWND ctl = ::GetDlgItem(m_hWnd, id);
  if (!ctl) return 0;
  // FromHandle may return a temporary wrapper, which is used only for this call.
  CWnd::FromHandle(ctl)->GetWindowText(out);
  return out.GetLength();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const {
  return reinterpret_cast<HICON>(SendMessage(WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  if (!caption) caption = AfxGetAppName();
  return ::MessageBoxA(m_hWnd, text, caption, type);
}

BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO si, UINT mask) {
  si->cbSize = sizeof(SCROLLINFO);
  si->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, si);
}

int CWnd::GetScrollLimit(int bar) {
  SCROLLINFO si{};
  if (!GetScrollInfo(bar, &si, SIF_RANGE | SIF_PAGE)) return 0;
  // The highest scroll position a full page can reach. For example, nMax 99 and nPage 10 give 90;
  // nPage 0 gives 99.
  return si.nMax - std::max<int>(int(si.nPage) - 1, 0);
}

// ---- Default handlers ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_CTLCOLOR()
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
// Each default handler passes the message now being handled, taken from thread state, to the super
// or default procedure.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return UINT(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return int(Default()); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return BOOL(Default()); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnNcMouseLeave() { Default(); }

void CWnd::OnNcDestroy() {
  // The main window going ends the program's loop.
  if (CWinThread* thread = AfxGetThread()) {
    // Closing the main window posts WM_QUIT to end the thread's loop and clears the pointer so it
    // is not used again.
    if (thread->m_pMainWnd == this) {
      ::PostQuitMessage(0);
      thread->m_pMainWnd = nullptr;
    }
  }
  // The current procedure is read before Default(), which runs the original procedure's clean-up.
  auto own = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWL_WNDPROC));
  Default();
  // The original procedure is restored only if AfxWndProc is still installed, so a later subclass
  // is not undone.
  if (own == AfxWndProc && m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  Detach();
  // PostNcDestroy runs last, after the handle is detached, so an override may dispose of the
  // object; nothing touches it afterwards.
  PostNcDestroy();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
  const MSG& m = state().current;
  // lParam holds a scroll-bar control's handle, or 0 for the window's own bars, which are not
  // reflected.
  auto bar = reinterpret_cast<HWND>(m.lParam);
  if (bar && ReflectLastMsg(bar, m.message, m.wParam, m.lParam, nullptr)) return;
  Default();
}

// Both directions share one path; the recorded message still tells the receiver which one it was.
void CWnd::OnHScroll(UINT code, UINT pos, CScrollBar* bar) { OnVScroll(code, pos, bar); }

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  const MSG& m = state().current;
  // An owner-drawn menu item is drawn by the menu's own object.
  if (dis && dis->CtlType == ODT_MENU) {
    // For menu items, hwndItem holds the menu handle; only menus with a permanent object draw
    // their own items.
    if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(dis->hwndItem))) {
      menu->DrawItem(dis);
      return;
    }
  }
  // Control items are reflected to the control's object, and only unhandled ones reach default
  // drawing.
  if (dis && dis->CtlType != ODT_MENU && ReflectLastMsg(dis->hwndItem, m.message, m.wParam, m.lParam, nullptr)) return;
  Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) {
  const MSG& m = state().current;
  // An owner-drawn menu item is measured by the object of the menu that
  // holds it: the menu being tracked, else the window's own menu.
  if (mis && mis->CtlType == ODT_MENU) {
    // The menu being tracked takes priority over the menu bar. The popup that holds the item id is
    // found, then that popup's own object measures it.
    HMENU top = CMenu::TrackingMenu() ? CMenu::TrackingMenu() : ::GetMenu(m_hWnd);
    if (CMenu* holder = top ? CMenu::FindPopupMenuFromID(CMenu::FromHandle(top), mis->itemID) : nullptr) {
      if (CMenu* menu = CMenu::FromHandlePermanent(holder->m_hMenu)) {
        menu->MeasureItem(mis);
        return;
      }
    }
  }
  if (mis && mis->CtlType != ODT_MENU) {
    // MEASUREITEMSTRUCT carries no control handle, so the control is found by id, and nested
    // controls count.
    HWND child = descendant_with_id(m_hWnd, int(mis->CtlID));
    if (child && ReflectLastMsg(child, m.message, m.wParam, m.lParam, nullptr)) return;
  }
  Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
  const MSG& m = state().current;
  LRESULT r = 0;
  // The control's object may supply the brush; its reflected result becomes the returned HBRUSH.
  if (wnd && is_ctlcolor(m.message) && ReflectLastMsg(wnd->m_hWnd, m.message, m.wParam, m.lParam, &r)) return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}
