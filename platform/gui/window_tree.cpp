// The window tree: classes, creation and destruction, parents and owners,
// window data (longs, text, properties) and the geometry helpers.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/handle_table.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/presenter.h"
#include "platform/gui/window.h"

namespace platform::gui {

namespace {

// The table that maps HWNDs to windows. It is allocated once and never destroyed, so it outlives
// static destruction.
gdi::HandleTable<Window>& table() {
  static auto* t = new gdi::HandleTable<Window>();
  return *t;
}

std::vector<std::shared_ptr<WindowClass>>& classes() {
  static auto* c = new std::vector<std::shared_ptr<WindowClass>>();
  return *c;
}

// Class atoms count upward from here and are never reused. Unregistering a class does not return
// its atom.
ATOM g_next_class_atom = 0xC100;

// Compares case-insensitively for ASCII letters only, checking the lengths first.
bool same_text_nocase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A window being created is linked into the tree before its first message.
void link(Window* w, HWND insert_after) {
  auto& list = w->parent ? w->parent->children : top_levels();
  // Removing the window first means linking a window that is already listed does not duplicate it.
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  if (insert_after == HWND_BOTTOM) {
    list.push_back(w);
    return;
  }
  if (insert_after == HWND_TOP || insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
    auto at = list.begin();
    // Topmost windows stay above the others.
    if (!w->parent && !(w->ex_style & WS_EX_TOPMOST))
      while (at != list.end() && ((*at)->ex_style & WS_EX_TOPMOST)) ++at;
    list.insert(at, w);
    return;
  }
  // A handle that is not in the same list puts the window at the front, which is the top.
  Window* after = window_ptr(insert_after);
  auto it = std::find(list.begin(), list.end(), after);
  if (it == list.end()) list.insert(list.begin(), w);
  else list.insert(it + 1, w);
}

void unlink(Window* w) {
  auto& list = w->parent ? w->parent->children : top_levels();
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

}  // namespace

// The kernel thread id from gettid, which identifies windows' threads and queues throughout the
// layer.
DWORD current_thread_id() { return DWORD(syscall(SYS_gettid)); }
void set_last_error(DWORD code) { SetLastError(code); }

Window* window_ptr(HWND hwnd) { return table().peek(hwnd); }
std::shared_ptr<Window> window_shared(HWND hwnd) { return table().get(hwnd); }

std::vector<Window*>& top_levels() {
  static auto* list = new std::vector<Window*>();
  return *list;
}

// Created on the first call and covers the whole screen. It is put into the handle table so
// window_ptr finds it, but never into top_levels(). Its class is not in classes(), so find_class
// cannot return it.
Window* desktop() {
  static Window* d = [] {
    auto w = std::make_shared<Window>();
    w->style = WS_VISIBLE | WS_CLIPCHILDREN;
    w->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    w->client = RECT{0, 0, w->rect.right, w->rect.bottom};
    w->proc = DefWindowProcA;
    auto cls = std::make_shared<WindowClass>();
    cls->name = "#32769";
    w->cls = cls;
    Window* raw = w.get();
    raw->handle = reinterpret_cast<HWND>(table().add(std::move(w)));
    return raw;
  }();
  return d;
}

// An integer name is looked up by atom. A string is compared case-insensitively against each class
// name.
std::shared_ptr<WindowClass> find_class(LPCSTR name) {
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    ATOM atom = ATOM(reinterpret_cast<uintptr_t>(name));
    for (auto& c : classes())
      if (c->atom == atom) return c;
    return nullptr;
  }
  for (auto& c : classes())
    if (same_text_nocase(c->name, name)) return c;
  return nullptr;
}

Window* top_level_of(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// Follows the owner chain one handle at a time. It stops at an owner that is no longer a window,
// or after 64 steps.
bool owned_by(const Window* owner, const Window* w) {
  // Ownership has no cycles, but a bound keeps a corrupt chain from hanging.
  for (int depth = 0; w && w->owner && depth < 64; ++depth) {
    if (w->owner == owner->handle) return true;
    w = window_ptr(w->owner);
  }
  return false;
}

bool is_descendant(const Window* ancestor, const Window* w) {
  for (const Window* p = w ? w->parent : nullptr; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

// Every window up the chain must have WS_VISIBLE. Being minimized is checked only at the top
// level. A null window gives false.
bool really_visible(const Window* w) {
  for (const Window* p = w; p; p = p->parent) {
    if (!(p->style & WS_VISIBLE)) return false;
    if (!p->parent && p->minimized) return false;
  }
  return w != nullptr;
}

bool enabled_chain(const Window* w) {
  for (const Window* p = w; p; p = p->parent)
    if (p->style & WS_DISABLED) return false;
  return w != nullptr;
}

// Adds each ancestor's window origin plus its client offset. Example: a child with rect.left 5, in
// a top-level window at screen x 100 with client.left 4, has screen x 109.
POINT window_origin_on_screen(const Window* w) {
  POINT p{w->rect.left, w->rect.top};
  for (const Window* a = w->parent; a; a = a->parent) {
    p.x += a->rect.left + a->client.left;
    p.y += a->rect.top + a->client.top;
  }
  return p;
}

POINT client_origin_on_screen(const Window* w) {
  POINT p = window_origin_on_screen(w);
  return POINT{p.x + w->client.left, p.y + w->client.top};
}

// Subtracts the top-level window's screen origin. A top-level window's whole window therefore
// starts at (0,0).
POINT origin_in_surface(const Window* w, bool whole_window) {
  const Window* top = w;
  while (top->parent) top = top->parent;
  POINT a = window_origin_on_screen(w), t = window_origin_on_screen(top);
  POINT p{a.x - t.x, a.y - t.y};
  if (!whole_window) {
    p.x += w->client.left;
    p.y += w->client.top;
  }
  return p;
}

Region client_region(const Window* w) { return Region(0, 0, w->client_width(), w->client_height()); }

// The result is in surface coordinates. It starts from the window or client rectangle and is cut
// by the shape, by siblings above the window, by each ancestor's client area and by its own
// children.
Region visible_region(const Window* w, bool whole_window) {
  Region r;
  if (!really_visible(w)) return r;
  POINT o = origin_in_surface(w, whole_window);
  if (whole_window)
    r.set_rect(o.x, o.y, o.x + w->width(), o.y + w->height());
  else
    r.set_rect(o.x, o.y, o.x + w->client_width(), o.y + w->client_height());
  if (w->has_shape) {
    Region s = w->shape;
    POINT wo = origin_in_surface(w, true);
    s.offset(wo.x, wo.y);
    r.intersect(s);
  }
  // Clipped by every ancestor's client area, and by siblings above where a
  // window asks for it.
  for (const Window* c = w; c; c = c->parent) {
    const Window* p = c->parent;
    if (c->style & WS_CLIPSIBLINGS) {
      const auto& siblings = p ? p->children : top_levels();
      for (const Window* s : siblings) {
        // Siblings before `c` in the top-first list are above it, so the scan stops at `c` itself.
        if (s == c) break;
        // Top-level siblings never subtract, since each top-level window draws into its own
        // surface.
        if (!(s->style & WS_VISIBLE) || !p) continue;
        POINT so = origin_in_surface(s, true);
        r.subtract_rect(so.x, so.y, so.x + s->width(), so.y + s->height());
      }
    }
    if (p) {
      POINT po = origin_in_surface(p, false);
      r.intersect_rect(po.x, po.y, po.x + p->client_width(), po.y + p->client_height());
    }
  }
  // Only the window's own children are cut out. Their descendants lie inside them anyway.
  if (w->style & WS_CLIPCHILDREN) {
    for (const Window* ch : w->children) {
      if (!(ch->style & WS_VISIBLE)) continue;
      POINT co = origin_in_surface(ch, true);
      r.subtract_rect(co.x, co.y, co.x + ch->width(), co.y + ch->height());
    }
  }
  return r;
}

void ensure_surface(Window* top) {
  // The surface is at least 1x1. Example: resizing from 200x100 to 150x120 copies the top-left
  // 150x100 block, 4 bytes per pixel, row by row, and then marks the whole window damaged.
  int w = std::max(1, top->width()), h = std::max(1, top->height());
  if (top->surface && top->surface->width() == w && top->surface->height() == h) return;
  auto s = gdi::Surface::create(w, h);
  if (top->surface) {
    // Keep what was drawn where it still fits; the rest gets painted.
    const gdi::Surface& old = *top->surface;
    int cw = std::min(w, old.width()), ch = std::min(h, old.height());
    for (int y = 0; y < ch; ++y) std::memcpy(s->row(y), old.row(y), size_t(cw) * 4);
  }
  top->surface = std::move(s);
  damage_whole(top);
}

// Walks the tree in preorder over reversed lists. The thread filter applies to each window on its
// own, so matching descendants of another thread's window are still listed.
std::vector<HWND> windows_in_paint_order(DWORD thread) {
  std::vector<HWND> out;
  std::function<void(Window*)> walk = [&](Window* w) {
    if (!thread || w->thread == thread) out.push_back(w->handle);
    // Bottom of the Z order first, so that upper siblings paint last.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) walk(*it);
  };
  auto& tops = top_levels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) walk(*it);
  return out;
}

void geometry_changed() { gdi::invalidate_window_targets(); }

// ---- Creation ------------------------------------------------------------------

namespace {

// Copies the WNDCLASSEXA fields into a new class with the next atom. The menu name is not kept.
void add_class(const WNDCLASSEXA& wc, ATOM* out) {
  auto c = std::make_shared<WindowClass>();
  c->name = wc.lpszClassName;
  c->atom = g_next_class_atom++;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->class_extra = wc.cbClsExtra;
  c->window_extra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->small_icon = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  classes().push_back(c);
  *out = c->atom;
}

// Destroys one window's subtree: WM_DESTROY top-down, WM_NCDESTROY bottom-up.
void send_destroy(HWND hwnd) {
  call_window(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    LayerLock lock;
    if (Window* w = window_ptr(hwnd))
      for (Window* c : w->children) children.push_back(c->handle);
  }
  for (HWND c : children) {
    {
      LayerLock lock;
      Window* cw = window_ptr(c);
      if (!cw) continue;
      cw->destroying = true;
    }
    send_destroy(c);
  }
}

void free_window(HWND hwnd);

// Children get WM_NCDESTROY and are freed before their parent, so the tree is taken apart
// bottom-up.
void send_nc_destroy(HWND hwnd) {
  std::vector<HWND> children;
  {
    LayerLock lock;
    if (Window* w = window_ptr(hwnd))
      for (Window* c : w->children) children.push_back(c->handle);
  }
  for (HWND c : children) send_nc_destroy(c);
  call_window(hwnd, WM_NCDESTROY, 0, 0);
  free_window(hwnd);
}

// Clears every queue field that names the window. The caller holds the layer lock for these
// fields, while the timer list also needs the queue's own mutex.
void forget_in_queue(ThreadQueue& q, HWND hwnd) {
  if (q.focus == hwnd) q.focus = nullptr;
  if (q.active == hwnd) q.active = nullptr;
  if (q.capture == hwnd) q.capture = nullptr;
  if (q.tracking.hwnd == hwnd) q.tracking = MouseTracking();
  if (q.last_mouse_window == hwnd) q.last_mouse_window = nullptr;
  if (q.last_down_window == hwnd) q.last_down_window = nullptr;
  std::lock_guard<std::mutex> guard(q.lock);
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(),
                                [&](const Timer& t) { return t.hwnd == hwnd; }),
                 q.timers.end());
}

void free_window(HWND hwnd) {
  bool top = false;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return;
    top = w->is_top_level();
    forget_in_queue(queue_of(w->thread), hwnd);
    for (Window* c : w->children) c->parent = nullptr;  // already freed bottom-up
    unlink(w);
    // A popup that goes away stops being any top-level window's last active popup.
    for (Window* t : top_levels())
      if (t->last_active_popup == hwnd) t->last_active_popup = nullptr;
    table().remove(hwnd);
    geometry_changed();
  }
  // The presenter is told after the lock is released.
  if (top) presenter().window_destroyed(hwnd);
}

}  // namespace

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

