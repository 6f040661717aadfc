// The header control. See header_control.h.
#include "platform/gui/header_control.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/control_support.h"
#include "platform/gui/image_list.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

// Pixels on each side of a divider where a press starts a width drag.
constexpr int kDividerGrip = 4;

// One column. apply keeps width at zero or above, and image -1 means none.
struct HeaderItem {
  int width = 0;
  std::string text;
  int format = HDF_LEFT | HDF_STRING;
  LPARAM param = 0;
  int image = -1;
  HBITMAP bitmap = nullptr;
};

// tracking and pressed are the two drag modes, with -1 meaning none. The start x and width let
// each mouse move compute the width from the press point instead of adding up steps.
struct HeaderState {
  std::vector<HeaderItem> items;
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
  int tracking = -1;      // item whose divider is being dragged
  int track_start_x = 0;
  int track_start_width = 0;
  int pressed = -1;       // item pressed like a button
  bool pressed_inside = false;
};

// Created once on first use and never deleted; maps each header window to its state.
ControlStates<HeaderState>& states() {
  static auto* s = new ControlStates<HeaderState>();
  return *s;
}

// The sum of the widths before index; an index past the end gives the total width. With widths
// 100, 50, 80, item_left(2) is 150.
int item_left(const HeaderState& s, int index) {
  int x = 0;
  for (int i = 0; i < index && i < int(s.items.size()); ++i) x += s.items[size_t(i)].width;
  return x;
}

// The column spans the full client height. index must name an item.
RECT item_rect(HWND hwnd, const HeaderState& s, int index) {
  RECT client;
  GetClientRect(hwnd, &client);
  int left = item_left(s, index);
  return RECT{left, 0, left + s.items[size_t(index)].width, client.bottom};
}

// Hit test in client coordinates: the item and the HHT_* flags.
int hit_test(HWND hwnd, const HeaderState& s, POINT pt, UINT* flags) {
  RECT client;
  GetClientRect(hwnd, &client);
  UINT f = 0;
  // A point outside the client area gets only position flags and item -1.
  if (pt.y < client.top) f |= HHT_ABOVE;
  if (pt.y >= client.bottom) f |= HHT_BELOW;
  if (pt.x < client.left) f |= HHT_TOLEFT;
  if (pt.x >= client.right) f |= HHT_TORIGHT;
  if (f) {
    *flags = f;
    return -1;
  }
  // Dividers first, from the right, so that a zero-width column stays reachable.
  int x = item_left(s, int(s.items.size()));
  for (int i = int(s.items.size()) - 1; i >= 0; --i) {
    if (pt.x >= x - kDividerGrip && pt.x < x + kDividerGrip) {
      *flags = HHT_ONDIVIDER;
      return i;
    }
    x -= s.items[size_t(i)].width;
  }
  // Away from dividers, the column under x. Past the last column the result is HHT_NOWHERE.
  for (int i = 0; i < int(s.items.size()); ++i) {
    RECT r = item_rect(hwnd, s, i);
    if (pt.x >= r.left && pt.x < r.right) {
      *flags = HHT_ONHEADER;
      return i;
    }
  }
  *flags = HHT_NOWHERE;
  return -1;
}

// Sends an NMHEADERA to the parent and returns its answer, which the callers read as a veto.
LRESULT notify(HWND hwnd, UINT code, int item, HDITEMA* pitem, int button = 0) {
  NMHEADERA nm{};
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = pitem;
  return send_notify(hwnd, code, &nm.hdr);
}

// Copies only the fields whose mask bit is set. A negative width becomes 0, and HDI_TEXT with null
// pszText keeps the old text.
void apply(HeaderItem& it, const HDITEMA& hd) {
  if (hd.mask & HDI_WIDTH) it.width = std::max(0, hd.cxy);
  if ((hd.mask & HDI_TEXT) && hd.pszText) it.text = hd.pszText;
  if (hd.mask & HDI_FORMAT) it.format = hd.fmt;
  if (hd.mask & HDI_LPARAM) it.param = hd.lParam;
  if (hd.mask & HDI_IMAGE) it.image = hd.iImage;
  if (hd.mask & HDI_BITMAP) it.bitmap = hd.hbm;
}

