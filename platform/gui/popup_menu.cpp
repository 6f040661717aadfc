// TrackPopupMenu: the menu loop and the "#32768" window that shows one level
// of a menu. The loop holds the mouse capture on the first menu window and
// takes every input message of the thread: the mouse selects and chooses,
// keys go to the deepest open menu window (so that a hook on that window
// sees them) and move the selection there. See menu.h for the messages the
// owner gets and their order.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/layer_lock.h"
#include "platform/gui/control_support.h"
#include "platform/gui/menu.h"
#include "platform/gui/menu_model.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/mnemonic.h"
#include "platform/gui/presenter.h"
#include "platform/gui/system_settings.h"

namespace platform::gui {

namespace {

constexpr char kMenuClass[] = "#32768";
constexpr int kTextGap = 16;  // between an item's text and its shortcut text
constexpr int kFrame = 3;     // the window's own frame, each side
// A menu taller than the screen shows what fits between two bands with
// arrows; the pointer resting on one scrolls the items a row per tick.
constexpr int kArrowBand = 16;
constexpr UINT_PTR kScrollTimer = 1;
constexpr UINT kScrollInterval = 40;
constexpr int kWheelRows = 3;  // per notch of the wheel

struct Tracker;

// One open level: a menu shown in its window.
struct Level {
  Tracker* tracker = nullptr;
  int depth = 0;
  HMENU menu = nullptr;
  HWND window = nullptr;
  int selected = -1;
  std::vector<int> heights;  // per item
  std::vector<int> columns;  // per item: the column it stands in
  std::vector<int> column_widths;
  int content_height = 0;  // of the tallest column
  bool scrolling = false;  // taller than the screen: arrow bands at top and bottom
  int scroll = 0;          // pixels of the items scrolled up out of view
  int arrow = 0;           // the arrow band the pointer rests on: -1 upper, 1 lower, 0 none
};

struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  bool system = false;
  std::vector<std::unique_ptr<Level>> levels;
  bool done = false;
  bool chosen = false;
  UINT chosen_id = 0;
  HFONT font = nullptr;
  HFONT bold_font = nullptr;
  int item_height = 19;
  int gutter = 20;        // left of the text: check marks and item bitmaps
  int arrow_gutter = 16;  // right of the text: the popup arrow
  Tracker* outer = nullptr;