DWORD GetCurrentThreadId() { return current_thread_id(); }
DWORD GetCurrentProcessId() { return DWORD(getpid()); }

// Rejects class names given as atoms. A name that is already registered fails with
// ERROR_CLASS_ALREADY_EXISTS, whatever its case.
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  LayerLock lock;
  if (find_class(wc->lpszClassName)) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  ATOM atom = 0;
  add_class(*wc, &atom);
  return atom;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  // The conversion leaves the small icon null.
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                 wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName,
                 wc->lpszClassName, nullptr};
  return RegisterClassExA(&ex);
}

// The instance is not used in the lookup. Windows of the class hold their own shared_ptr to it, so
// they keep their class data after it is removed from the list.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  LayerLock lock;
  auto c = find_class(name);
  if (!c) return FALSE;
  auto& list = classes();
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR name, WNDCLASSEXA* out) {
  LayerLock lock;
  auto c = find_class(name);
  if (!c || !out) return FALSE;
  *out = WNDCLASSEXA{sizeof(WNDCLASSEXA), c->style, c->proc, c->class_extra, c->window_extra,
                     c->instance, c->icon, c->cursor, c->background, nullptr, name, c->small_icon};
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* out) {
  WNDCLASSEXA ex;
  if (!out || !GetClassInfoExA(instance, name, &ex)) return FALSE;
  *out = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance,
                   ex.hIcon, ex.hCursor, ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

// Truncates the name to size-1 characters, always adds a terminating NUL and returns the number of
// characters copied.
int GetClassNameA(HWND hwnd, LPSTR out, int size) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || !out || size <= 0) return 0;
  int n = std::min(int(w->cls->name.size()), size - 1);
  std::memcpy(out, w->cls->name.data(), size_t(n));
  out[n] = 0;
  return n;
}

