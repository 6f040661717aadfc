/*
 * Holds the GDI object model. One process-wide HandleTable maps handles to shared GdiObject
 * instances, guarded by the recursive layer mutex through LayerLock. A DC draws through
 * open_canvas, which first resolves its DrawTarget and then builds and caches the effective clip
 * and the logical-to-surface offset. A memory DC's target is its selected bitmap's surface; a
 * window or screen DC's target comes from the installed resolver and is re-resolved when the
 * target generation changes. Stock objects are created together on first use and flagged so that
 * DeleteObject keeps them. The bitmap functions convert between Windows row layouts and Surface
 * pixels.
 */
#include "platform/gdi/gdi_objects.h"

#include "platform/gdi/canvas.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Heap-allocated and never destroyed, so it can still be locked during static destruction. Being
// recursive, it can be taken again by a function called while it is held.
std::recursive_mutex& layer_mutex() {
  static std::recursive_mutex* m = new std::recursive_mutex();  // lives until exit
  return *m;
}

}  // namespace platform

namespace platform::gdi {

// Never destroyed either, so handle lookups keep working during static destruction.
HandleTable<GdiObject>& objects() {
  static HandleTable<GdiObject>* table = new HandleTable<GdiObject>();
  return *table;
}

// ---- Region -------------------------------------------------------------

Region::Region(const RECT& rc) {
  // set_rect calls fini first, so r_ must be initialised before it.
  pixman_region32_init(&r_);
  set_rect(rc.left, rc.top, rc.right, rc.bottom);
}

RECT Region::box() const {
  // An empty region reports an all-zero box instead of reading pixman's extents.
  if (empty()) return RECT{0, 0, 0, 0};
  const pixman_box32_t* b = pixman_region32_extents(mut());
  return RECT{b->x1, b->y1, b->x2, b->y2};
}

// An inverted or zero-size rectangle leaves the region empty; for example, (10, 10, 10, 20) has
// zero width.
void Region::set_rect(int left, int top, int right, int bottom) {
  pixman_region32_fini(&r_);
  if (right <= left || bottom <= top)
    pixman_region32_init(&r_);
  else
    pixman_region32_init_rect(&r_, left, top, unsigned(right - left), unsigned(bottom - top));
}

void Region::intersect_rect(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) {
    clear();
    return;
  }
  pixman_region32_intersect_rect(&r_, &r_, left, top, unsigned(right - left),
                                 unsigned(bottom - top));
}

void Region::unite_rect(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  pixman_region32_union_rect(&r_, &r_, left, top, unsigned(right - left), unsigned(bottom - top));
}

void Region::subtract_rect(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  Region r(left, top, right - left, bottom - top);
  subtract(r);
}

