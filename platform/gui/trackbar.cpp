// The trackbar. See trackbar.h.
#include "platform/gui/trackbar.h"

#include <algorithm>
#include <vector>

#include "platform/gui/control_support.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

// Draws a flat slider and keeps, per window, its range, position, page and line sizes, ticks and
// selection in TrackState, reached through states() and trackbar_proc. Every drawing, hit test,
// drag and rectangle query recomputes Geometry from the client size, style and state. centre_of
// maps a position to a pixel along the channel, and position_at maps a pixel back. A press on the
// thumb drags it and reports TB_THUMBTRACK, then TB_THUMBPOSITION and TB_ENDTRACK on release. A
// press beside the thumb pages towards the pointer on a repeat timer. Arrow, page, Home and End
// keys also move it, and each change goes to the parent as WM_HSCROLL or WM_VSCROLL, depending on
// orientation.
constexpr int kThumbWidth = 11;  // along the channel
constexpr int kChannelThickness = 4;
constexpr int kEdge = 2;
constexpr int kTickLength = 3;
// Paging while a press is held repeats after 400 ms, then every 100 ms.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 100;

// What the held left button is doing.
enum class Press { kNone, kThumb, kPageBefore, kPageAfter };

struct TrackState {
  // set_range keeps low <= high and pos within the range.
  int low = 0, high = 100, pos = 0;
  int line = 1, page = 20;
  bool page_set = false;  // until the program sets it, a page is a fifth of the range
  int tic_freq = 1;
  // Extra ticks from TBM_SETTIC. They lie strictly inside the range when added, and are neither
  // sorted nor deduplicated.
  std::vector<int> tics;
  int sel_start = 0, sel_end = 0;
  int thumb_length = 20;
  bool focused = false;
  Press pressed = Press::kNone;
  int grab = 0;  // where in the thumb it was taken, along the channel
  bool repeating = false;
  bool hot = false;  // the mouse is over the control
};

ControlStates<TrackState>& states() {
  static auto* s = new ControlStates<TrackState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }
bool vertical(HWND hwnd) { return style_of(hwnd) & TBS_VERT; }

// A rectangle given along and across the channel.
RECT oriented(bool v, int along0, int across0, int along1, int across1) {
  return v ? RECT{across0, along0, across1, along1} : RECT{along0, across0, along1, across1};
}
int along(bool v, POINT p) { return v ? p.y : p.x; }

struct Geometry {
  RECT channel;
  RECT thumb;
  int first = 0, last = 0;    // where the thumb's centre runs, along the channel
  int across_thumb_end = 0;  // the side of the thumb the ticks are on
};

// A linear map from position to pixel. The 64-bit product avoids overflow, and an empty range puts
// every position at first. For example, with first 7, last 92 and a range of 0..100, position 50
// gives 7 + 85 * 50 / 100 = 49.
int centre_of(const Geometry& g, const TrackState& s, int pos) {
  if (s.high <= s.low) return g.first;
  return g.first + int(int64_t(g.last - g.first) * (pos - s.low) / (s.high - s.low));
}

