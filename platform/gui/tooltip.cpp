// The tooltip control. See tooltip.h.
#include "platform/gui/tooltip.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/control_support.h"

namespace platform::gui {

namespace {

// Keeps, for each tooltip window, a list of tools and the index of the one under the mouse,
// reached through states() and handed to paint and tooltip_message by tooltip_proc. The owner's
// relayed mouse messages go through relay, which updates current and starts the initial timer with
// arm. When that timer fires, show sizes the text, places the tip near the cursor and starts the
// auto-pop timer. That timer, a button press, leaving the tool, TTM_POP or deactivation all reach
// hide. Tools are keyed by their hwnd and uId pair, so adding the same pair again replaces the
// entry.
constexpr UINT_PTR kInitialTimer = 1;
constexpr UINT_PTR kAutoPopTimer = 2;
constexpr int kMarginX = 4;
constexpr int kMarginY = 2;
// Pixels from the cursor's hot spot down to the tip's top edge.
constexpr int kBelowCursor = 20;

// A copy of the TOOLINFOA fields the control keeps. The text is empty when the caller passed a
// callback marker, a resource id or null, and such a tool never shows.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::string text;
  LPARAM param = 0;
};

struct TipState {
  std::vector<Tool> tools;
  bool active = true;
  // This is an index into tools, so TTM_DELTOOL must shift or clear it when entries move.
  int current = -1;      // the tool under the mouse, -1 none
  bool suppressed = false;  // a button went down on the current tool
  UINT initial = 0, autopop = 0, reshow = 0;
  // A positive value wraps the text at that width. Zero or negative keeps it on one line, in both
  // text_size and paint.
  int max_width = -1;
  HFONT font = nullptr;
};

// One registry for every tooltip window, created on first use and never destroyed.
ControlStates<TipState>& states() {
  static auto* s = new ControlStates<TipState>();
  return *s;
}

// A negative delay takes the double-click time. For example, 500 gives an initial delay of 500, an
// auto-pop of 5000 and a reshow of 100 ms.
void set_automatic(TipState& s, int delay) {
  UINT d = delay < 0 ? GetDoubleClickTime() : UINT(delay);
  s.initial = d;
  s.autopop = d * 10;
  s.reshow = d / 5;
}

bool same_tool(const Tool& t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

// Matches on hwnd and uId only and returns the first match. A null TOOLINFOA gives -1.
int find_tool(const TipState& s, const TOOLINFOA* ti) {
  if (!ti) return -1;
  for (int i = 0; i < int(s.tools.size()); ++i)
    if (same_tool(s.tools[size_t(i)], ti->hwnd, ti->uId)) return i;
  return -1;
}

// The tool a relayed mouse message of `hwnd` at `pt` (its client
// co-ordinates) is on.
int tool_at(const TipState& s, HWND hwnd, POINT pt) {
  // The first match in insertion order wins. A TTF_IDISHWND tool covers the whole client area of
  // the window in its id, and any other tool covers its rect within hwnd.
  for (int i = 0; i < int(s.tools.size()); ++i) {
    const Tool& t = s.tools[size_t(i)];
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) != hwnd) continue;
      RECT client;
      GetClientRect(hwnd, &client);
      if (PtInRect(&client, pt)) return i;
    } else if (t.hwnd == hwnd && PtInRect(&t.rect, pt)) {
      return i;
    }
  }
  return -1;
}

void fill_info(const Tool& t, TOOLINFOA* out) {
  out->uFlags = t.flags;
  out->hwnd = t.hwnd;
  out->uId = t.id;
  out->rect = t.rect;
  out->lParam = t.param;
}

// The tip window's visibility is the only record of whether a tip is up.
bool showing(HWND tip) { return IsWindowVisible(tip); }

void hide(HWND tip) {
  // Killing both timers keeps a pending show from popping the tip back up after it was hidden.
  KillTimer(tip, kInitialTimer);
  KillTimer(tip, kAutoPopTimer);
  if (showing(tip)) ShowWindow(tip, SW_HIDE);
}

