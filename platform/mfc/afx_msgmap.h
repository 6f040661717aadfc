// Message maps: each class lists the messages it handles; an entry holds a
// small function that unpacks the message and calls the member. Maps chain
// to their base class's map, so a derived class sees its bases' entries.
//
// Handlers are called through `ThisClass`, the class whose map holds the
// entry, so virtual handlers (OnOK, OnCancel, DrawItem...) reach overrides.
#pragma once
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_types.h"

// Only forward declarations: the entry macros call CWnd::FromHandle, CDC::FromHandle and
// CMenu::FromHandle, so a file that expands them needs those classes' full definitions.
class CCmdTarget;
class CWnd;
class CDC;
class CScrollBar;
class CMenu;

// Messages reflected back to the control that caused them.
#define WM_REFLECT_BASE 0xBC00
// The framework's one message for all WM_CTLCOLORxxx kinds.
#define WM_CTLCOLOR 0x0019
// These are the values nCtlType carries in AFX_CTLCOLOR, telling which kind of window asks for its
// colours.
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
// The nCode of every ON_COMMAND and ON_COMMAND_RANGE entry.
#define CN_COMMAND 0

// What a WM_CTLCOLOR handler gets, whichever WM_CTLCOLORxxx arrived.
struct AFX_CTLCOLOR {
  // The window whose colours are asked for; OnCtlColor gets it through CWnd::FromHandle, while
  // CtlColor does not get it at all.
  HWND hWnd;
  HDC hDC;
  UINT nCtlType;
};

// Returns TRUE when the entry handled the message; the result goes to *result.
using AfxMessageHandler = BOOL (*)(CCmdTarget* target, WPARAM wp, LPARAM lp, LRESULT* result);

// One row of a message map. Every row the macros here write has a non-null pfn; only the closing
// row that END_MESSAGE_MAP adds is all zero with a null pfn.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;     // control notification (WM_COMMAND, WM_NOTIFY and their reflections)
  UINT nID;       // first control id
  UINT nLastID;   // last control id
  const UINT* pRegistered;  // ON_REGISTERED_MESSAGE: where the message number is kept
  AfxMessageHandler pfn;
};

// A class's map: its own zero-terminated rows, plus a function giving the base class's map, so the
// rows of a whole class chain can be reached from the most derived one.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Goes in the class body and ends with private:, so members declared after it are private unless
// another access label follows. GetMessageMap is marked override, so the base class must declare
// it virtual.
#define DECLARE_MESSAGE_MAP()                              \
 protected:                                                \
  static const AFX_MSGMAP* GetThisMessageMap();            \
  const AFX_MSGMAP* GetMessageMap() const override;        \
                                                           \
 private:

// Opens both function definitions and a function-local static row array. ThisClass and
// TheBaseClass are typedefs inside GetThisMessageMap, used by AFX_HANDLER and END_MESSAGE_MAP.
// Every entry macro ends in a comma, so entries are simply written one after another between BEGIN
// and END.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                    \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                               \
    typedef theClass ThisClass;                                                   \
    typedef baseClass TheBaseClass;                                               \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the all-zero closing row and builds the map once, as a static. Its base link is
// TheBaseClass::GetThisMessageMap, which must be reachable from the derived class, as the
// protected one from DECLARE_MESSAGE_MAP is.
#define END_MESSAGE_MAP()                                                          \
  { 0, 0, 0, 0, nullptr, nullptr }                                                 \
  }                                                                                \
  ;                                                                                \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                              \
  }

// ---- Entry helpers ----------------------------------------------------------------
#define AFX_HANDLER(body) \
  [](CCmdTarget* afx_target, WPARAM wParam, LPARAM lParam, LRESULT* pResult) -> BOOL { \
    ThisClass* self = static_cast<ThisClass*>(afx_target);                               \
    (void)self; (void)wParam; (void)lParam; (void)pResult;                               \
    body;                                                                                \
  }
// An entry keyed on the message alone: nCode and both ids are 0. The body is pasted into a lambda
// that sees the target cast to ThisClass as self, and it must end by returning a BOOL.
#define AFX_MSG_ENTRY(msg, body) {UINT(msg), 0, 0, 0, nullptr, AFX_HANDLER(body)},
// GET_X_LPARAM and GET_Y_LPARAM sign-extend each 16-bit half, so positions left of or above the
// origin stay negative: lParam 0x0010FFF6 gives x -10, y 16.
#define AFX_POINT_LP CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))

