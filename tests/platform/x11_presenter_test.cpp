// The program in real X windows: each test starts its own Xvfb (on a display
// number the server picks itself), shows windows through the X11 presenter,
// reads the pixels back from the server and drives the pointer and keyboard
// through XTEST.
#include "platform/gui/x11_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/button.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/tray_icon.h"
#include "platform/gui/windows.h"
#include "tests/support/presenter_on_xvfb.h"
#include "tests/support/layered_picture.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Adds to the Xvfb fixture one helper that sends a left click as a user would; every test here
// reads the server back through the fixture's own display connection `dpy_`, so what it sees is
// what the X server really shows.
class X11PresenterTest : public test_support::PresenterOnXvfb {
 protected:
  // Moves the pointer, then presses and releases button 1, all through XTEST. XFlush only sends
  // the requests without waiting for the server, so callers settle() before checking what the
  // click did.
  void click(int x, int y) {
    XTestFakeMotionEvent(dpy_, 0, x, y, 0);
    XTestFakeButtonEvent(dpy_, 1, True, 0);
    XTestFakeButtonEvent(dpy_, 1, False, 0);
    XFlush(dpy_);
  }
};

// COLORREF keeps red in the low byte (0x00BBGGRR), while an X pixel is 0xRRGGBB, so red and blue
// swap places: RGB(10, 20, 30) is 0x1E140A and becomes 0x0A141E.
uint32_t rgb_of(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// ---- A dialog and its pixels ----------------------------------------------------------

int g_clicks = 0;

// Counts only BN_CLICKED from control 1001. Returning FALSE for every other message leaves it to
// the default dialog handling.
INT_PTR dialog_proc(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && LOWORD(wp) == 1001 && HIWORD(wp) == BN_CLICKED) {
    ++g_clicks;
    return TRUE;
  }
  return FALSE;
}

// The template is built once, in a static, and each call creates a new modeless dialog from it.
// The caption is not ASCII, so the title test checks the UTF-8 path.
HWND make_dialog() {
  static DialogTemplate t = [] {
    DialogTemplate d;
    d.x = 20;
    d.y = 20;
    d.cx = 160;
    d.cy = 80;
    d.caption = "系统设置";
    d.items.push_back(DialogItemTemplate{"Button", "确定", 1001, 50, 40, 60, 20, WS_VISIBLE | WS_TABSTOP, 0});
    return d;
  }();
  return CreateDialogIndirectParamA(nullptr, &t, nullptr, dialog_proc, 0);
}

