// The scroll bar control. See scroll_bar.h.
#include "platform/gui/scroll_bar.h"

#include <algorithm>

#include "platform/gui/control_support.h"
#include "platform/gui/window.h"

namespace platform::gui {

namespace {

// Identifies the auto-repeat timer. The first repeat comes 400 ms after the press and later ones
// every 100 ms.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 100;

enum class Part { kNone, kArrow1, kArrow2, kPageBefore, kPageAfter, kThumb };

struct ScrollState {
  // Defaults to range 0..100 with no page and position 0.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
  UINT disabled_arrows = ESB_ENABLE_BOTH;
  Part pressed = Part::kNone;
  // Keeps the thumb under the same spot of the pointer while dragging.
  int grab = 0;  // where in the thumb it was taken, along the bar
  bool repeating = false;
  bool hot = false;  // the mouse is over the bar
};

ControlStates<ScrollState>& states() {
  static auto* s = new ControlStates<ScrollState>();
  return *s;
}

bool vertical(HWND hwnd) { return GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT; }

RECT bar_rect(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return r;
}

// The top position the range allows with the page shown.
int max_position(const SCROLLINFO& si) { return si.nMax - std::max<int>(int(si.nPage) - 1, 0); }

void clamp(SCROLLINFO& si) {
  // A page larger than the range shrinks to it (range 0..100 with page 200 becomes 101). The max()
  // with nMin keeps std::clamp's bounds ordered when the range is empty or inverted.
  int range = si.nMax - si.nMin + 1;
  if (range > 0 && si.nPage > UINT(range)) si.nPage = UINT(range);
  si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, max_position(si)));
}

ScrollBarLook look_of(HWND hwnd, const ScrollState& s) {
  if (!IsWindowEnabled(hwnd)) return ScrollBarLook::kDisabled;
  if (s.pressed == Part::kThumb) return ScrollBarLook::kPressed;
  return s.hot ? ScrollBarLook::kHot : ScrollBarLook::kNormal;
}

// Arrows are tested before the thumb and track. A track click with no thumb shown hits nothing,
// since there is no side to page toward.
Part part_at(HWND hwnd, const ScrollState& s, POINT pt) {
  ScrollBarParts p = scroll_bar_parts(bar_rect(hwnd), s.si, vertical(hwnd));
  if (PtInRect(&p.arrow1, pt)) return Part::kArrow1;
  if (PtInRect(&p.arrow2, pt)) return Part::kArrow2;
  if (PtInRect(&p.thumb, pt)) return Part::kThumb;
  if (PtInRect(&p.track, pt)) {
    if (IsRectEmpty(&p.thumb)) return Part::kNone;
    bool before = vertical(hwnd) ? pt.y < p.thumb.top : pt.x < p.thumb.left;
    return before ? Part::kPageBefore : Part::kPageAfter;
  }
  return Part::kNone;
}

void notify(HWND hwnd, int code, int pos = 0) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageA(parent, vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(DWORD(code), DWORD(pos)),
               reinterpret_cast<LPARAM>(hwnd));
}

int code_of(Part part) {
  switch (part) {
    case Part::kArrow1: return SB_LINEUP;
    case Part::kArrow2: return SB_LINEDOWN;
    case Part::kPageBefore: return SB_PAGEUP;
    case Part::kPageAfter: return SB_PAGEDOWN;
    default: return -1;
  }
}

bool arrow_disabled(const ScrollState& s, Part part) {
  return (part == Part::kArrow1 && (s.disabled_arrows & ESB_DISABLE_UP)) ||
         (part == Part::kArrow2 && (s.disabled_arrows & ESB_DISABLE_DOWN));
}

// The position the thumb stands for when its leading edge is `along` the track.
int position_at(HWND hwnd, const ScrollState& s, int along) {
  ScrollBarParts p = scroll_bar_parts(bar_rect(hwnd), s.si, vertical(hwnd));
  bool v = vertical(hwnd);
  int thumb = v ? p.thumb.bottom - p.thumb.top : p.thumb.right - p.thumb.left;
  int track_start = v ? p.track.top : p.track.left;
  int track_len = (v ? p.track.bottom - p.track.top : p.track.right - p.track.left) - thumb;
  int span = max_position(s.si) - s.si.nMin;
  int at = std::clamp(along - track_start, 0, std::max(0, track_len));
  return s.si.nMin + (track_len > 0 ? int(int64_t(at) * span / track_len) : 0);
}

void end_press(HWND hwnd, ScrollState& s, bool notify_end) {
  // Clearing pressed before any notification means a repeated call, such as the WM_CAPTURECHANGED
  // that ReleaseCapture can cause, returns here without a second SB_ENDSCROLL.
  if (s.pressed == Part::kNone) return;
  Part was = s.pressed;
  s.pressed = Part::kNone;
  KillTimer(hwnd, kRepeatTimer);
  s.repeating = false;
  InvalidateRect(hwnd, nullptr, FALSE);
  // The bar never sets nPos itself; the parent receives the dragged position and must set it.
  if (was == Part::kThumb) notify(hwnd, SB_THUMBPOSITION, s.si.nTrackPos);
  // The parent may destroy the bar while handling the previous notification.
  if (notify_end && IsWindow(hwnd)) notify(hwnd, SB_ENDSCROLL);
}

LRESULT set_info(HWND hwnd, ScrollState& s, const SCROLLINFO* in, BOOL redraw) {
  // A null SCROLLINFO changes nothing and returns the current position.
  if (!in) return s.si.nPos;
  if (in->fMask & SIF_RANGE) {
    s.si.nMin = in->nMin;
    s.si.nMax = in->nMax;
  }
  if (in->fMask & SIF_PAGE) s.si.nPage = in->nPage;
  if (in->fMask & SIF_POS) s.si.nPos = in->nPos;
  clamp(s.si);
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return s.si.nPos;
}