// Changes an item the way the user or HDM_SETITEM does: the parent may
// refuse it (HDN_ITEMCHANGING) and hears about it afterwards.
bool change_item(HWND hwnd, HeaderState& s, int index, HDITEMA hd) {
  if (index < 0 || index >= int(s.items.size())) return false;
  // A nonzero answer refuses the change.
  if (notify(hwnd, HDN_ITEMCHANGINGA, index, &hd)) return false;
  // The parent's handler may destroy the window or delete items, so the state and index are
  // checked again before s is used.
  auto again = states().get(hwnd);
  if (!again || index >= int(s.items.size())) return false;
  apply(s.items[size_t(index)], hd);
  InvalidateRect(hwnd, nullptr, TRUE);
  notify(hwnd, HDN_ITEMCHANGEDA, index, &hd);
  return true;
}

// A flat header: the field's colour, column titles in the soft text colour,
// a thin divider after each column and a line under them all; a pressed
// column is tinted.
void paint(HWND hwnd, HDC hdc, const HeaderState& s) {
  const VisualStyle& vs = visual_style();
  RECT client;
  GetClientRect(hwnd, &client);
  fill_solid_rect(hdc, client, vs.field);
  HGDIOBJ old_font = SelectObject(hdc, control_font(s.font));
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, IsWindowEnabled(hwnd) ? vs.text_soft : vs.disabled_text);
  int icon_w = 0, icon_h = 0;
  if (s.images) ImageList_GetIconSize(s.images, &icon_w, &icon_h);
  for (int i = 0; i < int(s.items.size()); ++i) {
    const HeaderItem& it = s.items[size_t(i)];
    RECT r = item_rect(hwnd, s, i);
    // Zero-width columns draw nothing, not even a divider.
    if (r.right <= r.left) continue;
    bool down = s.pressed == i && s.pressed_inside;
    if (down) fill_solid_rect(hdc, r, vs.button_pressed);
    // The divider is inset 4 pixels at top and bottom, so a header 8 pixels high or less shows
    // none.
    RECT divider{r.right - 1, r.top + 4, r.right, r.bottom - 4};
    if (divider.bottom > divider.top) fill_solid_rect(hdc, divider, vs.line);
    RECT content{r.left + 6, r.top, r.right - 6, r.bottom};
    // An image is drawn only when the format asks for one and a list is set; the text then starts
    // past it.
    if ((it.format & HDF_IMAGE) && s.images && it.image >= 0) {
      ImageList_DrawEx(s.images, it.image, hdc, content.left, (r.bottom - icon_h) / 2, icon_w, icon_h, CLR_NONE,
                       CLR_NONE, ILD_TRANSPARENT);
      content.left += icon_w + 6;
    }
    UINT align = (it.format & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                 : (it.format & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                               : DT_LEFT;
    DrawTextA(hdc, it.text.c_str(), int(it.text.size()), &content,
              align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  RECT under{client.left, client.bottom - 1, client.right, client.bottom};
  fill_solid_rect(hdc, under, vs.border);
  SelectObject(hdc, old_font);
}

// Where the pointer was for the message being handled, in client coordinates. WM_SETCURSOR's lp
// holds a hit code, not a position.
POINT cursor_in(HWND hwnd) {
  DWORD pos = GetMessagePos();
  POINT pt{GET_X_LPARAM(LPARAM(pos)), GET_Y_LPARAM(LPARAM(pos))};
  ScreenToClient(hwnd, &pt);
  return pt;
}

// tracking is cleared before notifying, so a WM_CAPTURECHANGED during or after the notification
// finds no drag to end twice. The width sent is 0 if the item has gone.
void end_tracking(HWND hwnd, HeaderState& s) {
  if (s.tracking < 0) return;
  int item = s.tracking;
  s.tracking = -1;
  HDITEMA hd{};
  hd.mask = HDI_WIDTH;
  hd.cxy = item < int(s.items.size()) ? s.items[size_t(item)].width : 0;
  notify(hwnd, HDN_ENDTRACKA, item, &hd);
}

LRESULT header_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                       const std::shared_ptr<HeaderState>& sp) {
  HeaderState& s = *sp;
  switch (msg) {
    case WM_ERASEBKGND:
      // Nothing to erase: paint fills the whole client area.
      return 1;
    case WM_SETFONT:
    case WM_GETFONT:
      return font_message(s.font, hwnd, msg, wp, lp);
    case HDM_GETITEMCOUNT:
      return LRESULT(s.items.size());
    case HDM_INSERTITEMA: {
      auto* hd = reinterpret_cast<HDITEMA*>(lp);
      if (!hd) return -1;
      // An out-of-range wp is clamped, so 99 with 3 items inserts at 3. The index actually used is
      // returned.
      int index = std::clamp(int(wp), 0, int(s.items.size()));
      HeaderItem it;
      // The new item starts from HeaderItem's defaults, and the mask picks what to override.
      apply(it, *hd);
      s.items.insert(s.items.begin() + index, it);
      InvalidateRect(hwnd, nullptr, TRUE);
      return index;
    }
    case HDM_DELETEITEM: {
      int index = int(wp);
      if (index < 0 || index >= int(s.items.size())) return FALSE;
      s.items.erase(s.items.begin() + index);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMA: {
      auto* hd = reinterpret_cast<HDITEMA*>(lp);
      int index = int(wp);
      if (!hd || index < 0 || index >= int(s.items.size())) return FALSE;
      const HeaderItem& it = s.items[size_t(index)];
      if (hd->mask & HDI_WIDTH) hd->cxy = it.width;
      if (hd->mask & HDI_TEXT) copy_text_out(it.text, hd->pszText, hd->cchTextMax);
      if (hd->mask & HDI_FORMAT) hd->fmt = it.format;
      if (hd->mask & HDI_LPARAM) hd->lParam = it.param;
      if (hd->mask & HDI_IMAGE) hd->iImage = it.image;
      if (hd->mask & HDI_BITMAP) hd->hbm = it.bitmap;
      // Columns are never reordered, so order equals index, as in HDM_ORDERTOINDEX.
      if (hd->mask & HDI_ORDER) hd->iOrder = index;
      return TRUE;
    }
    case HDM_SETITEMA: {
      auto* hd = reinterpret_cast<HDITEMA*>(lp);
      if (!hd) return FALSE;
      // Goes through change_item, so the parent can refuse it and hears of it afterwards.
      return change_item(hwnd, s, int(wp), *hd) ? TRUE : FALSE;
    }
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      // The height is the text height plus 6 (text 13 gives 19), or 0 with HDS_HIDDEN. The header
      // sits at the top of prc, and prc shrinks by that height.
      int height = (GetWindowLongA(hwnd, GWL_STYLE) & HDS_HIDDEN) ? 0 : control_text_height(hwnd, s.font) + 6;
      RECT* r = layout->prc;
      *layout->pwpos = WINDOWPOS{hwnd, nullptr, r->left, r->top, r->right - r->left, height, 0};
      r->top += height;
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* ht = reinterpret_cast<HDHITTESTINFO*>(lp);
      if (!ht) return -1;
      ht->iItem = hit_test(hwnd, s, ht->pt, &ht->flags);
      return ht->iItem;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      int index = int(wp);
      if (!r || index < 0 || index >= int(s.items.size())) return FALSE;
      *r = item_rect(hwnd, s, index);
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = s.images;
      s.images = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      // The previous list goes back to the caller; nothing here destroys it.
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(s.images);
    case HDM_ORDERTOINDEX:
      return LRESULT(wp);
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      UINT flags = 0;
      int item = hit_test(hwnd, s, pt, &flags);
      if (flags & HHT_ONDIVIDER) {
        HDITEMA hd{};
        hd.mask = HDI_WIDTH;
        hd.cxy = s.items[size_t(item)].width;
        // A non-zero answer keeps the width as it is.
        if (notify(hwnd, HDN_BEGINTRACKA, item, &hd) || !states().get(hwnd)) return 0;
        if (item >= int(s.items.size())) return 0;
        s.tracking = item;
        s.track_start_x = pt.x;
        s.track_start_width = s.items[size_t(item)].width;
        // Capture keeps moves outside the window coming during the drag.
        SetCapture(hwnd);
      } else if ((flags & HHT_ONHEADER) && (GetWindowLongA(hwnd, GWL_STYLE) & HDS_BUTTONS)) {
        s.pressed = item;
        s.pressed_inside = true;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (s.tracking >= 0 && s.tracking < int(s.items.size())) {
        HDITEMA hd{};
        hd.mask = HDI_WIDTH;
        // Start width plus the distance moved, floored at 0. Start 100 and press at 200: the
        // pointer at 170 gives 70, and at 50 gives 0.
        hd.cxy = std::max(0, s.track_start_width + pt.x - s.track_start_x);
        // A nonzero answer stops the drag: HDN_ENDTRACK is sent and capture released.
        if (notify(hwnd, HDN_TRACKA, s.tracking, &hd)) {
          auto again = states().get(hwnd);
          if (again) end_tracking(hwnd, s);
          if (GetCapture() == hwnd) ReleaseCapture();
          return 0;
        }
        // Checked again because the notification may have ended the drag through a capture change.
        if (s.tracking >= 0) change_item(hwnd, s, s.tracking, hd);
      } else if (s.pressed >= 0 && s.pressed < int(s.items.size())) {
        RECT r = item_rect(hwnd, s, s.pressed);
        // The pressed look follows the pointer in and out of the column, repainting only when that
        // changes.
        bool inside = PtInRect(&r, pt);
        if (inside != s.pressed_inside) {
          s.pressed_inside = inside;
          InvalidateRect(hwnd, nullptr, FALSE);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (s.tracking >= 0) {
        end_tracking(hwnd, s);
        if (GetCapture() == hwnd) ReleaseCapture();
      } else if (s.pressed >= 0) {
        int item = s.pressed;
        bool inside = s.pressed_inside;
        // pressed is cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes does
        // nothing. The click is reported only when released inside.
        s.pressed = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        if (inside) notify(hwnd, HDN_ITEMCLICKA, item, nullptr);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      UINT flags = 0;
      int item = hit_test(hwnd, s, pt, &flags);
      // Double-clicks arrive because the class is registered with CS_DBLCLKS.
      if (flags & HHT_ONDIVIDER) notify(hwnd, HDN_DIVIDERDBLCLICKA, item, nullptr);
      else if (flags & HHT_ONHEADER) notify(hwnd, HDN_ITEMDBLCLICKA, item, nullptr);
      return 0;
    }
    case WM_RBUTTONUP: {
      NMHDR nm{};
      send_notify(hwnd, NM_RCLICK, &nm);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Capture taken away elsewhere ends a drag with HDN_ENDTRACK and drops a press without a
      // click.
      if (s.tracking >= 0) end_tracking(hwnd, s);
      if (s.pressed >= 0) {
        s.pressed = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_SETCURSOR: {
      // The resize cursor shows only over a divider inside the client area; everything else goes
      // to DefWindowProcA.
      if (LOWORD(DWORD_PTR(lp)) == HTCLIENT) {
        UINT flags = 0;
        hit_test(hwnd, s, cursor_in(hwnd), &flags);
        if (flags & HHT_ONDIVIDER) {
          SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
          return TRUE;
        }
      }
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK header_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Hands the window's state to paint or to header_message through states().dispatch.
  return states().dispatch(
      hwnd, msg, wp, lp,
      [&](HDC hdc, const std::shared_ptr<HeaderState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<HeaderState>& state) { return header_message(hwnd, msg, wp, lp, state); });
}

// Registers the class at static initialization. CS_DBLCLKS makes the window get WM_LBUTTONDBLCLK.
const bool g_registered = register_control_class(WC_HEADERA, header_proc, CS_DBLCLKS, nullptr);

}  // namespace

}  // namespace platform::gui
