// The "ListBox" control and its drop-down form "ComboLBox". See list_box.h.
//
// Geometry: items stack from the top of the client area starting with the
// top item; each spans the client width and has the list's item height, or
// its own with LBS_OWNERDRAWVARIABLE. Scrolling is by whole items and kept
// in the window's vertical scroll bar (when it has WS_VSCROLL). The
// background is erased with the brush of WM_CTLCOLORLISTBOX; painting then
// draws only the items.
#include "platform/gui/list_box.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/control_support.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

// Window class of the drop-down list; create_combo_list creates windows of it, and both it and the
// plain list run list_box_proc.
constexpr const char* kComboListClass = "ComboLBox";
// Control id that notify puts in the low word of WM_COMMAND when a drop-down reports to its combo
// box.
constexpr int kComboListId = 1000;
// Pixels of padding left and right of an item's text in draw_item.
constexpr int kTextIndent = 2;

// One entry of the list. text is used when the list has strings; otherwise the item is known only
// by data, which LB_SETITEMDATA can also set on a string list. height is read only under
// LBS_OWNERDRAWVARIABLE.
struct Item {
  std::string text;
  ULONG_PTR data = 0;
  int height = 0;  // LBS_OWNERDRAWVARIABLE
};

// Per-window state held by states(). selected is -1 for none, while caret stays a valid-looking
// index (0) even on an empty list. top is the index of the first item drawn at the client's top
// edge.
struct ListBoxState {
  std::vector<Item> items;
  int selected = -1;
  int caret = 0;  // the item with the focus mark
  int top = 0;
  // Placeholder until measure_font on WM_CREATE sets it from the font or the parent's
  // WM_MEASUREITEM.
  int item_height = 13;
  HFONT font = nullptr;
  bool focused = false;
  bool mouse_down = false;
  bool tracking_bar = false;  // the scroll bar runs its own mouse loop
  // Guards update_scroll_bar against re-entry, since SetScrollInfo can show or hide the bar,
  // resize the client area and so come back through WM_SIZE and relayout.
  bool updating_scroll = false;
  bool scroll_bar = false;  // made with WS_VSCROLL (the style itself comes and goes with the bar)
  HWND combo = nullptr;  // the drop-down of this combo box
};

// Allocated once and never freed, so the registry lives as long as the process.
ControlStates<ListBoxState>& states() {
  static auto* s = new ControlStates<ListBoxState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }
bool owner_drawn(HWND hwnd) { return style_of(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
bool variable(HWND hwnd) { return style_of(hwnd) & LBS_OWNERDRAWVARIABLE; }
// A plain list always keeps strings; an owner-drawn one only with LBS_HASSTRINGS, otherwise each
// item is just its data value.
bool has_strings(HWND hwnd) { return !owner_drawn(hwnd) || (style_of(hwnd) & LBS_HASSTRINGS); }
bool valid(const ListBoxState& s, int i) { return i >= 0 && i < int(s.items.size()); }

// Notifications and owner drawing go to the parent, or for a drop-down to
// its combo box.
HWND target(HWND hwnd, const ListBoxState& s) { return s.combo ? s.combo : GetParent(hwnd); }

// A drop-down reports every code to its combo box as WM_COMMAND carrying kComboListId and this
// window, whatever its style; a plain list filters by LBS_NOTIFY below.
void notify(HWND hwnd, const ListBoxState& s, UINT code) {
  if (s.combo) {
    SendMessageA(s.combo, WM_COMMAND, MAKEWPARAM(DWORD(kComboListId), code), reinterpret_cast<LPARAM>(hwnd));
    return;
  }
  // Only the focus is told without LBS_NOTIFY.
  bool focus = code == UINT(LBN_SETFOCUS) || code == UINT(LBN_KILLFOCUS);
  if (focus || (style_of(hwnd) & LBS_NOTIFY)) send_command_notify(hwnd, code);
}

RECT client_of(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc;
}

// ---- Text ----------------------------------------------------------------------------------

// Case-insensitive for ASCII letters; double-byte characters compare as bytes.
int compare_nocase(const std::string& a, const std::string& b, size_t n = std::string::npos) {
  // Both strings are clipped to n bytes, so passing the key's length turns this into a prefix
  // test: "Apple" against "ap" with n = 2 gives 0.
  size_t la = std::min(a.size(), n), lb = std::min(b.size(), n);
  for (size_t i = 0; i < la && i < lb; ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    // Bytes 0x81..0xFE are taken as lead bytes of a double-byte character: they skip tolower, and
    // their trail byte is compared exactly in the step below.
    bool lead = ca >= 0x81 && ca <= 0xFE;
    if (!lead) {
      ca = static_cast<unsigned char>(std::tolower(ca));
      cb = static_cast<unsigned char>(std::tolower(cb));
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    // The trail byte is consumed here so the loop's tolower never touches it.
    if (lead && i + 1 < la && i + 1 < lb) {
      ++i;
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  // All compared bytes equal: the shorter string sorts first, and two strings clipped to the same
  // n compare equal.
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

// The next item after `start` (wrapping) that begins with or equals `what`;
// without strings an item matches by its data.
int find_item(HWND hwnd, const ListBoxState& s, int start, LPARAM what, bool exact) {
  int n = int(s.items.size());
  if (n == 0) return LB_ERR;
  // With strings, a null lParam searches for the empty key, which as a prefix matches the first
  // item visited and as an exact key only an empty item.
  std::string key = (has_strings(hwnd) && what) ? reinterpret_cast<const char*>(what) : "";
  for (int k = 1; k <= n; ++k) {
    // Starts just after start and wraps, so start itself is checked last; an out-of-range start
    // (such as -1) begins at item 0. With 4 items and start 2 the order is 3, 0, 1, 2.
    int i = ((start < 0 || start >= n ? -1 : start) + k) % n;
    const Item& it = s.items[size_t(i)];
    bool match = has_strings(hwnd) ? (exact ? compare_nocase(it.text, key) == 0
                                            : compare_nocase(it.text, key, key.size()) == 0)
                                   : it.data == ULONG_PTR(what);
    if (match) return i;
  }
  return LB_ERR;
}

// ---- Geometry ------------------------------------------------------------------------------

int height_of(HWND hwnd, const ListBoxState& s, int i) {
  // An out-of-range index under LBS_OWNERDRAWVARIABLE falls back to the list's item height, which
  // LB_GETITEMRECT relies on for an empty list.
  return (variable(hwnd) && valid(s, i)) ? s.items[size_t(i)].height : s.item_height;
}

// Offset of item i from the client's top, summing heights between top and i; items above top get
// negative values. With top 2 and height 13, item 4 is at 26 and item 0 at -26.
int item_top(HWND hwnd, const ListBoxState& s, int i) {
  int y = 0;
  for (int k = s.top; k < i; ++k) y += height_of(hwnd, s, k);
  for (int k = i; k < s.top; ++k) y -= height_of(hwnd, s, k);
  return y;
}

RECT item_rect(HWND hwnd, const ListBoxState& s, int i) {
  int y = item_top(hwnd, s, i);
  return RECT{0, y, client_of(hwnd).right, y + height_of(hwnd, s, i)};
}

// Walks down from top accumulating heights; -1 for a point above the client or below the last
// item.
int item_at(HWND hwnd, const ListBoxState& s, int y) {
  if (y < 0) return -1;
  int top = 0;
  for (int i = s.top; i < int(s.items.size()); ++i) {
    int h = height_of(hwnd, s, i);
    if (y < top + h) return i;
    top += h;
  }
  return -1;
}

// Items wholly in view from `from` down (at least one).
int fitting_from(HWND hwnd, const ListBoxState& s, int from) {
  // A partly shown item is not counted. The floor of 1 keeps paging and the scroll bar's page size
  // moving even when one item is taller than the client or the list is empty.
  int room = client_of(hwnd).bottom, n = 0;
  for (int i = from; i < int(s.items.size()); ++i) {
    room -= height_of(hwnd, s, i);
    if (room < 0) break;
    ++n;
  }
  return std::max(1, n);
}

// Walks back from the end while whole items still fit, giving the highest top that leaves no gap
// below. With 10 items of 13 pixels and a 40-pixel client, 3 fit, so the result is 7; an empty
// list yields 0.
int max_top(HWND hwnd, const ListBoxState& s) {
  int room = client_of(hwnd).bottom, top = int(s.items.size());
  while (top > 0 && room - height_of(hwnd, s, top - 1) >= 0) room -= height_of(hwnd, s, --top);
  return std::min(top, std::max(0, int(s.items.size()) - 1));
}

// Range 0..n-1 with a page of the whole items in view, so the bar hides (or greys with
// LBS_DISABLENOSCROLL) once everything fits. A second pass runs when showing or hiding the bar
// changed the client area.
void update_scroll_bar(HWND hwnd, ListBoxState& s) {
  if (!s.scroll_bar || s.updating_scroll) return;
  s.updating_scroll = true;
  for (int pass = 0; pass < 2; ++pass) {
    RECT before = client_of(hwnd);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, int(s.items.size()) - 1),
                  UINT(fitting_from(hwnd, s, s.top)), s.top, 0};
    if (style_of(hwnd) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    RECT after = client_of(hwnd);
    if (EqualRect(&before, &after)) break;
  }
  s.updating_scroll = false;
}

// Called after items, font or size change: top is clamped back into range and the whole client is
// erased and repainted.
void relayout(HWND hwnd, ListBoxState& s) {
  s.top = std::clamp(s.top, 0, max_top(hwnd, s));
  update_scroll_bar(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Clamps to 0..max_top and does nothing when the top would not move, which spares a repaint.
void scroll_to(HWND hwnd, ListBoxState& s, int top) {
  top = std::clamp(top, 0, max_top(hwnd, s));
  if (top == s.top) return;
  s.top = top;
  update_scroll_bar(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// An item above the view becomes the top; one below it gets the smallest top that still shows it
// whole, found by moving top up while items top-1..i fit. With 3 items in view, item 5 from top 0:
// fitting_from(4)=3>1, fitting_from(3)=3>2, fitting_from(2)=3>3 fails, so top becomes 3.
void ensure_visible(HWND hwnd, ListBoxState& s, int i) {
  if (!valid(s, i)) return;
  if (i < s.top) {
    scroll_to(hwnd, s, i);
  } else if (i >= s.top + fitting_from(hwnd, s, s.top)) {
    int top = i;
    while (top > 0 && fitting_from(hwnd, s, top - 1) > i - (top - 1)) --top;
    scroll_to(hwnd, s, top);
  }
}

void invalidate_item(HWND hwnd, const ListBoxState& s, int i) {
  if (!valid(s, i)) return;
  RECT r = item_rect(hwnd, s, i);
  InvalidateRect(hwnd, &r, TRUE);
}

// ---- Measuring ---------------------------------------------------------------------------------

// WM_MEASUREITEM to the parent: once for all items of a fixed list, per
// item of a variable one.
int measure(HWND hwnd, const ListBoxState& s, int index, ULONG_PTR data) {
  // itemHeight is preset to the current height, so a target that leaves it alone, or no target at
  // all, keeps that value; the result is at least 1.
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_LISTBOX;
  mis.CtlID = UINT(control_id(hwnd));
  mis.itemID = UINT(index);
  mis.itemHeight = UINT(s.item_height);
  mis.itemData = data;
  if (HWND t = target(hwnd, s)) SendMessageA(t, WM_MEASUREITEM, WPARAM(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
  return std::max(1, int(mis.itemHeight));
}

void measure_font(HWND hwnd, ListBoxState& s) {
  // Drop-down rows get 2 extra pixels. A fixed owner-drawn list asks its target once, with index 0
  // and no data, and that answer replaces the font height.
  s.item_height = control_text_height(hwnd, s.font) + (s.combo ? 2 : 0);
  if (owner_drawn(hwnd) && !variable(hwnd)) s.item_height = measure(hwnd, s, 0, 0);
}

// ---- Items -------------------------------------------------------------------------------------

int insert_item(HWND hwnd, ListBoxState& s, int index, LPARAM lp, bool sorted) {
  Item it;
  // A null string is stored as an empty one.
  if (has_strings(hwnd)) it.text = lp ? reinterpret_cast<const char*>(lp) : "";
  else it.data = ULONG_PTR(lp);
  int n = int(s.items.size());
  // Sorting applies only to LB_ADDSTRING on a string list with LBS_SORT; the new item goes after
  // all items comparing equal. Adding "b" to "a","B","c" gives index 2.
  if (sorted && has_strings(hwnd) && (style_of(hwnd) & LBS_SORT)) {
    index = 0;
    while (index < n && compare_nocase(s.items[size_t(index)].text, it.text) <= 0) ++index;
  } else if (index < 0) {
    index = n;
  } else if (index > n) {
    return LB_ERR;
  }
  // Measured before insertion so the target sees the index the item is about to take.
  if (variable(hwnd)) it.height = measure(hwnd, s, index, it.data);
  s.items.insert(s.items.begin() + index, std::move(it));
  // Indices at or after the insertion point shift down. The caret is left at 0 when the list was
  // empty, so it then marks the new item.
  if (s.selected >= index) ++s.selected;
  if (s.caret >= index && n > 0) ++s.caret;
  relayout(hwnd, s);
  return index;
}

// Returns the number of items left.
int delete_item(HWND hwnd, ListBoxState& s, int index) {
  if (!valid(s, index)) return LB_ERR;
  s.items.erase(s.items.begin() + index);
  if (s.selected == index) s.selected = -1;
  else if (s.selected > index) --s.selected;
  // The caret follows the item it marked, or steps back when it pointed past the new end: caret 2
  // of 3 items, deleting item 2, leaves caret 1.
  if (s.caret > index || s.caret >= int(s.items.size())) s.caret = std::max(0, s.caret - 1);
  relayout(hwnd, s);
  return int(s.items.size());
}

// Selects an item (-1: none), bringing it into view unless told not to;
// the parent hears about it only when the user made the change.
void select(HWND hwnd, ListBoxState& s, int i, bool by_user, bool into_view = true) {
  if (!valid(s, i)) i = -1;
  // Scrolling happens before the invalidations below, so their rectangles use the new top.
  if (i >= 0 && into_view) ensure_visible(hwnd, s, i);
  // Nothing to redraw when the selection and caret already sit on the item, or when clearing an
  // already empty selection.
  if (i == s.selected && (i < 0 || i == s.caret)) return;
  invalidate_item(hwnd, s, s.selected);
  invalidate_item(hwnd, s, s.caret);
  s.selected = i;
  // Clearing the selection leaves the caret where it was.
  if (i >= 0) s.caret = i;
  invalidate_item(hwnd, s, i);
  if (by_user) notify(hwnd, s, LBN_SELCHANGE);
}

// ---- Painting ---------------------------------------------------------------------------------

HBRUSH list_brush(HWND hwnd, const ListBoxState& s, HDC hdc) {
  // The target's WM_CTLCOLORLISTBOX answer gives the brush and may also set the DC's text colour,
  // which paint reads afterwards.
  return parent_control_brush(hwnd, WM_CTLCOLORLISTBOX, hdc, target(hwnd, s));
}

void send_draw(HWND hwnd, const ListBoxState& s, HDC hdc, int i, UINT action, UINT state, const RECT& rc) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.CtlID = UINT(control_id(hwnd));
  dis.itemID = UINT(i);
  dis.itemAction = action;
  // Disabled state is added to whatever the caller asked for.
  dis.itemState = state | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd;
  dis.hDC = hdc;
  dis.rcItem = rc;
  // Index -1, used for the empty list's focus, carries no data.
  dis.itemData = valid(s, i) ? s.items[size_t(i)].data : 0;
  if (HWND t = target(hwnd, s)) SendMessageA(t, WM_DRAWITEM, WPARAM(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
}

void draw_item(HWND hwnd, const ListBoxState& s, HDC hdc, int i, const RECT& rc, COLORREF text) {
  bool selected = i == s.selected;
  // A drop-down never shows the focus mark.
  bool focus = s.focused && i == s.caret && !s.combo;
  if (owner_drawn(hwnd)) {
    send_draw(hwnd, s, hdc, i, ODA_DRAWENTIRE, (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0), rc);
    return;
  }
  // The selection wears the accent while the list has the focus (a combo
  // box's list always), the soft accent otherwise.
  const VisualStyle& vs = visual_style();
  bool strong = s.focused || s.combo;
  if (selected) fill_solid_rect(hdc, rc, strong ? vs.accent : vs.accent_soft);
  SetTextColor(hdc, selected && strong ? vs.accent_text
                    : IsWindowEnabled(hwnd) ? text : vs.disabled_text);
  RECT tr{rc.left + kTextIndent, rc.top, rc.right - kTextIndent, rc.bottom};
  const std::string& t = s.items[size_t(i)].text;
  DrawTextA(hdc, t.c_str(), int(t.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // The focus outline is drawn only on an unselected caret item, since the selection fill already
  // marks the selected one.
  if (focus && !selected) draw_focus_outline(hdc, rc);
}

// Unselected text keeps the colour the brush query left in the DC; the background mode is
// transparent because WM_ERASEBKGND already filled the client.
void paint(HWND hwnd, HDC hdc, const ListBoxState& s) {
  RECT rc = client_of(hwnd);
  HGDIOBJ old_font = SelectObject(hdc, control_font(s.font));
  list_brush(hwnd, s, hdc);  // prepares the DC's colours
  COLORREF text = GetTextColor(hdc);
  SetBkMode(hdc, TRANSPARENT);
  // Only owner-drawn lists draw this; a plain empty list shows nothing for the focus.
  if (s.items.empty() && owner_drawn(hwnd) && s.focused) {
    // The focus of an empty list is drawn around where its first item would be.
    send_draw(hwnd, s, hdc, -1, ODA_FOCUS, ODS_FOCUS, RECT{0, 0, rc.right, s.item_height});
  }
  for (int i = s.top; i < int(s.items.size()); ++i) {
    RECT r = item_rect(hwnd, s, i);
    // Stops at the first item starting below the client; a partly shown last item is still drawn.
    if (r.top >= rc.bottom) break;
    draw_item(hwnd, s, hdc, i, r, text);
  }
  SelectObject(hdc, old_font);
}

// ---- Input ----------------------------------------------------------------------------------------

bool point_in_client(HWND hwnd, LPARAM lp) {
  RECT rc = client_of(hwnd);
  return PtInRect(&rc, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
}

// One less than the items in view, so a page step keeps one row in sight: 3 in view gives 2.
int page_step(HWND hwnd, const ListBoxState& s) { return std::max(1, fitting_from(hwnd, s, s.top) - 1); }

bool on_key(HWND hwnd, ListBoxState& s, UINT vk) {
  int n = int(s.items.size());
  if (n == 0) return false;
  // Moves from the selection, or from the caret when nothing is selected.
  int from = s.selected >= 0 ? s.selected : s.caret;
  int to;
  switch (vk) {
    case VK_UP: case VK_LEFT: to = from - 1; break;
    // Down with no selection selects the caret item itself rather than the one after it.
    case VK_DOWN: case VK_RIGHT: to = s.selected < 0 ? s.caret : from + 1; break;
    case VK_PRIOR: to = from - page_step(hwnd, s); break;
    case VK_NEXT: to = from + page_step(hwnd, s); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    default: return false;
  }
  // The target is clamped to the list, and the key counts as handled so WM_KEYDOWN stops here.
  select(hwnd, s, std::clamp(to, 0, n - 1), true);
  return true;
}

// A typed character selects the next item starting with it.
void on_char(HWND hwnd, ListBoxState& s, WPARAM wp) {
  // Control characters below 0x20 are ignored, as is any list without strings.
  if (!has_strings(hwnd) || wp < 0x20) return;
  char key[2] = {char(wp), 0};
  // The prefix search starts after the current item, so pressing the same letter again moves on to
  // the next item that begins with it.
  int i = find_item(hwnd, s, s.selected >= 0 ? s.selected : s.caret, reinterpret_cast<LPARAM>(key), false);
  if (i >= 0) select(hwnd, s, i, true);
}

void on_vscroll(HWND hwnd, ListBoxState& s, WPARAM wp) {
  int top = s.top;
  switch (LOWORD(wp)) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= page_step(hwnd, s); break;
    case SB_PAGEDOWN: top += page_step(hwnd, s); break;
    case SB_THUMBTRACK:
    // The 16-bit thumb position is sign-extended; scroll_to then clamps it. SB_BOTTOM asks for the
    // item count, which clamps to max_top.
    case SB_THUMBPOSITION: top = int(SHORT(HIWORD(wp))); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = int(s.items.size()); break;
    default: return;
  }
  scroll_to(hwnd, s, top);
}

// The item under a client point while dragging: past an edge, the next
// item beyond it (so dragging out scrolls).
int drag_item(HWND hwnd, const ListBoxState& s, LPARAM lp) {
  // Above the client the item before top is picked and, once select brings it into view, the list
  // scrolls up one row per mouse move.
  int y = GET_Y_LPARAM(lp);
  if (y < 0) return std::max(0, s.top - 1);
  int i = item_at(hwnd, s, y);
  // Below the items, or past the last whole row, the item after the fully shown ones is picked,
  // capped at the last item, so dragging down scrolls too.
  if (i < 0) i = std::min(int(s.items.size()) - 1, s.top + fitting_from(hwnd, s, s.top));
  return i;
}

LRESULT list_mouse(HWND hwnd, UINT msg, LPARAM lp, ListBoxState& s) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Setting the focus and notifying run other windows' handlers, so the window is checked for
      // existence after each.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!IsWindow(hwnd)) return 0;
      int i = item_at(hwnd, s, GET_Y_LPARAM(lp));
      // A press on empty space below the items leaves the selection as it was.
      if (i >= 0) select(hwnd, s, i, true);
      if (!IsWindow(hwnd)) return 0;
      if (msg == WM_LBUTTONDBLCLK) {
        if (i >= 0) notify(hwnd, s, LBN_DBLCLK);
        return 0;
      }
      // The capture lets WM_MOUSEMOVE keep selecting while the button is held, even outside the
      // window.
      s.mouse_down = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      // Each move while held selects the item under the pointer, as a user change.
      if (s.mouse_down && GetCapture() == hwnd && !s.items.empty()) select(hwnd, s, drag_item(hwnd, s, lp), true);
      return 0;
    case WM_LBUTTONUP: end_mouse_drag(hwnd, s.mouse_down); return 0;
    default: return 0;
  }
}

// The item under the pointer is highlighted where it stands: a drop-down
// never scrolls under the pointer, so the press and the release that
// follow find the same item there (a half-shown last row included).
void highlight(HWND hwnd, ListBoxState& s, int i) {
  // Selects without notifying and without scrolling; -1 leaves the current highlight.
  if (i >= 0) select(hwnd, s, i, false, false);
}

// The drop-down holds the capture while it shows: every click comes here.
LRESULT drop_down_mouse(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ListBoxState& s) {
  // -1 whenever the point lies outside the client area, including over the border or scroll bar.
  int i = point_in_client(hwnd, lp) ? item_at(hwnd, s, GET_Y_LPARAM(lp)) : -1;
  switch (msg) {
    case WM_MOUSEMOVE:
      highlight(hwnd, s, i);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (point_in_client(hwnd, lp)) {
        s.mouse_down = true;
        highlight(hwnd, s, i);
        return 0;
      }
      POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ClientToScreen(hwnd, &screen);
      RECT wr;
      GetWindowRect(hwnd, &wr);
      // The point is tested against the window rectangle in screen coordinates, since the capture
      // delivers clicks from anywhere on the screen.
      if (!PtInRect(&wr, screen)) {
        notify(hwnd, s, LBN_SELCANCEL);  // a click outside closes the list; it goes no further
        return 0;
      }
      // The scroll bar: its own tracking, then the capture comes back.
      s.tracking_bar = true;
      LPARAM at = MAKELPARAM(DWORD(screen.x), DWORD(screen.y));
      LRESULT hit = SendMessageA(hwnd, WM_NCHITTEST, 0, at);
      // The default handling runs the scroll bar's own modal tracking and returns when the button
      // is released.
      DefWindowProcA(hwnd, WM_NCLBUTTONDOWN, WPARAM(hit), at);
      s.tracking_bar = false;
      // Captures again after tracking unless the list was closed or destroyed in the meantime.
      if (IsWindow(hwnd) && IsWindowVisible(hwnd)) SetCapture(hwnd);
      return 0;
    }
    case WM_LBUTTONUP:
      // A press that began on the combo box ends there too (a subclass
      // tracking its pressed look hears it), then an item released over,
      // after a click in the list or a drag into it, is chosen.
      if (!s.mouse_down && s.combo) {
        POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        MapWindowPoints(hwnd, s.combo, &at, 1);
        SendMessageA(s.combo, WM_LBUTTONUP, wp, MAKELPARAM(DWORD(at.x), DWORD(at.y)));
        if (!IsWindow(hwnd)) return 0;
      }
      s.mouse_down = false;
      // Releasing outside any item leaves the selection and sends nothing.
      if (i >= 0) {
        s.selected = i;
        notify(hwnd, s, LBN_SELCHANGE);
      }
      return 0;
    default: return 0;
  }
}

// ---- Messages ---------------------------------------------------------------------------------------

LRESULT item_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ListBoxState& s) {
  // wParam carries the item index or search start for every message here.
  int i = int(wp);
  switch (msg) {
    case LB_ADDSTRING: return insert_item(hwnd, s, -1, lp, true);
    case LB_INSERTSTRING: return insert_item(hwnd, s, i, lp, false);
    case LB_DELETESTRING: return delete_item(hwnd, s, i);
    case LB_RESETCONTENT:
      s.items.clear();
      s.selected = -1;
      s.caret = 0;
      s.top = 0;
      relayout(hwnd, s);
      return 0;
    case LB_GETCOUNT: return LRESULT(s.items.size());
    case LB_SETCURSEL:
      // Out-of-range indices, -1 included, clear the selection, and the result is then LB_ERR.
      select(hwnd, s, i, false);
      return valid(s, i) ? i : LB_ERR;
    case LB_GETCURSEL: return s.selected >= 0 ? s.selected : LB_ERR;
    case LB_GETSEL: return valid(s, i) ? LRESULT(i == s.selected) : LB_ERR;
    case LB_SETSEL:
    case LB_GETSELCOUNT: return LB_ERR;  // single selection only
    // Copies the text with its terminator into the caller's buffer, which must hold LB_GETTEXTLEN
    // + 1 bytes; a list without strings copies the data value instead.
    case LB_GETTEXT: {
      if (!valid(s, i) || !lp) return LB_ERR;
      const Item& it = s.items[size_t(i)];
      if (!has_strings(hwnd)) {
        std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof it.data);
        return sizeof it.data;
      }
      std::memcpy(reinterpret_cast<char*>(lp), it.text.c_str(), it.text.size() + 1);
      return LRESULT(it.text.size());
    }
    case LB_GETTEXTLEN:
      if (!valid(s, i)) return LB_ERR;
      return has_strings(hwnd) ? LRESULT(s.items[size_t(i)].text.size()) : LRESULT(sizeof(ULONG_PTR));
    case LB_GETITEMDATA: return valid(s, i) ? LRESULT(s.items[size_t(i)].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(s, i)) return LB_ERR;
      s.items[size_t(i)].data = ULONG_PTR(lp);
      return TRUE;
    // wParam is the index the search starts after; -1 searches from the first item.
    case LB_FINDSTRING: return find_item(hwnd, s, i, lp, false);
    case LB_FINDSTRINGEXACT: return find_item(hwnd, s, i, lp, true);
    case LB_SELECTSTRING: {
      int found = find_item(hwnd, s, i, lp, false);
      if (found >= 0) select(hwnd, s, found, false);
      return found;
    }
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT view_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ListBoxState& s) {
  int i = int(wp);
  switch (msg) {
    case LB_GETTOPINDEX: return s.top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted on an empty list.
      if (!valid(s, i) && !(i == 0 && s.items.empty())) return LB_ERR;
      scroll_to(hwnd, s, i);
      return 0;
    case LB_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || (!valid(s, i) && !(i == 0 && s.items.empty()))) return LB_ERR;
      *r = item_rect(hwnd, s, i);
      return TRUE;
    }
    // Without LBS_OWNERDRAWVARIABLE the index is ignored and the shared height returned.
    case LB_GETITEMHEIGHT: return height_of(hwnd, s, i);
    case LB_SETITEMHEIGHT: {
      // The low word of lParam is clamped to 1..255.
      int h = std::clamp(int(LOWORD(DWORD(lp))), 1, 255);
      if (variable(hwnd)) {
        if (!valid(s, i)) return LB_ERR;
        s.items[size_t(i)].height = h;
      } else {
        s.item_height = h;
      }
      relayout(hwnd, s);
      return 0;
    }
    case LB_GETCARETINDEX: return s.caret;
    case LB_SETCARETINDEX:
      if (!valid(s, i)) return LB_ERR;
      invalidate_item(hwnd, s, s.caret);
      s.caret = i;
      invalidate_item(hwnd, s, i);
      ensure_visible(hwnd, s, i);
      return 0;
    case LB_ITEMFROMPOINT: {
      int y = GET_Y_LPARAM(lp);
      int hit = item_at(hwnd, s, y);
      bool outside = !point_in_client(hwnd, lp) || hit < 0;
      // Low word is the nearest item: top when above the client, the last item when below the
      // items, 0 on an empty list; high word is 1 when the point is outside the client or over no
      // item.
      if (hit < 0) hit = s.items.empty() ? 0 : (y < 0 ? s.top : int(s.items.size()) - 1);
      return MAKELONG(hit, outside ? 1 : 0);
    }
    default: return item_message(hwnd, msg, wp, lp, s);
  }
}

LRESULT list_box_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const std::shared_ptr<ListBoxState>& sp) {
  ListBoxState& s = *sp;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // A window with LBS_COMBOBOX gets its combo box through lpCreateParams, as create_combo_list
      // passes it.
      if (cs && GetWindowLongA(hwnd, GWL_STYLE) & LBS_COMBOBOX)
        s.combo = reinterpret_cast<HWND>(cs->lpCreateParams);
      // Taken from the creation style once, because WS_VSCROLL later comes and goes with the bar.
      s.scroll_bar = style_of(hwnd) & WS_VSCROLL;
      measure_font(hwnd, s);
      relayout(hwnd, s);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND: {
      auto hdc = reinterpret_cast<HDC>(wp);
      RECT rc = client_of(hwnd);
      // Returning 1 tells the caller the background is erased, so paint draws only the items.
      FillRect(hdc, &rc, list_brush(hwnd, s, hdc));
      return 1;
    }
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      // An owner-drawn list keeps the height its target measured when the font changes.
      if (!owner_drawn(hwnd)) measure_font(hwnd, s);
      relayout(hwnd, s);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_SIZE:
    case WM_ENABLE:
      relayout(hwnd, s);
      redraw_field_frame(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s.focused = msg == WM_SETFOCUS;
      // An empty list's focus is drawn over its first row by paint, so the whole client is
      // repainted; otherwise only the caret item changes.
      if (s.items.empty()) InvalidateRect(hwnd, nullptr, TRUE);
      else invalidate_item(hwnd, s, s.caret);
      redraw_field_frame(hwnd);
      notify(hwnd, s, s.focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_MOUSEACTIVATE:
      // Clicks on the drop-down do not activate it, so activation stays where it was while the
      // list shows.
      if (s.combo) return MA_NOACTIVATE;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      return s.combo ? drop_down_mouse(hwnd, msg, wp, lp, s) : list_mouse(hwnd, msg, lp, s);
    case WM_CAPTURECHANGED:
      s.mouse_down = false;
      // A drop-down that loses the mouse to someone else closes.
      if (s.combo && !s.tracking_bar && IsWindowVisible(hwnd)) notify(hwnd, s, LBN_SELCANCEL);
      return 0;
    case WM_KEYDOWN:
      if (on_key(hwnd, s, UINT(wp))) return 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CHAR: on_char(hwnd, s, wp); return 0;
    case WM_VSCROLL: on_vscroll(hwnd, s, wp); return 0;
    // Three items per 120-unit notch, upward for positive deltas; a partial delta below 120
    // truncates to no scroll.
    case WM_MOUSEWHEEL: scroll_to(hwnd, s, s.top - 3 * (int(SHORT(HIWORD(wp))) / 120)); return 0;
    default: return view_message(hwnd, msg, wp, lp, s);
  }
}

// Both window classes share this procedure; dispatch hands WM_PAINT's DC to paint and everything
// else to list_box_message with the window's state.
LRESULT CALLBACK list_box_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp, [&](HDC hdc, const std::shared_ptr<ListBoxState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<ListBoxState>& state) { return list_box_message(hwnd, msg, wp, lp, state); });
}

// Runs during static initialisation, registering both classes with double-click messages; the
// drop-down also gets CS_SAVEBITS.
const bool g_registered = register_control_class(WC_LISTBOXA, list_box_proc, CS_DBLCLKS) &&
                          register_control_class(kComboListClass, list_box_proc, CS_DBLCLKS | CS_SAVEBITS);

}  // namespace

HWND create_combo_list(HWND combo, bool sorted) {
  // A topmost tool popup at 0,0 of size 10x10 owned by the combo box, which is also passed as the
  // creation parameter that WM_CREATE stores in s.combo.
  return CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kComboListClass, "",
                         WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_COMBOBOX | LBS_HASSTRINGS | (sorted ? LBS_SORT : 0), 0,
                         0, 10, 10, combo, nullptr, nullptr, combo);
}

}  // namespace platform::gui
