// Input: injected mouse and keyboard events, their routing and translation
// into messages (hit testing, WM_SETCURSOR, activation by click, double
// clicks, leave and hover tracking), focus, activation, capture, enabling
// and the key state.
#include <algorithm>
#include <cstdlib>

#include "platform/gdi/gdi_objects.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/presenter.h"
#include "platform/gui/standard_cursors.h"
#include "platform/gui/window.h"

namespace platform::gui {

Window* window_at(POINT pt, bool skip_disabled_children);
Window* window_beneath(Window* w, POINT pt);

namespace {

// Guarded by the layer lock. The keyboard's and the buttons' state as the
// display reported it last; each thread sees it as of the input it took.
POINT g_cursor{0, 0};
// Index is a virtual-key code. Bit 0x80 means down, bit 1 is the toggle state.
KeyTable g_keys{};
// The capture across all threads. Mouse injection routes to the thread that owns this window.
HWND g_capture = nullptr;
HWND g_foreground = nullptr;
HCURSOR g_current_cursor = nullptr;
// ShowCursor's display counter. It only counts and may go negative.
int g_cursor_count = 0;

bool is_button_down(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
}

// Example: WM_LBUTTONDOWN (0x201) becomes WM_LBUTTONDBLCLK (0x203).
UINT double_click_of(UINT down) { return down + 2; }  // WM_xBUTTONDOWN -> WM_xBUTTONDBLCLK
// Keeps the offset from WM_MOUSEMOVE. Example: WM_LBUTTONDOWN (0x201) maps to WM_NCLBUTTONDOWN
// (0xA1), and double clicks map the same way.
UINT nonclient_of(UINT m) { return m - WM_MOUSEMOVE + WM_NCMOUSEMOVE; }

WPARAM mouse_key_flags(const KeyTable& keys) {
  WPARAM f = 0;
  if (keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

// The key state a thread answers GetKeyState with.
const KeyTable& key_state_of(const ThreadQueue& q) { return q.has_keys ? q.keys : g_keys; }

// Chooses the thread an injected mouse event is queued to, and the window it was aimed at. The
// capture wins over the point. Returns 0 when nobody should receive it.
DWORD thread_for_mouse(POINT pt, HWND* target) {
  LayerLock lock;
  if (Window* c = window_ptr(g_capture)) {
    *target = c->handle;
    return c->thread;
  }
  Window* w = window_at(pt, false);
  // Off every window: the thread that has the keyboard still hears about
  // it (a drag may take the pointer outside before it takes the capture).
  if (!w) w = window_ptr(g_foreground);
  if (!w) return 0;
  *target = w->handle;
  return w->thread;
}

// Ends tracking and posts the leave notice unless the pointer is still over the tracked window in
// the tracked area. Example: tracking the client area and the pointer moves onto the caption of
// the same window, so tracks_nc and now_client are both false and the leave is posted.
void leave_tracked(ThreadQueue& q, HWND now_over, bool now_client) {
  HWND tracked;
  DWORD flags;
  {
    LayerLock lock;
    tracked = q.tracking.hwnd;
    flags = q.tracking.flags;
    if (!tracked) return;
    bool tracks_nc = flags & TME_NONCLIENT;
    if (tracked == now_over && tracks_nc != now_client) return;
    // Tracking is cleared before posting, so each leave is reported once.
    q.tracking = MouseTracking();
  }
  if (flags & TME_LEAVE) PostMessageA(tracked, (flags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
}

// The root of `hwnd`, when a modal loop keeps it disabled, and the window
// standing in for it there (null when none does).
struct DisabledRoot {
  HWND root = nullptr;
  HWND stand_in = nullptr;
};

DisabledRoot disabled_root_of(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return DisabledRoot{};
  Window* top = top_level_of(w);
  if (!(top->style & WS_DISABLED)) return DisabledRoot{};
  Window* stand_in = modal_stand_in(top);
  return DisabledRoot{top->handle, stand_in ? stand_in->handle : nullptr};
}

// The window keys go to: the focus, else the active window, else (with no
// window of the thread active: a menu opened while every window hides) the
// window holding the mouse. A window that a modal loop keeps disabled takes
// none: its dialog is activated instead and takes them.
HWND keyboard_target(ThreadQueue& q) {
  auto current = [&] {
    LayerLock lock;
    return window_ptr(q.focus)     ? q.focus
           : window_ptr(q.active)  ? q.active
           : window_ptr(q.capture) ? q.capture
                                   : nullptr;
  };
  HWND target = current();
  DisabledRoot disabled = disabled_root_of(target);
  if (!disabled.root) return target;
  // A disabled root with no dialog to hand over to swallows the key.
  if (!disabled.stand_in) return nullptr;
  activate_window(disabled.stand_in, WA_ACTIVE);
  target = current();
  // The target is read again after activation. If it still lies under a disabled root, the key is
  // dropped.
  return disabled_root_of(target).root ? nullptr : target;
}

// A close asked for by the display, on the window's thread.
void close_requested(HWND top) {
  if (!IsWindow(top)) return;
  DisabledRoot disabled = disabled_root_of(top);
  // A disabled window with a dialog brings the dialog forward instead of closing. A disabled
  // window without one ignores the request.
  if (disabled.stand_in) activate_window(disabled.stand_in, WA_ACTIVE);
  else if (!disabled.root) PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace

// The first visible, enabled, unminimized top-level window of the same thread that is owned by `w`
// and is not being destroyed. `leaving` is excluded so a dialog that is closing does not choose
// itself.
Window* modal_stand_in(const Window* w, const Window* leaving) {
  if (!w || !(w->style & WS_DISABLED)) return nullptr;
  for (Window* t : top_levels())
    if (t != leaving && t->thread == w->thread && (t->style & WS_VISIBLE) && !t->minimized &&
        !(t->style & WS_DISABLED) && !t->destroying && owned_by(w, t))
      return t;
  return nullptr;
}

void window_close_requested_by_display(HWND top) {
  DWORD thread;
  {
    LayerLock lock;
    Window* w = window_ptr(top);
    if (!w || !w->is_top_level()) return;
    thread = w->thread;
  }
  // Queued to the window's own thread, where input_to_message handles it without producing a
  // message.
  post_input(thread, InputEvent{WM_CLOSE, POINT{0, 0}, 0, top, GetTickCount()});
}

void window_moved_by_display(HWND top, POINT origin) {
  DWORD thread;
  {
    LayerLock lock;
    Window* w = window_ptr(top);
    if (!w || !w->is_top_level()) return;
    thread = w->thread;
  }
  post_input(thread, InputEvent{WM_MOVE, origin, 0, top, GetTickCount()});
}

// Turns one queued event into a message for the calling thread. Returns true only when *out was
// filled; false means the event was used up or dropped.
bool input_to_message(ThreadQueue& q, const InputEvent& ev, MSG* out) {
  if (ev.message == WM_MOVE) {
    if (IsWindow(ev.target) && !IsIconic(ev.target))
      SetWindowPos(ev.target, nullptr, ev.screen.x, ev.screen.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return false;
  }
  if (ev.message == WM_CLOSE) {
    close_requested(ev.target);
    return false;
  }
  // From here on the thread's key state is that of this event, taken or not.
  q.keys = ev.keys;
  q.has_keys = true;
  if (ev.message == WM_KEYDOWN || ev.message == WM_KEYUP || ev.message == WM_CHAR) {
    HWND target = keyboard_target(q);
    if (!target) return false;
    bool alt = ev.keys[VK_MENU] & 0x80;
    UINT msg = ev.message;
    // Alt with any key other than Alt itself gives a system key, and so does any key while the
    // thread has no focus. WM_CHAR is never converted.
    bool sys = (alt && ev.key != VK_MENU && msg != WM_CHAR) || (!q.focus && msg != WM_CHAR);
    if (sys) msg = msg == WM_KEYDOWN ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    // Repeat count 1, the virtual key in the scan-code bits 16–23, bits 30–31 set on release and
    // bit 29 set while Alt is down. Example: releasing 0x41 with Alt gives 0xE0410001.
    LPARAM lp = 1 | (LPARAM(ev.key & 0xFF) << 16);
    if (ev.message == WM_KEYUP) lp |= LPARAM(0xC0000000u);
    if (alt) lp |= LPARAM(1) << 29;
    *out = MSG{target, msg, ev.key, lp, ev.time, ev.screen};
    return true;
  }

  // Mouse.
  HWND hwnd = nullptr;
  HWND disabled_top = nullptr;
  int hit = HTCLIENT;
  bool captured;
  {
    LayerLock lock;
    captured = window_ptr(q.capture) != nullptr;
    if (captured) {
      hwnd = q.capture;
    } else {
      Window* w = window_at(ev.screen, true);
      // Windows of other threads are ignored, so their points give no message here.
      if (w && w->thread != q.thread) w = nullptr;
      if (w && !enabled_chain(w)) disabled_top = top_level_of(w)->handle;
      else hwnd = w ? w->handle : nullptr;
    }
  }
  if (disabled_top) {
    // A click on a window that a modal dialog disabled brings that dialog
    // forward instead.
    if (is_button_down(ev.message))
      if (HWND stand_in = disabled_root_of(disabled_top).stand_in) activate_window(stand_in, WA_CLICKACTIVE);
    return false;
  }
  if (!hwnd) {
    leave_tracked(q, nullptr, true);
    return false;
  }
  if (!captured) {
    // A window that lets the point through (a group box) hands it to the
    // window beneath it there: a control inside the box, else the parent.
    while (true) {
      hit = int(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(DWORD(ev.screen.x), DWORD(ev.screen.y))));
      if (hit != HTTRANSPARENT) break;
      LayerLock lock;
      Window* w = window_ptr(hwnd);
      Window* next = w && (w->style & WS_CHILD) ? window_beneath(w, ev.screen) : nullptr;
      if (!next || !enabled_chain(next)) return false;
      hwnd = next->handle;
    }
  }
  leave_tracked(q, hwnd, hit == HTCLIENT);
  if (ev.message == WM_MOUSEMOVE) {
    LayerLock lock;
    MouseTracking& t = q.tracking;
    if (t.hwnd == hwnd && (t.flags & TME_HOVER) &&
        (std::abs(ev.screen.x - t.hover_point.x) > 2 || std::abs(ev.screen.y - t.hover_point.y) > 2)) {
      t.hover_point = ev.screen;
      t.hover_start = platform::monotonic_ms();
    }
  }
  {
    LayerLock lock;
    q.last_mouse_window = hwnd;
  }
  // The event is being retrieved: WM_SETCURSOR handlers that hit-test
  // GetMessagePos (the header's dividers) must see where it happened.
  q.message_pos = ev.screen;
  if (!captured)
    SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(DWORD(hit), ev.message));
  UINT msg = ev.message;
  if (is_button_down(msg)) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    HWND active;
    {
      LayerLock lock;
      active = q.active;
    }
    if (top && top != active) {
      LRESULT r = SendMessageA(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(DWORD(hit), msg));
      // A return of 0 activates as MA_ACTIVATE does. The "eat" answers drop the click after any
      // activation.
      if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT || r == 0) activate_window(top, WA_CLICKACTIVE);
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return false;
    }
    // Activation sends messages that may destroy the window, so it is checked again.
    if (!IsWindow(hwnd)) return false;
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    uint64_t now = platform::monotonic_ms();
    bool dbl = q.last_down == msg && q.last_down_window == hwnd &&
               now - q.last_down_time <= GetDoubleClickTime() &&
               std::abs(ev.screen.x - q.last_down_point.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(ev.screen.y - q.last_down_point.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 &&
               (hit != HTCLIENT || (w && (w->cls->style & CS_DBLCLKS)));
    if (dbl) {
      // Resetting after a double click makes a third click start a new pair.
      q.last_down = 0;
      msg = double_click_of(msg);
    } else {
      q.last_down = msg;
      q.last_down_window = hwnd;
      q.last_down_time = now;
      q.last_down_point = ev.screen;
    }
  }
  if (!IsWindow(hwnd)) return false;
  LayerLock lock;
  if (hit == HTCLIENT) {
    Window* w = window_ptr(hwnd);
    // Client messages carry coordinates relative to the client origin. Nonclient messages carry
    // the hit code and screen coordinates.
    POINT o = client_origin_on_screen(w);
    *out = MSG{hwnd, msg, mouse_key_flags(ev.keys),
               MAKELPARAM(DWORD(ev.screen.x - o.x), DWORD(ev.screen.y - o.y)), ev.time, ev.screen};
  } else {
    *out = MSG{hwnd, nonclient_of(msg), WPARAM(hit), MAKELPARAM(DWORD(ev.screen.x), DWORD(ev.screen.y)),
               ev.time, ev.screen};
  }
  return true;
}

uint64_t hover_due(ThreadQueue& q) {
  LayerLock lock;
  // UINT64_MAX means no hover is pending.
  if (!q.tracking.hwnd || !(q.tracking.flags & TME_HOVER)) return UINT64_MAX;
  return q.tracking.hover_start + q.tracking.hover_time;
}

void check_hover(ThreadQueue& q) {
  HWND target = nullptr;
  bool nonclient = false;
  LPARAM lp = 0;
  WPARAM wp = 0;
  {
    LayerLock lock;
    MouseTracking& t = q.tracking;
    if (!t.hwnd || !(t.flags & TME_HOVER)) return;
    if (platform::monotonic_ms() < t.hover_start + t.hover_time) return;
    Window* w = window_ptr(t.hwnd);
    // Hover is one-shot: the flag is cleared before posting, so a new TrackMouseEvent call is
    // needed for the next one.
    t.flags &= ~DWORD(TME_HOVER);
    if (!w) return;
    target = t.hwnd;
    nonclient = t.flags & TME_NONCLIENT;
    if (nonclient) {
      wp = HTCAPTION;
      // Uses the cursor's position now, not the point where the hover timer started.
      lp = MAKELPARAM(DWORD(g_cursor.x), DWORD(g_cursor.y));
    } else {
      POINT o = client_origin_on_screen(w);
      wp = mouse_key_flags(key_state_of(q));
      lp = MAKELPARAM(DWORD(g_cursor.x - o.x), DWORD(g_cursor.y - o.y));
    }
  }
  PostMessageA(target, nonclient ? WM_NCMOUSEHOVER : WM_MOUSEHOVER, wp, lp);
}

void activate_window(HWND hwnd, int how) {
  HWND old;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w || !w->is_top_level() || w == desktop()) return;
    // A window a modal loop disabled hands its activation to the dialog.
    if (Window* stand_in = modal_stand_in(w)) {
      w = stand_in;
      hwnd = w->handle;
    }
    ThreadQueue& q = queue_of(w->thread);
    old = q.active;
    g_foreground = hwnd;
    // Every owner up the chain remembers it, so that the main window leads
    // to the dialog opened last, also one opened from another dialog.
    Window* owner = window_ptr(w->owner);
    // Stops after 64 owners, which bounds the walk on a long or cyclic owner chain.
    for (int depth = 0; owner && depth < 64; ++depth, owner = window_ptr(owner->owner))
      owner->last_active_popup = hwnd;
    // Foreground and last_active_popup are updated even when the window is already active; only
    // the messages are skipped.
    if (old == hwnd) return;
    q.active = hwnd;
  }
  // The messages below are sent without the lock, and the window that was active is told first.
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                 reinterpret_cast<LPARAM>(hwnd));
  }
  if (!IsWindow(hwnd)) return;
  SendMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
  SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(DWORD(how), IsIconic(hwnd) ? 1 : 0), reinterpret_cast<LPARAM>(old));
}

void window_leaving(HWND hwnd) {
  HWND lost_focus = nullptr, lost_capture = nullptr, next = nullptr;
  bool was_active = false;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return;
    ThreadQueue& q = queue_of(w->thread);
    Window* f = window_ptr(q.focus);
    // Focus or capture held by the window or any descendant is taken away before it goes.
    if (f && (f == w || is_descendant(w, f))) {
      lost_focus = q.focus;
      q.focus = nullptr;
    }
    Window* c = window_ptr(q.capture);
    if (c && (c == w || is_descendant(w, c))) {
      lost_capture = q.capture;
      q.capture = nullptr;
      if (g_capture == lost_capture) g_capture = nullptr;
    }
    if (w->is_top_level() && q.active == hwnd) {
      was_active = true;
      auto usable = [&](Window* t) {
        return t && t != w && t->thread == w->thread && (t->style & WS_VISIBLE) && !t->minimized &&
               !(t->style & WS_DISABLED) && !t->destroying;
      };
      Window* owner = window_ptr(w->owner);
      Window* stand_in = modal_stand_in(owner, w);
      // The next active window is the owner if it can be used, else the dialog the owner is
      // waiting on, else the first usable top-level window.
      if (usable(owner)) {
        next = owner->handle;
      } else if (stand_in && usable(stand_in)) {
        // The owner waits for another dialog: that one goes on.
        next = stand_in->handle;
      } else {
        for (Window* t : top_levels())
          if (usable(t)) {
            next = t->handle;
            break;
          }
      }
    }
  }
  if (lost_focus && IsWindow(lost_focus)) SendMessageA(lost_focus, WM_KILLFOCUS, 0, 0);
  if (lost_capture && IsWindow(lost_capture)) SendMessageA(lost_capture, WM_CAPTURECHANGED, 0, 0);
  if (!was_active) return;
  if (next) {
    activate_window(next, WA_ACTIVE);
    return;
  }
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (w) queue_of(w->thread).active = nullptr;
    if (g_foreground == hwnd) g_foreground = nullptr;
  }
  // With nothing left to activate, the leaving window itself is told it lost activation.
  SendMessageA(hwnd, WM_NCACTIVATE, FALSE, 0);
  SendMessageA(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
}

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

