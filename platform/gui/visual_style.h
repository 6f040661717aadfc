// The layer's one visual style: the colours, border widths and metrics every
// standard control, the dialog frame and its caption draw with. Flat
// surfaces, 1-px borders, one accent colour; the values go with the default
// skin (white and light-grey surfaces, the skin's blue, dark grey text), and
// the system colours (GetSysColor and its brushes) start from the same table.
// The small drawing helpers below are shared by the controls, so a look that
// two controls have in common is drawn in one place.
#pragma once
#include "platform/gui/winuser.h"

namespace platform::gui {

struct VisualStyle {
  // Surfaces.
  COLORREF surface;         // dialogs, property pages, group boxes, headers
  COLORREF field;           // edits, combo boxes, lists, calendars
  COLORREF disabled_face;   // a disabled button or field

  // Text.
  COLORREF text;
  COLORREF text_soft;       // column titles, inactive tabs, day names
  COLORREF disabled_text;

  // Lines.
  COLORREF border;          // the 1-px frame of buttons, fields and lists
  COLORREF border_hot;      // ... under the mouse
  COLORREF disabled_border;
  COLORREF line;            // separators, grid lines, header dividers
  COLORREF track;           // the empty part of a progress bar or trackbar channel

  // The accent: default buttons, focus borders, selections, checked boxes,
  // progress and the filled part of a trackbar.
  COLORREF accent;
  COLORREF accent_hot;
  COLORREF accent_pressed;
  COLORREF accent_disabled;
  COLORREF accent_text;     // text and marks on the accent
  COLORREF accent_soft;     // a selection without the focus, a pressed field

  // Push buttons.
  COLORREF button_face;
  COLORREF button_hot;
  COLORREF button_pressed;

  // The dialog caption, as the main window's title band.
  COLORREF caption;
  COLORREF caption_inactive;
  COLORREF caption_text;
  COLORREF caption_inactive_text;
  COLORREF frame;           // the 1-px outline of a dialog
  COLORREF close_glyph;

  // Scroll bars.
  COLORREF scroll_track;
  COLORREF scroll_thumb;
  COLORREF scroll_thumb_hot;
  COLORREF scroll_thumb_pressed;
  COLORREF scroll_arrow;

  // Tooltips.
  COLORREF tooltip;
  COLORREF tooltip_text;

  // Metrics (pixels).
  int border_width;         // every control's frame
  int focus_width;          // the accent ring of a focused button
  int scroll_thumb_inset;   // the thumb is this much thinner than its bar on each side
  int check_size;           // check box and radio button
};

// The table. Fixed for the run; what changes system colours changes the
// system colour table, which starts from this one.
const VisualStyle& visual_style();

// A `width`-px outline just inside `r`.
void frame_rect(HDC hdc, const RECT& r, COLORREF color, int width = 1);
// A field's frame: a 1-px outline (the accent when focused) just inside `r`.
void draw_field_frame(HDC hdc, const RECT& r, bool focused, bool hot, bool enabled);
// A small chevron pointing down (0), up (1), left (2) or right (3), centred
// in `r`, `size` px from its tip to its arms.
void draw_chevron(HDC hdc, const RECT& r, int direction, COLORREF color, int size = 3);
// A check mark fitted to the box `r`.
void draw_check_mark(HDC hdc, const RECT& r, COLORREF color);
// A check box square: white with a 1-px border, the accent with a white mark
// when checked, greyed when disabled; `hot` shows the accent border,
// `pressed` the soft accent.
void draw_check_square(HDC hdc, const RECT& box, UINT check, bool hot, bool pressed, bool enabled);
// A solid 1-px focus outline in the accent, where a dotted one used to be.
void draw_focus_outline(HDC hdc, const RECT& r);

}  // namespace platform::gui