// Builds the window and links it into the tree under the lock. Then, with the lock released, it
// runs the CBT hook and sends WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
// WM_MOVE and WM_PARENTNOTIFY. It tells the presenter and finally calls ShowWindow. Every step
// after a message checks that the window still exists.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int w, int h, HWND parent_handle, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  HWND hwnd = nullptr;
  CREATESTRUCTA cs{};
  bool top_level = false;
  {
    LayerLock lock;
    // Makes sure the desktop exists before its handle is compared against the parent.
    desktop();
    auto cls = find_class(class_name);
    if (!cls) {
      SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
      return nullptr;
    }
    Window* parent = nullptr;
    HWND owner = nullptr;
    // HWND_DESKTOP and the desktop's handle both mean a top-level window. A window without
    // WS_CHILD that is given a parent becomes owned by that parent's top-level window instead.
    if (parent_handle && parent_handle != HWND_DESKTOP && parent_handle != desktop()->handle) {
      Window* p = window_ptr(parent_handle);
      if (!p) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return nullptr;
      }
      if (style & WS_CHILD) parent = p;
      else owner = top_level_of(p)->handle;
    } else if (style & WS_CHILD) {
      SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
      return nullptr;
    }
    // Overlapped windows, with neither WS_CHILD nor WS_POPUP, always get a caption and
    // WS_CLIPSIBLINGS.
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CLIPSIBLINGS | WS_CAPTION;
    // CW_USEDEFAULT for x sets both x and y to 32. CW_USEDEFAULT for the width gives 640x480,
    // whatever h was.
    if (x == CW_USEDEFAULT) x = y = 32;
    if (w == CW_USEDEFAULT) {
      w = 640;
      h = 480;
    }
    auto win = std::make_shared<Window>();
    Window* raw = win.get();
    raw->cls = cls;
    // The window starts hidden. A WS_VISIBLE in the create style is applied by ShowWindow at the
    // end.
    raw->style = style & ~WS_VISIBLE;
    raw->ex_style = ex_style;
    // The low style bits belong to the class: only a dialog reads DS_MODALFRAME.
    if ((style & DS_MODALFRAME) && cls->name == "#32770") raw->ex_style |= WS_EX_DLGMODALFRAME;
    raw->rect = RECT{x, y, x + std::max(0, w), y + std::max(0, h)};
    raw->client = RECT{0, 0, raw->width(), raw->height()};
    raw->parent = parent;
    raw->owner = owner;
    raw->proc = cls->proc;
    raw->instance = instance;
    // Only children take the menu argument as their control id.
    raw->id = parent ? LONG_PTR(reinterpret_cast<uintptr_t>(menu)) : 0;
    // Rounds up to 8-byte slots, so 12 bytes of cbWndExtra give 2 slots. The long calls address
    // them by byte offsets that are multiples of 8.
    raw->extra.assign(size_t(std::max(0, cls->window_extra) + 7) / 8, 0);
    raw->thread = current_thread_id();
    // Both default scroll bars start with a range of 0 to 100 and position 0.
    for (SCROLLINFO& si : raw->scroll) si = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
    hwnd = reinterpret_cast<HWND>(table().add(std::move(win)));
    raw->handle = hwnd;
    // A new child goes to the bottom of its siblings. A new top-level window goes to the top of
    // the non-topmost windows.
    link(raw, parent ? HWND_BOTTOM : HWND_TOP);
    top_level = !parent;
    if (top_level) ensure_surface(raw);
    queue_of(raw->thread);
    // hwndParent is the parent for a child and the owner for a top-level window.
    cs = CREATESTRUCTA{param, instance, menu, parent ? parent->handle : owner, h, w, y, x,
                       LONG(style), title, class_name, ex_style};
  }
  // A refused WM_NCCREATE ends with WM_NCDESTROY alone; a refused WM_CREATE
  // destroys the window the ordinary way.
  auto fail = [&](bool created) -> HWND {
    {
      LayerLock lock;
      // The window is marked destroying before any destroy message reaches it.
      if (Window* wp = window_ptr(hwnd)) wp->destroying = true;
    }
    if (created) send_destroy(hwnd);
    send_nc_destroy(hwnd);
    return nullptr;
  };
  // When the CBT hook refuses, the window has received no messages. It is taken out of the tree
  // and the table directly, without any destroy message.
  if (!cbt_allows_create(hwnd, &cs, HWND_TOP)) {
    LayerLock lock;
    if (Window* wp = window_ptr(hwnd)) {
      unlink(wp);
      table().remove(hwnd);
    }
    return nullptr;
  }
  // Only sizable top-level windows are asked for their limits. The size is clamped between the
  // minimum and maximum track sizes, and the default maximum is the screen plus 8.
  if (top_level && (style & WS_THICKFRAME)) {
    MINMAXINFO mmi{};
    mmi.ptMaxSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{mmi.ptMaxSize.x + 8, mmi.ptMaxSize.y + 8};
    call_window(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    LayerLock lock;
    if (Window* wp = window_ptr(hwnd)) {
      wp->rect.right = wp->rect.left + std::clamp<LONG>(wp->width(), mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
      wp->rect.bottom = wp->rect.top + std::clamp<LONG>(wp->height(), mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
      ensure_surface(wp);
    }
  }
  if (!call_window(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail(false);
  // The client rectangle is computed between WM_NCCREATE and WM_CREATE, so WM_CREATE sees the
  // final client area.
  recalc_client_rect(hwnd, false);
  if (call_window(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) return fail(true);
  // A WM_CREATE handler may have destroyed the window.
  if (!IsWindow(hwnd)) return nullptr;
  RECT client;
  POINT client_pos;
  {
    LayerLock lock;
    Window* wp = window_ptr(hwnd);
    client = wp->client;
    client_pos = POINT{wp->rect.left + wp->client.left, wp->rect.top + wp->client.top};
    // WS_MAXIMIZE in the create style marks the window maximized without resizing it.
    if (wp->style & WS_MAXIMIZE) wp->maximized = true;
  }
  call_window(hwnd, WM_SIZE, SIZE_RESTORED,
              MAKELPARAM(DWORD(client.right - client.left), DWORD(client.bottom - client.top)));
  // WM_MOVE carries the client origin in parent coordinates, or in screen coordinates for a
  // top-level window.
  call_window(hwnd, WM_MOVE, 0, MAKELPARAM(DWORD(client_pos.x), DWORD(client_pos.y)));
  // Notifies up the parent chain. It stops after an ancestor with WS_EX_NOPARENTNOTIFY, or at the
  // first ancestor that is not a child.
  if ((style & WS_CHILD) && !(ex_style & WS_EX_NOPARENTNOTIFY)) {
    HWND p = GetParent(hwnd);
    LONG_PTR id = GetWindowLongPtrA(hwnd, GWL_ID);
    while (p) {
      call_window(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, DWORD(id)), reinterpret_cast<LPARAM>(hwnd));
      if (GetWindowLongA(p, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY) break;
      if (!(GetWindowLongA(p, GWL_STYLE) & WS_CHILD)) break;
      p = GetParent(p);
    }
  }
  if (!IsWindow(hwnd)) return nullptr;
  if (top_level) presenter().window_created(hwnd);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// Only the window's own thread may destroy it. A second call during destruction returns TRUE at
// once.
BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  bool child = false;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w || w == desktop()) return FALSE;
    if (w->thread != current_thread_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    child = !w->is_top_level();
    // Only top-level windows own windows. Each owned window destroys its own owned windows through
    // the recursive call.
    if (!child)
      for (Window* t : top_levels())
        if (t->owner == hwnd) owned.push_back(t->handle);
  }
  // Only the direct parent is told about the destruction.
  if (child && !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY)) {
    HWND p = GetParent(hwnd);
    call_window(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, DWORD(GetWindowLongPtrA(hwnd, GWL_ID))),
                reinterpret_cast<LPARAM>(hwnd));
  }
  // Owned windows go first; the window hides without a fuss before it goes.
  for (HWND o : owned) DestroyWindow(o);
  // A window with WS_VISIBLE is hidden first, so its area is repainted and activation moves away
  // before the destroy messages.
  if (IsWindowVisible(hwnd) || (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE))
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (w) {
      ThreadQueue& q = queue_of(w->thread);
      // Capture and focus are cleared when they lie anywhere in the subtree being destroyed.
      if (q.capture && (q.capture == hwnd || is_descendant(w, window_ptr(q.capture)))) q.capture = nullptr;
      if (q.focus && (q.focus == hwnd || is_descendant(w, window_ptr(q.focus)))) q.focus = nullptr;
    }
  }
  send_destroy(hwnd);
  send_nc_destroy(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  LayerLock lock;
  return window_ptr(hwnd) != nullptr;
}

// Checks only WS_VISIBLE up the chain. A minimized window still counts as visible, unlike with
// really_visible.
BOOL IsWindowVisible(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return FALSE;
  for (Window* p = w; p; p = p->parent)
    if (!(p->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

// Looks only at the window's own flag, unlike enabled_chain, which checks its ancestors too.
BOOL IsWindowEnabled(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  return w && w->minimized;
}

BOOL IsZoomed(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  return w && w->maximized;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  LayerLock lock;
  Window* p = window_ptr(parent);
  Window* w = window_ptr(hwnd);
  // The window must also have WS_CHILD, not just lie below the parent.
  return p && w && is_descendant(p, w) && (w->style & WS_CHILD);
}

HWND GetParent(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return nullptr;
  // A child returns its parent and a popup returns its owner. An overlapped window returns null.
  if (w->style & WS_CHILD) return w->parent ? w->parent->handle : nullptr;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || w == desktop()) return nullptr;
  switch (flags) {
    // A top-level window's parent is the desktop.
    case GA_PARENT: return w->parent ? w->parent->handle : desktop()->handle;
    case GA_ROOT: return top_level_of(w)->handle;
    case GA_ROOTOWNER: {
      Window* t = top_level_of(w);
      while (t->owner && window_ptr(t->owner)) t = top_level_of(window_ptr(t->owner));
      return t->handle;
    }
    default: return nullptr;
  }
}

// Rejects making a window its own ancestor. Null or the desktop makes the window top-level, with
// no owner and a surface of its own. Becoming a child drops the surface. Returns the old parent,
// or the desktop for a top-level window.
HWND SetParent(HWND hwnd, HWND parent_handle) {
  HWND old = nullptr;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return nullptr;
    Window* p = parent_handle ? window_ptr(parent_handle) : nullptr;
    if (parent_handle && !p) return nullptr;
    if (p == desktop()) p = nullptr;
    if (p && (p == w || is_descendant(w, p))) return nullptr;
    old = w->parent ? w->parent->handle : desktop()->handle;
    bool was_visible = really_visible(w);
    if (was_visible && w->parent) invalidate_parent_area(w, w->rect);
    // The window keeps its position relative to the old parent's client area
    // in the new one, as Windows does.
    unlink(w);
    w->parent = p;
    link(w, HWND_TOP);
    if (!p) {
      w->owner = nullptr;
      ensure_surface(w);
    } else {
      w->surface.reset();
    }
    if (really_visible(w)) invalidate_window(w, nullptr, true, true, true);
    geometry_changed();
  }
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return nullptr;
  const auto& siblings = w->parent ? w->parent->children : top_levels();
  auto it = std::find(siblings.begin(), siblings.end(), w);
  switch (cmd) {
    // Sibling lists are top first, so GW_HWNDNEXT goes down the Z order.
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front()->handle;
    case GW_OWNER: return w->is_top_level() ? w->owner : nullptr;
    case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front()->handle;
    case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back()->handle;
    case GW_HWNDNEXT: return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV: return (it == siblings.begin() || it == siblings.end()) ? nullptr : (*(it - 1))->handle;
    // Returns the topmost visible, enabled top-level window owned directly by `hwnd`.
    case GW_ENABLEDPOPUP:
      for (Window* t : top_levels())
        if (t->owner == hwnd && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) return t->handle;
      return nullptr;
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  // A null handle gives the topmost top-level window.
  if (!hwnd) {
    LayerLock lock;
    return top_levels().empty() ? nullptr : top_levels().front()->handle;
  }
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetDesktopWindow() {
  LayerLock lock;
  return desktop()->handle;
}

HWND GetLastActivePopup(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return nullptr;
  Window* p = window_ptr(w->last_active_popup);
  // The stored popup counts only while it is still visible, enabled and owned. Otherwise the
  // window itself is returned.
  if (p && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED) && owned_by(w, p)) return p->handle;
  return hwnd;
}

// Takes a preorder snapshot under the lock and calls back with the lock released. Handles
// destroyed in the meantime are skipped. Once started it returns TRUE, even when the callback
// stops it.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    LayerLock lock;
    Window* p = parent ? window_ptr(parent) : desktop();
    if (!p) return FALSE;
    std::function<void(Window*)> walk = [&](Window* w) {
      for (Window* c : w->children) {
        list.push_back(c->handle);
        walk(c);
      }
    };
    if (p == desktop()) {
      for (Window* t : top_levels()) {
        list.push_back(t->handle);
        walk(t);
      }
    } else {
      walk(p);
    }
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, param)) break;
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    LayerLock lock;
    for (Window* t : top_levels()) list.push_back(t->handle);
  }
  // Unlike EnumChildWindows, this returns FALSE when the callback stops the walk.
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
  LayerLock lock;
  for (Window* t : top_levels()) {
    // A null class or title matches any window. The title compares case-sensitively, and the
    // topmost match wins.
    if (class_name && !same_text_nocase(t->cls->name, class_name)) continue;
    if (title && t->text != title) continue;
    return t->handle;
  }
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return 0;
  if (process_id) *process_id = DWORD(getpid());
  return w->thread;
}

