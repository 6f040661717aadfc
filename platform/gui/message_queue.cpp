// Message queues: posting, sending (also between threads), retrieval with
// the Windows order (sent, posted, input, quit, paint, timers), dispatch,
// timers on the test-overridable clock, and hooks.
#include "platform/gui/message_queue.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/base/named_lock.h"
#include "platform/gui/window.h"

namespace platform::gui {

namespace {

// These are heap objects that are never deleted, so the registry and its lock still work while
// static destructors run at exit.
std::mutex& queues_lock() {
  static auto* m = new std::mutex();
  return *m;
}

std::map<DWORD, std::unique_ptr<ThreadQueue>>& queues() {
  static auto* q = new std::map<DWORD, std::unique_ptr<ThreadQueue>>();
  return *q;
}

}  // namespace

// Creates a thread's queue the first time the thread is mentioned, whether as caller or as target.
// This file never erases map entries, so a returned reference stays valid for the life of the
// program.
ThreadQueue& queue_of(DWORD thread) {
  std::lock_guard<std::mutex> guard(queues_lock());
  auto& slot = queues()[thread];
  if (!slot) {
    slot = std::make_unique<ThreadQueue>();
    slot->thread = thread;
  }
  return *slot;
}

ThreadQueue& current_queue() {
  // The pointer is cached per thread, which relies on queue_of never freeing a queue.
  thread_local ThreadQueue* q = &queue_of(current_thread_id());
  return *q;
}

std::function<bool()>& idle_handler() {
  thread_local std::function<bool()> handler;
  return handler;
}

void wake_thread(DWORD thread) {
  ThreadQueue& q = queue_of(thread);
  // Notifies under the queue lock, so a waiter that has just checked its queue under that lock
  // cannot miss the wake-up.
  std::lock_guard<std::mutex> guard(q.lock);
  q.wake.notify_all();
}

void post_to_thread(DWORD thread, const MSG& msg, bool front) {
  ThreadQueue& q = queue_of(thread);
  {
    std::lock_guard<std::mutex> guard(q.lock);
    // Front insertion is used for messages made from input or from key translation, so they are
    // retrieved before anything posted earlier.
    if (front) q.posted.push_front(msg);
    else q.posted.push_back(msg);
  }
  q.wake.notify_all();
}

void post_input(DWORD thread, const InputEvent& ev) {
  ThreadQueue& q = queue_of(thread);
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.input.push_back(ev);
  }
  q.wake.notify_all();
}

// Takes one sent message at a time and drops the queue lock before calling the window, because the
// procedure may itself post, send or retrieve. The result is stored under the sender's lock
// because the sender tests done under that lock. A window that no longer exists answers 0. in_send
// counts nesting for InSendMessage and for the hook's wParam.
void serve_sent_messages(ThreadQueue& q) {
  while (true) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.sent.empty()) return;
      sm = q.sent.front();
      q.sent.pop_front();
    }
    ++q.in_send;
    LRESULT r = IsWindow(sm->hwnd) ? call_window(sm->hwnd, sm->msg, sm->wp, sm->lp) : 0;
    --q.in_send;
    ThreadQueue& sender = queue_of(sm->sender);
    {
      std::lock_guard<std::mutex> guard(sender.lock);
      sm->result = r;
      sm->done = true;
    }
    sender.wake.notify_all();
  }
}

bool send_to_other_thread(DWORD thread, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result,
                          int timeout_ms) {
  // Shared ownership keeps the record alive when the sender times out and returns. The target
  // still finds it in its queue, runs it and writes a result that nobody reads.
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wp = wp;
  sm->lp = lp;
  sm->sender = current_thread_id();
  ThreadQueue& target = queue_of(thread);
  {
    std::lock_guard<std::mutex> guard(target.lock);
    target.sent.push_back(sm);
  }
  target.wake.notify_all();
  ThreadQueue& me = current_queue();
  // A negative timeout_ms waits without limit. With timeout_ms 100, the call returns false once
  // 100 ms pass without an answer, and the message stays queued and is still delivered.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    {
      std::unique_lock<std::mutex> guard(me.lock);
      if (sm->done) {
        if (result) *result = sm->result;
        return true;
      }
      if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
      // Sleeps only while nothing has been sent to this thread, and for at most 10 ms, so the
      // deadline is rechecked even without a notification.
      if (me.sent.empty()) me.wake.wait_for(guard, std::chrono::milliseconds(10));
    }
    // Serve our own incoming sends while waiting, so two threads sending to
    // each other do not hang.
    serve_sent_messages(me);
  }
}

