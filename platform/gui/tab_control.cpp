// The tab control. See tab_control.h.
#include "platform/gui/tab_control.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/control_support.h"
#include "platform/gui/image_list.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

// The row of tabs starts this far in from the left and top, so that the
// selected tab, drawn 2 pixels larger on each side, stays inside the control.
constexpr int kRowInset = 2;
// Between the frame of the display area and the area itself.
constexpr int kBodyInset = 4;

// An image of -1 means no icon. The state bits change only through a dwStateMask.
struct TabItem {
  std::string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

struct TabState {
  std::vector<TabItem> items;
  // An index into items, or -1. The insert and delete handlers keep it on the same item.
  int selected = -1;
  bool focused = false;
  HFONT font = nullptr;
  // Borrowed: TCM_SETIMAGELIST hands the previous list back to its caller.
  HIMAGELIST images = nullptr;
  SIZE padding{6, 3};
  SIZE fixed_size{0, 0};  // TCM_SETITEMSIZE; 0 = from the content
  // A floor on every tab's width, fixed widths included; kept non-negative by TCM_SETMINTABWIDTH.
  int min_width = 0;
};

ControlStates<TabState>& states() {
  static auto* s = new ControlStates<TabState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }

// Without an image list the size is 0 x 0, so icons add nothing to widths or heights.
SIZE icon_size(const TabState& s) {
  int cx = 0, cy = 0;
  if (s.images) ImageList_GetIconSize(s.images, &cx, &cy);
  return SIZE{cx, cy};
}

bool shows_icon(const TabState& s, const TabItem& it) { return s.images && it.image >= 0; }

// Where the tabs are: one rectangle per item, in client coordinates, and
// the height of the row.
struct Layout {
  std::vector<RECT> items;
  int row_height = 0;
  // The y where the display area's frame begins.
  int row_bottom() const { return kRowInset + row_height; }
};

// Measured afresh on each call with the control's font. All tabs sit in one row, left to right,
// each starting where the last one ends.
Layout layout(HWND hwnd, const TabState& s) {
  Layout out;
  HDC hdc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(hdc, control_font(s.font));
  TEXTMETRICA tm{};
  GetTextMetricsA(hdc, &tm);
  SIZE icon = icon_size(s);
  // With no fixed height, the row is the taller of text and icon plus padding and 1. A 13-pixel
  // font with no images gives 13 + 6 + 1 = 20, so row_bottom is 22.
  out.row_height = s.fixed_size.cy > 0 ? s.fixed_size.cy : std::max<int>(tm.tmHeight, icon.cy) + 2 * s.padding.cy + 1;
  int x = kRowInset;
  for (const TabItem& it : s.items) {
    int w;
    // TCS_FIXEDWIDTH applies only once TCM_SETITEMSIZE has set a width. Otherwise a 40-pixel text
    // with a 16-pixel icon is 40 + 12 + 16 + 3 = 71 wide.
    if ((style_of(hwnd) & TCS_FIXEDWIDTH) && s.fixed_size.cx > 0) {
      w = s.fixed_size.cx;
    } else {
      SIZE text{};
      GetTextExtentPoint32A(hdc, it.text.c_str(), int(it.text.size()), &text);
      w = text.cx + 2 * s.padding.cx + (shows_icon(s, it) ? icon.cx + s.padding.cx / 2 : 0);
    }
    w = std::max(w, s.min_width);
    out.items.push_back(RECT{x, kRowInset, x + w, kRowInset + out.row_height});
    x += w;
  }
  // The old font goes back into the DC before the DC is released.
  SelectObject(hdc, old);
  ReleaseDC(hwnd, hdc);
  return out;
}

// The tab a selected tab covers: 2 pixels more on each side and down over
// the frame's top line.
RECT selected_rect(RECT r) {
  // Enlarges only, so callers must pass a tab's unselected rectangle.
  InflateRect(&r, 2, 2);
  return r;
}

RECT icon_rect(const TabState& s, const RECT& item) {
  SIZE icon = icon_size(s);
  // Centred vertically. A tab from 2 to 22 with a 16-pixel icon puts the icon's top at (24 - 16) /
  // 2 = 4.
  int top = (item.top + item.bottom - icon.cy) / 2;
  return RECT{item.left + s.padding.cx, top, item.left + s.padding.cx + icon.cx, top + icon.cy};
}

// Uses the unselected rectangles, so the 2-pixel margin of the enlarged selected tab does not hit.
int hit_test(HWND hwnd, const TabState& s, POINT pt, UINT* flags) {
  Layout l = layout(hwnd, s);
  for (int i = 0; i < int(l.items.size()); ++i) {
    const RECT& r = l.items[size_t(i)];
    if (!PtInRect(&r, pt)) continue;
    RECT icon = icon_rect(s, r);
    bool on_icon = shows_icon(s, s.items[size_t(i)]) && PtInRect(&icon, pt);
    if (flags) *flags = on_icon ? TCHT_ONITEMICON : TCHT_ONITEMLABEL;
    return i;
  }
  if (flags) *flags = TCHT_NOWHERE;
  return -1;
}

// The display area of a control whose window is `rc`, or (larger) the window
// that has `rc` as its display area.
void adjust_rect(HWND hwnd, const TabState& s, bool larger, RECT* rc) {
  // Shrinks by default. With row_bottom 22, a window of {0,0,200,150} gives a display area of
  // {4,26,196,146}; larger reverses each offset.
  int top = layout(hwnd, s).row_bottom();
  int sign = larger ? -1 : 1;
  rc->left += sign * kBodyInset;
  rc->right -= sign * kBodyInset;
  rc->top += sign * (top + kBodyInset);
  rc->bottom -= sign * kBodyInset;
}

void invalidate_tab(HWND hwnd, const TabState& s, int index) {
  if (index < 0 || index >= int(s.items.size())) return;
  Layout l = layout(hwnd, s);
  RECT r = selected_rect(l.items[size_t(index)]);
  // One more row below the enlarged rectangle is included, so both the selected and the unselected
  // look of the tab repaint fully. An index of -1 or out of range is skipped.
  r.bottom += 1;
  InvalidateRect(hwnd, &r, TRUE);
}

// Repaints the old and new tabs but sends no notifications; TCM_SETCURSEL uses this directly.
void set_selection(HWND hwnd, TabState& s, int index) {
  if (index == s.selected) return;
  invalidate_tab(hwnd, s, s.selected);
  s.selected = index;
  invalidate_tab(hwnd, s, s.selected);
}

// A selection the user makes: the parent may refuse it.
bool select_by_user(HWND hwnd, TabState& s, int index) {
  if (index < 0 || index >= int(s.items.size()) || index == s.selected) return false;
  NMHDR changing{};
  // A nonzero return from the parent vetoes the change.
  if (send_notify(hwnd, TCN_SELCHANGING, &changing)) return false;
  // The notification handler can destroy the control or delete items, so both are checked again
  // before the index is used.
  if (!states().get(hwnd) || index >= int(s.items.size())) return false;
  set_selection(hwnd, s, index);
  NMHDR changed{};
  send_notify(hwnd, TCN_SELCHANGE, &changed);
  return true;
}

// A tab: flat; the selected one stands on the page with a thin border, an
// accent line along its top and the page's colour, open to the page below.
void paint_tab(HDC hdc, const TabState& s, const TabItem& it, RECT r, bool selected, bool enabled) {
  // The selected tab is filled with the page colour and given side borders but no bottom line, so
  // it joins the display area below it.
  const VisualStyle& vs = visual_style();
  if (selected) {
    r = selected_rect(r);
    fill_solid_rect(hdc, r, vs.surface);
    fill_solid_rect(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, vs.border);
    fill_solid_rect(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, vs.border);
    // The accent strip is 2 pixels tall and greys out when the control is disabled.
    fill_solid_rect(hdc, RECT{r.left, r.top, r.right, r.top + 2}, enabled ? vs.accent : vs.disabled_border);
  }
  SetTextColor(hdc, !enabled ? vs.disabled_text : selected ? vs.text : vs.text_soft);
  RECT content{r.left + s.padding.cx, r.top, r.right - s.padding.cx, r.bottom};
  if (shows_icon(s, it)) {
    RECT icon = icon_rect(s, r);
    ImageList_DrawEx(s.images, it.image, hdc, icon.left, icon.top, icon.right - icon.left,
                     icon.bottom - icon.top, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    // The text starts half a padding after the icon, matching the width that layout gave the icon.
    content.left = icon.right + s.padding.cx / 2;
  }
  DrawTextA(hdc, it.text.c_str(), int(it.text.size()), &content,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  // The outline is inset 3 pixels, and 1 more at the top, to clear the accent strip.
  if (selected && s.focused) {
    RECT f = r;
    InflateRect(&f, -3, -3);
    f.top += 1;
    draw_focus_outline(hdc, f);
  }
}

void paint(HWND hwnd, HDC hdc, const TabState& s) {
  const VisualStyle& vs = visual_style();
  RECT client;
  GetClientRect(hwnd, &client);
  Layout l = layout(hwnd, s);
  RECT strip{client.left, client.top, client.right, l.row_bottom()};
  // The strip behind the tabs takes the parent's dialog brush, falling back to COLOR_BTNFACE when
  // the parent gives none.
  HBRUSH background = parent_control_brush(hwnd, WM_CTLCOLORDLG, hdc);
  FillRect(hdc, &strip, background ? background : GetSysColorBrush(COLOR_BTNFACE));
  RECT body{client.left, l.row_bottom(), client.right, client.bottom};
  fill_solid_rect(hdc, body, vs.surface);
  frame_rect(hdc, body, vs.border, vs.border_width);
  HGDIOBJ old_font = SelectObject(hdc, control_font(s.font));
  // Text is drawn transparently so each tab's fill shows behind its label.
  SetBkMode(hdc, TRANSPARENT);
  bool enabled = IsWindowEnabled(hwnd);
  for (int i = 0; i < int(s.items.size()); ++i)
    if (i != s.selected) paint_tab(hdc, s, s.items[size_t(i)], l.items[size_t(i)], false, enabled);
  // The selected tab last, over its neighbours and the frame.
  if (s.selected >= 0 && s.selected < int(s.items.size()))
    paint_tab(hdc, s, s.items[size_t(s.selected)], l.items[size_t(s.selected)], true, enabled);
  SelectObject(hdc, old_font);
}

void apply(TabItem& it, const TCITEMA& tc) {
  if ((tc.mask & TCIF_TEXT) && tc.pszText) it.text = tc.pszText;
  if (tc.mask & TCIF_IMAGE) it.image = tc.iImage;
  if (tc.mask & TCIF_PARAM) it.param = tc.lParam;
  // Bits outside dwStateMask are kept. A state of 0101 with mask 0011 and new bits 0010 becomes
  // 0110.
  if (tc.mask & TCIF_STATE) it.state = (it.state & ~tc.dwStateMask) | (tc.dwState & tc.dwStateMask);
}

// GetKeyState is negative while a key is held down.
bool ctrl_tab(const MSG* m) {
  return m && m->message == WM_KEYDOWN && m->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0;
}

void key_down(HWND hwnd, TabState& s, WPARAM vk) {
  NMTCKEYDOWN nm{};
  nm.wVKey = WORD(vk);
  // The parent hears about the key first and may destroy the control, which the next line checks.
  send_notify(hwnd, TCN_KEYDOWN, &nm.hdr);
  if (!states().get(hwnd)) return;
  int n = int(s.items.size());
  if (n == 0) return;
  int target = s.selected;
  switch (vk) {
    // Arrows stop at the ends and do not wrap. With nothing selected (-1), either direction picks
    // tab 0.
    case VK_LEFT: case VK_UP: target = std::max(0, s.selected - 1); break;
    case VK_RIGHT: case VK_DOWN: target = std::min(n - 1, s.selected + 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    case VK_TAB:
      if (GetKeyState(VK_CONTROL) >= 0) return;
      // Ctrl+Tab wraps around; Shift adds n - 1, which is one step back. With 3 tabs and tab 0
      // selected, that gives (0 + 2) % 3 = 2.
      target = (s.selected + (GetKeyState(VK_SHIFT) < 0 ? n - 1 : 1)) % n;
      break;
    default: return;
  }
  select_by_user(hwnd, s, target);
}

// sp is held by the caller, so s stays valid even if a notification destroys the window.
LRESULT tab_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const std::shared_ptr<TabState>& sp) {
  TabState& s = *sp;
  switch (msg) {
    case WM_ERASEBKGND:
      // paint covers the whole client area, so erasing is skipped.
      return 1;
    case WM_SETFONT:
    case WM_GETFONT:
      return font_message(s.font, hwnd, msg, wp, lp);
    case WM_GETDLGCODE:
      // The whole message is claimed only for Ctrl+Tab, so a plain Tab still moves focus within
      // the dialog.
      return DLGC_WANTARROWS | DLGC_WANTCHARS |
             (ctrl_tab(reinterpret_cast<const MSG*>(lp)) ? DLGC_WANTMESSAGE : 0);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Only the selected tab shows focus, so only it is repainted.
      s.focused = msg == WM_SETFOCUS;
      invalidate_tab(hwnd, s, s.selected);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int index = hit_test(hwnd, s, pt, nullptr);
      if (index < 0) return 0;
      // SetFocus can run other handlers, so the state is checked again before selecting.
      if ((style_of(hwnd) & TCS_FOCUSONBUTTONDOWN) && !(style_of(hwnd) & TCS_FOCUSNEVER)) SetFocus(hwnd);
      if (states().get(hwnd)) select_by_user(hwnd, s, index);
      return 0;
    }
    case WM_KEYDOWN:
      key_down(hwnd, s, wp);
      return 0;
    case TCM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s.images);
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETITEMCOUNT:
      return LRESULT(s.items.size());
    case TCM_INSERTITEMA: {
      auto* tc = reinterpret_cast<const TCITEMA*>(lp);
      // A negative index is rejected; an index past the end appends.
      if (!tc || int(wp) < 0) return -1;
      int index = std::min(int(wp), int(s.items.size()));
      TabItem it;
      apply(it, *tc);
      s.items.insert(s.items.begin() + index, it);
      // The first tab is selected; later ones keep the selection on its item.
      if (s.selected < 0) s.selected = 0;
      else if (index <= s.selected) ++s.selected;
      InvalidateRect(hwnd, nullptr, TRUE);
      return index;
    }
    case TCM_DELETEITEM: {
      int index = int(wp);
      if (index < 0 || index >= int(s.items.size())) return FALSE;
      s.items.erase(s.items.begin() + index);
      // Deleting the selected tab leaves none selected; deleting one before it moves the index
      // back by one.
      if (index == s.selected) s.selected = -1;
      else if (index < s.selected) --s.selected;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      s.items.clear();
      s.selected = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMA: {
      auto* tc = reinterpret_cast<TCITEMA*>(lp);
      int index = int(wp);
      if (!tc || index < 0 || index >= int(s.items.size())) return FALSE;
      const TabItem& it = s.items[size_t(index)];
      if (tc->mask & TCIF_TEXT) copy_text_out(it.text, tc->pszText, tc->cchTextMax);
      if (tc->mask & TCIF_IMAGE) tc->iImage = it.image;
      if (tc->mask & TCIF_PARAM) tc->lParam = it.param;
      // Only the bits named in dwStateMask are reported.
      if (tc->mask & TCIF_STATE) tc->dwState = it.state & tc->dwStateMask;
      return TRUE;
    }
    case TCM_SETITEMA: {
      auto* tc = reinterpret_cast<const TCITEMA*>(lp);
      int index = int(wp);
      if (!tc || index < 0 || index >= int(s.items.size())) return FALSE;
      apply(s.items[size_t(index)], *tc);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      int index = int(wp);
      if (!r || index < 0 || index >= int(s.items.size())) return FALSE;
      *r = layout(hwnd, s).items[size_t(index)];
      return TRUE;
    }
    case TCM_GETCURSEL:
      return s.selected;
    // Sends no notifications. Returns the previous index, or -1 with the selection unchanged when
    // the index is out of range.
    case TCM_SETCURSEL: {
      int old = s.selected;
      int index = int(wp);
      if (index < 0 || index >= int(s.items.size())) return -1;
      set_selection(hwnd, s, index);
      return old;
    }
    case TCM_GETCURFOCUS:
      return s.selected;
    // Goes through the user path, so the parent is notified and may veto.
    case TCM_SETCURFOCUS:
      select_by_user(hwnd, s, int(wp));
      return 0;
    case TCM_HITTEST: {
      auto* ht = reinterpret_cast<TCHITTESTINFO*>(lp);
      if (!ht) return -1;
      return hit_test(hwnd, s, ht->pt, &ht->flags);
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (r) adjust_rect(hwnd, s, wp != 0, r);
      return 0;
    }
    case TCM_SETITEMSIZE: {
      // Width is in the low word and height in the high word, both for the value returned and for
      // the value read from lp.
      LRESULT old = MAKELRESULT(DWORD(s.fixed_size.cx), DWORD(s.fixed_size.cy));
      s.fixed_size = SIZE{LOWORD(DWORD_PTR(lp)), HIWORD(DWORD_PTR(lp))};
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_SETPADDING:
      // Uses the same packing as TCM_SETITEMSIZE; the old padding is not returned.
      s.padding = SIZE{LOWORD(DWORD_PTR(lp)), HIWORD(DWORD_PTR(lp))};
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TCM_GETROWCOUNT:
      // There is always a single row.
      return s.items.empty() ? 0 : 1;
    case TCM_SETMINTABWIDTH: {
      int old = s.min_width;
      // A negative width is stored as 0.
      s.min_width = std::max(0, int(lp));
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// Paint requests and all other messages reach the lambdas with the window's shared state.
LRESULT CALLBACK tab_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp, [&](HDC hdc, const std::shared_ptr<TabState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<TabState>& state) { return tab_message(hwnd, msg, wp, lp, state); });
}

// Registers the class during static initialisation, with CS_DBLCLKS.
const bool g_registered = register_control_class(WC_TABCONTROLA, tab_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui
