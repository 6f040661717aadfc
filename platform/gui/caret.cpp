// The caret. See caret.h.
#include "platform/gui/caret.h"

#include <map>
#include <mutex>


namespace platform::gui {

namespace {

// A timer id of the owner window that no control uses for itself.
constexpr UINT_PTR kBlinkTimer = 0xCA7E7u;

struct Caret {
  HWND owner = nullptr;
  int width = 1;
  int height = 1;
  POINT pos{0, 0};
  int hide_count = 1;  // a new caret starts hidden
  bool blink_on = true;
};

std::mutex g_lock;
std::map<DWORD, Caret> g_carets;  // by thread
UINT g_blink_ms = 530;

RECT rect_of(const Caret& c) { return RECT{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height}; }

bool shown(const Caret& c) { return c.owner && c.hide_count <= 0 && c.blink_on; }

// The owner repaints what the caret covers; its next EndPaint draws it
// again when it should show.
void repaint(HWND owner, const RECT& r) {
  if (owner && IsWindow(owner)) InvalidateRect(owner, &r, FALSE);
}

void CALLBACK blink(HWND hwnd, UINT, UINT_PTR, DWORD) {
  RECT r{};
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_carets.find(GetCurrentThreadId());
    if (it == g_carets.end() || it->second.owner != hwnd) return;
    it->second.blink_on = !it->second.blink_on;
    r = rect_of(it->second);
  }
  repaint(hwnd, r);
}

void restart_blink(HWND owner) {
  if (owner) SetTimer(owner, kBlinkTimer, g_blink_ms, blink);
}

// Runs `change` on the calling thread's caret when `hwnd` (null: any)
// owns it; repaints the old and the new rectangle.
template <class F>
BOOL change_caret(HWND hwnd, F&& change) {
  HWND owner;
  RECT before, after;
  bool was, now;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_carets.find(GetCurrentThreadId());
    if (it == g_carets.end() || !it->second.owner) return FALSE;
    Caret& c = it->second;
    if (hwnd && c.owner != hwnd) return FALSE;
    owner = c.owner;
    before = rect_of(c);
    was = shown(c);
    if (!change(c)) return FALSE;
    after = rect_of(c);
    now = shown(c);
  }
  if (was) repaint(owner, before);
  if (now) repaint(owner, after);
  return TRUE;
}

}  // namespace

void draw_caret_after_paint(HWND hwnd, HDC paint_dc) {
  RECT r;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_carets.find(GetCurrentThreadId());
    if (it == g_carets.end() || it->second.owner != hwnd || !shown(it->second)) return;
    r = rect_of(it->second);
  }
  InvertRect(paint_dc, &r);
}

}  // namespace platform::gui

using namespace platform::gui;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  DestroyCaret();
  (void)bitmap;  // a grey or patterned caret is drawn solid
  {
    std::lock_guard<std::mutex> g(g_lock);
    Caret& c = g_carets[GetCurrentThreadId()];
    c = Caret();
    c.owner = hwnd;
    c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  }
  return TRUE;
}

BOOL DestroyCaret() {
  HWND owner = nullptr;
  RECT r{};
  bool was = false;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_carets.find(GetCurrentThreadId());
    if (it == g_carets.end()) return FALSE;
    owner = it->second.owner;
    r = rect_of(it->second);
    was = shown(it->second);
    g_carets.erase(it);
  }
  if (owner && IsWindow(owner)) KillTimer(owner, kBlinkTimer);
  if (was) repaint(owner, r);
  return owner != nullptr;
}

BOOL ShowCaret(HWND hwnd) {
  HWND owner = nullptr;
  BOOL ok = change_caret(hwnd, [&](Caret& c) {
    if (c.hide_count <= 0) return false;
    if (--c.hide_count == 0) {
      c.blink_on = true;
      owner = c.owner;
    }
    return true;
  });
  if (owner) restart_blink(owner);
  return ok;
}

BOOL HideCaret(HWND hwnd) {
  return change_caret(hwnd, [](Caret& c) {
    ++c.hide_count;
    return true;
  });
}

BOOL SetCaretPos(int x, int y) {
  HWND owner = nullptr;
  BOOL ok = change_caret(nullptr, [&](Caret& c) {
    c.pos = POINT{x, y};
    // A caret that moves shows at once: typing never waits for a blink.
    c.blink_on = true;
    owner = c.hide_count <= 0 ? c.owner : nullptr;
    return true;
  });
  if (owner) restart_blink(owner);
  return ok;
}

BOOL GetCaretPos(LPPOINT out) {
  if (!out) return FALSE;
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_carets.find(GetCurrentThreadId());
  if (it == g_carets.end()) return FALSE;
  *out = it->second.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_blink_ms;
}

BOOL SetCaretBlinkTime(UINT ms) {
  std::lock_guard<std::mutex> g(g_lock);
  g_blink_ms = ms ? ms : 530;
  return TRUE;
}

namespace platform {

bool caret_visible_now(RECT* where) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_carets.find(GetCurrentThreadId());
  if (it == g_carets.end() || !shown(it->second)) return false;
  if (where) *where = rect_of(it->second);
  return true;
}

}  // namespace platform