// ---- Hooks -----------------------------------------------------------------------

namespace {

// There is one entry per installed hook, kept in installation order, so the end of the list holds
// the newest hook.
struct Hook {
  HHOOK handle;
  int type;
  HOOKPROC proc;
  DWORD thread;  // 0: every thread
};

std::vector<Hook>& hooks() {
  static auto* h = new std::vector<Hook>();
  return *h;
}

// Handles are distinct values counting up by 4, the first being 0x104. In this file they are only
// compared.
uintptr_t g_next_hook = 0x100;

// The newest hook of a type for the calling thread, older than `after`
// (null: the newest of all).
bool find_hook(int type, HHOOK after, Hook* out) {
  LayerLock lock;
  DWORD me = current_thread_id();
  auto& list = hooks();
  // Walks from newest to oldest. With `after`, every hook up to and including it is skipped. For
  // example, with hooks A, B and C installed in that order, after = C yields B if B matches the
  // type and thread. An `after` that is not in the list yields nothing.
  bool passed = after == nullptr;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (!passed) {
      if (it->handle == after) passed = true;
      continue;
    }
    if (it->type == type && (it->thread == 0 || it->thread == me)) {
      *out = *it;
      return true;
    }
  }
  return false;
}

}  // namespace

LRESULT call_window(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ThreadQueue& q = current_queue();
  // in_hook stops recursion, so a message the hook procedure sends on this thread reaches its
  // window without passing through the hook again. Only the newest matching hook is called here;
  // older hooks are reached through CallNextHookEx.
  if (q.in_hook == 0) {
    Hook h;
    if (find_hook(WH_CALLWNDPROC, nullptr, &h)) {
      // The hook sees the message before the procedure; a procedure swapped
      // inside the hook receives it.
      ++q.in_hook;
      CWPSTRUCT cwp{lp, wp, msg, hwnd};
      // wParam is 1 when the message did not come from another thread's send.
      h.proc(HC_ACTION, WPARAM(q.in_send == 0), reinterpret_cast<LPARAM>(&cwp));
      --q.in_hook;
    }
  }
  WNDPROC proc = nullptr;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return 0;
    // The procedure is read after the hook has run and is copied out, so the layer lock is not
    // held while the procedure executes.
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wp, lp) : 0;
}

bool cbt_allows_create(HWND hwnd, CREATESTRUCTA* cs, HWND insert_after) {
  Hook h;
  // Only the newest CBT hook is asked, and any nonzero answer refuses the creation. Without a
  // hook, creation is allowed.
  if (!find_hook(WH_CBT, nullptr, &h)) return true;
  CBT_CREATEWNDA cbt{cs, insert_after};
  return h.proc(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt)) == 0;
}

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

HHOOK SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE, DWORD thread_id) {
  // Only WH_CALLWNDPROC and WH_CBT are accepted; other types and a null procedure fail with a null
  // handle. A thread_id of 0 makes the hook apply to every thread.
  if (!proc || (id != WH_CALLWNDPROC && id != WH_CBT)) return nullptr;
  LayerLock lock;
  HHOOK h = reinterpret_cast<HHOOK>(g_next_hook += 4);
  hooks().push_back(Hook{h, id, proc, thread_id});
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  LayerLock lock;
  auto& list = hooks();
  auto it = std::find_if(list.begin(), list.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == list.end()) return FALSE;
  list.erase(it);
  return TRUE;
}

// Finds the type of the given hook, then calls the next older hook of that type for the calling
// thread. An unknown handle or the end of the chain answers 0. The layer lock is released before
// the call.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
  int type;
  {
    LayerLock lock;
    auto& list = hooks();
    auto it = std::find_if(list.begin(), list.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == list.end()) return 0;
    type = it->type;
  }
  Hook next;
  if (!find_hook(type, hook, &next)) return 0;
  return next.proc(code, wp, lp);
}

// ---- Sending and posting -------------------------------------------------------

static DWORD thread_of(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  return w ? w->thread : 0;
}