LRESULT scroll_bar_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                           const std::shared_ptr<ScrollState>& sp) {
  ScrollState& s = *sp;
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      Part part = part_at(hwnd, s, pt);
      // Presses on a disabled arrow, on nothing or on a disabled bar are ignored without capture.
      if (part == Part::kNone || arrow_disabled(s, part) || !IsWindowEnabled(hwnd)) return 0;
      s.pressed = part;
      InvalidateRect(hwnd, nullptr, FALSE);
      SetCapture(hwnd);
      if (part == Part::kThumb) {
        ScrollBarParts p = scroll_bar_parts(bar_rect(hwnd), s.si, vertical(hwnd));
        // A thumb press only records the grab offset and starts nTrackPos at nPos. Nothing is sent
        // until the pointer moves.
        s.grab = vertical(hwnd) ? pt.y - p.thumb.top : pt.x - p.thumb.left;
        s.si.nTrackPos = s.si.nPos;
        return 0;
      }
      // Other parts act once at once; the timer repeats them while held. The IsWindow check covers
      // a parent that destroyed the bar in its handler.
      notify(hwnd, code_of(part));
      if (IsWindow(hwnd)) SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (set_hover(hwnd, s.hot, true)) InvalidateRect(hwnd, nullptr, FALSE);
      if (s.pressed == Part::kThumb) {
        // Mouse position minus the grab offset is where the thumb's leading edge would be.
        int along = (vertical(hwnd) ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp)) - s.grab;
        int pos = position_at(hwnd, s, along);
        // SB_THUMBTRACK goes out only when the mapped position actually changes.
        if (pos != s.si.nTrackPos) {
          s.si.nTrackPos = pos;
          notify(hwnd, SB_THUMBTRACK, pos);
        }
      }
      return 0;
    case WM_MOUSELEAVE:
      s.hot = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_TIMER: {
      if (wp != kRepeatTimer || s.pressed == Part::kNone || s.pressed == Part::kThumb) return 0;
      if (!s.repeating) {
        s.repeating = true;
        // Setting the same timer id again replaces the 400 ms interval with the 100 ms one.
        SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
      }
      // Only while the pointer stays on the part that was pressed.
      POINT pt;
      GetCursorPos(&pt);
      ScreenToClient(hwnd, &pt);
      // part_at uses the current position, so paging stops once the parent has moved the thumb
      // under the pointer.
      if (part_at(hwnd, s, pt) == s.pressed) notify(hwnd, code_of(s.pressed));
      return 0;
    }
    case WM_LBUTTONUP:
      end_press(hwnd, s, true);
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // Also ends a press when capture is taken away by something other than the button release.
      end_press(hwnd, s, true);
      return 0;
    case WM_KEYDOWN: {
      int code = -1;
      switch (wp) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return DefWindowProcA(hwnd, msg, wp, lp);
      }
      // Each key acts once and is followed by SB_ENDSCROLL; keys not listed go to the default
      // procedure.
      notify(hwnd, code);
      if (IsWindow(hwnd)) notify(hwnd, SB_ENDSCROLL);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case SBM_SETSCROLLINFO:
      return set_info(hwnd, s, reinterpret_cast<const SCROLLINFO*>(lp), BOOL(wp));
    case SBM_GETSCROLLINFO: {
      auto* out = reinterpret_cast<SCROLLINFO*>(lp);
      if (!out) return FALSE;
      // Only the fields named in the caller's fMask are filled.
      if (out->fMask & SIF_RANGE) {
        out->nMin = s.si.nMin;
        out->nMax = s.si.nMax;
      }
      if (out->fMask & SIF_PAGE) out->nPage = s.si.nPage;
      if (out->fMask & SIF_POS) out->nPos = s.si.nPos;
      if (out->fMask & SIF_TRACKPOS) out->nTrackPos = s.si.nTrackPos;
      return TRUE;
    }
    case SBM_SETPOS: {
      int old = s.si.nPos;
      // wParam is the new position and lParam the redraw flag. The old position is returned, while
      // the stored one may be clamped.
      SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, int(wp), 0};
      set_info(hwnd, s, &si, BOOL(lp));
      return old;
    }
    case SBM_GETPOS:
      return s.si.nPos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = s.si.nPos;
      SCROLLINFO si{sizeof si, SIF_RANGE, int(wp), int(lp), 0, 0, 0};
      // Only SBM_SETRANGEREDRAW repaints.
      set_info(hwnd, s, &si, msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE:
      if (auto* min = reinterpret_cast<int*>(wp)) *min = s.si.nMin;
      if (auto* max = reinterpret_cast<int*>(lp)) *max = s.si.nMax;
      return 0;
    case SBM_ENABLE_ARROWS:
      // The stored flags only make presses on those arrows ignored.
      s.disabled_arrows = UINT(wp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK scroll_bar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp,
      [&](HDC hdc, const std::shared_ptr<ScrollState>& state) {
        draw_scroll_bar(hdc, bar_rect(hwnd), state->si, vertical(hwnd), look_of(hwnd, *state));
      },
      [&](const std::shared_ptr<ScrollState>& state) { return scroll_bar_message(hwnd, msg, wp, lp, state); });
}

// Registered during static initialisation; CS_DBLCLKS makes a quick second press arrive as
// WM_LBUTTONDBLCLK, handled like a press.
const bool g_registered = register_control_class(WC_SCROLLBARA, scroll_bar_proc, CS_DBLCLKS);

}  // namespace

}  // namespace platform::gui