// ---- Injection -----------------------------------------------------------------

namespace platform {

// Input as it happens now, with the key state it leaves.
static InputEvent input_event(UINT message, POINT screen, WPARAM key, HWND target) {
  LayerLock lock;
  // The event carries the global key state as of injection, which the receiving thread then
  // adopts.
  return InputEvent{message, screen, key, target, GetTickCount(), g_keys};
}

void inject_mouse_move(int x, int y) {
  {
    LayerLock lock;
    g_cursor = POINT{x, y};
  }
  HWND target = nullptr;
  DWORD thread = thread_for_mouse(POINT{x, y}, &target);
  if (thread) post_input(thread, input_event(WM_MOUSEMOVE, {x, y}, 0, target));
}

void inject_mouse_button(MouseButton button, bool down, int x, int y) {
  int vk = button == MouseButton::kLeft ? VK_LBUTTON : button == MouseButton::kRight ? VK_RBUTTON : VK_MBUTTON;
  UINT base = button == MouseButton::kLeft ? WM_LBUTTONDOWN : button == MouseButton::kRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  {
    LayerLock lock;
    g_cursor = POINT{x, y};
    // Down or up is set in bit 0x80 and the toggle bit is kept unchanged.
    g_keys[vk] = down ? BYTE(0x80 | (g_keys[vk] & 1)) : BYTE(g_keys[vk] & 1);
  }
  HWND target = nullptr;
  DWORD thread = thread_for_mouse(POINT{x, y}, &target);
  // The release message is the one after the press, for example WM_LBUTTONUP (0x202).
  if (thread) post_input(thread, input_event(down ? base : base + 1, {x, y}, 0, target));
}

// With no window of ours in front (a menu opened from the tray while every
// window hides), keys go to the thread holding the mouse: its menu.
static DWORD keyboard_thread() {
  LayerLock lock;
  Window* w = window_ptr(g_foreground);
  if (!w) w = window_ptr(g_capture);
  return w ? w->thread : 0;
}

void inject_key(UINT vk, bool down) {
  {
    LayerLock lock;
    vk &= 0xFF;
    BYTE toggled = g_keys[vk] & 1;
    // The toggle flips only on a press from the up state, so repeated downs do not flip it again.
    if (down && !(g_keys[vk] & 0x80)) toggled ^= 1;
    g_keys[vk] = BYTE((down ? 0x80 : 0) | toggled);
    // The left and right keys count as the generic one too.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) g_keys[VK_SHIFT] = g_keys[vk];
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) g_keys[VK_CONTROL] = g_keys[vk];
    if (vk == VK_LMENU || vk == VK_RMENU) g_keys[VK_MENU] = g_keys[vk];
  }
  DWORD thread = keyboard_thread();
  POINT pt;
  GetCursorPos(&pt);
  // Key events take the current cursor position as their point.
  if (thread) post_input(thread, input_event(down ? UINT(WM_KEYDOWN) : UINT(WM_KEYUP), pt, vk, nullptr));
}