// ---- Windows messages ----------------------------------------------------------------
#define ON_WM_CREATE() AFX_MSG_ENTRY(WM_CREATE, *pResult = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); return TRUE)
// Entries whose handler returns nothing leave *pResult untouched and still return TRUE; only the
// entries that assign *pResult pass a value back.
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, self->OnDestroy(); return TRUE)
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY(WM_NCDESTROY, self->OnNcDestroy(); return TRUE)
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, self->OnClose(); return TRUE)
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, self->OnPaint(); return TRUE)
#define ON_WM_NCPAINT() AFX_MSG_ENTRY(WM_NCPAINT, self->OnNcPaint(); return TRUE)
// wParam is the device context to erase with; the handler's BOOL becomes the result.
#define ON_WM_ERASEBKGND() AFX_MSG_ENTRY(WM_ERASEBKGND, *pResult = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))); return TRUE)
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, self->OnTimer(UINT_PTR(wParam)); return TRUE)
#define ON_WM_SIZE() AFX_MSG_ENTRY(WM_SIZE, self->OnSize(UINT(wParam), SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))); return TRUE)
// The SHORT casts keep negative positions: a low word of 0xFFF6 gives x -10.
#define ON_WM_MOVE() AFX_MSG_ENTRY(WM_MOVE, self->OnMove(SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))); return TRUE)
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE)
#define ON_WM_KILLFOCUS() AFX_MSG_ENTRY(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE)
#define ON_WM_ENABLE() AFX_MSG_ENTRY(WM_ENABLE, self->OnEnable(BOOL(wParam)); return TRUE)
// lParam's low word is the hit-test code under the pointer and its high word the mouse message; a
// nonzero result tells the system the cursor was set.
#define ON_WM_SETCURSOR() AFX_MSG_ENTRY(WM_SETCURSOR, *pResult = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam)); return TRUE)
#define ON_WM_CAPTURECHANGED() AFX_MSG_ENTRY(WM_CAPTURECHANGED, self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))); return TRUE)
#define ON_WM_SHOWWINDOW() AFX_MSG_ENTRY(WM_SHOWWINDOW, self->OnShowWindow(BOOL(wParam), UINT(lParam)); return TRUE)
#define ON_WM_WINDOWPOSCHANGING() AFX_MSG_ENTRY(WM_WINDOWPOSCHANGING, self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); return TRUE)
#define ON_WM_WINDOWPOSCHANGED() AFX_MSG_ENTRY(WM_WINDOWPOSCHANGED, self->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)); return TRUE)
#define ON_WM_GETMINMAXINFO() AFX_MSG_ENTRY(WM_GETMINMAXINFO, self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return TRUE)
// The low word of wParam is the activation state and its high word the minimized flag; lParam is
// the other window involved.
#define ON_WM_ACTIVATE() AFX_MSG_ENTRY(WM_ACTIVATE, self->OnActivate(LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), BOOL(HIWORD(wParam))); return TRUE)
#define ON_WM_SYSCOMMAND() AFX_MSG_ENTRY(WM_SYSCOMMAND, self->OnSysCommand(UINT(wParam), lParam); return TRUE)
#define ON_WM_QUERYDRAGICON() AFX_MSG_ENTRY(WM_QUERYDRAGICON, *pResult = reinterpret_cast<LRESULT>(self->OnQueryDragIcon()); return TRUE)
#define ON_WM_CONTEXTMENU() AFX_MSG_ENTRY(WM_CONTEXTMENU, self->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), AFX_POINT_LP); return TRUE)
#define ON_WM_SYSCOLORCHANGE() AFX_MSG_ENTRY(WM_SYSCOLORCHANGE, self->OnSysColorChange(); return TRUE)
// lParam carries the menu's position in its low word and the window-menu flag in its high word.
#define ON_WM_INITMENUPOPUP() AFX_MSG_ENTRY(WM_INITMENUPOPUP, self->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), UINT(LOWORD(lParam)), BOOL(HIWORD(lParam))); return TRUE)
// For key messages the low word of lParam is the repeat count and the high word the remaining key
// flags.
#define ON_WM_KEYDOWN() AFX_MSG_ENTRY(WM_KEYDOWN, self->OnKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE)
#define ON_WM_KEYUP() AFX_MSG_ENTRY(WM_KEYUP, self->OnKeyUp(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE)
#define ON_WM_CHAR() AFX_MSG_ENTRY(WM_CHAR, self->OnChar(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE)
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY(WM_GETDLGCODE, *pResult = self->OnGetDlgCode(); return TRUE)