static std::vector<HWND> all_top_levels() {
  // Returns a snapshot, so broadcasts run without the layer lock. A window destroyed meanwhile is
  // caught by the checks in each send or post.
  LayerLock lock;
  std::vector<HWND> out;
  for (Window* t : top_levels()) out.push_back(t->handle);
  return out;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // A broadcast goes to each top-level window in turn, waits for each answer, and returns 0.
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : all_top_levels()) SendMessageA(h, msg, wp, lp);
    return 0;
  }
  DWORD thread = thread_of(hwnd);
  // A window with no owning thread, or no window at all, sets last error 1400 and returns 0. This
  // is the same value a procedure may answer.
  if (!thread) {
    SetLastError(1400);
    return 0;
  }
  // A same-thread send calls the procedure directly; a cross-thread send waits without a time-out.
  if (thread == current_thread_id()) return call_window(hwnd, msg, wp, lp);
  LRESULT r = 0;
  send_to_other_thread(thread, hwnd, msg, wp, lp, &r, -1);
  return r;
}

static UINT registered_name(UINT msg, std::string* name);

// The flags argument is ignored. In a broadcast, each other thread gets the full time-out in turn,
// so the call can take several time-outs in all. Answers are discarded and TRUE is returned. A
// registered message is also passed by name to send_to_instances.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT, UINT timeout_ms,
                            DWORD_PTR* result) {
  if (result) *result = 0;
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : all_top_levels()) {
      DWORD thread = thread_of(h);
      if (thread == current_thread_id()) call_window(h, msg, wp, lp);
      else if (thread) send_to_other_thread(thread, h, msg, wp, lp, nullptr, int(timeout_ms));
    }
    std::string name;
    if (registered_name(msg, &name)) platform::send_to_instances(name, int(timeout_ms));
    return TRUE;
  }
  DWORD thread = thread_of(hwnd);
  if (!thread) return 0;
  LRESULT r = 0;
  if (thread == current_thread_id()) r = call_window(hwnd, msg, wp, lp);
  else if (!send_to_other_thread(thread, hwnd, msg, wp, lp, &r, int(timeout_ms))) return 0;
  if (result) *result = DWORD_PTR(r);
  return TRUE;
}

static MSG make_msg(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Stamps the post time and the cursor position, which GetMessageTime and GetMessagePos report
  // once the message is retrieved.
  MSG m{hwnd, msg, wp, lp, GetTickCount(), {0, 0}};
  GetCursorPos(&m.pt);
  return m;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // A null window posts a thread message to the calling thread.
  if (!hwnd) return PostThreadMessageA(current_thread_id(), msg, wp, lp);
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : all_top_levels()) PostMessageA(h, msg, wp, lp);
    return TRUE;
  }
  DWORD thread = thread_of(hwnd);
  if (!thread) {
    SetLastError(1400);
    return FALSE;
  }
  post_to_thread(thread, make_msg(hwnd, msg, wp, lp));
  return TRUE;
}

BOOL PostThreadMessageA(DWORD thread, UINT msg, WPARAM wp, LPARAM lp) {
  if (!thread) return FALSE;
  post_to_thread(thread, make_msg(nullptr, msg, wp, lp));
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  // Quit is a flag rather than a queued message. next_message reports WM_QUIT only after all input
  // and the posted messages in its range are gone. A second call before retrieval only replaces
  // the exit code.
  ThreadQueue& q = current_queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.quit = true;
  q.quit_code = exit_code;
}

BOOL InSendMessage() { return current_queue().in_send > 0; }

DWORD GetMessagePos() {
  ThreadQueue& q = current_queue();
  return MAKELONG(DWORD(q.message_pos.x), DWORD(q.message_pos.y));
}

LONG GetMessageTime() { return LONG(current_queue().message_time); }