void inject_text(const char* gbk) {
  DWORD thread = keyboard_thread();
  if (!thread || !gbk) return;
  POINT pt;
  GetCursorPos(&pt);
  // One WM_CHAR per byte, in order; no byte is combined with the next.
  for (const char* p = gbk; *p; ++p)
    post_input(thread, input_event(WM_CHAR, pt, WPARAM(static_cast<unsigned char>(*p)), nullptr));
}

}  // namespace platform

// ---- Focus, capture, activation -----------------------------------------------------

HWND SetFocus(HWND hwnd) {
  HWND old, top = nullptr;
  bool need_activation = false;
  {
    LayerLock lock;
    ThreadQueue& q = current_queue();
    old = window_ptr(q.focus) ? q.focus : nullptr;
    if (hwnd) {
      Window* w = window_ptr(hwnd);
      // A window of another thread cannot take this thread's focus.
      if (!w || w->thread != q.thread) return nullptr;
      top = top_level_of(w)->handle;
      need_activation = q.active != top;
    }
  }
  if (need_activation) {
    activate_window(top, WA_ACTIVE);
    LayerLock lock;
    // Activation may move the focus, so the window losing it is read again.
    old = window_ptr(current_queue().focus) ? current_queue().focus : nullptr;
  }
  if (old == hwnd) return old;
  if (old) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  {
    LayerLock lock;
    // WM_KILLFOCUS may destroy the new window; then the focus stays empty and the previous holder
    // is returned.
    if (hwnd && !window_ptr(hwnd)) return old;
    current_queue().focus = hwnd;
  }
  if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  LayerLock lock;
  HWND f = current_queue().focus;
  return window_ptr(f) ? f : nullptr;
}

HWND GetActiveWindow() {
  LayerLock lock;
  HWND a = current_queue().active;
  return window_ptr(a) ? a : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  // Any window counts: its root top-level window is what gets activated.
  HWND old = GetActiveWindow();
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) return nullptr;
  activate_window(top, WA_ACTIVE);
  return old;
}

HWND GetForegroundWindow() {
  LayerLock lock;
  return window_ptr(g_foreground) ? g_foreground : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) return FALSE;
  activate_window(top, WA_ACTIVE);
  // Unlike SetActiveWindow, this also tells the presenter.
  presenter().window_changed(top, kChangeForeground);
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return nullptr;
    ThreadQueue& q = queue_of(w->thread);
    old = window_ptr(q.capture) ? q.capture : nullptr;
    // Stored both per thread and globally; the global one steers mouse routing across threads.
    q.capture = hwnd;
    g_capture = hwnd;
  }
  if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    LayerLock lock;
    ThreadQueue& q = current_queue();
    old = window_ptr(q.capture) ? q.capture : nullptr;
    q.capture = nullptr;
    // Clears the global capture only if it belonged to this thread.
    if (g_capture == old) g_capture = nullptr;
  }
  if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  LayerLock lock;
  HWND c = current_queue().capture;
  return window_ptr(c) ? c : nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled;
  bool had_focus = false, had_capture = false;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return FALSE;
    was_disabled = w->style & WS_DISABLED;
    // No change returns at once, without WM_ENABLE. The result is always the previous disabled
    // state.
    if (bool(enable) == !was_disabled) return was_disabled;
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
      ThreadQueue& q = queue_of(w->thread);
      Window* f = window_ptr(q.focus);
      had_focus = f && (f == w || is_descendant(w, f));
      // Only the window's own capture is released, while focus is dropped from the whole subtree.
      had_capture = q.capture == hwnd;
    }
  }
  if (had_focus) SetFocus(nullptr);
  if (had_capture) ReleaseCapture();
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled;
}

