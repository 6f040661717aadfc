// Device contexts: creation, the objects selected into them, their
// coordinate origins and their clip regions.
#include <algorithm>
#include <cstring>

#include "platform/gdi/canvas.h"
#include "platform/gdi/gdi_objects.h"

namespace platform::gdi {
// Gives the handle of the bitmap that a new memory DC starts with.
HGDIOBJ stock_default_bitmap();
}

using namespace platform::gdi;
using platform::LayerLock;

namespace {

// Half-extent of the square used as a DC's starting clip when it has none, so AND, DIFF, XOR and
// the clip-rect calls have a region to work on: 2^24 = 16777216 pixels each way.
constexpr int kHuge = 1 << 24;

// Returns null for an unknown handle and for any object that is not a DC, so every caller can
// reject both cases with one check.
DCObject* dc_ptr(HDC hdc) {
  auto* o = objects().peek(hdc);
  return o && o->type == ObjectType::kDC ? static_cast<DCObject*>(o) : nullptr;
}

// The old bitmap is released before the new one is marked, so reselecting the same bitmap leaves
// it marked. Stock bitmaps are never marked, so any number of DCs may hold one. The cached clip is
// dropped because the drawing surface changes.
void set_bitmap(DCObject* dc, HGDIOBJ handle, std::shared_ptr<BitmapObject> bm) {
  if (dc->state.bitmap) dc->state.bitmap->selected_in = 0;
  dc->state.bitmap = std::move(bm);
  dc->state.bitmap_handle = handle;
  if (dc->state.bitmap && !dc->state.bitmap->stock)
    dc->state.bitmap->selected_in = reinterpret_cast<uintptr_t>(dc);
  dc->clip_valid = false;
}

// Logical to device: subtract the window origin, add the viewport origin. Example: window org (10,
// 0), viewport org (100, 0), x = 15 gives 105.
POINT to_device(const DCObject* dc, int x, int y) {
  return POINT{x - dc->state.window_org.x + dc->state.viewport_org.x,
               y - dc->state.window_org.y + dc->state.viewport_org.y};
}

// Reports the kind of the effective clip that open_canvas builds; a DC it cannot open counts as
// NULLREGION.
int clip_kind(HDC hdc) {
  Canvas c;
  if (!open_canvas(hdc, &c)) return NULLREGION;
  return c.clip->kind();
}

}  // namespace

// The argument is ignored: every DC made here is a memory DC holding stock objects. The default
// bitmap is stored directly rather than through set_bitmap, so it gets no owner mark.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<DCObject>();
  dc->kind = DCObject::Kind::kMemory;
  dc->state.brush = brush_of(GetStockObject(WHITE_BRUSH));
  dc->state.brush_handle = GetStockObject(WHITE_BRUSH);
  dc->state.pen = pen_of(GetStockObject(BLACK_PEN));
  dc->state.pen_handle = GetStockObject(BLACK_PEN);
  dc->state.font = font_of(GetStockObject(SYSTEM_FONT));
  dc->state.font_handle = GetStockObject(SYSTEM_FONT);
  dc->state.bitmap = bitmap_of(stock_default_bitmap());
  dc->state.bitmap_handle = stock_default_bitmap();
  return add_object<HDC>(dc);
}

// Clears the owner mark on the current bitmap and on saved-state bitmaps still marked with this
// DC, so SelectObject can put them into another DC afterwards.
BOOL DeleteDC(HDC hdc) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  if (!dc) return FALSE;
  if (dc->state.bitmap) dc->state.bitmap->selected_in = 0;
  for (DCState& s : dc->saved)
    if (s.bitmap && s.bitmap->selected_in == reinterpret_cast<uintptr_t>(dc)) s.bitmap->selected_in = 0;
  objects().remove(hdc);
  return TRUE;
}

