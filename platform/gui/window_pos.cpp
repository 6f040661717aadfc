// Position, size, stacking and visibility of windows, and the coordinate
// conversions.
#include <algorithm>

#include "platform/gui/message_queue.h"
#include "platform/gui/presenter.h"
#include "platform/gui/window.h"

using namespace platform::gui;
using platform::LayerLock;

namespace {

// Moves a window that is already linked to a new place among its siblings, or among the top-level
// windows, for SetWindowPos. A window that is not found in its list stays where it is.
// HWND_TOPMOST and HWND_NOTOPMOST set or clear WS_EX_TOPMOST and then place the window as HWND_TOP
// would.
void relink(Window* w, HWND after) {
  auto& list = w->parent ? w->parent->children : top_levels();
  auto it = std::find(list.begin(), list.end(), w);
  if (it == list.end()) return;
  list.erase(it);
  // The topmost flag changes before the insertion point is chosen, so a window just made
  // non-topmost lands below every topmost window that remains.
  if (after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
  // The list is kept top first, so its end is the bottom of the Z order.
  if (after == HWND_BOTTOM) {
    list.push_back(w);
    return;
  }
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    auto at = list.begin();
    // A non-topmost top-level window skips the run of topmost windows at the front. Children
    // ignore the flag.
    if (!w->parent && !(w->ex_style & WS_EX_TOPMOST))
      while (at != list.end() && ((*at)->ex_style & WS_EX_TOPMOST)) ++at;
    list.insert(at, w);
    if (!w->parent) {
      // Owned windows stay above their owner, and so do the windows they
      // own in turn (a dialog opened from a dialog), in their own order.
      std::vector<Window*> owned;
      // Owned windows are collected in their current top-first order. Each one is then reinserted
      // just before `w`, after the ones already moved, so they keep their relative order. Owned
      // [A, B] ends as A, B, w.
      for (Window* t : list)
        if (t != w && owned_by(w, t)) owned.push_back(t);
      for (Window* o : owned) {
        list.erase(std::find(list.begin(), list.end(), o));
        list.insert(std::find(list.begin(), list.end(), w), o);
      }
    }
    return;
  }
  // A real window handle: `w` goes right after it in the top-first list, which is just below it. A
  // handle that is not in the same list puts `w` at the front.
  Window* a = window_ptr(after);
  auto pos = std::find(list.begin(), list.end(), a);
  if (pos == list.end()) list.insert(list.begin(), w);
  else list.insert(pos + 1, w);
}

// Gives the client rectangle in the parent's client coordinates, the form WM_NCCALCSIZE works in.
// Example: rect.left 10 and client.left 3 give 13; rect.top 20 and client.top 25 give 45.
RECT client_in_parent(const Window* w) {
  return RECT{w->rect.left + w->client.left, w->rect.top + w->client.top,
              w->rect.left + w->client.right, w->rect.top + w->client.bottom};
}

}  // namespace

