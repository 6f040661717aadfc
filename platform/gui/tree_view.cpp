// The tree view. See tree_view.h. Items live in a map from their handle (a
// number that is never reused, so a stale handle finds nothing); the rows
// are the walk of the expanded items, made again whenever they are needed.
// Clicks ask the control itself what was hit (TVM_HITTEST through its window
// procedure), so a subclass that draws its own geometry also decides what a
// click means.
#include "platform/gui/tree_view.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/control_support.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

constexpr int kDefaultIndent = 19;
constexpr int kButtonSize = 9;
constexpr int kCheckAreaWidth = 16;
constexpr int kIconGap = 2;
constexpr int kLabelPadding = 2;
constexpr int kLineScroll = 16;
// These are state-image indices: 1 marks an unchecked box and 2 a checked one, as stored by
// INDEXTOSTATEIMAGEMASK.
constexpr UINT kUnchecked = 1;
constexpr UINT kChecked = 2;

// Owned by TreeState::nodes; parent and children are non-owning pointers into that map.
struct Node {
  HTREEITEM handle = nullptr;
  Node* parent = nullptr;  // null for items at the top level
  std::vector<Node*> children;
  std::string text;
  int image = 0;
  int selected_image = 0;
  UINT state = 0;
  LPARAM param = 0;
  int children_flag = 0;  // cChildren: 1 shows a button before there are children
};

struct TreeState {
  std::map<HTREEITEM, std::unique_ptr<Node>> nodes;
  std::vector<Node*> top_level;
  // Starts at 1 and only grows, so no item has a null handle and a handle of a deleted item never
  // matches a later one.
  uintptr_t next_handle = 1;
  HTREEITEM caret = nullptr;
  int top = 0;       // index of the first row shown
  int scroll_x = 0;  // pixels
  // A value of -1 or less than 1 means the height is computed from the font and images.
  int custom_height = -1;
  int indent = kDefaultIndent;
  HIMAGELIST normal_images = nullptr;
  HIMAGELIST state_images = nullptr;
  COLORREF background = CLR_DEFAULT;
  COLORREF text_color = CLR_DEFAULT;
  HFONT font = nullptr;
  bool focused = false;
  // Guards against re-entry, since setting scroll bars can resize the client area and bring
  // WM_SIZE back into update_scroll_bars.
  bool updating_scroll = false;
  // The press being held: its item and what it hit.
  bool mouse_down = false;
  HTREEITEM pressed = nullptr;
  UINT pressed_flags = 0;
};

// Allocated once and never deleted, so it stays valid through static destruction.
ControlStates<TreeState>& states() {
  static auto* s = new ControlStates<TreeState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }

// Returns null for a null, stale or foreign handle, because no node is ever keyed by those.
Node* find(const TreeState& s, HTREEITEM h) {
  auto it = s.nodes.find(h);
  return it == s.nodes.end() ? nullptr : it->second.get();
}

const std::vector<Node*>& siblings_of(const TreeState& s, const Node* n) {
  return n->parent ? n->parent->children : s.top_level;
}
std::vector<Node*>& siblings_of(TreeState& s, Node* n) { return n->parent ? n->parent->children : s.top_level; }

// Top-level items are level 0.
int level_of(const Node* n) {
  int level = 0;
  for (const Node* p = n->parent; p; p = p->parent) ++level;
  return level;
}

bool expanded(const Node* n) { return n->state & TVIS_EXPANDED; }
bool has_button(const Node* n) { return !n->children.empty() || n->children_flag != 0; }
// The state-image index sits in bits 12 to 15; for example state 0x2000 gives 2, a checked box.
UINT state_image_of(const Node* n) { return (n->state & TVIS_STATEIMAGEMASK) >> 12; }

// Strict: `n` is not its own descendant, and a null `n` has no ancestors.
bool is_descendant(const Node* n, const Node* ancestor) {
  for (const Node* p = n ? n->parent : nullptr; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

// ---- Rows ---------------------------------------------------------------------------------------

void walk(const std::vector<Node*>& items, std::vector<Node*>& out) {
  for (Node* n : items) {
    out.push_back(n);
    if (expanded(n)) walk(n->children, out);
  }
}

// Rebuilt on every call, so every row lookup costs a walk of the visible tree.
std::vector<Node*> rows_of(const TreeState& s) {
  std::vector<Node*> out;
  walk(s.top_level, out);
  return out;
}

// Returns -1 for an item hidden under a collapsed ancestor.
int row_index(const std::vector<Node*>& rows, const Node* n) {
  auto it = std::find(rows.begin(), rows.end(), n);
  return it == rows.end() ? -1 : int(it - rows.begin());
}

int font_height(HWND hwnd, const TreeState& s) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, control_font(s.font));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return int(tm.tmHeight);
}

// A null list has size 0 by 0, so a missing image list takes no room.
SIZE image_size(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list, &cx, &cy);
  return SIZE{cx, cy};
}

bool shows_state_images(HWND hwnd, const TreeState& s) {
  return s.state_images || (style_of(hwnd) & TVS_CHECKBOXES);
}

// The height is the tallest of font height plus 3, both image heights and the check box; it is
// rounded up to even unless TVS_NONEVENHEIGHT is set. For example a 14-pixel font gives 17, which
// becomes 18.
int item_height(HWND hwnd, const TreeState& s) {
  if (s.custom_height > 0) return s.custom_height;
  int h = std::max({font_height(hwnd, s) + 3, int(image_size(s.normal_images).cy),
                    int(image_size(s.state_images).cy), (style_of(hwnd) & TVS_CHECKBOXES) ? kCheckAreaWidth : 0});
  if (!(style_of(hwnd) & TVS_NONEVENHEIGHT)) h += h & 1;
  return h;
}

RECT client_of(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc;
}

// Counts only whole rows: a client 100 pixels high with 18-pixel rows gives 5.
int rows_per_page(HWND hwnd, const TreeState& s) { return std::max(0, int(client_of(hwnd).bottom) / item_height(hwnd, s)); }

// ---- Geometry of a row ---------------------------------------------------------------------------

struct Parts {
  RECT row;    // the whole row
  // Measured in client pixels after horizontal scrolling, like the rects.
  int button_x = 0;  // centre of the button's cell, when the item has one
  bool button = false;
  RECT state;  // check box or state image (empty when none)
  RECT icon;   // image (empty without an image list)
  RECT label;  // text with its padding
};

// Root lines need TVS_LINESATROOT together with lines or buttons; alone it adds no column.
bool lines_at_root(HWND hwnd) {
  DWORD style = style_of(hwnd);
  return (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
}

int text_width(HWND hwnd, const TreeState& s, const std::string& text) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, control_font(s.font));
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size.cx;
}

// Lays the row out left to right: indent, state box, image, label. For example, with indent 19, no
// scroll and root lines, a child of a top-level item has level 2, so x is 38 and the button centre
// is 29; with check boxes the state box is 38 to 54 and the image starts at 54.
Parts parts_of(HWND hwnd, const TreeState& s, const Node* n, int row) {
  Parts p{};
  int h = item_height(hwnd, s);
  int top = (row - s.top) * h;
  p.row = RECT{0, top, client_of(hwnd).right, top + h};
  int level = level_of(n) + (lines_at_root(hwnd) ? 1 : 0);
  int x = level * s.indent - s.scroll_x;
  p.button_x = x - s.indent / 2;
  // A level-0 item has no cell to its left, so it gets no button.
  p.button = (style_of(hwnd) & TVS_HASBUTTONS) && has_button(n) && level > 0;
  int state_w = shows_state_images(hwnd, s) ? std::max<int>(kCheckAreaWidth, image_size(s.state_images).cx) : 0;
  p.state = RECT{x, top, x + state_w, top + h};
  x += state_w;
  int icon_w = s.normal_images ? int(image_size(s.normal_images).cx) : 0;
  p.icon = RECT{x, top, x + icon_w, top + h};
  x += icon_w + (icon_w ? kIconGap : 0);
  p.label = RECT{x, top, x + text_width(hwnd, s, n->text) + 2 * kLabelPadding, top + h};
  return p;
}

// Points outside the client area get only the direction flags and no item. Below the last row the
// result is TVHT_NOWHERE, again with no item.
UINT hit_test(HWND hwnd, const TreeState& s, POINT pt, HTREEITEM* item) {
  *item = nullptr;
  RECT rc = client_of(hwnd);
  UINT outside = (pt.y < 0 ? TVHT_ABOVE : 0) | (pt.y >= rc.bottom ? TVHT_BELOW : 0) |
                 (pt.x < 0 ? TVHT_TOLEFT : 0) | (pt.x >= rc.right ? TVHT_TORIGHT : 0);
  if (outside) return outside;
  std::vector<Node*> rows = rows_of(s);
  int row = s.top + pt.y / item_height(hwnd, s);
  if (row < 0 || row >= int(rows.size())) return TVHT_NOWHERE;
  Node* n = rows[size_t(row)];
  *item = n->handle;
  Parts p = parts_of(hwnd, s, n, row);
  // Everything left of the state box is indent. The button cell is one indent wide and centred on
  // button_x.
  if (pt.x < p.state.left) {
    bool in_button_cell = p.button && pt.x >= p.button_x - s.indent / 2 && pt.x < p.button_x + s.indent / 2;
    return in_button_cell ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  }
  if (pt.x < p.state.right) return TVHT_ONITEMSTATEICON;
  if (pt.x < p.icon.right) return TVHT_ONITEMICON;
  // A point in the gap between image and label falls through to TVHT_ONITEMRIGHT.
  if (pt.x >= p.label.left && pt.x < p.label.right) return TVHT_ONITEMLABEL;
  return TVHT_ONITEMRIGHT;
}

// ---- Scrolling ------------------------------------------------------------------------------------

int content_width(HWND hwnd, const TreeState& s) {
  std::vector<Node*> rows = rows_of(s);
  int width = 0;
  for (int i = 0; i < int(rows.size()); ++i)
    width = std::max<int>(width, parts_of(hwnd, s, rows[size_t(i)], i).label.right + s.scroll_x);
  return width;
}

// The first row may go no lower than the last full page. For example 20 rows and a page of 5 keep
// top at 15 or less; with fewer rows than a page, top stays 0.
void clamp_scroll(HWND hwnd, TreeState& s) {
  int rows = int(rows_of(s).size());
  s.top = std::clamp(s.top, 0, std::max(0, rows - std::max(1, rows_per_page(hwnd, s))));
  s.scroll_x = std::clamp(s.scroll_x, 0, std::max(0, content_width(hwnd, s) - int(client_of(hwnd).right)));
}

// Showing a scroll bar changes the client area, which may call for the
// other bar: set both until the client area stays put.
void update_scroll_bars(HWND hwnd, TreeState& s) {
  if (s.updating_scroll) return;
  s.updating_scroll = true;
  bool no_scroll = style_of(hwnd) & TVS_NOSCROLL;
  // The loop is capped at three passes so that bars which keep toggling cannot loop forever.
  for (int pass = 0; pass < 3 && IsWindow(hwnd); ++pass) {
    RECT before = client_of(hwnd);
    clamp_scroll(hwnd, s);
    int rows = int(rows_of(s).size());
    // The vertical bar counts rows and the horizontal bar counts pixels. TVS_NOSCROLL sets both
    // ranges to 0.
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, no_scroll ? 0 : std::max(0, rows - 1),
                 UINT(std::max(1, rows_per_page(hwnd, s))), s.top, 0};
    SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
    SCROLLINFO h{sizeof h, SIF_RANGE | SIF_PAGE | SIF_POS, 0, no_scroll ? 0 : std::max(0, content_width(hwnd, s) - 1),
                 UINT(std::max<LONG>(before.right, 1)), s.scroll_x, 0};
    SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
    RECT after = client_of(hwnd);
    if (EqualRect(&before, &after)) break;
  }
  s.updating_scroll = false;
}

