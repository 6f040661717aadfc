// The tray icon beside a real tray (Debian's trayer) under openbox, every
// click and key going through the X server as a user's do: the icon keeps
// its aspect in trayer's slot and shows the tray through its see-through
// pixels; resting the pointer on it shows the tip "Tarnwick看护"; its menu
// closes on a click on the desktop, and on Esc while the windows hide in
// the tray; a click on it brings the frame, covered by another program's
// window, to the front, also with a dialog open; its "退出" with a dialog or
// a question open ends the program at once and leaves nothing on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/message_box.h"
#include "platform/gui/message_box_window.h"
#include "platform/gui/presenter.h"
#include "platform/gui/tooltip.h"
#include "platform/gui/tray_icon.h"
#include "platform/mfc/afxwin.h"
#include "tests/support/framework_input.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/display_script.h"
#include "ui/resource_ids.h"
#include "tests/ui/program_on_xvfb.h"
#include "tests/support/spawned_program.h"
#include "tests/support/window_manager.h"

#include "tests/support/x_test_input.h"

#include <X11/keysym.h>

using namespace std::chrono_literals;
using test_support::Script;

// SDL 1.2 keeps the client side of the graphics context it makes for a
// window given by SDL_WINDOWID (160 bytes a display); nothing of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:XCreateGC\n"; }

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

constexpr int kTrayHeight = 48;
constexpr POINT kDesktop{5, 595};  // bare desktop: below the frame, away from the tray

class TrayHostUnderOpenbox : public test_support::ProgramOnXvfb {
 protected:
  void SetUp() override {
    std::string trayer = test_support::SpawnedProgram::path_of("trayer");
    if (trayer.empty() || test_support::WindowManager::program("openbox").empty())
      GTEST_SKIP() << "trayer or openbox is not installed (scripts/setup --test installs them)";
    ProgramOnXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(wm_.start("openbox", server_.display(), home_.path()));
    // A dark panel along the top, wider than the icon.
    ASSERT_TRUE(tray_.start({trayer, "--edge", "top", "--align", "right", "--height", std::to_string(kTrayHeight),
                             "--widthtype", "pixel", "--width", "120", "--transparent", "true", "--alpha", "0",
                             "--tint", "0x203040", "--SetDockType", "true"},
                            server_.display(), home_.path()));
    ::Atom selection = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False);
    ASSERT_TRUE(settle([&] { return XGetSelectionOwner(dpy_, selection) != 0; })) << "trayer took no tray";
    session.start(test_support::kOneCamera);
    ASSERT_TRUE(session.load_skin());
    session.answer = IDYES;
  }

  ::Window x_window(HWND h) { return ::Window(platform::x11_window_of(h)); }

  // Our icon in the tray: the window that asks to be embedded (XEmbed),
  // shown at a size the tray gave it.
  ::Window find_icon(::Window under) {
    return test_support::find_window(dpy_, under, [this](::Window w) {
      XWindowAttributes a;
      ::Atom info = XInternAtom(dpy_, "_XEMBED_INFO", False), type;
      int format;
      unsigned long count = 0, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(dpy_, w, info, 0, 2, False, AnyPropertyType, &type, &format, &count, &after, &data);
      if (data) XFree(data);
      return count > 0 && XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable && a.width > 1;
    });
  }

  RECT on_root(::Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(dpy_, w, &a);
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    return RECT{x, y, x + a.width, y + a.height};
  }

  // trayer's panel (under openbox, inside its frame).
  ::Window find_panel(::Window under) {
    return test_support::find_window(dpy_, under, [this](::Window w) {
      char* name = nullptr;
      bool panel = XFetchName(dpy_, w, &name) && name && std::string(name) == "panel";
      if (name) XFree(name);
      return panel;
    });
  }

  // A pixel of the tray's own panel beside the icon, as 0x00RRGGBB.
  uint32_t panel_pixel(const RECT& icon) {
    ::Window w = find_panel(DefaultRootWindow(dpy_));
    if (!w) return 0xFFFFFFFF;
    RECT panel = on_root(w);
    for (POINT p : {POINT{panel.left + 1, panel.top + 1}, POINT{panel.right - 2, panel.top + 1},
                    POINT{panel.left + 1, panel.bottom - 2}, POINT{panel.right - 2, panel.bottom - 2}})
      if (!PtInRect(&icon, p) && PtInRect(&panel, p)) return screen_pixel(p.x, p.y);
    return 0xFFFFFFFF;  // no panel beside the icon
  }

  bool mapped(HWND h) {
    XWindowAttributes a;
    ::Window w = x_window(h);
    return w && XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
  }

  // Whether openbox stacks `upper` above `lower` (both its clients).
  bool stacked_above(::Window upper, ::Window lower) {
    long up_at, low_at;
    return test_support::client_stacking(dpy_, upper, lower, &up_at, &low_at) && up_at > low_at && low_at >= 0;
  }

  void x_move(POINT pt) { test_support::x_move(dpy_, pt); }
  void x_click(POINT pt, unsigned button = 1) { test_support::x_click(dpy_, pt, button); }
  void x_key(KeySym sym) { test_support::x_key(dpy_, sym); }

  // Whether the program holds the pointer and the keyboard: asking for
  // them is refused then (a grab the test gets is given back at once).
  bool input_held_by_program() {
    ::Window root = DefaultRootWindow(dpy_);
    int pointer = XGrabPointer(dpy_, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                               CurrentTime);
    if (pointer == GrabSuccess) XUngrabPointer(dpy_, CurrentTime);
    int keyboard = XGrabKeyboard(dpy_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == GrabSuccess) XUngrabKeyboard(dpy_, CurrentTime);
    XSync(dpy_, False);
    return pointer == AlreadyGrabbed && keyboard == AlreadyGrabbed;
  }

  static HWND shown_window_of_class(const char* cls) {
    HWND w = ::FindWindowA(cls, nullptr);
    return w && ::IsWindowVisible(w) ? w : nullptr;
  }

  // The tip's text as its tooltip holds it.
  static std::string tip_text(HWND front) {
    platform::TrayIcon icon;
    HWND tip = shown_window_of_class(TOOLTIPS_CLASSA);
    if (!tip || !platform::find_tray_icon(front, IDR_MAINFRAME, &icon)) return std::string();
    char text[80] = {};
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = icon.tip_relay;
    ti.uId = reinterpret_cast<UINT_PTR>(icon.tip_relay);
    ti.lpszText = text;
    ::SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
    return text;
  }

  test_support::WindowManager wm_;
  test_support::SpawnedProgram tray_;
  testing_support::TempDir home_;
};

TEST_F(TrayHostUnderOpenbox, TheIconShowsItsTipItsMenuClosesAndItBringsTheFrameToTheFront) {
  HWND front = nullptr, back = nullptr;
  MainDlg* main = nullptr;
  ::Window icon = 0, cover = 0;
  RECT slot{};
  POINT centre{};
  Script script;

  script.wait("the icon docks in the tray",
              [&] { return (icon = find_icon(DefaultRootWindow(dpy_))) != 0 && mapped(front); },
              [&] {
                XSync(dpy_, False);
                slot = on_root(icon);
                centre = POINT{(slot.left + slot.right) / 2, (slot.top + slot.bottom) / 2};
              });
  script.wait("the icon is drawn over the tray",
              [&] { return server_rgb(slot).at(0) == panel_pixel(slot); },
              [&] {
                // The slot is taller than wide: the icon is a square in its
                // middle, the tray's own pixels round it and through it.
                std::vector<uint32_t> shot = server_rgb(slot);
                int width = slot.right - slot.left, height = slot.bottom - slot.top;
                uint32_t tray = panel_pixel(slot);
                COLORREF menu = GetSysColor(COLOR_MENU);
                uint32_t menu_rgb = uint32_t(GetRValue(menu)) << 16 | uint32_t(GetGValue(menu)) << 8 | GetBValue(menu);
                EXPECT_NE(tray, menu_rgb) << "the panel's colour is not the menu's";
                int left = width, right = -1, top = height, bottom = -1;
                for (int y = 0; y < height; ++y)
                  for (int x = 0; x < width; ++x)
                    if (shot[size_t(y * width + x)] != tray) {
                      left = std::min(left, x), right = std::max(right, x);
                      top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                ASSERT_GE(right, left) << "no icon drawn";
                // Unstretched: all of it within the square in the slot's middle.
                int side = std::min(width, height);
                RECT square{(width - side) / 2, (height - side) / 2, (width + side) / 2, (height + side) / 2};
                EXPECT_TRUE(left >= square.left && right < square.right && top >= square.top && bottom < square.bottom)
                    << "drawn at " << left << "," << top << "-" << right << "," << bottom << " in a slot of " << width
                    << "x" << height;
                EXPECT_NE(width, height) << "trayer gives a slot as wide as the icon asks and as tall as the panel";
                EXPECT_EQ(shot.at(0), tray) << "see-through pixels show the tray";
              });
  script.add("rest the pointer on the icon", [&] {
    x_move(POINT{centre.x - 1, centre.y});
    x_move(centre);
    return true;
  });
  script.wait("the tip shows", [&] { return shown_window_of_class(TOOLTIPS_CLASSA) != nullptr; },
              [&] {
                EXPECT_EQ(tip_text(front), "Tarnwick看护");
                RECT r{};
                ::GetWindowRect(shown_window_of_class(TOOLTIPS_CLASSA), &r);
                EXPECT_GE(r.top, 0);
                EXPECT_LE(r.bottom, DisplayHeight(dpy_, 0)) << "the tip stays on the screen";
                x_move(kDesktop);
              });
  script.wait("the tip goes with the pointer", [&] { return !shown_window_of_class(TOOLTIPS_CLASSA); }, [] {});

  script.add("right-click the icon", [&] {
    x_click(centre, 3);
    return true;
  });
  script.wait("the menu opens and takes the input",
              [&] { return shown_window_of_class("#32768") && input_held_by_program(); },
              [&] { x_click(kDesktop); });
  script.wait("a click on the desktop closes it", [&] { return !shown_window_of_class("#32768"); },
              [&] { EXPECT_TRUE(::IsWindow(front)) << "the program runs on"; });
  script.wait("the menu lets go of the input", [&] { return !input_held_by_program(); }, [] {});

  script.add("hide the windows in the tray", [&] {
    main->SendMessage(WM_COMMAND, IDC_APP_MIN, 0);
    return true;
  });
  script.wait("both hide", [&] { return !mapped(front) && !mapped(back); }, [&] { x_click(centre, 3); });
  script.wait("the menu opens over the desktop",
              [&] { return shown_window_of_class("#32768") && input_held_by_program(); },
              [&] { x_key(XK_Escape); });
  script.wait("Esc closes it", [&] { return !shown_window_of_class("#32768"); },
              [&] {
                EXPECT_FALSE(::IsWindowVisible(front)) << "the windows stay in the tray";
                x_click(centre);
              });

  script.wait("a click on the icon brings both back", [&] { return mapped(front) && mapped(back); },
              [&] {
                // Another program's window over the frame, below the tray.
                ::Window root = DefaultRootWindow(dpy_);
                cover = XCreateSimpleWindow(dpy_, root, 0, kTrayHeight + 10, 800, 600 - kTrayHeight - 10, 0, 0,
                                            0x808080);
                XMapRaised(dpy_, cover);
                XSync(dpy_, False);
              });
  script.wait("the other window covers the frame",
              [&] { return stacked_above(cover, x_window(front)) && stacked_above(cover, x_window(back)); },
              [&] { x_click(centre); }, 5000ms);
  script.wait("a click on the icon brings the frame to the front",
              [&] { return stacked_above(x_window(front), cover) && stacked_above(x_window(back), cover); },
              [&] {
                EXPECT_TRUE(stacked_above(x_window(front), cover)) << "the front half";
                EXPECT_TRUE(stacked_above(x_window(back), cover)) << "the back half";
                EXPECT_TRUE(stacked_above(x_window(front), x_window(back)));
              });

  run_script(test_app, script, main, front, back, 90s);
  if (cover) XDestroyWindow(dpy_, cover);
}

// With "系统设置" open, a click on the icon brings the whole frame, both
// halves, and the dialog over another program's window.
TEST_F(TrayHostUnderOpenbox, AClickOnTheIconBringsTheFrameWithItsOpenDialogToTheFront) {
  HWND front = nullptr, back = nullptr, dialog = nullptr;
  MainDlg* main = nullptr;
  ::Window icon = 0, cover = 0;
  Script script;
  script.wait("the icon docks", [&] { return (icon = find_icon(DefaultRootWindow(dpy_))) != 0 && mapped(front); },
              [&] { x_click(test_support::centre_on_screen(main->sys_set_button.m_hWnd)); });
  script.wait("the dialog opens", [&] { return (dialog = test_support::find_dialog("系统设置")) && mapped(dialog); },
              [&] {
                cover = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, kTrayHeight + 10, 800,
                                            600 - kTrayHeight - 10, 0, 0, 0x808080);
                XMapRaised(dpy_, cover);
                XSync(dpy_, False);
              });
  script.wait("the other window covers them",
              [&] {
                return stacked_above(cover, x_window(back)) && stacked_above(cover, x_window(front)) &&
                       stacked_above(cover, x_window(dialog));
              },
              [&] {
                RECT slot = on_root(icon);
                x_click(POINT{(slot.left + slot.right) / 2, (slot.top + slot.bottom) / 2});
              });
  script.wait("a click on the icon brings them to the front",
              [&] {
                return stacked_above(x_window(back), cover) && stacked_above(x_window(front), cover) &&
                       stacked_above(x_window(dialog), cover);
              },
              [&] {
                EXPECT_TRUE(stacked_above(x_window(back), cover)) << "the back half";
                EXPECT_TRUE(stacked_above(x_window(front), cover)) << "the front half";
                EXPECT_TRUE(stacked_above(x_window(dialog), cover)) << "the dialog";
                ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
              });
  script.wait("the dialog closes", [&] { return !test_support::find_dialog("系统设置"); }, [] {});
  run_script(test_app, script, main, front, back, 60s);
  if (cover) XDestroyWindow(dpy_, cover);
}

