// The frame's modal dialogs as a user meets them by mouse and keyboard, on
// an X server with no window manager, with openbox and with twm: while
// "系统设置" is open, clicks on the frame, Esc, the window manager's close
// of either half, Alt+F4, Alt+Tab and the frame's own × neither ask to end
// the program nor take the keyboard from the dialog; a drag of the frame
// right after a dialog was closed by Esc moves both halves, every time;
// the dialogs open centred over their owners; every window names the
// program's class for task bars and window rules. With the frame's own
// questions ("程序退出", "删除") open, closes of the back half are dropped
// and "否" keeps the program running; Alt+F4 after a click on the free area
// asks, before a dialog and after one; a question asked from the free area
// holds both halves and stays on top; keys typed ahead of a busy window
// arrive as typed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/channel_runtime.h"
#include "platform/gui/message_box_window.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"
#include "store/config_files.h"
#include "ui/cam_export_dlg.h"
#include "ui/down_file_dlg.h"
#include "ui/resource_ids.h"
#include "tests/ui/frame_on_display.h"

using namespace std::chrono_literals;
using test_support::centre_on_screen;
using test_support::find_dialog;
using test_support::find_dialog_with_control;
using test_support::Script;

// SDL 1.2 keeps the client side of the graphics context it makes for a
// window given by SDL_WINDOWID (160 bytes a display); nothing of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:XCreateGC\n"; }

namespace {

class TestApp : public CWinApp {};
TestApp test_app;

// The focused control's text.
std::string focus_text() {
  char text[256] = {};
  if (HWND f = ::GetFocus()) ::GetWindowTextA(f, text, sizeof text);
  return text;
}

// Where the layer draws a window's close box, found by hit testing its
// caption from the right.
POINT close_box_of(HWND h) {
  RECT r;
  ::GetWindowRect(h, &r);
  int y = r.top + ::GetSystemMetrics(SM_CYCAPTION) / 2 + 2;
  for (int x = r.right - 2; x > r.left; --x)
    if (::SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) return POINT{x - 3, y};
  return POINT{r.right - 12, y};
}

// Where the export's progress dialog was, as it went (it ends at once,
// given no recording, perhaps before it was shown), and its owner's place.
RECT g_progress_rect{}, g_progress_owner_rect{};
bool g_progress_seen = false;
HWND g_progress_owner = nullptr;

LRESULT CALLBACK note_progress_place(int code, WPARAM wp, LPARAM lp) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
  if (code >= 0 && cwp->message == WM_DESTROY && ::GetWindow(cwp->hwnd, GW_OWNER) == g_progress_owner &&
      !(::GetWindowLongA(cwp->hwnd, GWL_STYLE) & WS_CHILD)) {
    ::GetWindowRect(cwp->hwnd, &g_progress_rect);
    ::GetWindowRect(g_progress_owner, &g_progress_owner_rect);
    g_progress_seen = true;
  }
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

// Opened from a timer of the export dialog, as its "导出" opens them: the
// save dialog, then the progress dialog.
void open_save_dialog(HWND owner, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(owner, id);
  CFileDialog dialog(FALSE, ".mp4", "export_file_name.mp4", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     "Mp4文件(*.mp4)|*.mp4|所有文件(*.*) |*.*||", CWnd::FromHandle(owner));
  dialog.DoModal();
}

void open_progress_dialog(HWND owner, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(owner, id);
  g_progress_owner = owner;
  HHOOK hook = ::SetWindowsHookExA(WH_CALLWNDPROC, note_progress_place, nullptr, ::GetCurrentThreadId());
  DownFileDlg progress(CWnd::FromHandle(owner));
  progress.DoModal();
  ::UnhookWindowsHookEx(hook);
}

// Whether the centres of two rectangles lie within 2 px of each other.
::testing::AssertionResult centred_in(const RECT& inner, const RECT& outer) {
  int dx = (inner.left + inner.right) - (outer.left + outer.right);
  int dy = (inner.top + inner.bottom) - (outer.top + outer.bottom);
  if (std::abs(dx) <= 4 && std::abs(dy) <= 4) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "centre off by " << dx / 2 << "," << dy / 2;
}

class ModalDialogs : public test_support::FrameOnDisplay {
 protected:
  void SetUp() override {
    FrameOnDisplay::SetUp();
    // An exit question, should one come, is refused: the test goes on and
    // tells of it.
    session.answer = IDNO;
  }

