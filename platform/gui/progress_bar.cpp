// The progress bar. See progress_bar.h.
#include "platform/gui/progress_bar.h"

#include <algorithm>

#include "platform/gui/control_support.h"
#include "platform/gui/visual_style.h"

namespace platform::gui {

namespace {

// Pixels left empty between blocks in the non-smooth style; invalidate_change also adds it to the
// block length so a repaint covers the gap after a block.
constexpr int kBlockGap = 2;

// The state for each progress window, kept by ControlStates. A colour left at CLR_DEFAULT means
// paint uses the visual style's colour instead.
struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
  COLORREF background = CLR_DEFAULT;
};

ControlStates<ProgressState>& states() {
  static auto* s = new ControlStates<ProgressState>();
  return *s;
}

DWORD style_of(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }
bool vertical(HWND hwnd) { return style_of(hwnd) & PBS_VERTICAL; }

// How far along the client area (in pixels) the bar reaches at `pos`.
int done_length(HWND hwnd, const ProgressState& s, int pos) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int length = vertical(hwnd) ? rc.bottom : rc.right;
  // An empty or inverted range yields no bar and avoids dividing by zero. Example: low 0, high
  // 100, pos 30 over 200 pixels gives 60.
  if (s.high <= s.low) return 0;
  // The 64-bit product keeps wide PBM_SETRANGE32 ranges from overflowing before the division.
  return int(int64_t(length) * (pos - s.low) / (s.high - s.low));
}

// Blocks are as long as two thirds of the bar's thickness.
int block_length(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int thickness = vertical(hwnd) ? rc.right : rc.bottom;
  // A bar 18 pixels thick gets 12-pixel blocks; very thin bars still get 2.
  return std::max(2, thickness * 2 / 3);
}

// The part of the client area between two lengths along the bar (a vertical
// bar grows from the bottom).
RECT span(HWND hwnd, int from, int to) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (from > to) std::swap(from, to);
  // Lengths count up from the bottom edge, so span(0, done) covers the lowest rows.
  if (vertical(hwnd)) return RECT{0, rc.bottom - to, rc.right, rc.bottom - from};
  return RECT{from, 0, to, rc.bottom};
}

void paint(HWND hwnd, HDC hdc, const ProgressState& s) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Each brush is created per paint and deleted as soon as it has been used.
  HBRUSH background = CreateSolidBrush(s.background == CLR_DEFAULT ? visual_style().track : s.background);
  FillRect(hdc, &rc, background);
  DeleteObject(background);
  int done = done_length(hwnd, s, s.pos);
  // WM_ENABLE invalidates the whole bar, so a state change repaints it in the other accent.
  COLORREF accent = IsWindowEnabled(hwnd) ? visual_style().accent : visual_style().accent_disabled;
  HBRUSH bar = CreateSolidBrush(s.bar == CLR_DEFAULT ? accent : s.bar);
  if (style_of(hwnd) & PBS_SMOOTH) {
    RECT r = span(hwnd, 0, done);
    FillRect(hdc, &r, bar);
  } else {
    // Whole blocks only, the last one where the position reaches into it.
    int block = block_length(hwnd);
    // Example: blocks of 12 with a gap of 2 start at 0, 14, 28 and so on. Any block starting
    // before done is drawn whole, so it can reach up to block-1 pixels past done.
    for (int at = 0; at < done; at += block + kBlockGap) {
      RECT r = span(hwnd, at, at + block);
      FillRect(hdc, &r, bar);
    }
  }
  DeleteObject(bar);
}

// The bar between the old and the new position, widened to whole blocks.
void invalidate_change(HWND hwnd, const ProgressState& s, int old_pos) {
  int a = done_length(hwnd, s, old_pos), b = done_length(hwnd, s, s.pos);
  // The same pixel length means nothing visible changed.
  if (a == b) return;
  int block = block_length(hwnd) + kBlockGap;
  // The area is widened by one block plus gap at each end, because whole blocks can overhang the
  // exact length. The low end is clamped at 0.
  RECT r = span(hwnd, std::max(0, std::min(a, b) - block), std::max(a, b) + block);
  InvalidateRect(hwnd, &r, TRUE);
}

