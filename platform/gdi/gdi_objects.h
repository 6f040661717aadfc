// The objects behind GDI handles. Internal to the layer: our code only sees
// the handles.
#pragma once
#include <pixman.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/draw.h"
#include "platform/gdi/handle_table.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

namespace platform::gdi {

enum class ObjectType { kPen = OBJ_PEN, kBrush = OBJ_BRUSH, kDC = OBJ_DC, kFont = OBJ_FONT,
                        kBitmap = OBJ_BITMAP, kRegion = OBJ_REGION, kIcon = 100 };

struct GdiObject {
  explicit GdiObject(ObjectType t) : type(t) {}
  virtual ~GdiObject() = default;
  ObjectType type;
  bool stock = false;  // DeleteObject leaves it alone
};

// A region in pixels, as a list of rectangles.
class Region {
 public:
  Region() { pixman_region32_init(&r_); }
  explicit Region(const RECT& rc);
  Region(int x, int y, int w, int h) { pixman_region32_init_rect(&r_, x, y, unsigned(std::max(w, 0)), unsigned(std::max(h, 0))); }
  Region(const Region& o) { pixman_region32_init(&r_); pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&o.r_)); }
  Region& operator=(const Region& o) { if (this != &o) pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&o.r_)); return *this; }
  ~Region() { pixman_region32_fini(&r_); }

  pixman_region32_t* get() { return &r_; }
  const pixman_region32_t* get() const { return &r_; }
  pixman_region32_t* mut() const { return const_cast<pixman_region32_t*>(&r_); }
  bool empty() const { return !pixman_region32_not_empty(mut()); }
  RECT box() const;
  void clear() { pixman_region32_clear(&r_); }
  void set_rect(int left, int top, int right, int bottom);
  void offset(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
  void intersect(const Region& o) { pixman_region32_intersect(&r_, &r_, o.mut()); }
  void intersect_rect(int left, int top, int right, int bottom);
  void unite(const Region& o) { pixman_region32_union(&r_, &r_, o.mut()); }
  void unite_rect(int left, int top, int right, int bottom);
  void subtract(const Region& o) { pixman_region32_subtract(&r_, &r_, o.mut()); }
  void subtract_rect(int left, int top, int right, int bottom);
  bool contains(int x, int y) const { return pixman_region32_contains_point(mut(), x, y, nullptr); }
  int kind() const;  // NULLREGION, SIMPLEREGION, COMPLEXREGION
  std::vector<RECT> rects() const;

 private:
  pixman_region32_t r_;
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(ObjectType::kRegion) {}
  Region region;
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(ObjectType::kBitmap) {}
  std::shared_ptr<Surface> surface;
  bool dib = false;
  bool bottom_up = false;
  std::vector<uint8_t> dib_bits;  // the DIB section's memory
  uintptr_t selected_in = 0;      // the DC it is selected into, if any
};

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(ObjectType::kBrush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<Surface> pattern;  // BS_PATTERN
  int sys_color = -1;                // a system colour brush follows its colour
  bool dc_brush = false;             // DC_BRUSH: the DC's brush colour
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(ObjectType::kPen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  bool dc_pen = false;
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(ObjectType::kFont) {}
  LOGFONTA lf{};
};

struct IconObject : GdiObject {
  IconObject() : GdiObject(ObjectType::kIcon) {}
  struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // premultiplied B,G,R,A, top-down
  };
  std::vector<Image> images;  // several sizes of one icon
  const Image* best(int w, int h) const;
};

// What a DC draws into: a surface, the place of the DC's device origin in
// it, and the part of it the DC may touch (surface coordinates).
struct DrawTarget {
  std::shared_ptr<Surface> surface;
  int origin_x = 0;
  int origin_y = 0;
  Region visible;
};

// The window system tells the drawing code where a window's pixels are.
// `whole_window` asks for the non-client area too; hwnd 0 is the screen.
using WindowTargetResolver = bool (*)(HWND hwnd, bool whole_window, DrawTarget* out);
void set_window_target_resolver(WindowTargetResolver resolver);
// Called by the window system whenever windows move, show, hide or change
// their stacking: DCs then look their target up again.
void invalidate_window_targets();

