// The clipboard as the X server's CLIPBOARD selection, used while the X11
// presenter shows our windows. A connection and a thread of its own serve
// the selection to other programs (UTF8_STRING, STRING, TEXT, TARGETS) and
// fetch theirs; the text crosses as UTF-8 and is GBK inside the program.
#pragma once

namespace platform::gui {

// Puts the X clipboard in place of the process's own; false when the
// display cannot be opened (the process's clipboard stays).
bool start_x11_clipboard(const char* display_name);
// Back to the process's own clipboard (empty); the thread and connection end.
void stop_x11_clipboard();

}  // namespace platform::gui
