// The system tables the window system answers from: metrics, screen size
// and the desktop flags. They are fixed numbers (not read from any desktop)
// so that layouts and pixels are the same on every run; tests and a display
// presenter may change them.
#pragma once
#include "platform/gui/winuser.h"

namespace platform {

void set_system_metric(int index, int value);
// The screen (and work area) size; the headless default is 1280 x 1024.
void set_screen_size(int width, int height);

struct SystemFlags {
  bool high_contrast = false;
  bool drop_shadow = false;
  bool flat_menu = false;
  bool theme_active = false;
};
SystemFlags system_flags();
void set_system_flags(const SystemFlags& flags);

}  // namespace platform