// ---- Window longs ------------------------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) {
    SetLastError(1400);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : w->owner);
    case GWL_ID: return w->id;
    // The style is passed through int32_t, so high bits sign-extend into LONG_PTR.
    case GWL_STYLE: return LONG_PTR(int32_t(w->style));
    case GWL_EXSTYLE: return LONG_PTR(int32_t(w->ex_style));
    case GWL_USERDATA: return w->user_data;
    default:
      // The index is a byte offset into the extra slots. Index 8 reads slot 1, and an offset that
      // is not a multiple of 8 fails with ERROR_INVALID_INDEX.
      if (index >= 0 && index % 8 == 0 && size_t(index / 8) < w->extra.size()) return w->extra[size_t(index / 8)];
      SetLastError(1413);  // ERROR_INVALID_INDEX
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  DWORD old_style = 0, new_style = 0;
  bool style_change = false;
  LONG_PTR old = 0;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) {
      SetLastError(1400);
      return 0;
    }
    switch (index) {
      case GWL_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
      case GWL_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
      case GWL_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        // The owner changes only for top-level windows, but the old owner is returned either way.
        if (w->is_top_level()) w->owner = reinterpret_cast<HWND>(value);
        return old;
      case GWL_ID:
        old = w->id;
        w->id = value;
        return old;
      case GWL_USERDATA:
        old = w->user_data;
        w->user_data = value;
        return old;
      case GWL_STYLE:
      case GWL_EXSTYLE:
        old_style = index == GWL_STYLE ? w->style : w->ex_style;
        new_style = DWORD(value);
        style_change = true;
        break;
      default:
        if (index >= 0 && index % 8 == 0 && size_t(index / 8) < w->extra.size()) {
          old = w->extra[size_t(index / 8)];
          w->extra[size_t(index / 8)] = value;
          return old;
        }
        SetLastError(1413);
        return 0;
    }
  }
  if (style_change) {
    STYLESTRUCT ss{old_style, new_style};
    // The handler may rewrite ss.styleNew. What it leaves there is what gets stored.
    call_window(hwnd, WM_STYLECHANGING, WPARAM(index), reinterpret_cast<LPARAM>(&ss));
    {
      LayerLock lock;
      Window* w = window_ptr(hwnd);
      // If the window went away during WM_STYLECHANGING, the old value is still returned.
      if (!w) return LONG_PTR(int32_t(old_style));
      if (index == GWL_STYLE) {
        // Visibility is changed by ShowWindow, not by writing the style... but
        // a caller that writes WS_VISIBLE gets what it wrote, as on Windows.
        bool was_visible = w->style & WS_VISIBLE;
        w->style = ss.styleNew;
        if (was_visible != bool(w->style & WS_VISIBLE)) geometry_changed();
      } else {
        w->ex_style = ss.styleNew;
      }
    }
    call_window(hwnd, WM_STYLECHANGED, WPARAM(index), reinterpret_cast<LPARAM>(&ss));
    return LONG_PTR(int32_t(old_style));
  }
  return old;
}

