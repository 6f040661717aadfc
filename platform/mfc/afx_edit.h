// CEdit: the framework's class over the "Edit" control; each call is the
// control's message.
#pragma once
#include "platform/gui/edit.h"
#include "platform/mfc/afx_wnd.h"

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Selection: start and end as byte offsets; (0, -1) selects all.
  DWORD GetSel() const { return DWORD(SendMessage(EM_GETSEL)); }
  void GetSel(int& start, int& end) const;
  // Start is the low word and end is the high word, sign-extended, so 0xFFFF0000 becomes (0, -1)
  // and selects all of the text.
  void SetSel(DWORD selection, BOOL no_scroll = FALSE) { SetSel(int(LOWORD(selection)), int(SHORT(HIWORD(selection))), no_scroll); }
  void SetSel(int start, int end, BOOL no_scroll = FALSE);
  // Replaces the selection with text, or inserts it at the caret when nothing is selected.
  // can_undo decides whether Undo can take the replacement back.
  void ReplaceSel(LPCTSTR text, BOOL can_undo = FALSE) {
    SendMessage(EM_REPLACESEL, WPARAM(can_undo), reinterpret_cast<LPARAM>(text));
  }

  // For an edit control a limit of 0 means the largest length the control allows, not zero
  // characters.
  void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, WPARAM(max)); }
  void SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, WPARAM(max)); }
  UINT GetLimitText() const { return UINT(SendMessage(EM_GETLIMITTEXT)); }
  BOOL SetReadOnly(BOOL read_only = TRUE) { return BOOL(SendMessage(EM_SETREADONLY, WPARAM(read_only))); }
  // The cast through unsigned char keeps a byte of 0x80 or above from becoming a negative WPARAM.
  // For example, -93 is sent as 163.
  void SetPasswordChar(TCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, WPARAM(static_cast<unsigned char>(ch))); }
  TCHAR GetPasswordChar() const { return TCHAR(SendMessage(EM_GETPASSWORDCHAR)); }
  // The cue banner text is wide, so it needs a wchar_t string even though the other calls are
  // ANSI.
  BOOL SetCueBanner(const wchar_t* text, BOOL show_when_focused = FALSE) {
    return BOOL(SendMessage(EM_SETCUEBANNER, WPARAM(show_when_focused), reinterpret_cast<LPARAM>(text)));
  }
  // size counts wchar_t units of out, not bytes.
  BOOL GetCueBanner(wchar_t* out, int size) const {
    return BOOL(SendMessage(EM_GETCUEBANNER, reinterpret_cast<WPARAM>(out), LPARAM(size)));
  }
  void SetMargins(UINT left, UINT right) {
    // MAKELONG puts left in the low word and right in the high word, and both flags set both
    // margins at once.
    SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right));
  }
  // The result has the left margin in LOWORD and the right margin in HIWORD.
  DWORD GetMargins() const { return DWORD(SendMessage(EM_GETMARGINS)); }

  BOOL GetModify() const { return BOOL(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, WPARAM(modified)); }
  BOOL CanUndo() const { return BOOL(SendMessage(EM_CANUNDO)); }
  BOOL Undo() { return BOOL(SendMessage(EM_UNDO)); }
  void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
  void Cut() { SendMessage(WM_CUT); }
  void Copy() { SendMessage(WM_COPY); }
  void Paste() { SendMessage(WM_PASTE); }
  void Clear() { SendMessage(WM_CLEAR); }

  // line -1 sends -1, which the edit control reads as the lines that hold the current selection.
  int LineLength(int line = -1) const { return int(SendMessage(EM_LINELENGTH, WPARAM(line))); }
  int GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
  CPoint PosFromChar(UINT index) const;
  // MAKELPARAM keeps only 16 bits of x and y.
  int CharFromPos(CPoint point) const { return int(SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(point.x, point.y))); }
};