TEST_F(X11PresenterTest, DialogShowsOnTheServerWithTheLayersPixelsAndTitle) {
  HWND dlg = keep(make_dialog());
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  settle();

  ::Window xid = platform::x11_window_of(dlg);
  ASSERT_NE(xid, 0u);
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(dpy_, xid, &attrs));
  EXPECT_EQ(attrs.map_state, IsViewable);

  RECT r;
  GetWindowRect(dlg, &r);
  EXPECT_EQ(attrs.x, r.left);
  EXPECT_EQ(attrs.width, r.right - r.left);
  // The layer's own picture of the dialog is the reference. Its alpha byte is masked off below
  // because the server's pixels carry no alpha.
  platform::WindowImage expected = platform::render_window(dlg);
  std::vector<uint32_t> shown = server_rgb(r);
  // Equal sizes come first so the loops below cannot index past the end of `expected.pixels`.
  ASSERT_EQ(shown.size(), expected.pixels.size());
  int differing = 0;
  for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != (expected.pixels[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0) << "the server shows the layer's pixels";

  Atom name = XInternAtom(dpy_, "_NET_WM_NAME", False), utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, rest;
  unsigned char* data = nullptr;
  // Asking for type UTF8_STRING with format 8 makes `count` the number of bytes, so the comparison
  // covers the whole title and nothing after it.
  ASSERT_EQ(XGetWindowProperty(dpy_, xid, name, 0, 64, False, utf8, &type, &format, &count, &rest, &data), Success);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), std::string(reinterpret_cast<const char*>(u8"系统设置")));
  XFree(data);

  // Moved and repainted by the layer: the server follows.
  SetWindowPos(dlg, nullptr, 100, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Changing the button text forces a repaint, so the second comparison checks new content and not
  // only the new position.
  SetWindowTextA(GetDlgItem(dlg, 1001), "取消");
  settle();
  ASSERT_TRUE(XGetWindowAttributes(dpy_, xid, &attrs));
  EXPECT_EQ(attrs.x, 100);
  EXPECT_EQ(attrs.y, 120);
  expected = platform::render_window(dlg);
  GetWindowRect(dlg, &r);
  shown = server_rgb(r);
  differing = 0;
  for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != (expected.pixels[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0);

  // Its icon reaches the window manager, straight ARGB.
  std::vector<uint32_t> half_blue(4, 0x80000080u);  // premultiplied: half-transparent full blue
  // Premultiplied 0x80000080 is alpha 0x80 over blue 0x80; unpremultiplied, blue is 0x80 * 255 /
  // 0x80 = 255, hence 0x800000FF below. _NET_WM_ICON holds width and height and then width *
  // height pixels, so 2 + 4 = 6 values.
  HICON icon = CreateIconFromPixels(2, 2, half_blue.data());
  SendMessageA(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  settle();
  Atom net_icon = XInternAtom(dpy_, "_NET_WM_ICON", False);
  data = nullptr;
  ASSERT_EQ(XGetWindowProperty(dpy_, xid, net_icon, 0, 64, False, XA_CARDINAL, &type, &format, &count, &rest, &data),
            Success);
  ASSERT_NE(data, nullptr);
  // Xlib hands back format-32 properties as arrays of long, even where long is 64 bits, so the
  // values are read as long and not as uint32_t.
  const long* values = reinterpret_cast<const long*>(data);
  ASSERT_EQ(count, 6u);
  EXPECT_EQ(values[0], 2);
  EXPECT_EQ(values[1], 2);
  EXPECT_EQ(uint32_t(values[2]), 0x800000FFu);
  XFree(data);

  // Hidden: unmapped.
  ShowWindow(dlg, SW_HIDE);
  settle();
  ASSERT_TRUE(XGetWindowAttributes(dpy_, xid, &attrs));
  EXPECT_EQ(attrs.map_state, IsUnmapped);
}

TEST_F(X11PresenterTest, ClickInjectedThroughXTestReachesTheButton) {
  int event_base, error_base, major, minor;
  // Without the XTEST extension no fake event can be sent, so the test stops here.
  ASSERT_TRUE(XTestQueryExtension(dpy_, &event_base, &error_base, &major, &minor));
  g_clicks = 0;
  HWND dlg = keep(make_dialog());
  ShowWindow(dlg, SW_SHOW);
  settle();
  RECT b;
  GetWindowRect(GetDlgItem(dlg, 1001), &b);
  click((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  // Waits until exactly one BN_CLICKED has been counted; the count was reset to 0 before the
  // dialog was made.
  EXPECT_TRUE(settle([] { return g_clicks == 1; })) << "BN_CLICKED reached the dialog";

  // A click beside the button is no click on it.
  click(b.right + 10, b.bottom + 10);
  settle();
  // Ten pixels right of and below the button's rectangle lies outside it, so the count must stay
  // at 1.
  EXPECT_EQ(g_clicks, 1);
}

// ---- Keyboard and wheel ------------------------------------------------------------

std::vector<std::pair<UINT, WPARAM>> g_keys_seen;

// Records each character, key-down and wheel message in arrival order, along with its wParam, for
// the checks below.
LRESULT key_probe_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR || msg == WM_KEYDOWN || msg == WM_MOUSEWHEEL) g_keys_seen.emplace_back(msg, wp);
  return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(X11PresenterTest, KeysTextAndWheelBecomeWindowMessages) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = key_probe_proc;
  wc.lpszClassName = "X11KeyProbe";
  wc.hbrBackground = CreateSolidBrush(RGB(10, 20, 30));
  RegisterClassA(&wc);
  HWND w = keep(CreateWindowExA(0, "X11KeyProbe", "probe", WS_POPUP | WS_VISIBLE, 50, 50, 120, 80, nullptr,
                                nullptr, nullptr, nullptr));
  SetFocus(w);
  settle();
  g_keys_seen.clear();
  click(60, 60);  // the pointer over the window; X gives it the keyboard
  settle();
  // Presses and releases the key that the current keyboard map gives the keysym. Nothing is
  // flushed here; the XFlush after the wheel event sends all of these requests together.
  auto key = [&](KeySym sym) {
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    XTestFakeKeyEvent(dpy_, code, True, 0);
    XTestFakeKeyEvent(dpy_, code, False, 0);
  };
  key(XK_a);             // translated by the layer from its key
  key(XK_bracketleft);   // text the layer does not translate itself
  // Button 4 is X's wheel-up. It should arrive as one WM_MOUSEWHEEL notch with a delta of +120.
  XTestFakeButtonEvent(dpy_, 4, True, 0);
  XTestFakeButtonEvent(dpy_, 4, False, 0);
  XFlush(dpy_);
  auto seen = [&](UINT m, WPARAM wp) {
    for (auto& [mm, ww] : g_keys_seen)
      if (mm == m && ww == wp) return true;
    return false;
  };
  // Waits for both characters; the key-down checks after it then run on the messages already
  // recorded.
  EXPECT_TRUE(settle([&] { return seen(WM_CHAR, '[') && seen(WM_CHAR, 'a'); }));
  EXPECT_TRUE(seen(WM_KEYDOWN, 'A'));
  // 0xDB is the Windows virtual key for the '[' key on a US layout.
  EXPECT_TRUE(seen(WM_KEYDOWN, 0xDB));
  int chars = 0;
  for (auto& [m, wp] : g_keys_seen) chars += m == WM_CHAR;
  // Exactly two WM_CHAR messages means neither key produced its text twice, once from the layer's
  // own translation and again from the server's text.
  EXPECT_EQ(chars, 2) << "each key typed once";
  EXPECT_TRUE(settle([&] {
    for (auto& [m, wp] : g_keys_seen)
      if (m == WM_MOUSEWHEEL && short(HIWORD(wp)) == 120) return true;
    return false;
  }));
}

// ---- The layered pair of the main window --------------------------------------------

LRESULT keyed_front_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Fills the whole client area with pure green and returns 1 so nothing erases it again. With the
  // colour key set on this window, that green is what turns see-through.
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(h, &r);
    HBRUSH key = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(reinterpret_cast<HDC>(wp), &r, key);
    DeleteObject(key);
    return 1;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(X11PresenterTest, LayeredFrameShowsThePanelAndTheKeyedWindowsControlsOverIt) {
  // The desktop as the server paints it, in the layer's desktop colour,
  // which the rim is blended over when no compositor runs.
  uint32_t desktop = rgb_of(GetSysColor(COLOR_BACKGROUND));
  // The root window gets the layer's desktop colour, so the see-through corner and the blended rim
  // can be compared with a known value.
  XSetWindowBackground(dpy_, DefaultRootWindow(dpy_), desktop);
  XClearWindow(dpy_, DefaultRootWindow(dpy_));
  XSync(dpy_, False);

  // The back window: a white panel with a see-through corner and a
  // half-transparent dark rim, as UpdateLayeredWindow gets it.
  const int W = 100, H = 80;
  HWND back = keep(CreateWindowExA(WS_EX_LAYERED, "Static", "back", WS_POPUP, 0, 0, W, H, nullptr, nullptr,
                                   nullptr, nullptr));
  // The callback returns one premultiplied pixel for each window coordinate; the picture is placed
  // at (200, 150) on the screen, so the back window spans 200..299 by 150..229.
  ASSERT_TRUE(test_support::set_layered_picture(back, POINT{200, 150}, W, H, [&](int x, int y) {
    if (x == 0 && y == 0) return 0u;  // the rounded corner
    bool rim = x < 4 || y < 4 || x >= W - 4 || y >= H - 4;
    return rim ? 0x80000000u : 0xFFFFFFFFu;  // premultiplied
  }));
  ShowWindow(back, SW_SHOWNA);

  // The front window: keyed on pure green, with a button on it.
  WNDCLASSA wc{};
  wc.lpfnWndProc = keyed_front_proc;
  wc.lpszClassName = "X11KeyedFront";
  RegisterClassA(&wc);
  // The front window is owned by the back one and lies inside it, at 210..289 by 160..219.
  HWND front = keep(CreateWindowExA(WS_EX_LAYERED, "X11KeyedFront", "front", WS_POPUP, 210, 160, 80, 60, back,
                                    nullptr, nullptr, nullptr));
  // With LWA_COLORKEY only the key matters; the alpha argument of 0 is not used.
  ASSERT_TRUE(SetLayeredWindowAttributes(front, RGB(0, 255, 0), 0, LWA_COLORKEY));
  HWND button = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 10, 10, 40, 20, front, nullptr,
                                nullptr, nullptr);
  ShowWindow(front, SW_SHOW);
  settle();

  // The result of the rim's premultiplied 0x80000000 over the desktop: each channel is kept at
  // (255 - 128) / 255, so a channel of 128 becomes 128 * 127 / 255 = 63.
  auto half_dark = [](uint32_t c) {
    auto ch = [&](int s) { return ((c >> s) & 0xFF) * 127 / 255; };
    return ch(16) << 16 | ch(8) << 8 | ch(0);
  };
  EXPECT_EQ(screen_pixel(200, 150), desktop) << "the see-through corner";
  // (250, 150) is the back window's top row, above the front window, so the rim lies straight on
  // the desktop. A tolerance of 1 allows for rounding.
  uint32_t rim = screen_pixel(250, 150);
  for (int s : {16, 8, 0})
    EXPECT_NEAR(int((rim >> s) & 0xFF), int((half_dark(desktop) >> s) & 0xFF), 1) << "the rim blends";
  // Front-local (70, 50) is keyed green; back-local (80, 60) is inside the rim (it ends at 96 and
  // 76), so the white panel shows.
  EXPECT_EQ(screen_pixel(280, 210), 0xFFFFFFu) << "the key colour shows the panel";
  EXPECT_EQ(screen_pixel(210, 160), 0xFFFFFFu);

  platform::WindowImage face = platform::render_window(button);
  RECT br;
  GetWindowRect(button, &br);
  std::vector<uint32_t> shown = server_rgb(br);
  int differing = 0;
  for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != (face.pixels[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0) << "the button shows over the panel";
  // The middle of the button must not come out as the key colour, which would mean the button
  // itself had been keyed away.
  EXPECT_NE(screen_pixel(br.left + 20, br.top + 10), 0x00FF00u);

  // The back window is dragged: both its own pixels and the panel under the
  // front window follow.
  SetWindowPos(back, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // At (400, 300) the front window lies clear of the back window's 200..299 span, so nothing of
  // the panel is under its keyed area.
  SetWindowPos(front, nullptr, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  settle();
  // Front-local (70, 50) is keyed and has no panel beneath it.
  EXPECT_EQ(screen_pixel(470, 350), desktop) << "off the panel the key shows the desktop";
}

// ---- A native child for SDL ----------------------------------------------------------

// Owned windows stay off the taskbar unless they ask for an entry; as on
// Windows, a changed request takes effect when the window is shown again.
TEST_F(X11PresenterTest, AnOwnedWindowTakesATaskbarEntryOnlyWhenItAsksForOne) {
  HWND owner = keep(CreateWindowExA(0, "Static", "owner", WS_POPUP | WS_VISIBLE, 10, 10, 100, 60, nullptr,
                                    nullptr, nullptr, nullptr));
  HWND owned = keep(CreateWindowExA(0, "Static", "owned", WS_POPUP, 30, 30, 100, 60, owner, nullptr, nullptr,
                                    nullptr));
  ::Atom state = XInternAtom(dpy_, "_NET_WM_STATE", False);
  ::Atom skip = XInternAtom(dpy_, "_NET_WM_STATE_SKIP_TASKBAR", False);
  // Reads up to 16 atoms of _NET_WM_STATE. A missing property or a failed read counts as not
  // skipping the taskbar.
  auto skips_taskbar = [&](HWND h) {
    ::Atom type;
    int format;
    unsigned long count = 0, rest;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy_, platform::x11_window_of(h), state, 0, 16, False, XA_ATOM, &type, &format,
                           &count, &rest, &data) == Success && data) {
      for (unsigned long i = 0; i < count; ++i) found |= reinterpret_cast<::Atom*>(data)[i] == skip;
      XFree(data);
    }
    return found;
  };
  // The style changes while the window is hidden, so it is the next show that must apply it. Each
  // settle lets a step reach the server before the next one starts.
  auto show_again = [&](DWORD ex_style) {
    ShowWindow(owned, SW_HIDE);
    settle();
    SetWindowLongA(owned, GWL_EXSTYLE, LONG(ex_style));
    ShowWindow(owned, SW_SHOWNOACTIVATE);
    settle();
  };

  // An owned window without WS_EX_APPWINDOW skips the taskbar; its owner, which has no owner, does
  // not. The two reshows check both directions of the change.
  ShowWindow(owned, SW_SHOWNOACTIVATE);
  settle();
  EXPECT_FALSE(skips_taskbar(owner));
  EXPECT_TRUE(skips_taskbar(owned));
  show_again(WS_EX_APPWINDOW);
  EXPECT_FALSE(skips_taskbar(owned));
  show_again(0);
  EXPECT_TRUE(skips_taskbar(owned));
}

TEST_F(X11PresenterTest, NativeChildWindowIsARealMappedXChild) {
  HWND top = keep(CreateWindowExA(0, "Static", "video", WS_POPUP | WS_VISIBLE, 30, 40, 200, 150, nullptr,
                                  nullptr, nullptr, nullptr));
  HWND area = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 20, 10, 160, 120, top, nullptr, nullptr,
                              nullptr);
  settle();
  // Asking twice must give the same X window; a top-level window has none and gives 0.
  unsigned long id = platform::native_child_window(area);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(platform::native_child_window(area), id) << "one native window per child";
  EXPECT_EQ(platform::native_child_window(top), 0u);
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(dpy_, id, &attrs));
  EXPECT_EQ(attrs.map_state, IsViewable);
  // X reports position relative to the parent, which is the top window's X window, so these are
  // the child's client coordinates.
  EXPECT_EQ(attrs.x, 20);
  EXPECT_EQ(attrs.y, 10);
  EXPECT_EQ(attrs.width, 160);
  ::Window root, parent, *children = nullptr;
  unsigned n;
  // XQueryTree allocates the list of children; only the parent is needed, so the list is freed at
  // once.
  ASSERT_TRUE(XQueryTree(dpy_, id, &root, &parent, &children, &n));
  if (children) XFree(children);
  EXPECT_EQ(parent, platform::x11_window_of(top));

  // A move and a resize together: both the position (x) and the size (height) must reach the X
  // child.
  MoveWindow(area, 5, 6, 100, 80, TRUE);
  settle();
  ASSERT_TRUE(XGetWindowAttributes(dpy_, id, &attrs));
  EXPECT_EQ(attrs.x, 5);
  EXPECT_EQ(attrs.height, 80);
}