// For example, a horizontal 100x30 client with thumb_length 20 gives thumb_len 20, channel_top 10,
// a channel of {7, 10, 93, 14}, first 7 and last 92.
Geometry geometry(HWND hwnd, const TrackState& s) {
  bool v = vertical(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int length = v ? rc.bottom : rc.right, thickness = v ? rc.right : rc.bottom;
  // The inner max keeps the clamp bounds ordered when the control is thinner than 12 pixels.
  int thumb_len = std::clamp(s.thumb_length, 4, std::max(4, thickness - 2 * kEdge));
  int margin = kThumbWidth / 2 + kEdge;
  Geometry g;
  int channel_top = kEdge + thumb_len / 2 - kChannelThickness / 2;
  g.channel = oriented(v, margin, channel_top, length - margin, channel_top + kChannelThickness);
  g.first = margin;
  // On a very short control, last falls back to first, so every position maps to one pixel.
  g.last = std::max(margin, length - margin - 1);
  int centre = centre_of(g, s, s.pos);
  // The thumb spans kThumbWidth pixels around the centre along the channel, and from kEdge to
  // kEdge + thumb_len across it.
  g.thumb = oriented(v, centre - kThumbWidth / 2, kEdge, centre - kThumbWidth / 2 + kThumbWidth, kEdge + thumb_len);
  g.across_thumb_end = kEdge + thumb_len;
  return g;
}

// The inverse of centre_of. The pixel is clamped to the channel before the mapping. For example,
// centre 49 on the 7..92, 0..100 layout gives (42 * 200 + 85) / 170 = 49.
int position_at(const Geometry& g, const TrackState& s, int centre) {
  if (g.last <= g.first) return s.low;
  int64_t span = int64_t(s.high - s.low);
  int64_t at = std::clamp(centre, g.first, g.last) - g.first;
  // Rounded to the nearest position.
  int pos = s.low + int((at * span * 2 + (g.last - g.first)) / (2 * int64_t(g.last - g.first)));
  return std::clamp(pos, s.low, s.high);
}

void notify(HWND hwnd, int code, int pos = 0) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // The position is truncated to 16 bits in the high word. The control's own handle goes in
  // lParam. Without a parent, nothing is sent.
  SendMessageA(parent, vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(DWORD(code), DWORD(WORD(pos))),
               reinterpret_cast<LPARAM>(hwnd));
}

void invalidate_thumb(HWND hwnd, const TrackState& s) {
  RECT r = geometry(hwnd, s).thumb;
  // Inflated by one pixel so the thumb's border is repainted too.
  InflateRect(&r, 1, 1);
  InvalidateRect(hwnd, &r, TRUE);
}

// Moves the thumb, repainting where it was and where it goes.
void move_to(HWND hwnd, TrackState& s, int pos) {
  // The max keeps the clamp bounds ordered even if high were below low.
  pos = std::clamp(pos, s.low, std::max(s.low, s.high));
  if (pos == s.pos) return;
  // The old thumb area is invalidated before pos changes and the new one after, so both get
  // repainted.
  invalidate_thumb(hwnd, s);
  s.pos = pos;
  invalidate_thumb(hwnd, s);
}

// A high below low is raised to low. For example, a range of 0..100 gives an automatic page of 20,
// and 0..3 gives 1.
void set_range(HWND hwnd, TrackState& s, int low, int high, bool redraw) {
  s.low = low;
  s.high = std::max(low, high);
  s.pos = std::clamp(s.pos, s.low, s.high);
  if (!s.page_set) s.page = std::max(1, (s.high - s.low) / 5);
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
}

// Starts with low and ends with high. With TBS_AUTOTICKS, ticks every tic_freq strictly between
// them come next, then the extra tics unsorted, so duplicates can appear. TBS_NOTICKS gives an
// empty list, and TBM_GETNUMTICS counts this list.
std::vector<int> tick_positions(HWND hwnd, const TrackState& s) {
  std::vector<int> out;
  DWORD style = style_of(hwnd);
  if (style & TBS_NOTICKS) return out;
  out.push_back(s.low);
  if (style & TBS_AUTOTICKS)
    for (int p = s.low + std::max(1, s.tic_freq); p < s.high; p += std::max(1, s.tic_freq)) out.push_back(p);
  out.insert(out.end(), s.tics.begin(), s.tics.end());
  out.push_back(s.high);
  return out;
}