// ---- Timers -----------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  // A window's timer lives in its owner's queue; a thread timer lives in the caller's queue.
  DWORD thread = hwnd ? thread_of(hwnd) : current_thread_id();
  if (!thread) return 0;
  // Intervals below 10 ms are raised to 10.
  elapse = std::max<UINT>(elapse, 10);
  ThreadQueue& q = queue_of(thread);
  std::lock_guard<std::mutex> guard(q.lock);
  // A thread timer requested with id 0 gets a fresh id, the first being 0x8000. A window timer
  // with id 0 is stored as 0 but reported as 1, because 0 is the failure answer.
  if (!hwnd && id == 0) id = ++q.next_timer_id;
  uint64_t due = platform::monotonic_ms() + elapse;
  // Setting an existing (window, id) pair restarts it with the new interval and procedure instead
  // of adding a second timer.
  for (Timer& t : q.timers)
    if (t.hwnd == hwnd && t.id == id) {
      t = Timer{hwnd, id, elapse, due, proc};
      return id ? id : 1;
    }
  q.timers.push_back(Timer{hwnd, id, elapse, due, proc});
  q.wake.notify_all();
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  // The timer is looked up in the same queue SetTimer chose; a window that is no longer known
  // fails.
  DWORD thread = hwnd ? thread_of(hwnd) : current_thread_id();
  if (!thread) return FALSE;
  ThreadQueue& q = queue_of(thread);
  std::lock_guard<std::mutex> guard(q.lock);
  auto it = std::find_if(q.timers.begin(), q.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q.timers.end()) return FALSE;
  q.timers.erase(it);
  return TRUE;
}

// ---- Retrieval ------------------------------------------------------------------

namespace {

bool in_range(UINT msg, UINT first, UINT last) {
  // 0 and 0 mean no filter. Otherwise both ends count, so (WM_TIMER, WM_TIMER) takes only timers.
  if (first == 0 && last == 0) return true;
  return msg >= first && msg <= last;
}

// Layer lock held.
bool hwnd_matches(HWND filter, HWND hwnd) {
  // A null filter takes everything, and -1 takes only thread messages. A window filter takes the
  // window's own messages and those of its descendants.
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(intptr_t(-1))) return hwnd == nullptr;
  if (hwnd == filter) return true;
  Window* f = window_ptr(filter);
  Window* w = window_ptr(hwnd);
  return f && w && is_descendant(f, w);
}

// A window of this thread that waits for WM_PAINT: the first in paint order.
HWND window_to_paint(DWORD thread, HWND filter, bool* frame_only) {
  LayerLock lock;
  // frame_only is set when the window has no update region and no internal paint pending, so only
  // its frame needs drawing.
  for (HWND h : windows_in_paint_order(thread)) {
    Window* w = window_ptr(h);
    if (!w || !needs_paint(w)) continue;
    if (filter && h != filter && !(window_ptr(filter) && is_descendant(window_ptr(filter), w))) continue;
    *frame_only = w->update.empty() && !w->internal_paint;
    return h;
  }
  return nullptr;
}

enum class Found { kNone, kMessage };

Found next_message(ThreadQueue& q, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  while (true) {
    // Each pass looks in Windows order: sent messages are served first, then posted messages,
    // input, quit, paint and timers, and hover is checked last. Paths that change the queue start
    // a new pass instead of returning.
    serve_sent_messages(q);
    // Posted messages, in order; those for windows that are gone are dropped.
    {
      LayerLock layer;  // before the queue lock, never after
      std::lock_guard<std::mutex> guard(q.lock);
      for (auto it = q.posted.begin(); it != q.posted.end();) {
        if (!in_range(it->message, first, last)) {
          ++it;
          continue;
        }
        // A stale post is dropped even by a peek that keeps messages, but only when it lies in the
        // requested range.
        if (it->hwnd && !window_ptr(it->hwnd)) {
          it = q.posted.erase(it);
          continue;
        }
        if (!hwnd_matches(filter, it->hwnd)) {
          ++it;
          continue;
        }
        *out = *it;
        if (remove) q.posted.erase(it);
        return Found::kMessage;
      }
    }
    // Raw input becomes a message now, on this thread.
    InputEvent ev;
    bool have_input = false;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (!q.input.empty()) {
        ev = q.input.front();
        q.input.pop_front();
        have_input = true;
      }
    }
    if (have_input) {
      MSG m;
      // The message goes to the front of the posted queue, so the next pass returns it ahead of
      // older posts when the filters allow. An event that produced no message is simply consumed.
      if (input_to_message(q, ev, &m)) post_to_thread(q.thread, m, true);
      continue;
    }
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.quit) {
        // A peek leaves the flag set, so the following GetMessage still ends its loop.
        if (remove) q.quit = false;
        *out = MSG{nullptr, WM_QUIT, WPARAM(q.quit_code), 0, GetTickCount(), {0, 0}};
        return Found::kMessage;
      }
    }
    if (in_range(WM_PAINT, first, last)) {
      bool frame_only = false;
      HWND p = window_to_paint(q.thread, filter, &frame_only);
      // A frame-only paint is done here with WM_NCPAINT and is never returned; frame_dirty is
      // cleared before the call. A window with client painting to do is returned as WM_PAINT, and
      // nothing is removed for it even when remove is set.
      if (p && frame_only) {
        {
          LayerLock lock;
          if (Window* w = window_ptr(p)) w->frame_dirty = false;
        }
        call_window(p, WM_NCPAINT, 1, 0);
        continue;
      }
      if (p) {
        *out = MSG{p, WM_PAINT, 0, 0, GetTickCount(), q.message_pos};
        return Found::kMessage;
      }
    }
    if (in_range(WM_TIMER, first, last)) {
      uint64_t now = platform::monotonic_ms();
      LayerLock layer;
      std::lock_guard<std::mutex> guard(q.lock);
      for (Timer& t : q.timers) {
        if (t.due > now || !hwnd_matches(filter, t.hwnd)) continue;
        *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), DWORD(now), q.message_pos};
        // The timer is rescheduled from now rather than from its old due time, so late ticks
        // merge. For example, with interval 100 and due 1000, taking it at 1350 gives one WM_TIMER
        // and a next due time of 1450. A peek does not reschedule.
        if (remove) t.due = now + t.interval;
        return Found::kMessage;
      }
    }
    size_t before;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      before = q.posted.size();
    }
    // check_hover may post WM_MOUSEHOVER. A posted queue that has grown is noticed by its size,
    // and the loop goes round again.
    check_hover(q);
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.posted.size() != before) continue;
    }
    return Found::kNone;
  }
}