int set_pos(HWND hwnd, ProgressState& s, int pos) {
  int old = s.pos;
  // The upper bound max(low, high) keeps std::clamp's lo <= hi rule when high < low; the position
  // then becomes low.
  s.pos = std::clamp(pos, s.low, std::max(s.low, s.high));
  invalidate_change(hwnd, s, old);
  return old;
}

LRESULT set_range(HWND hwnd, ProgressState& s, int low, int high) {
  // The old range is packed as low word and high word, so 32-bit bounds lose their upper bits.
  LRESULT old = MAKELRESULT(DWORD(s.low), DWORD(s.high));
  s.low = low;
  s.high = high;
  // Every length depends on the range, so the whole bar is repainted.
  s.pos = std::clamp(s.pos, s.low, std::max(s.low, s.high));
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

LRESULT set_color(HWND hwnd, COLORREF& slot, LPARAM lp) {
  COLORREF old = slot;
  slot = COLORREF(lp);
  InvalidateRect(hwnd, nullptr, TRUE);
  return LRESULT(old);
}

LRESULT progress_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const std::shared_ptr<ProgressState>& sp) {
  ProgressState& s = *sp;
  switch (msg) {
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      // Reporting the background as erased is enough here, since paint fills the whole client area
      // itself.
      return 1;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case PBM_SETRANGE:
      // Both bounds are unsigned 16-bit words, so the range is 0 to 65535.
      return set_range(hwnd, s, LOWORD(DWORD_PTR(lp)), HIWORD(DWORD_PTR(lp)));
    case PBM_SETRANGE32: {
      LRESULT old = set_range(hwnd, s, int(wp), int(lp));
      return old;
    }
    case PBM_GETRANGE:
      if (auto* r = reinterpret_cast<PBRANGE*>(lp)) *r = PBRANGE{s.low, s.high};
      // A non-null lParam receives both bounds; wParam picks which bound is returned.
      return wp ? s.low : s.high;
    case PBM_SETPOS:
      return set_pos(hwnd, s, int(wp));
    case PBM_DELTAPOS:
      return set_pos(hwnd, s, s.pos + int(wp));
    case PBM_GETPOS:
      return s.pos;
    case PBM_SETSTEP: {
      int old = s.step;
      s.step = int(wp);
      return old;
    }
    case PBM_GETSTEP:
      return s.step;
    case PBM_STEPIT: {
      // Past the end the bar starts over from the beginning.
      int next = s.pos + s.step;
      // Example: low 0, high 100, pos 95, step 10 gives 105, which wraps to 5. A negative step
      // wraps down from high the same way.
      if (next > s.high) next = s.low + (next - s.high);
      if (next < s.low) next = s.high - (s.low - next);
      return set_pos(hwnd, s, next);
    }
    case PBM_SETBARCOLOR:
      return set_color(hwnd, s.bar, lp);
    case PBM_GETBARCOLOR:
      return LRESULT(s.bar);
    case PBM_SETBKCOLOR:
      return set_color(hwnd, s.background, lp);
    case PBM_GETBKCOLOR:
      return LRESULT(s.background);
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// ControlStates::dispatch gets two lambdas: one paints into the DC it is given, the other answers
// all other messages. Both capture this call's arguments by reference.
LRESULT CALLBACK progress_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp, [&](HDC hdc, const std::shared_ptr<ProgressState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<ProgressState>& state) { return progress_message(hwnd, msg, wp, lp, state); });
}

// The class is registered during this file's static initialization, through this namespace-scope
// initializer.
const bool g_registered = register_control_class(PROGRESS_CLASSA, progress_proc, 0);

}  // namespace

}  // namespace platform::gui
