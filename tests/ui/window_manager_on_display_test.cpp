// The frame and its dialogs on an X server with a real window manager, as
// a user on a light desktop meets them: Debian's openbox and, in a second
// run, twm (which knows neither the freedesktop.org hints nor the Motif
// one, and frames every window it decorates). Every click goes through the
// X server, so a window the window manager moved or framed without the
// layer knowing would take it somewhere else. One frame per window manager
// serves all the checks: the front window over the back one after start,
// after a click on the back and after a minimise and restore; no window
// with a second title bar; a row's "配置" opening the settings centred
// over the frame; the frame-rate box inside its group taking the mouse;
// the system settings centred too, and staying over the frame when that
// is clicked; a drag of the frame moving both halves.
//
// With TARNWICK_SCREENSHOT_DIR set, screenshots of the main window and of
// the open drop-down are written there as <window manager>-*.png.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/channel_runtime.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/list_box.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"
#include "ui/resource_ids.h"
#include "tests/ui/frame_on_display.h"

using namespace std::chrono_literals;
using test_support::centre_on_screen;
using test_support::Script;

// SDL 1.2 keeps the client side of the graphics context it makes for a
// window given by SDL_WINDOWID (160 bytes a display); nothing of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:XCreateGC\n"; }

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

class FrameUnderWindowManager : public test_support::FrameOnDisplay {
 protected:
  void SetUp() override {
    FrameOnDisplay::SetUp();
    session.answer = IDYES;
  }

  // No title bar or border of the window manager's: the window fills its
  // frame from the frame's top-left corner.
  ::testing::AssertionResult undecorated(HWND h) {
    ::Window w = x_window(h), frame = frame_of(w);
    int x = -1, y = -1;
    ::Window child, root;
    XTranslateCoordinates(dpy_, w, frame, 0, 0, &x, &y, &child);
    int fx, fy;
    unsigned fw = 0, fh = 0, border, depth, cw = 0, ch = 0;
    XGetGeometry(dpy_, frame, &root, &fx, &fy, &fw, &fh, &border, &depth);
    XGetGeometry(dpy_, w, &root, &fx, &fy, &cw, &ch, &border, &depth);
    if (x == 0 && y == 0 && fw == cw && fh == ch) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window lies at " << x << "," << y << " in a frame of " << fw << "x"
                                         << fh << " (itself " << cw << "x" << ch << ")";
  }

  // The title as a window manager that reads only WM_NAME shows it.
  std::string old_style_title(HWND h) {
    XTextProperty text{};
    std::string out;
    if (!XGetWMName(dpy_, x_window(h), &text)) return out;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(dpy_, &text, &list, &count) >= Success && count > 0) out = list[0];
    if (list) XFreeStringList(list);
    if (text.value) XFree(text.value);
    return out;
  }

  // The blue of the skin's banner on the front window, seen on the server
  // at a point of the frame: only there when the front is on top.
  bool banner_shows(HWND front) {
    POINT o = server_origin(front);
    uint32_t c = screen_pixel(o.x + 40, o.y + 150);
    return (c & 0xFF) >= 180 && (c >> 16) <= 80;
  }

  void screenshot(const std::string& what) {
    const char* dir = std::getenv("TARNWICK_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    XSync(dpy_, False);
    platform::WindowImage shot = server_image(RECT{0, 0, DisplayWidth(dpy_, 0), DisplayHeight(dpy_, 0)});
    platform::save_png(shot, std::string(dir) + "/" + GetParam() + "-" + what + ".png");
  }

  static HWND visible_drop_down() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND h, LPARAM out) -> BOOL {
          char cls[32] = {};
          ::GetClassNameA(h, cls, sizeof cls);
          if (std::string(cls) != "ComboLBox" || !::IsWindowVisible(h)) return TRUE;
          *reinterpret_cast<HWND*>(out) = h;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }

};