void wait_for_work(ThreadQueue& q) {
  auto& idle = idle_handler();
  // The idle handler runs before any wait. When it reports work, the caller looks for messages
  // again at once.
  if (idle && idle()) return;
  std::unique_lock<std::mutex> guard(q.lock);
  if (!q.posted.empty() || !q.input.empty() || !q.sent.empty() || q.quit) return;
  uint64_t next = UINT64_MAX;
  for (const Timer& t : q.timers) next = std::min(next, t.due);
  // The queue lock is dropped while hover_due runs, because the queue lock is a leaf lock. The
  // queue is therefore checked again after relocking.
  guard.unlock();
  next = std::min(next, hover_due(q));
  guard.lock();
  if (!q.posted.empty() || !q.input.empty() || !q.sent.empty() || q.quit) return;
  if (next == UINT64_MAX) {
    // With no timer or hover pending, this sleeps until notified, for at most 500 ms, or 5 ms
    // under the test clock.
    q.wake.wait_for(guard, std::chrono::milliseconds(platform::test_clock_active() ? 5 : 500));
    return;
  }
  uint64_t now = platform::monotonic_ms();
  if (next <= now) return;
  // Under the test clock time moves only when a test moves it: look again soon.
  auto wait = platform::test_clock_active() ? std::chrono::milliseconds(2)
                                            : std::chrono::milliseconds(next - now);
  q.wake.wait_for(guard, wait);
}

void note_retrieved(ThreadQueue& q, const MSG& m) {
  // Only removed messages update the time and position that GetMessageTime and GetMessagePos
  // report.
  q.message_time = m.time;
  q.message_pos = m.pt;
}

}  // namespace

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  // A null MSG pointer answers -1 as a BOOL.
  if (!msg) return -1;
  ThreadQueue& q = current_queue();
  while (true) {
    if (next_message(q, msg, hwnd, first, last, true) == Found::kMessage) {
      note_retrieved(q, *msg);
      // Returns 0 for WM_QUIT and 1 otherwise. The wait between attempts also runs the idle
      // handler.
      return msg->message != WM_QUIT;
    }
    wait_for_work(q);
  }
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  ThreadQueue& q = current_queue();
  // PM_NOREMOVE still lets next_message serve sends, convert input, drop stale posts and draw
  // frames.
  if (next_message(q, msg, hwnd, first, last, remove & PM_REMOVE) == Found::kNone) return FALSE;
  if (remove & PM_REMOVE) note_retrieved(q, *msg);
  return TRUE;
}