  // Steps that open "系统设置" by its button and wait for it.
  void open_system_settings(Script& script, MainDlg*& main, HWND& system) {
    script.add("click \"系统设置\"", [&] {
      x_click(centre_on_screen(main->sys_set_button.m_hWnd));
      return true;
    });
    script.wait("the system settings open",
                [&] {
                  system = find_dialog("系统设置");
                  return system && in_place(system) && ::GetActiveWindow() == system;
                },
                [] {});
  }

  // Steps that type `text` through the server and wait for it in the
  // dialog's focused control, the dialog still open and nothing asked.
  void type_into(Script& script, const char* after, HWND& system, std::string text) {
    script.add(after, [this, text] {
      for (char c : text) x_key(KeySym(c));
      return true;
    });
    script.wait("the dialog takes the typing",
                [&system, text] {
                  return ::GetActiveWindow() == system && focus_text().find(text) != std::string::npos;
                },
                [this, &system, text, after] {
                  EXPECT_TRUE(::IsWindowVisible(system)) << after;
                  EXPECT_EQ(::GetActiveWindow(), system) << after;
                  EXPECT_NE(focus_text().find(text), std::string::npos) << after << ": " << focus_text();
                  EXPECT_TRUE(session.boxes.empty()) << after << ": " << session.boxes.front();
                },
                3000ms);
  }

  // A step that clicks the frame's free area, and one that waits until
  // the dialog has the keyboard on the server too.
  void click_frame(Script& script, const char* name, HWND& back, HWND& system) {
    script.add(name, [&] {
      POINT o = server_origin(back);
      x_click(POINT{o.x + 300, o.y + 405});
      return true;
    });
    script.wait("the dialog has the keyboard", [&] { return has_x_focus(system); }, [] {});
  }

  bool class_is_tarnwick(HWND h) {
    XClassHint hint{};
    if (!XGetClassHint(dpy_, x_window(h), &hint)) return false;
    bool ok = std::string(hint.res_name) == "tarnwick" && std::string(hint.res_class) == "Tarnwick";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return ok;
  }

  bool has_modal_state(HWND h) {
    ::Atom state = XInternAtom(dpy_, "_NET_WM_STATE", False), modal = XInternAtom(dpy_, "_NET_WM_STATE_MODAL", False);
    ::Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy_, x_window(h), state, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data);
    bool found = false;
    for (unsigned long i = 0; data && i < count; ++i) found |= reinterpret_cast<long*>(data)[i] == long(modal);
    if (data) XFree(data);
    return found;
  }

  void wait_for_frame(Script& script, HWND& front, HWND& back, MainDlg*& main) {
    script.wait("the frame shows",
                [&] { return in_place(front) && in_place(back) && main->camera_list.GetItemCount() > 0; },
                [&] {
                  EXPECT_TRUE(class_is_tarnwick(front)) << "front";
                  EXPECT_TRUE(class_is_tarnwick(back)) << "back";
                });
  }

