// The paint cycle: update regions, WM_PAINT and WM_ERASEBKGND through
// BeginPaint, window DCs, and where a window's pixels live (its top-level
// window's surface).
#include <algorithm>

#include "platform/gdi/gdi_objects.h"
#include "platform/gui/caret.h"
#include "platform/gui/compose.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/presenter.h"
#include "platform/gui/window.h"

namespace platform::gui {

namespace {

// Tells the DC layer where a window DC draws. A null handle means the whole composed screen at
// origin 0,0. Otherwise it is the top-level window's surface, created if needed, offset to this
// window's origin in it and clipped to its visible region, both taken whole or not as whole_window
// asks. Unknown handles and the desktop fail.
bool resolve_target(HWND hwnd, bool whole_window, gdi::DrawTarget* out) {
  if (!hwnd) {
    out->surface = compose_screen();
    out->origin_x = out->origin_y = 0;
    out->visible.set_rect(0, 0, out->surface->width(), out->surface->height());
    return true;
  }
  Window* w = window_ptr(hwnd);
  if (!w || w == desktop()) return false;
  Window* top = top_level_of(w);
  ensure_surface(top);
  out->surface = top->surface;
  POINT o = origin_in_surface(w, whole_window);
  out->origin_x = o.x;
  out->origin_y = o.y;
  out->visible = visible_region(w, whole_window);
  return true;
}

// Installs resolve_target while statics are initialized. invalidate_window names this flag so that
// the object, and the install it triggers, are kept.
const bool g_resolver_installed = [] {
  gdi::set_window_target_resolver(&resolve_target);
  return true;
}();

// Past this many rectangles a window's damage becomes its bounding box:
// a presenter then shows a little more than changed, but the set stays
// cheap to keep while nobody takes it (headless).
constexpr int kMaxDamageRects = 32;

// What a window DC may have drawn on: its part of the top-level surface,
// narrowed by the paint clip. Called as the DC goes.
void note_dc_damage(HDC hdc) {
  LayerLock lock;
  auto dc = gdi::dc_of(hdc);
  // Only window DCs that name a window report damage; memory DCs and screen DCs are left alone.
  if (!dc || dc->kind != gdi::DCObject::Kind::kWindow || !dc->hwnd) return;
  Window* w = window_ptr(dc->hwnd);
  if (!w || w == desktop()) return;
  Window* top = top_level_of(w);
  if (top->damaged_whole) return;  // nothing to narrow down
  Region r = visible_region(w, dc->whole_window);
  // The paint clip is in the DC's own coordinates, so it is shifted by the same origin before it
  // narrows the visible part.
  if (dc->has_meta_clip) {
    Region clip = dc->meta_clip;
    POINT o = origin_in_surface(w, dc->whole_window);
    clip.offset(o.x, o.y);
    r.intersect(clip);
  }
  add_damage(top, r);
}

// Tells the presenter that the root window's contents changed; a window with no root ancestor is
// skipped.
void content_changed(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (top) presenter().window_changed(top, kChangeContent);
}

}  // namespace

// client_area is in w's client coordinates, and null means all of it; it is clipped to the client
// area before it joins the update region. Children are walked when asked or when w lacks
// WS_CLIPCHILDREN. A child whose window rectangle meets the area outside its client area gets
// frame set, so its non-client part repaints too.
void invalidate_window(Window* w, const Region* client_area, bool erase, bool children, bool frame) {
  if (!w || w == desktop()) return;
  (void)g_resolver_installed;
  Region r = client_region(w);
  if (client_area) r.intersect(*client_area);
  if (!r.empty()) {
    w->update.unite(r);
    if (erase) w->needs_erase = true;
  }
  if (frame) w->frame_dirty = true;
  if (children || !(w->style & WS_CLIPCHILDREN)) {
    for (Window* c : w->children) {
      if (!(c->style & WS_VISIBLE)) continue;
      Region in_child_window = r;
      in_child_window.intersect_rect(c->rect.left, c->rect.top, c->rect.right, c->rect.bottom);
      if (in_child_window.empty()) continue;
      Region in_client = in_child_window;
      // Parent-client to child-client coordinates: with rect.left 10 and client.left 2, parent x
      // 15 becomes child x 3.
      in_client.offset(-(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
      Region client_part = client_region(c);
      client_part.offset(c->rect.left + c->client.left, c->rect.top + c->client.top);
      Region outside = in_child_window;
      outside.subtract(client_part);
      invalidate_window(c, &in_client, erase, children, frame || !outside.empty());
    }
  }
  // Wakes the window's own thread so that, if it is waiting for messages, it sees the pending
  // paint.
  if (w->thread != current_thread_id()) wake_thread(w->thread);
}

// in_window is in the top-level surface's coordinates. Once the whole window is damaged, nothing
// more is kept.
void add_damage(Window* top, const Region& in_window) {
  if (top->damaged_whole || in_window.empty()) return;
  top->damage.unite(in_window);
  // Example: adding a 33rd disjoint rectangle collapses all 33 into their one bounding box.
  if (pixman_region32_n_rects(top->damage.mut()) > kMaxDamageRects) {
    RECT b = top->damage.box();
    top->damage.set_rect(b.left, b.top, b.right, b.bottom);
  }
}

// The rectangles can go because the flag covers everything; add_damage ignores more until
// take_damage resets it.
void damage_whole(Window* top) {
  top->damaged_whole = true;
  top->damage.clear();
}

// Returns true with out emptied when the whole window was damaged, else copies the collected
// region. Either way both states are reset, so the next frame starts empty.
bool take_damage(Window* top, Region* out) {
  bool whole = top->damaged_whole;
  if (whole) out->clear();
  else *out = top->damage;
  top->damage.clear();
  top->damaged_whole = false;
  return whole;
}

// A null area validates everything. The pending erase is dropped only once nothing is left to
// paint, and frame_dirty and internal_paint stay as they are.
void validate_window(Window* w, const Region* client_area) {
  if (!w) return;
  if (client_area) w->update.subtract(*client_area);
  else w->update.clear();
  if (w->update.empty()) w->needs_erase = false;
}

// An update region, a dirty frame or an internal-paint request each count, but only while
// really_visible holds.
bool needs_paint(const Window* w) {
  return (!w->update.empty() || w->frame_dirty || w->internal_paint) && really_visible(w);
}

// rect_in_parent is in the parent's client coordinates. The parent erases, and its children
// repaint too. A window without a parent does nothing.
void invalidate_parent_area(Window* w, const RECT& rect_in_parent) {
  Window* p = w->parent;
  if (!p) return;
  Region r(rect_in_parent);
  invalidate_window(p, &r, true, true, false);
}

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

// A null handle means every top-level window. An unknown handle yields an empty list, which
// callers turn into FALSE.
static std::vector<Window*> targets_of(HWND hwnd) {
  std::vector<Window*> out;
  if (!hwnd) {
    out = top_levels();
    return out;
  }
  if (Window* w = window_ptr(hwnd)) out.push_back(w);
  return out;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
  LayerLock lock;
  auto list = targets_of(hwnd);
  if (list.empty()) return FALSE;
  for (Window* w : list) {
    if (rc) {
      Region r(*rc);
      // With children false, child windows repaint only when w lacks WS_CLIPCHILDREN.
      invalidate_window(w, &r, erase, false, false);
    } else {
      invalidate_window(w, nullptr, erase, false, false);
    }
  }
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return FALSE;
  auto r = platform::gdi::region_of(rgn);
  // A handle that names no region invalidates the whole client area, as a null RECT does.
  invalidate_window(w, r ? &r->region : nullptr, erase, false, false);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rc) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return FALSE;
  if (rc) {
    Region r(*rc);
    validate_window(w, &r);
  } else {
    validate_window(w, nullptr);
  }
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return FALSE;
  auto r = platform::gdi::region_of(rgn);
  validate_window(w, r ? &r->region : nullptr);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT out, BOOL) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return FALSE;
  // Only the bounding box is reported. The result says whether anything is left to paint.
  if (out) *out = w->update.box();
  return !w->update.empty();
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  auto r = platform::gdi::region_of(rgn);
  if (!w || !r) return ERROR;
  r->region = w->update;
  return r->region.kind();
}

// At most one message is sent, outside the lock, because the window procedure may call back in.
// WM_NCPAINT is sent when only the frame is dirty, with the flag cleared first; otherwise WM_PAINT
// is sent, and its BeginPaint handles the frame.
BOOL UpdateWindow(HWND hwnd) {
  bool paint = false, frame_only = false;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return FALSE;
    paint = needs_paint(w);
    frame_only = w->update.empty() && !w->internal_paint;
    if (paint && frame_only) w->frame_dirty = false;
  }
  if (!paint) return TRUE;
  if (frame_only) call_window(hwnd, WM_NCPAINT, 1, 0);
  else call_window(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags) {
  std::vector<HWND> to_update;
  {
    LayerLock lock;
    auto list = targets_of(hwnd);
    if (list.empty()) return FALSE;
    auto region = platform::gdi::region_of(rgn);
    for (Window* w : list) {
      Region area;
      const Region* a = nullptr;
      if (region) {
        a = &region->region;
      } else if (rc) {
        area = Region(*rc);
        a = &area;
      }
      // RDW_ALLCHILDREN forces the walk. RDW_NOCHILDREN stops it, unless the window lacks
      // WS_CLIPCHILDREN, where the default walk still reaches children.
      bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
      if (flags & RDW_INVALIDATE) invalidate_window(w, a, flags & RDW_ERASE, children, flags & RDW_FRAME);
      if (flags & RDW_INTERNALPAINT) w->internal_paint = true;
      if (flags & RDW_VALIDATE) {
        validate_window(w, a);
        if (flags & RDW_NOFRAME) w->frame_dirty = false;
        if (flags & RDW_NOINTERNALPAINT) w->internal_paint = false;
      }
      if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        // Handles are collected under the lock, parent first and then children in reverse list
        // order. They are updated only after unlocking, since UpdateWindow sends messages.
        std::function<void(Window*)> walk = [&](Window* x) {
          to_update.push_back(x->handle);
          if (!children) return;
          for (auto it = x->children.rbegin(); it != x->children.rend(); ++it) walk(*it);
        };
        walk(w);
      }
    }
  }
  for (HWND h : to_update) UpdateWindow(h);
  return TRUE;
}