// ---- Key state and cursor --------------------------------------------------------------

// As of the input message the calling thread took last, as on Windows.
SHORT GetKeyState(int vk) {
  const ThreadQueue& q = current_queue();
  LayerLock lock;
  BYTE k = key_state_of(q)[vk & 0xFF];
  // Example: a key that is down and toggled on gives 0x8001.
  return SHORT(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk) {
  LayerLock lock;
  // The global live state: only the down bit, never the toggle.
  return SHORT((g_keys[vk & 0xFF] & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(LPPOINT out) {
  if (!out) return FALSE;
  LayerLock lock;
  *out = g_cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  LayerLock lock;
  g_cursor = POINT{x, y};
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    LayerLock lock;
    old = g_current_cursor;
    g_current_cursor = cursor;
  }
  // The presenter hears only about actual changes.
  if (cursor != old) cursor_changed(cursor);
  return old;
}

HCURSOR GetCursor() {
  LayerLock lock;
  return g_current_cursor;
}

int ShowCursor(BOOL show) {
  LayerLock lock;
  g_cursor_count += show ? 1 : -1;
  return g_cursor_count;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  // Only the system's cursors: our code names no cursor resources.
  if (!IS_INTRESOURCE(name)) return nullptr;
  return standard_cursor(reinterpret_cast<uintptr_t>(name));
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
  ThreadQueue& q = current_queue();
  bool leave_now = false;
  {
    LayerLock lock;
    MouseTracking& t = q.tracking;
    if (tme->dwFlags & TME_QUERY) {
      // Query copies out the current tracking and changes nothing.
      tme->dwFlags = t.flags;
      tme->hwndTrack = t.hwnd;
      tme->dwHoverTime = t.hover_time;
      return TRUE;
    }
    if (!window_ptr(tme->hwndTrack)) return FALSE;
    if (tme->dwFlags & TME_CANCEL) {
      if (t.hwnd == tme->hwndTrack) {
        // Cancel clears only the named bits. Tracking resets once neither hover nor leave is left.
        t.flags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
        if (!(t.flags & (TME_HOVER | TME_LEAVE))) t = MouseTracking();
      }
      return TRUE;
    }
    // A window the pointer is not over gets its leave notice at once.
    Window* over = window_at(g_cursor, true);
    if (!over || over->handle != tme->hwndTrack) {
      // Tracking is not changed here; the leave is sent only if it was asked for.
      leave_now = tme->dwFlags & TME_LEAVE;
    } else {
      // Tracking a different window replaces the old tracking and sends no leave for it.
      if (t.hwnd != tme->hwndTrack) t = MouseTracking();
      t.hwnd = tme->hwndTrack;
      t.flags |= tme->dwFlags & (TME_HOVER | TME_LEAVE | TME_NONCLIENT);
      if (tme->dwFlags & TME_HOVER) {
        // HOVER_DEFAULT means 400 ms, and other times are raised to at least 1 ms.
        t.hover_time = tme->dwHoverTime == HOVER_DEFAULT ? 400 : std::max<DWORD>(tme->dwHoverTime, 1);
        t.hover_start = platform::monotonic_ms();
        t.hover_point = g_cursor;
      }
    }
  }
  if (leave_now)
    PostMessageA(tme->hwndTrack, (tme->dwFlags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }
BOOL MessageBeep(UINT) { return TRUE; }
