// The list view in report view. See list_view.h.
//
// Geometry: the header sits at the top of the client area; row r starts at
// header height + (r - top row) * row height and spans all columns (its
// bounds), shifted left by the horizontal scroll position. Column 0 holds,
// from the left, the state image (check box), the small icon and the label.
// Scrolling is by whole rows vertically and by pixels horizontally, kept in
// the window's own scroll bars.
#include "platform/gui/list_view.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/control_support.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

// A report-view list control. Each window's state lives in a ListState reached through states().
// list_view_proc passes messages to list_view_message, which routes the LVM_* families to the
// item, geometry, column and style handlers. Changes to content or geometry end in relayout, which
// places the header, resets both scroll bars and invalidates. User actions and LVM_SETITEMSTATE
// change item state through apply_state, so the parent hears LVN_ITEMCHANGING and LVN_ITEMCHANGED.
// Notifications and owner-draw messages reach the parent synchronously, so callers check IsWindow
// and their indexes again afterwards. Painting runs row by row from the top row: rows are drawn
// here, or handed to the parent through WM_DRAWITEM.
constexpr int kHeaderId = 0;
constexpr int kIconGap = 2;       // before the small icon in column 0
constexpr int kLabelPadding = 2;  // text inside column 0's label
constexpr int kSubItemPadding = 6;
// Width kept for check boxes when LVS_EX_CHECKBOXES is set and there is no state image list; a
// state image list's own icon width takes precedence (see state_area_width).
constexpr int kStateAreaWidth = 16;
constexpr int kLineScroll = 10;   // pixels per horizontal line step

// One report column: pixel width, LVCFMT_* alignment, header text, the sub-item whose text and
// image it shows, and a header image (-1 for none). The sub-item need not equal the column's
// position; column_of_subitem maps it back.
struct Column {
  int width = 0;
  int format = LVCFMT_LEFT;
  std::string text;
  // Set from LVCF_SUBITEM, or else to the insertion index when the column is inserted
  // (apply_column).
  int subitem = 0;
  int image = -1;
};

// One row. texts and images grow on demand through set_text and set_image, so a sub-item that was
// never set reads as an empty string and image -1.
struct Item {
  std::vector<std::string> texts;  // by sub-item
  std::vector<int> images;         // by sub-item; [0] is the item's image
  // LVIS_* bits plus the state image index in LVIS_STATEIMAGEMASK (read with >> 12); with check
  // boxes, 1 means unchecked and 2 means checked.
  UINT state = 0;
  // The caller's LVIF_PARAM value. It goes back out in notifications, as owner-draw itemData, and
  // to the LVM_SORTITEMS comparison.
  LPARAM param = 0;
  int indent = 0;

  // An out-of-range or negative sub-item returns one shared empty string, so the returned
  // reference never dangles.
  const std::string& text(int sub) const {
    static const std::string empty;
    return sub >= 0 && size_t(sub) < texts.size() ? texts[size_t(sub)] : empty;
  }
  int image(int sub) const { return sub >= 0 && size_t(sub) < images.size() ? images[size_t(sub)] : -1; }
  // Grows texts to reach sub and stores a null text as an empty string.
  void set_text(int sub, const char* t) {
    if (texts.size() <= size_t(sub)) texts.resize(size_t(sub) + 1);
    texts[size_t(sub)] = t ? t : "";
  }
  // New slots are filled with -1, so any sub-item skipped on the way reads as having no image.
  void set_image(int sub, int i) {
    if (images.size() <= size_t(sub)) images.resize(size_t(sub) + 1, -1);
    images[size_t(sub)] = i;
  }
};

// Everything one list window owns. Row geometry derives from top, scroll_x, header_height and
// row_height; the click_* fields carry a press over to its release.
struct ListState {
  std::vector<Column> columns;
  std::vector<Item> items;
  // The child header, created at WM_CREATE. It may be null, and every use checks for that.
  HWND header = nullptr;
  HFONT font = nullptr;
  // Indexed by the LVSIL_* value; only the small and state lists are read for drawing, hit testing
  // and measuring.
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  DWORD ex_style = 0;
  COLORREF background = CLR_DEFAULT;  // CLR_DEFAULT: the window colour
  COLORREF text_color = CLR_DEFAULT;
  // CLR_DEFAULT and CLR_NONE leave rows unfilled in draw_row; any other colour fills each row's
  // bounds before it is drawn.
  COLORREF text_background = CLR_DEFAULT;
  int top = 0;        // first visible row
  int scroll_x = 0;   // pixels
  int header_height = 0;
  // Replaced with control_text_height at WM_CREATE and WM_SETFONT; it feeds natural_height.
  int text_height = 13;
  int owner_height = 0;  // answered by WM_MEASUREITEM; 0 until asked
  // Anchor for Shift range selection. It moves with inserts and deletes before it, and is -1 when
  // there is none or its item was deleted.
  int selection_mark = -1;
  // Only stored and returned, by LVM_SETHOTITEM and LVM_GETHOTITEM.
  int hot_item = -1;
  bool has_focus = false;
  // Guards update_scroll_bars against re-entry when setting a scroll bar resizes the client area
  // and leads back into relayout.
  bool updating_scroll = false;
  bool changing_header = false;  // our own header updates are not echoed back
  // A left press waiting for its release to become NM_CLICK.
  bool click_pending = false;
  bool right_click_pending = false;
  // Recorded at the press and reported at the release, so NM_CLICK describes where the press
  // happened.
  int click_item = -1;
  int click_subitem = 0;
  POINT click_point{0, 0};
  UINT click_keys = 0;
};

// The window-to-state table is allocated once and never freed, so it stays usable during static
// destruction.
ControlStates<ListState>& states() {
  static auto* s = new ControlStates<ListState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }
// Tests LVS_OWNERDRAWFIXED; only this style makes rows owner-drawn and owner-measured.
bool owner_drawn(HWND hwnd) { return style_of(hwnd) & LVS_OWNERDRAWFIXED; }

// A null list yields 0 by 0, so callers can size missing images as zero without a separate check.
SIZE image_size(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list, &cx, &cy);
  return SIZE{cx, cy};
}

// The width of the state part at the left of column 0: the state images' width, or kStateAreaWidth
// for built-in check boxes, or nothing.
int state_area_width(const ListState& s) {
  if (s.images[LVSIL_STATE]) return image_size(s.images[LVSIL_STATE]).cx;
  return (s.ex_style & LVS_EX_CHECKBOXES) ? kStateAreaWidth : 0;
}

// The row height when nobody measures the rows: the text or the tallest
// image, whichever needs more.
int natural_height(const ListState& s) {
  // Example: text_height 13 gives 17; a 16 by 16 small image list also gives 17; a 20-pixel state
  // image list raises it to 21.
  int h = s.text_height + 4;
  h = std::max<int>(h, image_size(s.images[LVSIL_SMALL]).cy + 1);
  if (s.images[LVSIL_STATE]) h = std::max<int>(h, image_size(s.images[LVSIL_STATE]).cy + 1);
  if (s.ex_style & LVS_EX_CHECKBOXES) h = std::max(h, kItemCheckBoxSize + 3);
  return h;
}

// The parent's measured height is used only for owner-drawn lists, and only once measure_rows has
// stored a positive value.
int row_height(HWND hwnd, const ListState& s) {
  if (owner_drawn(hwnd) && s.owner_height > 0) return s.owner_height;
  return natural_height(s);
}

RECT client_of(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc;
}

int total_width(const ListState& s) {
  int w = 0;
  for (const Column& c : s.columns) w += c.width;
  return w;
}

// Counts only whole rows under the header. Example: client height 200, header 24, rows 17 gives
// 176 / 17 = 10; the partial eleventh row is not counted.
int count_per_page(HWND hwnd, const ListState& s) {
  RECT rc = client_of(hwnd);
  int h = row_height(hwnd, s);
  return h > 0 ? std::max(0, int(rc.bottom - s.header_height) / h) : 0;
}

// Indexes at or beyond the last column add nothing, so c equal to the column count gives the right
// edge of the last column.
int column_left(const ListState& s, int c) {
  int x = -s.scroll_x;
  for (int i = 0; i < c && i < int(s.columns.size()); ++i) x += s.columns[size_t(i)].width;
  return x;
}

int row_top(HWND hwnd, const ListState& s, int row) {
  return s.header_height + (row - s.top) * row_height(hwnd, s);
}

// Spans the columns only, from the first column's left to the last column's right; it is not the
// client width.
RECT row_bounds(HWND hwnd, const ListState& s, int row) {
  int top = row_top(hwnd, s, row);
  return RECT{-s.scroll_x, top, total_width(s) - s.scroll_x, top + row_height(hwnd, s)};
}

RECT column_rect(HWND hwnd, const ListState& s, int row, int c) {
  int top = row_top(hwnd, s, row);
  int left = column_left(s, c);
  int width = c < int(s.columns.size()) ? s.columns[size_t(c)].width : 0;
  return RECT{left, top, left + width, top + row_height(hwnd, s)};
}

// Returns the first column that shows sub. When no column does, sub itself is returned, and
// callers range-check it.
int column_of_subitem(const ListState& s, int sub) {
  for (int c = 0; c < int(s.columns.size()); ++c)
    if (s.columns[size_t(c)].subitem == sub) return c;
  return sub;
}

// Absent parts are zero-width rectangles at the current x, so PtInRect never matches them.
struct Parts {
  RECT state{}, icon{}, label{};
};