// Runs in two locked phases. First the dirty frame is taken and WM_NCPAINT is sent unlocked. Then
// the update region, clipped to the client area, becomes the DC's paint clip and is cleared along
// with the erase and internal-paint flags. The window is looked up again because WM_NCPAINT may
// have destroyed it.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  bool frame = false;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return nullptr;
    frame = w->frame_dirty;
    w->frame_dirty = false;
  }
  if (frame) call_window(hwnd, WM_NCPAINT, 1, 0);
  bool erase;
  HDC hdc;
  Region area;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return nullptr;
    area = w->update;
    area.intersect(client_region(w));
    w->update.clear();
    erase = w->needs_erase;
    w->needs_erase = false;
    w->internal_paint = false;
    hdc = platform::gdi::create_window_dc(hwnd, false);
    platform::gdi::set_meta_clip(hdc, &area);
  }
  *ps = PAINTSTRUCT{};
  ps->hdc = hdc;
  ps->rcPaint = area.box();
  // fErase is true when WM_ERASEBKGND returned 0, so the background is left for the painter to
  // erase.
  if (erase) ps->fErase = call_window(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
  return hdc;
}

// The caret is drawn and the damage noted while the DC still exists; only then is the DC deleted
// and the presenter told.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  draw_caret_after_paint(hwnd, ps->hdc);
  note_dc_damage(ps->hdc);
  DeleteDC(ps->hdc);
  content_changed(hwnd);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  LayerLock lock;
  // A null handle gives a screen DC; an unknown non-null handle gives null.
  if (hwnd && !window_ptr(hwnd)) return nullptr;
  return platform::gdi::create_window_dc(hwnd, false);
}