// ---- The tray icon through a tray host --------------------------------------------

std::vector<LPARAM> g_tray_callbacks;

LRESULT tray_owner_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Keeps the lParam of the callback message for icon 128 only; here it carries the mouse message,
  // which the checks below look for.
  if (msg == WM_USER + 1001 && wp == 128) g_tray_callbacks.push_back(lp);
  return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(X11PresenterTest, TrayIconDocksWithTheTrayHostAndReportsClicks) {
  // A stand-in tray host: owns the tray selection and embeds what asks.
  ::Window host = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 700, 0, 24, 24, 0, 0, 0);
  Atom selection = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False);
  Atom opcode = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_OPCODE", False);
  XSetSelectionOwner(dpy_, selection, host, CurrentTime);
  XMapWindow(dpy_, host);
  XSync(dpy_, False);

  WNDCLASSA wc{};
  wc.lpfnWndProc = tray_owner_proc;
  wc.lpszClassName = "X11TrayOwner";
  RegisterClassA(&wc);
  HWND owner = keep(CreateWindowExA(0, "X11TrayOwner", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr));
  std::vector<uint32_t> red(16 * 16, 0xFFFF0000u);
  NOTIFYICONDATAA nid{};
  nid.cbSize = 88;
  nid.hWnd = owner;
  nid.uID = 128;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = WM_USER + 1001;
  nid.hIcon = CreateIconFromPixels(16, 16, red.data());
  strcpy(nid.szTip, "Tarnwick看护");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));

  ::Window icon = 0;
  // Drains the events sent to the host. A _NET_SYSTEM_TRAY_OPCODE message whose data.l[1] is 0 is
  // a dock request, and data.l[2] is the window to embed.
  EXPECT_TRUE(settle([&] {
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == 0)
        icon = ::Window(ev.xclient.data.l[2]);
    }
    return icon != 0;
  })) << "the icon asked to be docked";
  ASSERT_NE(icon, 0u);
  // The test embeds the icon itself, as a real tray host would: reparented to the host's origin
  // and mapped.
  XReparentWindow(dpy_, icon, host, 0, 0);
  XMapWindow(dpy_, icon);
  XSync(dpy_, False);
  // (712, 12) is the middle of the host at (700, 0), so the opaque red icon must show there as
  // 0xFF0000.
  EXPECT_TRUE(settle([&] { return screen_pixel(712, 12) == 0xFF0000u; })) << "the icon's pixels show";

  click(712, 12);
  EXPECT_TRUE(settle([] {
    return std::find(g_tray_callbacks.begin(), g_tray_callbacks.end(), LPARAM(WM_LBUTTONUP)) !=
           g_tray_callbacks.end();
  })) << "the click reached the icon's window as its callback message";
  EXPECT_NE(std::find(g_tray_callbacks.begin(), g_tray_callbacks.end(), LPARAM(WM_LBUTTONDOWN)),
            g_tray_callbacks.end());

  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
  settle();
  XWindowAttributes attrs;
  // After removal the icon's X window is either gone, which makes XGetWindowAttributes fail, or no
  // longer viewable.
  EXPECT_FALSE(XGetWindowAttributes(dpy_, icon, &attrs) && attrs.map_state == IsViewable) << "removed with the icon";
  DestroyIcon(nid.hIcon);
}

}  // namespace
