// Keyboard and wheel input from the X server turned into the layer's input:
// keys become virtual-key presses, typed text that the layer's own key
// translation would not produce arrives as GBK characters (one GBK lacks as
// kLostCharacterGbk, so that a field can refuse it).
#pragma once
#include <X11/Xlib.h>

#include "platform/gui/winuser.h"

namespace platform::gui {

// The virtual key of an X key event (0 when the key has none).
UINT virtual_key_of(XKeyEvent* key);
// A window manager that takes a key combination for itself (Alt+Tab) also
// takes the release of its modifier. `state`, the modifiers the server
// says are down with an event, lets go of those the layer still holds.
void forget_released_modifiers(unsigned state);
// A key press or release; `ic` (may be null) is the window's input context
// for composed and input-method text.
void deliver_key(XKeyEvent* key, XIC ic);
// One wheel notch (120, negative towards the user) at a screen point:
// WM_MOUSEWHEEL to the window with the keyboard focus, else the one under it.
void inject_wheel(int delta, POINT screen);

}  // namespace platform::gui