// Pushes a copy of the state and returns the new depth, which is the level RestoreDC accepts.
int SaveDC(HDC hdc) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->state);
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  if (!dc) return FALSE;
  int n = int(dc->saved.size());
  // A negative level counts back from the newest save: with n = 3, -1 gives level 3 and -3 gives
  // level 1. That level and all above it are discarded.
  int level = saved < 0 ? n + saved + 1 : saved;
  if (level < 1 || level > n) return FALSE;
  DCState s = dc->saved[size_t(level - 1)];
  dc->saved.resize(size_t(level - 1));
  std::shared_ptr<BitmapObject> bm = s.bitmap;
  HGDIOBJ bm_handle = s.bitmap_handle;
  dc->state = std::move(s);
  // The bitmap is cleared before set_bitmap, so set_bitmap finds no previous bitmap to release and
  // then marks the restored one as selected here.
  dc->state.bitmap = nullptr;
  set_bitmap(dc, bm_handle, bm);
  dc->clip_valid = false;
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  GdiObject* o = objects().peek(obj);
  if (!dc || !o) return nullptr;
  DCState& st = dc->state;
  HGDIOBJ old = nullptr;
  switch (o->type) {
    case ObjectType::kBrush:
      old = st.brush_handle;
      st.brush = brush_of(obj);
      st.brush_handle = obj;
      return old;
    case ObjectType::kPen:
      old = st.pen_handle;
      st.pen = pen_of(obj);
      st.pen_handle = obj;
      return old;
    case ObjectType::kFont:
      old = st.font_handle;
      st.font = font_of(obj);
      st.font_handle = obj;
      return old;
    case ObjectType::kBitmap: {
      // Bitmaps go only into memory DCs and are refused while marked as selected into a different
      // DC; a refusal returns null and changes nothing.
      if (dc->kind != DCObject::Kind::kMemory) return nullptr;
      auto bm = bitmap_of(obj);
      if (bm->selected_in && bm->selected_in != reinterpret_cast<uintptr_t>(dc)) return nullptr;
      old = st.bitmap_handle;
      set_bitmap(dc, obj, bm);
      return old;
    }
    case ObjectType::kRegion:
      // A region is not stored as an object: it becomes the clip, and the return value is the
      // resulting region kind cast to a handle, not a previous region.
      return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(hdc, static_cast<HRGN>(obj))));
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  if (!dc) return nullptr;
  // Regions have no case here, so asking for one yields null.
  switch (type) {
    case OBJ_BRUSH: return dc->state.brush_handle;
    case OBJ_PEN: return dc->state.pen_handle;
    case OBJ_FONT: return dc->state.font_handle;
    case OBJ_BITMAP: return dc->state.bitmap_handle;
    default: return nullptr;
  }
}

// Each setter returns the previous field value, or the fail value when the handle is not a DC. The
// getter form returns the field or the same fail value.
#define DC_FIELD_SETTER(Name, Type, field, fail)      \
  Type Name(HDC hdc, Type value) {                    \
    LayerLock lock;                                   \
    DCObject* dc = dc_ptr(hdc);                       \
    if (!dc) return fail;                             \
    Type old = dc->state.field;                       \
    dc->state.field = value;                          \
    return old;                                       \
  }
#define DC_FIELD_GETTER(Name, Type, field, fail)      \
  Type Name(HDC hdc) {                                \
    LayerLock lock;                                   \
    DCObject* dc = dc_ptr(hdc);                       \
    return dc ? dc->state.field : fail;               \
  }

DC_FIELD_SETTER(SetTextColor, COLORREF, text_color, CLR_INVALID)
DC_FIELD_GETTER(GetTextColor, COLORREF, text_color, CLR_INVALID)
DC_FIELD_SETTER(SetBkColor, COLORREF, bk_color, CLR_INVALID)
DC_FIELD_GETTER(GetBkColor, COLORREF, bk_color, CLR_INVALID)
DC_FIELD_SETTER(SetBkMode, int, bk_mode, 0)
DC_FIELD_GETTER(GetBkMode, int, bk_mode, 0)
DC_FIELD_SETTER(SetROP2, int, rop2, 0)
DC_FIELD_GETTER(GetROP2, int, rop2, 0)
DC_FIELD_SETTER(SetStretchBltMode, int, stretch_mode, 0)
DC_FIELD_GETTER(GetStretchBltMode, int, stretch_mode, 0)
DC_FIELD_SETTER(SetTextAlign, UINT, text_align, GDI_ERROR)
DC_FIELD_GETTER(GetTextAlign, UINT, text_align, GDI_ERROR)
DC_FIELD_SETTER(SetDCBrushColor, COLORREF, dc_brush_color, CLR_INVALID)
DC_FIELD_SETTER(SetDCPenColor, COLORREF, dc_pen_color, CLR_INVALID)
#undef DC_FIELD_SETTER
#undef DC_FIELD_GETTER

