// A drop-down list combo box on a real X server: its list shows as an X
// window of its own under the field, a click on an item there chooses it,
// and a click elsewhere in the program closes it.
#include <gtest/gtest.h>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/windows.h"
#include "tests/support/control_parent.h"
#include "tests/support/presenter_on_xvfb.h"

// Xlib last: its macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

class ComboBoxOnX11Test : public test_support::PresenterOnXvfb {
 protected:
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    PresenterOnXvfb::TearDown();
  }
  void click(int x, int y) {
    XTestFakeMotionEvent(dpy_, 0, x, y, 0);
    XTestFakeButtonEvent(dpy_, 1, True, 0);
    XTestFakeButtonEvent(dpy_, 1, False, 0);
    XFlush(dpy_);
  }
  HWND parent_ = nullptr;
};

TEST_F(ComboBoxOnX11Test, DroppedListIsAnXWindowUnderTheFieldAndClicksChooseOrClose) {
  parent_ = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 60, 60, 300, 220, nullptr, nullptr, nullptr,
                            nullptr);
  HWND combo = CreateWindowExA(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 20, 20,
                               150, 150, parent_, reinterpret_cast<HMENU>(uintptr_t(1123)), nullptr, nullptr);
  for (const char* item : {"录像", "移动侦测", "参数"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  settle();
  RECT field;
  GetWindowRect(combo, &field);
  click(field.left + 20, (field.top + field.bottom) / 2);
  ASSERT_TRUE(settle([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
  HWND list = test_support::shown_drop_down();
  ASSERT_NE(list, nullptr);
  ::Window xid = platform::x11_window_of(list);
  ASSERT_NE(xid, 0u);
  XWindowAttributes attrs{};
  ASSERT_TRUE(settle([&] { return XGetWindowAttributes(dpy_, xid, &attrs) && attrs.map_state == IsViewable; }));
  EXPECT_TRUE(attrs.override_redirect) << "placed by us, not by a window manager";
  EXPECT_EQ(attrs.x, field.left);
  EXPECT_EQ(attrs.y, field.bottom);

  RECT item;
  SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  POINT at{item.left + 10, (item.top + item.bottom) / 2};
  ClientToScreen(list, &at);
  click(at.x, at.y);
  ASSERT_TRUE(settle([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(settle([&] { return XGetWindowAttributes(dpy_, xid, &attrs) && attrs.map_state == IsUnmapped; }));

  // Dropped again and closed by a click elsewhere in the program: nothing chosen.
  click(field.left + 20, (field.top + field.bottom) / 2);
  ASSERT_TRUE(settle([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
  RECT frame;
  GetWindowRect(parent_, &frame);
  click(frame.right - 10, frame.bottom - 10);
  EXPECT_TRUE(settle([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
}

}  // namespace