BOOL WaitMessage() {
  ThreadQueue& q = current_queue();
  MSG m;
  while (next_message(q, &m, nullptr, 0, 0, false) == Found::kNone) wait_for_work(q);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  // A WM_TIMER with a procedure calls that procedure with the current tick count, not the message
  // time, and never reaches the window.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // Thread messages and messages for another thread's windows are not dispatched and answer 0.
  if (!msg->hwnd || thread_of(msg->hwnd) != current_thread_id()) return 0;
  return call_window(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = UINT(msg->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int ch = -1;
  // With Ctrl, letters give control codes 1 to 26, so 'A' gives 1. Otherwise a letter is upper
  // case when exactly one of Shift and Caps Lock is on, so Shift with Caps Lock on gives 'a'.
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) ch = int(vk - 'A' + 1);
    else ch = int(shift != bool(GetKeyState(VK_CAPITAL) & 1) ? vk : vk - 'A' + 'a');
  } else if (vk >= '0' && vk <= '9') {
    // Shifted digits take the string's symbols, so Shift+2 gives '@'.
    ch = shift ? ")!@#$%^&*("[vk - '0'] : int(vk);
  } else {
    switch (vk) {
      case VK_SPACE: ch = ' '; break;
      case VK_RETURN: ch = '\r'; break;
      case VK_ESCAPE: ch = 0x1B; break;
      case VK_BACK: ch = 0x08; break;
      case VK_TAB: ch = '\t'; break;
      case 0xBA: ch = shift ? ':' : ';'; break;
      case 0xBB: ch = shift ? '+' : '='; break;
      case 0xBC: ch = shift ? '<' : ','; break;
      case 0xBD: ch = shift ? '_' : '-'; break;
      case 0xBE: ch = shift ? '>' : '.'; break;
      case 0xBF: ch = shift ? '?' : '/'; break;
      default: break;
    }
  }
  // A key with no character produces nothing and returns FALSE.
  if (ch < 0) return FALSE;
  MSG c = *msg;
  c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  c.wParam = WPARAM(ch);
  DWORD thread = msg->hwnd ? thread_of(msg->hwnd) : current_thread_id();
  // The character goes to the front of the owning thread's queue, so it is the next message after
  // the key-down being handled.
  if (thread) post_to_thread(thread, c, true);
  return TRUE;
}

// ---- Registered messages ------------------------------------------------------

namespace {

struct Registered {
  std::vector<std::string> names;  // index = id - 0xC000
};

Registered& registered() {
  static auto* r = new Registered();
  return *r;
}

// Folds ASCII letters only, so names match case-insensitively for A to Z alone.
std::string folded(const char* s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Runs a linear search under the layer lock, which the callers hold. 0 means not registered.
UINT find_registered(const std::string& name) {
  auto& names = registered().names;
  std::string key = folded(name.c_str());
  for (size_t i = 0; i < names.size(); ++i)
    if (folded(names[i].c_str()) == key) return UINT(0xC000 + i);
  return 0;
}

// Another instance's broadcast arrives here (on a listener thread): the
// message goes to every top-level window, as a broadcast would reach them.
const bool g_instance_handler = [] {
  // Installed during this file's static initialization. Names unknown here are ignored. A known
  // name is posted to each top-level window with wParam and lParam 0, rather than sent, so the
  // listener thread does not wait for the windows.
  platform::set_instance_message_handler([](const std::string& name) {
    UINT id;
    {
      LayerLock lock;
      id = find_registered(name);
    }
    if (!id) return;
    for (HWND h : all_top_levels()) PostMessageA(h, id, 0, 0);
  });
  return true;
}();

}  // namespace

UINT RegisterWindowMessageA(LPCSTR name) {
  // A null or empty name fails with 0. Registering a name again, in any ASCII case, returns the id
  // it already has.
  if (!name || !*name) return 0;
  (void)g_instance_handler;
  LayerLock lock;
  UINT id = find_registered(name);
  if (id) return id;
  auto& names = registered().names;
  // Ids are 0xC000 plus the index. With at most 0x3FFF names, the highest id is 0xFFFE.
  if (names.size() >= 0x3FFF) return 0;
  names.emplace_back(name);
  return UINT(0xC000 + names.size() - 1);
}

static UINT registered_name(UINT msg, std::string* name) {
  // Returns msg itself when it is a registered id and 0 otherwise, so callers can use it as a
  // test. The name is copied out under the layer lock.
  if (msg < 0xC000) return 0;
  LayerLock lock;
  auto& names = registered().names;
  size_t i = msg - 0xC000;
  if (i >= names.size()) return 0;
  *name = names[i];
  return msg;
}