// The parts of one column of a row: column 0 holds the state image, the
// small icon and the label; other columns an optional sub-item icon and the
// label.
Parts column_parts(HWND hwnd, const ListState& s, int row, int c) {
  // Parts are laid out left to right from the column's left edge; x tracks where the next part
  // starts.
  RECT col = column_rect(hwnd, s, row, c);
  Parts p;
  int x = col.left;
  SIZE small = image_size(s.images[LVSIL_SMALL]);
  if (c == 0) {
    int state_w = state_area_width(s);
    p.state = RECT{x, col.top, x + state_w, col.bottom};
    x += state_w;
    if (s.images[LVSIL_SMALL]) {
      p.icon = RECT{x + kIconGap, col.top, x + kIconGap + small.cx, col.bottom};
      x = p.icon.right;
    } else {
      // Without small images no icon space is reserved, and the label starts right after the state
      // part.
      p.icon = RECT{x, col.top, x, col.bottom};
    }
  } else {
    p.state = RECT{x, col.top, x, col.bottom};
    // Sub-item icons take space only with LVS_EX_SUBITEMIMAGES and a small image list; they have
    // no gap before them.
    if ((s.ex_style & LVS_EX_SUBITEMIMAGES) && s.images[LVSIL_SMALL]) {
      p.icon = RECT{x, col.top, x + small.cx, col.bottom};
      x = p.icon.right;
    } else {
      p.icon = RECT{x, col.top, x, col.bottom};
    }
  }
  // When icons are wider than the column, min keeps the label's left at the column's right, so the
  // label is empty rather than inverted.
  p.label = RECT{std::min<LONG>(x, col.right), col.top, col.right, col.bottom};
  return p;
}

// ---- Hit testing -------------------------------------------------------------------------------

struct Hit {
  int item = -1;
  int column = -1;
  UINT flags = LVHT_NOWHERE;
};

// Points outside the client area only get the LVHT_ABOVE, BELOW, TOLEFT or TORIGHT bits. Inside
// it, the row comes from the offset below the header and the column from scanning the column
// spans. Points on the header, below the last item or right of the last column return item -1 with
// LVHT_NOWHERE.
Hit hit_test(HWND hwnd, const ListState& s, POINT pt) {
  Hit h;
  RECT rc = client_of(hwnd);
  UINT outside = 0;
  if (pt.y < rc.top) outside |= LVHT_ABOVE;
  if (pt.y >= rc.bottom) outside |= LVHT_BELOW;
  if (pt.x < rc.left) outside |= LVHT_TOLEFT;
  if (pt.x >= rc.right) outside |= LVHT_TORIGHT;
  if (outside) {
    h.flags = outside;
    return h;
  }
  int height = row_height(hwnd, s);
  if (pt.y < s.header_height || height <= 0) return h;
  // Example: header 24, rows 17, top 5, y 60 gives row 5 + 36 / 17 = 7.
  int row = s.top + (pt.y - s.header_height) / height;
  if (row < 0 || row >= int(s.items.size())) return h;
  for (int c = 0; c < int(s.columns.size()); ++c) {
    RECT col = column_rect(hwnd, s, row, c);
    if (pt.x < col.left || pt.x >= col.right) continue;
    Parts p = column_parts(hwnd, s, row, c);
    h.item = row;
    h.column = c;
    // Column 0 reports the state part, the icon or the label; in other columns the state part is
    // empty, so a point there is on the icon or the label.
    if (PtInRect(&p.state, pt)) h.flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&p.icon, pt)) h.flags = LVHT_ONITEMICON;
    else h.flags = LVHT_ONITEMLABEL;
    return h;
  }
  return h;
}

// What LVM_HITTEST reports: only column 0 is the item, unless the whole row
// selects.
Hit item_hit(HWND hwnd, const ListState& s, POINT pt) {
  Hit h = hit_test(hwnd, s, pt);
  if (h.item >= 0 && h.column != 0) {
    if (s.ex_style & LVS_EX_FULLROWSELECT) {
      // In a full-row list, any column counts as the item's label, and the hit keeps its item and
      // column.
      h.flags = LVHT_ONITEMLABEL;
    } else {
      h = Hit();
    }
  }
  return h;
}

// ---- Notifications and state changes -----------------------------------------------------------------

LRESULT notify_list(HWND hwnd, UINT code, int item, int sub, UINT new_state, UINT old_state, UINT changed,
                    LPARAM param, POINT pt = POINT{0, 0}) {
  // Fills an NMLISTVIEW and returns the parent's answer; for LVN_ITEMCHANGING a nonzero answer
  // means the change is refused.
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uNewState = new_state;
  nm.uOldState = old_state;
  nm.uChanged = changed;
  nm.ptAction = pt;
  nm.lParam = param;
  return send_notify(hwnd, code, &nm.hdr);
}

// NM_CLICK, NM_DBLCLK, NM_RCLICK, NM_RDBLCLK and LVN_ITEMACTIVATE all carry an NMITEMACTIVATE with
// the point and the LVKF_* keys.
void notify_activate(HWND hwnd, UINT code, int item, int sub, POINT pt, UINT keys) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = pt;
  nm.uKeyFlags = keys;
  send_notify(hwnd, code, &nm.hdr);
}

// The row is widened to the full client width, so anything drawn right of the last column or in a
// scrolled-off part is repainted too.
void invalidate_row(HWND hwnd, const ListState& s, int row) {
  RECT r = row_bounds(hwnd, s, row);
  RECT rc = client_of(hwnd);
  r.left = rc.left;
  r.right = rc.right;
  InvalidateRect(hwnd, &r, TRUE);
}

bool valid(const ListState& s, int i) { return i >= 0 && i < int(s.items.size()); }

// One item's state, the way every change goes: LVN_ITEMCHANGING (which may
// refuse), the change, LVN_ITEMCHANGED. The parent may change the list
// while it is notified, so the item is looked up again after each call.
bool apply_state(HWND hwnd, ListState& s, int i, UINT state, UINT mask) {
  if (!valid(s, i)) return false;
  UINT old = s.items[size_t(i)].state;
  // Example: old is selected and focused (3), mask LVIS_SELECTED (2), state 0 gives now = 1,
  // focused only.
  UINT now = (old & ~mask) | (state & mask);
  // A change that alters nothing sends no notification and counts as success.
  if (now == old) return true;
  LPARAM param = s.items[size_t(i)].param;
  if (notify_list(hwnd, LVN_ITEMCHANGING, i, 0, now, old, LVIF_STATE, param)) return false;
  // While it answered, the parent may have destroyed the window or removed items, so both the
  // index and the window are checked again.
  if (!valid(s, i) || !IsWindow(hwnd)) return false;
  // Applies the masked bits to the item's current state, which the parent may have changed while
  // answering, instead of storing the earlier result.
  s.items[size_t(i)].state = (s.items[size_t(i)].state & ~mask) | (state & mask);
  invalidate_row(hwnd, s, i);
  notify_list(hwnd, LVN_ITEMCHANGED, i, 0, now, old, LVIF_STATE, param);
  return true;
}

// Keeps the single-focus rule and, with LVS_SINGLESEL, the single-selection rule. Other items are
// cleared first, each through apply_state with its own notifications; the target's change may
// still be refused after that.
void set_item_state(HWND hwnd, ListState& s, int i, UINT state, UINT mask) {
  // Only one item has the focus; a single-selection list has one selected item.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
    for (int j = 0; j < int(s.items.size()); ++j)
      if (j != i && (s.items[size_t(j)].state & LVIS_FOCUSED)) apply_state(hwnd, s, j, 0, LVIS_FOCUSED);
  // The selection is exclusive only in LVS_SINGLESEL lists; multiple-selection lists keep other
  // selected items.
  if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (style_of(hwnd) & LVS_SINGLESEL))
    for (int j = 0; j < int(s.items.size()); ++j)
      if (j != i && (s.items[size_t(j)].state & LVIS_SELECTED)) apply_state(hwnd, s, j, 0, LVIS_SELECTED);
  apply_state(hwnd, s, i, state, mask);
}

// A keep of -1 clears every selected item.
void deselect_all_but(HWND hwnd, ListState& s, int keep) {
  for (int j = 0; j < int(s.items.size()); ++j)
    if (j != keep && (s.items[size_t(j)].state & LVIS_SELECTED)) apply_state(hwnd, s, j, 0, LVIS_SELECTED);
}

// The first focused item in index order, or -1 when none is focused.
int focused_item(const ListState& s) {
  for (int i = 0; i < int(s.items.size()); ++i)
    if (s.items[size_t(i)].state & LVIS_FOCUSED) return i;
  return -1;
}

// ---- Layout and scrolling -----------------------------------------------------------------------