TEST_P(FrameUnderWindowManager, StacksPlacesAndTakesClicksAsTheLayerDoes) {
  HWND front = nullptr, back = nullptr;
  MainDlg* main = nullptr;
  HWND settings = nullptr, system = nullptr, combo = nullptr;
  int chosen = -1;
  Script script;

  // The layer's requests and the test's look at the server interleave: each
  // wait gives the server a moment to have done all it was asked.
  script.wait("the frame shows on the server",
              [&] {
                return in_place(front) && in_place(back) && main->camera_list.GetItemCount() > 0 &&
                       above(front, back);
              },
              [&] {
                EXPECT_TRUE(undecorated(front)) << "front";
                EXPECT_TRUE(undecorated(back)) << "back";
                EXPECT_TRUE(above(front, back)) << "after start";
                EXPECT_EQ(old_style_title(back), reinterpret_cast<const char*>(u8"Tarnwick看护"));
              });
  script.wait("the front's controls show over the picture", [&] { return banner_shows(front); },
              [&] { screenshot("main"); });
  script.add("click the back window's free area", [&] {
    POINT o = server_origin(back);
    x_click(POINT{o.x + 300, o.y + 405});
    return true;
  });
  script.wait("the front stays on top after the click",
              [&] { return above(front, back) && banner_shows(front) && !::GetCapture(); },
              [&] {
                EXPECT_TRUE(above(front, back)) << "after a click on the back";
                EXPECT_EQ(::GetCapture(), nullptr) << "the click's release was lost";
              },
              2000ms);
  // A drag as a hand makes it: the press, then the moves while the frame
  // follows, then the release. Away from the click before, which would
  // make the press a double click.
  POINT dragged_from{}, grip{};
  script.add("press on the frame's free area", [&] {
    dragged_from = server_origin(back);
    grip = POINT{dragged_from.x + 20, dragged_from.y + 405};
    x_button(grip, true);
    return true;
  });
  script.wait("the frame follows the pointer", [&] { return ::GetCapture() == back; },
              [&] {
                for (int i = 1; i <= 5; ++i) x_move(POINT{grip.x + 8 * i, grip.y + 5 * i});
              }, 1000ms);
  script.wait("the frame came along", [&] { return server_origin(back).x == grip.x - 20 + 40; },
              [&] { x_button(POINT{grip.x + 40, grip.y + 25}, false); }, 2000ms);
  script.wait("both halves moved as one",
              [&] {
                POINT b = server_origin(back), f = server_origin(front);
                return b.x == dragged_from.x + 40 && b.y == dragged_from.y + 25 && f.x == b.x && f.y == b.y &&
                       in_place(front) && in_place(back);
              },
              [&] {
                POINT b = server_origin(back), f = server_origin(front);
                EXPECT_EQ(b.x - dragged_from.x, 40);
                EXPECT_EQ(b.y - dragged_from.y, 25);
                EXPECT_TRUE(f.x == b.x && f.y == b.y) << "the front at " << f.x << "," << f.y;
                EXPECT_TRUE(above(front, back)) << "after a drag";
              });
  script.add("click \"−\"", [&] {
    x_click(centre_on_screen(main->min_button.m_hWnd));
    return true;
  });
  script.wait("both halves minimised", [&] { return !mapped(front) && !mapped(back); },
              [&] { main->SendMessage(WM_ACTIVATE_RUNNING_INSTANCE); });
  script.wait("both halves restored", [&] { return in_place(front) && in_place(back) && banner_shows(front); },
              [&] { EXPECT_TRUE(above(front, back)) << "after a minimise and restore"; });
  script.add("click the camera row", [&] {
    click_camera_row(main);
    return true;
  });
  script.wait("the row's buttons show", [&] { return main->config_button.IsWindowVisible() != FALSE; },
              [&] { x_click(centre_on_screen(main->config_button.m_hWnd)); });
  script.wait("the settings open",
              [&] {
                settings = main->config_dlg.GetSafeHwnd();
                return settings && ::IsWindowVisible(settings) && in_place(settings);
              },
              [&] {
                EXPECT_TRUE(centred_over(settings, front));
                EXPECT_TRUE(undecorated(settings));
                EXPECT_TRUE(above(settings, front));
                main->config_dlg.sheet.SetActivePage(1);
                combo = ::GetDlgItem(main->config_dlg.channel_page.m_hWnd, IDC_MAIN_FPS);
              });
  script.wait("the frame-rate box is on its page", [&] { return combo && ::IsWindowVisible(combo); },
              [&] {
                chosen = (int(::SendMessageA(combo, CB_GETCURSEL, 0, 0)) + 1) %
                         std::max(1, int(::SendMessageA(combo, CB_GETCOUNT, 0, 0)));
                x_click(centre_on_screen(combo));
              });
  script.wait("a click opens its list", [&] { return visible_drop_down() && in_place(visible_drop_down()); },
              [&] {
                screenshot("drop-down");
                HWND list = visible_drop_down();
                if (!list) return;
                RECT item{};
                ::SendMessageA(list, LB_GETITEMRECT, WPARAM(chosen), reinterpret_cast<LPARAM>(&item));
                POINT pt{item.left + 12, (item.top + item.bottom) / 2};
                ::ClientToScreen(list, &pt);
                x_click(pt);
              });
  script.wait("a click on an item chooses it",
              [&] { return int(::SendMessageA(combo, CB_GETCURSEL, 0, 0)) == chosen && !visible_drop_down(); },
              [&] {
                EXPECT_EQ(int(::SendMessageA(combo, CB_GETCURSEL, 0, 0)), chosen);
                ::PostMessageA(settings, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
              });
  script.wait("the settings close", [&] { return !main->config_dlg.GetSafeHwnd(); },
              [&] { x_click(centre_on_screen(main->sys_set_button.m_hWnd)); });
  script.wait("the system settings open",
              [&] {
                system = test_support::find_dialog("系统设置");
                return system && in_place(system);
              },
              [&] {
                EXPECT_TRUE(centred_over(system, front));
                EXPECT_TRUE(undecorated(system));
                EXPECT_TRUE(above(system, front));
                // The frame below the open dialog is clicked: it may come
                // up, but never over the dialog it waits for.
                POINT o = server_origin(back);
                x_click(POINT{o.x + 590, o.y + 405});
              });
  script.wait("the dialog stays over the frame",
              [&] { return !::GetCapture() && above(system, front) && above(front, back); },
              [&] {
                EXPECT_TRUE(above(system, front)) << "after a click on the frame";
                EXPECT_TRUE(above(front, back)) << "after a click on the frame";
                ::PostMessageA(system, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
              },
              2000ms);
  script.wait("the system settings close", [&] { return !test_support::find_dialog("系统设置"); }, [] {});

  run_script(test_app, script, main, front, back, 90s);
}

INSTANTIATE_TEST_SUITE_P(Desktops, FrameUnderWindowManager, ::testing::Values("openbox", "twm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
