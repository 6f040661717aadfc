/*
 * Runs loops over the queue functions. run_message_loop blocks in GetMessageA until the caller's
 * condition holds, and pump_messages drains the queue without waiting. Both post WM_QUIT again
 * when they take it, so the loop outside also ends. quit_window_threads collects the owning
 * threads under the layer lock and posts to them after releasing it.
 */
#include "platform/gui/message_loop.h"

#include <set>

#include "platform/gui/message_queue.h"
#include "platform/gui/window.h"

namespace platform {

bool run_message_loop(const std::function<bool()>& done,
                      const std::function<bool(MSG&)>& pretranslate) {
  MSG msg;
  while (!done()) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      // GetMessageA has already cleared this thread's quit flag, so setting it again lets the next
      // GetMessageA outside see WM_QUIT too.
      PostQuitMessage(int(msg.wParam));
      return false;
    }
    if (pretranslate && pretranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

int pump_messages() {
  MSG msg;
  int n = 0;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    ++n;
  }
  return n;
}

void quit_window_threads(int exit_code) {
  std::set<DWORD> threads;
  {
    LayerLock lock;
    // The desktop window and windows without an owning thread are skipped, and the set posts once
    // per thread.
    for (gui::Window* t : gui::top_levels())
      if (t != gui::desktop() && t->thread) threads.insert(t->thread);
  }
  // Posted rather than flagged, so that it comes before the work queued
  // behind it.
  for (DWORD thread : threads) PostThreadMessageA(thread, WM_QUIT, WPARAM(exit_code), 0);
}

void set_idle_handler(std::function<bool()> handler) { gui::idle_handler() = std::move(handler); }

}  // namespace platform