int Region::kind() const {
  // Counts pixman's banded rectangles: none is NULLREGION, one is SIMPLEREGION, more is
  // COMPLEXREGION.
  int n = pixman_region32_n_rects(mut());
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

std::vector<RECT> Region::rects() const {
  int n = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(mut(), &n);
  std::vector<RECT> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[size_t(i)] = RECT{b[i].x1, b[i].y1, b[i].x2, b[i].y2};
  return out;
}

// An exact size match returns at once. For example, a request for 32x32 over images 16, 48 and 64
// wide: 16 is taken first, 48 replaces it because it is large enough and 16 is not, and 64 is
// large enough but wider than 48, so 48 is returned. With no image large enough, the widest is
// kept. With no images, the result is null.
const IconObject::Image* IconObject::best(int w, int h) const {
  const Image* best = nullptr;
  for (const Image& img : images) {
    if (img.width == w && img.height == h) return &img;
    // Prefer the smallest image at least as large, else the largest.
    if (!best) {
      best = &img;
      continue;
    }
    bool img_big = img.width >= w && img.height >= h;
    bool best_big = best->width >= w && best->height >= h;
    if (img_big && (!best_big || img.width < best->width)) best = &img;
    if (!img_big && !best_big && img.width > best->width) best = &img;
  }
  return best;
}

// ---- Window targets -------------------------------------------------------

static WindowTargetResolver g_resolver = nullptr;
// Each window or screen DC stores the value it last resolved against, so bumping it makes every
// such DC re-resolve lazily on its next open_canvas.
static uint64_t g_target_generation = 1;

void set_window_target_resolver(WindowTargetResolver resolver) {
  LayerLock lock;
  g_resolver = resolver;
  ++g_target_generation;
}

void invalidate_window_targets() {
  LayerLock lock;
  ++g_target_generation;
}

static bool resolve_target(DCObject& dc) {
  // A memory DC draws into its selected bitmap at origin 0,0 with the whole surface visible. A
  // change of bitmap or an invalidated clip resets that state and leaves clip_valid false for
  // open_canvas to rebuild. The call fails when no bitmap with a surface is selected.
  if (dc.kind == DCObject::Kind::kMemory) {
    std::shared_ptr<Surface> s = dc.state.bitmap ? dc.state.bitmap->surface : nullptr;
    if (dc.target.surface != s || !dc.clip_valid) {
      dc.target.surface = s;
      dc.target.origin_x = dc.target.origin_y = 0;
      if (s) dc.target.visible.set_rect(0, 0, s->width(), s->height());
      dc.clip_valid = false;
    }
    return s != nullptr;
  }
  // The resolver is asked only when the generation has moved, with a null window for the screen
  // DC. A missing or failing resolver leaves an empty target, so drawing is refused until the next
  // bump.
  if (dc.target_generation != g_target_generation) {
    dc.target_generation = g_target_generation;
    dc.clip_valid = false;
    DrawTarget t;
    if (!g_resolver || !g_resolver(dc.kind == DCObject::Kind::kScreen ? nullptr : dc.hwnd,
                                   dc.whole_window, &t)) {
      dc.target = DrawTarget();
      return false;
    }
    dc.target = std::move(t);
  }
  return dc.target.surface != nullptr;
}

// Fails for handles that are not DCs and for DCs without a surface. The effective clip is rebuilt
// only when clip_valid is false.
bool open_canvas(HDC hdc, Canvas* out) {
  DCObject* dc = static_cast<DCObject*>(objects().peek(hdc));
  if (!dc || dc->type != ObjectType::kDC) return false;
  if (!resolve_target(*dc)) return false;
  if (!dc->clip_valid) {
    // The meta clip and the DC clip are in DC coordinates, so each is shifted by the target origin
    // into surface coordinates before being intersected with the visible region.
    dc->effective_clip = dc->target.visible;
    if (dc->has_meta_clip) {
      Region m = dc->meta_clip;
      m.offset(dc->target.origin_x, dc->target.origin_y);
      dc->effective_clip.intersect(m);
    }
    if (dc->state.has_clip) {
      Region c = dc->state.clip;
      c.offset(dc->target.origin_x, dc->target.origin_y);
      dc->effective_clip.intersect(c);
    }
    dc->clip_valid = true;
  }
  out->dc = dc;
  out->surface = dc->target.surface.get();
  out->clip = &dc->effective_clip;
  // Logical to surface offset. For example, window_org (10, 0), viewport_org (0, 0) and target
  // origin (100, 50) give dx 90 and dy 50, so logical x 10 lands on surface x 100.
  out->dx = -dc->state.window_org.x + dc->state.viewport_org.x + dc->target.origin_x;
  out->dy = -dc->state.window_org.y + dc->state.viewport_org.y + dc->target.origin_y;
  out->ox = dc->target.origin_x;
  out->oy = dc->target.origin_y;
  return true;
}

HDC create_window_dc(HWND hwnd, bool whole_window) {
  auto dc = std::make_shared<DCObject>();
  dc->kind = hwnd ? DCObject::Kind::kWindow : DCObject::Kind::kScreen;
  dc->hwnd = hwnd;
  dc->whole_window = whole_window;
  // A new window or screen DC starts with the white brush, black pen and system font, each kept
  // both as an object and as a handle.
  dc->state.brush = brush_of(GetStockObject(WHITE_BRUSH));
  dc->state.brush_handle = GetStockObject(WHITE_BRUSH);
  dc->state.pen = pen_of(GetStockObject(BLACK_PEN));
  dc->state.pen_handle = GetStockObject(BLACK_PEN);
  dc->state.font = font_of(GetStockObject(SYSTEM_FONT));
  dc->state.font_handle = GetStockObject(SYSTEM_FONT);
  return add_object<HDC>(dc);
}

void set_meta_clip(HDC hdc, const Region* region) {
  LayerLock lock;
  DCObject* dc = static_cast<DCObject*>(objects().peek(hdc));
  if (!dc || dc->type != ObjectType::kDC) return;
  // A null region removes the meta clip. Either way the clip is rebuilt on the next open_canvas.
  dc->has_meta_clip = region != nullptr;
  if (region) dc->meta_clip = *region;
  dc->clip_valid = false;
}

uint32_t pixel_for_target(const Surface& s, COLORREF color) {
  // A monochrome surface takes white when the channel sum is at least 384. For example, RGB(128,
  // 128, 128) sums to 384 and becomes white, while RGB(127, 128, 128) becomes black.
  if (s.mono()) {
    int sum = GetRValue(color) + GetGValue(color) + GetBValue(color);
    return sum >= 3 * 128 ? 0xFFFFFFFFu : 0xFF000000u;
  }
  return pixel_from_colorref(color);
}

ObjectCounts count_objects() {
  ObjectCounts c;
  objects().for_each([&](uintptr_t, const std::shared_ptr<GdiObject>& o) {
    // Stock objects are skipped, so the counts cover only objects that callers created.
    if (o->stock) return;
    switch (o->type) {
      case ObjectType::kDC: ++c.dcs; break;
      case ObjectType::kBitmap: ++c.bitmaps; break;
      case ObjectType::kBrush: ++c.brushes; break;
      case ObjectType::kPen: ++c.pens; break;
      case ObjectType::kFont: ++c.fonts; break;
      case ObjectType::kRegion: ++c.regions; break;
      case ObjectType::kIcon: ++c.icons; break;
    }
  });
  return c;
}

// ---- Stock objects ----------------------------------------------------------

namespace {

struct StockTable {
  // Indexed by the stock-object constants; GetStockObject accepts only indices below 20.
  HGDIOBJ handles[20] = {};
};

LOGFONTA stock_font(const char* face, int height, int weight) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

StockTable& stock() {
  // Built once on first use. Every object in it is flagged stock and stays in the handle table for
  // the life of the process.
  static StockTable* table = [] {
    auto* t = new StockTable();
    auto add = [&](int index, std::shared_ptr<GdiObject> o) {
      o->stock = true;
      t->handles[index] = reinterpret_cast<HGDIOBJ>(objects().add(std::move(o)));
    };
    auto brush = [&](int index, UINT style, COLORREF color) {
      auto b = std::make_shared<BrushObject>();
      b->style = style;
      b->color = color;
      add(index, b);
    };
    brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
    brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
    brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
    brush(NULL_BRUSH, BS_NULL, 0);
    auto pen = [&](int index, int style, COLORREF color) {
      auto p = std::make_shared<PenObject>();
      p->style = style;
      p->color = color;
      add(index, p);
    };
    pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
    pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
    pen(NULL_PEN, PS_NULL, 0);
    auto font = [&](int index, LOGFONTA lf) {
      auto f = std::make_shared<FontObject>();
      f->lf = lf;
      add(index, f);
    };
    // The GUI font of a Simplified-Chinese desktop at 96 dpi.
    font(DEFAULT_GUI_FONT, stock_font("MS Shell Dlg", -12, FW_NORMAL));
    font(SYSTEM_FONT, stock_font("System", 16, FW_BOLD));
    font(DEVICE_DEFAULT_FONT, stock_font("System", 16, FW_NORMAL));
    font(ANSI_VAR_FONT, stock_font("MS Sans Serif", 13, FW_NORMAL));
    font(ANSI_FIXED_FONT, stock_font("Courier", 13, FW_NORMAL));
    font(OEM_FIXED_FONT, stock_font("Terminal", 12, FW_NORMAL));
    font(SYSTEM_FIXED_FONT, stock_font("Fixedsys", 15, FW_NORMAL));
    auto dc_brush = std::make_shared<BrushObject>();
    dc_brush->dc_brush = true;
    add(DC_BRUSH, dc_brush);
    auto dc_pen = std::make_shared<PenObject>();
    dc_pen->dc_pen = true;
    add(DC_PEN, dc_pen);
    // The default bitmap of a new memory DC: 1x1 monochrome.
    auto bm = std::make_shared<BitmapObject>();
    bm->surface = Surface::create(1, 1, Surface::Kind::kMono);
    add(DEFAULT_PALETTE, bm);  // slot 15 holds it; no palettes exist
    return t;
  }();
  return *table;
}

}  // namespace

// The only way to reach the default bitmap, since GetStockObject refuses its slot.
HGDIOBJ stock_default_bitmap() { return stock().handles[DEFAULT_PALETTE]; }

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::LayerLock;

HGDIOBJ GetStockObject(int which) {
  // The DEFAULT_PALETTE slot holds the default bitmap, not a palette, so it is refused here.
  if (which < 0 || which >= 20 || which == DEFAULT_PALETTE) return nullptr;
  return stock().handles[which];
}

DWORD GetObjectType(HGDIOBJ obj) {
  std::shared_ptr<GdiObject> o = objects().get(obj);
  if (!o) return 0;
  // Memory DCs report OBJ_MEMDC and other DCs OBJ_DC. Icons report 0, and every other object
  // returns its ObjectType value cast to DWORD.
  if (o->type == ObjectType::kDC)
    return static_cast<DCObject*>(o.get())->kind == DCObject::Kind::kMemory ? OBJ_MEMDC : OBJ_DC;
  if (o->type == ObjectType::kIcon) return 0;
  return DWORD(o->type);
}

BOOL DeleteObject(HGDIOBJ obj) {
  LayerLock lock;
  GdiObject* o = objects().peek(obj);
  // DCs and icons are refused, stock objects report success without being removed, and a bitmap
  // still selected into a DC is kept.
  if (!o || o->type == ObjectType::kDC || o->type == ObjectType::kIcon) return FALSE;
  if (o->stock) return TRUE;  // deleting a stock object is harmless
  if (o->type == ObjectType::kBitmap && static_cast<BitmapObject*>(o)->selected_in) {
    // A bitmap selected into a DC cannot be deleted.
    return FALSE;
  }
  objects().remove(obj);
  return TRUE;
}

int GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
  LayerLock lock;
  GdiObject* o = objects().peek(obj);
  if (!o) return 0;
  // A null out returns the size needed. Too small a buffer returns 0, except for fonts, whose
  // LOGFONTA is copied only up to size bytes.
  switch (o->type) {
    case ObjectType::kBitmap: {
      auto* b = static_cast<BitmapObject*>(o);
      const Surface& s = *b->surface;
      BITMAP bm{};
      bm.bmWidth = s.width();
      bm.bmHeight = s.height();
      bm.bmPlanes = 1;
      bm.bmBitsPixel = WORD(s.bits_per_pixel());
      // A monochrome row is padded to a 2-byte boundary. For example, width 17 gives (32 / 16) * 2
      // = 4 bytes.
      bm.bmWidthBytes = s.mono() ? ((s.width() + 15) / 16) * 2 : std::abs(s.stride());
      bm.bmBits = b->dib ? b->dib_bits.data() : nullptr;
      if (!out) return b->dib ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
      // A DIB section fills a DIBSECTION when the buffer can hold one; otherwise only its BITMAP
      // part is returned.
      if (b->dib && size >= int(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = s.width();
        // A positive biHeight marks a bottom-up DIB, as in the header the section was created
        // from.
        ds.dsBmih.biHeight = b->bottom_up ? s.height() : -s.height();
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = WORD(s.bits_per_pixel());
        ds.dsBmih.biCompression = BI_RGB;
        ds.dsBmih.biSizeImage = DWORD(std::abs(s.stride()) * s.height());
        std::memcpy(out, &ds, sizeof ds);
        return int(sizeof ds);
      }
      if (size < int(sizeof(BITMAP))) return 0;
      std::memcpy(out, &bm, sizeof bm);
      return int(sizeof bm);
    }
    case ObjectType::kBrush: {
      auto* b = static_cast<BrushObject*>(o);
      if (!out) return sizeof(LOGBRUSH);
      if (size < int(sizeof(LOGBRUSH))) return 0;
      // A system-colour brush reports the current system colour, not the one it was created with.
      LOGBRUSH lb{b->style, b->sys_color >= 0 ? GetSysColor(b->sys_color) : b->color,
                  ULONG_PTR(b->hatch)};
      std::memcpy(out, &lb, sizeof lb);
      return sizeof lb;
    }
    case ObjectType::kPen: {
      auto* p = static_cast<PenObject*>(o);
      if (!out) return sizeof(LOGPEN);
      if (size < int(sizeof(LOGPEN))) return 0;
      LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->color};
      std::memcpy(out, &lp, sizeof lp);
      return sizeof lp;
    }
    case ObjectType::kFont: {
      auto* f = static_cast<FontObject*>(o);
      if (!out) return sizeof(LOGFONTA);
      int n = std::min(size, int(sizeof(LOGFONTA)));
      std::memcpy(out, &f->lf, size_t(n));
      return n;
    }
    default:
      return 0;
  }
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<BrushObject>();
  b->style = BS_SOLID;
  // The top byte of the COLORREF is dropped, so only the RGB part is stored.
  b->color = color & 0xFFFFFF;
  return add_object<HBRUSH>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  auto b = std::make_shared<BrushObject>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  return add_object<HBRUSH>(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto bm = bitmap_of(bitmap);
  if (!bm) return nullptr;
  auto b = std::make_shared<BrushObject>();
  b->style = BS_PATTERN;
  // The brush keeps a copy: the bitmap may be deleted afterwards.
  const Surface& s = *bm->surface;
  b->pattern = Surface::create(s.width(), s.height(), s.mono() ? Surface::Kind::kMono : Surface::Kind::kColor32);
  std::vector<uint32_t> px(size_t(s.width()) * s.height());
  s.read(0, 0, s.width(), s.height(), px.data());
  b->pattern->write(0, 0, s.width(), s.height(), px.data(), nullptr);
  return add_object<HBRUSH>(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    // Any style other than solid, hatched or pattern yields a null brush.
    default: {
      auto b = std::make_shared<BrushObject>();
      b->style = BS_NULL;
      return add_object<HBRUSH>(b);
    }
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto p = std::make_shared<PenObject>();
  // Only the low four style bits are kept, and widths below 1 become 1.
  p->style = style & 0xF;
  p->width = width < 1 ? 1 : width;
  p->color = color & 0xFFFFFF;
  return add_object<HPEN>(p);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  return lp ? CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  auto f = std::make_shared<FontObject>();
  f->lf = *lf;
  // The last face-name byte is forced to zero so the name is always terminated.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return add_object<HFONT>(f);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strike_out, DWORD charset,
                  DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strike_out);
  lf.lfCharSet = BYTE(charset);
  lf.lfOutPrecision = BYTE(out_precision);
  lf.lfClipPrecision = BYTE(clip_precision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitch_and_family);
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

static HBITMAP add_bitmap(std::shared_ptr<Surface> surface) {
  auto b = std::make_shared<BitmapObject>();
  b->surface = std::move(surface);
  return add_object<HBITMAP>(b);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  // Negative sizes are refused. Zero is passed on to Surface::create.
  if (width < 0 || height < 0) return nullptr;
  {
    // A memory DC makes bitmaps like the one selected into it (a fresh
    // memory DC holds a monochrome one); window and screen DCs make colour.
    LayerLock lock;
    auto* dc = static_cast<DCObject*>(objects().peek(hdc));
    if (dc && dc->type == ObjectType::kDC && dc->kind == DCObject::Kind::kMemory &&
        dc->state.bitmap && dc->state.bitmap->surface->mono())
      return add_bitmap(Surface::create(width, height, Surface::Kind::kMono));
  }
  return add_bitmap(Surface::create(width, height, Surface::Kind::kColor32));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  // Only one plane is accepted, with each side between 1 and 32767.
  if (width <= 0 || height <= 0 || planes != 1 || width > 32767 || height > 32767) return nullptr;
  if (bpp == 1) {
    auto s = Surface::create(width, height, Surface::Kind::kMono);
    if (bits) {
      const auto* in = static_cast<const uint8_t*>(bits);
      // Monochrome input bits are read most significant first, and a set bit is white. Rows are
      // padded to 2 bytes; for example, width 10 gives (25 / 16) * 2 = 2 bytes.
      int row_bytes = ((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          bool white = (in[size_t(y) * row_bytes + x / 8] >> (7 - x % 8)) & 1;
          s->set_pixel(x, y, white ? 0xFFFFFFFFu : 0xFF000000u);
        }
    }
    return add_bitmap(s);
  }
  if (bpp != 24 && bpp != 32) return nullptr;
  auto s = Surface::create(width, height, Surface::Kind::kColor32);
  if (bits) {
    const auto* in = static_cast<const uint8_t*>(bits);
    int bytes = int(bpp / 8);
    // Colour input is in B, G, R byte order, with A at the fourth byte for 32 bpp. Rows are padded
    // to 2 bytes; for example, width 3 at 24 bpp is 9 bytes, padded to 10.
    int row_bytes = ((width * bytes + 1) / 2) * 2;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = in + size_t(y) * row_bytes + size_t(x) * bytes;
        // 24-bit input has no alpha byte, so its pixels are made opaque.
        uint32_t a = bpp == 32 ? p[3] : 0xFF;
        s->set_pixel(x, y, (a << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
      }
  }
  return add_bitmap(s);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32)) return nullptr;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 32767 || std::abs(h.biHeight) > 32767)
    return nullptr;
  int width = h.biWidth, height = std::abs(h.biHeight);
  int bytes = h.biBitCount / 8;
  // DIB rows are padded to 4 bytes; for example, width 3 at 24 bpp is 9 bytes, padded to 12.
  int stride = ((width * bytes) + 3) & ~3;
  auto b = std::make_shared<BitmapObject>();
  b->dib = true;
  b->bottom_up = h.biHeight > 0;
  b->dib_bits.assign(size_t(stride) * size_t(height), 0);
  // A bottom-up DIB stores its top row last. The surface therefore starts at the last row and
  // steps back with a negative stride, so surface row 0 is the top of the image.
  uint8_t* first_row = b->bottom_up ? b->dib_bits.data() + size_t(stride) * (height - 1)
                                    : b->dib_bits.data();
  b->surface = Surface::wrap(width, height,
                             h.biBitCount == 24 ? Surface::Kind::kColor24 : Surface::Kind::kColor32,
                             first_row, b->bottom_up ? -stride : stride);
  // The caller's pointer is the start of dib_bits, which the bitmap object owns and keeps for as
  // long as it lives.
  if (bits) *bits = b->dib_bits.data();
  return add_object<HBITMAP>(b);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID out) {
  auto b = bitmap_of(bitmap);
  if (!b || !out) return 0;
  LayerLock lock;
  const Surface& s = *b->surface;
  // Monochrome output packs bits most significant first, setting a bit for any pixel with a
  // nonzero RGB. Output stops at size bytes, and the buffer is zeroed first so untouched bits read
  // as black.
  if (s.mono()) {
    int row_bytes = ((s.width() + 15) / 16) * 2;
    auto* o = static_cast<uint8_t*>(out);
    LONG total = std::min<LONG>(size, row_bytes * s.height());
    std::memset(o, 0, size_t(total));
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x) {
        size_t at = size_t(y) * row_bytes + x / 8;
        if (LONG(at) >= total) return total;
        if (s.pixel(x, y) & 0xFFFFFF) o[at] |= uint8_t(0x80 >> (x % 8));
      }
    return total;
  }
  // Colour output is one 32-bit pixel per four bytes, row-major. Only whole pixels that fit within
  // size are written.
  LONG total = std::min<LONG>(size, s.width() * 4 * s.height());
  auto* o = static_cast<uint32_t*>(out);
  for (LONG i = 0; i < total / 4; ++i) o[i] = s.pixel(i % s.width(), i / s.width());
  return total;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  auto b = bitmap_of(bitmap);
  // Monochrome bitmaps are not written and return 0. Input is one 32-bit pixel per four bytes,
  // row-major.
  if (!b || !bits || b->surface->mono()) return 0;
  LayerLock lock;
  Surface& s = *b->surface;
  LONG total = std::min<LONG>(LONG(size), s.width() * 4 * s.height());
  const auto* in = static_cast<const uint32_t*>(bits);
  for (LONG i = 0; i < total / 4; ++i) s.set_pixel(i % s.width(), i / s.width(), in[i]);
  return total;
}
