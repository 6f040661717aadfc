// The tip of a tray icon. The desktop's trays show no tips of their own, so
// each icon with a tip keeps a tooltip control of ours that comes up when
// the pointer rests on the icon, goes when it leaves or a button is
// pressed. The tooltip hears the pointer through a hidden relay window:
// the display's thread posts to it from anywhere, and it passes the
// pointer on as the tool's own mouse messages on its thread.
#pragma once
#include <string>

#include "platform/gui/winuser.h"

namespace platform::gui {

// Made on the icon's window's thread; returns the relay (null on failure).
HWND create_tray_tip(const std::string& tip);
// On the relay's thread.
void set_tray_tip_text(HWND relay, const std::string& tip);
// From any thread: the relay and its tooltip go on their own thread.
void destroy_tray_tip(HWND relay);
// From any thread: WM_MOUSEMOVE, a button message or WM_MOUSELEAVE over
// the icon.
void tray_tip_pointer(HWND relay, UINT mouse_message);

}  // namespace platform::gui