int SetMapMode(HDC hdc, int) { return dc_ptr(hdc) ? MM_TEXT : 0; }
// Only MM_TEXT mapping exists: SetMapMode ignores the requested mode and both calls return MM_TEXT
// for any DC.
int GetMapMode(HDC hdc) { return dc_ptr(hdc) ? MM_TEXT : 0; }

// Shared by the origin calls: the member pointer chooses the point, old (may be null) receives its
// value before the change, and offset adds to it instead of replacing it.
static BOOL set_point(HDC hdc, POINT DCState::*field, int x, int y, LPPOINT old, bool offset) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  if (!dc) return FALSE;
  POINT& p = dc->state.*field;
  if (old) *old = p;
  if (offset) {
    p.x += x;
    p.y += y;
  } else {
    p = POINT{x, y};
  }
  return TRUE;
}

// The output pointer is required; a null one fails like a bad handle.
static BOOL get_point(HDC hdc, POINT DCState::*field, LPPOINT out) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->state.*field;
  return TRUE;
}

BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return set_point(h, &DCState::window_org, x, y, old, false); }
BOOL GetWindowOrgEx(HDC h, LPPOINT out) { return get_point(h, &DCState::window_org, out); }
BOOL OffsetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return set_point(h, &DCState::window_org, x, y, old, true); }
BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return set_point(h, &DCState::viewport_org, x, y, old, false); }
BOOL GetViewportOrgEx(HDC h, LPPOINT out) { return get_point(h, &DCState::viewport_org, out); }
BOOL OffsetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return set_point(h, &DCState::viewport_org, x, y, old, true); }
BOOL SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) { return set_point(h, &DCState::brush_org, x, y, old, false); }
BOOL GetBrushOrgEx(HDC h, LPPOINT out) { return get_point(h, &DCState::brush_org, out); }
BOOL GetCurrentPositionEx(HDC h, LPPOINT out) { return get_point(h, &DCState::position, out); }

// A count of zero or less converts nothing and still succeeds.
BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  if (!dc || !points) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = to_device(dc, points[i].x, points[i].y);
  return TRUE;
}

// Inverse of to_device: adds the window origin and subtracts the viewport origin.
BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  if (!dc || !points) return FALSE;
  for (int i = 0; i < count; ++i) {
    points[i].x += dc->state.window_org.x - dc->state.viewport_org.x;
    points[i].y += dc->state.window_org.y - dc->state.viewport_org.y;
  }
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  if (!dc) return 0;
  switch (index) {
    case NUMCOLORS: return -1;  // a deep-colour device
    case BITSPIXEL: {
      // A memory DC reports its selected bitmap's depth; anything else reports 32.
      if (dc->kind == DCObject::Kind::kMemory && dc->state.bitmap)
        return dc->state.bitmap->surface->bits_per_pixel();
      return 32;
    }
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0800;  // BITBLT, BITMAP64, STRETCHBLT
    case HORZRES:
    case VERTRES: {
      Canvas c;
      if (!open_canvas(hdc, &c)) return 0;
      // The resolution is the size of the surface that open_canvas finds for the DC.
      return index == HORZRES ? c.surface->width() : c.surface->height();
    }
    default: return 0;
  }
}

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  // Every colour is exact, so only the high byte is dropped.
  return dc_ptr(hdc) ? (color & 0xFFFFFF) : CLR_INVALID;
}

// Drawing is not queued, so there is nothing to flush.
BOOL GdiFlush() { return TRUE; }