  // Steps that open each dialog in turn and check it opens centred over
  // its owner: "导出录像" over the frame, the save and progress dialogs
  // over it, the folder browser over "系统设置".
  void centring_steps(Script& script, HWND& front, MainDlg*& main, HWND& system) {
    script.add("click the camera row", [&] {
      click_camera_row(main);
      return true;
    });
    script.wait("the row's buttons show", [&] { return main->export_button.IsWindowVisible() != FALSE; },
                [&] { x_click(centre_on_screen(main->export_button.m_hWnd)); });
    script.wait("\"导出录像\" opens",
                [&] {
                  exporter_ = find_dialog_with_control(IDC_EXPORT_QUERY);
                  return exporter_ && in_place(exporter_);
                },
                [&] {
                  EXPECT_TRUE(centred_over(exporter_, front)) << "导出录像";
                  ::SetTimer(exporter_, 1, 1, open_save_dialog);
                });
    script.wait("the save dialog opens",
                [&] {
                  save_ = find_dialog("另存为");
                  return save_ && in_place(save_);
                },
                [&] {
                  EXPECT_TRUE(centred_over(save_, exporter_)) << "the save dialog";
                  ::PostMessageA(save_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                });
    script.wait("the save dialog closes", [&] { return !find_dialog("另存为"); },
                [&] { ::SetTimer(exporter_, 2, 1, open_progress_dialog); });
    script.wait("the progress dialog opened and ended", [&] { return g_progress_seen && ::IsWindowEnabled(exporter_); },
                [&] {
                  EXPECT_TRUE(centred_in(g_progress_rect, g_progress_owner_rect)) << "the progress dialog";
                  ::PostMessageA(exporter_, WM_COMMAND, MAKEWPARAM(IDC_EXPORT_RETURN, BN_CLICKED), 0);
                });
    script.wait("\"导出录像\" closes", [&] { return !find_dialog_with_control(IDC_EXPORT_QUERY); }, [] {});
    open_system_settings(script, main, system);
    script.add("click \"浏览\"", [&] {
      ::PostMessageA(system, WM_COMMAND, MAKEWPARAM(IDC_SYSSET_BROWSE, BN_CLICKED), 0);
      return true;
    });
    script.wait("the folder browser opens",
                [&] {
                  browser_ = find_dialog("浏览文件夹");
                  return browser_ && in_place(browser_);
                },
                [&] {
                  EXPECT_TRUE(centred_over(browser_, system)) << "the folder browser";
                  ::PostMessageA(browser_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                });
    script.wait("the folder browser closes", [&] { return !find_dialog("浏览文件夹"); },
                [&] { ::PostMessageA(system, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    script.wait("the system settings close", [&] { return !find_dialog("系统设置"); }, [] {});
  }

  HWND exporter_ = nullptr, save_ = nullptr, browser_ = nullptr;

  // A key as the user types it: a capital letter with Shift held.
  void type(KeySym k) {
    bool capital = k >= XK_A && k <= XK_Z;
    x_key(capital ? k - XK_A + XK_a : k, capital ? XK_Shift_L : 0);
  }

  // Steps that wait for the field to have the keyboard, then type `keys`
  // while the window is busy (its thread held for a moment, as a slow disk
  // or a loaded machine holds it): everything typed waits for it.
  void type_while_busy(Script& script, HWND& dialog, int field, std::vector<KeySym> keys) {
    script.wait("the field has the keyboard", [&dialog, field] { return ::GetFocus() == ::GetDlgItem(dialog, field); },
                [this, keys] {
                  for (KeySym k : keys) type(k);
                  std::this_thread::sleep_for(400ms);
                });
  }

  static std::string text_of(HWND h) {
    char text[512] = {};
    ::GetWindowTextA(h, text, sizeof text);
    return text;
  }

  void run(Script& script, HWND& front, HWND& back, MainDlg*& main) {
    run_script(test_app, script, main, front, back, 120s);
    EXPECT_TRUE(session.boxes.empty()) << session.boxes.front();
  }
};

TEST_P(ModalDialogs, TheOpenDialogKeepsTheKeyboardAndTheFrameCannotBeClosedUnderIt) {
  HWND front = nullptr, back = nullptr, system = nullptr;
  MainDlg* main = nullptr;
  Script script;
  wait_for_frame(script, front, back, main);
  open_system_settings(script, main, system);
  script.add("the dialog is modal and of the program's class", [&] {
    EXPECT_TRUE(class_is_tarnwick(system));
    EXPECT_TRUE(has_modal_state(system));
    EXPECT_TRUE(centred_over(system, front));
    return true;
  });
  click_frame(script, "click the frame's free area", back, system);
  type_into(script, "typed after a click on the frame", system, "q7");
  script.add("click the frame's banner", [&] {
    x_click(centre_on_screen(main->banner_button.m_hWnd));
    return true;
  });
  type_into(script, "typed after a click on the banner", system, "k3");
  script.add("the window manager closes both halves", [&] {
    x_close_request(front);
    x_close_request(back);
    return true;
  });
  type_into(script, "typed after the window manager's close", system, "m5");
  script.add("click the frame's ×", [&] {
    x_click(centre_on_screen(main->close_button.m_hWnd));
    return true;
  });
  type_into(script, "typed after a click on the frame's ×", system, "z8");
  // Alt+Tab is a window manager's (twm binds none): it takes the release
  // of Alt for itself.
  if (std::string(GetParam()) == "openbox") {
    // Alt is held until the window manager took the keyboard for its
    // switching, as a hand holds it.
    script.add("Alt+Tab", [&] {
      x_key_event(XK_Alt_L, true);
      x_key(XK_Tab);
      return true;
    });
    script.wait("the window manager switches", [&] { return !keyboard_free(); },
                [&] { x_key_event(XK_Alt_L, false); }, 2000ms, Script::kMayWaitInVain);
    script.wait("the window manager is through with Alt+Tab", [&] { return keyboard_free(); }, [] {});
    type_into(script, "typed after Alt+Tab", system, "w2");
  }
  click_frame(script, "click the frame again", back, system);
  script.add("Esc", [&] {
    x_key(XK_Escape);
    return true;
  });
  script.wait("Esc closes the dialog, not the frame", [&] { return !find_dialog("系统设置"); },
              [&] { EXPECT_TRUE(session.boxes.empty()) << session.boxes.front(); });
  open_system_settings(script, main, system);
  // Under openbox Alt+F4 is the window manager's close of the window it
  // focused; elsewhere the layer's own of the window with the keyboard.
  click_frame(script, "click the frame once more", back, system);
  script.add("Alt+F4", [&] {
    x_key(XK_F4, XK_Alt_L);
    return true;
  });
  script.wait("Alt+F4 closes the dialog at most", [&] { return !find_dialog("系统设置"); },
              [&] {
                EXPECT_TRUE(session.boxes.empty()) << session.boxes.front();
                if (HWND still = find_dialog("系统设置")) x_click(close_box_of(still));
              },
              1500ms, Script::kMayWaitInVain);
  script.wait("the dialog's × closes it", [&] { return !find_dialog("系统设置"); }, [] {});
  script.wait("the frame runs on", [&] { return ::IsWindowVisible(front) && ::IsWindowEnabled(front); },
              [&] { EXPECT_TRUE(::IsWindowEnabled(back)); });
  run(script, front, back, main);
}

TEST_P(ModalDialogs, DialogsOpenCentredAndTheFrameDragsRightAfterOneClosedByEsc) {
  HWND front = nullptr, back = nullptr, system = nullptr;
  MainDlg* main = nullptr;
  Script script;
  wait_for_frame(script, front, back, main);
  constexpr int kDrags = 20;
  POINT from{}, grip{};
  for (int i = 0; i < kDrags; ++i) {
    // To and fro, so that the frame stays on the screen.
    const int dx = i % 2 ? -40 : 40, dy = i % 2 ? -20 : 20;
    open_system_settings(script, main, system);
    script.add("Esc", [&] {
      x_key(XK_Escape);
      return true;
    });
    script.wait("the dialog closes", [&] { return !find_dialog("系统设置") && ::GetActiveWindow() == front; },
                [&, dx, dy] {
                  from = server_origin(back);
                  grip = POINT{from.x + 20, from.y + 405};
                  x_button(grip, true);
                  for (int step = 1; step <= 4; ++step) x_move(POINT{grip.x + dx * step / 4, grip.y + dy * step / 4});
                });
    script.wait("the frame follows", [&, dx] { return server_origin(back).x == from.x + dx; },
                [&, dx, dy] { x_button(POINT{grip.x + dx, grip.y + dy}, false); }, 3000ms);
    script.wait("both halves moved",
                [&, dx, dy] {
                  POINT b = server_origin(back), f = server_origin(front);
                  return !::GetCapture() && b.x == from.x + dx && b.y == from.y + dy && f.x == b.x && f.y == b.y;
                },
                [&, dx, dy, i] {
                  POINT b = server_origin(back), f = server_origin(front);
                  EXPECT_EQ(b.x - from.x, dx) << "drag " << i + 1;
                  EXPECT_EQ(b.y - from.y, dy) << "drag " << i + 1;
                  EXPECT_TRUE(f.x == b.x && f.y == b.y) << "drag " << i + 1 << ": the front at " << f.x << "," << f.y;
                });
  }
  centring_steps(script, front, main, system);
  run(script, front, back, main);
}

// The frame's own questions shown as the user meets them, answered by
// clicks on their buttons; every other box is only recorded.
class FrameQuestions : public ModalDialogs {
 protected:
  void SetUp() override {
    ModalDialogs::SetUp();
    platform::set_message_box_handler([this](const char* text, const char* caption, unsigned type) {
      session.boxes.push_back(std::string(caption) + "|" + text);
      if (std::string(caption) != kExitCaption && std::string(caption) != kDeleteCaption) return IDOK;
      return platform::gui::run_message_box(::GetActiveWindow(), text, caption, type);
    });
  }

  static constexpr const char* kExitCaption = "程序退出";
  static constexpr const char* kDeleteCaption = "删除";

  static bool recording() { return channel_runtime_table[0].camera_capture != nullptr; }

  // Steps that wait for the question, then answer "否" by a click on it;
  // the frame runs on, recording, with its camera listed.
  void answer_no(Script& script, const char* caption, HWND& front, HWND& back, MainDlg*& main) {
    script.wait(caption,
                [this, caption] {
                  HWND box = find_dialog(caption);
                  return box && in_place(box) && ::GetActiveWindow() == box;
                },
                [this, caption] { x_click(centre_on_screen(::GetDlgItem(find_dialog(caption), IDNO))); });
    script.wait("\"否\" closes the question", [caption] { return !find_dialog(caption); }, [] {});
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    script.wait("a moment passes",
                [since] {
                  if (*since == std::chrono::steady_clock::time_point{}) *since = std::chrono::steady_clock::now();
                  return std::chrono::steady_clock::now() - *since > 300ms;
                },
                [&, caption] {
                  EXPECT_TRUE(::IsWindowVisible(front) && ::IsWindowVisible(back)) << caption;
                  EXPECT_TRUE(::IsWindowEnabled(front) && ::IsWindowEnabled(back)) << caption;
                  EXPECT_FALSE(main->shut_down) << caption;
                  EXPECT_TRUE(recording()) << caption;
                  EXPECT_EQ(main->camera_list.GetItemCount(), 1) << caption;
                });
  }

  // Steps that close the back half while `caption` is open, as the user
  // can: a click on its free area then Alt+F4 (the window manager's close
  // under openbox, the layer's own elsewhere), and the window manager's
  // close of it.
  void close_back(Script& script, const char* caption, HWND& back) {
    script.wait(caption,
                [this, caption] {
                  HWND box = find_dialog(caption);
                  return box && in_place(box);
                },
                [this, &back] { x_click(POINT{server_origin(back).x + 300, server_origin(back).y + 405}); });
    script.wait("the question has the keyboard",
                [this, caption] { return has_x_focus(find_dialog(caption)); },
                [this, &back] {
                  x_key(XK_F4, XK_Alt_L);
                  x_close_request(back);
                });
  }

  // A window manager that names the active window (openbox) names `h`.
  bool manager_agrees_active(HWND h) {
    std::optional<std::vector<::Window>> active = test_support::root_window_list(dpy_, "_NET_ACTIVE_WINDOW");
    return !active || active->empty() || active->front() == x_window(h);
  }

  // Steps that click the frame's free area, then do `then` (a key, a close).
  void on_free_area(Script& script, HWND& front, HWND& back, std::function<void()> then) {
    script.add("click the frame's free area", [this, &back] {
      x_click(POINT{server_origin(back).x + 300, server_origin(back).y + 405});
      return true;
    });
    // The frame is one window to the user: the display's keyboard is on its
    // front half, where a window manager's Alt+F4 goes.
    script.wait("the frame has the keyboard",
                [&] { return ::GetFocus() == back && has_x_focus(front) && manager_agrees_active(front); },
                std::move(then));
  }

  void alt_f4_on_free_area(Script& script, HWND& front, HWND& back) {
    on_free_area(script, front, back, [this] { x_key(XK_F4, XK_Alt_L); });
  }
};

TEST_P(FrameQuestions, AClosedBackHalfUnderAQuestionIsDroppedAndNoKeepsTheProgramRunning) {
  HWND front = nullptr, back = nullptr;
  MainDlg* main = nullptr;
  Script script;
  wait_for_frame(script, front, back, main);
  script.wait("the camera records", [] { return recording(); },
              [&] { x_click(centre_on_screen(main->close_button.m_hWnd)); });
  close_back(script, kExitCaption, back);
  answer_no(script, kExitCaption, front, back, main);
  script.add("click the camera row", [&] {
    click_camera_row(main);
    return true;
  });
  script.wait("the row's buttons show", [&] { return main->delete_button.IsWindowVisible() != FALSE; },
              [&] { x_click(centre_on_screen(main->delete_button.m_hWnd)); });
  close_back(script, kDeleteCaption, back);
  answer_no(script, kDeleteCaption, front, back, main);
  run_script(test_app, script, main, front, back, 60s);
}

TEST_P(FrameQuestions, AltF4OnTheFreeAreaAsksAlsoAfterADialogWasClosed) {
  HWND front = nullptr, back = nullptr, system = nullptr;
  MainDlg* main = nullptr;
  Script script;
  wait_for_frame(script, front, back, main);
  alt_f4_on_free_area(script, front, back);
  answer_no(script, kExitCaption, front, back, main);
  open_system_settings(script, main, system);
  script.add("Esc", [&] {
    x_key(XK_Escape);
    return true;
  });
  script.wait("the dialog closes", [&] { return !find_dialog("系统设置"); }, [] {});
  alt_f4_on_free_area(script, front, back);
  answer_no(script, kExitCaption, front, back, main);
  run_script(test_app, script, main, front, back, 60s);
}

// A question asked after a click on the free area (by Esc there, or by the
// window manager's close of the front half) holds the whole frame: a click
// on the front half's "系统设置" opens nothing, the question stays on top
// and takes the answer, and after "否" the same keys ask again.
TEST_P(FrameQuestions, AQuestionAskedFromTheFreeAreaHoldsBothHalves) {
  HWND front = nullptr, back = nullptr;
  MainDlg* main = nullptr;
  Script script;
  wait_for_frame(script, front, back, main);
  script.wait("the camera records", [] { return recording(); }, [] {});
  const std::vector<std::pair<const char*, std::function<void()>>> asks = {
      {"Esc", [this] { x_key(XK_Escape); }},
      {"the front half's close", [this, &front] { x_close_request(front); }},
      {"Esc again", [this] { x_key(XK_Escape); }},
  };
  for (const auto& [how, ask] : asks) {
    on_free_area(script, front, back, ask);
    script.wait(how,
                [] {
                  HWND box = find_dialog(kExitCaption);
                  return box && ::GetActiveWindow() == box;
                },
                [&] { x_click(centre_on_screen(main->sys_set_button.m_hWnd)); });
    script.wait("the click on \"系统设置\" opens nothing", [] { return find_dialog("系统设置") != nullptr; },
                [&, how] {
                  HWND box = find_dialog(kExitCaption);
                  EXPECT_EQ(find_dialog("系统设置"), nullptr) << how;
                  EXPECT_FALSE(::IsWindowEnabled(front) || ::IsWindowEnabled(back)) << how;
                  EXPECT_EQ(::GetActiveWindow(), box) << how;
                  EXPECT_TRUE(above(box, front)) << how;
                  EXPECT_TRUE(above(box, back)) << how;
                  if (HWND settings = find_dialog("系统设置"))
                    ::PostMessageA(settings, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                },
                500ms, Script::kMayWaitInVain);
    answer_no(script, kExitCaption, front, back, main);
  }
  run_script(test_app, script, main, front, back, 60s);
}

// Keys typed while the window is busy (its thread held for a moment, as a
// slow disk or a loaded machine holds it) arrive as typed: each with the
// Shift and Caps Lock it was typed with, not those of the keys after it.
TEST_P(ModalDialogs, KeysTypedAheadOfABusyWindowArriveAsTyped) {
  HWND front = nullptr, back = nullptr, system = nullptr;
  MainDlg* main = nullptr;
  std::string root;
  Script script;
  wait_for_frame(script, front, back, main);
  open_system_settings(script, main, system);
  script.add("the storage folder", [&] {
    root = text_of(::GetDlgItem(system, IDC_SYSSET_ROOT));
    ::SetDlgItemTextA(system, IDC_SYSSET_PASSWORD, "");
    return true;
  });
  script.wait("the folder, the first field, has the keyboard", [&] { return ::GetFocus() == ::GetDlgItem(system, IDC_SYSSET_ROOT); },
              [&] { x_key(XK_End); });
  script.wait("the caret is at its end",
              [&] {
                DWORD end = 0;
                ::SendDlgItemMessageA(system, IDC_SYSSET_ROOT, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
                return end == root.size();
              },
              [] {});
  type_while_busy(script, system, IDC_SYSSET_ROOT, {XK_slash, XK_R, XK_e, XK_c, XK_B});
  script.add("click the password", [&] {
    x_click(centre_on_screen(::GetDlgItem(system, IDC_SYSSET_PASSWORD)));
    return true;
  });
  type_while_busy(script, system, IDC_SYSSET_PASSWORD, {XK_A, XK_b, XK_C, XK_Caps_Lock, XK_d, XK_e, XK_Caps_Lock, XK_F});
  script.wait("the typing arrives",
              [&] { return text_of(::GetDlgItem(system, IDC_SYSSET_PASSWORD)).size() == 6; },
              [&] {
                EXPECT_EQ(text_of(::GetDlgItem(system, IDC_SYSSET_ROOT)), root + "/RecB");
                EXPECT_EQ(text_of(::GetDlgItem(system, IDC_SYSSET_PASSWORD)), "AbCDEF");
                x_click(centre_on_screen(::GetDlgItem(system, IDC_SYSSET_OK)));
              });
  script.wait("\"确定\" saves and closes", [&] { return !find_dialog("系统设置"); },
              [&] {
                SystemConfig saved{};
                ASSERT_EQ(sysconf_load(&saved), 0);
                EXPECT_STREQ(saved.password, "AbCDEF");
                EXPECT_EQ(std::string(saved.root), root + "/RecB");
              });
  run(script, front, back, main);
}

INSTANTIATE_TEST_SUITE_P(Desktops, FrameQuestions, ::testing::Values("none", "openbox", "twm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Desktops, ModalDialogs, ::testing::Values("none", "openbox", "twm"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