LONG GetWindowLongA(HWND hwnd, int index) { return LONG(GetWindowLongPtrA(hwnd, index)); }
// Style values are zero-extended so their high bits stay bits. Every other index sign-extends the
// LONG.
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  // Procedures and user data are pointers on this system: callers that pass
  // them through the 32-bit call still get them whole when they fit.
  return LONG(SetWindowLongPtrA(hwnd, index, index == GWL_STYLE || index == GWL_EXSTYLE
                                                 ? LONG_PTR(uint32_t(value))
                                                 : LONG_PTR(value)));
}

// ---- Text and properties -------------------------------------------------------

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  // Null text is sent as an empty string. The window procedure's WM_SETTEXT handling stores it.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowTextA(HWND hwnd, LPSTR out, int size) {
  if (!out || size <= 0) return 0;
  // The buffer is cleared first, so a caller naming a dead window still gets an empty string.
  out[0] = 0;
  if (!IsWindow(hwnd)) return 0;
  return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(out)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace {

// An entry with no references is a free slot that can be reused.
struct AtomEntry {
  std::string name;
  int refs = 0;
};

std::vector<AtomEntry>& atoms() {
  static auto* a = new std::vector<AtomEntry>();
  return *a;
}

// An atom's value is kFirstAtom plus its index in atoms().
constexpr ATOM kFirstAtom = 0xC000;

// A property key: the atom's name for integer atoms, else the string, folded
// to lower case (atom names match without regard to case).
std::string prop_key(LPCSTR name) {
  std::string key;
  if (IS_INTRESOURCE(name)) {
    ATOM a = ATOM(reinterpret_cast<uintptr_t>(name));
    // A live atom is replaced by its name, so a property set by atom and looked up by string meet
    // on one key. An unknown atom becomes "#" followed by its number.
    if (a >= kFirstAtom && size_t(a - kFirstAtom) < atoms().size() && atoms()[a - kFirstAtom].refs > 0)
      key = atoms()[a - kFirstAtom].name;
    else
      key = std::string("#").append(std::to_string(a));
  } else {
    key = name;
  }
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

}  // namespace

// Integer atoms come back unchanged. An existing name gains a reference. Otherwise the first free
// slot is reused, and the table is capped at 0x3FFF entries.
ATOM GlobalAddAtomA(LPCSTR name) {
  if (!name) return 0;
  if (IS_INTRESOURCE(name)) return ATOM(reinterpret_cast<uintptr_t>(name));
  LayerLock lock;
  auto& list = atoms();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].refs > 0 && same_text_nocase(list[i].name, name)) {
      ++list[i].refs;
      return ATOM(kFirstAtom + i);
    }
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].refs == 0) {
      list[i] = AtomEntry{name, 1};
      return ATOM(kFirstAtom + i);
    }
  if (list.size() >= 0x3FFF) return 0;
  list.push_back(AtomEntry{name, 1});
  return ATOM(kFirstAtom + list.size() - 1);
}

ATOM GlobalFindAtomA(LPCSTR name) {
  if (!name) return 0;
  LayerLock lock;
  auto& list = atoms();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].refs > 0 && same_text_nocase(list[i].name, name)) return ATOM(kFirstAtom + i);
  return 0;
}

// Drops one reference. A slot at zero references becomes free, and the call returns 0 in every
// case.
ATOM GlobalDeleteAtom(ATOM atom) {
  LayerLock lock;
  auto& list = atoms();
  if (atom < kFirstAtom) return 0;
  size_t i = atom - kFirstAtom;
  if (i < list.size() && list[i].refs > 0) --list[i].refs;
  return 0;
}

// Setting a property that already exists replaces its value.
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || !name) return FALSE;
  std::string key = prop_key(name);
  for (auto& p : w->props)
    if (p.first == key) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(key, data);
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || !name) return nullptr;
  std::string key = prop_key(name);
  for (auto& p : w->props)
    if (p.first == key) return p.second;
  return nullptr;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || !name) return nullptr;
  std::string key = prop_key(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == key) {
      HANDLE h = it->second;
      w->props.erase(it);
      return h;
    }
  return nullptr;
}

// Calls the procedure directly, without the WH_CALLWNDPROC hooks that call_window runs.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(hwnd, msg, wp, lp) : 0;
}