// A flat trackbar: a thin channel, the accent from its start to the thumb
// (or over the selection range), ticks in a soft grey and a flat thumb that
// takes the accent border under the mouse and the accent fill when pressed.
void paint(HWND hwnd, HDC hdc, const TrackState& s) {
  const VisualStyle& vs = visual_style();
  bool v = vertical(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The parent's WM_CTLCOLORSTATIC brush is used when it answers one, and the button face
  // otherwise.
  HBRUSH background = parent_control_brush(hwnd, WM_CTLCOLORSTATIC, hdc);
  FillRect(hdc, &rc, background ? background : GetSysColorBrush(COLOR_BTNFACE));
  Geometry g = geometry(hwnd, s);
  RECT channel = g.channel;
  fill_solid_rect(hdc, channel, vs.track);
  COLORREF fill = enabled ? vs.accent : vs.accent_disabled;
  RECT across = channel;
  // A non-empty selection range with TBS_ENABLESELRANGE is filled instead of the progress from the
  // channel's start to the thumb.
  if ((style_of(hwnd) & TBS_ENABLESELRANGE) && s.sel_end > s.sel_start) {
    RECT sel = oriented(v, centre_of(g, s, s.sel_start), v ? across.left : across.top, centre_of(g, s, s.sel_end),
                        v ? across.right : across.bottom);
    fill_solid_rect(hdc, sel, fill);
  } else if (!(style_of(hwnd) & TBS_NOTHUMB)) {
    int from = v ? channel.top : channel.left;
    RECT done = oriented(v, from, v ? across.left : across.top, centre_of(g, s, s.pos), v ? across.right : across.bottom);
    // Nothing is filled when the thumb sits at the channel's start and the rect is empty.
    if (done.right > done.left && done.bottom > done.top) fill_solid_rect(hdc, done, fill);
  }
  for (int p : tick_positions(hwnd, s)) {
    int c = centre_of(g, s, p);
    // Each tick is one pixel wide and kTickLength long, starting one pixel past the thumb's far
    // side.
    RECT t = oriented(v, c, g.across_thumb_end + 1, c + 1, g.across_thumb_end + 1 + kTickLength);
    fill_solid_rect(hdc, t, vs.border_hot);
  }
  if (!(style_of(hwnd) & TBS_NOTHUMB)) {
    RECT thumb = g.thumb;
    bool pressed = s.pressed == Press::kThumb;
    COLORREF face = !enabled ? vs.disabled_face : pressed ? vs.accent_pressed : vs.field;
    COLORREF border = !enabled ? vs.disabled_border : (pressed || s.hot) ? vs.accent : vs.border_hot;
    fill_solid_rect(hdc, thumb, face);
    frame_rect(hdc, thumb, border, vs.border_width);
  }
  if (s.focused) draw_focus_outline(hdc, rc);
}

// A press beside the thumb pages towards it, while the pointer stays on
// that side of the thumb.
void page_towards(HWND hwnd, TrackState& s) {
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(hwnd, &pt);
  Geometry g = geometry(hwnd, s);
  int centre = centre_of(g, s, s.pos);
  int at = along(vertical(hwnd), pt);
  // Once a page step carries the thumb past the pointer, neither test holds, and later repeats do
  // nothing while the button stays down.
  if (s.pressed == Press::kPageBefore && at < centre - kThumbWidth / 2) {
    move_to(hwnd, s, s.pos - s.page);
    notify(hwnd, TB_PAGEUP);
  } else if (s.pressed == Press::kPageAfter && at >= centre - kThumbWidth / 2 + kThumbWidth) {
    move_to(hwnd, s, s.pos + s.page);
    notify(hwnd, TB_PAGEDOWN);
  }
}

void end_press(HWND hwnd, TrackState& s) {
  if (s.pressed == Press::kNone) return;
  Press was = s.pressed;
  // pressed is cleared before anything is sent. The ReleaseCapture after WM_LBUTTONUP then raises
  // WM_CAPTURECHANGED, whose end_press call finds kNone and returns.
  s.pressed = Press::kNone;
  KillTimer(hwnd, kRepeatTimer);
  s.repeating = false;
  if (was == Press::kThumb) {
    invalidate_thumb(hwnd, s);
    notify(hwnd, TB_THUMBPOSITION, s.pos);
  }
  // The parent may destroy the control while handling TB_THUMBPOSITION, so TB_ENDTRACK is sent
  // only if the window still exists.
  if (IsWindow(hwnd)) notify(hwnd, TB_ENDTRACK);
}

void button_down(HWND hwnd, TrackState& s, POINT pt) {
  if (!IsWindowEnabled(hwnd)) return;
  SetFocus(hwnd);
  // Focus changes can run other code, so the press stops if the window has lost its state by the
  // time SetFocus returns.
  if (!states().get(hwnd)) return;
  Geometry g = geometry(hwnd, s);
  bool v = vertical(hwnd);
  SetCapture(hwnd);
  if (PtInRect(&g.thumb, pt) && !(style_of(hwnd) & TBS_NOTHUMB)) {
    s.pressed = Press::kThumb;
    // The offset from the thumb's centre is kept so dragging does not snap the centre to the
    // pointer. For example, a press 3 pixels right of centre gives a grab of 3.
    s.grab = along(v, pt) - centre_of(g, s, s.pos);
    invalidate_thumb(hwnd, s);
    return;
  }
  // The paging direction is fixed by the side pressed and holds for the whole press.
  s.pressed = along(v, pt) < centre_of(g, s, s.pos) ? Press::kPageBefore : Press::kPageAfter;
  page_towards(hwnd, s);
  // The first repeat comes after kFirstRepeatMs. WM_TIMER then switches to the faster rate.
  if (IsWindow(hwnd)) SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
}

void drag(HWND hwnd, TrackState& s, POINT pt) {
  int pos = position_at(geometry(hwnd, s), s, along(vertical(hwnd), pt) - s.grab);
  if (pos == s.pos) return;
  move_to(hwnd, s, pos);
  // TB_THUMBTRACK is sent only when the position actually changed.
  notify(hwnd, TB_THUMBTRACK, s.pos);
}

// Left and Up lower the position, and Right and Down raise it. The code is sent even when move_to
// leaves pos unchanged at a limit.
bool key_down(HWND hwnd, TrackState& s, WPARAM vk) {
  int code, target;
  switch (vk) {
    case VK_LEFT: case VK_UP: code = TB_LINEUP; target = s.pos - s.line; break;
    case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; target = s.pos + s.line; break;
    case VK_PRIOR: code = TB_PAGEUP; target = s.pos - s.page; break;
    case VK_NEXT: code = TB_PAGEDOWN; target = s.pos + s.page; break;
    case VK_HOME: code = TB_TOP; target = s.low; break;
    case VK_END: code = TB_BOTTOM; target = s.high; break;
    default: return false;
  }
  move_to(hwnd, s, target);
  notify(hwnd, code);
  return true;
}

// The same keys as key_down. Their key-up sends TB_ENDTRACK.
bool is_move_key(WPARAM vk) {
  switch (vk) {
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
      return true;
    default:
      return false;
  }
}

LRESULT copy_rect(LPARAM lp, const RECT& r) {
  // A null lParam copies nothing. The result is 0 either way.
  if (auto* out = reinterpret_cast<RECT*>(lp)) *out = r;
  return 0;
}

LRESULT trackbar_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const std::shared_ptr<TrackState>& sp) {
  TrackState& s = *sp;
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      // Asks the dialog to pass arrow keys to the control rather than use them to move focus.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s.focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ENABLE:
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      button_down(hwnd, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_MOUSEMOVE:
      if (set_hover(hwnd, s.hot, true)) InvalidateRect(hwnd, nullptr, FALSE);
      if (s.pressed == Press::kThumb) drag(hwnd, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_MOUSELEAVE:
      s.hot = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_TIMER:
      // Ticks are ignored unless a paging press is held.
      if (wp != kRepeatTimer || (s.pressed != Press::kPageBefore && s.pressed != Press::kPageAfter)) return 0;
      // The first tick replaces the 400 ms timer with the 100 ms repeat.
      if (!s.repeating) {
        s.repeating = true;
        SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
      }
      page_towards(hwnd, s);
      return 0;
    case WM_LBUTTONUP:
      end_press(hwnd, s);
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // Losing capture ends a press as a button release would, with the same notifications.
      end_press(hwnd, s);
      return 0;
    case WM_KEYDOWN:
      if (!key_down(hwnd, s, wp)) return DefWindowProcA(hwnd, msg, wp, lp);
      return 0;
    case WM_KEYUP:
      if (!is_move_key(wp)) return DefWindowProcA(hwnd, msg, wp, lp);
      notify(hwnd, TB_ENDTRACK);
      return 0;
    case TBM_GETPOS:
      return s.pos;
    case TBM_SETPOS: {
      // With wParam zero, the new position is stored without repainting.
      int pos = std::clamp(int(lp), s.low, s.high);
      if (wp) move_to(hwnd, s, pos);
      else s.pos = pos;
      return 0;
    }
    case TBM_GETRANGEMIN:
      return s.low;
    case TBM_GETRANGEMAX:
      return s.high;
    case TBM_SETRANGE:
      // The range comes as two signed 16-bit halves, with the minimum in the low word and the
      // maximum in the high word.
      set_range(hwnd, s, SHORT(LOWORD(DWORD_PTR(lp))), SHORT(HIWORD(DWORD_PTR(lp))), wp != 0);
      return 0;
    case TBM_SETRANGEMIN:
      set_range(hwnd, s, int(lp), s.high, wp != 0);
      return 0;
    case TBM_SETRANGEMAX:
      set_range(hwnd, s, s.low, int(lp), wp != 0);
      return 0;
    case TBM_SETPAGESIZE: {
      int old = s.page;
      s.page = int(lp);
      // From now on set_range stops recomputing the page as a fifth of the range.
      s.page_set = true;
      return old;
    }
    case TBM_GETPAGESIZE:
      return s.page;
    case TBM_SETLINESIZE: {
      int old = s.line;
      s.line = int(lp);
      return old;
    }
    case TBM_GETLINESIZE:
      return s.line;
    case TBM_GETTHUMBRECT:
      return copy_rect(lp, geometry(hwnd, s).thumb);
    case TBM_GETCHANNELRECT:
      return copy_rect(lp, geometry(hwnd, s).channel);
    case TBM_SETTHUMBLENGTH:
      // The length is taken only with TBS_FIXEDLENGTH, and geometry still clamps it to the
      // control's thickness.
      if (style_of(hwnd) & TBS_FIXEDLENGTH) {
        s.thumb_length = int(wp);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case TBM_GETTHUMBLENGTH: {
      RECT t = geometry(hwnd, s).thumb;
      // Reports the clamped length from geometry, which can differ from the stored one.
      return vertical(hwnd) ? t.right - t.left : t.bottom - t.top;
    }
    case TBM_SETTICFREQ:
      // Values below 1 become 1, which keeps the automatic tick loop from stalling.
      s.tic_freq = std::max(1, int(wp));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETTIC:
      // The endpoints are always drawn, so only values strictly inside the range are accepted.
      if (int(lp) <= s.low || int(lp) >= s.high) return FALSE;
      s.tics.push_back(int(lp));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TBM_GETTIC:
      // Indexes only the extra tics and gives -1 outside them.
      return int(wp) >= 0 && int(wp) < int(s.tics.size()) ? s.tics[size_t(wp)] : -1;
    case TBM_CLEARTICS:
      s.tics.clear();
      if (wp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_GETNUMTICS:
      return LRESULT(tick_positions(hwnd, s).size());
    case TBM_SETSEL:
      // The selection is checked against neither the range nor its order. paint fills it only when
      // the end exceeds the start.
      s.sel_start = SHORT(LOWORD(DWORD_PTR(lp)));
      s.sel_end = SHORT(HIWORD(DWORD_PTR(lp)));
      if (wp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETSELSTART:
      s.sel_start = int(lp);
      if (wp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETSELEND:
      s.sel_end = int(lp);
      if (wp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_GETSELSTART:
      return s.sel_start;
    case TBM_GETSELEND:
      return s.sel_end;
    case TBM_CLEARSEL:
      s.sel_start = s.sel_end = 0;
      if (wp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK trackbar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp, [&](HDC hdc, const std::shared_ptr<TrackState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<TrackState>& state) { return trackbar_message(hwnd, msg, wp, lp, state); });
}

// CS_DBLCLKS lets double clicks arrive as WM_LBUTTONDBLCLK, which is handled as a press.
const bool g_registered = register_control_class(TRACKBAR_CLASSA, trackbar_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui
