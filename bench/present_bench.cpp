// What showing a change of the main window costs on an X server (an Xvfb
// of the bench's own), in one run, before and after damage tracking:
// "before" composes and uploads whole windows at every change (the
// presenter's whole-window mode), "after" only what changed.
//   fade_us_before/after    CPU time of this process (window thread and the
//                           presenter's X thread) per hover fade: seven
//                           repaints of a 122x30 button, as the skinned
//                           button's fade steps its alpha by 40
//   list_us_before/after    the same per repaint of the 584x120 camera list
//   fade_ratio, list_ratio  before / after; above 1 is the saving
//   fade_x_us_before/after  of the fade's CPU time, what the window thread
//   fade_x_ratio            did not spend: the presenter's X thread, which
//                           composes and uploads (painting is the same in
//                           both modes and dominates in sanitizer builds)
//   fade_px_before/after    pixels uploaded to the server per hover fade
//                           (the server's own time grows with them; it is
//                           not counted above)
// The frame is the main window's: a 612x428 layered panel with a soft rim
// under a colour-keyed front window holding the controls. Arg 0 runs with no
// compositing manager (shapes, the rim blended by us), 1 with a stand-in
// owning the compositing selection (ARGB windows).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/windows.h"
#include "platform/gui/x11_presenter.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/layered_picture.h"

#include <X11/Xlib.h>

namespace {

constexpr int kW = 612, kH = 428;
constexpr COLORREF kKey = RGB(0, 255, 0);
constexpr int kFadeSteps = 7;
constexpr int kFades = 40;
constexpr int kListRepaints = 60;

int g_fade_alpha = 0;

double cpu_us(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

LRESULT front_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(h, &r);
    HBRUSH key = CreateSolidBrush(kKey);
    FillRect(reinterpret_cast<HDC>(wp), &r, key);
    DeleteObject(key);
    return 1;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// A button blending its hot look over its normal one, as the fade does.
LRESULT button_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) return 1;
  if (msg != WM_PAINT) return DefWindowProcA(h, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  int a = g_fade_alpha;
  HBRUSH b = CreateSolidBrush(RGB(40 + a / 2, 120, 220 - a / 3));
  FillRect(dc, &r, b);
  DeleteObject(b);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, "Add", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EndPaint(h, &ps);
  return 0;
}

// Three rows of 40 pixels with a grid line and a caption each.
LRESULT list_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) return 1;
  if (msg != WM_PAINT) return DefWindowProcA(h, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int row = 0; row < 3; ++row) {
    RECT line{0, row * 40 + 39, r.right, row * 40 + 40};
    FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    RECT text{30, row * 40, r.right, row * 40 + 40};
    DrawTextA(dc, "          Test Camera", -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  EndPaint(h, &ps);
  return 0;
}

struct Frame {
  HWND back = nullptr, front = nullptr, button = nullptr, list = nullptr;
};

Frame make_frame() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = front_proc;
  wc.lpszClassName = "BenchFront";
  RegisterClassA(&wc);
  wc.lpfnWndProc = button_proc;
  wc.lpszClassName = "BenchButton";
  RegisterClassA(&wc);
  wc.lpfnWndProc = list_proc;
  wc.lpszClassName = "BenchList";
  RegisterClassA(&wc);

  Frame f;
  f.back = CreateWindowExA(WS_EX_LAYERED, "Static", "back", WS_POPUP, 100, 80, kW, kH, nullptr, nullptr, nullptr,
                           nullptr);
  // A white panel whose rim fades out over 8 pixels.
  test_support::set_layered_picture(f.back, POINT{100, 80}, kW, kH, [](int x, int y) {
    int edge = std::min(std::min(x, kW - 1 - x), std::min(y, kH - 1 - y));
    uint32_t a = edge >= 8 ? 255u : uint32_t(edge * 32);
    uint32_t c = edge >= 8 ? 255u : 0u;
    return a << 24 | c << 16 | c << 8 | c;
  });

  f.front = CreateWindowExA(WS_EX_LAYERED, "BenchFront", "front", WS_POPUP, 100, 80, kW, kH, f.back, nullptr,
                            nullptr, nullptr);
  SetLayeredWindowAttributes(f.front, kKey, 0, LWA_COLORKEY);
  f.list = CreateWindowExA(0, "BenchList", "", WS_CHILD | WS_VISIBLE, 14, 215, 584, 120, f.front, nullptr,
                           nullptr, nullptr);
  f.button = CreateWindowExA(0, "BenchButton", "", WS_CHILD | WS_VISIBLE, 150, 360, 122, 30, f.front, nullptr,
                             nullptr, nullptr);
  ShowWindow(f.back, SW_SHOWNA);
  ShowWindow(f.front, SW_SHOW);
  return f;
}

