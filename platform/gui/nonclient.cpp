// The non-client area: the default frame, caption, edges and scroll bars
// (their sizes, painting and hit testing), the scroll-bar calls and the
// scroll-bar mouse handling.
#include <algorithm>

#include "platform/gdi/draw.h"
#include "platform/gui/control_support.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/visual_style.h"
#include "platform/gui/window.h"

namespace platform::gui {

namespace {

struct Insets {
  int frame = 0;       // outer frame or border, every side
  int caption = 0;     // below the frame, at the top
  int edge = 0;        // client edge, every side
  int vscroll = 0;     // right (or left) scroll bar width
  int hscroll = 0;     // bottom scroll bar height
  // Set by WS_EX_LEFTSCROLLBAR: the vertical bar and the corner go to the left.
  bool left_scroll = false;
  // Only a WS_THICKFRAME window gets sizing-border hits in default_hit_test.
  bool thick = false;
};

// The frame kinds exclude one another, thick first, then dialog, then a plain border; the client
// and static edges add up.
Insets insets_of(DWORD style, DWORD ex_style) {
  Insets in;
  if (style & WS_THICKFRAME) {
    in.frame = GetSystemMetrics(SM_CXFRAME);
    in.thick = true;
  } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
    in.frame = GetSystemMetrics(SM_CXDLGFRAME);
  } else if (style & WS_BORDER) {
    in.frame = GetSystemMetrics(SM_CXBORDER);
  }
  // WS_CAPTION is two style bits, so both must be set for a caption; tool windows get the small
  // caption height.
  if ((style & WS_CAPTION) == WS_CAPTION)
    in.caption = GetSystemMetrics((ex_style & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  if (ex_style & WS_EX_CLIENTEDGE) in.edge += GetSystemMetrics(SM_CXEDGE);
  if (ex_style & WS_EX_STATICEDGE) in.edge += 1;
  if (style & WS_VSCROLL) in.vscroll = GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) in.hscroll = GetSystemMetrics(SM_CYHSCROLL);
  in.left_scroll = ex_style & WS_EX_LEFTSCROLLBAR;
  return in;
}

// The rectangle inside the frame, caption and edges (window coordinates).
RECT inner_rect(const Insets& in, int w, int h) {
  return RECT{in.frame + in.edge, in.frame + in.caption + in.edge, w - in.frame - in.edge,
              h - in.frame - in.edge};
}

RECT caption_rect(const Insets& in, int w) {
  return RECT{in.frame, in.frame, w - in.frame, in.frame + in.caption};
}

// A square caption-4 pixels wide (at least 4), 2 pixels in from the frame at the top right: a
// 20-pixel caption gives 16.
RECT close_button_rect(const Insets& in, int w) {
  int size = std::max(4, in.caption - 4);
  int right = w - in.frame - 2;
  return RECT{right - size, in.frame + 2, right, in.frame + 2 + size};
}

// Read and written only under LayerLock.
SystemMenuHandler g_system_menu = nullptr;

bool is_active_window(HWND hwnd) {
  // A window counts as active when its root is its thread queue's active window.
  HWND top = GetAncestor(hwnd, GA_ROOT);
  LayerLock lock;
  Window* w = window_ptr(top);
  return w && queue_of(w->thread).active == top;
}

}  // namespace

void set_system_menu_handler(SystemMenuHandler handler) {
  LayerLock lock;
  g_system_menu = handler;
}

SystemMenuHandler current_system_menu_handler() {
  LayerLock lock;
  return g_system_menu;
}

// Takes the insets and the scroll bars off the window rect; a window too small for them gets an
// empty client rect, never an inverted one.
RECT default_client_rect(DWORD style, DWORD ex_style, const RECT& window_rect, const Window*) {
  Insets in = insets_of(style, ex_style);
  RECT r = window_rect;
  r.left += in.frame + in.edge;
  r.right -= in.frame + in.edge;
  r.top += in.frame + in.caption + in.edge;
  r.bottom -= in.frame + in.edge;
  if (in.left_scroll) r.left += in.vscroll;
  else r.right -= in.vscroll;
  r.bottom -= in.hscroll;
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool scroll_bar_rect(const Window* w, int bar, RECT* out) {
  DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (!(w->style & flag)) return false;
  Insets in = insets_of(w->style, w->ex_style);
  RECT inner = inner_rect(in, w->width(), w->height());
  // The vertical bar stops above the horizontal one, leaving the corner to neither;
  // paint_default_frame fills it.
  if (bar == SB_VERT) {
    *out = in.left_scroll ? RECT{inner.left, inner.top, inner.left + in.vscroll, inner.bottom - in.hscroll}
                          : RECT{inner.right - in.vscroll, inner.top, inner.right, inner.bottom - in.hscroll};
  } else {
    int l = in.left_scroll ? inner.left + in.vscroll : inner.left;
    int r = in.left_scroll ? inner.right : inner.right - in.vscroll;
    *out = RECT{l, inner.bottom - in.hscroll, r, inner.bottom};
  }
  // Also false when the insets leave no room, so callers skip a bar of no size.
  return out->right > out->left && out->bottom > out->top;
}

void recalc_client_rect(HWND hwnd, bool calc_valid_rects) {
  RECT rect;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return;
    rect = w->rect;
  }
  RECT r = rect;
  if (calc_valid_rects) {
    NCCALCSIZE_PARAMS p{};
    // All three rectangles start as the window rect; rgrc[0] comes back as the client rect.
    p.rgrc[0] = p.rgrc[1] = p.rgrc[2] = rect;
    // Sent with no lock held, so the window procedure may call back in; the window is looked up
    // again afterwards in case it was destroyed.
    call_window(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    r = p.rgrc[0];
  } else {
    call_window(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  }
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return;
  // Stored relative to the window's top-left corner, with inverted sides collapsed to empty.
  w->client = RECT{r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left, r.bottom - w->rect.top};
  if (w->client.right < w->client.left) w->client.right = w->client.left;
  if (w->client.bottom < w->client.top) w->client.bottom = w->client.top;
  geometry_changed();
}

namespace {

struct ScrollParts {
  RECT bar, arrow1, arrow2, track, thumb;
  bool vertical;
};

ScrollParts scroll_parts(const RECT& bar, const SCROLLINFO& si, bool vertical) {
  ScrollParts p{};
  p.bar = bar;
  p.vertical = vertical;
  int len = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  int thick = vertical ? bar.right - bar.left : bar.bottom - bar.top;
  // Arrows are as long as the bar is thick, but on a short bar each takes half, leaving no track.
  int arrow = std::min(thick, len / 2);
  if (vertical) {
    p.arrow1 = RECT{bar.left, bar.top, bar.right, bar.top + arrow};
    p.arrow2 = RECT{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
    p.track = RECT{bar.left, bar.top + arrow, bar.right, bar.bottom - arrow};
  } else {
    p.arrow1 = RECT{bar.left, bar.top, bar.left + arrow, bar.bottom};
    p.arrow2 = RECT{bar.right - arrow, bar.top, bar.right, bar.bottom};
    p.track = RECT{bar.left + arrow, bar.top, bar.right - arrow, bar.bottom};
  }
  int track_len = len - 2 * arrow;
  int range = si.nMax - si.nMin + 1;
  // No thumb when the range is empty, the track is 8 pixels or less, or a page covers the whole
  // range.
  if (range <= 0 || track_len <= 8 || (si.nPage && int(si.nPage) >= range)) {
    p.thumb = RECT{0, 0, 0, 0};
    return p;
  }
  // The thumb takes the page's share of the track, at least 8 pixels; with no page it is square.
  int thumb = si.nPage ? std::max(8, int(int64_t(track_len) * si.nPage / range)) : thick;
  thumb = std::min(thumb, track_len);
  // The highest position minus nMin: nMin 0, nMax 99, nPage 10 give range 100 and span 90. With a
  // 200-pixel track the thumb is 20, and nPos 45 puts it at 180*45/90 = 90.
  int span = range - std::max<int>(int(si.nPage) - 1, 0) - 1;
  int at = span > 0 ? int(int64_t(track_len - thumb) * (si.nPos - si.nMin) / span) : 0;
  at = std::clamp(at, 0, track_len - thumb);
  if (vertical) p.thumb = RECT{bar.left, p.track.top + at, bar.right, p.track.top + at + thumb};
  else p.thumb = RECT{p.track.left + at, bar.top, p.track.left + at + thumb, bar.bottom};
  return p;
}

// An arrow end of a flat scroll bar: a small chevron on the track, no box.
void draw_arrow(HDC hdc, const RECT& r, int direction /* 0 up 1 down 2 left 3 right */, COLORREF ink) {
  static constexpr int kChevron[4] = {1, 0, 2, 3};  // our directions in draw_chevron's terms
  fill_solid_rect(hdc, r, visual_style().scroll_track);
  // The chevron is a fifth of the shorter side, at least 2 pixels.
  int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 5);
  draw_chevron(hdc, r, kChevron[direction], ink, size);
}

void paint_scroll_bar(HDC hdc, const Window* w, int bar) {
  RECT r;
  if (!scroll_bar_rect(w, bar, &r)) return;
  // w->scroll is indexed by SB_HORZ or SB_VERT.
  draw_scroll_bar(hdc, r, w->scroll[bar], bar == SB_VERT);
}

}  // namespace

ScrollBarParts scroll_bar_parts(const RECT& bar, const SCROLLINFO& si, bool vertical) {
  ScrollParts p = scroll_parts(bar, si, vertical);
  return ScrollBarParts{p.arrow1, p.arrow2, p.track, p.thumb};
}

void draw_scroll_bar(HDC hdc, const RECT& bar, const SCROLLINFO& si, bool vertical, ScrollBarLook look) {
  const VisualStyle& vs = visual_style();
  ScrollParts p = scroll_parts(bar, si, vertical);
  fill_solid_rect(hdc, p.track, vs.scroll_track);
  COLORREF arrow = look == ScrollBarLook::kDisabled ? vs.disabled_border : vs.scroll_arrow;
  draw_arrow(hdc, p.arrow1, vertical ? 0 : 2, arrow);
  draw_arrow(hdc, p.arrow2, vertical ? 1 : 3, arrow);
  // A disabled bar, or one with no thumb, shows only the track and arrows.
  if (p.thumb.right > p.thumb.left && look != ScrollBarLook::kDisabled) {
    // A thin bar in the middle of the track, the full length of the thumb.
    RECT t = p.thumb;
    int inset = vs.scroll_thumb_inset;
    if (vertical) InflateRect(&t, -inset, -1);
    else InflateRect(&t, -1, -inset);
    // Falls back to the whole thumb when the inset would leave nothing.
    if (t.right <= t.left || t.bottom <= t.top) t = p.thumb;
    COLORREF c = look == ScrollBarLook::kPressed ? vs.scroll_thumb_pressed
                 : look == ScrollBarLook::kHot   ? vs.scroll_thumb_hot
                                                 : vs.scroll_thumb;
    fill_solid_rect(hdc, t, c);
  }
}

namespace {

// The close box: a flat cross on the caption, no box around it, greyed
// while the window's close command is disabled.
void draw_close_box(HDC hdc, const RECT& b, bool active, bool enabled) {
  const VisualStyle& vs = visual_style();
  // Disabled wins over active; an inactive window's cross takes the inactive caption text colour.
  COLORREF ink = !enabled ? vs.disabled_text : active ? vs.close_glyph : vs.caption_inactive_text;
  int side = std::min(b.right - b.left, b.bottom - b.top);
  int arm = std::max(2, side / 2 - 4);
  int cx = (b.left + b.right - 1) / 2, cy = (b.top + b.bottom - 1) / 2;
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ old = SelectObject(hdc, pen);
  // Two passes one pixel apart draw each diagonal two pixels wide.
  for (int d = 0; d < 2; ++d) {
    MoveToEx(hdc, cx - arm + d, cy - arm, nullptr);
    // LineTo leaves out its end point, hence the +1.
    LineTo(hdc, cx + arm + 1 + d, cy + arm + 1);
    MoveToEx(hdc, cx + arm + d, cy - arm, nullptr);
    LineTo(hdc, cx - arm - 1 + d, cy + arm + 1);
  }
  SelectObject(hdc, old);
  DeleteObject(pen);
}

// A frame and caption in the main window's manner: a light band (greyer
// when the window is not active) with dark text, a 1-px outline round the
// whole window and a flat close box.
void paint_frame_and_caption(HDC hdc, const Insets& in, const RECT& all, DWORD style, bool active,
                             const std::string& title, HICON icon, bool close_enabled) {
  const VisualStyle& vs = visual_style();
  COLORREF band = active ? vs.caption : vs.caption_inactive;
  // Thick and dialog frames fill the whole window with the band, or the surface without a caption,
  // the caller having clipped the client out; a plain border is only an outline.
  if (in.frame > 1) {
    fill_solid_rect(hdc, all, in.caption ? band : vs.surface);
    frame_rect(hdc, all, vs.frame, vs.border_width);
  } else if (in.frame == 1) {
    frame_rect(hdc, all, GetSysColor(COLOR_WINDOWFRAME), 1);  // WS_BORDER
  }
  if (!in.caption) return;
  int width = all.right - all.left;
  RECT cap = caption_rect(in, width);
  fill_solid_rect(hdc, cap, band);
  int x = cap.left + 4;
  // The small icon is drawn only with a system menu, centred in the caption's height.
  if ((style & WS_SYSMENU) && icon) {
    int s = GetSystemMetrics(SM_CXSMICON);
    DrawIconEx(hdc, x, cap.top + (in.caption - s) / 2, icon, s, s, 0, nullptr, DI_NORMAL);
    x += s + 4;
  }
  HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, active ? vs.caption_text : vs.caption_inactive_text);
  // The title stops a caption's height short of the right end, leaving room for the close box, and
  // ends in an ellipsis when too long.
  RECT text{x, cap.top, cap.right - in.caption - 2, cap.bottom};
  DrawTextA(hdc, title.c_str(), int(title.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(hdc, old);
  if (style & WS_SYSMENU) draw_close_box(hdc, close_button_rect(in, width), active, close_enabled);
}

}  // namespace

void paint_default_frame(HWND hwnd, HRGN update) {
  bool active = is_active_window(hwnd);
  // A region handle of 1 stands for the whole frame, so no region is intersected then.
  HDC hdc = GetDCEx(hwnd, update && update != reinterpret_cast<HRGN>(1) ? update : nullptr,
                    DCX_WINDOW | DCX_INTERSECTRGN);
  if (!hdc) return;
  // The fields painting needs are copied under the lock, so drawing runs without it.
  Window copy;
  std::string title;
  HICON icon = nullptr;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) {
      ReleaseDC(hwnd, hdc);
      return;
    }
    copy.style = w->style;
    copy.ex_style = w->ex_style;
    copy.rect = w->rect;
    copy.client = w->client;
    copy.scroll[0] = w->scroll[0];
    copy.scroll[1] = w->scroll[1];
    title = w->text;
    icon = w->icon_small ? w->icon_small : w->icon_big;
  }
  int width = copy.width(), height = copy.height();
  // The client is clipped out, so only the non-client area is painted.
  ExcludeClipRect(hdc, copy.client.left, copy.client.top, copy.client.right, copy.client.bottom);
  Insets in = insets_of(copy.style, copy.ex_style);
  RECT all{0, 0, width, height};
  paint_frame_and_caption(hdc, in, all, copy.style, active, title, icon, system_close_enabled(hwnd));
  if (in.edge) {
    // A client edge is a flat 1-px border (the accent while the control has
    // the focus) with the field's colour inside it.
    const VisualStyle& vs = visual_style();
    // The client edge runs just inside the frame and below the caption.
    RECT e{in.frame, in.frame + in.caption, width - in.frame, height - in.frame};
    bool enabled = !(copy.style & WS_DISABLED);
    // An edge wider than one pixel gets its inner rings in the field colour, or the surface colour
    // when disabled.
    if (in.edge > 1) frame_rect(hdc, RECT{e.left + 1, e.top + 1, e.right - 1, e.bottom - 1},
                                enabled ? vs.field : vs.surface, in.edge - 1);
    // Only child windows show the focused edge.
    bool focused = enabled && (copy.style & WS_CHILD) && GetFocus() == hwnd;
    draw_field_frame(hdc, e, focused, false, enabled);
  }
  paint_scroll_bar(hdc, &copy, SB_VERT);
  paint_scroll_bar(hdc, &copy, SB_HORZ);
  // The corner between two bars belongs to neither and is filled with the track colour.
  if (in.vscroll && in.hscroll) {
    RECT inner = inner_rect(in, width, height);
    RECT corner = in.left_scroll ? RECT{inner.left, inner.bottom - in.hscroll, inner.left + in.vscroll, inner.bottom}
                                 : RECT{inner.right - in.vscroll, inner.bottom - in.hscroll, inner.right, inner.bottom};
    fill_solid_rect(hdc, corner, visual_style().scroll_track);
  }
  ReleaseDC(hwnd, hdc);
}

LRESULT default_hit_test(HWND hwnd, POINT screen) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return HTNOWHERE;
  POINT o = window_origin_on_screen(w);
  // The screen point in window coordinates.
  POINT p{screen.x - o.x, screen.y - o.y};
  RECT all{0, 0, w->width(), w->height()};
  if (!PtInRect(&all, p)) return HTNOWHERE;
  // Order matters: client first, then the bars, the caption and last the sizing frame.
  if (PtInRect(&w->client, p)) return HTCLIENT;
  RECT r;
  if (scroll_bar_rect(w, SB_VERT, &r) && PtInRect(&r, p)) return HTVSCROLL;
  if (scroll_bar_rect(w, SB_HORZ, &r) && PtInRect(&r, p)) return HTHSCROLL;
  Insets in = insets_of(w->style, w->ex_style);
  if (in.caption) {
    RECT cap = caption_rect(in, w->width());
    if (PtInRect(&cap, p)) {
      RECT close = close_button_rect(in, w->width());
      // Inside the caption: the close box, then the leftmost caption-height pixels as the system
      // menu, else the caption itself.
      if ((w->style & WS_SYSMENU) && PtInRect(&close, p)) return HTCLOSE;
      if ((w->style & WS_SYSMENU) && p.x < cap.left + in.caption) return HTSYSMENU;
      return HTCAPTION;
    }
  }
  if (in.thick) {
    // Corners reach a caption height along each side: a point in the top frame less than that far
    // from the left edge is HTTOPLEFT.
    int corner = GetSystemMetrics(SM_CYCAPTION);
    bool left = p.x < in.frame, right = p.x >= w->width() - in.frame;
    bool top = p.y < in.frame, bottom = p.y >= w->height() - in.frame;
    bool near_left = p.x < corner, near_right = p.x >= w->width() - corner;
    bool near_top = p.y < corner, near_bottom = p.y >= w->height() - corner;
    if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
    if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
    if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
    if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  // Any other non-client point is the border when there is a frame at all.
  return in.frame ? HTBORDER : HTNOWHERE;
}

// A press on one of the window's own scroll bars: arrows and the track
// scroll once; the thumb is dragged until the button comes up.
void track_scroll_bar(HWND hwnd, int bar, POINT screen) {
  RECT r;
  SCROLLINFO si;
  POINT origin;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    // A missing window or absent bar does nothing; the geometry and scroll state are copied once,
    // at the press.
    if (!w || !scroll_bar_rect(w, bar, &r)) return;
    si = w->scroll[bar];
    origin = window_origin_on_screen(w);
  }
  bool vertical = bar == SB_VERT;
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  ScrollParts p = scroll_parts(r, si, vertical);
  POINT pt{screen.x - origin.x, screen.y - origin.y};
  // The low word carries the code and, for the thumb codes, the high word the position.
  auto send = [&](int code, int pos) { SendMessageA(hwnd, msg, MAKEWPARAM(DWORD(code), DWORD(pos)), 0); };
  if (PtInRect(&p.arrow1, pt)) send(SB_LINEUP, 0);
  else if (PtInRect(&p.arrow2, pt)) send(SB_LINEDOWN, 0);
  else if (PtInRect(&p.thumb, pt)) {
    // Where in the thumb the press landed, so the thumb follows the pointer without jumping.
    int grab = vertical ? pt.y - p.thumb.top : pt.x - p.thumb.left;
    int thumb = vertical ? p.thumb.bottom - p.thumb.top : p.thumb.right - p.thumb.left;
    int track_len = (vertical ? p.track.bottom - p.track.top : p.track.right - p.track.left) - thumb;
    // The same span as scroll_parts: the highest position minus nMin.
    int span = si.nMax - si.nMin + 1 - std::max<int>(int(si.nPage) - 1, 0) - 1;
    int pos = si.nPos;
    SetCapture(hwnd);
    MSG m;
    while (true) {
      // With the queue empty, the drag ends once the left button is up or capture is lost;
      // otherwise it waits for the next message.
      if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (GetAsyncKeyState(VK_LBUTTON) >= 0 || GetCapture() != hwnd) break;
        WaitMessage();
        continue;
      }
      // WM_QUIT is posted again so the outer message loop still receives it.
      if (m.message == WM_QUIT) {
        PostQuitMessage(int(m.wParam));
        break;
      }
      if (m.message == WM_MOUSEMOVE) {
        // m.pt is in screen coordinates; subtracting the grab keeps the pressed point under the
        // pointer.
        int at = (vertical ? m.pt.y - origin.y - p.track.top : m.pt.x - origin.x - p.track.left) - grab;
        at = std::clamp(at, 0, std::max(0, track_len));
        // The thumb's offset mapped onto positions: with track_len 180 and span 90, offset 90
        // gives nMin + 45.
        pos = si.nMin + (track_len > 0 ? int(int64_t(at) * span / track_len) : 0);
        {
          LayerLock lock;
          // Kept for GetScrollInfo with SIF_TRACKPOS.
          if (Window* w = window_ptr(hwnd)) w->scroll[bar].nTrackPos = pos;
        }
        send(SB_THUMBTRACK, pos);
        continue;
      }
      // Other messages are dispatched as usual, so windows keep painting during the drag.
      if (m.message == WM_LBUTTONUP) break;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (GetCapture() == hwnd) ReleaseCapture();
    // The last tracked position, or nPos if the pointer never moved.
    send(SB_THUMBPOSITION, pos);
  } else if (PtInRect(&p.track, pt)) {
    // A track press above or left of the thumb pages back, otherwise forward.
    bool before = vertical ? pt.y < p.thumb.top : pt.x < p.thumb.left;
    send(before ? SB_PAGEUP : SB_PAGEDOWN, 0);
  }
  // Every press ends with SB_ENDSCROLL, even one that hit no part.
  send(SB_ENDSCROLL, 0);
}

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL redraw) {
  if (!si) return 0;
  // SB_CTL goes to the scroll-bar control itself as SBM_SETSCROLLINFO.
  if (bar == SB_CTL) return int(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(si)));
  if (bar != SB_HORZ && bar != SB_VERT) return 0;
  bool show_change = false, want = false;
  int pos;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    if (!w) return 0;
    SCROLLINFO& s = w->scroll[bar];
    if (si->fMask & SIF_RANGE) {
      s.nMin = si->nMin;
      s.nMax = si->nMax;
    }
    if (si->fMask & SIF_PAGE) s.nPage = si->nPage;
    if (si->fMask & SIF_POS) s.nPos = si->nPos;
    int range = s.nMax - s.nMin + 1;
    // The page is clamped to the range and the position to nMin..nMax-(nPage-1): nMin 0, nMax 99,
    // nPage 150 give page 100 and position 0.
    if (range > 0 && s.nPage > UINT(range)) s.nPage = UINT(range);
    int max_pos = s.nMax - std::max<int>(int(s.nPage) - 1, 0);
    s.nPos = std::clamp(s.nPos, s.nMin, std::max(s.nMin, max_pos));
    pos = s.nPos;
    // A bar whose range fits its page goes away, unless asked to stay.
    want = range > 1 && (s.nPage == 0 || s.nPage < UINT(range));
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    // SIF_DISABLENOSCROLL keeps the bar whatever the range.
    if (si->fMask & SIF_DISABLENOSCROLL) want = true;
    // Only setting the range or page can show or hide the bar; a position change alone never does.
    if (si->fMask & (SIF_RANGE | SIF_PAGE)) show_change = want != bool(w->style & flag);
    // A redraw with no show change marks the frame dirty, waking the owning thread when it is
    // another one.
    if (redraw && !show_change) {
      w->frame_dirty = true;
      if (w->thread != current_thread_id()) wake_thread(w->thread);
    }
  }
  // Called outside the lock, as ShowScrollBar takes it itself and then calls SetWindowPos.
  if (show_change) ShowScrollBar(hwnd, bar, want);
  // The position after clamping.
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si) {
  if (!si) return FALSE;
  if (bar == SB_CTL) return SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)) != 0;
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  if (!w) return FALSE;
  const SCROLLINFO& s = w->scroll[bar];
  if (si->fMask & SIF_RANGE) {
    si->nMin = s.nMin;
    si->nMax = s.nMax;
  }
  if (si->fMask & SIF_PAGE) si->nPage = s.nPage;
  if (si->fMask & SIF_POS) si->nPos = s.nPos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s.nTrackPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  // The old position is read first; if the read fails, 0 is returned.
  SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, bar, &old);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  // TRUE even when the window or bar is unknown.
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  DWORD flags = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : 0;
  // SB_CTL shows or hides the scroll-bar control window itself.
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    // An unknown bar value gives no flags and fails.
    if (!w || !flags) return FALSE;
    DWORD style = show ? (w->style | flags) : (w->style & ~flags);
    // No change in style means no frame recalculation.
    if (style == w->style) return TRUE;
    w->style = style;
  }
  // SWP_FRAMECHANGED has the frame, and with it the client rect, worked out again for the new
  // bars.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}
