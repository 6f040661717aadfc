// CSliderCtrl: the framework's class over the trackbar; each call is one
// TBM_ message.
#pragma once
#include "platform/gui/trackbar.h"
#include "platform/mfc/afx_wnd.h"

class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetPos() const { return int(SendMessage(TBM_GETPOS)); }
  // Always passes TRUE as the redraw flag, so the thumb repaints at once, unlike the range setters
  // below, where redraw defaults to FALSE.
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, LPARAM(pos)); }
  int GetRangeMin() const { return int(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return int(SendMessage(TBM_GETRANGEMAX)); }
  // Two separate queries, so the low end is read before the high end and the pair is not read
  // atomically.
  void GetRange(int& low, int& high) const {
    low = GetRangeMin();
    high = GetRangeMax();
  }
  void SetRangeMin(int low, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, WPARAM(redraw), LPARAM(low)); }
  void SetRangeMax(int high, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, WPARAM(redraw), LPARAM(high)); }
  void SetRange(int low, int high, BOOL redraw = FALSE);
  int GetLineSize() const { return int(SendMessage(TBM_GETLINESIZE)); }
  int SetLineSize(int size) { return int(SendMessage(TBM_SETLINESIZE, 0, LPARAM(size))); }
  int GetPageSize() const { return int(SendMessage(TBM_GETPAGESIZE)); }
  int SetPageSize(int size) { return int(SendMessage(TBM_SETPAGESIZE, 0, LPARAM(size))); }
  // The caller owns the RECT; the control fills it in client coordinates of the trackbar.
  void GetChannelRect(LPRECT rect) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  void GetThumbRect(LPRECT rect) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  void SetThumbLength(int length) { SendMessage(TBM_SETTHUMBLENGTH, WPARAM(length)); }
  int GetThumbLength() const { return int(SendMessage(TBM_GETTHUMBLENGTH)); }
  void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, WPARAM(freq)); }
  // Returns the control's answer to TBM_SETTIC, cast to BOOL.
  BOOL SetTic(int pos) { return BOOL(SendMessage(TBM_SETTIC, 0, LPARAM(pos))); }
  int GetTic(int index) const { return int(SendMessage(TBM_GETTIC, WPARAM(index))); }
  UINT GetNumTics() const { return UINT(SendMessage(TBM_GETNUMTICS)); }
  void ClearTics(BOOL redraw = FALSE) { SendMessage(TBM_CLEARTICS, WPARAM(redraw)); }
  // The start is sent without redraw and the end with redraw, so the control repaints once, after
  // both ends are set.
  void SetSelection(int start, int end) {
    SendMessage(TBM_SETSELSTART, FALSE, LPARAM(start));
    SendMessage(TBM_SETSELEND, TRUE, LPARAM(end));
  }
  // Like GetRange, two separate queries.
  void GetSelection(int& start, int& end) const {
    start = int(SendMessage(TBM_GETSELSTART));
    end = int(SendMessage(TBM_GETSELEND));
  }
  void ClearSel(BOOL redraw = FALSE) { SendMessage(TBM_CLEARSEL, WPARAM(redraw)); }
};