void settle() {
  for (int i = 0; i < 3; ++i) {
    platform::pump_messages();
    platform::update_windows();
    platform::sync_display();
  }
}

void repaint(HWND h) {
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  platform::sync_display();
}

struct Costs {
  double fade_us = 0, fade_x_us = 0, list_us = 0, fade_px = 0;
};

Costs measure(const Frame& f, bool whole_windows) {
  platform::set_whole_window_presenting(whole_windows);
  settle();
  Costs c;
  uint64_t px0 = platform::presenter_statistics().uploaded_pixels;
  double t0 = cpu_us(), own0 = cpu_us(CLOCK_THREAD_CPUTIME_ID);
  for (int fade = 0; fade < kFades; ++fade)
    for (int step = 1; step <= kFadeSteps; ++step) {
      g_fade_alpha = std::min(255, step * 40);
      repaint(f.button);
    }
  double t1 = cpu_us(), own1 = cpu_us(CLOCK_THREAD_CPUTIME_ID);
  c.fade_x_us = ((t1 - t0) - (own1 - own0)) / kFades;
  uint64_t px1 = platform::presenter_statistics().uploaded_pixels;
  for (int i = 0; i < kListRepaints; ++i) repaint(f.list);
  double t2 = cpu_us();
  c.fade_us = (t1 - t0) / kFades;
  c.list_us = (t2 - t1) / kListRepaints;
  c.fade_px = double(px1 - px0) / kFades;
  return c;
}

void BM_PresentChanges(benchmark::State& state) {
  std::string program = test_support::XvfbServer::program();
  if (program.empty()) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  test_support::XvfbServer server;
  if (!server.start(program, "1024x768x24")) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  setenv("DISPLAY", server.display().c_str(), 1);
  Display* own = XOpenDisplay(server.display().c_str());
  if (state.range(0) && own) {
    ::Window owner = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(own, XInternAtom(own, "_NET_WM_CM_S0", False), owner, CurrentTime);
    XSync(own, False);
  }
  if (!platform::use_display_presenter()) {
    state.SkipWithError("no display presenter");
    return;
  }
  Frame f = make_frame();
  settle();
  Costs before, after;
  for (auto _ : state) {
    before = measure(f, true);
    after = measure(f, false);
  }
  platform::set_whole_window_presenting(false);
  state.counters["fade_us_before"] = before.fade_us;
  state.counters["fade_us_after"] = after.fade_us;
  state.counters["fade_ratio"] = after.fade_us > 0 ? before.fade_us / after.fade_us : 0;
  state.counters["fade_x_us_before"] = before.fade_x_us;
  state.counters["fade_x_us_after"] = after.fade_x_us;
  state.counters["fade_x_ratio"] = after.fade_x_us > 0 ? before.fade_x_us / after.fade_x_us : 0;
  state.counters["list_us_before"] = before.list_us;
  state.counters["list_us_after"] = after.list_us;
  state.counters["list_ratio"] = after.list_us > 0 ? before.list_us / after.list_us : 0;
  state.counters["fade_px_before"] = before.fade_px;
  state.counters["fade_px_after"] = after.fade_px;
  DestroyWindow(f.front);
  DestroyWindow(f.back);
  platform::stop_display_presenter();
  if (own) XCloseDisplay(own);
  unsetenv("DISPLAY");
}

BENCHMARK(BM_PresentChanges)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