// Client-area mouse messages: wParam holds the key and button flags, and lParam the position
// relative to the client area.
#define ON_WM_MOUSEMOVE() AFX_MSG_ENTRY(WM_MOUSEMOVE, self->OnMouseMove(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_LBUTTONDOWN() AFX_MSG_ENTRY(WM_LBUTTONDOWN, self->OnLButtonDown(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_LBUTTONUP() AFX_MSG_ENTRY(WM_LBUTTONUP, self->OnLButtonUp(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_LBUTTONDBLCLK() AFX_MSG_ENTRY(WM_LBUTTONDBLCLK, self->OnLButtonDblClk(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_RBUTTONDOWN() AFX_MSG_ENTRY(WM_RBUTTONDOWN, self->OnRButtonDown(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_RBUTTONUP() AFX_MSG_ENTRY(WM_RBUTTONUP, self->OnRButtonUp(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_RBUTTONDBLCLK() AFX_MSG_ENTRY(WM_RBUTTONDBLCLK, self->OnRButtonDblClk(UINT(wParam), AFX_POINT_LP); return TRUE)
// The wheel delta is signed: a high word of 0xFF88 gives -120, one notch towards the user. The
// point is in screen coordinates.
#define ON_WM_MOUSEWHEEL() AFX_MSG_ENTRY(WM_MOUSEWHEEL, *pResult = self->OnMouseWheel(UINT(LOWORD(wParam)), SHORT(HIWORD(wParam)), AFX_POINT_LP); return TRUE)
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, self->OnMouseLeave(); return TRUE)
#define ON_WM_MOUSEHOVER() AFX_MSG_ENTRY(WM_MOUSEHOVER, self->OnMouseHover(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_MOUSEACTIVATE() AFX_MSG_ENTRY(WM_MOUSEACTIVATE, *pResult = self->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam)); return TRUE)

// Only when wParam is nonzero does lParam point to a full NCCALCSIZE_PARAMS; otherwise only its
// first rectangle is there, so the handler must check the flag.
#define ON_WM_NCCALCSIZE() AFX_MSG_ENTRY(WM_NCCALCSIZE, self->OnNcCalcSize(BOOL(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)); return TRUE)
// The point is in screen coordinates; the handler's hit-test code becomes the result.
#define ON_WM_NCHITTEST() AFX_MSG_ENTRY(WM_NCHITTEST, *pResult = LRESULT(self->OnNcHitTest(AFX_POINT_LP)); return TRUE)
#define ON_WM_NCACTIVATE() AFX_MSG_ENTRY(WM_NCACTIVATE, *pResult = self->OnNcActivate(BOOL(wParam)); return TRUE)
// Non-client mouse messages carry the hit-test code in wParam and a screen position in lParam.
#define ON_WM_NCMOUSEMOVE() AFX_MSG_ENTRY(WM_NCMOUSEMOVE, self->OnNcMouseMove(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_NCLBUTTONDOWN() AFX_MSG_ENTRY(WM_NCLBUTTONDOWN, self->OnNcLButtonDown(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_NCLBUTTONUP() AFX_MSG_ENTRY(WM_NCLBUTTONUP, self->OnNcLButtonUp(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_NCLBUTTONDBLCLK() AFX_MSG_ENTRY(WM_NCLBUTTONDBLCLK, self->OnNcLButtonDblClk(UINT(wParam), AFX_POINT_LP); return TRUE)
#define ON_WM_NCMOUSELEAVE() AFX_MSG_ENTRY(WM_NCMOUSELEAVE, self->OnNcMouseLeave(); return TRUE)

// The scroll code is the low word of wParam. The position, the high word, is sign-extended before
// widening to UINT. lParam is the scroll bar control, or null for the window's own bars.
#define ON_WM_VSCROLL() AFX_MSG_ENTRY(WM_VSCROLL, self->OnVScroll(LOWORD(wParam), UINT(SHORT(HIWORD(wParam))), reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))); return TRUE)
#define ON_WM_HSCROLL() AFX_MSG_ENTRY(WM_HSCROLL, self->OnHScroll(LOWORD(wParam), UINT(SHORT(HIWORD(wParam))), reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))); return TRUE)
// TRUE is written to *pResult after the call, whatever the handler did.
#define ON_WM_DRAWITEM() AFX_MSG_ENTRY(WM_DRAWITEM, self->OnDrawItem(int(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); *pResult = TRUE; return TRUE)
#define ON_WM_MEASUREITEM() AFX_MSG_ENTRY(WM_MEASUREITEM, self->OnMeasureItem(int(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); *pResult = TRUE; return TRUE)
// WM_CTLCOLORxxx: lParam is an AFX_CTLCOLOR made by the dispatcher.
#define ON_WM_CTLCOLOR() AFX_MSG_ENTRY(WM_CTLCOLOR, { auto* cc = reinterpret_cast<AFX_CTLCOLOR*>(lParam); *pResult = reinterpret_cast<LRESULT>(self->OnCtlColor(CDC::FromHandle(cc->hDC), CWnd::FromHandle(cc->hWnd), cc->nCtlType)); return TRUE; })

// ---- Reflected to the control ------------------------------------------------------------
#define ON_WM_CTLCOLOR_REFLECT() AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, { auto* cc = reinterpret_cast<AFX_CTLCOLOR*>(lParam); HBRUSH b = self->CtlColor(CDC::FromHandle(cc->hDC), cc->nCtlType); *pResult = reinterpret_cast<LRESULT>(b); return b != nullptr; })
// Reflected entries use the original message plus WM_REFLECT_BASE, so a reflected WM_CTLCOLOR is
// 0xBC19. The CtlColor entry above returns FALSE when CtlColor gives a null brush; the others
// return TRUE.
#define ON_WM_DRAWITEM_REFLECT() AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); *pResult = TRUE; return TRUE)
#define ON_WM_MEASUREITEM_REFLECT() AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); *pResult = TRUE; return TRUE)
// The control itself receives these, so no scroll bar pointer is passed.
#define ON_WM_VSCROLL_REFLECT() AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_VSCROLL, self->VScroll(LOWORD(wParam), UINT(SHORT(HIWORD(wParam)))); return TRUE)
#define ON_WM_HSCROLL_REFLECT() AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_HSCROLL, self->HScroll(LOWORD(wParam), UINT(SHORT(HIWORD(wParam)))); return TRUE)
// Matched on the notification code with nID 0. The handler may write *pResult, and the entry
// always returns TRUE.
#define ON_NOTIFY_REFLECT(code, fn) {WM_REFLECT_BASE + WM_NOTIFY, UINT(code), 0, 0, nullptr, AFX_HANDLER(self->fn(reinterpret_cast<NMHDR*>(lParam), pResult); return TRUE)},
// The _EX forms return the handler's own BOOL instead of TRUE.
#define ON_NOTIFY_REFLECT_EX(code, fn) {WM_REFLECT_BASE + WM_NOTIFY, UINT(code), 0, 0, nullptr, AFX_HANDLER(return self->fn(reinterpret_cast<NMHDR*>(lParam), pResult))},
#define ON_CONTROL_REFLECT(code, fn) {WM_REFLECT_BASE + WM_COMMAND, UINT(code), 0, 0, nullptr, AFX_HANDLER(self->fn(); return TRUE)},
#define ON_CONTROL_REFLECT_EX(code, fn) {WM_REFLECT_BASE + WM_COMMAND, UINT(code), 0, 0, nullptr, AFX_HANDLER(return self->fn())},

// ---- Commands, notifications, user messages --------------------------------------------
#define ON_COMMAND(id, fn) {WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), nullptr, AFX_HANDLER(self->fn(); return TRUE)},
// Range entries keep the first and last ids and hand the handler the id from LOWORD(wParam).
#define ON_COMMAND_RANGE(first, last, fn) {WM_COMMAND, CN_COMMAND, UINT(first), UINT(last), nullptr, AFX_HANDLER(self->fn(UINT(LOWORD(wParam))); return TRUE)},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, UINT(code), UINT(id), UINT(id), nullptr, AFX_HANDLER(self->fn(); return TRUE)},
#define ON_CONTROL_RANGE(code, first, last, fn) {WM_COMMAND, UINT(code), UINT(first), UINT(last), nullptr, AFX_HANDLER(self->fn(UINT(LOWORD(wParam))); return TRUE)},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(5, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
// nID and nLastID are both id; the handler gets the NMHDR and may write *pResult.
#define ON_NOTIFY(code, id, fn) {WM_NOTIFY, UINT(code), UINT(id), UINT(id), nullptr, AFX_HANDLER(self->fn(reinterpret_cast<NMHDR*>(lParam), pResult); return TRUE)},
// The handler also gets idFrom from the NMHDR, to tell the controls of the range apart.
#define ON_NOTIFY_RANGE(code, first, last, fn) {WM_NOTIFY, UINT(code), UINT(first), UINT(last), nullptr, AFX_HANDLER(self->fn(UINT(reinterpret_cast<NMHDR*>(lParam)->idFrom), reinterpret_cast<NMHDR*>(lParam), pResult); return TRUE)},
// The handler's LRESULT becomes the result.
#define ON_MESSAGE(msg, fn) AFX_MSG_ENTRY(msg, *pResult = self->fn(wParam, lParam); return TRUE)
// The row keeps the address of var, not its value, so var can be filled by RegisterWindowMessage
// later, but it must outlive the static map.
#define ON_REGISTERED_MESSAGE(var, fn) {0, 0, 0, 0, &(var), AFX_HANDLER(*pResult = self->fn(wParam, lParam); return TRUE)},
