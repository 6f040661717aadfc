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
// Every visible top-level window, bottom to top, over the desktop colour.
std::shared_ptr<gdi::Surface> compose_screen();

}  // namespace platform::gui
