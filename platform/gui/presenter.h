// What shows our windows: the headless presenter (the default, and what
// tests use: windows render to images, input is injected) or a display
// presenter (X11, when DISPLAY is set). A presenter hears about top-level
// windows and feeds device input back through the inject_* calls. It is
// called on the window's thread with no lock held.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gui/winuser.h"

namespace platform::gui {

enum PresenterChange : unsigned {
  kChangeGeometry = 1,    // moved or resized
  kChangeVisibility = 2,  // shown, hidden, minimized or restored
  kChangeStacking = 4,    // Z order
  kChangeTitle = 8,
  kChangeContent = 16,    // pixels (painted, or new layered content)
  kChangeIcon = 32,
  // The program made it the user's window (SetForegroundWindow): on a
  // desktop shared with other programs it comes to the front there too.
  kChangeForeground = 64,
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void window_created(HWND) {}
  virtual void window_destroyed(HWND) {}
  virtual void window_changed(HWND, unsigned /*PresenterChange bits*/) {}
  // A popup menu shows in `popup` and takes all of the user's input, also
  // over other programs' windows, until this is called with null.
  virtual void grab_input(HWND /*popup*/) {}
};

// The display put a top-level window somewhere else than the layer placed
// it (a window manager's frame around it, a move of its own): the window's
// thread moves it there, with the messages a move brings. Thread-safe.
void window_moved_by_display(HWND top, POINT origin);
// The display asks to close a top-level window (a window manager's close,
// Alt+F4 there): the window's thread gets SC_CLOSE, or, while a modal loop
// keeps the window disabled, the dialog it waits for is activated instead.
// Thread-safe.
void window_close_requested_by_display(HWND top);

// The presenter in use; the headless one until another is installed.
Presenter& presenter();
void set_presenter(std::unique_ptr<Presenter> p);

}  // namespace platform::gui

namespace platform {

// Device input, in screen coordinates. Thread-safe: the events go to the
// thread that owns the window under the pointer (or holding the capture, or
// the keyboard focus) and become messages when it retrieves them.
enum class MouseButton { kLeft, kRight, kMiddle };
void inject_mouse_move(int x, int y);
void inject_mouse_button(MouseButton button, bool down, int x, int y);
void inject_key(UINT vk, bool down);
// Text typed: one WM_CHAR per "ANSI" byte of the GBK text.
void inject_text(const char* gbk);

}  // namespace platform
