// Layered windows on a real X server: with a compositing manager they get a
// 32-bit ARGB visual so the desktop shows through their see-through pixels;
// without one an X shape cuts them to their outline. And a change shows by
// composing and uploading only what changed. Each test runs its own Xvfb;
// a compositor is stood in for by a client owning _NET_WM_CM_S0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/windows.h"
#include "platform/gui/x11_presenter.h"
#include "tests/support/presenter_on_xvfb.h"
#include "tests/support/layered_picture.h"

// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace {

constexpr COLORREF kKey = RGB(0, 255, 0);
constexpr uint32_t kRoot = 0x204060;  // the desktop as the X server paints it
constexpr int kW = 300, kH = 200;
constexpr POINT kAt{100, 100};
constexpr RECT kHoverArea{40, 40, 100, 64};  // in the front window

// ---- The two-window frame, as the main window builds it ------------------------------

int g_hover_paints = 0;
bool g_hot = false;

LRESULT hover_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEMOVE:
      if (!g_hot) {
        g_hot = true;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      HBRUSH b = CreateSolidBrush(g_hot ? RGB(200, 30, 30) : RGB(30, 30, 200));
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, b);
      DeleteObject(b);
      EndPaint(h, &ps);
      ++g_hover_paints;
      return 0;
    }
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

LRESULT keyed_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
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

void register_classes() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = keyed_proc;
    wc.lpszClassName = "LayeredTestFront";
    RegisterClassA(&wc);
    wc.lpfnWndProc = hover_proc;
    wc.lpszClassName = "LayeredTestHover";
    RegisterClassA(&wc);
    return true;
  }();
  (void)done;
}

// Premultiplied pixels of the back window's picture: a white panel, a
// half-transparent dark rim 4 pixels wide, see-through 3x3 corners.
uint32_t panel_pixel(int x, int y) {
  bool corner = (x < 3 || x >= kW - 3) && (y < 3 || y >= kH - 3);
  if (corner) return 0;
  bool rim = x < 4 || y < 4 || x >= kW - 4 || y >= kH - 4;
  return rim ? 0x80000000u : 0xFFFFFFFFu;
}

struct Frame {
  HWND back = nullptr;
  HWND front = nullptr;
  HWND hover = nullptr;
};

// Both halves become layered after they were made, as dialogs do in their
// initialisation; with `x_windows_first` the X windows are there before
// that (as when the initialisation takes its time) and must be made anew,
// and both start at another size, as the main window's template has it.
Frame make_frame(bool x_windows_first = false) {
  register_classes();
  Frame f;
  int w = x_windows_first ? kW + 10 : kW, h = x_windows_first ? kH - 10 : kH;
  f.back = CreateWindowExA(0, "Static", "back", WS_POPUP, kAt.x, kAt.y, w, h, nullptr, nullptr, nullptr, nullptr);
  int off = x_windows_first ? 5 : 0;
  f.front = CreateWindowExA(0, "LayeredTestFront", "front", WS_POPUP, kAt.x + off, kAt.y + off, w, h, f.back,
                            nullptr, nullptr, nullptr);
  f.hover = CreateWindowExA(0, "LayeredTestHover", "", WS_CHILD | WS_VISIBLE, kHoverArea.left, kHoverArea.top,
                            kHoverArea.right - kHoverArea.left, kHoverArea.bottom - kHoverArea.top, f.front,
                            nullptr, nullptr, nullptr);
  if (x_windows_first) platform::sync_display();
  SetWindowLongA(f.back, GWL_EXSTYLE, WS_EX_LAYERED);
  test_support::set_layered_picture(f.back, kAt, kW, kH, panel_pixel);

  SetWindowLongA(f.front, GWL_EXSTYLE, WS_EX_LAYERED);
  SetLayeredWindowAttributes(f.front, kKey, 0, LWA_COLORKEY);
  if (x_windows_first) {
    // The order of the main window: the front follows the back to the top
    // first, then the back's modal run shows it.
    SetWindowPos(f.front, HWND_TOP, kAt.x, kAt.y, kW, kH, SWP_SHOWWINDOW);
    platform::sync_display();
    ShowWindow(f.back, SW_SHOW);
  } else {
    ShowWindow(f.back, SW_SHOWNA);
    ShowWindow(f.front, SW_SHOW);
  }
  return f;
}