// The tray menu's "退出" while a dialog or a question is open: the dialog
// closes as if cancelled, the recording stops and the program ends at
// once, leaving nothing on the screen.
TEST_F(TrayHostUnderOpenbox, ExitFromTheTrayClosesTheOpenDialogAndEndsAtOnce) {
  struct Case {
    const char* dialog;  // its caption
    bool question;       // a message box, opened by the frame's ×
  };
  platform::set_message_box_handler([this](const char* text, const char* caption, unsigned type) {
    session.boxes.push_back(std::string(caption) + "|" + text);
    return platform::gui::run_message_box(::GetActiveWindow(), text, caption, type);
  });
  for (Case c : {Case{"系统设置", false}, Case{"程序退出", true}}) {
    SCOPED_TRACE(c.dialog);
    HWND front = nullptr, back = nullptr, dialog = nullptr;
    MainDlg* main = nullptr;
    std::vector<::Window> shown;
    ::Window icon = 0;
    std::chrono::steady_clock::time_point exit_chosen;
    Script script;
    script.wait("the icon docks and the camera records",
                [&] {
                  return (icon = find_icon(DefaultRootWindow(dpy_))) != 0 && mapped(front) &&
                         channel_runtime_table[0].camera_capture != nullptr;
                },
                [&] {
                  x_click(test_support::centre_on_screen(c.question ? main->close_button.m_hWnd
                                                                    : main->sys_set_button.m_hWnd));
                });
    script.wait(c.dialog, [&] { return (dialog = test_support::find_dialog(c.dialog)) && mapped(dialog); },
                [&] {
                  shown = {x_window(front), x_window(back), x_window(dialog)};
                  RECT slot = on_root(icon);
                  x_click(POINT{(slot.left + slot.right) / 2, (slot.top + slot.bottom) / 2}, 3);
                });
    script.wait("the tray menu opens", [&] { return shown_window_of_class("#32768") != nullptr; },
                [&] {
                  exit_chosen = std::chrono::steady_clock::now();
                  x_click(test_support::centre_on_screen(shown_window_of_class("#32768")));
                });
    // Cut short by the program's end.
    script.wait("the program ends", [] { return false; }, [] {}, 3000ms);
    session.run_frame(test_app, [&](MainDlg& m) {
      main = &m;
      front = m.m_hWnd;
      back = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr;
      return script.step();
    }, 30s);
    EXPECT_EQ(script.where(), "the program ends");
    auto on_screen = [&] {
      XSync(dpy_, False);
      return std::count_if(shown.begin(), shown.end(), [&](::Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
      });
    };
    settle([&] { return on_screen() == 0; });
    EXPECT_EQ(on_screen(), 0) << "windows stay on the screen";
    EXPECT_LT(std::chrono::steady_clock::now() - exit_chosen, 3s);
    EXPECT_EQ(channel_runtime_table[0].camera_capture, nullptr) << "the recording stopped";
    EXPECT_EQ(find_icon(DefaultRootWindow(dpy_)), 0u) << "the icon went";
    tarnwick_stopserver();
  }
}

}  // namespace
