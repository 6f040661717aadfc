// Per-thread message queues: posted messages, raw input waiting to become
// mouse and keyboard messages, messages sent from other threads, timers and
// the thread's input state (focus, activation, capture, mouse tracking).
// Internal to the layer.
#pragma once
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gui/winuser.h"

namespace platform::gui {

// Every key's state as GetKeyState reports it: 0x80 down, 1 toggled.
using KeyTable = std::array<BYTE, 256>;

// Raw input as a presenter or a test hands it in; it becomes a message when
// the owning thread retrieves it (hit testing happens then, on that thread).
struct InputEvent {
  // WM_MOUSEMOVE, WM_LBUTTONDOWN, ..., WM_KEYDOWN, WM_KEYUP, WM_CHAR; WM_MOVE:
  // the display moved `target` to `screen`; WM_CLOSE: the display asks to
  // close `target`.
  UINT message = 0;
  POINT screen{0, 0};
  WPARAM key = 0;    // virtual key or character
  HWND target = nullptr;  // for mouse input: the window under the pointer (or capture)
  DWORD time = 0;
  // The keys and buttons as they were right after this event: the thread
  // that takes it answers GetKeyState with them, so a key typed ahead of a
  // busy thread is translated with its own Shift, Ctrl, Alt and Caps Lock.
  KeyTable keys{};
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  LRESULT result = 0;
  bool done = false;
  DWORD sender = 0;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
};

struct MouseTracking {
  HWND hwnd = nullptr;
  DWORD flags = 0;  // TME_LEAVE, TME_HOVER, TME_NONCLIENT
  UINT hover_time = 400;
  uint64_t hover_start = 0;
  POINT hover_point{0, 0};
};

struct ThreadQueue {
  DWORD thread = 0;

  // Guarded by `lock` (a leaf lock: nothing else is taken while it is held).
  std::mutex lock;
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  UINT_PTR next_timer_id = 0x7FFF;

  // Guarded by the layer lock.
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  MouseTracking tracking;
  HWND last_mouse_window = nullptr;
  // Double clicks.
  UINT last_down = 0;
  HWND last_down_window = nullptr;
  uint64_t last_down_time = 0;
  POINT last_down_point{0, 0};

  // The thread's own (no lock needed).
  // The key state as of the input the thread took last (none yet: the
  // keyboard's own state stands).
  KeyTable keys{};
  bool has_keys = false;
  DWORD message_time = 0;
  POINT message_pos{0, 0};
  int in_send = 0;
  int in_hook = 0;
};

ThreadQueue& queue_of(DWORD thread);
ThreadQueue& current_queue();

// Puts a message at the end (or the front) of a thread's posted messages.
void post_to_thread(DWORD thread, const MSG& msg, bool front = false);
void post_input(DWORD thread, const InputEvent& ev);
// Sends to a window of another thread and waits for the answer, serving
// messages sent to this thread meanwhile. False when the time-out passed.
bool send_to_other_thread(DWORD thread, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                          LRESULT* result, int timeout_ms);
// Serves messages other threads sent to this one.
void serve_sent_messages(ThreadQueue& q);

// Turns raw input into a message for the retrieving thread (input.cpp).
// False when the event produced no message.
bool input_to_message(ThreadQueue& q, const InputEvent& ev, MSG* out);
// Posts WM_MOUSEHOVER when its time has come (input.cpp).
void check_hover(ThreadQueue& q);
uint64_t hover_due(ThreadQueue& q);

// The idle handler of this thread (tests): run when a message loop would
// wait. True when it did something, so the loop looks again.
std::function<bool()>& idle_handler();

}  // namespace platform::gui
