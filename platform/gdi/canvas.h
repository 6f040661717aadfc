// A DC opened for drawing: its target surface, the mapping from logical
// coordinates to surface pixels and the clip, ready for one operation. The
// caller holds the layer lock while a Canvas lives.
#pragma once
#include "platform/gdi/gdi_objects.h"

namespace platform::gdi {

struct Canvas {
  DCObject* dc = nullptr;
  Surface* surface = nullptr;
  const Region* clip = nullptr;  // surface coordinates
  int dx = 0;                    // logical x + dx = surface x
  int dy = 0;
  int ox = 0;                    // device x + ox = surface x
  int oy = 0;

  int sx(int x) const { return x + dx; }
  int sy(int y) const { return y + dy; }
  const DCState& st() const { return dc->state; }
};

// False when the handle is no DC or the DC has nothing to draw into.
bool open_canvas(HDC hdc, Canvas* out);

// Drawing primitives in surface coordinates, clipped.
// Fills with a solid colour through the binary raster operation (R2_*).
void fill_solid(const Canvas& c, int x, int y, int w, int h, COLORREF color, int rop2 = R2_COPYPEN);
// Fills with a brush (solid, hatched or pattern), aligned to the brush origin.
void fill_brush(const Canvas& c, int x, int y, int w, int h, const BrushObject& brush,
                int rop2 = R2_COPYPEN);
void fill_region_brush(const Canvas& c, const Region& surface_region, const BrushObject& brush);
// The colour a brush paints at a device pixel (brush origin applied).
COLORREF brush_color_at(const Canvas& c, const BrushObject& brush, int x, int y, bool* transparent);
// A one-pixel-wide pixel through the pen's raster operation.
void plot(const Canvas& c, int x, int y, COLORREF color, int rop2);
// Composites `src` (alpha-carrying) over the target at (x, y) of the surface.
void composite_over(const Canvas& c, pixman_image_t* src, int src_x, int src_y, int x, int y,
                    int w, int h, pixman_op_t op = PIXMAN_OP_OVER, pixman_image_t* mask = nullptr,
                    int mask_x = 0, int mask_y = 0);

// A rectangle with corners rounded by an ellipse of ew x eh.
Region rounded_rect_region(int left, int top, int right, int bottom, int ew, int eh);

// Applies a binary raster operation: pen/brush colour P over destination D.
uint32_t apply_rop2(int rop2, uint32_t p, uint32_t d);
// Applies a ternary raster operation (index 0..255) to pattern, source and
// destination pixels.
uint32_t apply_rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d);

}  // namespace platform::gdi