// Owner-drawn rows: the parent says how high they are.
void measure_rows(HWND hwnd, ListState& s) {
  // Has no effect unless the list is owner-drawn; the parent's answer is stored in owner_height,
  // which row_height then uses.
  if (!owner_drawn(hwnd)) return;
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_LISTVIEW;
  mis.CtlID = UINT(control_id(hwnd));
  // Seeded with the natural height, so a parent that ignores WM_MEASUREITEM leaves the built-in
  // height.
  mis.itemHeight = UINT(natural_height(s));
  if (HWND parent = control_parent(hwnd))
    SendMessageA(parent, WM_MEASUREITEM, WPARAM(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
  // Clamped to at least 1, so an answer of 0 still gives rows a height.
  s.owner_height = std::max(1, int(mis.itemHeight));
}

void layout_header(HWND hwnd, ListState& s) {
  if (!s.header) return;
  RECT rc = client_of(hwnd);
  // The header shows only in LVS_REPORT without LVS_NOCOLUMNHEADER. Otherwise header_height is 0
  // and rows start at the top of the client area.
  bool shown = (style_of(hwnd) & LVS_TYPEMASK) == LVS_REPORT && !(style_of(hwnd) & LVS_NOCOLUMNHEADER);
  if (!shown) {
    s.header_height = 0;
    ShowWindow(s.header, SW_HIDE);
    return;
  }
  // The area starts at -scroll_x, so the header scrolls sideways with the columns while HDM_LAYOUT
  // picks its height.
  RECT area{-s.scroll_x, 0, rc.right, rc.bottom};
  WINDOWPOS pos{};
  HDLAYOUT layout{&area, &pos};
  SendMessageA(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  // The height the header chose is where row 0 of the page begins; row_top and count_per_page
  // depend on it.
  s.header_height = pos.cy;
  SetWindowPos(s.header, nullptr, pos.x, pos.y, pos.cx, pos.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void clamp_scroll(HWND hwnd, ListState& s) {
  RECT rc = client_of(hwnd);
  // Lets the last item reach the bottom of the page. Example: 25 items and 10 rows per page allow
  // top 0 to 15.
  int max_top = std::max(0, int(s.items.size()) - count_per_page(hwnd, s));
  s.top = std::clamp(s.top, 0, max_top);
  // Horizontal scrolling stops when the last column's right edge meets the client's right edge;
  // columns narrower than the client never scroll.
  s.scroll_x = std::clamp(s.scroll_x, 0, std::max(0, total_width(s) - int(rc.right)));
}

// Sets both scroll bars from the list's extent; showing or hiding a bar
// changes the client area, which may call for the other bar, so this runs
// until the client area stays put.
void update_scroll_bars(HWND hwnd, ListState& s) {
  if (s.updating_scroll) return;
  s.updating_scroll = true;
  // At most three passes: one bar appearing can shrink the client enough to need the other, and
  // the last pass settles it.
  for (int pass = 0; pass < 3; ++pass) {
    RECT before = client_of(hwnd);
    clamp_scroll(hwnd, s);
    int per_page = count_per_page(hwnd, s);
    bool no_scroll = style_of(hwnd) & LVS_NOSCROLL;
    // Fields in order: size, mask, min, max, page, pos. The range is 0 to count - 1 and the page
    // is the whole rows per page, so the thumb's furthest position matches clamp_scroll's largest
    // top.
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, int(s.items.size()) - 1),
                 UINT(std::max(per_page, 1)), s.top, 0};
    // LVS_NOSCROLL collapses both ranges to 0.
    if (no_scroll) v.nMax = 0;
    SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
    SCROLLINFO h{sizeof h, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, total_width(s) - 1),
                 UINT(std::max<LONG>(before.right, 1)), s.scroll_x, 0};
    if (no_scroll) h.nMax = 0;
    SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
    // Setting a bar can run other window code that destroys the list, so the loop stops then.
    if (!IsWindow(hwnd)) break;
    RECT after = client_of(hwnd);
    if (EqualRect(&before, &after)) break;
    // The client area changed, so the header is fitted to the new width before the next pass.
    layout_header(hwnd, s);
  }
  s.updating_scroll = false;
}

void relayout(HWND hwnd, ListState& s) {
  // The header goes first because its height feeds count_per_page, which the scroll bars use.
  layout_header(hwnd, s);
  update_scroll_bars(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Requests are clamped first; when the position does not change, nothing is redrawn or reset. The
// header moves only when the horizontal position changes, and the whole client is invalidated.
void scroll_to(HWND hwnd, ListState& s, int top, int x) {
  int old_top = s.top, old_x = s.scroll_x;
  s.top = top;
  s.scroll_x = x;
  clamp_scroll(hwnd, s);
  if (s.top == old_top && s.scroll_x == old_x) return;
  if (s.scroll_x != old_x) layout_header(hwnd, s);
  update_scroll_bars(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Moves top by the least amount. Example: 10 rows per page, top 0 and i 14 give top 5, leaving
// item 14 on the last row of the page.
void ensure_visible(HWND hwnd, ListState& s, int i) {
  if (!valid(s, i)) return;
  int per_page = std::max(1, count_per_page(hwnd, s));
  int top = s.top;
  if (i < top) top = i;
  else if (i >= top + per_page) top = i - per_page + 1;
  scroll_to(hwnd, s, top, s.scroll_x);
}

void on_scroll(HWND hwnd, ListState& s, bool vertical, WPARAM wp) {
  int code = LOWORD(wp);
  // The thumb position comes from the high word; each result is clamped later in scroll_to.
  int pos = int(SHORT(HIWORD(wp)));
  if (vertical) {
    int page = std::max(1, count_per_page(hwnd, s));
    int top = s.top;
    switch (code) {
      case SB_LINEUP: top -= 1; break;
      case SB_LINEDOWN: top += 1; break;
      case SB_PAGEUP: top -= page; break;
      case SB_PAGEDOWN: top += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = pos; break;
      case SB_TOP: top = 0; break;
      // The item count overshoots on purpose; clamp_scroll turns it into the last full page.
      case SB_BOTTOM: top = int(s.items.size()); break;
      default: return;
    }
    scroll_to(hwnd, s, top, s.scroll_x);
  } else {
    // A horizontal page is the client width in pixels; a line step is kLineScroll pixels.
    int page = std::max<int>(1, client_of(hwnd).right);
    int x = s.scroll_x;
    switch (code) {
      case SB_LINELEFT: x -= kLineScroll; break;
      case SB_LINERIGHT: x += kLineScroll; break;
      case SB_PAGELEFT: x -= page; break;
      case SB_PAGERIGHT: x += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: x = pos; break;
      case SB_LEFT: x = 0; break;
      // The total width overshoots the same way and is clamped so the last column ends at the
      // right edge.
      case SB_RIGHT: x = total_width(s); break;
      default: return;
    }
    scroll_to(hwnd, s, s.top, x);
  }
}

// ---- Painting ---------------------------------------------------------------------------------------

COLORREF background_of(const ListState& s) {
  return s.background == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s.background;
}

// Draws one built-in row: fills the row, draws the state image or check box, then each column's
// icon and text, and last a focus outline.
void draw_row(HWND hwnd, HDC hdc, const ListState& s, int row) {
  const Item& it = s.items[size_t(row)];
  // A drop highlight counts as a selection for drawing.
  bool selected = it.state & (LVIS_SELECTED | LVIS_DROPHILITED);
  // A selection shows only while the list has the focus or under LVS_SHOWSELALWAYS; a drop
  // highlight always shows.
  bool shown_selected = (it.state & LVIS_DROPHILITED) ||
                        (selected && (s.has_focus || (style_of(hwnd) & LVS_SHOWSELALWAYS)));
  bool strong = s.has_focus || (it.state & LVIS_DROPHILITED);
  // The selection wears the accent while the list has the focus, the soft
  // accent otherwise.
  const VisualStyle& vs = visual_style();
  COLORREF select_bg = strong ? vs.accent : vs.accent_soft;
  COLORREF select_fg = strong ? vs.accent_text : vs.text;
  COLORREF normal_fg = s.text_color == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s.text_color;
  bool full_row = s.ex_style & LVS_EX_FULLROWSELECT;
  RECT bounds = row_bounds(hwnd, s, row);
  // The text background covers the row's bounds; a full-row selection is painted over it.
  if (s.text_background != CLR_NONE && s.text_background != CLR_DEFAULT) fill_solid_rect(hdc, bounds, s.text_background);
  if (shown_selected && full_row) fill_solid_rect(hdc, bounds, select_bg);
  SIZE small = image_size(s.images[LVSIL_SMALL]);
  SetBkMode(hdc, TRANSPARENT);
  for (int c = 0; c < int(s.columns.size()); ++c) {
    const Column& col = s.columns[size_t(c)];
    Parts p = column_parts(hwnd, s, row, c);
    if (c == 0) {
      // Index 0 means no state image, hence the - 1 below; with built-in check boxes, 2 draws the
      // box checked.
      UINT state_image = (it.state & LVIS_STATEIMAGEMASK) >> 12;
      if (s.images[LVSIL_STATE] && state_image > 0) {
        SIZE st = image_size(s.images[LVSIL_STATE]);
        ImageList_Draw(s.images[LVSIL_STATE], int(state_image) - 1, hdc, p.state.left,
                       p.state.top + (p.state.bottom - p.state.top - st.cy) / 2, ILD_TRANSPARENT);
      } else if ((s.ex_style & LVS_EX_CHECKBOXES) && state_image > 0) {
        draw_item_check_box(hdc, p.state, state_image == 2);
      }
    }
    // Column 0 shows the item's own image; other columns show the image of the sub-item they
    // display.
    int image = c == 0 ? it.image(0) : it.image(col.subitem);
    // A zero-width icon part means no space was reserved, so no image is drawn there even when one
    // is set.
    if (s.images[LVSIL_SMALL] && image >= 0 && p.icon.right > p.icon.left)
      ImageList_Draw(s.images[LVSIL_SMALL], image, hdc, p.icon.left,
                     p.icon.top + (p.icon.bottom - p.icon.top - small.cy) / 2,
                     (shown_selected && strong) ? ILD_SELECTED : ILD_TRANSPARENT);
    const std::string& text = it.text(col.subitem);
    int pad = c == 0 ? kLabelPadding : kSubItemPadding;
    RECT tr{p.label.left + pad, p.label.top, p.label.right - pad, p.label.bottom};
    UINT align = (col.format & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                 : (col.format & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                      : DT_LEFT;
    UINT format = align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    // Without full-row selection only column 0's text is highlighted: the box is the measured text
    // width plus padding, cut off at the label's right edge.
    bool highlight_label = shown_selected && !full_row && c == 0;
    if (highlight_label) {
      RECT measure = tr;
      DrawTextA(hdc, text.c_str(), int(text.size()), &measure, format | DT_CALCRECT);
      RECT box{p.label.left, p.label.top, std::min<LONG>(measure.right + pad, p.label.right), p.label.bottom};
      fill_solid_rect(hdc, box, select_bg);
    }
    // Selected text colour applies to column 0, or to every column in a full-row list.
    SetTextColor(hdc, (shown_selected && (full_row || c == 0)) ? select_fg : normal_fg);
    DrawTextA(hdc, text.c_str(), int(text.size()), &tr, format);
  }
  // The focused row shows the focus by its accent when it is selected, by
  // an accent outline when it is not.
  if ((it.state & LVIS_FOCUSED) && s.has_focus && !shown_selected) {
    RECT f = full_row ? bounds : column_parts(hwnd, s, row, 0).label;
    draw_focus_outline(hdc, f);
  }
}

// Owner-drawn rows are drawn by the parent from a DRAWITEMSTRUCT with the row's index, bounds and
// param; the list itself draws nothing for them.
void draw_owner_row(HWND hwnd, HDC hdc, const ListState& s, int row) {
  const Item& it = s.items[size_t(row)];
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTVIEW;
  dis.CtlID = UINT(control_id(hwnd));
  dis.itemID = UINT(row);
  dis.itemAction = ODA_DRAWENTIRE;
  // Focus is reported only while the list has the keyboard focus; selection is reported whether or
  // not it has it.
  dis.itemState = ((it.state & LVIS_SELECTED) ? ODS_SELECTED : 0) |
                  (((it.state & LVIS_FOCUSED) && s.has_focus) ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd;
  dis.hDC = hdc;
  dis.rcItem = row_bounds(hwnd, s, row);
  dis.itemData = ULONG_PTR(it.param);
  if (HWND parent = control_parent(hwnd))
    SendMessageA(parent, WM_DRAWITEM, WPARAM(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
}

// Horizontal lines on the last pixel of every row down to the client bottom, below the items too,
// and vertical lines on each column's last pixel. Both stop at the right edge of the columns.
void draw_grid(HWND hwnd, HDC hdc, const ListState& s) {
  RECT rc = client_of(hwnd);
  int h = row_height(hwnd, s);
  HPEN pen = CreatePen(PS_SOLID, 1, visual_style().line);
  HGDIOBJ old = SelectObject(hdc, pen);
  int right = std::min<int>(rc.right, total_width(s) - s.scroll_x);
  if (h > 0)
    for (int y = s.header_height + h - 1; y < rc.bottom; y += h) {
      MoveToEx(hdc, rc.left, y, nullptr);
      LineTo(hdc, right, y);
    }
  for (int c = 0; c < int(s.columns.size()); ++c) {
    // column_left(c + 1) is column c's right edge, so the line sits on its last pixel.
    int x = column_left(s, c + 1) - 1;
    if (x < rc.left || x >= rc.right) continue;
    MoveToEx(hdc, x, s.header_height, nullptr);
    LineTo(hdc, x, rc.bottom);
  }
  SelectObject(hdc, old);
  DeleteObject(pen);
}

// Holds a shared_ptr to the state for the whole paint, so the state stays alive if the window is
// destroyed during WM_DRAWITEM; painting stops then.
void paint(HWND hwnd, HDC hdc, std::shared_ptr<ListState> sp) {
  ListState& s = *sp;
  RECT rc = client_of(hwnd);
  HGDIOBJ old_font = SelectObject(hdc, control_font(s.font));
  int h = row_height(hwnd, s);
  bool owner = owner_drawn(hwnd);
  for (int row = s.top; h > 0 && valid(s, row); ++row) {
    // Rows below the client area are not drawn; the loop also ends at the last item.
    if (row_top(hwnd, s, row) >= rc.bottom) break;
    if (owner) {
      draw_owner_row(hwnd, hdc, s, row);
      if (!IsWindow(hwnd)) return;
    } else {
      draw_row(hwnd, hdc, s, row);
    }
  }
  if (s.ex_style & LVS_EX_GRIDLINES) draw_grid(hwnd, hdc, s);
  SelectObject(hdc, old_font);
}

// ---- Items and columns -------------------------------------------------------------------------------

void fill_item(const ListState& s, const Item& it, LVITEMA* out) {
  int sub = out->iSubItem;
  if (out->mask & LVIF_TEXT) copy_text_out(it.text(sub), out->pszText, out->cchTextMax);
  if (out->mask & LVIF_IMAGE) out->iImage = it.image(sub);
  if (out->mask & LVIF_PARAM) out->lParam = it.param;
  if (out->mask & LVIF_STATE) out->state = it.state & out->stateMask;
  if (out->mask & LVIF_INDENT) out->iIndent = it.indent;
  (void)s;
}

// Sorted styles ignore iItem. The new item goes before the first existing label that sorts after
// it by strcmp, so equal labels go after the ones already there. Items without text, or with
// callback text, are placed at iItem.
int insert_position(HWND hwnd, const ListState& s, const LVITEMA& item) {
  DWORD style = style_of(hwnd);
  if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && (item.mask & LVIF_TEXT) && item.pszText &&
      item.pszText != LPSTR_TEXTCALLBACKA) {
    bool ascending = style & LVS_SORTASCENDING;
    for (int i = 0; i < int(s.items.size()); ++i) {
      int cmp = std::strcmp(item.pszText, s.items[size_t(i)].text(0).c_str());
      if (ascending ? cmp < 0 : cmp > 0) return i;
    }
    return int(s.items.size());
  }
  // An iItem past the end appends; a negative one inserts at 0.
  return std::clamp(item.iItem, 0, int(s.items.size()));
}

int insert_item(HWND hwnd, ListState& s, const LVITEMA* in) {
  // Sub-item inserts are rejected with -1; sub-items are added later with LVM_SETITEM.
  if (!in || in->iSubItem != 0) return -1;
  int index = insert_position(hwnd, s, *in);
  Item it;
  // Callback text is stored as empty, so the item draws and sorts with no label.
  if ((in->mask & LVIF_TEXT) && in->pszText != LPSTR_TEXTCALLBACKA) it.set_text(0, in->pszText);
  if (in->mask & LVIF_IMAGE) it.set_image(0, in->iImage);
  if (in->mask & LVIF_PARAM) it.param = in->lParam;
  if (in->mask & LVIF_INDENT) it.indent = in->iIndent;
  if (in->mask & LVIF_STATE) it.state = in->state & in->stateMask;
  // In a check box list, a new item without a state image starts unchecked (image 1).
  if ((s.ex_style & LVS_EX_CHECKBOXES) && !(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
  // A new item that arrives focused takes the focus from every other item directly, without
  // LVN_ITEMCHANGING or LVN_ITEMCHANGED.
  if (it.state & LVIS_FOCUSED)
    for (Item& other : s.items) other.state &= ~UINT(LVIS_FOCUSED);
  s.items.insert(s.items.begin() + index, std::move(it));
  // Keeps the anchor on the same item when the insert lands before or at it.
  if (s.selection_mark >= index) ++s.selection_mark;
  relayout(hwnd, s);
  notify_list(hwnd, LVN_INSERTITEM, index, 0, 0, 0, 0, 0);
  return index;
}

bool delete_item(HWND hwnd, ListState& s, int index) {
  if (!valid(s, index)) return false;
  // The parent hears LVN_DELETEITEM while the item and its param still exist; the erase then
  // happens only if the index and window survived.
  notify_list(hwnd, LVN_DELETEITEM, index, 0, 0, 0, 0, s.items[size_t(index)].param);
  if (!valid(s, index) || !IsWindow(hwnd)) return false;
  s.items.erase(s.items.begin() + index);
  // Deleting the anchor item clears the mark; deleting an earlier item shifts it down.
  if (s.selection_mark == index) s.selection_mark = -1;
  else if (s.selection_mark > index) --s.selection_mark;
  relayout(hwnd, s);
  return true;
}

void delete_all(HWND hwnd, ListState& s) {
  if (s.items.empty()) return;
  // A parent that answers TRUE does not want one notice per item.
  if (!notify_list(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0))
    for (int i = 0; i < int(s.items.size()); ++i)
      notify_list(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[size_t(i)].param);
  if (!IsWindow(hwnd)) return;
  s.items.clear();
  s.selection_mark = -1;
  // With no items left, the page returns to the top; relayout then resets the bars.
  s.top = 0;
  relayout(hwnd, s);
}

// LVM_SETITEM: text, image, parameter and state of an item or sub-item.
bool set_item(HWND hwnd, ListState& s, const LVITEMA* in) {
  if (!in || !valid(s, in->iItem)) return false;
  int i = in->iItem;
  UINT data_mask = in->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
  if (data_mask) {
    // Only item-level changes are announced; sub-item text and image changes are made without
    // notifications.
    bool notify = in->iSubItem == 0;
    LPARAM param = s.items[size_t(i)].param;
    UINT state = s.items[size_t(i)].state;
    // Old and new state are the same here; uChanged carries which data fields change, and a
    // nonzero answer refuses the change.
    if (notify && notify_list(hwnd, LVN_ITEMCHANGING, i, 0, state, state, data_mask, param)) return false;
    if (!valid(s, i)) return false;
    Item& it = s.items[size_t(i)];
    if ((in->mask & LVIF_TEXT) && in->pszText != LPSTR_TEXTCALLBACKA) it.set_text(in->iSubItem, in->pszText);
    if (in->mask & LVIF_IMAGE) it.set_image(in->iSubItem, in->iImage);
    if (in->mask & LVIF_PARAM) it.param = in->lParam;
    if (in->mask & LVIF_INDENT) it.indent = in->iIndent;
    invalidate_row(hwnd, s, i);
    if (notify) notify_list(hwnd, LVN_ITEMCHANGED, i, 0, state, state, data_mask, it.param);
  }
  // State applies only at item level and goes through set_item_state, so the focus and
  // single-selection rules hold. It runs even when no data field was given.
  if ((in->mask & LVIF_STATE) && in->iSubItem == 0) set_item_state(hwnd, s, i, in->state, in->stateMask);
  return true;
}

// For LVM_SETITEMSTATE with index -1: each item changes on its own through apply_state, without
// set_item_state's clearing of other items.
void set_all_states(HWND hwnd, ListState& s, UINT state, UINT mask) {
  for (int i = 0; i < int(s.items.size()); ++i) apply_state(hwnd, s, i, state, mask);
}

// Finds the next item whose state has all the requested bits; with no LVNI_* state flags every
// item matches. LVNI_ABOVE and LVNI_TOLEFT search backward, all other flags forward.
int next_item(const ListState& s, int start, UINT flags) {
  UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED | LVNI_CUT | LVNI_DROPHILITED);
  UINT state_bits = ((want & LVNI_SELECTED) ? LVIS_SELECTED : 0) | ((want & LVNI_FOCUSED) ? LVIS_FOCUSED : 0) |
                    ((want & LVNI_CUT) ? LVIS_CUT : 0) | ((want & LVNI_DROPHILITED) ? LVIS_DROPHILITED : 0);
  int step = (flags & (LVNI_ABOVE | LVNI_TOLEFT)) ? -1 : 1;
  // A start of -1 begins at the first item, or at the last when searching backward; otherwise the
  // search starts next to start. Example: LVNI_SELECTED from 3 returns the first selected item at
  // 4 or later.
  int i = start < 0 ? (step > 0 ? 0 : int(s.items.size()) - 1) : start + step;
  for (; valid(s, i); i += step)
    if ((s.items[size_t(i)].state & state_bits) == state_bits) return i;
  return -1;
}

void header_item_of(const Column& c, HDITEMA* hd) {
  hd->mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
  hd->cxy = c.width;
  // pszText points into the column's own string; it is used right away by sync_header_item, before
  // the column can change.
  hd->pszText = const_cast<char*>(c.text.c_str());
  hd->cchTextMax = int(c.text.size()) + 1;
  hd->fmt = (c.format & LVCFMT_JUSTIFYMASK) | HDF_STRING;
  if (c.image >= 0) {
    hd->mask |= HDI_IMAGE;
    hd->iImage = c.image;
    hd->fmt |= HDF_IMAGE;
  }
}

void apply_column(Column& c, const LVCOLUMNA& in, int index) {
  if (in.mask & LVCF_FMT) c.format = in.fmt;
  if (in.mask & LVCF_WIDTH) c.width = std::max(0, in.cx);
  if ((in.mask & LVCF_TEXT) && in.pszText) c.text = in.pszText;
  if (in.mask & LVCF_SUBITEM) c.subitem = in.iSubItem;
  else if (index >= 0) c.subitem = index;
  if (in.mask & LVCF_IMAGE) c.image = in.iImage;
}

void sync_header_item(ListState& s, int c, bool insert) {
  if (!s.header) return;
  HDITEMA hd{};
  header_item_of(s.columns[size_t(c)], &hd);
  // changing_header stops HDN_ITEMCHANGED from this update being copied back into the column by
  // on_header_notify.
  s.changing_header = true;
  SendMessageA(s.header, insert ? HDM_INSERTITEMA : HDM_SETITEMA, WPARAM(c), reinterpret_cast<LPARAM>(&hd));
  s.changing_header = false;
}

// Measures with the list's font on a window DC, so it matches what draw_row draws.
int string_width(HWND hwnd, const ListState& s, const std::string& text) {
  HDC hdc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(hdc, control_font(s.font));
  SIZE size{0, 0};
  GetTextExtentPoint32A(hdc, text.c_str(), int(text.size()), &size);
  SelectObject(hdc, old);
  ReleaseDC(hwnd, hdc);
  return size.cx;
}

// The widest text among the items in this column, plus label padding and, for column 0, the state
// and icon space. Example: text 80, column 0 with check boxes and 16-pixel icons gives 80 + 4 + 16
// + 2 + 16 = 118.
int auto_width(HWND hwnd, const ListState& s, int c, bool with_header) {
  const Column& col = s.columns[size_t(c)];
  int pad = c == 0 ? 2 * kLabelPadding : 2 * kSubItemPadding;
  int extra = c == 0 ? state_area_width(s) + (s.images[LVSIL_SMALL] ? kIconGap + image_size(s.images[LVSIL_SMALL]).cx : 0)
                     : 0;
  int w = 0;
  for (const Item& it : s.items) w = std::max(w, string_width(hwnd, s, it.text(col.subitem)));
  w += pad + extra;
  if (with_header) {
    // With the header, the column is also at least as wide as its header text plus 12.
    w = std::max(w, string_width(hwnd, s, col.text) + 12);
    // The last column fills what is left of the client area.
    if (c + 1 == int(s.columns.size()))
      w = std::max(w, int(client_of(hwnd).right) - (column_left(s, c) + s.scroll_x));
  }
  return w;
}

bool set_column_width(HWND hwnd, ListState& s, int c, int width) {
  if (c < 0 || c >= int(s.columns.size())) return false;
  // Only the two LVSCW_* codes are computed; any other negative width becomes 0.
  if (width == LVSCW_AUTOSIZE) width = auto_width(hwnd, s, c, false);
  else if (width == LVSCW_AUTOSIZE_USEHEADER) width = auto_width(hwnd, s, c, true);
  s.columns[size_t(c)].width = std::max(0, width);
  sync_header_item(s, c, false);
  relayout(hwnd, s);
  return true;
}

// ---- Mouse and keyboard -------------------------------------------------------------------------------

UINT key_flags() {
  // GetKeyState is negative while a key is down, which gives the LVKF_* flags sent with click
  // notifications.
  return (GetKeyState(VK_CONTROL) < 0 ? LVKF_CONTROL : 0) | (GetKeyState(VK_SHIFT) < 0 ? LVKF_SHIFT : 0) |
         (GetKeyState(VK_MENU) < 0 ? LVKF_ALT : 0);
}

// A press selects: the item alone, or (multiple selection) toggled with
// Ctrl, a range with Shift. A press on empty space clears the selection.
void select_by_press(HWND hwnd, ListState& s, const Hit& h, UINT keys) {
  bool multi = !(style_of(hwnd) & LVS_SINGLESEL);
  if (h.item < 0) {
    // A Ctrl press on empty space in a multiple-selection list leaves the selection alone.
    if (!(multi && (keys & LVKF_CONTROL))) deselect_all_but(hwnd, s, -1);
    return;
  }
  if (multi && (keys & LVKF_CONTROL)) {
    UINT now = valid(s, h.item) ? s.items[size_t(h.item)].state : 0;
    // Ctrl toggles: a selected item keeps the focus but loses its selection; an unselected one
    // gains both. Either way it becomes the anchor.
    set_item_state(hwnd, s, h.item, (now & LVIS_SELECTED) ? LVIS_FOCUSED : (LVIS_SELECTED | LVIS_FOCUSED),
                   LVIS_SELECTED | LVIS_FOCUSED);
    s.selection_mark = h.item;
    return;
  }
  if (multi && (keys & LVKF_SHIFT) && valid(s, s.selection_mark)) {
    // Shift selects from the anchor to the pressed item and clears the rest; the anchor stays
    // where it was.
    int a = std::min(s.selection_mark, h.item), b = std::max(s.selection_mark, h.item);
    for (int i = 0; i < int(s.items.size()); ++i)
      if (i < a || i > b) apply_state(hwnd, s, i, 0, LVIS_SELECTED);
    for (int i = a; i <= b && valid(s, i); ++i) apply_state(hwnd, s, i, LVIS_SELECTED, LVIS_SELECTED);
    set_item_state(hwnd, s, h.item, LVIS_FOCUSED, LVIS_FOCUSED);
    return;
  }
  deselect_all_but(hwnd, s, h.item);
  set_item_state(hwnd, s, h.item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  s.selection_mark = h.item;
}

// A press on a check box toggles it (plain lists only: an owner-drawn list
// draws and toggles its own boxes).
bool toggle_check(HWND hwnd, ListState& s, const Hit& h) {
  if (!(s.ex_style & LVS_EX_CHECKBOXES) || owner_drawn(hwnd) || h.item < 0 || h.flags != LVHT_ONITEMSTATEICON)
    return false;
  UINT image = (s.items[size_t(h.item)].state & LVIS_STATEIMAGEMASK) >> 12;
  // Toggles between unchecked (1) and checked (2); any other image index becomes checked.
  apply_state(hwnd, s, h.item, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
  return true;
}

void on_button_down(HWND hwnd, std::shared_ptr<ListState> sp, LPARAM lp, bool right, bool double_click) {
  ListState& s = *sp;
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  // Taking the focus sends NM_SETFOCUS to the parent, which may destroy the list, hence the check
  // that follows.
  if (GetFocus() != hwnd) SetFocus(hwnd);
  if (!IsWindow(hwnd)) return;
  UINT keys = key_flags();
  // item_hit decides the selection; hit_test gives the column that is reported as iSubItem, also
  // outside column 0.
  Hit h = item_hit(hwnd, s, pt);
  Hit sub = hit_test(hwnd, s, pt);
  if (!right && toggle_check(hwnd, s, h)) {
    // The box changes; the selection does not.
  } else if (!(right && h.item >= 0 && valid(s, h.item) && (s.items[size_t(h.item)].state & LVIS_SELECTED))) {
    // Right presses ignore Ctrl and Shift and select only the pressed item.
    select_by_press(hwnd, s, h, right ? 0 : keys);
  }
  if (!IsWindow(hwnd)) return;
  if (double_click) {
    // A double click sends NM_DBLCLK or NM_RDBLCLK and, for a left double click on an item,
    // LVN_ITEMACTIVATE. No click is left pending and the mouse is not captured.
    notify_activate(hwnd, right ? NM_RDBLCLK : NM_DBLCLK, h.item, sub.item >= 0 ? sub.column : 0, pt, keys);
    if (!right && h.item >= 0 && IsWindow(hwnd)) notify_activate(hwnd, LVN_ITEMACTIVATE, h.item, 0, pt, keys);
    return;
  }
  s.click_pending = !right;
  s.right_click_pending = right;
  s.click_item = h.item;
  // The reported iSubItem is the column index, not that column's sub-item.
  s.click_subitem = sub.item >= 0 ? sub.column : 0;
  s.click_point = pt;
  s.click_keys = keys;
  // The capture lets the release arrive even when the pointer has left the list.
  SetCapture(hwnd);
}

void on_button_up(HWND hwnd, ListState& s, bool right) {
  // A release fires its click wherever it happens, carrying the press's item, point and keys; only
  // the matching button's pending press counts.
  bool pending = right ? s.right_click_pending : s.click_pending;
  if (!pending) return;
  s.click_pending = s.right_click_pending = false;
  if (GetCapture() == hwnd) ReleaseCapture();
  notify_activate(hwnd, right ? NM_RCLICK : NM_CLICK, s.click_item, s.click_subitem, s.click_point, s.click_keys);
}

bool on_key(HWND hwnd, ListState& s, WPARAM vk) {
  NMLVKEYDOWN nm{};
  nm.wVKey = WORD(vk);
  // Every key goes to the parent as LVN_KEYDOWN first; its answer is not used.
  send_notify(hwnd, LVN_KEYDOWN, &nm.hdr);
  // With no items, every key counts as handled while the window still exists.
  if (!IsWindow(hwnd) || s.items.empty()) return IsWindow(hwnd);
  int count = int(s.items.size());
  int current = focused_item(s);
  int page = std::max(1, count_per_page(hwnd, s));
  int target;
  switch (vk) {
    // When no item has the focus, the arrows and paging keys go to item 0.
    case VK_UP: target = current < 0 ? 0 : current - 1; break;
    case VK_DOWN: target = current < 0 ? 0 : current + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    case VK_PRIOR: target = current < 0 ? 0 : current - page; break;
    case VK_NEXT: target = current < 0 ? 0 : current + page; break;
    case VK_SPACE:
      if (current >= 0) {
        if ((s.ex_style & LVS_EX_CHECKBOXES) && !owner_drawn(hwnd)) {
          UINT image = (s.items[size_t(current)].state & LVIS_STATEIMAGEMASK) >> 12;
          apply_state(hwnd, s, current, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
        } else {
          // Without built-in check boxes, Space adds the focused item to the selection.
          set_item_state(hwnd, s, current, LVIS_SELECTED, LVIS_SELECTED);
        }
      }
      return true;
    case VK_RETURN: {
      NMHDR n{};
      send_notify(hwnd, NM_RETURN, &n);
      if (current >= 0 && IsWindow(hwnd)) notify_activate(hwnd, LVN_ITEMACTIVATE, current, 0, POINT{0, 0}, 0);
      return true;
    }
    default: return false;
  }
  // Keys that move past either end stop at the first or last item.
  target = std::clamp(target, 0, count - 1);
  bool multi = !(style_of(hwnd) & LVS_SINGLESEL);
  // Ctrl with a movement key in a multiple-selection list moves only the focus; otherwise the
  // target becomes the only selected item and the anchor.
  if (multi && GetKeyState(VK_CONTROL) < 0) {
    set_item_state(hwnd, s, target, LVIS_FOCUSED, LVIS_FOCUSED);
  } else {
    deselect_all_but(hwnd, s, target);
    set_item_state(hwnd, s, target, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    s.selection_mark = target;
  }
  ensure_visible(hwnd, s, target);
  return true;
}

// Header notifications reach the list's parent as they are (so that it can
// refuse a column drag); the list then follows what the header did.
LRESULT on_header_notify(HWND hwnd, ListState& s, NMHDR* nm, LPARAM lp) {
  HWND parent = control_parent(hwnd);
  // The parent's answer is returned to the header as it is, so the parent can veto what the header
  // asks about.
  LRESULT answer = parent ? SendMessageA(parent, WM_NOTIFY, WPARAM(nm->idFrom), lp) : 0;
  if (!IsWindow(hwnd)) return answer;
  auto* nmh = reinterpret_cast<NMHEADERA*>(nm);
  switch (nm->code) {
    case HDN_ITEMCHANGEDA:
    case HDN_ITEMCHANGEDW:
      // Widths the user drags are copied into the column; echoes of the list's own header updates
      // are skipped.
      if (!s.changing_header && nmh->pitem && (nmh->pitem->mask & HDI_WIDTH) && nmh->iItem >= 0 &&
          nmh->iItem < int(s.columns.size())) {
        s.columns[size_t(nmh->iItem)].width = std::max(0, nmh->pitem->cxy);
        relayout(hwnd, s);
      }
      break;
    case HDN_DIVIDERDBLCLICKA:
    case HDN_DIVIDERDBLCLICKW:
      // A parent answering nonzero to a divider double click prevents the auto-size.
      if (!answer && nmh->iItem >= 0 && nmh->iItem < int(s.columns.size()))
        set_column_width(hwnd, s, nmh->iItem, LVSCW_AUTOSIZE);
      break;
    case HDN_ITEMCLICKA:
    case HDN_ITEMCLICKW:
      if (nmh->iItem >= 0 && nmh->iItem < int(s.columns.size()))
        notify_list(hwnd, LVN_COLUMNCLICK, -1, nmh->iItem, 0, 0, 0, 0);
      break;
    default:
      break;
  }
  return answer;
}

void create_header(HWND hwnd, ListState& s, HINSTANCE instance) {
  DWORD hs = WS_CHILD | HDS_HORZ | HDS_FULLDRAG;
  // Header buttons exist unless LVS_NOSORTHEADER is set, so column clicks are reported only then.
  if (!(style_of(hwnd) & LVS_NOSORTHEADER)) hs |= HDS_BUTTONS;
  s.header = CreateWindowExA(0, WC_HEADERA, "", hs, 0, 0, 0, 0, hwnd,
                             reinterpret_cast<HMENU>(uintptr_t(kHeaderId)), instance, nullptr);
  if (s.header) SendMessageA(s.header, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
}

// ---- The window procedure ------------------------------------------------------------------------------

LRESULT item_message(HWND hwnd, std::shared_ptr<ListState> sp, UINT msg, WPARAM wp, LPARAM lp) {
  ListState& s = *sp;
  switch (msg) {
    case LVM_GETITEMCOUNT: return LRESULT(s.items.size());
    // Only reserves room for the coming items; the count itself does not change.
    case LVM_SETITEMCOUNT: s.items.reserve(size_t(wp)); return TRUE;
    case LVM_INSERTITEMA: return insert_item(hwnd, s, reinterpret_cast<const LVITEMA*>(lp));
    case LVM_DELETEITEM: return delete_item(hwnd, s, int(wp)) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: delete_all(hwnd, s); return TRUE;
    case LVM_GETITEMA: {
      auto* item = reinterpret_cast<LVITEMA*>(lp);
      if (!item || !valid(s, item->iItem)) return FALSE;
      fill_item(s, s.items[size_t(item->iItem)], item);
      return TRUE;
    }
    case LVM_SETITEMA: return set_item(hwnd, s, reinterpret_cast<const LVITEMA*>(lp)) ? TRUE : FALSE;
    case LVM_SETITEMTEXTA: {
      auto* item = reinterpret_cast<const LVITEMA*>(lp);
      if (!item) return FALSE;
      LVITEMA copy = *item;
      // The wParam index replaces the structure's iItem, and only the text is set.
      copy.iItem = int(wp);
      copy.mask = LVIF_TEXT;
      return set_item(hwnd, s, &copy) ? TRUE : FALSE;
    }
    case LVM_GETITEMTEXTA: {
      auto* item = reinterpret_cast<LVITEMA*>(lp);
      if (!item || !valid(s, int(wp))) return 0;
      return copy_text_out(s.items[size_t(wp)].text(item->iSubItem), item->pszText, item->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMA*>(lp);
      if (!item) return FALSE;
      // An index of -1 applies the state to every item; any other invalid index fails.
      if (int(wp) == -1) set_all_states(hwnd, s, item->state, item->stateMask);
      else if (valid(s, int(wp))) set_item_state(hwnd, s, int(wp), item->state, item->stateMask);
      else return FALSE;
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return valid(s, int(wp)) ? LRESULT(s.items[size_t(wp)].state & UINT(lp)) : 0;
    // The LVNI_* flags come from the low word of lParam.
    case LVM_GETNEXTITEM: return next_item(s, int(wp), UINT(LOWORD(DWORD_PTR(lp))));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.items.begin(), s.items.end(), [](const Item& i) { return i.state & LVIS_SELECTED; });
    case LVM_GETSELECTIONMARK: return s.selection_mark;
    case LVM_SETSELECTIONMARK: {
      int old = s.selection_mark;
      // The new anchor comes from lParam and is stored unchecked; the old one is returned.
      s.selection_mark = int(lp);
      return old;
    }
    case LVM_GETHOTITEM: return s.hot_item;
    case LVM_SETHOTITEM: {
      int old = s.hot_item;
      s.hot_item = int(wp);
      return old;
    }
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lp);
      if (!compare) return FALSE;
      LPARAM sort = LPARAM(wp);
      // The comparison is caller code, so a copy is sorted and put in place only if the window
      // still exists. Being stable, the sort keeps the order of items that compare equal.
      std::vector<Item> items = s.items;
      std::stable_sort(items.begin(), items.end(),
                       [&](const Item& a, const Item& b) { return compare(a.param, b.param, sort) < 0; });
      if (!IsWindow(hwnd)) return FALSE;
      s.items = std::move(items);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_REDRAWITEMS:
      // Invalidates wParam to lParam inclusive and stops at the first invalid index, so a negative
      // start redraws nothing.
      for (int i = int(wp); i <= int(lp) && valid(s, i); ++i) invalidate_row(hwnd, s, i);
      return TRUE;
    case LVM_UPDATE:
      if (valid(s, int(wp))) invalidate_row(hwnd, s, int(wp));
      return TRUE;
    default: return 0;
  }
}

LRESULT geometry_message(HWND hwnd, std::shared_ptr<ListState> sp, UINT msg, WPARAM wp, LPARAM lp) {
  ListState& s = *sp;
  switch (msg) {
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || !valid(s, int(wp))) return FALSE;
      // On input the rectangle's left holds the LVIR_* code; the rectangle is then overwritten
      // with the result.
      int code = r->left;
      int i = int(wp);
      Parts p = column_parts(hwnd, s, i, 0);
      switch (code) {
        case LVIR_BOUNDS: *r = row_bounds(hwnd, s, i); break;
        case LVIR_ICON: *r = p.icon; break;
        case LVIR_LABEL: *r = p.label; break;
        case LVIR_SELECTBOUNDS:
          *r = (s.ex_style & LVS_EX_FULLROWSELECT) ? row_bounds(hwnd, s, i) : RECT{p.icon.left, p.icon.top, p.label.right, p.label.bottom};
          break;
        default: return FALSE;
      }
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || !valid(s, int(wp))) return FALSE;
      // LVM_GETSUBITEMRECT takes the sub-item in top and the code in left; the sub-item is mapped
      // to the column that shows it.
      int code = r->left;
      int c = column_of_subitem(s, r->top);
      if (c < 0 || c >= int(s.columns.size())) return FALSE;
      int i = int(wp);
      Parts p = column_parts(hwnd, s, i, c);
      switch (code) {
        // Sub-item 0's bounds are the whole row; other sub-items get only their column.
        case LVIR_BOUNDS: *r = c == 0 ? row_bounds(hwnd, s, i) : column_rect(hwnd, s, i, c); break;
        case LVIR_ICON: *r = p.icon; break;
        case LVIR_LABEL: *r = p.label; break;
        default: return FALSE;
      }
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!info) return -1;
      Hit h = item_hit(hwnd, s, info->pt);
      info->flags = h.flags;
      info->iItem = h.item;
      // LVM_HITTEST reports only the item, so iSubItem is always 0; LVM_SUBITEMHITTEST reports the
      // column's sub-item.
      info->iSubItem = 0;
      return h.item;
    }
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!info) return -1;
      Hit h = hit_test(hwnd, s, info->pt);
      info->flags = h.flags;
      info->iItem = h.item;
      info->iSubItem = h.item >= 0 ? s.columns[size_t(h.column)].subitem : 0;
      return h.item;
    }
    case LVM_GETCOUNTPERPAGE: return count_per_page(hwnd, s);
    case LVM_GETTOPINDEX: return s.top;
    case LVM_ENSUREVISIBLE: ensure_visible(hwnd, s, int(wp)); return TRUE;
    case LVM_SCROLL: {
      int h = row_height(hwnd, s);
      int dy = int(lp);
      // Whole rows only: the nearest number of rows to the pixels asked.
      int rows = h > 0 ? (dy >= 0 ? (dy + h / 2) / h : -((-dy + h / 2) / h)) : 0;
      // wParam scrolls horizontally in pixels; both values are clamped in scroll_to.
      scroll_to(hwnd, s, s.top + rows, s.scroll_x + int(wp));
      return TRUE;
    }
    case LVM_GETORIGIN: {
      // The origin is reported as 0, 0 in every case.
      if (auto* p = reinterpret_cast<POINT*>(lp)) *p = POINT{0, 0};
      return FALSE;
    }
    case LVM_GETVIEWRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return FALSE;
      int h = row_height(hwnd, s);
      *r = RECT{-s.scroll_x, -s.top * h, total_width(s) - s.scroll_x, (int(s.items.size()) - s.top) * h};
      return TRUE;
    }
    case LVM_GETSTRINGWIDTHA: {
      const char* text = reinterpret_cast<const char*>(lp);
      return text ? string_width(hwnd, s, text) : 0;
    }
    default: return 0;
  }
}

LRESULT column_message(HWND hwnd, std::shared_ptr<ListState> sp, UINT msg, WPARAM wp, LPARAM lp) {
  ListState& s = *sp;
  switch (msg) {
    case LVM_INSERTCOLUMNA: {
      auto* in = reinterpret_cast<const LVCOLUMNA*>(lp);
      if (!in) return -1;
      // An index past the end appends; the column's default sub-item is this position.
      int index = std::clamp(int(wp), 0, int(s.columns.size()));
      Column c;
      apply_column(c, *in, index);
      s.columns.insert(s.columns.begin() + index, c);
      sync_header_item(s, index, true);
      relayout(hwnd, s);
      return index;
    }
    case LVM_DELETECOLUMN: {
      int c = int(wp);
      if (c < 0 || c >= int(s.columns.size())) return FALSE;
      s.columns.erase(s.columns.begin() + c);
      if (s.header) {
        s.changing_header = true;
        // The header's own echoes are suppressed while its item is removed, as in
        // sync_header_item.
        SendMessageA(s.header, HDM_DELETEITEM, WPARAM(c), 0);
        s.changing_header = false;
      }
      relayout(hwnd, s);
      return TRUE;
    }
    case LVM_GETCOLUMNA: {
      auto* out = reinterpret_cast<LVCOLUMNA*>(lp);
      int c = int(wp);
      if (!out || c < 0 || c >= int(s.columns.size())) return FALSE;
      const Column& col = s.columns[size_t(c)];
      if (out->mask & LVCF_FMT) out->fmt = col.format;
      if (out->mask & LVCF_WIDTH) out->cx = col.width;
      if (out->mask & LVCF_TEXT) copy_text_out(col.text, out->pszText, out->cchTextMax);
      if (out->mask & LVCF_SUBITEM) out->iSubItem = col.subitem;
      if (out->mask & LVCF_IMAGE) out->iImage = col.image;
      // The reported order is the column's position.
      if (out->mask & LVCF_ORDER) out->iOrder = c;
      return TRUE;
    }
    case LVM_SETCOLUMNA: {
      auto* in = reinterpret_cast<const LVCOLUMNA*>(lp);
      int c = int(wp);
      if (!in || c < 0 || c >= int(s.columns.size())) return FALSE;
      apply_column(s.columns[size_t(c)], *in, -1);
      sync_header_item(s, c, false);
      relayout(hwnd, s);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      int c = int(wp);
      return (c >= 0 && c < int(s.columns.size())) ? s.columns[size_t(c)].width : 0;
    }
    // The low word is read as signed, so the negative LVSCW_* codes reach set_column_width.
    case LVM_SETCOLUMNWIDTH: return set_column_width(hwnd, s, int(wp), int(SHORT(LOWORD(DWORD_PTR(lp))))) ? TRUE : FALSE;
    case LVM_GETCOLUMNORDERARRAY: {
      auto* out = reinterpret_cast<int*>(lp);
      if (!out || int(wp) > int(s.columns.size())) return FALSE;
      // Fills positions 0 to wParam - 1 with their own index; a count above the column count
      // fails.
      for (int i = 0; i < int(wp); ++i) out[i] = i;
      return TRUE;
    }
    case LVM_SETCOLUMNORDERARRAY: return TRUE;
    default: return 0;
  }
}

LRESULT style_message(HWND hwnd, std::shared_ptr<ListState> sp, UINT msg, WPARAM wp, LPARAM lp) {
  ListState& s = *sp;
  switch (msg) {
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(s.header);
    // Indexes 3 and above are out of range and return null.
    case LVM_GETIMAGELIST: return wp < 3 ? reinterpret_cast<LRESULT>(s.images[wp]) : 0;
    case LVM_SETIMAGELIST: {
      if (wp >= 3) return 0;
      HIMAGELIST old = s.images[wp];
      s.images[wp] = reinterpret_cast<HIMAGELIST>(lp);
      // Image sizes feed natural_height, so owner-drawn rows are measured again before relayout.
      measure_rows(hwnd, s);
      relayout(hwnd, s);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return LRESULT(s.ex_style);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s.ex_style;
      // A wParam mask of 0 means all bits, so lParam replaces the whole extended style.
      DWORD mask = wp ? DWORD(wp) : 0xFFFFFFFFu;
      s.ex_style = (old & ~mask) | (DWORD(lp) & mask);
      // Turning check boxes on gives unchecked boxes to items without a state image, matching
      // insert_item.
      if ((s.ex_style & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (Item& it : s.items)
          if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
      relayout(hwnd, s);
      return LRESULT(old);
    }
    case LVM_GETBKCOLOR: return LRESULT(background_of(s));
    case LVM_SETBKCOLOR: s.background = COLORREF(lp); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    // CLR_DEFAULT reads back as the window text colour, not as CLR_DEFAULT itself.
    case LVM_GETTEXTCOLOR: return LRESULT(s.text_color == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s.text_color);
    case LVM_SETTEXTCOLOR: s.text_color = COLORREF(lp); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    case LVM_GETTEXTBKCOLOR: return LRESULT(s.text_background == CLR_DEFAULT ? background_of(s) : s.text_background);
    case LVM_SETTEXTBKCOLOR: s.text_background = COLORREF(lp); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    // No built-in info tips: the list has no tooltip window.
    case LVM_GETTOOLTIPS: return 0;
    case LVM_SETTOOLTIPS: return 0;
    case LVM_GETCALLBACKMASK: return 0;
    case LVM_SETCALLBACKMASK: return TRUE;
    default: return 0;
  }
}

// Both ends are included.
bool in_range(UINT msg, UINT a, UINT b) { return msg >= a && msg <= b; }

LRESULT list_view_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                          const std::shared_ptr<ListState>& sp) {
  ListState& s = *sp;
  switch (msg) {
    // The item, geometry and column message families are routed here by exact value; any other
    // LVM_* value goes to style_message through the default branch.
    case LVM_GETITEMCOUNT: case LVM_SETITEMCOUNT: case LVM_INSERTITEMA: case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS: case LVM_GETITEMA: case LVM_SETITEMA: case LVM_SETITEMTEXTA: case LVM_GETITEMTEXTA:
    case LVM_SETITEMSTATE: case LVM_GETITEMSTATE: case LVM_GETNEXTITEM: case LVM_GETSELECTEDCOUNT:
    case LVM_GETSELECTIONMARK: case LVM_SETSELECTIONMARK: case LVM_GETHOTITEM: case LVM_SETHOTITEM:
    case LVM_SORTITEMS: case LVM_REDRAWITEMS: case LVM_UPDATE:
      return item_message(hwnd, sp, msg, wp, lp);
    case LVM_GETITEMRECT: case LVM_GETSUBITEMRECT: case LVM_HITTEST: case LVM_SUBITEMHITTEST:
    case LVM_GETCOUNTPERPAGE: case LVM_GETTOPINDEX: case LVM_ENSUREVISIBLE: case LVM_SCROLL: case LVM_GETORIGIN:
    case LVM_GETVIEWRECT: case LVM_GETSTRINGWIDTHA:
      return geometry_message(hwnd, sp, msg, wp, lp);
    case LVM_INSERTCOLUMNA: case LVM_DELETECOLUMN: case LVM_GETCOLUMNA: case LVM_SETCOLUMNA:
    case LVM_GETCOLUMNWIDTH: case LVM_SETCOLUMNWIDTH: case LVM_GETCOLUMNORDERARRAY: case LVM_SETCOLUMNORDERARRAY:
      return column_message(hwnd, sp, msg, wp, lp);
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // The text height comes first, because header creation, row measuring and layout all depend
      // on the font.
      s.text_height = control_text_height(hwnd, s.font);
      create_header(hwnd, s, cs ? cs->hInstance : nullptr);
      measure_rows(hwnd, s);
      relayout(hwnd, s);
      return 0;
    }
    case WM_SIZE:
      relayout(hwnd, s);
      return 0;
    case WM_WINDOWPOSCHANGED:
      // Owner-drawn rows are measured again whenever the list is placed:
      // a subclass sends this message on its own to change the row height.
      measure_rows(hwnd, s);
      if (!IsWindow(hwnd)) return 0;
      // The default handler turns the new placement into WM_SIZE and WM_MOVE; relayout then runs
      // again if the window survived.
      DefWindowProcA(hwnd, msg, wp, lp);
      if (IsWindow(hwnd)) relayout(hwnd, s);
      return 0;
    case WM_STYLECHANGED: {
      auto* ss = reinterpret_cast<STYLESTRUCT*>(lp);
      if (wp == WPARAM(GWL_STYLE) && ss) {
        DWORD changed = ss->styleOld ^ ss->styleNew;
        // Rows are measured again only when owner drawing is switched on; any change to drawing
        // mode, view or header style triggers a relayout.
        if ((changed & LVS_OWNERDRAWFIXED) && (ss->styleNew & LVS_OWNERDRAWFIXED)) measure_rows(hwnd, s);
        if (changed & (LVS_OWNERDRAWFIXED | LVS_TYPEMASK | LVS_NOCOLUMNHEADER)) relayout(hwnd, s);
      }
      return 0;
    }
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      s.text_height = control_text_height(hwnd, s.font);
      if (s.header) SendMessageA(s.header, WM_SETFONT, wp, lp);
      measure_rows(hwnd, s);
      relayout(hwnd, s);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND: {
      // A CLR_NONE background is not erased, and the message reports that nothing was done.
      COLORREF bk = s.background == CLR_NONE ? CLR_NONE : background_of(s);
      if (bk == CLR_NONE) return 0;
      RECT rc = client_of(hwnd);
      fill_solid_rect(reinterpret_cast<HDC>(wp), rc, bk);
      return 1;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      redraw_field_frame(hwnd);
      return 0;
    case WM_SETFOCUS: {
      s.has_focus = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      redraw_field_frame(hwnd);
      NMHDR nm{};
      send_notify(hwnd, NM_SETFOCUS, &nm);
      return 0;
    }
    case WM_KILLFOCUS: {
      s.has_focus = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      redraw_field_frame(hwnd);
      NMHDR nm{};
      send_notify(hwnd, NM_KILLFOCUS, &nm);
      return 0;
    }
    case WM_LBUTTONDOWN: on_button_down(hwnd, sp, lp, false, false); return 0;
    case WM_LBUTTONDBLCLK: on_button_down(hwnd, sp, lp, false, true); return 0;
    case WM_RBUTTONDOWN: on_button_down(hwnd, sp, lp, true, false); return 0;
    case WM_RBUTTONDBLCLK: on_button_down(hwnd, sp, lp, true, true); return 0;
    case WM_LBUTTONUP: on_button_up(hwnd, s, false); return 0;
    case WM_RBUTTONUP:
      on_button_up(hwnd, s, true);
      // The default handling of a right release follows the NM_RCLICK notification, if the window
      // survived it.
      if (IsWindow(hwnd)) DefWindowProcA(hwnd, msg, wp, lp);
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture cancels any press waiting for its release, so no click is reported.
      s.click_pending = s.right_click_pending = false;
      return 0;
    case WM_KEYDOWN:
      if (on_key(hwnd, s, wp)) return 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_VSCROLL:
    case WM_HSCROLL:
      on_scroll(hwnd, s, msg == WM_VSCROLL, wp);
      return 0;
    case WM_MOUSEWHEEL: {
      // 120 units are one notch, and each notch scrolls three rows; turns smaller than a notch
      // scroll nothing.
      int notches = int(SHORT(HIWORD(wp))) / 120;
      scroll_to(hwnd, s, s.top - 3 * notches, s.scroll_x);
      return 0;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // Only the list's own header notifications are handled; any other WM_NOTIFY returns 0.
      if (nm && nm->hwndFrom == s.header && s.header) return on_header_notify(hwnd, s, nm, lp);
      return 0;
    }
    default:
      // The rest of the LVM_* range goes to style_message, which answers 0 to codes it does not
      // know.
      if (in_range(msg, LVM_FIRST, LVM_FIRST + 0xFF)) return style_message(hwnd, sp, msg, wp, lp);
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// states().dispatch is given a painting callback and a message callback; both receive the window's
// shared state.
LRESULT CALLBACK list_view_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp,
      [&](HDC hdc, const std::shared_ptr<ListState>& state) { paint(hwnd, hdc, state); },
      [&](const std::shared_ptr<ListState>& state) { return list_view_message(hwnd, msg, wp, lp, state); });
}

// The class is registered during static initialisation; CS_DBLCLKS makes the window receive the
// double-click messages handled above.
const bool g_registered = register_control_class(WC_LISTVIEWA, list_view_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui
