/*
 * Wraps the tooltip control. Create makes a topmost tool-window popup owned by the parent's
 * window. Each tool call builds its TOOLINFO through ToolInfo, so a tool is named either by a
 * window (id 0) or by an id inside a window.
 */
#include "platform/mfc/afx_tooltip.h"

#include <vector>

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                  parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

TOOLINFO CToolTipCtrl::ToolInfo(CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
  if (id == 0) {
    // With id 0, the tool is the window itself: its handle is the id, and it is registered under
    // its parent.
    ti.hwnd = hwnd ? ::GetParent(hwnd) : nullptr;
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(hwnd);
  } else {
    ti.hwnd = hwnd;
    ti.uId = id;
  }
  return ti;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
  TOOLINFO ti = ToolInfo(wnd, id);
  // Without rect, the tool's rectangle stays zero.
  if (rect) ti.rect = *rect;
  ti.lpszText = const_cast<LPSTR>(text);
  return BOOL(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti = ToolInfo(wnd, id);
  SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti = ToolInfo(wnd, id);
  ti.lpszText = const_cast<LPSTR>(text);
  SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR id) const {
  TOOLINFO ti = ToolInfo(wnd, id);
  // The buffer starts zero-filled, so the result is empty when the control writes no text.
  std::vector<char> buffer(4096, '\0');
  ti.lpszText = buffer.data();
  SendMessage(TTM_GETTEXTA, WPARAM(buffer.size()), reinterpret_cast<LPARAM>(&ti));
  text = buffer.data();
}

BOOL CToolTipCtrl::GetToolInfo(TOOLINFO* info, CWnd* wnd, UINT_PTR id) const {
  if (!info) return FALSE;
  *info = ToolInfo(wnd, id);
  return BOOL(SendMessage(TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(info)));
}
