// Cursors on an X server of the test's own: with the pointer moved by XTEST
// over a window, the cursor the server shows (read back through XFixes) is
// the one the window chose in WM_SETCURSOR, or its class cursor, as the
// matching X cursor-font shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/edit.h"
#include "platform/gui/header_control.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/windows.h"
#include "platform/gui/x11_presenter.h"
#include "tests/support/presenter_on_xvfb.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace {

struct CursorPicture {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const CursorPicture&) const = default;
};

// A button with a hand cursor, as a skinned button given IDC_HAND.
LRESULT CALLBACK hand_button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SETCURSOR) {
    SetCursor(LoadCursorA(nullptr, IDC_HAND));
    return TRUE;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

class X11CursorTest : public test_support::PresenterOnXvfb {
 protected:
  void SetUp() override {
    PresenterOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int event_base, error_base;
    ASSERT_TRUE(XFixesQueryExtension(dpy_, &event_base, &error_base)) << "the server has no XFixes";
  }

  void TearDown() override {
    if (host_ && IsWindow(host_)) DestroyWindow(host_);
    PresenterOnXvfb::TearDown();
  }

  CursorPicture shown_cursor() {
    CursorPicture p;
    XFixesCursorImage* c = XFixesGetCursorImage(dpy_);
    if (!c) return p;
    p.width = c->width;
    p.height = c->height;
    p.xhot = c->xhot;
    p.yhot = c->yhot;
    p.pixels.assign(c->pixels, c->pixels + size_t(c->width) * size_t(c->height));
    XFree(c);
    return p;
  }

  void move_pointer(int x, int y) {
    XTestFakeMotionEvent(dpy_, 0, x, y, 0);
    XSync(dpy_, False);
  }

  // What the server shows for a cursor-font shape, through a window of the
  // test's own in a corner the layer's windows leave free.
  CursorPicture picture_of_shape(unsigned shape) {
    ::Window root = DefaultRootWindow(dpy_);
    ::Window w = XCreateSimpleWindow(dpy_, root, 760, 560, 30, 30, 0, 0, 0);
    Cursor c = XCreateFontCursor(dpy_, shape);
    XDefineCursor(dpy_, w, c);
    XMapWindow(dpy_, w);
    XSync(dpy_, False);
    move_pointer(775, 575);
    CursorPicture p = shown_cursor();
    XDestroyWindow(dpy_, w);
    XFreeCursor(dpy_, c);
    XSync(dpy_, False);
    return p;
  }

  // A window (arrow class cursor) holding a hand button, a child with a
  // wait class cursor, a header with one 100-pixel column and an edit.
  void make_windows() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "X11CursorHost";
    RegisterClassA(&wc);
    wc.lpszClassName = "X11CursorWait";
    wc.hCursor = LoadCursorA(nullptr, IDC_WAIT);
    RegisterClassA(&wc);
    wc.lpszClassName = "X11HandButton";
    wc.lpfnWndProc = hand_button_proc;
    wc.hCursor = nullptr;
    RegisterClassA(&wc);

    host_ = CreateWindowExA(0, "X11CursorHost", "cursors", WS_POPUP | WS_VISIBLE, kLeft, kTop, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
    auto child = [&](const char* cls, int x, int y, int w, int h) {
      return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE, x, y, w, h, host_, nullptr, nullptr, nullptr);
    };
    child("X11HandButton", 20, 20, 100, 30);
    child("X11CursorWait", 20, 70, 100, 30);
    HWND header = child(WC_HEADER, 150, 20, 200, 24);
    HDITEMA item{};
    item.mask = HDI_WIDTH;
    item.cxy = 100;
    SendMessageA(header, HDM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    child(WC_EDIT, 150, 70, 200, 24);
  }

  static constexpr int kLeft = 50, kTop = 50;
  HWND host_ = nullptr;
};

TEST_F(X11CursorTest, TheWindowUnderThePointerShowsTheCursorItChose) {
  struct Case {
    const char* where;
    POINT at;  // in the host window
    unsigned shape;
  };
  const Case cases[] = {
      {"hand button", {70, 35}, XC_hand2},
      {"child with a wait class cursor", {70, 85}, XC_watch},
      {"header divider", {250, 32}, XC_sb_h_double_arrow},
      {"edit", {250, 82}, XC_xterm},
      {"hand button again", {70, 35}, XC_hand2},
      {"plain window", {300, 250}, XC_left_ptr},
  };
  std::vector<CursorPicture> expected;
  for (const Case& c : cases) expected.push_back(picture_of_shape(c.shape));
  ASSERT_NE(expected[0], expected[3]) << "the server shows the shapes alike; nothing to tell apart";

  make_windows();
  settle();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].where);
    move_pointer(kLeft + cases[i].at.x, kTop + cases[i].at.y);
    EXPECT_TRUE(settle([&] { return shown_cursor() == expected[i]; })) << "the server shows another cursor";
  }
}

}  // namespace