struct DCState {
  std::shared_ptr<BrushObject> brush;
  HGDIOBJ brush_handle = nullptr;
  std::shared_ptr<PenObject> pen;
  HGDIOBJ pen_handle = nullptr;
  std::shared_ptr<FontObject> font;
  HGDIOBJ font_handle = nullptr;
  std::shared_ptr<BitmapObject> bitmap;
  HGDIOBJ bitmap_handle = nullptr;
  COLORREF text_color = 0;
  COLORREF bk_color = 0xFFFFFF;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretch_mode = BLACKONWHITE;
  UINT text_align = TA_LEFT | TA_TOP;
  POINT window_org{0, 0};
  POINT viewport_org{0, 0};
  POINT brush_org{0, 0};
  POINT position{0, 0};
  COLORREF dc_brush_color = 0xFFFFFF;
  COLORREF dc_pen_color = 0;
  bool has_clip = false;
  Region clip;  // device coordinates
};

struct DCObject : GdiObject {
  enum class Kind { kMemory, kWindow, kScreen };
  DCObject() : GdiObject(ObjectType::kDC) {}
  Kind kind = Kind::kMemory;
  HWND hwnd = nullptr;
  bool whole_window = false;
  DCState state;
  std::vector<DCState> saved;
  // The paint clip of BeginPaint or a region handed to WM_NCPAINT, in
  // device coordinates; it limits the DC on top of everything else.
  bool has_meta_clip = false;
  Region meta_clip;

  // Resolved on use.
  DrawTarget target;
  uint64_t target_generation = ~uint64_t(0);
  Region effective_clip;  // surface coordinates
  bool clip_valid = false;
};

HandleTable<GdiObject>& objects();

template <class T>
std::shared_ptr<T> object_as(const void* handle, ObjectType type) {
  std::shared_ptr<GdiObject> o = objects().get(handle);
  if (!o || o->type != type) return nullptr;
  return std::static_pointer_cast<T>(o);
}
inline std::shared_ptr<DCObject> dc_of(HDC h) { return object_as<DCObject>(h, ObjectType::kDC); }
inline std::shared_ptr<BitmapObject> bitmap_of(const void* h) { return object_as<BitmapObject>(h, ObjectType::kBitmap); }
inline std::shared_ptr<BrushObject> brush_of(const void* h) { return object_as<BrushObject>(h, ObjectType::kBrush); }
inline std::shared_ptr<PenObject> pen_of(const void* h) { return object_as<PenObject>(h, ObjectType::kPen); }
inline std::shared_ptr<FontObject> font_of(const void* h) { return object_as<FontObject>(h, ObjectType::kFont); }
inline std::shared_ptr<RegionObject> region_of(const void* h) { return object_as<RegionObject>(h, ObjectType::kRegion); }
inline std::shared_ptr<IconObject> icon_of(const void* h) { return object_as<IconObject>(h, ObjectType::kIcon); }

template <class H>
H add_object(std::shared_ptr<GdiObject> o) {
  return reinterpret_cast<H>(objects().add(std::move(o)));
}

// An icon from images of one or more sizes (premultiplied, top-down).
HICON create_icon(std::vector<IconObject::Image> images);

// Window and screen DCs, made by the window system.
HDC create_window_dc(HWND hwnd, bool whole_window);
// Limits a DC to `region` (device coordinates) on top of its other clips.
void set_meta_clip(HDC hdc, const Region* region);

// Brushes given as "system colour index + 1" (window classes, FillRect).
std::shared_ptr<BrushObject> brush_or_sys_color(HBRUSH brush);

// A colour for drawing into a target: monochrome targets take black or white.
uint32_t pixel_for_target(const Surface& s, COLORREF color);

// Number of live GDI objects of each kind, for leak checks in tests.
struct ObjectCounts {
  int dcs = 0, bitmaps = 0, brushes = 0, pens = 0, fonts = 0, regions = 0, icons = 0;
};
ObjectCounts count_objects();

}  // namespace platform::gdi
