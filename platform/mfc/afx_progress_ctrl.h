// CProgressCtrl: the framework's class over the progress bar; each call is
// one PBM_ message.
#pragma once
#include "platform/gui/progress_bar.h"
#include "platform/mfc/afx_wnd.h"

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Only 16-bit limits fit: each is cut to a WORD and packed into lParam, so a low of -5 becomes
  // 0xFFFB in the low word; SetRange32 takes full ints.
  void SetRange(short low, short high) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(DWORD(WORD(low)), DWORD(WORD(high)))); }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, WPARAM(low), LPARAM(high)); }
  void GetRange(int& low, int& high) const;
  int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
  // SetPos, OffsetPos and StepIt return the position from before the change, as the progress bar
  // reports it.
  int SetPos(int pos) { return int(SendMessage(PBM_SETPOS, WPARAM(pos))); }
  int OffsetPos(int delta) { return int(SendMessage(PBM_DELTAPOS, WPARAM(delta))); }
  int SetStep(int step) { return int(SendMessage(PBM_SETSTEP, WPARAM(step))); }
  int GetStep() const { return int(SendMessage(PBM_GETSTEP)); }
  int StepIt() { return int(SendMessage(PBM_STEPIT)); }
  // The colour setters return the colour that was in use before.
  COLORREF SetBarColor(COLORREF color) { return COLORREF(SendMessage(PBM_SETBARCOLOR, 0, LPARAM(color))); }
  COLORREF GetBarColor() const { return COLORREF(SendMessage(PBM_GETBARCOLOR)); }
  COLORREF SetBkColor(COLORREF color) { return COLORREF(SendMessage(PBM_SETBKCOLOR, 0, LPARAM(color))); }
  COLORREF GetBkColor() const { return COLORREF(SendMessage(PBM_GETBKCOLOR)); }
};
