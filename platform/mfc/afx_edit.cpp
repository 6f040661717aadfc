/*
 * Creates edit controls and wraps the edit messages whose results need unpacking. Selection
 * offsets come back through out-pointers, and character positions come back as two signed 16-bit
 * words.
 */
#include "platform/mfc/afx_edit.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_EDITA, nullptr, style, rect, parent, id);
}

void CEdit::GetSel(int& start, int& end) const {
  DWORD a = 0, b = 0;
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  start = int(a);
  end = int(b);
}

void CEdit::SetSel(int start, int end, BOOL no_scroll) {
  SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end));
  // Unless no_scroll is set, the caret is scrolled into view after the selection moves.
  if (!no_scroll) SendMessage(EM_SCROLLCARET);
}

CPoint CEdit::PosFromChar(UINT index) const {
  auto r = DWORD(SendMessage(EM_POSFROMCHAR, WPARAM(index)));
  // Each word is sign-extended through SHORT, so a character left of or above the visible area
  // keeps a negative coordinate.
  return CPoint(SHORT(LOWORD(r)), SHORT(HIWORD(r)));
}
