// The display presenter: top-level windows of the layer shown as real X11
// windows, with device input from the X server fed back as injected input.
// One thread owns the X connection; the window threads only hand it work,
// so no Xlib call ever runs on them.
#pragma once
#include <cstdint>

#include "platform/gui/winuser.h"

struct _XDisplay;

namespace platform::gui {

// Keeps Xlib from ending the process when the connection is lost; the
// program is asked to end instead (see use_display_presenter). For every
// connection the layer opens to the server.
void survive_display_loss(_XDisplay* dpy);
// Once the server is gone no X call may be made: Xlib keeps a lost
// connection locked by the thread that found it lost.
bool display_lost();

}  // namespace platform::gui

namespace platform {

// Installs the X11 presenter when DISPLAY is set and the server answers
// with a screen that has a 24- or 32-bit TrueColor visual (the default one,
// else another); otherwise the headless presenter stays, and when DISPLAY
// was set one line on standard error says why. True when X windows are in
// use.
// Should the server go away later, one line says so on standard error and
// every thread with windows is asked to leave its message loops
// (quit_window_threads), so that the program ends as at a logout.
bool use_display_presenter();
// Closes the X windows and the connection and goes back to the headless
// presenter; for the end of the program and of tests (the X server must
// still be there). Not with the layer lock held.
void stop_display_presenter();

// Waits until the X server has been given everything asked of it so far
// (windows made, moved, painted) and has answered. No-op when headless.
void sync_display();

// A real X child window standing where `child` lies in its top-level
// window, for code that draws into a native window by its id (SDL through
// SDL_WINDOWID). Made on the first ask, mapped and synced before the id is
// returned, background None and never painted by the layer. 0 when no X
// presenter is in use or `child` is not a child window.
unsigned long native_child_window(HWND child);

// The X window that shows a top-level window (0 if none); for tests and
// for hints that need the native id.
unsigned long x11_window_of(HWND top);

// What the display presenter has done since the process started: pixels
// composed from the layer's windows, pixels sent to the server and the
// number of rectangles they went in. Counts only grow.
struct PresenterStatistics {
  uint64_t composed_pixels = 0;
  uint64_t uploaded_pixels = 0;
  uint64_t uploads = 0;
};
PresenterStatistics presenter_statistics();

// With true, every change composes and uploads whole windows again, as
// before only damage was shown; for measuring what damage tracking saves.
void set_whole_window_presenting(bool whole);

}  // namespace platform
