// CToolTipCtrl: the framework's class over the tooltip control. A tool
// given without an id is the whole window (TTF_IDISHWND); with an id it is
// a rectangle of that window.
#pragma once
#include "platform/gui/tooltip.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_wnd.h"

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)

 public:
  // A hidden popup owned by `parent`.
  BOOL Create(CWnd* parent, DWORD style = 0);

  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, WPARAM(activate)); }
  void SetDelayTime(UINT delay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, LPARAM(delay)); }
  void SetDelayTime(DWORD which, int time) { SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(DWORD(time), 0)); }
  int GetDelayTime(DWORD which) const { return int(SendMessage(TTM_GETDELAYTIME, which)); }
  int SetMaxTipWidth(int width) { return int(SendMessage(TTM_SETMAXTIPWIDTH, 0, LPARAM(width))); }
  int GetMaxTipWidth() const { return int(SendMessage(TTM_GETMAXTIPWIDTH)); }
  int GetToolCount() const { return int(SendMessage(TTM_GETTOOLCOUNT)); }
  void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  void Pop() { SendMessage(TTM_POP); }

  BOOL AddTool(CWnd* wnd, LPCTSTR text = LPSTR_TEXTCALLBACKA, LPCRECT rect = nullptr, UINT_PTR id = 0);
  void DelTool(CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id = 0);
  void GetText(CString& text, CWnd* wnd, UINT_PTR id = 0) const;
  BOOL GetToolInfo(TOOLINFO* info, CWnd* wnd, UINT_PTR id = 0) const;

 private:
  static TOOLINFO ToolInfo(CWnd* wnd, UINT_PTR id);
};