// ---- Clipping ---------------------------------------------------------------

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  {
    LayerLock lock;
    DCObject* dc = dc_ptr(hdc);
    if (!dc) return ERROR;
    auto r = region_of(rgn);
    // A null region may only clear the clip, and only with RGN_COPY.
    if (!r) {
      if (mode != RGN_COPY) return ERROR;
      dc->state.has_clip = false;
      dc->state.clip.clear();
    } else {
      Region current;
      // Without a clip the combination starts from the huge square, so AND keeps just the new
      // region and DIFF cuts it out of everything.
      if (dc->state.has_clip)
        current = dc->state.clip;
      else
        current.set_rect(-kHuge, -kHuge, kHuge, kHuge);
      switch (mode) {
        case RGN_COPY: current = r->region; break;
        case RGN_AND: current.intersect(r->region); break;
        case RGN_OR: current.unite(r->region); break;
        case RGN_DIFF: current.subtract(r->region); break;
        // XOR is built as the union minus the intersection.
        case RGN_XOR: {
          Region both = current;
          both.intersect(r->region);
          current.unite(r->region);
          current.subtract(both);
          break;
        }
        // An unknown mode fails before the clip or the cache is changed.
        default: return ERROR;
      }
      dc->state.has_clip = true;
      dc->state.clip = current;
    }
    dc->clip_valid = false;
  }
  // The result is the kind of the effective clip, computed after the lock scope above has closed.
  return clip_kind(hdc);
}

int GetClipRgn(HDC hdc, HRGN rgn) {
  LayerLock lock;
  DCObject* dc = dc_ptr(hdc);
  auto r = region_of(rgn);
  if (!dc || !r) return -1;
  // Returns 0 when the DC has no clip, 1 after copying the clip into the region, and -1 for a bad
  // DC or region.
  if (!dc->state.has_clip) return 0;
  r->region = dc->state.clip;
  return 1;
}

int GetClipBox(HDC hdc, LPRECT out) {
  LayerLock lock;
  Canvas c;
  if (!out) return ERROR;
  if (!open_canvas(hdc, &c)) {
    *out = RECT{0, 0, 0, 0};
    return ERROR;
  }
  RECT b = c.clip->box();
  if (c.clip->empty()) {
    *out = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  *out = RECT{b.left - c.dx, b.top - c.dy, b.right - c.dx, b.bottom - c.dy};
  return c.clip->kind();
}

static int change_clip_rect(HDC hdc, int left, int top, int right, int bottom, bool exclude) {
  {
    LayerLock lock;
    DCObject* dc = dc_ptr(hdc);
    if (!dc) return ERROR;
    // The corners are converted to device coordinates, the space the stored clip uses.
    POINT a = to_device(dc, left, top), b = to_device(dc, right, bottom);
    // A DC without a clip starts from the huge square, so excluding a rectangle leaves everything
    // except that rectangle.
    if (!dc->state.has_clip) {
      dc->state.clip.set_rect(-kHuge, -kHuge, kHuge, kHuge);
      dc->state.has_clip = true;
    }
    if (exclude)
      dc->state.clip.subtract_rect(a.x, a.y, b.x, b.y);
    else
      dc->state.clip.intersect_rect(a.x, a.y, b.x, b.y);
    dc->clip_valid = false;
  }
  return clip_kind(hdc);
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) { return change_clip_rect(hdc, l, t, r, b, false); }
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) { return change_clip_rect(hdc, l, t, r, b, true); }

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  {
    LayerLock lock;
    DCObject* dc = dc_ptr(hdc);
    if (!dc) return ERROR;
    // Without a clip there is nothing to move, but the cache is still dropped and the kind still
    // reported.
    if (dc->state.has_clip) dc->state.clip.offset(dx, dy);
    dc->clip_valid = false;
  }
  return clip_kind(hdc);
}

BOOL PtVisible(HDC hdc, int x, int y) {
  LayerLock lock;
  Canvas c;
  // The logical point is mapped to surface coordinates before the clip test.
  return open_canvas(hdc, &c) && c.clip->contains(c.sx(x), c.sy(y));
}

BOOL RectVisible(HDC hdc, const RECT* rc) {
  LayerLock lock;
  Canvas c;
  if (!rc || !open_canvas(hdc, &c)) return FALSE;
  // The rectangle is placed in surface coordinates and is visible when any part of it overlaps the
  // clip.
  Region r(c.sx(rc->left), c.sy(rc->top), rc->right - rc->left, rc->bottom - rc->top);
  r.intersect(*c.clip);
  return !r.empty();
}