void changed(HWND hwnd, TreeState& s) {
  update_scroll_bars(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Only a real move triggers the scroll-bar update and the repaint.
void scroll_to(HWND hwnd, TreeState& s, int top, int x) {
  int old_top = s.top, old_x = s.scroll_x;
  s.top = top;
  s.scroll_x = x;
  clamp_scroll(hwnd, s);
  if (s.top != old_top || s.scroll_x != old_x) changed(hwnd, s);
}

void on_scroll(HWND hwnd, TreeState& s, bool vertical, WPARAM wp) {
  // The thumb position is a signed 16-bit value in the high word.
  int code = LOWORD(wp), pos = int(SHORT(HIWORD(wp)));
  int page = vertical ? std::max(1, rows_per_page(hwnd, s)) : std::max<int>(1, client_of(hwnd).right);
  int line = vertical ? 1 : kLineScroll;
  int now = vertical ? s.top : s.scroll_x;
  int next = now;
  switch (code) {
    case SB_LINEUP: next -= line; break;
    case SB_LINEDOWN: next += line; break;
    case SB_PAGEUP: next -= page; break;
    case SB_PAGEDOWN: next += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: next = pos; break;
    case SB_TOP: next = 0; break;
    // This is a deliberately huge target that clamp_scroll brings down to the last page.
    case SB_BOTTOM: next = 1 << 30; break;
    // Other codes, such as SB_ENDSCROLL, move nothing.
    default: return;
  }
  if (vertical) scroll_to(hwnd, s, next, s.scroll_x);
  else scroll_to(hwnd, s, s.top, next);
}

// Scrolls the least that brings the row onto the page: row 12 with top 3 and a page of 5 gives top
// 8. Hidden rows are left alone.
void ensure_row_visible(HWND hwnd, TreeState& s, const Node* n) {
  int row = row_index(rows_of(s), n);
  if (row < 0) return;
  int page = std::max(1, rows_per_page(hwnd, s));
  int top = s.top;
  if (row < top) top = row;
  else if (row >= top + page) top = row - page + 1;
  scroll_to(hwnd, s, top, s.scroll_x);
}

// ---- Notifications and changes -------------------------------------------------------------------

TVITEMA item_info(const Node* n) {
  TVITEMA it{};
  if (!n) return it;
  it.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  it.hItem = n->handle;
  it.state = n->state;
  it.stateMask = 0xFFFF;
  it.lParam = n->param;
  it.iImage = n->image;
  it.iSelectedImage = n->selected_image;
  it.cChildren = has_button(n) ? 1 : 0;
  return it;
}

// A nonzero result from a TVN_*ING notification means the parent refuses the change.
LRESULT notify_tree(HWND hwnd, UINT code, UINT action, const Node* old_item, const Node* new_item) {
  NMTREEVIEWA nm{};
  nm.action = action;
  nm.itemOld = item_info(old_item);
  nm.itemNew = item_info(new_item);
  return send_notify(hwnd, code, &nm.hdr);
}

// Keeps TVIS_SELECTED on the caret item only.
void set_caret(TreeState& s, Node* n) {
  if (Node* old = find(s, s.caret)) old->state &= ~UINT(TVIS_SELECTED);
  s.caret = n ? n->handle : nullptr;
  if (n) n->state |= TVIS_SELECTED;
}

// Moves the caret to `n` (null: nothing selected) unless the parent refuses.
bool select(HWND hwnd, const std::shared_ptr<TreeState>& sp, Node* n, UINT action) {
  TreeState& s = *sp;
  Node* old = find(s, s.caret);
  // Reselecting the caret sends no notifications and counts as success.
  if (old == n) return true;
  if (notify_tree(hwnd, TVN_SELCHANGINGA, action, old, n)) return false;
  // The TVN_SELCHANGING handler may destroy the window, so this is checked before any state is
  // touched.
  if (!IsWindow(hwnd)) return false;
  // The handler may have deleted either item.
  if (n && !find(s, n->handle)) return false;
  // Read again because the handler may have deleted the old caret or moved it.
  old = find(s, s.caret);
  set_caret(s, n);
  // Ancestors are opened silently, without TVN_ITEMEXPANDING, so that the new caret has a row.
  for (Node* p = n ? n->parent : nullptr; p; p = p->parent) p->state |= TVIS_EXPANDED;
  if (n) ensure_row_visible(hwnd, s, n);
  changed(hwnd, s);
  notify_tree(hwnd, TVN_SELCHANGEDA, action, old, n);
  return true;
}

// Children go first, last child first, so each TVN_DELETEITEM arrives while the item's parent
// still exists. After the final erase, `n` points to freed memory.
void delete_node(HWND hwnd, TreeState& s, Node* n) {
  while (!n->children.empty()) delete_node(hwnd, s, n->children.back());
  notify_tree(hwnd, TVN_DELETEITEMA, 0, n, nullptr);
  auto& sib = siblings_of(s, n);
  sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
  if (s.caret == n->handle) s.caret = nullptr;
  if (s.pressed == n->handle) s.pressed = nullptr;
  s.nodes.erase(n->handle);
}

// The item that takes the caret when `n` goes: its next sibling, else the
// previous one, else its parent.
Node* heir_of(TreeState& s, Node* n) {
  auto& sib = siblings_of(s, n);
  auto it = std::find(sib.begin(), sib.end(), n);
  if (it + 1 != sib.end()) return *(it + 1);
  if (it != sib.begin()) return *(it - 1);
  return n->parent;
}

bool delete_item(HWND hwnd, const std::shared_ptr<TreeState>& sp, HTREEITEM h) {
  TreeState& s = *sp;
  // A null handle or TVI_ROOT clears the whole tree and sends no selection notification.
  if (!h || h == TVI_ROOT) {
    while (!s.top_level.empty()) delete_node(hwnd, s, s.top_level.back());
    s.caret = nullptr;
    s.top = s.scroll_x = 0;
    if (IsWindow(hwnd)) changed(hwnd, s);
    return true;
  }
  Node* n = find(s, h);
  if (!n) return false;
  Node* caret = find(s, s.caret);
  // The caret is lost when it sits on the deleted item or anywhere inside its subtree.
  bool loses_caret = caret == n || is_descendant(caret, n);
  Node* heir = loses_caret ? heir_of(s, n) : nullptr;
  delete_node(hwnd, s, n);
  if (loses_caret && IsWindow(hwnd)) {
    set_caret(s, heir);
    // The old item is reported as null because it no longer exists.
    notify_tree(hwnd, TVN_SELCHANGEDA, TVC_UNKNOWN, nullptr, heir);
  }
  if (IsWindow(hwnd)) changed(hwnd, s);
  return true;
}

// Expands or collapses. A parent hears about it when the user asked or when
// the item was never expanded before (as TVM_EXPAND does on Windows), and may
// refuse in TVN_ITEMEXPANDING or fill in the children there.
bool expand(HWND hwnd, const std::shared_ptr<TreeState>& sp, HTREEITEM h, UINT code, bool by_user) {
  TreeState& s = *sp;
  Node* n = find(s, h);
  if (!n) return false;
  // TVE_TOGGLE covers both action bits, so `kind` is TVE_EXPAND, TVE_COLLAPSE, both (toggle) or 0.
  UINT kind = code & TVE_TOGGLE;
  bool open = kind == TVE_EXPAND || (kind == TVE_TOGGLE && !expanded(n));
  // Asking for the state the item already has succeeds without a notification; no action at all,
  // or TVE_COLLAPSERESET on an item already collapsed, returns false.
  if (kind == 0 || open == expanded(n)) return kind != 0 && !(code & TVE_COLLAPSERESET);
  if (open && !has_button(n)) return false;
  bool tell = by_user || !(n->state & TVIS_EXPANDEDONCE);
  UINT action = open ? TVE_EXPAND : TVE_COLLAPSE;
  if (tell && notify_tree(hwnd, TVN_ITEMEXPANDINGA, action, nullptr, n)) return false;
  // The TVN_ITEMEXPANDING handler may delete the item or destroy the window.
  n = IsWindow(hwnd) ? find(s, h) : nullptr;
  if (!n) return false;
  if (open) {
    // The parent may fill in children during TVN_ITEMEXPANDING; if it added none, the button goes
    // and the call fails.
    if (n->children.empty()) {
      n->children_flag = 0;  // nothing inside after all: no button
      changed(hwnd, s);
      return false;
    }
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    n->state &= ~UINT(TVIS_EXPANDED);
    // A caret inside the closing subtree would have no row, so it moves to the collapsed item.
    if (is_descendant(find(s, s.caret), n)) select(hwnd, sp, n, TVC_UNKNOWN);
    // A reset drops the children and clears TVIS_EXPANDEDONCE, so the next expand notifies the
    // parent again and lets it refill them.
    if ((code & TVE_COLLAPSERESET) && (n = find(s, h))) {
      while (!n->children.empty()) delete_node(hwnd, s, n->children.back());
      n->state &= ~UINT(TVIS_EXPANDEDONCE);
    }
  }
  if (!IsWindow(hwnd)) return true;
  changed(hwnd, s);
  n = find(s, h);
  if (tell && n) notify_tree(hwnd, TVN_ITEMEXPANDEDA, action, nullptr, n);
  return true;
}

void toggle_check(HWND hwnd, Node* n) {
  // Any state other than checked, including none (0), becomes checked (2).
  UINT image = state_image_of(n) == kChecked ? kUnchecked : kChecked;
  n->state = (n->state & ~UINT(TVIS_STATEIMAGEMASK)) | INDEXTOSTATEIMAGEMASK(image);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// ---- Items ------------------------------------------------------------------------------------------

void apply_item(Node* n, const TVITEMA& it) {
  if ((it.mask & TVIF_TEXT) && it.pszText) n->text = it.pszText;
  if (it.mask & TVIF_IMAGE) n->image = it.iImage;
  if (it.mask & TVIF_SELECTEDIMAGE) n->selected_image = it.iSelectedImage;
  if (it.mask & TVIF_PARAM) n->param = it.lParam;
  if (it.mask & TVIF_CHILDREN) n->children_flag = it.cChildren;
  if (it.mask & TVIF_STATE) {
    UINT mask = it.stateMask & ~UINT(TVIS_SELECTED);  // the caret moves only by selection
    n->state = (n->state & ~mask) | (it.state & mask);
  }
}

// Only A to Z are folded to lower case, so "apple" sorts before "Banana". Bytes above 127 compare
// unchanged.
bool sorts_before(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
  });
}

HTREEITEM insert_item(HWND hwnd, const std::shared_ptr<TreeState>& sp, const TVINSERTSTRUCTA* in) {
  TreeState& s = *sp;
  if (!in) return nullptr;
  Node* parent = (in->hParent && in->hParent != TVI_ROOT) ? find(s, in->hParent) : nullptr;
  // An unknown parent handle fails the insert instead of adding the item at the top level.
  if (in->hParent && in->hParent != TVI_ROOT && !parent) return nullptr;
  auto node = std::make_unique<Node>();
  Node* n = node.get();
  n->handle = reinterpret_cast<HTREEITEM>(s.next_handle++);
  n->parent = parent;
  apply_item(n, in->item);
  // In a check-box tree a new item with no state image starts unchecked.
  if ((style_of(hwnd) & TVS_CHECKBOXES) && state_image_of(n) == 0)
    n->state |= INDEXTOSTATEIMAGEMASK(kUnchecked);
  auto& sib = parent ? parent->children : s.top_level;
  auto at = sib.end();
  if (in->hInsertAfter == TVI_FIRST) {
    at = sib.begin();
  } else if (in->hInsertAfter == TVI_SORT) {
    // Inserts before the first sibling that sorts after the new text, so equal texts go after the
    // existing ones.
    at = std::find_if(sib.begin(), sib.end(), [&](Node* o) { return sorts_before(n->text, o->text); });
  } else if (in->hInsertAfter != TVI_LAST) {
    auto after = std::find_if(sib.begin(), sib.end(), [&](Node* o) { return o->handle == in->hInsertAfter; });
    // An unknown insert-after handle leaves `at` at the end, the same as TVI_LAST.
    if (after != sib.end()) at = after + 1;
  }
  sib.insert(at, n);
  s.nodes[n->handle] = std::move(node);
  // Under a collapsed parent no row changes, so only a repaint is needed.
  if (!parent || expanded(parent)) changed(hwnd, s);
  else InvalidateRect(hwnd, nullptr, TRUE);  // the parent's button
  return n->handle;
}

bool get_item(const TreeState& s, TVITEMA* it) {
  Node* n = it ? find(s, it->hItem) : nullptr;
  if (!n) return false;
  if (it->mask & TVIF_TEXT) copy_text_out(n->text, it->pszText, it->cchTextMax);
  if (it->mask & TVIF_IMAGE) it->iImage = n->image;
  if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selected_image;
  if (it->mask & TVIF_PARAM) it->lParam = n->param;
  if (it->mask & TVIF_CHILDREN) it->cChildren = has_button(n) ? 1 : 0;
  // A stateMask of 0 returns all state bits.
  if (it->mask & TVIF_STATE) it->state = n->state & (it->stateMask ? it->stateMask : 0xFFFFu);
  return true;
}

HTREEITEM next_item(HWND hwnd, const TreeState& s, UINT code, HTREEITEM h) {
  Node* n = find(s, h);
  auto handle = [](const Node* x) { return x ? x->handle : nullptr; };
  auto sibling = [&](int delta) -> HTREEITEM {
    if (!n) return nullptr;
    const auto& sib = siblings_of(s, n);
    int i = int(std::find(sib.begin(), sib.end(), n) - sib.begin()) + delta;
    return i >= 0 && i < int(sib.size()) ? sib[size_t(i)]->handle : nullptr;
  };
  auto visible = [&](int delta) -> HTREEITEM {
    std::vector<Node*> rows = rows_of(s);
    int i = row_index(rows, n);
    if (i < 0) return nullptr;
    i += delta;
    return i >= 0 && i < int(rows.size()) ? rows[size_t(i)]->handle : nullptr;
  };
  switch (code) {
    case TVGN_ROOT: return s.top_level.empty() ? nullptr : s.top_level.front()->handle;
    case TVGN_NEXT: return sibling(1);
    case TVGN_PREVIOUS: return sibling(-1);
    case TVGN_PARENT: return n ? handle(n->parent) : nullptr;
    case TVGN_CHILD:
      // A null handle or TVI_ROOT asks for the first top-level item.
      if (!h || h == TVI_ROOT) return next_item(hwnd, s, TVGN_ROOT, nullptr);
      return n && !n->children.empty() ? n->children.front()->handle : nullptr;
    case TVGN_FIRSTVISIBLE: {
      std::vector<Node*> rows = rows_of(s);
      return s.top < int(rows.size()) ? rows[size_t(s.top)]->handle : nullptr;
    }
    case TVGN_NEXTVISIBLE: return visible(1);
    case TVGN_PREVIOUSVISIBLE: return visible(-1);
    // This is the last row of the whole walk, which may lie below the page.
    case TVGN_LASTVISIBLE: {
      std::vector<Node*> rows = rows_of(s);
      return rows.empty() ? nullptr : rows.back()->handle;
    }
    case TVGN_CARET: return s.caret;
    default: return nullptr;
  }
}

bool item_rect(HWND hwnd, const TreeState& s, BOOL text_only, RECT* rc) {
  if (!rc) return false;
  HTREEITEM h;
  // The item handle arrives in the first bytes of the RECT. It is copied out with memcpy before
  // the RECT is overwritten with the answer.
  std::memcpy(&h, rc, sizeof h);
  Node* n = find(s, h);
  int row = n ? row_index(rows_of(s), n) : -1;
  // Items hidden under a collapsed ancestor have no rectangle.
  if (row < 0) return false;
  Parts p = parts_of(hwnd, s, n, row);
  *rc = text_only ? p.label : p.row;
  return true;
}

// ---- Painting ----------------------------------------------------------------------------------------

void dotted(HDC hdc, int x0, int y0, int x1, int y1, COLORREF c) {
  // Sets every other pixel along a horizontal or a vertical line, both ends included.
  if (y0 == y1)
    for (int x = x0; x <= x1; x += 2) SetPixelV(hdc, x, y0, c);
  else
    for (int y = y0; y <= y1; y += 2) SetPixelV(hdc, x0, y, c);
}

bool has_next_sibling(const TreeState& s, const Node* n) {
  const auto& sib = siblings_of(s, n);
  return !sib.empty() && sib.back() != n;
}

// The dotted lines of a row: to the item, on to its next sibling, and
// through the columns of the ancestors that have siblings below.
void paint_lines(HWND hwnd, HDC hdc, const TreeState& s, const Node* n, const Parts& p) {
  COLORREF c = visual_style().border;
  int mid = (p.row.top + p.row.bottom) / 2;
  bool root_column = lines_at_root(hwnd);
  // A top-level item with no root column draws no line of its own.
  if (n->parent || root_column) {
    int cx = p.button_x;
    dotted(hdc, cx, mid, p.state.left - 1, mid, c);
    // The first top-level item has nothing above it, so its vertical line starts at the row's
    // middle.
    bool first_root = !n->parent && s.top_level.front() == n;
    dotted(hdc, cx, first_root ? mid : p.row.top, cx, has_next_sibling(s, n) ? p.row.bottom : mid, c);
  }
  int cx = p.button_x;
  // Each ancestor's column lies one indent further left; a line through it shows the ancestor
  // still has siblings further down.
  for (const Node* a = n->parent; a; a = a->parent) {
    cx -= s.indent;
    // Top-level ancestors have no column unless root lines are on.
    if (!a->parent && !root_column) break;
    if (has_next_sibling(s, a)) dotted(hdc, cx, p.row.top, cx, p.row.bottom, c);
  }
}

void paint_button(HDC hdc, const Parts& p, bool open) {
  int mid = (p.row.top + p.row.bottom) / 2;
  // The box is 9 pixels square and centred; the +1 on the right and bottom keeps the far edge
  // inside the fill.
  RECT box{p.button_x - kButtonSize / 2, mid - kButtonSize / 2, p.button_x + kButtonSize / 2 + 1,
           mid + kButtonSize / 2 + 1};
  const VisualStyle& vs = visual_style();
  fill_solid_rect(hdc, box, vs.field);
  frame_rect(hdc, box, vs.border_hot);
  COLORREF sign = vs.text_soft;
  RECT minus{box.left + 2, mid, box.right - 2, mid + 1};
  fill_solid_rect(hdc, minus, sign);
  // A collapsed item adds a vertical bar, turning the minus into a plus.
  if (!open) {
    RECT bar{p.button_x, box.top + 2, p.button_x + 1, box.bottom - 2};
    fill_solid_rect(hdc, bar, sign);
  }
}

void paint_row(HWND hwnd, HDC hdc, const TreeState& s, const Node* n, int row, HFONT bold) {
  Parts p = parts_of(hwnd, s, n, row);
  DWORD style = style_of(hwnd);
  if (style & TVS_HASLINES) paint_lines(hwnd, hdc, s, n, p);
  if (p.button) paint_button(hdc, p, expanded(n));
  UINT state_image = state_image_of(n);
  // A state image list takes precedence over the drawn check box.
  if (s.state_images && state_image) {
    ImageList_Draw(s.state_images, int(state_image), hdc, p.state.left,
                   p.state.top + (p.state.bottom - p.state.top - image_size(s.state_images).cy) / 2, ILD_TRANSPARENT);
  } else if ((style & TVS_CHECKBOXES) && state_image) {
    draw_item_check_box(hdc, p.state, state_image == kChecked);
  }
  bool is_caret = n->handle == s.caret;
  if (s.normal_images)
    ImageList_Draw(s.normal_images, is_caret ? n->selected_image : n->image, hdc, p.icon.left,
                   p.icon.top + (p.icon.bottom - p.icon.top - image_size(s.normal_images).cy) / 2, ILD_TRANSPARENT);
  // The caret is highlighted while focused or with TVS_SHOWSELALWAYS; only focus or drop
  // highlighting uses the strong colour.
  bool highlighted = (n->state & TVIS_DROPHILITED) || (is_caret && (s.focused || (style & TVS_SHOWSELALWAYS)));
  bool strong = s.focused || (n->state & TVIS_DROPHILITED);
  COLORREF normal_fg = s.text_color == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s.text_color;
  const VisualStyle& vs = visual_style();
  if (highlighted) fill_solid_rect(hdc, p.label, strong ? vs.accent : vs.accent_soft);
  SetTextColor(hdc, highlighted && strong ? vs.accent_text : normal_fg);
  HGDIOBJ old = (n->state & TVIS_BOLD) ? SelectObject(hdc, bold) : nullptr;
  RECT text = p.label;
  InflateRect(&text, -kLabelPadding, 0);
  DrawTextA(hdc, n->text.c_str(), int(n->text.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (old) SelectObject(hdc, old);
  if (is_caret && s.focused && !highlighted) draw_focus_outline(hdc, p.label);
}

void paint(HWND hwnd, HDC hdc, const TreeState& s) {
  RECT rc = client_of(hwnd);
  fill_solid_rect(hdc, rc, s.background == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s.background);
  HFONT font = control_font(s.font);
  LOGFONTA lf{};
  GetObjectA(font, sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  // The bold font is made for each paint and deleted at its end.
  HFONT bold = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  std::vector<Node*> rows = rows_of(s);
  int h = item_height(hwnd, s);
  // Drawing stops at the first row that starts below the client area, so a partly visible last row
  // is still drawn.
  for (int row = s.top; row < int(rows.size()) && (row - s.top) * h < rc.bottom; ++row)
    paint_row(hwnd, hdc, s, rows[size_t(row)], row, bold);
  SelectObject(hdc, old);
  DeleteObject(bold);
}

// ---- Input -------------------------------------------------------------------------------------------------

UINT ask_hit_test(HWND hwnd, LPARAM lp, HTREEITEM* item) {
  TVHITTESTINFO info{{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, 0, nullptr};
  *item = reinterpret_cast<HTREEITEM>(SendMessageA(hwnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  return *item ? info.flags : 0;
}

void on_button_down(HWND hwnd, const std::shared_ptr<TreeState>& sp, LPARAM lp, bool double_click) {
  // SetFocus runs the focus handlers and notifications, which may destroy the window.
  SetFocus(hwnd);
  if (!IsWindow(hwnd)) return;
  HTREEITEM item;
  UINT flags = ask_hit_test(hwnd, lp, &item);
  TreeState& s = *sp;
  bool full_row = style_of(hwnd) & TVS_FULLROWSELECT;
  // A click on the button toggles the item without selecting it.
  if (flags & TVHT_ONITEMBUTTON) {
    expand(hwnd, sp, item, TVE_TOGGLE, true);
    return;
  }
  bool on_item = (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) || (full_row && (flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)));
  if (on_item) {
    // If the parent refuses the selection, the press is not recorded.
    if (!select(hwnd, sp, find(s, item), TVC_BYMOUSE) || !IsWindow(hwnd)) return;
    if (double_click) {
      NMHDR nm{};
      // A nonzero NM_DBLCLK result stops the double-click from toggling the item.
      if (!send_notify(hwnd, NM_DBLCLK, &nm) && IsWindow(hwnd)) expand(hwnd, sp, item, TVE_TOGGLE, true);
      return;
    }
  }
  // The press is recorded even on empty space, so the release still sends NM_CLICK.
  if (!IsWindow(hwnd)) return;
  s.mouse_down = true;
  s.pressed = item;
  s.pressed_flags = flags;
  SetCapture(hwnd);
}

void on_button_up(HWND hwnd, const std::shared_ptr<TreeState>& sp, LPARAM lp) {
  TreeState& s = *sp;
  if (!s.mouse_down) return;
  s.mouse_down = false;
  // Copied first, because the NM_CLICK handler may change the state.
  HTREEITEM pressed = s.pressed;
  UINT pressed_flags = s.pressed_flags;
  if (GetCapture() == hwnd) ReleaseCapture();
  NMHDR nm{};
  if (send_notify(hwnd, NM_CLICK, &nm) || !IsWindow(hwnd)) return;
  if (!(pressed_flags & TVHT_ONITEMSTATEICON) || !(style_of(hwnd) & TVS_CHECKBOXES)) return;
  HTREEITEM item;
  UINT flags = ask_hit_test(hwnd, lp, &item);
  // The check toggles only when the release lands on the state box of the same item that was
  // pressed.
  if (item == pressed && (flags & TVHT_ONITEMSTATEICON))
    if (Node* n = find(s, item)) toggle_check(hwnd, n);
}

bool on_key(HWND hwnd, const std::shared_ptr<TreeState>& sp, WPARAM vk) {
  NMTVKEYDOWN kd{};
  kd.wVKey = WORD(vk);
  // The TVN_KEYDOWN result is ignored and the key is still handled.
  send_notify(hwnd, TVN_KEYDOWN, &kd.hdr);
  if (!IsWindow(hwnd)) return true;
  TreeState& s = *sp;
  std::vector<Node*> rows = rows_of(s);
  if (rows.empty()) return false;
  Node* caret = find(s, s.caret);
  // With no caret the row is -1, so both down and up clamp to the first row.
  int row = caret ? row_index(rows, caret) : -1;
  int page = std::max(1, rows_per_page(hwnd, s));
  auto go = [&](int r) {
    select(hwnd, sp, rows[size_t(std::clamp(r, 0, int(rows.size()) - 1))], TVC_BYKEYBOARD);
  };
  switch (vk) {
    case VK_UP: go(row - 1); return true;
    case VK_DOWN: go(row + 1); return true;
    case VK_HOME: go(0); return true;
    case VK_END: go(int(rows.size()) - 1); return true;
    // Paging moves page minus one rows, so one row stays in view: from row 10 with a page of 5 it
    // goes to row 6.
    case VK_PRIOR: go(row - page + 1); return true;
    case VK_NEXT: go(row + page - 1); return true;
    // Left collapses an expanded item first; on a collapsed item it moves to the parent.
    case VK_LEFT:
      if (!caret) go(0);
      else if (expanded(caret)) expand(hwnd, sp, caret->handle, TVE_COLLAPSE, true);
      else if (caret->parent) select(hwnd, sp, caret->parent, TVC_BYKEYBOARD);
      return true;
    // Right expands a collapsed item that has a button; on an open item it moves to the first
    // child.
    case VK_RIGHT:
      if (!caret) go(0);
      else if (has_button(caret) && !expanded(caret)) expand(hwnd, sp, caret->handle, TVE_EXPAND, true);
      else if (!caret->children.empty()) select(hwnd, sp, caret->children.front(), TVC_BYKEYBOARD);
      return true;
    case VK_ADD:
    case VK_SUBTRACT:
      if (caret) expand(hwnd, sp, caret->handle, vk == VK_ADD ? TVE_EXPAND : TVE_COLLAPSE, true);
      return true;
    case VK_SPACE:
      if (caret && (style_of(hwnd) & TVS_CHECKBOXES)) toggle_check(hwnd, caret);
      return true;
    default: return false;
  }
}

// ---- Messages -------------------------------------------------------------------------------------------------

LRESULT tree_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const std::shared_ptr<TreeState>& sp) {
  TreeState& s = *sp;
  switch (msg) {
    case TVM_INSERTITEMA: return reinterpret_cast<LRESULT>(insert_item(hwnd, sp, reinterpret_cast<const TVINSERTSTRUCTA*>(lp)));
    case TVM_DELETEITEM: return delete_item(hwnd, sp, reinterpret_cast<HTREEITEM>(lp));
    case TVM_EXPAND: return expand(hwnd, sp, reinterpret_cast<HTREEITEM>(lp), UINT(wp), false);
    case TVM_GETITEMRECT: return item_rect(hwnd, s, BOOL(wp), reinterpret_cast<RECT*>(lp));
    case TVM_GETCOUNT: return LRESULT(s.nodes.size());
    case TVM_GETINDENT: return s.indent;
    case TVM_SETINDENT:
      // The indent is kept at least 13 pixels, wide enough for the 9-pixel button and a small
      // margin.
      s.indent = std::max(int(wp), kButtonSize + 4);
      changed(hwnd, s);
      return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wp == TVSIL_STATE ? s.state_images : s.normal_images);
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wp == TVSIL_STATE ? s.state_images : s.normal_images;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lp);
      changed(hwnd, s);
      // The previous list is returned to the caller, not destroyed.
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(next_item(hwnd, s, UINT(wp), reinterpret_cast<HTREEITEM>(lp)));
    case TVM_SELECTITEM: {
      Node* n = find(s, reinterpret_cast<HTREEITEM>(lp));
      if (wp == TVGN_CARET) return select(hwnd, sp, n, TVC_UNKNOWN);
      if (wp == TVGN_FIRSTVISIBLE && n) {
        // A hidden item's row index is -1, which scroll_to clamps to the top.
        scroll_to(hwnd, s, row_index(rows_of(s), n), s.scroll_x);
        return TRUE;
      }
      return FALSE;
    }
    case TVM_GETITEMA: return get_item(s, reinterpret_cast<TVITEMA*>(lp));
    case TVM_SETITEMA: {
      auto* it = reinterpret_cast<const TVITEMA*>(lp);
      Node* n = it ? find(s, it->hItem) : nullptr;
      if (!n) return FALSE;
      apply_item(n, *it);
      changed(hwnd, s);
      return TRUE;
    }
    case TVM_GETITEMSTATE: {
      Node* n = find(s, reinterpret_cast<HTREEITEM>(wp));
      // lp is the mask of state bits to return.
      return n ? LRESULT(n->state & UINT(lp)) : 0;
    }
    case TVM_GETVISIBLECOUNT: return rows_per_page(hwnd, s);
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lp);
      if (!info) return 0;
      info->flags = hit_test(hwnd, s, info->pt, &info->hItem);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
      Node* n = find(s, reinterpret_cast<HTREEITEM>(lp));
      if (!n) return FALSE;
      std::vector<HTREEITEM> chain;
      for (Node* p = n->parent; p; p = p->parent) chain.push_back(p->handle);
      // Ancestors open from the outermost in, each with by_user false.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) expand(hwnd, sp, *it, TVE_EXPAND, false);
      if ((n = find(s, reinterpret_cast<HTREEITEM>(lp)))) ensure_row_visible(hwnd, s, n);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      int old = item_height(hwnd, s);
      // A value of 0 or less falls back to the computed height, since item_height uses only a
      // positive custom height.
      s.custom_height = int(SHORT(LOWORD(wp)));
      changed(hwnd, s);
      return old;
    }
    case TVM_GETITEMHEIGHT: return item_height(hwnd, s);
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR: {
      COLORREF& slot = msg == TVM_SETBKCOLOR ? s.background : s.text_color;
      COLORREF old = slot;
      slot = COLORREF(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      // CLR_DEFAULT is reported as -1, meaning the system colour.
      return LRESULT(old == CLR_DEFAULT ? COLORREF(-1) : old);
    }
    case TVM_GETBKCOLOR: return LRESULT(s.background == CLR_DEFAULT ? COLORREF(-1) : s.background);
    case TVM_GETTEXTCOLOR: return LRESULT(s.text_color == CLR_DEFAULT ? COLORREF(-1) : s.text_color);
    default: break;
  }
  switch (msg) {
    case WM_DESTROY:
      // Deleting every item sends TVN_DELETEITEM for each one while the window still exists.
      delete_item(hwnd, sp, TVI_ROOT);
      return 0;
    case WM_SIZE: update_scroll_bars(hwnd, s); return 0;
    // Painting fills the whole background, so erasing is skipped to avoid flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
    case WM_GETFONT: {
      LRESULT r = font_message(s.font, hwnd, msg, wp, lp);
      if (msg == WM_SETFONT) update_scroll_bars(hwnd, s);
      return r;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      redraw_field_frame(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      s.focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      redraw_field_frame(hwnd);
      NMHDR nm{};
      send_notify(hwnd, s.focused ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
      return 0;
    }
    case WM_LBUTTONDOWN: on_button_down(hwnd, sp, lp, false); return 0;
    case WM_LBUTTONDBLCLK: on_button_down(hwnd, sp, lp, true); return 0;
    case WM_LBUTTONUP: on_button_up(hwnd, sp, lp); return 0;
    case WM_RBUTTONUP: {
      NMHDR nm{};
      send_notify(hwnd, NM_RCLICK, &nm);
      return 0;
    }
    // Losing the capture cancels the press, so the following button-up does nothing.
    case WM_CAPTURECHANGED: s.mouse_down = false; return 0;
    case WM_KEYDOWN:
      if (on_key(hwnd, sp, wp)) return 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_VSCROLL:
    case WM_HSCROLL: on_scroll(hwnd, s, msg == WM_VSCROLL, wp); return 0;
    case WM_MOUSEWHEEL:
      // Each 120 units of wheel delta scroll three rows, and a forward turn moves up. Deltas under
      // 120 are dropped by the integer division.
      scroll_to(hwnd, s, s.top - 3 * (int(SHORT(HIWORD(wp))) / 120), s.scroll_x);
      return 0;
    case WM_STYLECHANGED:
      // Turning on check boxes gives every item without a state image an unchecked box.
      if (style_of(hwnd) & TVS_CHECKBOXES)
        for (auto& [h, n] : s.nodes)
          if (!state_image_of(n.get())) n->state |= INDEXTOSTATEIMAGEMASK(kUnchecked);
      changed(hwnd, s);
      return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK tree_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp, [&](HDC hdc, const std::shared_ptr<TreeState>& s) { paint(hwnd, hdc, *s); },
      [&](const std::shared_ptr<TreeState>& s) { return tree_message(hwnd, msg, wp, lp, s); });
}

// CS_DBLCLKS makes the window receive WM_LBUTTONDBLCLK, which the double-click handling depends
// on.
const bool g_registered = register_control_class(WC_TREEVIEWA, tree_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui
