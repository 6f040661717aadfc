// How top-level windows look once composed: their surfaces with layered
// content, colour keys, constant alpha and window shapes applied, as
// premultiplied 32-bit images. Presenters show these; tests look at them.
// Layer lock held.
#pragma once
#include <memory>

#include "platform/gdi/surface.h"
#include "platform/gui/window.h"

namespace platform::gui {

std::shared_ptr<gdi::Surface> compose_window(const Window* top);
// The part `area` (window coordinates) of it only, written to `out` with
// the window's origin at (dx, dy); what lies outside the window is left
// alone. Presenters use it to show just what changed.
void compose_window_area(const Window* top, const RECT& area, gdi::Surface& out, int dx, int dy);
// Every visible top-level window, bottom to top, over the desktop colour.
std::shared_ptr<gdi::Surface> compose_screen();

}  // namespace platform::gui
