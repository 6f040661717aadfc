// The notification-area ("tray") icons: Shell_NotifyIcon keeps them in a
// model of ours. A display presenter that has a tray host shows the model
// (through a TrayListener) and reports clicks with tray_icon_event; tests
// read the model and click in the same way. Without a tray host the icons
// are kept, unseen, and the calls succeed.
#pragma once
#include <string>
#include <vector>

#include "platform/gui/winuser.h"

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIM_SETFOCUS 0x00000003
#define NIM_SETVERSION 0x00000004

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_STATE 0x00000008
#define NIF_INFO 0x00000010

// The original (first) layout: our code fills in these fields and passes a
// size of 88, the size of this layout in the original system.
struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[64];
};
using NOTIFYICONDATA = NOTIFYICONDATAA;
using PNOTIFYICONDATAA = NOTIFYICONDATAA*;
using PNOTIFYICONDATA = NOTIFYICONDATAA*;

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);
inline BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAA data) { return Shell_NotifyIconA(message, data); }

namespace platform {

struct TrayIcon {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callback_message = 0;  // 0: the window asked for no callbacks
  HICON icon = nullptr;       // the tray's own copy
  std::string tip;            // "ANSI"
  HWND tip_relay = nullptr;   // the tip's tooltip shows through it (tray_tip.h)
};

// The icons as they stand, in the order they were added.
std::vector<TrayIcon> tray_icons();
bool find_tray_icon(HWND hwnd, UINT id, TrayIcon* out);

// The user did something with an icon: `mouse_message` is WM_MOUSEMOVE,
// WM_LBUTTONDOWN, WM_RBUTTONUP... at `screen`. The pointer moves there (a
// menu opened in answer shows at the cursor) and the icon's window gets its
// callback message (wParam = the icon id, lParam = the mouse message),
// posted as the system does. The icon's tip comes up when the pointer rests
// on it and goes when it leaves (WM_MOUSELEAVE, which only the tip hears)
// or a button is pressed. False when there is no such icon or it asked for
// no callbacks.
bool tray_icon_event(HWND hwnd, UINT id, UINT mouse_message, POINT screen);

// A display's tray host hears about every change (called with no lock held,
// on the thread that called Shell_NotifyIcon).
class TrayListener {
 public:
  virtual ~TrayListener() = default;
  virtual void icon_added(const TrayIcon&) {}
  virtual void icon_changed(const TrayIcon&) {}
  virtual void icon_removed(HWND, UINT /*id*/) {}
  // Whether a tray shows the icons now (called from any thread).
  virtual bool host_present() { return true; }
};
void set_tray_listener(TrayListener* listener);

// Whether the user can see the icons now. A display with no tray (none
// started, or the tray quit) says no: a window that would hide itself to
// the tray then minimizes to the taskbar instead. Headless the model is
// the tray that tests click, so the answer is yes.
bool tray_host_present();

}  // namespace platform