// Works in three phases. It first reads the old geometry under the lock. It then sends
// WM_WINDOWPOSCHANGING and WM_NCCALCSIZE with the lock released. Finally it applies the result
// under the lock and, after releasing it, handles activation, WM_WINDOWPOSCHANGED and the
// presenter. The window is looked up again in every phase, because a handler may destroy it in
// between.
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
  RECT old_rect{}, old_client_parent{};
  bool was_visible = false, top_level = false;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w || w == desktop()) return FALSE;
    old_rect = w->rect;
    old_client_parent = client_in_parent(w);
    was_visible = w->style & WS_VISIBLE;
    top_level = w->is_top_level();
    // The kept position and size are filled in before WM_WINDOWPOSCHANGING, so a handler sees the
    // real values rather than the caller's zeros.
    if (flags & SWP_NOMOVE) wp.x = old_rect.left, wp.y = old_rect.top;
    if (flags & SWP_NOSIZE) wp.cx = w->width(), wp.cy = w->height();
    // Show and hide flags that would not change WS_VISIBLE are dropped, so `shown` and `hidden`
    // later stand only for real changes.
    if ((flags & SWP_SHOWWINDOW) && was_visible) wp.flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !was_visible) wp.flags &= ~SWP_HIDEWINDOW;
  }
  if (!(wp.flags & SWP_NOSENDCHANGING)) call_window(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  flags = wp.flags;
  // What the flags keep stays kept, whatever a WM_WINDOWPOSCHANGING handler
  // wrote into the other fields.
  if (flags & SWP_NOMOVE) wp.x = old_rect.left, wp.y = old_rect.top;
  if (flags & SWP_NOSIZE) wp.cx = old_rect.right - old_rect.left, wp.cy = old_rect.bottom - old_rect.top;
  // Negative sizes clamp to zero, so new_rect is never inverted.
  wp.cx = std::max(0, wp.cx);
  wp.cy = std::max(0, wp.cy);
  RECT new_rect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  bool moved = new_rect.left != old_rect.left || new_rect.top != old_rect.top;
  bool sized = (new_rect.right - new_rect.left) != (old_rect.right - old_rect.left) ||
               (new_rect.bottom - new_rect.top) != (old_rect.bottom - old_rect.top);
  RECT new_client_parent;
  // Only a size change or SWP_FRAMECHANGED asks the window for a new client area. rgrc[0] goes in
  // as the new window rectangle and comes back as the new client rectangle, both in parent
  // coordinates.
  if (sized || (flags & SWP_FRAMECHANGED)) {
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = new_rect;
    p.rgrc[1] = old_rect;
    p.rgrc[2] = old_client_parent;
    p.lppos = &wp;
    call_window(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    new_client_parent = p.rgrc[0];
  } else {
    // A pure move shifts the old client rectangle by the window's offset. Example: moving from
    // (10,10) to (30,5) shifts the client by +20 and -5.
    new_client_parent = RECT{old_client_parent.left + new_rect.left - old_rect.left,
                             old_client_parent.top + new_rect.top - old_rect.top,
                             old_client_parent.right + new_rect.left - old_rect.left,
                             old_client_parent.bottom + new_rect.top - old_rect.top};
  }
  bool shown = false, hidden = false, became_visible = false;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return FALSE;
    // This is taken before the style flags change, so `became_visible` compares against the state
    // before this call.
    bool visible_before = really_visible(w);
    // A child's old area in its parent is repainted when it moves, resizes or hides. Top-level
    // windows have their own surfaces and so no parent area.
    if (!top_level && visible_before && (moved || sized || (flags & SWP_HIDEWINDOW)))
      invalidate_parent_area(w, old_rect);
    w->rect = new_rect;
    // Converts back to coordinates relative to the window. The clamps below turn an inverted
    // rectangle from a WM_NCCALCSIZE handler into an empty client area.
    w->client = RECT{new_client_parent.left - new_rect.left, new_client_parent.top - new_rect.top,
                     new_client_parent.right - new_rect.left, new_client_parent.bottom - new_rect.top};
    if (w->client.right < w->client.left) w->client.right = w->client.left;
    if (w->client.bottom < w->client.top) w->client.bottom = w->client.top;
    if (!(flags & SWP_NOZORDER)) relink(w, wp.hwndInsertAfter);
    if (flags & SWP_SHOWWINDOW) {
      w->style |= WS_VISIBLE;
      shown = true;
    }
    if (flags & SWP_HIDEWINDOW) {
      w->style &= ~WS_VISIBLE;
      hidden = true;
    }
    // Reallocates the top-level surface only when the size changed, keeping the pixels that still
    // fit.
    if (top_level) ensure_surface(w);
    geometry_changed();
    bool visible_now = really_visible(w);
    became_visible = visible_now && !visible_before;
    // The whole tree, including the frame, is invalidated when the window just appeared, resized,
    // had its frame changed, or is a child that moved. A top-level window that only moved keeps
    // its surface as it is.
    if (visible_now && !(flags & SWP_NOREDRAW)) {
      if (became_visible || sized || (flags & SWP_FRAMECHANGED) || (moved && !top_level))
        invalidate_window(w, nullptr, true, true, true);
    }
    // The copy sent with WM_WINDOWPOSCHANGED reports what really happened. A move to the same spot
    // arrives as SWP_NOMOVE.
    if (!moved) wp.flags |= SWP_NOMOVE;
    if (!sized) wp.flags |= SWP_NOSIZE;
  }
  // Runs with the lock released and after WS_VISIBLE has been cleared, so activation and focus can
  // move to other windows.
  if (hidden) window_leaving(hwnd);
  // Only top-level windows are activated, and only when they were shown or restacked, are visible
  // and the caller did not pass SWP_NOACTIVATE.
  if (top_level && !(flags & SWP_NOACTIVATE) && (shown || !(flags & SWP_NOZORDER)) && IsWindowVisible(hwnd))
    activate_window(hwnd, WA_ACTIVE);
  call_window(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  // A WM_WINDOWPOSCHANGED handler may have destroyed the window, so the presenter is told only
  // about a live one.
  if (top_level && IsWindow(hwnd)) {
    unsigned what = 0;
    if (moved || sized) what |= kChangeGeometry;
    if (shown || hidden) what |= kChangeVisibility;
    if (!(flags & SWP_NOZORDER)) what |= kChangeStacking;
    if (what) presenter().window_changed(hwnd, what);
  }
  (void)was_visible;
  (void)became_visible;
  return TRUE;
}

// A SetWindowPos that keeps the Z order and activation. A repaint of FALSE only suppresses
// invalidation.
BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, w, h,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Keeps the minimized and maximized fields in step with the WS_MINIMIZE and WS_MAXIMIZE style
// bits.
static void set_state_flags(HWND hwnd, bool minimized, bool maximized) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return;
  w->minimized = minimized;
  w->maximized = maximized;
  w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | (minimized ? WS_MINIMIZE : 0) |
             (maximized ? WS_MAXIMIZE : 0);
  geometry_changed();
}

