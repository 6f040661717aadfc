// The edit on a real X server: keys typed through XTEST reach it through the
// X11 presenter, and cut/copy/paste go through the server's CLIPBOARD
// selection, read and served by another X client (the test itself).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/text_codec.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/windows.h"
#include "tests/support/presenter_on_xvfb.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class EditOnX11Test : public test_support::PresenterOnXvfb {
 protected:
  void SetUp() override {
    PresenterOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    parent_ = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 40, 40, 260, 60, nullptr, nullptr, nullptr,
                              nullptr);
    edit_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_EDIT, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 24,
                            parent_, reinterpret_cast<HMENU>(uintptr_t(100)), nullptr, nullptr);
    settle();
    // A click into the edit: X gives our window the keyboard, the layer the edit.
    RECT r;
    GetWindowRect(edit_, &r);
    XTestFakeMotionEvent(dpy_, 0, r.left + 20, r.top + 10, 0);
    XTestFakeButtonEvent(dpy_, 1, True, 0);
    XTestFakeButtonEvent(dpy_, 1, False, 0);
    XFlush(dpy_);
    ASSERT_TRUE(settle([&] { return GetFocus() == edit_; }));
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    PresenterOnXvfb::TearDown();
  }

  void press(KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down ? True : False, 0);
    XFlush(dpy_);
  }
  void tap(KeySym sym) {
    press(sym, true);
    press(sym, false);
  }
  // A key (virtual key `vk`) with a modifier held. The layer translates keys
  // with the key state of when it takes them, so the modifier goes down
  // before and up only after the key has been taken.
  void chord(KeySym modifier, UINT modifier_vk, KeySym sym, UINT vk) {
    press(modifier, true);
    ASSERT_TRUE(settle([&] { return GetKeyState(int(modifier_vk)) < 0; }));
    press(sym, true);
    ASSERT_TRUE(settle([&] { return GetKeyState(int(vk)) < 0; }));
    press(sym, false);
    ASSERT_TRUE(settle([&] { return GetKeyState(int(vk)) >= 0; }));
    platform::pump_messages();
    press(modifier, false);
    ASSERT_TRUE(settle([&] { return GetKeyState(int(modifier_vk)) >= 0; }));
  }

  std::string text() const {
    char buf[128] = {};
    GetWindowTextA(edit_, buf, sizeof buf);
    return buf;
  }

  HWND parent_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(EditOnX11Test, KeysTypedOnTheServerArriveAsTextInTheEdit) {
  for (KeySym k : {XK_c, XK_a, XK_m, XK_1, XK_space, XK_bracketleft, XK_x}) tap(k);
  ASSERT_TRUE(settle([&] { return text() == "cam1 [x"; })) << text();
  tap(XK_BackSpace);
  tap(XK_Left);
  tap(XK_Delete);
  EXPECT_TRUE(settle([&] { return text() == "cam1 "; })) << text();
  chord(XK_Shift_L, VK_SHIFT, XK_z, 'Z');
  EXPECT_TRUE(settle([&] { return text() == "cam1 Z"; })) << text();
}

// Reads the CLIPBOARD selection as UTF-8 through a connection of its own.
std::string read_clipboard(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return "no display";
  ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom prop = XInternAtom(d, "TEST_PASTE", False);
  XConvertSelection(d, clipboard, utf8, prop, w, CurrentTime);
  XFlush(d);
  std::string out = "no answer";
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (!XPending(d)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != SelectionNotify) continue;
    out = "refused";
    if (ev.xselection.property != None) {
      Atom type;
      int format;
      unsigned long n, rest;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, w, prop, 0, 1024, True, AnyPropertyType, &type, &format, &n, &rest, &data);
      if (data) {
        out.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
      }
    }
    break;
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return out;
}

TEST_F(EditOnX11Test, CopyAndPasteGoThroughTheServersClipboard) {
  SetWindowTextA(edit_, "相机 one");
  SendMessageA(edit_, EM_SETSEL, 0, -1);
  chord(XK_Control_L, VK_CONTROL, XK_c, 'C');
  // The layer's clipboard thread takes the selection a moment after the
  // copy: until then the server says nobody has one.
  std::string copied = read_clipboard(server_.display());
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       copied == "refused" && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    copied = read_clipboard(server_.display());
  }
  EXPECT_EQ(copied, std::string(reinterpret_cast<const char*>(u8"相机 one")));

  // Another program owns the clipboard now and serves its text.
  std::atomic<bool> serving{true};
  std::atomic<bool> owned{false};
  std::thread owner([&] {
    Display* d = XOpenDisplay(server_.display().c_str());
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    owned = true;
    const std::string served = reinterpret_cast<const char*>(u8"粘贴 ok");
    while (serving) {
      if (!XPending(d)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type != SelectionRequest) continue;
      XSelectionRequestEvent& req = ev.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = req.requestor;
      reply.selection = req.selection;
      reply.target = req.target;
      reply.time = req.time;
      reply.property = None;
      if (req.target == utf8) {
        XChangeProperty(d, req.requestor, req.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(served.data()), int(served.size()));
        reply.property = req.property;
      }
      XSendEvent(d, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XFlush(d);
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  });
  while (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SendMessageA(edit_, EM_SETSEL, 0, -1);
  chord(XK_Control_L, VK_CONTROL, XK_v, 'V');
  EXPECT_TRUE(settle([&] { return text() == platform::utf8_to_gbk(reinterpret_cast<const char*>(u8"粘贴 ok")); }))
      << text();
  serving = false;
  owner.join();
}

}  // namespace