class X11LayeredTest : public test_support::PresenterOnXvfb {
 protected:
  void SetUp() override {
    PresenterOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A known desktop, to tell it from anything the windows might paint.
    XSetWindowBackground(dpy_, DefaultRootWindow(dpy_), kRoot);
    XClearWindow(dpy_, DefaultRootWindow(dpy_));
    XSync(dpy_, False);
  }

  void TearDown() override {
    if (frame_.front) DestroyWindow(frame_.front);
    if (frame_.back) DestroyWindow(frame_.back);
    PresenterOnXvfb::TearDown();
  }

  // A compositing manager as far as clients can tell: the selection's owner.
  void start_compositor_stand_in() {
    ::Window owner = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy_, XInternAtom(dpy_, "_NET_WM_CM_S0", False), owner, CurrentTime);
    XSync(dpy_, False);
  }

  int depth_of(HWND h) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, platform::x11_window_of(h), &a)) return 0;
    return a.depth;
  }

  // A window's own pixel, alpha included where it has one.
  uint32_t window_pixel(HWND h, int x, int y) {
    XImage* img = XGetImage(dpy_, platform::x11_window_of(h), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xDEADBEEF;
    uint32_t v = uint32_t(XGetPixel(img, 0, 0));
    XDestroyImage(img);
    return v;
  }

  // The X window's bounding shape, as rectangles in window coordinates.
  std::vector<XRectangle> shape_of(HWND h) {
    int count = 0, ordering = 0;
    XRectangle* r = XShapeGetRectangles(dpy_, platform::x11_window_of(h), ShapeBounding, &count, &ordering);
    std::vector<XRectangle> out(r, r + count);
    if (r) XFree(r);
    return out;
  }

  static bool inside(const std::vector<XRectangle>& shape, int x, int y) {
    for (const XRectangle& r : shape)
      if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) return true;
    return false;
  }

  void move_pointer(int x, int y) {
    XTestFakeMotionEvent(dpy_, 0, x, y, 0);
    XFlush(dpy_);
  }

  void expect_desktop_around_the_frame();

  Frame frame_;
};

