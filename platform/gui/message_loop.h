// Message loops for modal runs (dialog boxes, the frameworks' modal loops)
// and the hooks tests use to drive them.
#pragma once
#include <functional>

#include "platform/gui/winuser.h"

namespace platform {

// Pumps the calling thread's messages until `done()` is true. Each message
// is first offered to `pretranslate` (which returns true when it took the
// message); the rest are translated and dispatched. WM_QUIT ends the loop
// and is posted again for the loop outside. Returns false on WM_QUIT.
bool run_message_loop(const std::function<bool()>& done,
                      const std::function<bool(MSG&)>& pretranslate);

// Handles everything that is ready on this thread (sent and posted
// messages, input, paints, due timers) without waiting. Returns how many
// messages were dispatched.
int pump_messages();

// Asks every thread that owns top-level windows to leave all the message
// loops it runs, modal ones included, as at the end of a session: each
// loop ends on the WM_QUIT and passes it on to the loop outside it. From
// any thread (a signal watcher, the display's thread).
void quit_window_threads(int exit_code);

// Called on this thread when a message loop finds nothing to do and would
// wait; returns true when it did something (the loop then looks again).
// Tests use it to act inside modal loops. An empty function removes it.
void set_idle_handler(std::function<bool()> handler);

}  // namespace platform
