// A camera's live picture in a child window of a dialog: SDL's video
// surface bound to the window, each YV12 picture shown through a YUV overlay
// scaled to the window. It takes pictures like any other raw taker, from
// entry 3 of a raw fan-out.
//
// SDL has one video surface per process, so at most one display exists at a
// time; creating a second one fails. Create and destroy run on the UI
// thread, show on the capture thread that feeds the display; the three are
// serialised, and a show that reaches a destroyed display does nothing.
#pragma once
#include <cstdint>

#include "capture/ops_object.h"
#include "platform/gui/winuser.h"

constexpr int kPreviewOverlayWidth = 640;
constexpr int kPreviewOverlayHeight = 480;

// A display with a 640 x 480 overlay in `window`, whose client area is
// window_width x window_height. Null when the window, the sizes or SDL
// fail, or another display exists.
PreviewDisplay* preview_display_create(HWND window, int window_width, int window_height);
// The same with an overlay of the given size (the main stream's picture).
PreviewDisplay* preview_display_create_sized(HWND window, int overlay_width, int overlay_height,
                                             int window_width, int window_height);

// The slots. Show takes one YV12 picture (Y, then V, then U) and scales it
// to the window; a picture whose length is not the overlay's is not shown.
// Both answer 0, or -1 for a null state or data.
int preview_display_show(void* state, int width, int height, const uint8_t* data, int length);
// Frees the overlay, shuts SDL down and frees the state; the owner frees
// the table.
int preview_display_destroy(void* state);