TEST_F(X11LayeredTest, WithACompositorBothHalvesGetAnArgbVisualWithPremultipliedPixels) {
  start_compositor_stand_in();
  frame_ = make_frame();
  HWND plain = CreateWindowExA(0, "Static", "plain", WS_POPUP | WS_VISIBLE, 500, 400, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  settle();

  EXPECT_EQ(depth_of(frame_.back), 32);
  EXPECT_EQ(depth_of(frame_.front), 32);
  EXPECT_EQ(depth_of(plain), 24) << "a window with nothing see-through keeps the default visual";

  EXPECT_EQ(window_pixel(frame_.back, 0, 0), 0u) << "the corner is see-through";
  EXPECT_EQ(window_pixel(frame_.back, 150, 1), 0x80000000u) << "the rim is half-transparent black";
  EXPECT_EQ(window_pixel(frame_.back, 150, 100), 0xFFFFFFFFu);
  EXPECT_EQ(window_pixel(frame_.front, 5, 5), 0u) << "the colour key is see-through";
  EXPECT_EQ(window_pixel(frame_.front, kHoverArea.left + 2, kHoverArea.top + 2), 0xFF1E1EC8u)
      << "the front window's controls are opaque";
  DestroyWindow(plain);
}

TEST_F(X11LayeredTest, WithoutACompositorAShapeCutsTheFrameToItsOutline) {
  frame_ = make_frame();
  settle();

  EXPECT_EQ(depth_of(frame_.back), 24);
  std::vector<XRectangle> back = shape_of(frame_.back), front = shape_of(frame_.front);
  struct Case {
    const char* what;
    const std::vector<XRectangle>* shape;
    int x, y;
    bool in;
  };
  const Case cases[] = {
      {"the back's see-through corner", &back, 0, 0, false},
      {"the back's far corner", &back, kW - 1, kH - 1, false},
      {"the back's rim", &back, 150, 0, true},
      {"the back's panel", &back, 150, 100, true},
      {"the front's keyed background", &front, 5, 5, false},
      {"the front's keyed background by its corner", &front, kW - 1, kH - 1, false},
      {"the front's control", &front, kHoverArea.left, kHoverArea.top, true},
      {"the front's control, last pixel", &front, kHoverArea.right - 1, kHoverArea.bottom - 1, true},
      {"beside the front's control", &front, kHoverArea.right, kHoverArea.top, false},
  };
  for (const Case& c : cases) EXPECT_EQ(inside(*c.shape, c.x, c.y), c.in) << c.what;

  // On the screen: the desktop around the frame, never a box of colour.
  EXPECT_EQ(screen_pixel(kAt.x, kAt.y), kRoot);
  EXPECT_EQ(screen_pixel(kAt.x + kW - 1, kAt.y + kH - 1), kRoot);
  EXPECT_EQ(screen_pixel(kAt.x + 150, kAt.y + 100), 0xFFFFFFu) << "the panel shows through the key";
  EXPECT_EQ(screen_pixel(kAt.x + kHoverArea.left + 1, kAt.y + kHoverArea.top + 1), 0x1E1EC8u);
}

// The real thing: Debian's xcompmgr blends the ARGB windows over the
// desktop it paints itself.
TEST_F(X11LayeredTest, UnderXcompmgrTheDesktopShowsAroundTheRoundedFrame) {
  const char* program = "/usr/bin/xcompmgr";
  if (access(program, X_OK) != 0) GTEST_SKIP() << "xcompmgr is not installed";
  const pid_t test = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != test) _exit(127);
    close_range(3, ~0u, 0);
    execl(program, program, nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stop{pid};
  ::Atom cm = XInternAtom(dpy_, "_NET_WM_CM_S0", False);
  ASSERT_TRUE(settle([&] { return XGetSelectionOwner(dpy_, cm) != 0; })) << "xcompmgr took over";
  for (bool x_windows_first : {false, true}) {
    SCOPED_TRACE(x_windows_first ? "X windows made again" : "X windows made layered");
    frame_ = make_frame(x_windows_first);
    settle();
    expect_desktop_around_the_frame();
    DestroyWindow(frame_.front);
    DestroyWindow(frame_.back);
    frame_ = Frame{};
    settle();
  }
}

void X11LayeredTest::expect_desktop_around_the_frame() {
  ASSERT_EQ(depth_of(frame_.back), 32);
  uint32_t desktop = screen_pixel(5, 5);
  auto half_dark = [](uint32_t c) {
    auto ch = [&](int s) { return ((c >> s) & 0xFF) * 127 / 255; };
    return ch(16) << 16 | ch(8) << 8 | ch(0);
  };
  auto rim_blends = [&](uint32_t rim) {
    for (int s : {16, 8, 0})
      if (std::abs(int((rim >> s) & 0xFF) - int((half_dark(desktop) >> s) & 0xFF)) > 2) return false;
    return true;
  };
  const POINT panel{kAt.x + 150, kAt.y + 100}, rim{kAt.x + 150, kAt.y + 1},
      far_corner{kAt.x + kW - 1, kAt.y + kH - 1},
      hover{kAt.x + kHoverArea.left + 1, kAt.y + kHoverArea.top + 1};
  // The compositor repaints each window in its own time: wait for the whole
  // picture, then say which part of it is wrong.
  settle([&] {
    return screen_pixel(panel.x, panel.y) == 0xFFFFFFu && screen_pixel(kAt.x, kAt.y) == desktop &&
           screen_pixel(far_corner.x, far_corner.y) == desktop &&
           rim_blends(screen_pixel(rim.x, rim.y)) && screen_pixel(hover.x, hover.y) == 0x1E1EC8u;
  });
  EXPECT_EQ(screen_pixel(panel.x, panel.y), 0xFFFFFFu) << "the panel, through the front window's key";
  EXPECT_EQ(screen_pixel(kAt.x, kAt.y), desktop) << "the see-through corner shows the desktop";
  EXPECT_EQ(screen_pixel(far_corner.x, far_corner.y), desktop);
  EXPECT_TRUE(rim_blends(screen_pixel(rim.x, rim.y)))
      << "the rim blends: " << std::hex << screen_pixel(rim.x, rim.y);
  EXPECT_EQ(screen_pixel(hover.x, hover.y), 0x1E1EC8u);
}

TEST_F(X11LayeredTest, ACompositorStartingLaterGivesTheFrameTheArgbVisual) {
  frame_ = make_frame();
  std::vector<uint32_t> blue(4, 0xFF0000FFu);
  HICON icon = CreateIconFromPixels(2, 2, blue.data());
  SendMessageA(frame_.back, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  settle();
  ASSERT_EQ(depth_of(frame_.back), 24);
  start_compositor_stand_in();
  EXPECT_TRUE(settle([&] { return depth_of(frame_.back) == 32 && depth_of(frame_.front) == 32; }));
  EXPECT_TRUE(settle([&] { return window_pixel(frame_.back, 150, 100) == 0xFFFFFFFFu; }))
      << "shown again in its new X window";

  // The new X window keeps what the old one told the window manager.
  ::Window back = platform::x11_window_of(frame_.back), owner = 0;
  EXPECT_TRUE(XGetTransientForHint(dpy_, platform::x11_window_of(frame_.front), &owner));
  EXPECT_EQ(owner, back);
  ::Atom type;
  int format;
  unsigned long count = 0, rest;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy_, back, XInternAtom(dpy_, "_NET_WM_ICON", False), 0, 64, False, AnyPropertyType, &type,
                     &format, &count, &rest, &data);
  EXPECT_EQ(count, 6u) << "its icon";
  if (data) XFree(data);
  DestroyIcon(icon);
}

// A hover composes and uploads just the control that changed, with or
// without a compositor.
TEST_F(X11LayeredTest, AHoverComposesAndUploadsOnlyTheHoveredControl) {
  for (bool compositor : {false, true}) {
    SCOPED_TRACE(compositor ? "with a compositor" : "without a compositor");
    if (compositor) start_compositor_stand_in();
    frame_ = make_frame();
    g_hot = false;
    move_pointer(kAt.x + 10, kAt.y + 150);  // over the frame, off the control
    settle();
    ASSERT_FALSE(g_hot);
    int paints = g_hover_paints;
    platform::PresenterStatistics before = platform::presenter_statistics();

    move_pointer(kAt.x + kHoverArea.left + 5, kAt.y + kHoverArea.top + 5);
    ASSERT_TRUE(settle([&] { return g_hot && g_hover_paints > paints; }));
    settle();
    platform::PresenterStatistics after = platform::presenter_statistics();
    const uint64_t area = uint64_t(kHoverArea.right - kHoverArea.left) * (kHoverArea.bottom - kHoverArea.top);
    EXPECT_EQ(after.composed_pixels - before.composed_pixels, area);
    EXPECT_EQ(after.uploaded_pixels - before.uploaded_pixels, area);
    EXPECT_EQ(window_pixel(frame_.front, kHoverArea.left + 2, kHoverArea.top + 2) & 0xFFFFFF, 0xC81E1Eu)
        << "the hot look reached the server";

    DestroyWindow(frame_.front);
    DestroyWindow(frame_.back);
    frame_ = Frame{};
    settle();
  }
}

// Without a compositor the rim is blended over the desktop colour by us;
// with nothing of ours under the frame a drag changes none of that, so the
// frame moves without composing a pixel.
TEST_F(X11LayeredTest, DraggingTheFrameComposesNothingAgain) {
  frame_ = make_frame();
  settle();
  platform::PresenterStatistics before = platform::presenter_statistics();
  for (int step = 1; step <= 3; ++step) {
    SetWindowPos(frame_.back, nullptr, kAt.x + 20 * step, kAt.y + 10 * step, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(frame_.front, nullptr, kAt.x + 20 * step, kAt.y + 10 * step, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle();
  }
  EXPECT_EQ(platform::presenter_statistics().composed_pixels - before.composed_pixels, 0u);
  EXPECT_EQ(screen_pixel(kAt.x + 60 + 150, kAt.y + 30 + 100), 0xFFFFFFu) << "the panel moved";
  EXPECT_EQ(screen_pixel(kAt.x + 60, kAt.y + 30), kRoot) << "its corner still shows the desktop";
  EXPECT_EQ(screen_pixel(kAt.x + 10, kAt.y + 5), kRoot) << "nothing left where it was";

  // A window of ours going under the frame is part of what the rim shows.
  HWND under = CreateWindowExA(0, "Static", "", WS_POPUP, kAt.x + 40, kAt.y + 20, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  SetWindowPos(under, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  settle();
  EXPECT_GT(platform::presenter_statistics().composed_pixels - before.composed_pixels,
            uint64_t(kW) * kH) << "the panel, composed again over it";
  DestroyWindow(under);
}

}  // namespace
