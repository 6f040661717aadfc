// The system's cursors: LoadCursor of a standard id (IDC_ARROW, IDC_HAND...)
// gives one handle per id for the life of the process, and a display shows
// the cursor that SetCursor chose last. Headless each standard cursor is a
// small picture of its own, so tests can tell the choices apart.
#pragma once
#include <cstdint>

#include "platform/gui/winuser.h"

namespace platform {

// The standard id (the value of IDC_ARROW, IDC_HAND...) that a handle from
// LoadCursor stands for; 0 for any other handle (pictures made into
// cursors, null).
uintptr_t standard_cursor_id(HCURSOR cursor);

// A display hears about every change of the current cursor, called with no
// layer lock held on the thread that called SetCursor. Setting a listener
// waits for a call in progress to end, so a listener taken away is never
// called again.
class CursorListener {
 public:
  virtual ~CursorListener() = default;
  virtual void cursor_changed(HCURSOR now) = 0;
};
void set_cursor_listener(CursorListener* listener);

}  // namespace platform

namespace platform::gui {

// The handle of a standard cursor id, made on first use.
HCURSOR standard_cursor(uintptr_t id);
// Tells the listener, if any, that SetCursor chose `now`.
void cursor_changed(HCURSOR now);

}  // namespace platform::gui