  bool notify() const { return !(flags & TPM_NONOTIFY); }
};

thread_local Tracker* g_tracker = nullptr;

ControlStates<Level*>& windows() {
  static auto* w = new ControlStates<Level*>();
  return *w;
}

Level* level_of(HWND hwnd) {
  auto p = windows().get(hwnd);
  return p ? *p : nullptr;
}

std::vector<MenuItem> items_of(HMENU menu) {
  LayerLock lock;
  auto m = menu_of(menu);
  return m ? m->items : std::vector<MenuItem>();
}

bool is_system_menu(HMENU menu) {
  LayerLock lock;
  auto m = menu_of(menu);
  return m && m->system;
}

HBRUSH background_brush(HMENU menu) {
  {
    LayerLock lock;
    auto m = menu_of(menu);
    if (m && m->info.hbrBack) return m->info.hbrBack;
  }
  return GetSysColorBrush(COLOR_MENU);
}

void split_text(const std::string& text, std::string* label, std::string* shortcut) {
  size_t tab = text.find('\t');
  *label = text.substr(0, tab);
  *shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// ---- Measuring and layout ----------------------------------------------------------------------

void make_fonts(Tracker& t) {
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  t.font = CreateFontIndirectA(&ncm.lfMenuFont);
  LOGFONTA bold = ncm.lfMenuFont;
  bold.lfWeight = FW_BOLD;
  t.bold_font = CreateFontIndirectA(&bold);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, t.font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  t.item_height = std::max<int>(GetSystemMetrics(SM_CYMENU), tm.tmHeight + 6);
  t.gutter = GetSystemMetrics(SM_CXMENUCHECK) + 7;
  t.arrow_gutter = GetSystemMetrics(SM_CXMENUCHECK) + 3;
}

SIZE text_extent(HDC dc, const std::string& text, UINT prefix_flags) {
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_CALCRECT | prefix_flags);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Sizes every item (asking the owner about owner-drawn ones) and returns the
// size of the window that shows them all.
SIZE measure(Level& lv) {
  Tracker& t = *lv.tracker;
  std::vector<MenuItem> items = items_of(lv.menu);
  lv.heights.assign(items.size(), 0);
  lv.columns.assign(items.size(), 0);
  lv.column_widths.assign(1, 0);
  std::vector<int> column_heights(1, 0);
  HDC dc = GetDC(lv.window);
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& it = items[i];
    if (i > 0 && (it.type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) {
      lv.column_widths.push_back(0);
      column_heights.push_back(0);
    }
    int w = 0, h = 0;
    // Owner-drawn separators are measured and drawn by the owner too.
    if (it.separator() && !it.owner_drawn()) {
      h = t.item_height / 2;
    } else if (it.owner_drawn()) {
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.notify_id(), 0, UINT(t.item_height), it.data};
      if (IsWindow(t.owner)) SendMessageA(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      // As the system does, room for a check mark is added to what the owner asks.
      w = int(mis.itemWidth) + GetSystemMetrics(SM_CXMENUCHECK) - 1;
      h = int(mis.itemHeight);
    } else if (it.type & MFT_BITMAP) {
      BITMAP bm{};
      if (it.bitmap) GetObjectA(it.bitmap, sizeof bm, &bm);
      w = t.gutter + bm.bmWidth + t.arrow_gutter;
      h = std::max<int>(bm.bmHeight + 2, t.item_height);
    } else {
      HGDIOBJ old = SelectObject(dc, (it.state & MFS_DEFAULT) ? t.bold_font : t.font);
      std::string label, shortcut;
      split_text(it.text, &label, &shortcut);
      w = t.gutter + text_extent(dc, label, 0).cx + t.arrow_gutter;
      if (!shortcut.empty()) w += kTextGap + text_extent(dc, shortcut, DT_NOPREFIX).cx;
      SelectObject(dc, old);
      h = t.item_height;
    }
    lv.heights[i] = h;
    lv.columns[i] = int(lv.column_widths.size()) - 1;
    lv.column_widths.back() = std::max(lv.column_widths.back(), w);
    column_heights.back() += h;
  }
  ReleaseDC(lv.window, dc);
  int content_w = 0;
  for (int w : lv.column_widths) content_w += w;
  int content_h = *std::max_element(column_heights.begin(), column_heights.end());
  lv.content_height = content_h;
  // The menu window always makes room for its 3-pixel frame, whatever styles
  // it has by now: a hook that strips them draws a frame of its own there.
  return SIZE{std::max(content_w, 8) + 2 * kFrame, std::max(content_h, 4) + 2 * kFrame};
}

// The band of the client area that shows items: all of it, or what lies
// between the arrow bands of a scrolling menu.
RECT item_band(const Level& lv) {
  RECT client;
  GetClientRect(lv.window, &client);
  if (lv.scrolling) {
    client.top += kArrowBand;
    client.bottom = std::max(client.top, client.bottom - kArrowBand);
  }
  return client;
}

int max_scroll(const Level& lv) {
  RECT band = item_band(lv);
  return std::max(0, lv.content_height - int(band.bottom - band.top));
}

// Item rectangles in the window's client coordinates: the items fill the
// client area's width (the last column takes what is left), scrolled in a
// menu taller than the screen.
std::vector<RECT> item_rects(const Level& lv) {
  RECT client;
  GetClientRect(lv.window, &client);
  std::vector<RECT> out(lv.heights.size());
  int x = 0, column = 0;
  int top = lv.scrolling ? kArrowBand - lv.scroll : 0;
  int y = top;
  for (size_t i = 0; i < lv.heights.size(); ++i) {
    if (lv.columns[i] != column) {
      x += lv.column_widths[size_t(column)];
      column = lv.columns[i];
      y = top;
    }
    bool last_column = column + 1 == int(lv.column_widths.size());
    int right = last_column ? client.right : x + lv.column_widths[size_t(column)];
    out[i] = RECT{x, y, right, y + lv.heights[i]};
    y += lv.heights[i];
  }
  return out;
}

// Which arrow band of a scrolling menu a screen point is on: -1 the upper,
// 1 the lower, 0 none.
int arrow_at(const Level& lv, POINT screen) {
  if (!lv.scrolling) return 0;
  POINT pt = screen;
  ScreenToClient(lv.window, &pt);
  RECT client, band = item_band(lv);
  GetClientRect(lv.window, &client);
  if (!PtInRect(&client, pt)) return 0;
  return pt.y < band.top ? -1 : pt.y >= band.bottom ? 1 : 0;
}

int item_at(const Level& lv, POINT screen) {
  POINT pt = screen;
  ScreenToClient(lv.window, &pt);
  RECT band = item_band(lv);
  if (pt.y < band.top || pt.y >= band.bottom) return -1;  // the arrows
  std::vector<RECT> rects = item_rects(lv);
  for (size_t i = 0; i < rects.size(); ++i)
    if (PtInRect(&rects[i], pt)) return int(i);
  return -1;
}

// ---- Painting ----------------------------------------------------------------------------------

void draw_check(HDC dc, const RECT& box, COLORREF color, bool radio) {
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  if (radio) {
    HBRUSH b = CreateSolidBrush(color);
    HGDIOBJ ob = SelectObject(dc, b);
    HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, cx - 3, cy - 3, cx + 4, cy + 4);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(b);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  for (int i = 0; i < 3; ++i) {
    MoveToEx(dc, cx - 4, cy - 1 + i, nullptr);
    LineTo(dc, cx - 2, cy + 1 + i);
    LineTo(dc, cx + 3, cy - 4 + i);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void draw_arrow(HDC dc, const RECT& r, COLORREF color) {
  int x = r.right - 10, cy = (r.top + r.bottom) / 2;
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  for (int i = 0; i < 4; ++i) {
    MoveToEx(dc, x + i, cy - 3 + i, nullptr);
    LineTo(dc, x + i, cy + 4 - i);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void draw_bitmap(HDC dc, HBITMAP bitmap, int x, const RECT& r) {
  BITMAP bm{};
  if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm)) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, x, r.top + (r.bottom - r.top - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

UINT owner_draw_state(const MenuItem& it, bool selected) {
  return (selected ? ODS_SELECTED : 0) | ((it.state & MFS_GRAYED) ? (ODS_GRAYED | ODS_DISABLED) : 0) |
         ((it.state & MFS_CHECKED) ? ODS_CHECKED : 0) | ((it.state & MFS_DEFAULT) ? ODS_DEFAULT : 0);
}

void draw_item(Level& lv, HDC dc, const MenuItem& it, const RECT& r, bool selected) {
  Tracker& t = *lv.tracker;
  if (it.owner_drawn()) {
    DRAWITEMSTRUCT dis{ODT_MENU, 0, it.notify_id(), ODA_DRAWENTIRE, owner_draw_state(it, selected),
                       reinterpret_cast<HWND>(lv.menu), dc, r, it.data};
    // As the system does, the owner finds the menu font in the DC: what it
    // measured with (bold for the default item).
    HGDIOBJ old = SelectObject(dc, (it.state & MFS_DEFAULT) ? t.bold_font : t.font);
    if (IsWindow(t.owner)) SendMessageA(t.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    SelectObject(dc, old);
    return;
  }
  if (it.separator()) {
    int y = (r.top + r.bottom) / 2 - 1;
    RECT line{r.left + 1, y, r.right - 1, y + 2};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  bool flat = platform::system_flags().flat_menu;
  COLORREF fg = GetSysColor(COLOR_MENUTEXT);
  if (selected) {
    fill_solid_rect(dc, r, GetSysColor(flat ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT));
    fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    // The item paints its own background, the whole width: a hook's erase
    // may leave the client area's edge to its frame.
    FillRect(dc, &r, background_brush(lv.menu));
  }
  if (it.disabled()) fg = GetSysColor(COLOR_GRAYTEXT);
  RECT check{r.left, r.top, r.left + t.gutter, r.bottom};
  if (it.state & MFS_CHECKED) {
    if (it.checked_bitmap) draw_bitmap(dc, it.checked_bitmap, r.left + 2, r);
    else draw_check(dc, check, fg, it.type & MFT_RADIOCHECK);
  } else if (it.unchecked_bitmap) {
    draw_bitmap(dc, it.unchecked_bitmap, r.left + 2, r);
  }
  if (it.type & MFT_BITMAP) {
    draw_bitmap(dc, it.bitmap, r.left + t.gutter, r);
  } else {
    std::string label, shortcut;
    split_text(it.text, &label, &shortcut);
    HGDIOBJ old = SelectObject(dc, (it.state & MFS_DEFAULT) ? t.bold_font : t.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fg);
    RECT text{r.left + t.gutter, r.top, r.right - t.arrow_gutter, r.bottom};
    DrawTextA(dc, label.c_str(), int(label.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!shortcut.empty())
      DrawTextA(dc, shortcut.c_str(), int(shortcut.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  if (it.submenu) draw_arrow(dc, r, fg);
}

// Whether item `r` has anything to draw in `update`. An owner-drawn item
// of no height (a title along the menu's side) paints its whole column.
bool needs_paint(const Level& lv, const MenuItem& it, RECT r, const RECT& update) {
  if (it.owner_drawn() && r.bottom == r.top) {
    RECT client;
    GetClientRect(lv.window, &client);
    r.top = client.top;
    r.bottom = client.bottom;
  }
  RECT dummy;
  return IntersectRect(&dummy, &r, &update);
}

// An arrow band: a small triangle pointing the way the items go, greyed
// when there is nothing more that way.
void draw_arrow_band(Level& lv, HDC dc, const RECT& band, bool up, bool more) {
  FillRect(dc, &band, background_brush(lv.menu));
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(more ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  int cx = (band.left + band.right) / 2, cy = (band.top + band.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    int y = up ? cy - 2 + i : cy + 1 - i;
    MoveToEx(dc, cx - i, y, nullptr);
    LineTo(dc, cx + i + 1, y);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void paint(Level& lv, HDC dc, const RECT& update) {
  std::vector<MenuItem> items = items_of(lv.menu);
  std::vector<RECT> rects = item_rects(lv);
  RECT band = item_band(lv);
  // Items scrolled under an arrow band are cut off at its edge.
  int saved = lv.scrolling ? SaveDC(dc) : 0;
  if (lv.scrolling) IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
  for (size_t i = 0; i < items.size() && i < rects.size(); ++i) {
    if (!needs_paint(lv, items[i], rects[i], update)) continue;
    draw_item(lv, dc, items[i], rects[i], int(i) == lv.selected);
    if (!IsWindow(lv.window)) return;
  }
  if (!lv.scrolling) return;
  RestoreDC(dc, saved);
  RECT client;
  GetClientRect(lv.window, &client);
  draw_arrow_band(lv, dc, RECT{client.left, client.top, client.right, band.top}, true, lv.scroll > 0);
  draw_arrow_band(lv, dc, RECT{client.left, band.bottom, client.right, client.bottom}, false,
                  lv.scroll < max_scroll(lv));
}

// ---- Scrolling a menu taller than the screen ---------------------------------------------------

void scroll_to(Level& lv, int scroll) {
  scroll = std::clamp(scroll, 0, max_scroll(lv));
  if (scroll == lv.scroll) return;
  lv.scroll = scroll;
  InvalidateRect(lv.window, nullptr, TRUE);
  UpdateWindow(lv.window);
}

// Brings an item chosen by key wholly between the arrow bands.
void scroll_into_view(Level& lv, int index) {
  if (!lv.scrolling || index < 0 || size_t(index) >= lv.heights.size()) return;
  RECT r = item_rects(lv)[size_t(index)], band = item_band(lv);
  if (r.top < band.top) scroll_to(lv, lv.scroll - (band.top - r.top));
  else if (r.bottom > band.bottom) scroll_to(lv, lv.scroll + (r.bottom - band.bottom));
}

// The pointer coming onto an arrow band scrolls a row at once and then a
// row per tick for as long as it stays there (`direction` 0: it is off).
void follow_arrow(Level& lv, int direction) {
  if (direction == lv.arrow) return;
  lv.arrow = direction;
  if (!direction) {
    KillTimer(lv.window, kScrollTimer);
    return;
  }
  scroll_to(lv, lv.scroll + direction * lv.tracker->item_height);
  SetTimer(lv.window, kScrollTimer, kScrollInterval, nullptr);
}

// ---- Selection, submenus and choices -----------------------------------------------------------

void invalidate_item(Level& lv, int index) {
  std::vector<RECT> rects = item_rects(lv);
  if (index < 0 || size_t(index) >= rects.size()) return;
  InvalidateRect(lv.window, &rects[size_t(index)], TRUE);
}

void close_after(Tracker& t, size_t keep);

void select(Level& lv, int index, bool by_mouse) {
  Tracker& t = *lv.tracker;
  if (lv.selected == index) return;
  close_after(t, size_t(lv.depth) + 1);
  int old = lv.selected;
  lv.selected = index;
  invalidate_item(lv, old);
  invalidate_item(lv, index);
  if (!by_mouse) scroll_into_view(lv, index);
  UpdateWindow(lv.window);
  if (!t.notify() || !IsWindow(t.owner)) return;
  std::vector<MenuItem> items = items_of(lv.menu);
  if (index < 0 || size_t(index) >= items.size()) return;
  const MenuItem& it = items[size_t(index)];
  UINT f = item_flags(it) | MF_HILITE | (t.system ? MF_SYSMENU : 0) | (by_mouse ? MF_MOUSESELECT : 0);
  UINT id = it.submenu ? UINT(index) : it.id;
  SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(id, f), reinterpret_cast<LPARAM>(lv.menu));
}

void open_level(Tracker& t, HMENU menu, int x, int y, UINT align, const RECT* beside);

void open_submenu(Level& lv, int index) {
  Tracker& t = *lv.tracker;
  std::vector<MenuItem> items = items_of(lv.menu);
  if (index < 0 || size_t(index) >= items.size()) return;
  const MenuItem& it = items[size_t(index)];
  if (!it.submenu || it.disabled() || !menu_of(it.submenu)) return;
  if (t.levels.size() > size_t(lv.depth) + 1 && t.levels[size_t(lv.depth) + 1]->menu == it.submenu) return;
  close_after(t, size_t(lv.depth) + 1);
  std::vector<RECT> rects = item_rects(lv);
  RECT r = rects[size_t(index)];
  MapWindowPoints(lv.window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  RECT window;
  GetWindowRect(lv.window, &window);
  RECT beside{window.left, r.top, window.right, r.bottom};
  open_level(t, it.submenu, window.right - 3, r.top - 3, TPM_LEFTALIGN, &beside);
}

void choose(Level& lv, int index) {
  Tracker& t = *lv.tracker;
  std::vector<MenuItem> items = items_of(lv.menu);
  if (index < 0 || size_t(index) >= items.size()) return;
  const MenuItem& it = items[size_t(index)];
  if (it.submenu) {
    open_submenu(lv, index);
    return;
  }
  if (it.separator() || it.disabled()) return;
  t.chosen = true;
  t.chosen_id = it.id;
  t.done = true;
}

int next_selectable(const Level& lv, int from, int step) {
  std::vector<MenuItem> items = items_of(lv.menu);
  int n = int(items.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = ((i < 0 && step < 0) ? n : i) + step;
    i = (i % n + n) % n;
    if (!items[size_t(i)].separator()) return i;
  }
  return -1;
}

// The character after the '&' of an item's text, lower-cased, or 0.
int mnemonic_of(const MenuItem& it) {
  if (it.separator() || it.owner_drawn() || (it.type & MFT_BITMAP)) return 0;
  return platform::gui::mnemonic_of(it.text);
}

void on_char(Level& lv, WPARAM ch) {
  Tracker& t = *lv.tracker;
  if (ch < 0x20) return;
  std::vector<MenuItem> items = items_of(lv.menu);
  int key = std::tolower(int(ch & 0xFF));
  std::vector<int> matches;
  for (size_t i = 0; i < items.size(); ++i)
    if (mnemonic_of(items[i]) == key) matches.push_back(int(i));
  if (matches.size() == 1) {
    select(lv, matches[0], false);
    choose(lv, matches[0]);
    return;
  }
  if (matches.size() > 1) {
    auto next = std::upper_bound(matches.begin(), matches.end(), lv.selected);
    select(lv, next == matches.end() ? matches.front() : *next, false);
    return;
  }
  // No mnemonic: the owner may know the item (owner-drawn menus).
  if (!IsWindow(t.owner)) return;
  LRESULT r = SendMessageA(t.owner, WM_MENUCHAR, MAKEWPARAM(DWORD(ch), MF_POPUP | (t.system ? MF_SYSMENU : 0)),
                           reinterpret_cast<LPARAM>(lv.menu));
  int index = LOWORD(DWORD_PTR(r));
  switch (HIWORD(DWORD_PTR(r))) {
    case MNC_EXECUTE:
      select(lv, index, false);
      choose(lv, index);
      break;
    case MNC_SELECT:
      select(lv, index, false);
      break;
    case MNC_CLOSE:
      t.done = true;
      break;
    default:
      MessageBeep(0);
      break;
  }
}

void on_key(Level& lv, WPARAM vk) {
  Tracker& t = *lv.tracker;
  switch (vk) {
    case VK_DOWN: select(lv, next_selectable(lv, lv.selected, 1), false); break;
    case VK_UP: select(lv, next_selectable(lv, lv.selected < 0 ? 0 : lv.selected, -1), false); break;
    case VK_HOME: select(lv, next_selectable(lv, -1, 1), false); break;
    case VK_END: select(lv, next_selectable(lv, 0, -1), false); break;
    case VK_RIGHT:
    case VK_RETURN: {
      if (lv.selected < 0) break;
      std::vector<MenuItem> items = items_of(lv.menu);
      if (size_t(lv.selected) < items.size() && items[size_t(lv.selected)].submenu) {
        open_submenu(lv, lv.selected);
        if (t.levels.size() > size_t(lv.depth) + 1) {
          Level& sub = *t.levels[size_t(lv.depth) + 1];
          select(sub, next_selectable(sub, -1, 1), false);
        }
      } else if (vk == VK_RETURN) {
        choose(lv, lv.selected);
      }
      break;
    }
    case VK_LEFT:
      if (lv.depth > 0) close_after(t, size_t(lv.depth));
      break;
    case VK_ESCAPE:
      if (lv.depth > 0) close_after(t, size_t(lv.depth));
      else t.done = true;
      break;
    case VK_MENU:
    case VK_F10:
      t.done = true;
      break;
    default:
      break;
  }
}

// ---- The menu window -----------------------------------------------------------------------------

LRESULT CALLBACK menu_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    auto p = windows().create(hwnd);
    *p = static_cast<Level*>(cs->lpCreateParams);
  }
  Level* lv = level_of(hwnd);
  switch (msg) {
    case WM_NCDESTROY:
      windows().erase(hwnd);
      return DefWindowProcA(hwnd, msg, wp, lp);
    case MN_GETHMENU:
      return lv ? reinterpret_cast<LRESULT>(lv->menu) : 0;
    case MN_SIZEWINDOW: {
      if (!lv) return 0;
      SIZE s = measure(*lv);
      return MAKELRESULT(DWORD(s.cx), DWORD(s.cy));
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND: {
      if (!lv) return DefWindowProcA(hwnd, msg, wp, lp);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wp), &rc, background_brush(lv->menu));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc && lv) paint(*lv, dc, ps.rcPaint);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (lv) on_key(*lv, wp);
      return 0;
    case WM_TIMER:
      if (lv && wp == kScrollTimer) {
        POINT at;
        GetCursorPos(&at);
        if (lv->arrow && arrow_at(*lv, at) == lv->arrow)
          scroll_to(*lv, lv->scroll + lv->arrow * lv->tracker->item_height);
        else
          follow_arrow(*lv, 0);
      }
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
      if (lv) on_char(*lv, wp);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

const bool g_registered = register_control_class(kMenuClass, menu_window_proc, CS_SAVEBITS | CS_DBLCLKS);

// ---- Opening and closing levels ----------------------------------------------------------------

void open_level(Tracker& t, HMENU menu, int x, int y, UINT align, const RECT* beside) {
  if (t.notify() && IsWindow(t.owner)) {
    // Before the window exists: a hook learns the menu here and meets the
    // window at its WM_CREATE.
    int position = 0;
    if (!t.levels.empty()) {
      Level& parent = *t.levels.back();
      position = std::max(0, parent.selected);
    }
    SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                 MAKELPARAM(DWORD(position), t.system ? TRUE : FALSE));
  }
  if (!IsWindow(t.owner) || !menu_of(menu) || t.done) return;
  auto lv = std::make_unique<Level>();
  lv->tracker = &t;
  lv->depth = int(t.levels.size());
  lv->menu = menu;
  Level* raw = lv.get();
  t.levels.push_back(std::move(lv));
  raw->window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE,
                                kMenuClass, "", WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER, x, y, 0, 0, t.owner, nullptr,
                                nullptr, raw);
  if (!raw->window) {
    t.levels.pop_back();
    return;
  }
  {
    LayerLock lock;
    if (auto m = menu_of(menu)) m->window = raw->window;
  }
  LRESULT size = SendMessageA(raw->window, MN_SIZEWINDOW, 0, 0);
  int w = LOWORD(DWORD_PTR(size)), h = HIWORD(DWORD_PTR(size));
  if (align & TPM_RIGHTALIGN) x -= w;
  else if (align & TPM_CENTERALIGN) x -= w / 2;
  if (align & TPM_BOTTOMALIGN) y -= h;
  else if (align & TPM_VCENTERALIGN) y -= h / 2;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Taller than the screen: as high as the screen, scrolled by arrows.
  if (h > sh) {
    h = sh;
    raw->scrolling = true;
  }
  // Kept on the screen: a submenu that does not fit on the right opens on
  // the left of its parent; a menu that does not fit below opens upwards.
  if (x + w > sw) x = beside ? beside->left - w + 3 : sw - w;
  if (y + h > sh) y = beside ? sh - h : y - h;
  x = std::max(0, x);
  y = std::max(0, y);
  if (!IsWindow(raw->window)) return;
  SetWindowPos(raw->window, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  ShowWindow(raw->window, SW_SHOWNOACTIVATE);
  UpdateWindow(raw->window);
}

void close_level(Tracker& t) {
  std::unique_ptr<Level> lv = std::move(t.levels.back());
  t.levels.pop_back();
  HWND w = lv->window;
  if (IsWindow(w)) ShowWindow(w, SW_HIDE);
  if (t.notify() && IsWindow(t.owner))
    SendMessageA(t.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(lv->menu),
                 t.system ? MAKELPARAM(0, MF_SYSMENU) : 0);
  {
    LayerLock lock;
    if (auto m = menu_of(lv->menu))
      if (m->window == w) m->window = nullptr;
  }
  if (IsWindow(w)) DestroyWindow(w);
}

void close_after(Tracker& t, size_t keep) {
  while (t.levels.size() > keep) close_level(t);
}

int level_at(const Tracker& t, POINT screen) {
  for (int i = int(t.levels.size()) - 1; i >= 0; --i) {
    RECT r;
    if (GetWindowRect(t.levels[size_t(i)]->window, &r) && PtInRect(&r, screen)) return i;
  }
  return -1;
}

bool is_mouse(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCRBUTTONUP);
}

UINT client_mouse(UINT m) { return (m >= WM_NCMOUSEMOVE && m <= WM_NCRBUTTONUP) ? m - WM_NCMOUSEMOVE + WM_MOUSEMOVE : m; }

void on_mouse(Tracker& t, const MSG& msg) {
  UINT m = msg.message;
  POINT pt = msg.pt;
  int at = level_at(t, pt);
  switch (client_mouse(m)) {
    case WM_MOUSEWHEEL: {
      Level& lv = *t.levels[size_t(at < 0 ? int(t.levels.size()) - 1 : at)];
      int notches = int(SHORT(HIWORD(msg.wParam))) / 120;
      if (lv.scrolling) scroll_to(lv, lv.scroll - notches * kWheelRows * t.item_height);
      return;
    }
    case WM_MOUSEMOVE: {
      for (int i = 0; i < int(t.levels.size()); ++i)
        follow_arrow(*t.levels[size_t(i)], i == at ? arrow_at(*t.levels[size_t(i)], pt) : 0);
      if (at < 0) {
        // Off the menus: the deepest menu lets go of an item that opens nothing.
        Level& deepest = *t.levels.back();
        std::vector<MenuItem> items = items_of(deepest.menu);
        if (deepest.selected >= 0 && size_t(deepest.selected) < items.size() &&
            !items[size_t(deepest.selected)].submenu)
          select(deepest, -1, true);
        return;
      }
      Level& lv = *t.levels[size_t(at)];
      int index = item_at(lv, pt);
      if (index == lv.selected) return;
      select(lv, index, true);
      if (index >= 0) open_submenu(lv, index);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      // A press anywhere else closes the menus (the press is not passed on).
      if (at < 0) t.done = true;
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      if (at < 0) return;
      if (client_mouse(m) == WM_RBUTTONUP && !(t.flags & TPM_RIGHTBUTTON)) return;
      Level& lv = *t.levels[size_t(at)];
      int index = item_at(lv, pt);
      if (index >= 0) choose(lv, index);
      return;
    }
    default:
      return;
  }
}

bool is_menu_window(const Tracker& t, HWND hwnd) {
  for (const auto& lv : t.levels)
    if (lv->window == hwnd) return true;
  return false;
}

// Input of the thread while the menus show; everything else is dispatched.
bool take_message(Tracker& t, MSG& msg) {
  if (t.levels.empty()) return false;
  if (is_mouse(msg.message)) {
    on_mouse(t, msg);
    return true;
  }
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      TranslateMessage(&msg);
      SendMessageA(t.levels.back()->window, msg.message, msg.wParam, msg.lParam);
      return true;
    case WM_CHAR:
    case WM_SYSCHAR:
      SendMessageA(t.levels.back()->window, msg.message, msg.wParam, msg.lParam);
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return true;
    default:
      return false;
  }
}

bool still_open(const Tracker& t) {
  if (t.done || t.levels.empty() || !IsWindow(t.owner)) return false;
  for (const auto& lv : t.levels)
    if (!IsWindow(lv->window)) return false;
  // Someone else took the mouse (a box, another window): the menu closes.
  HWND capture = GetCapture();
  return capture && is_menu_window(t, capture);
}

}  // namespace

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
  if (!menu_of(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return FALSE;
  }
  if (g_tracker && !(flags & TPM_RECURSE)) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  Tracker t;
  t.owner = owner;
  t.flags = flags;
  t.system = is_system_menu(menu);
  t.outer = g_tracker;
  g_tracker = &t;
  make_fonts(t);
  if (t.notify()) {
    SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    if (IsWindow(owner)) SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  }
  open_level(t, menu, x, y, flags, nullptr);
  if (!t.levels.empty() && IsWindow(t.levels.front()->window)) {
    SetCapture(t.levels.front()->window);
    // Also clicks and keys outside the program reach the menu (a menu of
    // the tray icon while every window of ours hides).
    presenter().grab_input(t.levels.front()->window);
  }
  platform::run_message_loop([&] { return !still_open(t); }, [&](MSG& m) { return take_message(t, m); });
  if (!t.levels.empty() && GetCapture() == t.levels.front()->window) ReleaseCapture();
  close_after(t, 0);
  // An outer menu (TPM_RECURSE) takes the input back.
  presenter().grab_input(t.outer && !t.outer->levels.empty() ? t.outer->levels.front()->window : nullptr);
  if (t.notify() && IsWindow(owner)) {
    SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (IsWindow(owner)) SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
  }
  DeleteObject(t.font);
  DeleteObject(t.bold_font);
  g_tracker = t.outer;
  if (flags & TPM_RETURNCMD) return t.chosen ? BOOL(t.chosen_id) : 0;
  if (t.chosen && IsWindow(owner)) {
    if (t.system) {
      POINT pt;
      GetCursorPos(&pt);
      PostMessageA(owner, WM_SYSCOMMAND, t.chosen_id, MAKELPARAM(DWORD(pt.x), DWORD(pt.y)));
    } else {
      PostMessageA(owner, WM_COMMAND, MAKEWPARAM(t.chosen_id, 0), 0);
    }
  }
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() {
  Tracker* t = g_tracker;
  if (!t) return FALSE;
  t->done = true;
  if (!t->levels.empty()) PostMessageA(t->levels.front()->window, WM_NULL, 0, 0);
  return TRUE;
}

BOOL GetMenuItemRect(HWND, HMENU menu, UINT position, LPRECT out) {
  if (!out) return FALSE;
  for (Tracker* t = g_tracker; t; t = t->outer)
    for (const auto& lv : t->levels) {
      if (lv->menu != menu) continue;
      std::vector<RECT> rects = item_rects(*lv);
      if (position >= rects.size()) return FALSE;
      *out = rects[position];
      MapWindowPoints(lv->window, nullptr, reinterpret_cast<POINT*>(out), 2);
      return TRUE;
    }
  return FALSE;
}