// Takes a snapshot of the state under the lock and acts with the lock released. It returns whether
// WS_VISIBLE was set before the call, not whether the command succeeded.
BOOL ShowWindow(HWND hwnd, int cmd) {
  bool was_visible, child, minimized, maximized;
  RECT restore;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return FALSE;
    was_visible = w->style & WS_VISIBLE;
    child = !w->is_top_level();
    minimized = w->minimized;
    maximized = w->maximized;
    restore = w->restore_rect;
  }
  // Sends WM_SHOWWINDOW only to a window not yet visible, then shows it through SetWindowPos.
  // Children are never restacked or activated by this helper.
  auto show = [&](bool activate) {
    if (!IsWindow(hwnd)) return;
    bool now_visible = GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE;
    if (!now_visible) call_window(hwnd, WM_SHOWWINDOW, TRUE, 0);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | (child ? SWP_NOZORDER : 0) |
                     (activate && !child ? 0 : SWP_NOACTIVATE));
  };
  switch (cmd) {
    case SW_HIDE:
      // Hiding an already hidden window sends nothing and returns FALSE.
      if (!was_visible) return FALSE;
      call_window(hwnd, WM_SHOWWINDOW, FALSE, 0);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      // restore_rect is saved only from a normal window. A maximized window's rect is the
      // maximized area, so the normal rect saved earlier is kept.
      if (!minimized) {
        {
          LayerLock lock;
          Window* w = window_ptr(hwnd);
          if (!maximized && w) w->restore_rect = w->rect;
        }
        // Minimizing keeps the maximized flag, so a later SW_RESTORE brings the window back
        // maximized.
        set_state_flags(hwnd, true, maximized);
        // A minimized top-level window gives up activation and focus at once.
        if (!child) window_leaving(hwnd);
        call_window(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      // A hidden window being minimized is shown without activation, and its geometry stays the
      // same.
      if (!was_visible) {
        call_window(hwnd, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      // really_visible treats a minimized top-level window as hidden, so the presenter is told
      // even when WS_VISIBLE did not change.
      if (!child) presenter().window_changed(hwnd, kChangeVisibility);
      break;
    }
    case SW_SHOWMAXIMIZED: {
      if (!maximized) {
        {
          LayerLock lock;
          Window* w = window_ptr(hwnd);
          if (w && !minimized) w->restore_rect = w->rect;
        }
        set_state_flags(hwnd, false, true);
        // The maximized area is the whole screen for a top-level window and the parent's client
        // area for a child.
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (child) GetClientRect(GetParent(hwnd), &work);
        call_window(hwnd, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(hwnd, HWND_TOP, work.left, work.top, work.right - work.left,
                     work.bottom - work.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED | (child ? SWP_NOZORDER : 0));
      } else {
        // A window minimized while maximized only loses its minimized flag. Its rectangle is still
        // the maximized one.
        if (minimized) set_state_flags(hwnd, false, true);
        show(true);
      }
      break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      // Restoring from minimized works as follows. SW_RESTORE of a window that was maximized
      // before minimizing returns it to maximized. Every other case goes back to restore_rect. The
      // inner condition reduces to "maximized and the command is not SW_RESTORE".
      if (minimized) {
        set_state_flags(hwnd, false, maximized && cmd == SW_RESTORE);
        if (!(maximized && cmd == SW_RESTORE) && maximized)
          SetWindowPos(hwnd, nullptr, restore.left, restore.top, restore.right - restore.left,
                       restore.bottom - restore.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        // A minimized window showed no content, so all of it is invalidated when it comes back.
        InvalidateRect(hwnd, nullptr, TRUE);
        call_window(hwnd, WM_SIZE, maximized && cmd == SW_RESTORE ? SIZE_MAXIMIZED : SIZE_RESTORED, 0);
        if (!child) presenter().window_changed(hwnd, kChangeVisibility);
      } else if (maximized) {
        // A maximized, not minimized window returns to its saved normal rectangle.
        set_state_flags(hwnd, false, false);
        SetWindowPos(hwnd, nullptr, restore.left, restore.top, restore.right - restore.left,
                     restore.bottom - restore.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      }
      show(true);
      // A top-level window restored from minimized is also activated here, after show().
      if (minimized && !child) activate_window(hwnd, WA_ACTIVE);
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      show(false);
      break;
    default:
      show(true);
      break;
  }
  return was_visible;
}

// Gives screen coordinates even for children, whose rect is in their parent's client coordinates.
BOOL GetWindowRect(HWND hwnd, LPRECT out) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || !out) return FALSE;
  POINT o = window_origin_on_screen(w);
  *out = RECT{o.x, o.y, o.x + w->width(), o.y + w->height()};
  return TRUE;
}

// The origin is always (0,0). Only the size comes from the client rectangle.
BOOL GetClientRect(HWND hwnd, LPRECT out) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || !out) return FALSE;
  *out = RECT{0, 0, w->client_width(), w->client_height()};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = client_origin_on_screen(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = client_origin_on_screen(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

// A null handle or the desktop means screen coordinates. The return value packs dx in the low word
// and dy in the high word. Example: client origins (100,50) and (40,20) give dx 60 and dy 30, the
// points shift by that, and MAKELONG(60,30) is returned. SetLastError(0) lets a caller tell a zero
// offset apart from a failure.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  LayerLock lock;
  POINT a{0, 0}, b{0, 0};
  Window* wf = from ? window_ptr(from) : nullptr;
  Window* wt = to ? window_ptr(to) : nullptr;
  if ((from && !wf) || (to && !wt)) return 0;
  if (wf && wf != desktop()) a = client_origin_on_screen(wf);
  if (wt && wt != desktop()) b = client_origin_on_screen(wt);
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  return int(MAKELONG(DWORD(dx), DWORD(dy)));
}

namespace platform::gui {

namespace {

// Whether the pixel at screen point `pt` of `w`'s tree waits to be
// painted: it is not settled then (a dialog erased to its colour key whose
// controls are still to come) and shows nothing about whether the window
// lets the pointer through there. Only the windows under the point count:
// a button elsewhere that waits to be drawn as no longer hot (the pointer
// just left it for the frame's free area) must not take the press there.
bool awaits_paint_at(const Window* w, POINT pt) {
  if (!(w->style & WS_VISIBLE)) return false;
  POINT o = window_origin_on_screen(w);
  RECT r{o.x, o.y, o.x + w->width(), o.y + w->height()};
  if (!PtInRect(&r, pt)) return false;
  // A dirty frame or a pending internal paint unsettles the whole window. Otherwise only the
  // pending update region at the point counts, tested in client coordinates.
  if (needs_paint(w)) {
    if (w->frame_dirty || w->internal_paint) return true;
    POINT c = client_origin_on_screen(w);
    if (w->update.contains(pt.x - c.x, pt.y - c.y)) return true;
  }
  // A child under the point that still waits to paint counts as well, at any depth.
  for (const Window* c : w->children)
    if (awaits_paint_at(c, pt)) return true;
  return false;
}

// Layered windows let the pointer through where they show nothing: pixels
// of their colour key, and fully transparent pixels of their own content.
bool see_through_at(const Window* t, int x, int y) {
  // `x` and `y` are window coordinates of the top-level window `t`.
  if (!(t->ex_style & WS_EX_LAYERED)) return false;
  // Content from UpdateLayeredWindow takes precedence over SetLayeredWindowAttributes.
  if (t->layered_image) {
    const gdi::Surface& img = *t->layered_image;
    // Points beyond the image show nothing, so they let the pointer through.
    if (x >= img.width() || y >= img.height()) return true;
    // Per-pixel alpha counts only when both ULW_ALPHA and AC_SRC_ALPHA are set. The top byte of
    // the pixel is its alpha, and 0 lets the pointer through.
    bool per_pixel = (t->layered_ulw_flags & ULW_ALPHA) && (t->layered_blend.AlphaFormat & AC_SRC_ALPHA);
    uint32_t v = img.pixel(x, y);
    if (per_pixel && (v >> 24) == 0) return true;
    // The colour key compares only the low 24 bits, so alpha plays no part in the match.
    return (t->layered_ulw_flags & ULW_COLORKEY) &&
           (v & 0xFFFFFF) == (gdi::pixel_from_colorref(t->layered_ulw_key) & 0xFFFFFF);
  }
  POINT on_screen = window_origin_on_screen(t);
  on_screen.x += x;
  on_screen.y += y;
  // Under SetLayeredWindowAttributes only a colour key lets the pointer through. A window still
  // waiting to paint at the point catches it, whatever its pixel shows. Alpha alone never lets it
  // pass.
  if (t->layered_attrs && (t->layered_flags & LWA_COLORKEY) && t->surface && !awaits_paint_at(t, on_screen))
    return (t->surface->pixel(x, y) & 0xFFFFFF) == (gdi::pixel_from_colorref(t->layered_key) & 0xFFFFFF);
  return false;
}

}  // namespace

// The deepest visible window at a screen point inside `w` (`w` itself when
// no child of it lies there).
Window* deepest_child_at(Window* w, POINT pt, bool skip_disabled_children) {
  // Descends one level per pass. A point outside the current window's client area stops the
  // descent, so hits on a frame belong to that window itself.
  while (true) {
    POINT co = client_origin_on_screen(w);
    RECT cr{co.x, co.y, co.x + w->client_width(), co.y + w->client_height()};
    if (!PtInRect(&cr, pt)) return w;
    Window* hit = nullptr;
    // Children are kept top first, so the first match is the topmost child at the point.
    for (Window* c : w->children) {
      if (!(c->style & WS_VISIBLE)) continue;
      if (skip_disabled_children && (c->style & WS_DISABLED)) continue;
      if (c->ex_style & WS_EX_TRANSPARENT) continue;
      POINT cw = window_origin_on_screen(c);
      RECT rr{cw.x, cw.y, cw.x + c->width(), cw.y + c->height()};
      if (!PtInRect(&rr, pt)) continue;
      // The shape is in window coordinates, hence the offset from the child's screen origin.
      if (c->has_shape && !c->shape.contains(pt.x - cw.x, pt.y - cw.y)) continue;
      hit = c;
      break;
    }
    if (!hit) return w;
    w = hit;
  }
}

// The deepest visible, enabled window at a screen point, as input finds it.
Window* window_at(POINT pt, bool skip_disabled_children) {
  // Top-level windows are scanned top first, skipping hidden and minimized ones. A point outside a
  // window's shape, or on a see-through pixel, falls to the next window below.
  // skip_disabled_children affects only children, so a disabled top-level window can still be
  // returned.
  for (Window* t : top_levels()) {
    if (!(t->style & WS_VISIBLE) || t->minimized) continue;
    POINT o = window_origin_on_screen(t);
    RECT r{o.x, o.y, o.x + t->width(), o.y + t->height()};
    if (!PtInRect(&r, pt)) continue;
    if (t->has_shape && !t->shape.contains(pt.x - o.x, pt.y - o.y)) continue;
    if (see_through_at(t, pt.x - o.x, pt.y - o.y)) continue;
    return deepest_child_at(t, pt, skip_disabled_children);
  }
  return nullptr;
}

// What a press passes to when `w` answers HTTRANSPARENT: the deepest
// window at the point among the siblings beneath `w`, else its parent.
Window* window_beneath(Window* w, POINT pt) {
  // Returns null for a top-level window. Siblings after `w` in the top-first list lie beneath it,
  // and disabled ones are always skipped here.
  Window* parent = w->parent;
  if (!parent) return nullptr;
  auto& kids = parent->children;
  auto self = std::find(kids.begin(), kids.end(), w);
  if (self == kids.end()) return parent;
  for (auto it = std::next(self); it != kids.end(); ++it) {
    Window* c = *it;
    if (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || (c->ex_style & WS_EX_TRANSPARENT)) continue;
    POINT cw = window_origin_on_screen(c);
    RECT rr{cw.x, cw.y, cw.x + c->width(), cw.y + c->height()};
    if (!PtInRect(&rr, pt)) continue;
    if (c->has_shape && !c->shape.contains(pt.x - cw.x, pt.y - cw.y)) continue;
    return deepest_child_at(c, pt, true);
  }
  return parent;
}

}  // namespace platform::gui

HWND WindowFromPoint(POINT pt) {
  LayerLock lock;
  Window* w = window_at(pt, true);
  return w ? w->handle : nullptr;
}

// `pt` is in the parent's client coordinates, the same ones the children's rects use, so they are
// compared directly. This considers every child in top-first order, whatever its style. It returns
// null outside the client area and the parent when no child is hit.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  LayerLock lock;
  Window* p = window_ptr(parent);
  if (!p) return nullptr;
  if (pt.x < 0 || pt.y < 0 || pt.x >= p->client_width() || pt.y >= p->client_height()) return nullptr;
  for (Window* c : p->children) {
    RECT r = c->rect;
    if (PtInRect(&r, pt)) return c->handle;
  }
  return parent;
}

// Measures the frame by running default_client_rect on a 1000x1000 probe, then grows `rc` by each
// side's inset. Example: a probe client of {8,31,992,992} moves left by 8, top by 31, right by 8
// and bottom by 8.
BOOL AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL, DWORD ex_style) {
  if (!rc) return FALSE;
  RECT probe{0, 0, 1000, 1000};
  RECT c = default_client_rect(style, ex_style, probe, nullptr);
  rc->left -= c.left;
  rc->top -= c.top;
  rc->right += probe.right - c.right;
  rc->bottom += probe.bottom - c.bottom;
  return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return 0;
    if (rgn) {
      // The region's content is copied into the window. The handle itself is deleted after the
      // lock is released.
      auto r = platform::gdi::region_of(rgn);
      if (!r) return 0;
      w->shape = r->region;
      w->has_shape = true;
    } else {
      w->has_shape = false;
      w->shape.clear();
    }
    // The top-level window's outline changed, so the presenter must show all of it again.
    if (w->is_top_level()) damage_whole(w);
    geometry_changed();
    if (redraw && really_visible(w)) {
      // For a child, its area in the parent is repainted, so pixels now outside the new shape get
      // redrawn.
      if (w->parent) invalidate_parent_area(w, w->rect);
      invalidate_window(w, nullptr, true, true, true);
    }
  }
  // The system owns the region from now on.
  if (rgn) DeleteObject(rgn);
  return 1;
}

// Copies the shape into the caller's region and returns its kind. It returns ERROR when the window
// has no shape.
int GetWindowRgn(HWND hwnd, HRGN rgn) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  auto r = platform::gdi::region_of(rgn);
  if (!w || !r || !w->has_shape) return ERROR;
  r->region = w->shape;
  return r->region.kind();
}
