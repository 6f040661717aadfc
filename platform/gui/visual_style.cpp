/*
 * Holds the one fixed style table and the drawing helpers built on it. visual_style() returns a
 * reference to the constant kStyle, so every caller reads the same values, and each helper looks
 * up its colours and widths there on every call. frame_rect draws nested 1-px frames inward;
 * draw_field_frame and draw_focus_outline only pick a colour and width and pass them to it.
 * draw_check_square fills, frames and marks a box through draw_check_mark, which, like
 * draw_chevron, is made of strokes from the private line helper.
 */
#include "platform/gui/visual_style.h"

#include <algorithm>

#include "platform/gui/control_support.h"

namespace platform::gui {

namespace {

// The default skin's colours, where the two share one.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSkinAccent = RGB(30, 120, 215);
constexpr COLORREF kSkinAccentHot = RGB(58, 142, 230);
constexpr COLORREF kSkinAccentPressed = RGB(22, 99, 180);
constexpr COLORREF kSkinAccentDisabled = RGB(169, 196, 226);
constexpr COLORREF kSkinText = RGB(31, 41, 55);
constexpr COLORREF kSkinTextSoft = RGB(75, 85, 99);
constexpr COLORREF kSkinGrey = RGB(107, 114, 128);
constexpr COLORREF kSkinLine = RGB(226, 232, 240);
constexpr COLORREF kSkinRowHighlight = RGB(232, 241, 251);
constexpr COLORREF kSkinTitleBand = RGB(232, 242, 252);
constexpr COLORREF kSkinInactiveBand = RGB(241, 243, 246);

// Aggregate initialisation follows the VisualStyle field order; the inline names are only
// comments, so a field added to the struct must be added at the same position here or every later
// value shifts into the wrong member.
const VisualStyle kStyle{
    /* surface */ RGB(248, 249, 251),
    /* field */ kWhite,
    /* disabled_face */ RGB(243, 244, 246),
    /* text */ kSkinText,
    /* text_soft */ kSkinTextSoft,
    /* disabled_text */ RGB(156, 163, 175),
    /* border */ RGB(196, 203, 213),
    /* border_hot */ RGB(134, 148, 166),
    /* disabled_border */ RGB(222, 226, 232),
    /* line */ kSkinLine,
    /* track */ RGB(226, 230, 236),
    /* accent */ kSkinAccent,
    /* accent_hot */ kSkinAccentHot,
    /* accent_pressed */ kSkinAccentPressed,
    /* accent_disabled */ kSkinAccentDisabled,
    /* accent_text */ kWhite,
    /* accent_soft */ kSkinRowHighlight,
    /* button_face */ RGB(248, 249, 251),  // the surface: a button is told by its border
    /* button_hot */ RGB(240, 246, 253),
    /* button_pressed */ RGB(219, 233, 249),
    /* caption */ kSkinTitleBand,
    /* caption_inactive */ kSkinInactiveBand,
    /* caption_text */ kSkinText,
    /* caption_inactive_text */ kSkinGrey,
    /* frame */ RGB(170, 181, 196),
    /* close_glyph */ kSkinGrey,
    /* scroll_track */ RGB(241, 243, 246),
    /* scroll_thumb */ RGB(193, 200, 210),
    /* scroll_thumb_hot */ RGB(160, 170, 184),
    /* scroll_thumb_pressed */ RGB(128, 139, 155),
    /* scroll_arrow */ RGB(128, 139, 155),
    /* tooltip */ kWhite,
    /* tooltip_text */ kSkinText,
    /* border_width */ 1,
    /* focus_width */ 1,
    /* scroll_thumb_inset */ 4,
    /* check_size */ 13,
};

// A 1-px line from (x0, y0) to (x1, y1), both ends drawn.
void line(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color) {
  // A new pen is created and deleted for each stroke, and the old object is reselected before
  // deletion so the DC never holds a deleted pen.
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(hdc, pen);
  MoveToEx(hdc, x0, y0, nullptr);
  LineTo(hdc, x1, y1);
  // LineTo leaves out its end point; this pixel completes it, so the chevron tips and the check
  // mark's joints have no gap.
  SetPixel(hdc, x1, y1, color);
  SelectObject(hdc, old);
  DeleteObject(pen);
}

}  // namespace

const VisualStyle& visual_style() { return kStyle; }

void frame_rect(HDC hdc, const RECT& r, COLORREF color, int width) {
  // Each pass moves one pixel further in on every side and stops once the rect would be empty:
  // width 3 on a 4-px-wide rect draws at i=0 (4 wide) and i=1 (2 wide), then returns at i=2 (0
  // wide). A width of 0 draws nothing.
  for (int i = 0; i < width; ++i) {
    RECT f{r.left + i, r.top + i, r.right - i, r.bottom - i};
    if (f.right <= f.left || f.bottom <= f.top) return;
    HBRUSH b = CreateSolidBrush(color);
    FrameRect(hdc, &f, b);
    DeleteObject(b);
  }
}

void draw_field_frame(HDC hdc, const RECT& r, bool focused, bool hot, bool enabled) {
  const VisualStyle& vs = visual_style();
  // Disabled wins over focused, and focused over hot.
  COLORREF c = !enabled ? vs.disabled_border : focused ? vs.accent : hot ? vs.border_hot : vs.border;
  frame_rect(hdc, r, c, vs.border_width);
}

void draw_chevron(HDC hdc, const RECT& r, int direction, COLORREF color, int size) {
  // right and bottom are exclusive, hence the -1: left 0, right 10 gives cx 4.
  int cx = (r.left + r.right - 1) / 2, cy = (r.top + r.bottom - 1) / 2;
  // Two strokes, each two pixels thick, meeting at the tip.
  for (int t = 0; t < 2; ++t) {
    switch (direction) {
      case 0:  // down
        // With size 3 the arms start at cy-2+t and meet at cy+1+t, so the two passes cover rows
        // cy-2 to cy+2, centred on cy.
        line(hdc, cx - size, cy - size / 2 + t - 1, cx, cy + size - size / 2 + t - 1, color);
        line(hdc, cx + size, cy - size / 2 + t - 1, cx, cy + size - size / 2 + t - 1, color);
        break;
      case 1:  // up
        line(hdc, cx - size, cy + size / 2 - t + 1, cx, cy - size + size / 2 - t + 1, color);
        line(hdc, cx + size, cy + size / 2 - t + 1, cx, cy - size + size / 2 - t + 1, color);
        break;
      case 2:  // left
        line(hdc, cx + size / 2 - t + 1, cy - size, cx - size + size / 2 - t + 1, cy, color);
        line(hdc, cx + size / 2 - t + 1, cy + size, cx - size + size / 2 - t + 1, cy, color);
        break;
      default:  // right
        line(hdc, cx - size / 2 + t - 1, cy - size, cx + size - size / 2 + t - 1, cy, color);
        line(hdc, cx - size / 2 + t - 1, cy + size, cx + size - size / 2 + t - 1, cy, color);
        break;
    }
  }
}

void draw_check_mark(HDC hdc, const RECT& r, COLORREF color) {
  int w = r.right - r.left, h = r.bottom - r.top;
  // Points are thirteenths of the box, matching check_size 13: a 13-px box gives (3,6), (5,8) and
  // (9,4); the t=1 pass thickens the strokes one pixel downward.
  int x0 = r.left + w * 3 / 13, y0 = r.top + h * 6 / 13;
  int x1 = r.left + w * 5 / 13, y1 = r.top + h * 8 / 13;
  int x2 = r.left + w * 9 / 13, y2 = r.top + h * 4 / 13;
  for (int t = 0; t < 2; ++t) {
    line(hdc, x0, y0 + t, x1, y1 + t, color);
    line(hdc, x1, y1 + t, x2, y2 + t, color);
  }
}

void draw_check_square(HDC hdc, const RECT& box, UINT check, bool hot, bool pressed, bool enabled) {
  const VisualStyle& vs = visual_style();
  // Only BST_CHECKED fills the box; BST_INDETERMINATE keeps the unchecked fill and border and gets
  // the dash below.
  bool filled = check == BST_CHECKED;
  COLORREF fill, border;
  if (!enabled) {
    fill = filled ? vs.accent_disabled : vs.disabled_face;
    border = filled ? vs.accent_disabled : vs.disabled_border;
  } else if (filled) {
    fill = pressed ? vs.accent_pressed : hot ? vs.accent_hot : vs.accent;
    border = fill;
  } else {
    fill = pressed ? vs.accent_soft : vs.field;
    border = (hot || pressed) ? vs.accent : vs.border_hot;
  }
  fill_solid_rect(hdc, box, fill);
  frame_rect(hdc, box, border, vs.border_width);
  if (filled) draw_check_mark(hdc, box, vs.accent_text);
  if (check == BST_INDETERMINATE) {
    // A 2-px bar inset 3 px on each side: for a box from 0 to 13 it covers x 3 to 10 and y 5 to 7.
    RECT dash{box.left + 3, (box.top + box.bottom) / 2 - 1, box.right - 3, (box.top + box.bottom) / 2 + 1};
    fill_solid_rect(hdc, dash, enabled ? vs.accent : vs.disabled_text);
  }
}

void draw_focus_outline(HDC hdc, const RECT& r) {
  frame_rect(hdc, r, visual_style().accent, visual_style().focus_width);
}

}  // namespace platform::gui
