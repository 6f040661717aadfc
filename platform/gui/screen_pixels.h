// What the display really shows, for drawing that imitates what lies under
// a window (a menu's soft shadow darkens the pixels under the menu). The
// layer's own screen DC knows only the layer's windows over the desktop
// colour; the X server also shows other programs' windows (a panel, a
// tray, a browser).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gui/winuser.h"

namespace platform {

// The pixels the X server shows at `area` (screen coordinates), as
// 0x00RRGGBB row by row; pixels off the screen are black. Waits for the
// server to show what the layer has given it so far. False, with `pixels`
// untouched, when no display presenter shows `window` (a window of ours:
// headless runs keep to the layer's own picture) or the server does not
// answer.
bool read_display_pixels(HWND window, const RECT& area, std::vector<uint32_t>* pixels);

}  // namespace platform