HDC GetWindowDC(HWND hwnd) {
  LayerLock lock;
  if (hwnd && !window_ptr(hwnd)) return nullptr;
  return platform::gdi::create_window_dc(hwnd, true);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  LayerLock lock;
  Window* w = hwnd ? window_ptr(hwnd) : nullptr;
  if (hwnd && !w) return nullptr;
  bool whole = flags & DCX_WINDOW;
  HDC hdc = platform::gdi::create_window_dc(hwnd, whole);
  auto r = platform::gdi::region_of(clip);
  if (r && w && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    // The region is in screen coordinates.
    POINT o = whole ? window_origin_on_screen(w) : client_origin_on_screen(w);
    Region in_dc = r->region;
    in_dc.offset(-o.x, -o.y);
    if (flags & DCX_EXCLUDERGN) {
      // Excluding means keeping the complement: a very large rectangle around the origin minus the
      // region, so everything outside the region stays drawable.
      Region all(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21);
      all.subtract(in_dc);
      in_dc = all;
    }
    platform::gdi::set_meta_clip(hdc, &in_dc);
  }
  return hdc;
}

// Damage is noted before deletion because the DC is what names the window. Returns 0 when DeleteDC
// fails, and the presenter is not told then.
int ReleaseDC(HWND hwnd, HDC hdc) {
  note_dc_damage(hdc);
  if (!DeleteDC(hdc)) return 0;
  if (hwnd) content_changed(hwnd);
  return 1;
}

// Gives null for unknown DCs and for DCs that name no window.
HWND WindowFromDC(HDC hdc) {
  auto dc = platform::gdi::dc_of(hdc);
  return dc ? dc->hwnd : nullptr;
}
