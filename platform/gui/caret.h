// The caret: one per thread, owned by one window (the one with the keyboard
// focus, by convention). It blinks on a timer of its owner and is drawn by
// inverting its rectangle at the end of each of the owner's paints, so the
// window's own pixels never hold a stale caret: turning it off or moving it
// just repaints the rectangles it covered.
#pragma once
#include "platform/gui/winuser.h"

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT out);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT ms);

namespace platform::gui {

// Called by EndPaint: inverts the caret of `hwnd` within what was painted
// when it is shown and in the visible half of its blink.
void draw_caret_after_paint(HWND hwnd, HDC paint_dc);

}  // namespace platform::gui

namespace platform {

// For tests: whether the calling thread's caret is shown now (created,
// not hidden, in the visible half of its blink), and its rectangle in its
// owner's client coordinates.
bool caret_visible_now(RECT* where = nullptr);

}  // namespace platform
