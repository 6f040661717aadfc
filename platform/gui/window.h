// The window objects behind HWNDs and the helpers every part of the window
// system shares. Internal to the layer. Everything here is read and written
// with the layer lock held; a window procedure is never called with it held,
// so code that calls out looks windows up again afterwards.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/layer_lock.h"
#include "platform/gdi/surface.h"
#include "platform/gui/winuser.h"

namespace platform::gui {

using gdi::Region;

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int class_extra = 0;
  int window_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON small_icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

struct DialogState;

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};    // the window, in its parent's client coordinates (top level: screen)
  RECT client{};  // the client area, relative to the window's top-left corner
  Window* parent = nullptr;  // null for top-level windows
  HWND owner = nullptr;      // top-level windows only
  std::vector<Window*> children;  // the top of the Z order first
  WNDPROC proc = nullptr;
  LONG_PTR user_data = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::vector<LONG_PTR> extra;  // cbWndExtra, in pointer-sized slots
  std::string text;
  std::vector<std::pair<std::string, HANDLE>> props;
  DWORD thread = 0;

  Region update;  // client coordinates
  bool needs_erase = false;
  bool frame_dirty = false;
  bool internal_paint = false;

  bool destroying = false;
  bool has_shape = false;
  Region shape;  // SetWindowRgn, window coordinates

  bool layered_attrs = false;  // SetLayeredWindowAttributes
  COLORREF layered_key = 0;
  BYTE layered_alpha = 255;
  DWORD layered_flags = 0;
  std::shared_ptr<gdi::Surface> layered_image;  // UpdateLayeredWindow content
  BLENDFUNCTION layered_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  DWORD layered_ulw_flags = 0;
  COLORREF layered_ulw_key = 0;

  std::shared_ptr<gdi::Surface> surface;  // top-level windows: the pixels of the whole tree
  // Top-level windows: what changed (window coordinates) since a presenter
  // last showed the window; everything when `damaged_whole`.
  Region damage;
  bool damaged_whole = true;

  SCROLLINFO scroll[2]{};
  HICON icon_big = nullptr;
  HICON icon_small = nullptr;
  bool minimized = false;
  bool maximized = false;
  RECT restore_rect{};
  HWND last_active_popup = nullptr;

  std::unique_ptr<DialogState> dialog;

  bool is_top_level() const { return parent == nullptr; }
  int width() const { return rect.right - rect.left; }
  int height() const { return rect.bottom - rect.top; }
  int client_width() const { return client.right - client.left; }
  int client_height() const { return client.bottom - client.top; }
};

struct DialogState {
  HFONT font = nullptr;
  bool own_font = false;
  bool ended = false;
  bool modal = false;
  INT_PTR result = 0;
  HWND saved_focus = nullptr;
  HWND disabled_owner = nullptr;  // a modal run's owner, enabled again at the end
  UINT default_id = 0;
  SIZE base_units{6, 13};
};

// ---- The tree (layer lock held) ----------------------------------------------
Window* window_ptr(HWND hwnd);
std::shared_ptr<Window> window_shared(HWND hwnd);
// Top-level windows, top of the Z order first.
std::vector<Window*>& top_levels();
Window* desktop();
std::shared_ptr<WindowClass> find_class(LPCSTR name);
Window* top_level_of(Window* w);
bool is_descendant(const Window* ancestor, const Window* w);
// Whether `w` is owned by `owner`, directly or through owned windows (a
// dialog opened from a dialog).
bool owned_by(const Window* owner, const Window* w);
// The window and all its ancestors are shown (and the top level is not
// minimized).
bool really_visible(const Window* w);
bool enabled_chain(const Window* w);
// The window that stands in for `w` while a modal loop keeps it disabled:
// the topmost shown, enabled window of its thread that it owns (directly or
// through owned windows), other than `leaving`. Null when `w` is enabled or
// owns none such.
Window* modal_stand_in(const Window* w, const Window* leaving = nullptr);
POINT window_origin_on_screen(const Window* w);
POINT client_origin_on_screen(const Window* w);
// Where a window's origin (client or whole) lies in its top-level surface.
POINT origin_in_surface(const Window* w, bool whole_window);
// The part of the top-level surface a DC of the window may draw on.
Region visible_region(const Window* w, bool whole_window);
// Its client rectangle as a region in client coordinates.
Region client_region(const Window* w);
void ensure_surface(Window* top);

// Handles of every window of a thread (or all threads with 0), in tree
// order: parents before children, top-level windows bottom to top.
std::vector<HWND> windows_in_paint_order(DWORD thread);

// ---- Calls into windows (no lock held) ---------------------------------------
// Runs the thread's WH_CALLWNDPROC hooks, then the window's current procedure.
LRESULT call_window(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// A CBT hook verdict for a new window: true when creation may go on.
bool cbt_allows_create(HWND hwnd, CREATESTRUCTA* cs, HWND insert_after);

// ---- Painting (layer lock held) -------------------------------------------------
// Adds to a window's update region (client coordinates; null = all of it).
// Children are included when asked, or when the window does not clip them.
void invalidate_window(Window* w, const Region* client_area, bool erase, bool children,
                       bool frame);
void validate_window(Window* w, const Region* client_area);
bool needs_paint(const Window* w);
// Damage of a top-level window: the parts a presenter must show again.
void add_damage(Window* top, const Region& in_window);
void damage_whole(Window* top);
// Hands the damage over and forgets it: true with `*out` empty when the
// whole window changed.
bool take_damage(Window* top, Region* out);
// The area a window covered in its parent (or, for top-level windows,
// nothing) is repainted: used when it moves, resizes or hides.
void invalidate_parent_area(Window* w, const RECT& rect_in_parent);

// ---- Non-client area -----------------------------------------------------------------
// The client rectangle the default WM_NCCALCSIZE leaves inside `window_rect`.
RECT default_client_rect(DWORD style, DWORD ex_style, const RECT& window_rect, const Window* w);
// Recomputes a window's client rectangle through WM_NCCALCSIZE (no lock held).
void recalc_client_rect(HWND hwnd, bool calc_valid_rects);

// ---- Activation (no lock held) ----------------------------------------------------
// Makes a top-level window the active one of its thread (WM_NCACTIVATE,
// WM_ACTIVATE), bringing it to the top.
void activate_window(HWND hwnd, int how /* WA_ACTIVE or WA_CLICKACTIVE */);
// A window hid or is about to go: activation and focus move elsewhere.
void window_leaving(HWND hwnd);

// The system menu (Alt+Space, a click on the caption icon) belongs to the
// menus; until they install a handler, SC_KEYMENU and SC_MOUSEMENU do nothing.
using SystemMenuHandler = void (*)(HWND hwnd, WPARAM command, LPARAM lp);
void set_system_menu_handler(SystemMenuHandler handler);
SystemMenuHandler current_system_menu_handler();
// Whether the window's close command is live: false once its own system
// menu greys SC_CLOSE (a question without a cancel answer), and its close
// box is then drawn disabled. A window with no menu of its own yet is live.
bool system_close_enabled(HWND hwnd);

// Default non-client behaviour (no lock held).
void paint_default_frame(HWND hwnd, HRGN update);
LRESULT default_hit_test(HWND hwnd, POINT screen);
void track_scroll_bar(HWND hwnd, int bar, POINT screen);

// Default scroll bars of a window (WS_HSCROLL/WS_VSCROLL), window coordinates.
bool scroll_bar_rect(const Window* w, int bar, RECT* out);
// A scroll bar's parts within its rectangle (the thumb is empty when the
// range fits the page) and its drawing: shared by the window scroll bars
// and the scroll bar control.
struct ScrollBarParts {
  RECT arrow1, arrow2, track, thumb;
};
ScrollBarParts scroll_bar_parts(const RECT& bar, const SCROLLINFO& si, bool vertical);
enum class ScrollBarLook { kNormal, kHot, kPressed, kDisabled };
void draw_scroll_bar(HDC hdc, const RECT& bar, const SCROLLINFO& si, bool vertical,
                     ScrollBarLook look = ScrollBarLook::kNormal);

// ---- Notifications to the presenter and the message queues ------------------------
void wake_thread(DWORD thread);
void geometry_changed();  // windows moved, showed, hid or restacked

// Helpers shared by the window calls.
void set_last_error(DWORD code);
DWORD current_thread_id();

}  // namespace platform::gui
