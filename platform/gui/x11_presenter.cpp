#include "platform/gui/x11_presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/text_codec.h"
#include "platform/gui/message_loop.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gui/compose.h"
#include "platform/gui/presenter.h"
#include "platform/gui/standard_cursors.h"
#include "platform/gui/system_settings.h"
#include "platform/gui/tray_icon.h"
#include "platform/gui/window.h"
#include "platform/gui/x11_clipboard.h"
#include "platform/gui/x11_input.h"
#include "platform/gui/x11_window_manager.h"

namespace platform::gui {

namespace {

constexpr int kWheelNotch = 120;

// Xlib's default error handler ends the process; a window that went away
// between our look-up and the request must not take the program with it.
std::atomic<int> g_last_x_error{0};
int note_x_error(Display*, XErrorEvent* e) {
  g_last_x_error = e->error_code;
  return 0;
}

// The server went away (a logout, a killed X server): Xlib's default would
// end the process on the spot, from whichever thread noticed, with the
// recordings unfinished. Instead the program is told once, ends as at the
// end of a session, and no X call is made on the dead connection again.
std::atomic<bool> g_display_lost{false};
int note_display_lost(Display*) {
  if (!g_display_lost.exchange(true)) {
    std::fprintf(stderr, "Tarnwick: the X display went away; ending.\n");
    platform::quit_window_threads(0);
  }
  return 0;
}
void stay_after_display_loss(Display*, void*) {}

// Counters behind presenter_statistics(); the X thread adds, anyone reads.
std::atomic<uint64_t> g_composed_pixels{0}, g_uploaded_pixels{0}, g_uploads{0};
// Compose and upload whole windows on every change, as before damage was
// tracked; for measuring what tracking saves.
std::atomic<bool> g_whole_windows{false};

// Windows with see-through parts: with a compositor they get an ARGB visual
// and the desktop shows through; without one an X shape cuts them to what
// is not see-through.
bool is_layered(const Window* w) { return (w->ex_style & WS_EX_LAYERED) || w->has_shape; }

// Parts neither opaque nor see-through (a soft rim, a constant alpha): with
// no compositor we blend them over what lies below ourselves.
bool is_translucent(const Window* w) {
  if (w->layered_image)
    return ((w->layered_ulw_flags & ULW_ALPHA) && (w->layered_blend.AlphaFormat & AC_SRC_ALPHA) &&
            !(w->layered_ulw_flags & ULW_OPAQUE)) ||
           ((w->layered_ulw_flags & ULW_ALPHA) && w->layered_blend.SourceConstantAlpha != 255);
  return w->layered_attrs && (w->ex_style & WS_EX_LAYERED) && (w->layered_flags & LWA_ALPHA) &&
         w->layered_alpha != 255;
}

// Menus, tooltips and drop-down lists are placed by us, not by a window
// manager, and never take a taskbar entry.
bool is_override_redirect(const Window* w) {
  const std::string& c = w->cls ? w->cls->name : std::string();
  if (c == "#32768" || c == "ComboLBox" || c.find("tooltips") != std::string::npos) return true;
  return (w->style & WS_POPUP) && !(w->style & WS_CAPTION) && (w->ex_style & WS_EX_TOOLWINDOW) &&
         (w->ex_style & WS_EX_TOPMOST);
}

struct Snapshot {
  bool exists = false;
  RECT rect{};
  bool visible = false;
  bool iconic = false;  // shown but minimized: the taskbar keeps it
  bool layered = false;
  bool override_redirect = false;
  bool resizable = false;
  bool app_window = false;
  bool dialog = false;  // a window manager's dialog: owned, with a frame of ours
  bool modal = false;   // a dialog whose owner a modal loop keeps disabled
  HWND owner = nullptr;
  std::string title;  // "ANSI"
};

Snapshot snapshot_of(HWND h) {
  LayerLock lock;
  Snapshot s;
  Window* w = window_ptr(h);
  if (!w || !w->is_top_level()) return s;
  s.exists = true;
  s.rect = w->rect;
  s.visible = (w->style & WS_VISIBLE) && !w->minimized;
  s.iconic = (w->style & WS_VISIBLE) && w->minimized;
  s.layered = is_layered(w);
  s.override_redirect = is_override_redirect(w);
  s.resizable = w->style & WS_THICKFRAME;
  s.app_window = w->ex_style & WS_EX_APPWINDOW;
  s.owner = w->owner;
  s.dialog = w->owner && !s.layered;
  const Window* owner = window_ptr(w->owner);
  s.modal = s.dialog && owner && (owner->style & WS_DISABLED);
  s.title = w->text;
  return s;
}

// Rows of a composed area as runs of pixels that are not see-through
// (alpha > 0; colour-keyed pixels are already 0), for an X shape.
void append_opaque_runs(const gdi::Surface& s, const RECT& r, std::vector<pixman_box32_t>* out) {
  for (int y = r.top; y < r.bottom; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(s.row(y));
    int x = r.left;
    while (x < r.right) {
      while (x < r.right && !(row[x] >> 24)) ++x;
      int start = x;
      while (x < r.right && (row[x] >> 24)) ++x;
      if (x > start) out->push_back(pixman_box32_t{start, y, x, y + 1});
    }
  }
}

std::vector<XRectangle> x_rectangles(const gdi::Region& r) {
  std::vector<XRectangle> out;
  for (const RECT& b : r.rects())
    out.push_back(XRectangle{short(b.left), short(b.top), (unsigned short)(b.right - b.left),
                             (unsigned short)(b.bottom - b.top)});
  return out;
}

// Blends the translucent pixels of `area` (window coordinates) of `w` over
// what lies below it: our own windows under it and the desktop colour.
// Layer lock held.
void blend_over_backdrop(const Window* w, const RECT& area, gdi::Surface& composed) {
  int aw = area.right - area.left, ah = area.bottom - area.top;
  if (aw <= 0 || ah <= 0) return;
  auto back = gdi::Surface::create(aw, ah);
  auto scratch = gdi::Surface::create(aw, ah);
  pixman_color_t desktop_colour =
      gdi::pixman_color_from_pixel(gdi::pixel_from_colorref(GetSysColor(COLOR_BACKGROUND)));
  pixman_box32_t all{0, 0, aw, ah};
  pixman_image_fill_boxes(PIXMAN_OP_SRC, back->image(), &desktop_colour, 1, &all);
  auto& tops = top_levels();
  auto self = std::find(tops.begin(), tops.end(), w);
  if (self == tops.end()) return;
  POINT me = window_origin_on_screen(w);
  for (auto it = tops.rbegin(); it != std::make_reverse_iterator(self); ++it) {  // bottom up to w
    const Window* t = *it;
    if (t == w || t == desktop() || !(t->style & WS_VISIBLE) || t->minimized) continue;
    POINT o = window_origin_on_screen(t);
    RECT in_t{area.left + me.x - o.x, area.top + me.y - o.y, area.right + me.x - o.x, area.bottom + me.y - o.y};
    if (in_t.right <= 0 || in_t.bottom <= 0 || in_t.left >= t->width() || in_t.top >= t->height()) continue;
    pixman_image_fill_boxes(PIXMAN_OP_CLEAR, scratch->image(), &desktop_colour, 1, &all);
    compose_window_area(t, in_t, *scratch, -in_t.left, -in_t.top);
    pixman_image_composite32(PIXMAN_OP_OVER, scratch->image(), nullptr, back->image(), 0, 0, 0, 0, 0, 0, aw, ah);
  }
  pixman_image_composite32(PIXMAN_OP_OVER, composed.image(), nullptr, back->image(), area.left, area.top, 0, 0, 0,
                           0, aw, ah);
  pixman_image_composite32(PIXMAN_OP_SRC, back->image(), nullptr, composed.image(), 0, 0, 0, 0, area.left,
                           area.top, aw, ah);
}

// An image the size of a window, in shared memory when the server is local.
struct Frame {
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;

  void release(Display* dpy) {
    if (!image) return;
    if (shared) {
      XShmDetach(dpy, &shm);
      XSync(dpy, False);
      image->data = nullptr;
      XDestroyImage(image);
      shmdt(shm.shmaddr);
    } else {
      XDestroyImage(image);  // frees the malloc'd pixels too
    }
    image = nullptr;
    shared = false;
  }
};

// How an X window shows see-through pixels.
enum class Look {
  kOpaque,  // it has none: the default visual
  kArgb,    // a compositor blends its 32-bit premultiplied pixels
  kShaped,  // no compositor: an X shape cuts them away
};

struct XWin {
  ::Window id = 0;
  Snapshot state;
  Look look = Look::kOpaque;
  Colormap colormap = 0;  // ARGB windows only
  GC gc = nullptr;
  bool mapped = false;
  bool map_pending = false;  // shown by the layer; mapped once its pixels and shape are ready
  bool skips_taskbar = false;
  bool modal = false;  // _NET_WM_STATE_MODAL given
  // The window as last composed, kept between changes so that only what
  // changed is composed again; the frame is its copy for the server.
  std::shared_ptr<gdi::Surface> composed;
  bool recompose = true;     // all of it, at the next draw
  bool translucent = false;  // shaped, with pixels blended over its backdrop
  bool over_windows = false; // ... and windows of ours were part of that backdrop
  gdi::Region exposed;       // asked for again by the server
  gdi::Region outline;       // the X shape set last (shaped windows)
  bool outline_set = false;
  Frame frame;
  XIC ic = nullptr;
  std::map<HWND, ::Window> natives;
  // Window-manager side: the owner it is transient for, whether a window
  // manager took it into a frame, and the places asked of the server that
  // it has not answered yet (a drag asks many before the first answer).
  ::Window transient_for = 0;
  bool transient_set = false;
  // Placed over everything by us, past the window manager: one that knows
  // no way to be asked for a window without its title bar (twm and its
  // kind) would otherwise give it a second one.
  bool self_placed = false;
  bool reparented = false;
  std::deque<POINT> asked;
};

enum class OpKind { kCreate, kDestroy, kChange, kNative, kSync, kTrayShow, kTrayRemove, kCursor, kGrab };
struct Op {
  OpKind kind;
  HWND hwnd;
  unsigned what;  // presenter changes; for tray operations the icon id
  uint64_t seq;
};

// The icon size we offer a tray that does not tell its own.
constexpr int kDefaultTrayIconSize = 24;
// Trays that size icons by their hints show a smaller one as a sliver.
constexpr int kSmallestTrayIconSize = 16;

// An icon of ours docked in the desktop's tray (XEmbed).
struct TrayWin {
  ::Window id = 0;
  int width = kDefaultTrayIconSize, height = kDefaultTrayIconSize;
  bool dock_asked = false;
};

// The X cursor shape of each standard cursor; anything else shows the arrow.
struct XCursorOfStandard {
  LPCSTR id;
  unsigned shape;
};
const XCursorOfStandard kCursorShapes[] = {
    {IDC_ARROW, XC_left_ptr},
    {IDC_IBEAM, XC_xterm},
    {IDC_WAIT, XC_watch},
    {IDC_CROSS, XC_crosshair},
    {IDC_SIZENWSE, XC_bottom_right_corner},
    {IDC_SIZENESW, XC_bottom_left_corner},
    {IDC_SIZEWE, XC_sb_h_double_arrow},
    {IDC_SIZENS, XC_sb_v_double_arrow},
    {IDC_SIZEALL, XC_fleur},
    {IDC_NO, XC_circle},
    {IDC_HAND, XC_hand2},
};

unsigned x_cursor_shape(HCURSOR cursor) {
  uintptr_t id = platform::standard_cursor_id(cursor);
  for (const XCursorOfStandard& c : kCursorShapes)
    if (reinterpret_cast<uintptr_t>(c.id) == id) return c.shape;
  return XC_left_ptr;
}

// A visual our surfaces (8 bits each of red, green and blue in one 32-bit
// word) go to unchanged.
struct RgbVisual {
  Visual* visual = nullptr;  // null: the screen has none
  int depth = 0;
  bool is_default = false;
};

bool holds_our_pixels(const XVisualInfo& v) {
  return v.c_class == TrueColor && (v.depth == 24 || v.depth == 32) && v.red_mask == 0xFF0000 &&
         v.green_mask == 0xFF00 && v.blue_mask == 0xFF;
}

// The screen's default visual when it holds our pixels, else a 24-bit one
// of the screen (a 16-bit or 10-bit desktop may offer one beside its
// default), else a 32-bit one.
RgbVisual rgb_visual_of(Display* dpy, int screen) {
  Visual* fallback = DefaultVisual(dpy, screen);
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(fallback);
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(dpy, VisualIDMask, &wanted, &count);
  const bool default_fits = found && count > 0 && holds_our_pixels(found[0]);
  if (found) XFree(found);
  if (default_fits) return {fallback, DefaultDepth(dpy, screen), true};
  for (int depth : {24, 32}) {
    XVisualInfo v{};
    if (XMatchVisualInfo(dpy, screen, depth, TrueColor, &v) && holds_our_pixels(v)) return {v.visual, depth, false};
  }
  return {};
}

// What the screen's default visual is, for a line that says why it does
// not do: "has depth 16", "has a 24-bit DirectColor default visual".
std::string default_visual_text(Display* dpy, int screen) {
  const int depth = DefaultDepth(dpy, screen);
  if (depth != 24 && depth != 32) return "has depth " + std::to_string(depth);
  static const char* const kClasses[] = {"StaticGray", "GrayScale", "StaticColor",
                                         "PseudoColor", "TrueColor", "DirectColor"};
  const int c_class = DefaultVisual(dpy, screen)->c_class;
  const char* name = c_class >= 0 && c_class < 6 ? kClasses[c_class] : "unknown";
  return "has a " + std::to_string(depth) + "-bit " + name + " default visual";
}

class X11Presenter final : public Presenter, public platform::TrayListener, public platform::CursorListener {
 public:
  X11Presenter(Display* dpy, const RgbVisual& rgb) : dpy_(dpy), wm_(dpy, DefaultScreen(dpy)) {
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    visual_ = rgb.visual;
    depth_ = rgb.depth;
    opaque_alpha_ = depth_ == 32 ? 0xFF000000u : 0u;
    // A visual other than the root's needs a colormap of its own for every
    // window made on it; and a GC made on the root would not suit them.
    if (!rgb.is_default) colormap_ = XCreateColormap(dpy_, root_, visual_, AllocNone);
    Pixmap of_our_depth = XCreatePixmap(dpy_, root_, 1, 1, unsigned(depth_));
    gc_ = XCreateGC(dpy_, of_our_depth, 0, nullptr);
    XFreePixmap(dpy_, of_our_depth);
    int major, minor;
    Bool pixmaps;
    use_shm_ = XShmQueryVersion(dpy_, &major, &minor, &pixmaps);
    wm_protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    net_wm_state_ = XInternAtom(dpy_, "_NET_WM_STATE", False);
    skip_taskbar_ = XInternAtom(dpy_, "_NET_WM_STATE_SKIP_TASKBAR", False);
    modal_state_ = XInternAtom(dpy_, "_NET_WM_STATE_MODAL", False);
    tray_selection_ = XInternAtom(dpy_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen_)).c_str(), False);
    tray_opcode_ = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_OPCODE", False);
    xembed_info_ = XInternAtom(dpy_, "_XEMBED_INFO", False);
    net_wm_icon_ = XInternAtom(dpy_, "_NET_WM_ICON", False);
    compositor_selection_ = XInternAtom(dpy_, ("_NET_WM_CM_S" + std::to_string(screen_)).c_str(), False);
    net_active_window_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    XVisualInfo argb{};
    if (XMatchVisualInfo(dpy_, screen_, 32, TrueColor, &argb) && argb.red_mask == 0xFF0000 &&
        argb.green_mask == 0xFF00 && argb.blue_mask == 0xFF)
      argb_visual_ = argb.visual;
    int shape_event, shape_error;
    has_shape_ = XShapeQueryExtension(dpy_, &shape_event, &shape_error);
    XSetLocaleModifiers("");
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    set_screen_size(DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_));
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    watch_tray_manager();
  }

  // The thread holds the presenter alive until it ends.
  void start(const std::shared_ptr<X11Presenter>& self) {
    thread_ = std::thread([self] { self->run(); });
  }

  // Asks the thread to end without waiting: the caller may hold the layer
  // lock, which the thread may need to get there.
  void request_stop() {
    platform::set_tray_listener(nullptr);
    platform::set_cursor_listener(nullptr);
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
      done_cv_.notify_all();
    }
    wake();
  }

  // Ends the thread and waits for it; never with the layer lock held.
  void stop_and_join() {
    request_stop();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  ~X11Presenter() override {
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
      else thread_.join();
    }
    // A lost connection is left alone: Xlib has nothing to say to it.
    if (!g_display_lost) {
      for (auto& [h, xw] : wins_) drop_x_window(xw);
      for (auto& [key, t] : trays_) XDestroyWindow(dpy_, t.id);
      for (auto& [shape, c] : cursors_) XFreeCursor(dpy_, c);
      if (im_) XCloseIM(im_);
      XFreeGC(dpy_, gc_);
      if (colormap_) XFreeColormap(dpy_, colormap_);
      XCloseDisplay(dpy_);
    }
    close(wake_[0]);
    close(wake_[1]);
  }

  void window_created(HWND h) override { push(OpKind::kCreate, h, ~0u); }
  void window_destroyed(HWND h) override { push(OpKind::kDestroy, h, 0); }
  void window_changed(HWND h, unsigned what) override { push(OpKind::kChange, h, what); }
  void grab_input(HWND popup) override { push(OpKind::kGrab, popup, 0); }

  void icon_added(const platform::TrayIcon& i) override { push(OpKind::kTrayShow, i.hwnd, i.id); }
  void icon_changed(const platform::TrayIcon& i) override { push(OpKind::kTrayShow, i.hwnd, i.id); }
  void icon_removed(HWND h, UINT id) override { push(OpKind::kTrayRemove, h, id); }
  bool host_present() override { return tray_host_seen_; }

  void cursor_changed(HCURSOR now) override {
    wanted_cursor_ = now;
    push(OpKind::kCursor, nullptr, 0);
  }

  void sync() { wait_for(push(OpKind::kSync, nullptr, 0)); }

  unsigned long native_child(HWND child) {
    wait_for(push(OpKind::kNative, child, 0));
    std::lock_guard<std::mutex> g(m_);
    auto it = native_ids_.find(child);
    return it == native_ids_.end() ? 0 : it->second;
  }

  unsigned long window_of(HWND top) {
    std::lock_guard<std::mutex> g(m_);
    auto it = ids_.find(top);
    return it == ids_.end() ? 0 : it->second;
  }

 private:
  uint64_t push(OpKind kind, HWND h, unsigned what) {
    uint64_t seq;
    {
      std::lock_guard<std::mutex> g(m_);
      seq = ++requested_;
      ops_.push_back(Op{kind, h, what, seq});
    }
    wake();
    return seq;
  }

  void wait_for(uint64_t seq) {
    std::unique_lock<std::mutex> g(m_);
    done_cv_.wait(g, [&] { return done_ >= seq || stop_ || g_display_lost; });
  }

  void wake() {
    char c = 1;
    if (wake_[1] >= 0) (void)!write(wake_[1], &c, 1);
  }

  void run() {
    while (true) {
      {
        std::lock_guard<std::mutex> g(m_);
        if (stop_) break;
      }
      if (g_display_lost) {
        drop_work_after_display_loss();
        continue;
      }
      if (XPending(dpy_) == 0) {
        pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        bool work;
        {
          std::lock_guard<std::mutex> g(m_);
          work = !ops_.empty();
        }
        // A grab the server refused (another program held it) is tried again soon.
        if (!work) poll(fds, 2, grab_pending_ ? 50 : 1000);
        if (fds[1].revents & POLLIN) {
          char buf[64];
          (void)!read(wake_[0], buf, sizeof buf);
        }
      }
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (XFilterEvent(&ev, None)) continue;
        handle_event(ev);
      }
      process_ops();
      apply_grab();
    }
    std::lock_guard<std::mutex> g(m_);
    done_cv_.notify_all();
  }

  // With the server gone, work from the window threads is taken and
  // forgotten until the presenter is stopped, so nobody waits for it.
  void drop_work_after_display_loss() {
    std::unique_lock<std::mutex> g(m_);
    ops_.clear();
    done_ = requested_;
    done_cv_.notify_all();
    done_cv_.wait_for(g, std::chrono::milliseconds(100), [&] { return stop_ || !ops_.empty(); });
  }

  // ---- Work from the window threads ------------------------------------------------

  void process_ops() {
    check_compositor();
    std::deque<Op> ops;
    {
      std::lock_guard<std::mutex> g(m_);
      ops.swap(ops_);
    }
    if (ops.empty() && redraw_.empty() && !restack_pending_) return;
    bool backdrops = false;
    std::set<HWND> changed;  // windows whose pixels changed
    uint64_t last = 0;
    for (const Op& op : ops) {
      last = std::max(last, op.seq);
      switch (op.kind) {
        case OpKind::kCreate:
        case OpKind::kChange:
          if (apply_state(op.hwnd)) {
            if (op.what & kChangeContent) {
              redraw_.insert(op.hwnd);
              changed.insert(op.hwnd);
            }
            if (op.what & (kChangeGeometry | kChangeVisibility | kChangeStacking)) {
              restack_pending_ = backdrops = true;
              redraw_.insert(op.hwnd);
            }
            if (op.what & kChangeIcon) set_icon(op.hwnd);
            if (op.what & kChangeForeground) to_front_.push_back(op.hwnd);
          }
          break;
        case OpKind::kDestroy:
          if (auto it = wins_.find(op.hwnd); it != wins_.end()) {
            drop_x_window(it->second);
            wins_.erase(it);
            std::lock_guard<std::mutex> g(m_);
            ids_.erase(op.hwnd);
          }
          backdrops = true;
          break;
        case OpKind::kNative: make_native_child(op.hwnd); break;
        case OpKind::kSync: break;
        case OpKind::kTrayShow: show_tray_icon(op.hwnd, op.what); break;
        case OpKind::kCursor: show_wanted_cursor(); break;
        case OpKind::kGrab:
          if (op.hwnd && op.hwnd != grab_window_) pointer_grabbed_ = keyboard_grabbed_ = false;
          grab_window_ = op.hwnd;
          grab_pending_ = true;
          break;
        case OpKind::kTrayRemove:
          if (auto t = trays_.find({op.hwnd, op.what}); t != trays_.end()) {
            XDestroyWindow(dpy_, t->second.id);
            trays_.erase(t);
          }
          break;
      }
    }
    mark_stale_backdrops(backdrops, changed);
    std::set<HWND> redraw;
    redraw.swap(redraw_);
    for (HWND h : redraw) draw(h);
    if (restack_pending_) {
      restack_windows();
      restack_pending_ = false;
    }
    bring_to_front();
    XSync(dpy_, False);
    std::lock_guard<std::mutex> g(m_);
    done_ = std::max(done_, last);
    done_cv_.notify_all();
  }

  // Windows blended over what lies below them are composed again when that
  // changed: after a move, show, hide or restack while windows of ours lie
  // under them (or did at their last composing; over the bare desktop
  // colour a move changes nothing), and when a window below them,
  // overlapping them, got new pixels.
  void mark_stale_backdrops(bool rearranged, const std::set<HWND>& changed) {
    bool whole = g_whole_windows;
    if (!rearranged && changed.empty() && !whole) return;
    LayerLock lock;
    for (auto& [h, xw] : wins_) {
      if (!xw.translucent) continue;
      Window* w = window_ptr(h);
      if (!w) continue;
      bool stale = whole || (rearranged && (xw.over_windows || has_windows_below(w, nullptr)));
      if (!stale && !changed.empty()) stale = has_windows_below(w, &changed);
      if (stale) {
        xw.recompose = true;
        redraw_.insert(h);
      }
    }
  }

  // Whether visible windows of ours (of `among`, when given) lie under `w`
  // and overlap it. Layer lock held.
  static bool has_windows_below(const Window* w, const std::set<HWND>* among) {
    auto& tops = top_levels();
    auto self = std::find(tops.begin(), tops.end(), w);
    if (self == tops.end()) return false;
    for (auto it = std::next(self); it != tops.end(); ++it) {
      const Window* t = *it;
      if (t == desktop() || !(t->style & WS_VISIBLE) || t->minimized) continue;
      if (among && !among->count(t->handle)) continue;
      RECT overlap;
      if (IntersectRect(&overlap, &w->rect, &t->rect)) return true;
    }
    return false;
  }

  // Creates the X window when needed and brings it in line with the layer's
  // window. False when the layer's window is gone.
  bool apply_state(HWND h) {
    Snapshot s = snapshot_of(h);
    if (!s.exists) return false;
    auto it = wins_.find(h);
    if (it == wins_.end()) it = create_x_window(h, s);
    // A window that became layered (or stopped being) needs another visual
    // or a shape: a new X window. One holding native children keeps its own,
    // as their ids are out in other hands.
    else if (it->second.state.layered != s.layered && it->second.natives.empty()) it = recreate_x_window(it, s);
    XWin& xw = it->second;
    int w = std::max(1, int(s.rect.right - s.rect.left)), ht = std::max(1, int(s.rect.bottom - s.rect.top));
    const RECT& o = xw.state.rect;
    if (s.rect.left != o.left || s.rect.top != o.top || s.rect.right != o.right || s.rect.bottom != o.bottom) {
      XMoveResizeWindow(dpy_, xw.id, s.rect.left, s.rect.top, unsigned(w), unsigned(ht));
      remember_asked(xw, POINT{s.rect.left, s.rect.top});
      set_size_hints(xw.id, s);
      if (xw.frame.image && (xw.frame.image->width != w || xw.frame.image->height != ht))
        xw.frame.release(dpy_);
    }
    if (s.title != xw.state.title) set_title(xw.id, s.title);
    if (!s.override_redirect) keep_transient_for_owner(xw, s);
    if (s.visible && !xw.mapped && !xw.map_pending) {
      // As on Windows, a changed WS_EX_APPWINDOW takes effect when the
      // window is shown again.
      set_initial_state(xw, s);
      // Mapped by draw() once its pixels and shape are ready, so that no
      // box flashes up before the shape cuts it.
      xw.map_pending = true;
      xw.recompose = true;
      redraw_.insert(h);
    } else if (!s.visible && (xw.mapped || xw.map_pending)) {
      if (xw.mapped) hide_x_window(xw, s);
      xw.mapped = xw.map_pending = false;
    } else {
      withdraw_if_hidden(xw, s);
    }
    xw.state = s;
    return true;
  }

  // An owned window is transient for its owner's X window, which may be
  // made after it (the front half of the frame is made while its back
  // half is) or made anew.
  void keep_transient_for_owner(XWin& xw, const Snapshot& s) {
    auto owner = wins_.find(s.owner);
    ::Window want = owner != wins_.end() ? owner->second.id : 0;
    if (xw.transient_set && xw.transient_for == want) return;
    wm_.set_transient_for(xw.id, want);
    xw.transient_for = want;
    xw.transient_set = true;
  }

  // A window manager finds the owner of a transient window when it takes
  // it on; one mapped before its owner (the front half of the frame is
  // shown before its back half) is told again once the owner is there.
  void tell_owned_windows_their_owner(HWND owner) {
    for (auto& [h, xw] : wins_)
      if (xw.state.owner == owner && !xw.state.override_redirect && xw.mapped) {
        xw.transient_set = false;
        keep_transient_for_owner(xw, xw.state);
      }
  }

  static void remember_asked(XWin& xw, POINT p) {
    xw.asked.push_back(p);
    if (xw.asked.size() > 64) xw.asked.pop_front();
  }

  // The server says where a window of ours is. An answer to a place we
  // asked for (the latest or one before it) changes nothing; any other
  // place is the window manager's doing (its frame, a move by its title,
  // a window kept on the screen), and the layer follows: otherwise every
  // click, menu and drop-down would land off by the frame. The place
  // answered stays known, as a restack may tell it again.
  void follow_server_position(HWND h, XWin& xw, int x, int y) {
    auto answered = std::find_if(xw.asked.begin(), xw.asked.end(),
                                 [&](const POINT& p) { return p.x == x && p.y == y; });
    if (answered != xw.asked.end()) {
      xw.asked.erase(xw.asked.begin(), answered);
      return;
    }
    RECT& r = xw.state.rect;
    if (r.left == x && r.top == y) return;
    xw.asked.clear();
    OffsetRect(&r, x - r.left, y - r.top);
    window_moved_by_display(h, POINT{x, y});
  }

  void handle_configure(HWND h, const XConfigureEvent& c) {
    XWin* xw = xwin_of(c.window);
    if (!xw || xw->state.override_redirect) return;
    int x = c.x, y = c.y;
    // A window manager tells a framed window its place on the root in a
    // synthetic event; a real one is relative to the frame.
    if (!c.send_event && xw->reparented && !wm_.root_position(xw->id, &x, &y)) return;
    follow_server_position(h, *xw, x, y);
  }

  // The look a layered window gets now: asks the server whether a
  // compositing manager runs.
  Look layered_look() {
    if (argb_visual_ && XGetSelectionOwner(dpy_, compositor_selection_) != None) return Look::kArgb;
    return has_shape_ ? Look::kShaped : Look::kOpaque;
  }

  Look look_for(const Snapshot& s) { return s.layered ? layered_look() : Look::kOpaque; }

  std::map<HWND, XWin>::iterator recreate_x_window(std::map<HWND, XWin>::iterator it, const Snapshot& s) {
    HWND h = it->first;
    Snapshot base = it->second.state;  // apply_state() brings the rest in line
    base.layered = s.layered;
    drop_x_window(it->second);
    wins_.erase(it);
    it = create_x_window(h, base);
    set_icon(h);
    // Windows it owns are transient for the new X window now.
    for (auto& [owned, xw] : wins_)
      if (xw.state.owner == h && !xw.state.override_redirect) keep_transient_for_owner(xw, xw.state);
    redraw_.insert(h);
    return it;
  }

  // A compositing manager that started or ended: layered windows change
  // their look. Asked at most once a second, and only while there are
  // layered windows.
  void check_compositor() {
    auto now = std::chrono::steady_clock::now();
    if (now - compositor_checked_ < std::chrono::seconds(1)) return;
    compositor_checked_ = now;
    bool any = false;
    for (auto& [h, xw] : wins_) any |= xw.state.layered;
    if (!any) return;
    Look now_look = layered_look();
    std::vector<HWND> changed;
    for (auto& [h, xw] : wins_)
      if (xw.state.layered && xw.look != now_look && xw.natives.empty()) changed.push_back(h);
    for (HWND h : changed) {
      auto it = wins_.find(h);
      recreate_x_window(it, it->second.state);
      apply_state(h);
    }
    if (!changed.empty()) restack_pending_ = true;
  }

  // Owned windows (the front half of a layered pair, dialogs) stay off the
  // taskbar unless they ask for an entry; the owner already has one. A
  // dialog shown while its owner is disabled is modal: the window manager
  // then gives the owner's focus and closes to it. Only set while the
  // window is unmapped, where the property is still ours.
  void set_initial_state(XWin& xw, const Snapshot& s) {
    bool skip = !s.override_redirect && s.owner && !s.app_window;
    bool modal = !s.override_redirect && s.modal;
    if (skip == xw.skips_taskbar && modal == xw.modal) return;
    std::vector<::Atom> state;
    if (skip) state.push_back(skip_taskbar_);
    if (modal) state.push_back(modal_state_);
    if (state.empty())
      XDeleteProperty(dpy_, xw.id, net_wm_state_);
    else
      XChangeProperty(dpy_, xw.id, net_wm_state_, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(state.data()), int(state.size()));
    xw.skips_taskbar = skip;
    xw.modal = modal;
  }

  // A window on a visual other than the root's needs a colormap and a
  // border of its own. True when the window is to be made so.
  bool on_our_visual(XSetWindowAttributes* a, unsigned long* mask, Visual** visual, int* depth) const {
    if (!colormap_) return false;
    a->colormap = colormap_;
    a->border_pixel = 0;
    *mask |= CWBorderPixel | CWColormap;
    *visual = visual_;
    *depth = depth_;
    return true;
  }

  std::map<HWND, XWin>::iterator create_x_window(HWND h, const Snapshot& s) {
    XWin xw;
    xw.look = look_for(s);
    XSetWindowAttributes a{};
    a.background_pixmap = None;
    xw.self_placed = !s.override_redirect && wm_.running() && !wm_.knows_extended_hints();
    a.override_redirect = s.override_redirect || xw.self_placed;
    a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
    unsigned long mask = CWBackPixmap | CWOverrideRedirect | CWEventMask;
    Visual* visual = CopyFromParent;
    int depth = CopyFromParent;
    if (xw.look != Look::kArgb) on_our_visual(&a, &mask, &visual, &depth);
    if (xw.look == Look::kArgb) {
      // A visual other than the root's needs a colormap and border of its
      // own; the background is see-through until the first pixels arrive.
      xw.colormap = XCreateColormap(dpy_, root_, argb_visual_, AllocNone);
      a.colormap = xw.colormap;
      a.border_pixel = 0;
      a.background_pixel = 0;
      mask = (mask & ~CWBackPixmap) | CWBackPixel | CWBorderPixel | CWColormap;
      visual = argb_visual_;
      depth = 32;
    }
    int w = std::max(1, int(s.rect.right - s.rect.left)), ht = std::max(1, int(s.rect.bottom - s.rect.top));
    ::Window id = XCreateWindow(dpy_, root_, s.rect.left, s.rect.top, unsigned(w), unsigned(ht), 0, depth,
                                InputOutput, visual, mask, &a);
    xw.id = id;
    xw.gc = XCreateGC(dpy_, id, 0, nullptr);
    xw.state = s;
    if (!s.override_redirect) {
      XSetWMProtocols(dpy_, id, &wm_delete_, 1);
      set_size_hints(id, s);
      auto owner = wins_.find(s.owner);
      xw.transient_for = owner != wins_.end() ? owner->second.id : 0;
      xw.transient_set = true;
      wm_.describe(id, s.dialog, xw.transient_for);
      set_initial_state(xw, s);
    }
    set_class(id);
    set_title(id, s.title);
    if (im_)
      xw.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, id,
                        XNFocusWindow, id, nullptr);
    {
      std::lock_guard<std::mutex> g(m_);
      ids_[h] = id;
    }
    return wins_.emplace(h, std::move(xw)).first;
  }

  void drop_x_window(XWin& xw) {
    xw.frame.release(dpy_);
    if (xw.gc) XFreeGC(dpy_, xw.gc);
    if (xw.ic) XDestroyIC(xw.ic);
    for (auto& [c, id] : xw.natives) {
      std::lock_guard<std::mutex> g(m_);
      native_ids_.erase(c);
    }
    XDestroyWindow(dpy_, xw.id);  // its native children go with it
    if (xw.colormap) XFreeColormap(dpy_, xw.colormap);
  }

  void set_size_hints(::Window id, const Snapshot& s) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    int w = std::max(1, int(s.rect.right - s.rect.left)), ht = std::max(1, int(s.rect.bottom - s.rect.top));
    // The layer places the window itself, not its frame: a window manager
    // puts its decorations (if any) around that place.
    hints->flags = USPosition | USSize | PWinGravity;
    hints->win_gravity = StaticGravity;
    hints->x = s.rect.left;
    hints->y = s.rect.top;
    hints->width = w;
    hints->height = ht;
    // A window manager may not resize what the layer sized itself.
    if (!s.resizable) {
      hints->flags |= PMinSize | PMaxSize;
      hints->min_width = hints->max_width = w;
      hints->min_height = hints->max_height = ht;
    }
    XSetWMNormalHints(dpy_, id, hints);
    XFree(hints);
  }

  // Task bars and window rules know the program by its class.
  void set_class(::Window id) {
    char name[] = "tarnwick", cls[] = "Tarnwick";
    XClassHint hint{name, cls};
    XSetClassHint(dpy_, id, &hint);
  }

  void set_title(::Window id, const std::string& ansi) { wm_.set_title(id, platform::gbk_to_utf8(ansi)); }

  // Every size of the window's icons for the window manager and taskbar:
  // width, height, then straight (not premultiplied) ARGB rows.
  void set_icon(HWND h) {
    auto it = wins_.find(h);
    if (it == wins_.end() || it->second.state.override_redirect) return;
    std::vector<long> data;
    {
      LayerLock lock;
      Window* w = window_ptr(h);
      if (!w) return;
      for (HICON handle : {w->icon_big, w->icon_small}) {
        auto icon = gdi::icon_of(handle);
        if (!icon) continue;
        for (const auto& img : icon->images) {
          data.push_back(img.width);
          data.push_back(img.height);
          for (uint32_t v : img.pixels) {
            uint32_t a = v >> 24;
            auto ch = [&](int s) { return a ? std::min<uint32_t>(255, ((v >> s) & 0xFF) * 255 / a) : 0u; };
            data.push_back(long(a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0)));
          }
        }
      }
    }
    if (data.empty()) XDeleteProperty(dpy_, it->second.id, net_wm_icon_);
    else
      XChangeProperty(dpy_, it->second.id, net_wm_icon_, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(data.data()), int(data.size()));
  }

  // The server stacks our windows as the layer does: the front half of
  // the frame directly over its back half, dialogs over their owners,
  // menus over everything. Without a window manager one request says it
  // all; with one, only what it has out of order is asked of it, also
  // after it raised or lowered a window by itself.
  void restack_windows() {
    std::vector<::Window> order;
    {
      LayerLock lock;
      for (Window* t : top_levels())
        if (auto it = wins_.find(t->handle); it != wins_.end() && it->second.mapped)
          order.push_back(it->second.id);
    }
    if (order.empty()) return;
    if (wm_.running()) wm_.restack(order);
    else XRestackWindows(dpy_, order.data(), int(order.size()));
  }

  // ---- Pixels -----------------------------------------------------------------------

  bool make_frame(Frame& f, Look look, int w, int h) {
    Visual* visual = look == Look::kArgb ? argb_visual_ : visual_;
    unsigned depth = look == Look::kArgb ? 32u : unsigned(depth_);
    if (use_shm_) {
      f.image = XShmCreateImage(dpy_, visual, depth, ZPixmap, nullptr, &f.shm, unsigned(w), unsigned(h));
      if (f.image) {
        f.shm.shmid = shmget(IPC_PRIVATE, size_t(f.image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
        void* addr = f.shm.shmid >= 0 ? shmat(f.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (addr != reinterpret_cast<void*>(-1)) {
          f.shm.shmaddr = f.image->data = static_cast<char*>(addr);
          f.shm.readOnly = False;
          g_last_x_error = 0;
          XShmAttach(dpy_, &f.shm);
          XSync(dpy_, False);
          shmctl(f.shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
          if (g_last_x_error == 0) {
            f.shared = true;
            return true;
          }
          shmdt(addr);
        } else if (f.shm.shmid >= 0) {
          shmctl(f.shm.shmid, IPC_RMID, nullptr);
        }
        f.image->data = nullptr;
        XDestroyImage(f.image);
        f.image = nullptr;
      }
      use_shm_ = false;  // a remote server: plain requests from now on
    }
    char* data = static_cast<char*>(std::calloc(size_t(w) * size_t(h), 4));
    if (!data) return false;
    f.image = XCreateImage(dpy_, visual, depth, ZPixmap, 0, data, unsigned(w), unsigned(h), 32, 0);
    if (!f.image) std::free(data);
    return f.image != nullptr;
  }

  // Shows what changed in a window: composes its damage (everything when
  // asked or when there is nothing to build on) into the kept picture with
  // the layer lock held, then, without it, cuts the shape and uploads the
  // changed and exposed rectangles.
  void draw(HWND h) {
    auto it = wins_.find(h);
    if (it == wins_.end()) return;
    XWin& xw = it->second;
    sync_natives(h, xw);
    if (!xw.mapped && !xw.map_pending) return;
    gdi::Region fresh;
    bool whole = false;
    std::vector<pixman_box32_t> runs;
    {
      LayerLock lock;
      Window* w = window_ptr(h);
      if (!w || !w->is_top_level()) return;
      int width = std::max(1, w->width()), height = std::max(1, w->height());
      whole = take_damage(w, &fresh) || xw.recompose || g_whole_windows || !xw.composed ||
              xw.composed->width() != width || xw.composed->height() != height;
      if (whole) {
        if (!xw.composed || xw.composed->width() != width || xw.composed->height() != height)
          xw.composed = gdi::Surface::create(width, height);
        fresh.set_rect(0, 0, width, height);
      } else {
        fresh.intersect_rect(0, 0, width, height);
      }
      xw.recompose = false;
      xw.translucent = xw.look == Look::kShaped && is_translucent(w);
      xw.over_windows = xw.translucent && has_windows_below(w, nullptr);
      for (const RECT& r : fresh.rects()) {
        compose_window_area(w, r, *xw.composed, 0, 0);
        g_composed_pixels += uint64_t(r.right - r.left) * uint64_t(r.bottom - r.top);
        if (xw.look != Look::kShaped) continue;
        append_opaque_runs(*xw.composed, r, &runs);
        if (xw.translucent) blend_over_backdrop(w, r, *xw.composed);
      }
    }
    if (xw.look == Look::kShaped) cut_shape(xw, fresh, whole, runs);
    if (xw.map_pending) {
      XMapRaised(dpy_, xw.id);
      xw.mapped = true;
      xw.map_pending = false;
      restack_pending_ = true;
      tell_owned_windows_their_owner(h);
    }
    fresh.unite(xw.exposed);
    xw.exposed.clear();
    upload(xw, fresh);
  }

  // The window's outline is what is not see-through. Only what differs
  // from the outline it has is sent: every change of a shape exposes what
  // it uncovers, here and in the windows below, and would cost uploads.
  void cut_shape(XWin& xw, const gdi::Region& fresh, bool whole, const std::vector<pixman_box32_t>& runs) {
    gdi::Region opaque;
    pixman_region32_t r;
    pixman_region32_init_rects(&r, runs.data(), int(runs.size()));
    pixman_region32_union(opaque.get(), opaque.get(), &r);
    pixman_region32_fini(&r);
    gdi::Region outline = whole ? gdi::Region() : xw.outline;
    outline.subtract(fresh);
    outline.unite(opaque);
    if (whole || !xw.outline_set) {
      auto rects = x_rectangles(outline);
      XShapeCombineRectangles(dpy_, xw.id, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet,
                              YXBanded);
    } else {
      gdi::Region gone = xw.outline, added = outline;
      gone.subtract(outline);
      added.subtract(xw.outline);
      if (!gone.empty()) {
        auto rects = x_rectangles(gone);
        XShapeCombineRectangles(dpy_, xw.id, ShapeBounding, 0, 0, rects.data(), int(rects.size()),
                                ShapeSubtract, YXBanded);
      }
      if (!added.empty()) {
        auto rects = x_rectangles(added);
        XShapeCombineRectangles(dpy_, xw.id, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeUnion,
                                YXBanded);
      }
    }
    xw.outline = std::move(outline);
    xw.outline_set = true;
  }

  // Copies rectangles of the kept picture into the frame and sends them.
  void upload(XWin& xw, gdi::Region area) {
    const gdi::Surface& pic = *xw.composed;
    int w = pic.width(), ht = pic.height();
    if (xw.frame.image && (xw.frame.image->width != w || xw.frame.image->height != ht)) xw.frame.release(dpy_);
    if (!xw.frame.image) {
      if (!make_frame(xw.frame, xw.look, w, ht)) return;
      area.set_rect(0, 0, w, ht);  // a new frame holds nothing yet
    }
    area.intersect_rect(0, 0, w, ht);
    XImage* img = xw.frame.image;
    // An opaque window on a 32-bit visual must say so in its alpha, or a
    // compositor shows it see-through.
    const uint32_t opaque = xw.look != Look::kArgb ? opaque_alpha_ : 0u;
    bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && !opaque;
    uint32_t keep = xw.look == Look::kArgb ? 0xFFFFFFFFu : 0xFFFFFFu;
    for (const RECT& r : area.rects()) {
      int rw = r.right - r.left, rh = r.bottom - r.top;
      for (int y = r.top; y < r.bottom; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(pic.row(y));
        if (direct) {
          std::memcpy(img->data + size_t(y) * size_t(img->bytes_per_line) + size_t(r.left) * 4, src + r.left,
                      size_t(rw) * 4);
        } else {
          for (int x = r.left; x < r.right; ++x) XPutPixel(img, x, y, (src[x] & keep) | opaque);
        }
      }
      if (xw.frame.shared)
        XShmPutImage(dpy_, xw.id, xw.gc, img, r.left, r.top, r.left, r.top, unsigned(rw), unsigned(rh), False);
      else
        XPutImage(dpy_, xw.id, xw.gc, img, r.left, r.top, r.left, r.top, unsigned(rw), unsigned(rh));
      g_uploaded_pixels += uint64_t(rw) * uint64_t(rh);
      ++g_uploads;
    }
  }

  // ---- Native children -------------------------------------------------------------

  void make_native_child(HWND child) {
    HWND top;
    {
      LayerLock lock;
      Window* c = window_ptr(child);
      if (!c || c->is_top_level()) return;
      top = top_level_of(c)->handle;
    }
    if (wins_.find(top) == wins_.end() && !apply_state(top)) return;
    XWin& xw = wins_.find(top)->second;
    if (xw.natives.count(child)) return;
    XSetWindowAttributes a{};
    a.background_pixmap = None;
    // No input selected: clicks fall through to the top-level window, where
    // the layer hit-tests them like any other.
    ::Window id = XCreateWindow(dpy_, xw.id, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixmap, &a);
    xw.natives[child] = id;
    {
      std::lock_guard<std::mutex> g(m_);
      native_ids_[child] = id;
    }
    sync_natives(top, xw);
  }

  void sync_natives(HWND, XWin& xw) {
    for (auto it = xw.natives.begin(); it != xw.natives.end();) {
      bool alive, visible = false;
      POINT o{};
      int w = 1, h = 1;
      {
        LayerLock lock;
        Window* c = window_ptr(it->first);
        alive = c != nullptr;
        if (alive) {
          o = origin_in_surface(c, true);
          w = std::max(1, c->width());
          h = std::max(1, c->height());
          visible = really_visible(c);
        }
      }
      if (!alive) {
        XDestroyWindow(dpy_, it->second);
        std::lock_guard<std::mutex> g(m_);
        native_ids_.erase(it->first);
        it = xw.natives.erase(it);
        continue;
      }
      XMoveResizeWindow(dpy_, it->second, o.x, o.y, unsigned(w), unsigned(h));
      if (visible) XMapWindow(dpy_, it->second);
      else XUnmapWindow(dpy_, it->second);
      ++it;
    }
  }

  // ---- Tray icons --------------------------------------------------------------------

  // Docks the icon with the tray when there is one; without a tray it stays
  // in the model, unseen, until a tray announces itself.
  void show_tray_icon(HWND h, UINT id) {
    platform::TrayIcon icon;
    if (!platform::find_tray_icon(h, id, &icon)) return;
    auto it = trays_.find({h, id});
    if (it == trays_.end()) {
      it = trays_.emplace(std::make_pair(h, id), TrayWin{}).first;
      make_tray_window(it->second);
    }
    TrayWin& t = it->second;
    set_title(t.id, icon.tip);
    if (!t.dock_asked) request_dock(t);
    draw_tray_icon(t, icon.icon);
  }

  void make_tray_window(TrayWin& t) {
    XSetWindowAttributes a{};
    a.background_pixmap = ParentRelative;  // see-through pixels show the tray
    a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   EnterWindowMask | LeaveWindowMask;
    unsigned long mask = CWBackPixmap | CWEventMask;
    Visual* visual = CopyFromParent;
    int depth = CopyFromParent;
    // On a visual other than the root's there is no parent's background to
    // show; the menu colour stands in for it (see tray_backdrop).
    if (on_our_visual(&a, &mask, &visual, &depth)) a.background_pixmap = None;
    t.width = t.height = tray_icon_size_;
    t.id = XCreateWindow(dpy_, root_, 0, 0, unsigned(t.width), unsigned(t.height), 0, depth, InputOutput, visual,
                         mask, &a);
    long info[2] = {0, 1};  // XEmbed version 0, mapped once embedded
    XChangeProperty(dpy_, t.id, xembed_info_, xembed_info_, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(info), 2);
    set_tray_size_hints(t);
    t.dock_asked = false;
  }

  // Trays that size their icons by the icons' hints (those built on a GTK
  // socket, such as trayer) take the minimum size, and one pixel when
  // there is none.
  void set_tray_size_hints(const TrayWin& t) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PMinSize | PBaseSize;
    hints->min_width = hints->base_width = tray_icon_size_;
    hints->min_height = hints->base_height = tray_icon_size_;
    XSetWMNormalHints(dpy_, t.id, hints);
    XFree(hints);
  }

  void request_dock(TrayWin& t) {
    if (!tray_host_) take_tray_host(XGetSelectionOwner(dpy_, tray_selection_));
    if (!tray_host_) return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = tray_host_;
    ev.xclient.message_type = tray_opcode_;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
    ev.xclient.data.l[2] = long(t.id);
    XSendEvent(dpy_, tray_host_, False, NoEventMask, &ev);
    t.dock_asked = true;
  }

  // A tray may start after us, quit, or restart: it announces itself with a
  // MANAGER message on the root window, and its end is the end of its
  // selection owner's window.
  void watch_tray_manager() {
    manager_ = XInternAtom(dpy_, "MANAGER", False);
    tray_icon_size_atom_ = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_ICON_SIZE", False);
    XWindowAttributes a;
    long mask = XGetWindowAttributes(dpy_, root_, &a) ? a.your_event_mask : 0;
    XSelectInput(dpy_, root_, mask | StructureNotifyMask | SubstructureNotifyMask);
    take_tray_host(XGetSelectionOwner(dpy_, tray_selection_));
  }

  // Starts following `host`; false when there is none or it went before we
  // could watch it (its successor then announces itself).
  bool take_tray_host(::Window host) {
    if (host == None) return false;
    XSelectInput(dpy_, host, StructureNotifyMask);
    if (XGetSelectionOwner(dpy_, tray_selection_) != host) return false;
    tray_host_ = host;
    tray_host_seen_ = true;
    tray_icon_size_ = advertised_icon_size(host);
    return true;
  }

  int advertised_icon_size(::Window host) {
    int size = kDefaultTrayIconSize;
    ::Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, host, tray_icon_size_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 1)
      size = int(*reinterpret_cast<long*>(data));
    if (data) XFree(data);
    return std::clamp(size, kSmallestTrayIconSize, 256);
  }

  // Every icon asks the current tray to dock it, at the tray's size.
  void dock_all_icons() {
    for (auto& [key, t] : trays_) {
      if (t.width != tray_icon_size_ || t.height != tray_icon_size_) {
        t.width = t.height = tray_icon_size_;
        XResizeWindow(dpy_, t.id, unsigned(t.width), unsigned(t.height));
      }
      set_tray_size_hints(t);
      request_dock(t);
    }
  }

  void adopt_tray_host(::Window host) {
    if (host == tray_host_ || !take_tray_host(host)) return;
    dock_all_icons();
  }

  // The icons wait, unmapped, for the next tray; one may already be there.
  void lose_tray_host() {
    tray_host_ = 0;
    tray_host_seen_ = false;
    for (auto& [key, t] : trays_) {
      t.dock_asked = false;
      XUnmapWindow(dpy_, t.id);
    }
    if (take_tray_host(XGetSelectionOwner(dpy_, tray_selection_))) dock_all_icons();
  }

  bool handle_tray_manager_event(const XEvent& ev) {
    if (ev.type == ClientMessage && ev.xclient.window == root_ && ev.xclient.message_type == manager_ &&
        ::Atom(ev.xclient.data.l[1]) == tray_selection_) {
      adopt_tray_host(::Window(ev.xclient.data.l[2]));
      return true;
    }
    if (ev.type == DestroyNotify && tray_host_ && ev.xdestroywindow.window == tray_host_) {
      lose_tray_host();
      return true;
    }
    return false;
  }

  // The icon keeps its aspect in the slot the tray gave it (a square as
  // large as the slot's smaller side, centred) and is blended over what the
  // tray shows behind it.
  void draw_tray_icon(TrayWin& t, HICON handle) {
    int w = t.width, h = t.height;
    std::vector<uint32_t> pixels = tray_backdrop(t);
    int side = std::min(w, h), left = (w - side) / 2, top = (h - side) / 2;
    {
      LayerLock lock;
      auto icon = gdi::icon_of(handle);
      const gdi::IconObject::Image* img = icon ? icon->best(side, side) : nullptr;
      if (img && img->width > 0 && img->height > 0)
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) {
            // Premultiplied: the icon's colour plus what shows through.
            size_t from = size_t(y * img->height / side) * size_t(img->width) + size_t(x * img->width / side);
            uint32_t v = img->pixels[from];
            uint32_t& out = pixels[size_t(top + y) * size_t(w) + size_t(left + x)];
            uint32_t a = v >> 24;
            auto ch = [&](int s) { return ((((v >> s) & 0xFF) + ((out >> s) & 0xFF) * (255 - a) / 255) & 0xFF) << s; };
            out = ch(16) | ch(8) | ch(0);
          }
    }
    XImage* image = XCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
    if (!image) return;
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(h)));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        XPutPixel(image, x, y, pixels[size_t(y) * size_t(w) + size_t(x)] | opaque_alpha_);
    XPutImage(dpy_, t.id, gc_, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XDestroyImage(image);
  }

  // What the tray shows behind the icon: the window takes its parent's
  // background (ParentRelative), so clearing it and reading it back gives
  // the tray's own pixels. Before the tray embedded it nothing can be
  // read, and the menu colour stands in.
  std::vector<uint32_t> tray_backdrop(const TrayWin& t) {
    std::vector<uint32_t> out(size_t(t.width) * size_t(t.height),
                              gdi::pixel_from_colorref(GetSysColor(COLOR_MENU)) & 0xFFFFFF);
    XWindowAttributes a;
    if (colormap_ || !XGetWindowAttributes(dpy_, t.id, &a) || a.map_state != IsViewable) return out;
    XClearWindow(dpy_, t.id);
    XImage* shown = XGetImage(dpy_, t.id, 0, 0, unsigned(t.width), unsigned(t.height), AllPlanes, ZPixmap);
    if (!shown) return out;
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x)
        out[size_t(y) * size_t(t.width) + size_t(x)] = uint32_t(XGetPixel(shown, x, y) & 0xFFFFFF);
    XDestroyImage(shown);
    return out;
  }

  bool handle_tray_event(const XEvent& ev) {
    for (auto& [key, t] : trays_) {
      if (t.id != ev.xany.window) continue;
      auto [h, id] = key;
      switch (ev.type) {
        case Expose: {
          platform::TrayIcon icon;
          if (ev.xexpose.count == 0 && platform::find_tray_icon(h, id, &icon)) draw_tray_icon(t, icon.icon);
          break;
        }
        case ConfigureNotify:
          t.width = std::max(1, ev.xconfigure.width);
          t.height = std::max(1, ev.xconfigure.height);
          break;
        case DestroyNotify:
          // A tray that ends takes the icons it embedded along unless it
          // saved them; the icon comes back for the next tray.
          if (ev.xdestroywindow.window == t.id) {
            make_tray_window(t);
            request_dock(t);
          }
          break;
        case MotionNotify:
          platform::tray_icon_event(h, id, WM_MOUSEMOVE, POINT{ev.xmotion.x_root, ev.xmotion.y_root});
          break;
        case EnterNotify:
          platform::tray_icon_event(h, id, WM_MOUSEMOVE, POINT{ev.xcrossing.x_root, ev.xcrossing.y_root});
          break;
        case LeaveNotify:
          platform::tray_icon_event(h, id, WM_MOUSELEAVE, POINT{ev.xcrossing.x_root, ev.xcrossing.y_root});
          break;
        case ButtonPress:
        case ButtonRelease: {
          bool down = ev.type == ButtonPress;
          UINT m = ev.xbutton.button == Button1   ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                   : ev.xbutton.button == Button3 ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                   : ev.xbutton.button == Button2 ? (down ? WM_MBUTTONDOWN : WM_MBUTTONUP)
                                                  : 0;
          if (m) platform::tray_icon_event(h, id, m, POINT{ev.xbutton.x_root, ev.xbutton.y_root});
          break;
        }
        default: break;
      }
      return true;
    }
    return false;
  }

  // ---- The user's window and popups -----------------------------------------------

  // Windows the program made the user's come to the front over other
  // programs' windows, with the windows that own them (the back half of the
  // frame under its front half). A window manager is asked as a pager asks
  // for the user: it is the user's click on our tray icon, or a second
  // start, that brings them. Without one they are raised and the last one
  // takes the keyboard.
  void bring_to_front() {
    std::vector<HWND> wanted;
    wanted.swap(to_front_);
    for (HWND h : wanted) {
      std::vector<::Window> chain;  // the owner at the bottom first
      {
        LayerLock lock;
        Window* w = window_ptr(h);
        // With a modal dialog open the chain starts at the dialog, which
        // takes the keyboard: it comes up with every window under it.
        if (Window* dialog = w ? modal_stand_in(w) : nullptr) w = dialog;
        for (int depth = 0; w && depth < 16; ++depth, w = window_ptr(w->owner))
          if (auto it = wins_.find(w->handle); it != wins_.end() && it->second.mapped)
            chain.insert(chain.begin(), it->second.id);
      }
      if (chain.empty()) continue;
      bool ask_manager = wm_.running() && wm_.knows_extended_hints();
      // A manager may bring only the window it focuses (the dialog) and
      // its owner up; each is also asked to be raised, bottom first.
      for (::Window id : chain) {
        if (ask_manager) ask_to_activate(id);
        XRaiseWindow(dpy_, id);
      }
      if (!ask_manager) XSetInputFocus(dpy_, chain.back(), RevertToParent, CurrentTime);
      restack_pending_ = true;
    }
  }

  void ask_to_activate(::Window id) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id;
    ev.xclient.message_type = net_active_window_;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // on the user's behalf
    ev.xclient.data.l[1] = long(user_time_);
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  }

  // While a popup menu shows, the pointer and the keyboard are ours: a
  // click on another program's window or the desktop, or Esc while none
  // of our windows has the focus, reaches the menu and closes it. Events
  // over our own windows still go to them. A grab the server refuses (the
  // popup not shown yet, another program holding one) is tried again.
  void apply_grab() {
    if (!grab_pending_) return;
    if (!grab_window_) {
      if (pointer_grabbed_) XUngrabPointer(dpy_, CurrentTime);
      if (keyboard_grabbed_) XUngrabKeyboard(dpy_, CurrentTime);
      pointer_grabbed_ = keyboard_grabbed_ = false;
      grab_pending_ = false;
      XFlush(dpy_);
      return;
    }
    auto it = wins_.find(grab_window_);
    if (it == wins_.end()) {
      grab_pending_ = false;  // gone before it showed
      return;
    }
    if (!it->second.mapped) return;
    ::Window id = it->second.id;
    if (!pointer_grabbed_)
      pointer_grabbed_ = XGrabPointer(dpy_, id, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                      GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    if (!keyboard_grabbed_)
      keyboard_grabbed_ = XGrabKeyboard(dpy_, id, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    grab_pending_ = !(pointer_grabbed_ && keyboard_grabbed_);
    XFlush(dpy_);
  }

  // ---- Minimized windows -----------------------------------------------------------

  // A window manager keeps a minimized window on its taskbar: we ask for the
  // iconic state, it unmaps the window, and a click on the entry maps it
  // again. Without one nothing could bring it back, so it is unmapped as
  // when hidden.
  void hide_x_window(XWin& xw, const Snapshot& s) {
    if (s.iconic && !s.override_redirect && !xw.self_placed && window_manager_running() &&
        XIconifyWindow(dpy_, xw.id, screen_)) {
      iconic_.insert(xw.id);
      return;
    }
    iconic_.erase(xw.id);
    XUnmapWindow(dpy_, xw.id);
  }

  // A minimized window that is then hidden leaves the taskbar.
  void withdraw_if_hidden(XWin& xw, const Snapshot& s) {
    if (s.iconic || s.visible || !iconic_.erase(xw.id)) return;
    XWithdrawWindow(dpy_, xw.id, screen_);
  }

  bool window_manager_running() { return wm_.running(); }

  // The window manager mapped a window we had iconified: the user took it
  // back from the taskbar. As there, the window is restored through
  // SC_RESTORE, and the minimized windows it owns come back with it.
  void restore_if_deiconified(::Window id) {
    if (!iconic_.erase(id)) return;
    HWND h = hwnd_of(id);
    std::vector<HWND> restore;
    {
      LayerLock lock;
      Window* w = window_ptr(h);
      if (!w || !w->minimized) return;
      restore.push_back(h);
      for (Window* t : top_levels())
        if (t->owner == h && t->minimized && (t->style & WS_VISIBLE)) restore.push_back(t->handle);
    }
    for (HWND r : restore) {
      if (auto it = wins_.find(r); it != wins_.end()) iconic_.erase(it->second.id);
      PostMessageA(r, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
  }

  // ---- Cursor ----------------------------------------------------------------------

  Cursor x_cursor(unsigned shape) {
    auto it = cursors_.find(shape);
    if (it == cursors_.end()) it = cursors_.emplace(shape, XCreateFontCursor(dpy_, shape)).first;
    return it->second;
  }

  // X shows a window's own cursor while the pointer is in it: the one that
  // SetCursor chose goes to the window under the pointer, and every other
  // window takes it up when the pointer comes in.
  void show_wanted_cursor() {
    if (pointer_window_) define_cursor(pointer_window_);
  }

  void define_cursor(::Window id) {
    HCURSOR wanted = wanted_cursor_;
    if (!wanted) return;  // none chosen yet: the window keeps what it shows
    unsigned shape = x_cursor_shape(wanted);
    auto it = window_cursors_.find(id);
    if (it != window_cursors_.end() && it->second == shape) return;
    XDefineCursor(dpy_, id, x_cursor(shape));
    window_cursors_[id] = shape;
  }

  void follow_pointer(const XEvent& ev) {
    switch (ev.type) {
      case MotionNotify:
      case ButtonPress:
      case ButtonRelease:
        if (hwnd_of(ev.xany.window)) {
          pointer_window_ = ev.xany.window;
          define_cursor(pointer_window_);
        }
        break;
      case DestroyNotify:
        window_cursors_.erase(ev.xdestroywindow.window);
        if (pointer_window_ == ev.xdestroywindow.window) pointer_window_ = 0;
        break;
      default: break;
    }
  }

  // ---- Events from the server ------------------------------------------------------

  // The X window that takes the keyboard when `h` is clicked: the dialog
  // standing in for it while a modal loop keeps it disabled; the window it
  // owns that covers it exactly (the front half of a frame over its back
  // half: one window to the user, so a window manager's close of the
  // focused window is the front's, as before the click); else its own.
  // The layer routes the keys to its own focus either way.
  ::Window keyboard_window_for(HWND h, ::Window own) {
    HWND stand_in = nullptr;
    {
      LayerLock lock;
      Window* w = window_ptr(h);
      if (Window* s = w ? modal_stand_in(w) : nullptr) stand_in = s->handle;
      if (w && !stand_in)
        for (Window* t : top_levels())
          if (t->owner == h && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && EqualRect(&t->rect, &w->rect))
            stand_in = t->handle;
    }
    auto it = stand_in ? wins_.find(stand_in) : wins_.end();
    return it != wins_.end() && it->second.mapped ? it->second.id : own;
  }

  HWND hwnd_of(::Window id) const {
    for (const auto& [h, xw] : wins_)
      if (xw.id == id) return h;
    return nullptr;
  }

  XWin* xwin_of(::Window id) {
    for (auto& [h, xw] : wins_)
      if (xw.id == id) return &xw;
    return nullptr;
  }

  // Event coordinates are relative to the X window; the layer places its
  // window where it thinks it is, which a window manager may have changed.
  // Pointer positions are taken from the root, never from the window: while
  // the layer moves a window the server may still report events against its
  // old place, and a drag would then overshoot or fall short.
  static POINT screen_point(int x_root, int y_root) { return POINT{x_root, y_root}; }

  void handle_event(const XEvent& ev) {
    if (ev.type == ButtonPress) user_time_ = ev.xbutton.time;
    if (ev.type == KeyPress) user_time_ = ev.xkey.time;
    if (handle_tray_event(ev) || handle_tray_manager_event(ev)) return;
    follow_pointer(ev);
    if (ev.type == MapNotify) restore_if_deiconified(ev.xmap.window);
    if (ev.type == ConfigureNotify && ev.xconfigure.event == root_ && ev.xconfigure.window != root_) {
      // The window manager restacked or moved a frame of ours: ours may
      // be out of order now.
      if (wm_.is_frame(ev.xconfigure.window)) restack_pending_ = true;
      return;
    }
    HWND h = hwnd_of(ev.xany.window);
    if (!h) return;
    switch (ev.type) {
      case ConfigureNotify:
        handle_configure(h, ev.xconfigure);
        break;
      case ReparentNotify:
        if (XWin* xw = xwin_of(ev.xreparent.window)) xw->reparented = ev.xreparent.parent != root_;
        restack_pending_ = true;
        break;
      case Expose:
        // Sent again from the kept picture, not composed again.
        if (XWin* xw = xwin_of(ev.xany.window)) {
          xw->exposed.unite_rect(ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                                 ev.xexpose.y + ev.xexpose.height);
          redraw_.insert(h);
        }
        break;
      case MotionNotify: {
        POINT p = screen_point(ev.xmotion.x_root, ev.xmotion.y_root);
        platform::inject_mouse_move(p.x, p.y);
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        POINT p = screen_point(ev.xbutton.x_root, ev.xbutton.y_root);
        forget_released_modifiers(ev.xbutton.state);
        bool down = ev.type == ButtonPress;
        XWin* xw = xwin_of(ev.xany.window);
        if (down && xw && !xw->state.override_redirect)
          XSetInputFocus(dpy_, keyboard_window_for(h, xw->id), RevertToParent, CurrentTime);
        switch (ev.xbutton.button) {
          case Button1: platform::inject_mouse_button(MouseButton::kLeft, down, p.x, p.y); break;
          case Button2: platform::inject_mouse_button(MouseButton::kMiddle, down, p.x, p.y); break;
          case Button3: platform::inject_mouse_button(MouseButton::kRight, down, p.x, p.y); break;
          case Button4:
          case Button5:
            if (down) inject_wheel(ev.xbutton.button == Button4 ? kWheelNotch : -kWheelNotch, p);
            break;
          default: break;
        }
        break;
      }
      case KeyPress:
      case KeyRelease: {
        XWin* xw = xwin_of(ev.xany.window);
        XKeyEvent key = ev.xkey;
        deliver_key(&key, xw ? xw->ic : nullptr);
        break;
      }
      case FocusIn:
        if (XWin* xw = xwin_of(ev.xany.window); xw && xw->ic) XSetICFocus(xw->ic);
        break;
      case FocusOut:
        if (XWin* xw = xwin_of(ev.xany.window); xw && xw->ic) XUnsetICFocus(xw->ic);
        break;
      case ClientMessage:
        if (ev.xclient.message_type == wm_protocols_ && ::Atom(ev.xclient.data.l[0]) == wm_delete_)
          window_close_requested_by_display(h);
        break;
      default: break;
    }
  }

  Display* dpy_;
  X11WindowManager wm_;
  int screen_ = 0;
  ::Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  Colormap colormap_ = 0;  // for a visual that is not the root's
  uint32_t opaque_alpha_ = 0;  // what an opaque pixel holds beside its colour: 32-bit visuals have alpha
  GC gc_ = nullptr;
  bool use_shm_ = false;
  XIM im_ = nullptr;
  ::Atom wm_protocols_, wm_delete_, net_wm_state_, skip_taskbar_, modal_state_;
  ::Atom tray_selection_, tray_opcode_, xembed_info_, net_wm_icon_;
  ::Atom manager_ = 0, tray_icon_size_atom_ = 0;
  ::Atom compositor_selection_;
  ::Atom net_active_window_;
  Visual* argb_visual_ = nullptr;  // 32-bit TrueColor with alpha, when the server has one
  bool has_shape_ = false;
  bool restack_pending_ = false;
  std::vector<HWND> to_front_;  // windows the program made the user's, shown by now
  HWND grab_window_ = nullptr;  // the popup that takes all input, null for none
  bool grab_pending_ = false;   // the server does not yet do as grab_window_ says
  bool pointer_grabbed_ = false, keyboard_grabbed_ = false;
  Time user_time_ = CurrentTime;  // of the user's last press or key on a window of ours
  std::chrono::steady_clock::time_point compositor_checked_{};
  int wake_[2] = {-1, -1};
  std::thread thread_;

  // The X thread's own.
  std::map<HWND, XWin> wins_;
  std::set<HWND> redraw_;
  std::map<std::pair<HWND, UINT>, TrayWin> trays_;
  ::Window tray_host_ = 0;  // the tray's selection owner, 0 without a tray
  int tray_icon_size_ = kDefaultTrayIconSize;
  std::set<::Window> iconic_;  // ours, iconified by us and not yet mapped again
  std::map<unsigned, Cursor> cursors_;           // by cursor-font shape
  std::map<::Window, unsigned> window_cursors_;  // the shape each window shows
  ::Window pointer_window_ = 0;                  // where the pointer was last seen

  // Written by the window threads, read by the X thread.
  std::atomic<bool> tray_host_seen_{false};
  std::atomic<HCURSOR> wanted_cursor_{nullptr};

  // Shared with the window threads, guarded by m_ (a leaf lock).
  std::mutex m_;
  std::condition_variable done_cv_;
  std::deque<Op> ops_;
  uint64_t requested_ = 0;
  uint64_t done_ = 0;
  bool stop_ = false;
  std::map<HWND, unsigned long> ids_;
  std::map<HWND, unsigned long> native_ids_;
};

// The presenter in use when it is ours; guarded by the layer lock.
std::shared_ptr<X11Presenter>& installed() {
  static auto* p = new std::shared_ptr<X11Presenter>();
  return *p;
}

// What the layer holds: replacing it stops the X thread, which then lets go
// of the presenter itself.
class Installed final : public Presenter {
 public:
  explicit Installed(std::shared_ptr<X11Presenter> p) : p_(std::move(p)) {}
  ~Installed() override {
    {
      LayerLock lock;
      if (installed() == p_) installed().reset();
    }
    p_->request_stop();
  }
  void window_created(HWND h) override { p_->window_created(h); }
  void window_destroyed(HWND h) override { p_->window_destroyed(h); }
  void window_changed(HWND h, unsigned what) override { p_->window_changed(h, what); }
  void grab_input(HWND popup) override { p_->grab_input(popup); }

 private:
  std::shared_ptr<X11Presenter> p_;
};

std::shared_ptr<X11Presenter> current() {
  LayerLock lock;
  return installed();
}

}  // namespace

}  // namespace platform::gui

namespace platform::gui {

void survive_display_loss(Display* dpy) { XSetIOErrorExitHandler(dpy, stay_after_display_loss, nullptr); }

bool display_lost() { return g_display_lost; }

}  // namespace platform::gui

namespace platform {

bool use_display_presenter() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  // A display that cannot be used is said once, or the program would run
  // headless with no word of why no window shows.
  Display* dpy = XOpenDisplay(name);
  if (!dpy) {
    std::fprintf(stderr, "Tarnwick: cannot open display %s (no X server there, or it does not let us in); "
                         "running headless\n", name);
    return false;
  }
  XSetErrorHandler(gui::note_x_error);
  XSetIOErrorHandler(gui::note_display_lost);
  gui::survive_display_loss(dpy);
  // Our surfaces are 8-bit-per-channel RGB; other visuals would need a
  // conversion nobody has asked for yet.
  const int screen = DefaultScreen(dpy);
  const gui::RgbVisual rgb = gui::rgb_visual_of(dpy, screen);
  const std::string what = gui::default_visual_text(dpy, screen);
  if (!rgb.visual) {
    std::fprintf(stderr, "Tarnwick: display %s %s; Tarnwick needs a 24-bit TrueColor visual; running headless\n",
                 name, what.c_str());
    XCloseDisplay(dpy);
    return false;
  }
  if (!rgb.is_default)
    std::fprintf(stderr, "Tarnwick: display %s %s; its other, %d-bit TrueColor visual is used\n", name, what.c_str(),
                 rgb.depth);
  auto p = std::make_shared<gui::X11Presenter>(dpy, rgb);
  p->start(p);
  {
    LayerLock lock;
    gui::installed() = p;
  }
  gui::set_presenter(std::make_unique<gui::Installed>(p));
  platform::set_tray_listener(p.get());
  platform::set_cursor_listener(p.get());
  for (const TrayIcon& icon : tray_icons()) p->icon_added(icon);
  // Windows made before the switch get their X windows too.
  std::vector<HWND> tops;
  {
    LayerLock lock;
    for (gui::Window* t : gui::top_levels())
      if (t != gui::desktop()) tops.push_back(t->handle);
  }
  for (HWND h : tops) p->window_created(h);
  gui::start_x11_clipboard(name);
  return true;
}

void stop_display_presenter() {
  gui::stop_x11_clipboard();
  if (auto p = gui::current()) {
    p->stop_and_join();
    gui::set_presenter(nullptr);
  }
}

void sync_display() {
  if (auto p = gui::current()) p->sync();
}

unsigned long native_child_window(HWND child) {
  auto p = gui::current();
  return p ? p->native_child(child) : 0;
}

unsigned long x11_window_of(HWND top) {
  auto p = gui::current();
  return p ? p->window_of(top) : 0;
}

PresenterStatistics presenter_statistics() {
  return PresenterStatistics{gui::g_composed_pixels, gui::g_uploaded_pixels, gui::g_uploads};
}

void set_whole_window_presenting(bool whole) { gui::g_whole_windows = whole; }

}  // namespace platform