SIZE text_size(HWND tip, const TipState& s, const std::string& text) {
  HDC hdc = GetDC(tip);
  HGDIOBJ old = SelectObject(hdc, control_font(s.font));
  // With no maximum width the rect starts zero wide and DT_CALCRECT widens it to fit one line.
  // With a maximum it wraps and grows downward.
  RECT r{0, 0, s.max_width > 0 ? s.max_width : 0, 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX | (s.max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextA(hdc, text.c_str(), int(text.size()), &r, format);
  SelectObject(hdc, old);
  ReleaseDC(tip, hdc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Shows the current tool's text below the cursor; an empty text shows nothing.
void show(HWND tip, TipState& s) {
  // SetTimer repeats, so the initial timer is killed here to make each arm show the tip at most
  // once.
  KillTimer(tip, kInitialTimer);
  if (!s.active || s.current < 0 || s.suppressed) return;
  const std::string& text = s.tools[size_t(s.current)].text;
  if (text.empty()) return;
  SIZE size = text_size(tip, s, text);
  POINT at{0, 0};
  GetCursorPos(&at);
  // For example, a 60x13 text gives a 68x17 window.
  int w = size.cx + 2 * kMarginX, h = size.cy + 2 * kMarginY;
  int x = at.x, y = at.y + kBelowCursor;
  // Kept on the screen: above the cursor where there is no room below it
  // (a tray along the screen's foot).
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // For example, with a screen height of 768 and the cursor at y 760, the tip would start at 780
  // and overflow, so y becomes 760 - 17 - 2 = 741.
  if (y + h > sh) y = at.y - h - kMarginY;
  // The max with 0 keeps std::clamp's upper bound at or above its lower bound when the tip is
  // wider than the screen.
  x = std::clamp(x, 0, std::max(0, sw - w));
  y = std::max(0, y);
  SetWindowPos(tip, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(tip, nullptr, TRUE);
  // The delay is at least 1 ms, so a zero auto-pop delay still starts the timer.
  SetTimer(tip, kAutoPopTimer, std::max<UINT>(s.autopop, 1), nullptr);
}

// Has the same guards as show. Calling SetTimer again with the same id restarts the delay, so each
// mouse move over the tool postpones the tip.
void arm(HWND tip, const TipState& s) {
  if (!s.active || s.current < 0 || s.suppressed) return;
  SetTimer(tip, kInitialTimer, std::max<UINT>(s.initial, 1), nullptr);
}

void relay(HWND tip, TipState& s, const MSG* msg) {
  if (!msg) return;
  switch (msg->message) {
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
      int tool = tool_at(s, msg->hwnd, pt);
      if (tool != s.current) {
        // Moving to another tool, or off all tools, hides the old tip and clears the suppression
        // so the new tool can show.
        hide(tip);
        s.current = tool;
        s.suppressed = false;
        arm(tip, s);
      } else if (!showing(tip)) {
        arm(tip, s);  // the tip shows once the mouse rests
      }
      break;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
      hide(tip);
      // A press over a tool keeps that tool silent until the mouse moves to another tool or off
      // all tools.
      s.suppressed = s.current >= 0;
      break;
    case WM_MOUSELEAVE:
      hide(tip);
      // suppressed is left as is. The next move onto a tool changes current from -1, and that
      // change clears it.
      s.current = -1;
      break;
    default:
      break;
  }
}

// The box and frame are always drawn. Text is drawn only for a valid current index, inside the
// margins and with the wrap rule text_size used, so it fits the computed size.
void paint(HWND tip, HDC hdc, const TipState& s) {
  RECT client;
  GetClientRect(tip, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
  if (s.current < 0 || s.current >= int(s.tools.size())) return;
  const std::string& text = s.tools[size_t(s.current)].text;
  HGDIOBJ old = SelectObject(hdc, control_font(s.font));
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_INFOTEXT));
  RECT r{client.left + kMarginX, client.top + kMarginY, client.right - kMarginX, client.bottom - kMarginY};
  DrawTextA(hdc, text.c_str(), int(text.size()), &r,
            DT_NOPREFIX | (s.max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(hdc, old);
}

// index must be valid. Null or the callback marker is stored as empty text, which hides the tip if
// this tool is current.
void set_text(HWND tip, TipState& s, int index, const char* text) {
  Tool& t = s.tools[size_t(index)];
  std::string now = text && text != LPSTR_TEXTCALLBACKA ? text : "";
  bool changed = now != t.text;
  t.text = now;
  if (index != s.current) return;
  if (t.text.empty()) {
    hide(tip);
  } else if (showing(tip)) {
    show(tip, s);
  } else if (changed) {
    arm(tip, s);  // the same text again leaves a running delay alone
  }
}

LRESULT tooltip_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                        const std::shared_ptr<TipState>& sp) {
  TipState& s = *sp;
  // Default delays are set before the switch. WM_NCCREATE has no case there, so it still reaches
  // DefWindowProcA.
  if (msg == WM_NCCREATE) set_automatic(s, -1);
  switch (msg) {
    case WM_NCHITTEST:
      // The tip never takes mouse input, so messages go to the window under it.
      return HTTRANSPARENT;
    case WM_ERASEBKGND:
      // Erasing is skipped because paint fills the whole client area.
      return 1;
    case WM_TIMER:
      if (wp == kInitialTimer) show(hwnd, s);
      else if (wp == kAutoPopTimer) hide(hwnd);
      return 0;
    case WM_SETFONT:
    case WM_GETFONT:
      return font_message(s.font, hwnd, msg, wp, lp);
    case TTM_ACTIVATE:
      s.active = wp != 0;
      if (!s.active) hide(hwnd);
      return 0;
    case TTM_SETDELAYTIME: {
      // The delay is the signed low word of lParam, so 0xFFFF reads as -1 and selects the default.
      int delay = int(SHORT(LOWORD(DWORD_PTR(lp))));
      switch (wp) {
        case TTDT_AUTOMATIC: set_automatic(s, delay); break;
        case TTDT_INITIAL: s.initial = delay < 0 ? GetDoubleClickTime() : UINT(delay); break;
        case TTDT_AUTOPOP: s.autopop = delay < 0 ? GetDoubleClickTime() * 10 : UINT(delay); break;
        case TTDT_RESHOW: s.reshow = delay < 0 ? GetDoubleClickTime() / 5 : UINT(delay); break;
        default: break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      switch (wp) {
        // TTDT_AUTOMATIC reports the initial delay, which the other two are derived from.
        case TTDT_INITIAL: case TTDT_AUTOMATIC: return LRESULT(s.initial);
        case TTDT_AUTOPOP: return LRESULT(s.autopop);
        case TTDT_RESHOW: return LRESULT(s.reshow);
        default: return 0;
      }
    // Text is copied only when it is a real string. A replaced tool keeps its index, so current
    // stays valid.
    case TTM_ADDTOOLA: {
      auto* ti = reinterpret_cast<const TOOLINFOA*>(lp);
      if (!ti) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.param = ti->lParam;
      if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(ti->lpszText))
        t.text = ti->lpszText;
      int existing = find_tool(s, ti);
      if (existing >= 0) s.tools[size_t(existing)] = t;
      else s.tools.push_back(t);
      return TRUE;
    }
    case TTM_DELTOOLA: {
      int i = find_tool(s, reinterpret_cast<const TOOLINFOA*>(lp));
      if (i < 0) return 0;
      // The tip is hidden before the erase, while current still names this tool.
      if (i == s.current) hide(hwnd);
      s.tools.erase(s.tools.begin() + i);
      if (s.current == i) s.current = -1;
      else if (s.current > i) --s.current;
      return 0;
    }
    case TTM_GETTOOLINFOA: {
      // Copies the stored fields but not the text. TTM_GETTEXT returns that.
      auto* ti = reinterpret_cast<TOOLINFOA*>(lp);
      int i = find_tool(s, ti);
      if (i < 0) return FALSE;
      fill_info(s.tools[size_t(i)], ti);
      return TRUE;
    }
    case TTM_GETTOOLCOUNT:
      return LRESULT(s.tools.size());
    case TTM_UPDATETIPTEXTA: {
      auto* ti = reinterpret_cast<const TOOLINFOA*>(lp);
      int i = find_tool(s, ti);
      if (i >= 0) set_text(hwnd, s, i, ti->lpszText);
      return 0;
    }
    case TTM_GETTEXTA: {
      // The caller's buffer holds up to wParam characters (80 when 0, as of old).
      auto* ti = reinterpret_cast<TOOLINFOA*>(lp);
      int i = find_tool(s, ti);
      if (i < 0 || !ti->lpszText) return 0;
      // A wParam of 0 means an 80-character buffer.
      int size = wp ? int(wp) : 80;
      return copy_text_out(s.tools[size_t(i)].text, ti->lpszText, size);
    }
    case TTM_RELAYEVENT:
      relay(hwnd, s, reinterpret_cast<const MSG*>(lp));
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      // Returns the previous width.
      int old = s.max_width;
      s.max_width = int(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s.max_width;
    case TTM_POP:
      hide(hwnd);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// Passes states().dispatch two callbacks: one that paints with the window's state and one that
// handles every other message.
LRESULT CALLBACK tooltip_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return states().dispatch(
      hwnd, msg, wp, lp,
      [&](HDC hdc, const std::shared_ptr<TipState>& state) { paint(hwnd, hdc, *state); },
      [&](const std::shared_ptr<TipState>& state) { return tooltip_message(hwnd, msg, wp, lp, state); });
}

// Registers the class during static initialization, without CS_DBLCLKS.
const bool g_registered = register_control_class(TOOLTIPS_CLASSA, tooltip_proc, 0);

}  // namespace

}  // namespace platform::gui
