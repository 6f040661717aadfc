// Menus, headless: building and querying menus, TrackPopupMenu's messages
// in the order a popup-menu hook relies on, owner-drawn items, mouse and
// keyboard selection, submenus and the window system menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/windows.h"

namespace {

// Keeps short names, in order, for what the owner window and the menu windows receive; tests check
// them by presence, count and relative order. TrackPopupMenu does not return until tracking ends,
// so while_tracking gives the layer's idle handler a list of steps. The handler runs one step per
// idle moment inside the menu loop, injecting mouse and key input or reading the menu window.
// owner_proc logs owner messages and answers measuring, drawing and WM_MENUCHAR from the globals
// below. hook_proc, installed by one test, logs messages sent to menu-class windows and subclasses
// each one at WM_CREATE.
std::vector<std::string> g_log;
// These are the sizes and the WM_MENUCHAR answer that owner_proc gives; SetUp restores these
// defaults for every test.
UINT g_item_width = 60;
UINT g_item_height = 22;
LRESULT g_menu_char_answer = 0;

bool has(const std::string& e) { return std::find(g_log.begin(), g_log.end(), e) != g_log.end(); }
int index_of(const std::string& e) {
  auto it = std::find(g_log.begin(), g_log.end(), e);
  return it == g_log.end() ? -1 : int(it - g_log.begin());
}
int count_of(const std::string& e) { return int(std::count(g_log.begin(), g_log.end(), e)); }

LRESULT CALLBACK owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ENTERMENULOOP: g_log.push_back("owner:ENTERMENULOOP"); break;
    case WM_EXITMENULOOP: g_log.push_back("owner:EXITMENULOOP"); break;
    case WM_INITMENU: g_log.push_back("owner:INITMENU"); break;
    case WM_INITMENUPOPUP:
      // HIWORD of lParam is nonzero for the system menu, logged here as 1, and 0 for other popups.
      g_log.push_back("owner:INITMENUPOPUP:" + std::to_string(HIWORD(DWORD_PTR(lp))));
      break;
    case WM_UNINITMENUPOPUP: g_log.push_back("owner:UNINITMENUPOPUP"); break;
    case WM_MENUSELECT:
      // Flags of 0xFFFF with no menu handle mean the menu closed.
      g_log.push_back(HIWORD(wp) == 0xFFFF && !lp ? "owner:MENUSELECT:closed"
                                                  : "owner:MENUSELECT:" + std::to_string(LOWORD(wp)));
      break;
    case WM_COMMAND: g_log.push_back("owner:COMMAND:" + std::to_string(LOWORD(wp))); return 0;
    case WM_SYSCOMMAND:
      g_log.push_back("owner:SYSCOMMAND:" + std::to_string(wp & 0xFFF0));
      // Masking the low four bits leaves the command. Command 16, the item the system-menu test
      // adds, is handled here; others go to DefWindowProcA.
      if ((wp & 0xFFF0) == 16) return 0;
      break;
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // Logs type, id and data, so item 301 with data 7 in a menu (type ODT_MENU, which is 1) logs
      // owner:MEASUREITEM:1:301:7.
      g_log.push_back("owner:MEASUREITEM:" + std::to_string(mis->CtlType) + ":" + std::to_string(mis->itemID) + ":" +
                      std::to_string(mis->itemData));
      mis->itemWidth = g_item_width;
      mis->itemHeight = g_item_height;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      g_log.push_back("owner:DRAWITEM:" + std::to_string(dis->itemID) + ((dis->itemState & ODS_SELECTED) ? ":selected" : ""));
      // Distinct fills, green when selected and blue otherwise, let rendered images show which
      // item is hot.
      HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(0, 200, 0) : RGB(0, 0, 200));
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    case WM_MENUCHAR:
      g_log.push_back("owner:MENUCHAR:" + std::to_string(LOWORD(wp)));
      // The default answer of 0 asks the menu to ignore the key.
      return g_menu_char_answer;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Names only the menu-window messages the order test checks. Anything else gives an empty name and
// stays out of the log; SHOWWINDOW carries its flag so showing and hiding differ.
std::string name_of(UINT msg, WPARAM wp) {
  switch (msg) {
    case WM_CREATE: return "CREATE";
    case MN_SIZEWINDOW: return "SIZEWINDOW";
    case WM_NCCALCSIZE: return "NCCALCSIZE";
    case WM_WINDOWPOSCHANGING: return "WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WINDOWPOSCHANGED";
    case WM_SHOWWINDOW: return "SHOWWINDOW:" + std::to_string(wp);
    case WM_NCPAINT: return "NCPAINT";
    case WM_ERASEBKGND: return "ERASEBKGND";
    case WM_PAINT: return "PAINT";
    case WM_KEYDOWN: return "KEYDOWN";
    case WM_NCDESTROY: return "NCDESTROY";
    default: return "";
  }
}

// What a popup-menu hook does: it sees every message of the thread's menu
// windows and subclasses each at its WM_CREATE.
HHOOK g_hook = nullptr;
WNDPROC g_old_menu_proc = nullptr;
int g_subclassed_messages = 0;

LRESULT CALLBACK subclassed_menu_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ++g_subclassed_messages;
  // Counts each message, then passes it on to the procedure this one replaced.
  return CallWindowProcA(g_old_menu_proc, hwnd, msg, wp, lp);
}

LRESULT CALLBACK hook_proc(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
    // The menu class name, #32768, fits the 20-character buffer.
    char cls[21] = {};
    GetClassNameA(cwp->hwnd, cls, sizeof cls);
    if (std::string(cls) == "#32768") {
      std::string n = name_of(cwp->message, cwp->wParam);
      if (!n.empty()) g_log.push_back("menu:" + n);
      // Swapping the procedure during WM_CREATE routes every later message of that window through
      // subclassed_menu_proc.
      if (cwp->message == WM_CREATE) {
        g_old_menu_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(cwp->hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(subclassed_menu_proc)));
      }
    }
  }
  return CallNextHookEx(g_hook, code, wp, lp);
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Window classes outlive a test, so the owner class is registered once per process.
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = owner_proc;
      wc.lpszClassName = "MenuTestOwner";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    platform::set_test_clock(1'700'000'000'000);
    g_log.clear();
    g_item_width = 60;
    g_item_height = 22;
    g_menu_char_answer = 0;
    // WS_SYSMENU gives the owner a system menu for the Alt+Space test.
    owner_ = CreateWindowExA(0, "MenuTestOwner", "owner", WS_POPUP | WS_VISIBLE | WS_SYSMENU, 50, 50, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner_);
    SetFocus(owner_);
  }
  void TearDown() override {
    // Steps left over from a test must not run in a later menu loop.
    platform::set_idle_handler({});
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    if (IsWindow(owner_)) DestroyWindow(owner_);
    // Handles messages still posted, such as menu commands, before the next test.
    platform::pump_messages();
    platform::clear_test_clock();
  }

  // Runs `steps` one per idle moment of the menu loop.
  static void while_tracking(std::vector<std::function<void()>> steps) {
    // The handler may outlive this call and be copied, so the steps and the next index live in
    // shared storage; it returns false once all steps have run.
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    platform::set_idle_handler([shared, next] {
      if (*next >= shared->size()) return false;
      (*shared)[(*next)++]();
      return true;
    });
  }
  static HWND menu_window() { return FindWindowA("#32768", nullptr); }
  // GetMenuItemRect with no window gives screen coordinates, which the injected mouse uses; a rect
  // from 10 to 70 gives a centre of 40.
  static POINT item_centre(HMENU menu, UINT position) {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(nullptr, menu, position, &r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Moving first lets the menu track the hover before the press.
  static void click_at(POINT p, platform::MouseButton button = platform::MouseButton::kLeft) {
    platform::inject_mouse_move(p.x, p.y);
    platform::inject_mouse_button(button, true, p.x, p.y);
    platform::inject_mouse_button(button, false, p.x, p.y);
  }
  static void key(UINT vk) {
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
  }

  // Positions 0 to 3 hold Open 101, a separator, Back 102 with a tab and accelerator text, and the
  // grayed Gone 103.
  HMENU three_items() {
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, 101, "&Open");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING, 102, "&Back\tCtrl+B");
    AppendMenuA(m, MF_STRING | MF_GRAYED, 103, "Gone");
    return m;
  }

  HWND owner_ = nullptr;
};

TEST_F(MenuTest, MenusAreBuiltQueriedAndDestroyedOnce) {
  HMENU m = three_items();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 201, "inner");
  AppendMenuA(sub, MF_STRING, 202, "inner 2");
  ASSERT_TRUE(AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More"));
  EXPECT_EQ(GetMenuItemCount(m), 5);
  EXPECT_EQ(GetMenuItemID(m, 0), 101u);
  // The popup sits at position 4, after the four entries of three_items.
  EXPECT_EQ(GetMenuItemID(m, 4), UINT(-1)) << "a popup has no command";
  EXPECT_EQ(GetSubMenu(m, 4), sub);
  // For a popup, the high byte holds its item count, 2 here.
  EXPECT_EQ(GetMenuState(m, 4, MF_BYPOSITION), UINT((2 << 8) | MF_POPUP));
  EXPECT_EQ(GetMenuState(m, 103, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), UINT(MF_GRAYED | MF_DISABLED));
  // An out-of-range position gives -1.
  EXPECT_EQ(GetMenuState(m, 9, MF_BYPOSITION), UINT(-1));
  EXPECT_EQ(GetMenuState(m, 202, MF_BYCOMMAND), 0u) << "commands are found in popup menus too";
  char buf[32];
  // The length excludes the terminator: 12 characters for &Back, a tab and Ctrl+B.
  EXPECT_EQ(GetMenuStringA(m, 102, buf, sizeof buf, MF_BYCOMMAND), 12);
  EXPECT_STREQ(buf, "&Back\tCtrl+B");
  // Both calls return the item's previous state.
  EXPECT_EQ(CheckMenuItem(m, 101, MF_CHECKED), DWORD(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_EQ(EnableMenuItem(m, 103, MF_ENABLED), MF_GRAYED | MF_DISABLED);

  ASSERT_TRUE(InsertMenuA(m, 0, MF_BYPOSITION | MF_STRING, 100, "first"));
  EXPECT_EQ(GetMenuItemID(m, 0), 100u);
  // Command 100 becomes owner-drawn item 99, and the string argument becomes item data 0x1234.
  ASSERT_TRUE(ModifyMenuA(m, 100, MF_BYCOMMAND | MF_OWNERDRAW, 99, reinterpret_cast<LPCSTR>(uintptr_t(0x1234))));
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfoA(m, 0, TRUE, &info));
  EXPECT_EQ(info.wID, 99u);
  EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
  EXPECT_EQ(info.dwItemData, 0x1234u);
  info.fMask = MIIM_STRING;
  info.dwTypeData = buf;
  info.cch = sizeof buf;
  ASSERT_TRUE(GetMenuItemInfoA(m, 101, FALSE, &info));
  EXPECT_STREQ(buf, "&Open");
  EXPECT_EQ(info.cch, 5u);

  MENUINFO mi{sizeof mi, MIM_BACKGROUND, 0, 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), 0, 0};
  ASSERT_TRUE(SetMenuInfo(m, &mi));
  mi.hbrBack = nullptr;
  ASSERT_TRUE(GetMenuInfo(m, &mi));
  EXPECT_EQ(mi.hbrBack, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));

  // RemoveMenu keeps the popup; destroying the menu takes its popups along,
  // and a second destruction is refused without harm.
  HMENU kept = CreatePopupMenu();
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(kept), "kept");
  // After the insert the items are first, Open, separator, Back, Gone, More and kept, so kept is
  // at position 6.
  ASSERT_TRUE(RemoveMenu(m, 6, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(kept));
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
  EXPECT_FALSE(IsMenu(sub));
  // A destroyed handle, whether the parent's or a popup destroyed along with it, is refused by
  // every later call.
  EXPECT_FALSE(DestroyMenu(m));
  EXPECT_FALSE(DestroyMenu(sub));
  EXPECT_EQ(GetMenuItemCount(m), -1);
  EXPECT_FALSE(AppendMenuA(m, MF_STRING, 1, "x"));
  EXPECT_TRUE(DestroyMenu(kept));
}

TEST_F(MenuTest, TheMenuWindowGetsItsMessagesInTheOrderAHookExpects) {
  g_hook = SetWindowsHookExA(WH_CALLWNDPROC, hook_proc, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_hook);
  HMENU m = three_items();
  HWND seen = nullptr;
  RECT seen_rect{};
  // The first step runs once the menu shows and records its window; the second clicks Back at
  // position 2.
  while_tracking({[&] {
                    seen = menu_window();
                    GetWindowRect(seen, &seen_rect);
                    g_log.push_back("--- shown");
                  },
                  [&] { click_at(item_centre(m, 2)); }});
  g_subclassed_messages = 0;
  EXPECT_TRUE(TrackPopupMenu(m, TPM_LEFTBUTTON, 120, 90, 0, owner_, nullptr));
  ASSERT_TRUE(seen);
  EXPECT_FALSE(IsWindow(seen)) << "the menu window is gone when tracking ends";
  // The menu's top-left corner lands on the requested point, 120,90.
  EXPECT_EQ(seen_rect.left, 120);
  EXPECT_EQ(seen_rect.top, 90);
  EXPECT_GT(g_subclassed_messages, 5) << "a procedure swapped in the hook gets the window's messages";

  std::vector<std::string> order = {"owner:ENTERMENULOOP", "owner:INITMENU",        "owner:INITMENUPOPUP:0",
                                    "menu:CREATE",         "menu:SIZEWINDOW",      "menu:WINDOWPOSCHANGING",
                                    "menu:NCCALCSIZE",     "menu:WINDOWPOSCHANGED", "menu:SHOWWINDOW:1",
                                    "menu:PAINT",          "menu:NCPAINT",         "menu:ERASEBKGND",
                                    "--- shown",           "owner:MENUSELECT:102", "menu:SHOWWINDOW:0",
                                    "owner:UNINITMENUPOPUP", "menu:NCDESTROY",     "owner:MENUSELECT:closed",
                                    "owner:EXITMENULOOP"};
  // Each step after the one before it.
  auto at = g_log.begin();
  // Each step is searched for after the previous match, so other entries may come between, but
  // none may be out of order.
  for (const std::string& step : order) {
    auto found = std::find(at, g_log.end(), step);
    EXPECT_NE(found, g_log.end()) << step << " missing or out of order";
    if (found != g_log.end()) at = found + 1;
  }
  EXPECT_FALSE(has("owner:COMMAND:102")) << "the command is posted";
  // Without TPM_RETURNCMD the chosen command is posted to the owner, so it arrives only when
  // messages are pumped.
  platform::pump_messages();
  EXPECT_TRUE(has("owner:COMMAND:102"));
  DestroyMenu(m);
}

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  HMENU m = CreatePopupMenu();
  // For MF_OWNERDRAW the string argument is the item data, 7 and 8 here, which WM_MEASUREITEM
  // logs.
  AppendMenuA(m, MF_OWNERDRAW, 301, reinterpret_cast<LPCSTR>(uintptr_t(7)));
  AppendMenuA(m, MF_OWNERDRAW, 302, reinterpret_cast<LPCSTR>(uintptr_t(8)));
  g_item_width = 80;
  g_item_height = 25;
  platform::WindowImage before, after;
  RECT client{};
  // The first step renders before hovering, the second renders after the hover takes effect, and
  // Escape then cancels.
  while_tracking({[&] {
                    HWND w = menu_window();
                    GetClientRect(w, &client);
                    before = platform::render_window(w);
                    POINT p = item_centre(m, 1);
                    platform::inject_mouse_move(p.x, p.y);
                  },
                  [&] { after = platform::render_window(menu_window()); },
                  [&] { key(VK_ESCAPE); }});
  EXPECT_EQ(TrackPopupMenu(m, TPM_LEFTBUTTON | TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), 0) << "cancelled";
  EXPECT_TRUE(has("owner:MEASUREITEM:1:301:7"));
  EXPECT_TRUE(has("owner:MEASUREITEM:1:302:8"));
  EXPECT_LT(index_of("owner:MEASUREITEM:1:301:7"), index_of("owner:DRAWITEM:301"));
  EXPECT_TRUE(has("owner:DRAWITEM:302:selected"));
  // Two items of 25 make the client area 50 high.
  EXPECT_EQ(client.bottom, 50);
  EXPECT_GE(client.right, 80);
  // The frame is 3 pixels: the second item's middle.
  EXPECT_EQ(before.rgb(3 + 20, 3 + 37), RGB(0, 0, 200));
  // y 37 lies 12 pixels into the second item, which spans 25 to 50: it is blue before and green
  // once the item is selected.
  EXPECT_EQ(after.rgb(3 + 20, 3 + 37), RGB(0, 200, 0));
  EXPECT_FALSE(has("owner:COMMAND:302"));
  DestroyMenu(m);
}

TEST_F(MenuTest, TheKeyboardMovesOverSeparatorsAndChooses) {
  HMENU m = three_items();
  // Down first lands on Open, then skips the separator to Back, and Enter chooses 102.
  while_tracking({[&] { key(VK_DOWN); }, [&] { key(VK_DOWN); }, [&] { key(VK_RETURN); }});
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), 102);
  platform::pump_messages();
  EXPECT_FALSE(has("owner:COMMAND:102")) << "TPM_RETURNCMD returns the command instead";

  // Mnemonics choose at once.
  while_tracking({[&] { key('B'); }});
  // 'B' matches the mnemonic of &Back, 102.
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), 102);
  // A disabled item is not chosen.
  while_tracking({[&] { key(VK_UP); }, [&] { key(VK_RETURN); }, [&] { key(VK_ESCAPE); }});
  // Enter chooses no grayed item, so Escape ends tracking and the result is 0.
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), 0);
  DestroyMenu(m);

  // Owner-drawn items have no text: the owner answers WM_MENUCHAR.
  HMENU od = CreatePopupMenu();
  AppendMenuA(od, MF_OWNERDRAW, 401, nullptr);
  AppendMenuA(od, MF_OWNERDRAW, 402, nullptr);
  // MNC_EXECUTE in the high word chooses the item at the position in the low word, 1, which is
  // 402.
  g_menu_char_answer = MAKELRESULT(1, MNC_EXECUTE);
  g_log.clear();
  while_tracking({[&] { key('Z'); }});
  EXPECT_EQ(TrackPopupMenu(od, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), 402);
  // The character may arrive in either case.
  EXPECT_TRUE(has("owner:MENUCHAR:" + std::to_string(int('z'))) || has("owner:MENUCHAR:" + std::to_string(int('Z'))));
  DestroyMenu(od);
}

TEST_F(MenuTest, PlainItemsAreDrawnByTheLayerAndAClickOutsideCloses) {
  HMENU m = three_items();
  platform::WindowImage img;
  POINT open{};
  // The menu opens at 100,100, so the click at 5,5 in screen coordinates falls outside it and
  // closes it with no command.
  while_tracking({[&] {
                    open = item_centre(m, 0);
                    platform::inject_mouse_move(open.x, open.y);
                  },
                  [&] { img = platform::render_window(menu_window()); },
                  [&] { click_at(POINT{5, 5}); }});
  EXPECT_TRUE(TrackPopupMenu(m, TPM_LEFTBUTTON, 100, 100, 0, owner_, nullptr));
  platform::pump_messages();
  EXPECT_FALSE(has("owner:COMMAND:101"));
  EXPECT_TRUE(has("owner:MENUSELECT:101"));
  ASSERT_GT(img.width, 0);
  // The hot item is highlighted; the menu's background elsewhere.
  EXPECT_EQ(img.rgb(6, open.y - 100), GetSysColor(COLOR_HIGHLIGHT));
  // Six pixels up from the bottom lies past the frame and away from the hot item.
  EXPECT_EQ(img.rgb(6, img.height - 6), GetSysColor(COLOR_MENU));
  DestroyMenu(m);
}

// A menu taller than the screen fits it between two arrow bands: the
// pointer coming onto the lower band scrolls the items a row, the wheel
// scrolls them to the end, and the last item, now between the bands, is
// chosen by a click.
TEST_F(MenuTest, AMenuTallerThanTheScreenFitsItAndItsLastItemIsChosenByMouse) {
  HMENU m = CreatePopupMenu();
  for (int i = 0; i < 200; ++i) AppendMenuA(m, MF_STRING, UINT_PTR(1000 + i), ("item " + std::to_string(i)).c_str());
  RECT window{}, first{}, first_scrolled{}, last{};
  while_tracking({[&] {
                    GetWindowRect(menu_window(), &window);
                    GetMenuItemRect(nullptr, m, 0, &first);
                    // Eight pixels above the bottom is on the lower arrow band.
                    platform::inject_mouse_move((window.left + window.right) / 2, window.bottom - 8);
                  },
                  [&] {
                    GetMenuItemRect(nullptr, m, 0, &first_scrolled);
                    // 100 notches down, a delta of -12000, reach the end of the list.
                    PostMessageA(owner_, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SHORT(-120 * 100))), 0);
                  },
                  [&] {
                    GetMenuItemRect(nullptr, m, 199, &last);
                    click_at(POINT{(last.left + last.right) / 2, (last.top + last.bottom) / 2});
                  }});
  EXPECT_TRUE(TrackPopupMenu(m, TPM_LEFTBUTTON, 100, 100, 0, owner_, nullptr));
  platform::pump_messages();
  EXPECT_GE(window.top, 0);
  EXPECT_LE(window.bottom, GetSystemMetrics(SM_CYSCREEN)) << "the menu fits the screen";
  EXPECT_GT(first.top, window.top + 8) << "the upper arrow band comes first";
  // Scrolling one row moves item 0 up by exactly its own height.
  EXPECT_EQ(first_scrolled.top, first.top - (first.bottom - first.top)) << "a row scrolled on the lower band";
  EXPECT_GT(last.top, window.top + 8);
  EXPECT_LT(last.bottom, window.bottom - 8) << "the last item shows between the bands";
  // Item 199 has command 1000 + 199 = 1199.
  EXPECT_TRUE(has("owner:COMMAND:1199"));
  DestroyMenu(m);
}

TEST_F(MenuTest, SubmenusOpenOnHoverAndTheirItemsChoose) {
  HMENU m = three_items();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 501, "deep");
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
  int windows = 0;
  while_tracking({[&] {
                    // Hovering over the popup at position 4 opens the submenu.
                    POINT p = item_centre(m, 4);
                    platform::inject_mouse_move(p.x, p.y);
                  },
                  [&] {
                    // Counts the visible menu windows, the parent and its submenu, while both
                    // show.
                    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
                      char cls[16];
                      GetClassNameA(w, cls, sizeof cls);
                      if (std::string(cls) == "#32768" && IsWindowVisible(w)) ++windows;
                    }
                    click_at(item_centre(sub, 0));
                  }});
  EXPECT_TRUE(TrackPopupMenu(m, TPM_LEFTBUTTON, 10, 10, 0, owner_, nullptr));
  platform::pump_messages();
  EXPECT_EQ(windows, 2);
  // The top menu and the submenu each get INITMENUPOPUP with 0 and later UNINITMENUPOPUP.
  EXPECT_EQ(count_of("owner:INITMENUPOPUP:0"), 2);
  EXPECT_EQ(count_of("owner:UNINITMENUPOPUP"), 2);
  EXPECT_TRUE(has("owner:COMMAND:501"));
  DestroyMenu(m);
}

TEST_F(MenuTest, SystemMenuOpensOnAltSpaceAndSendsSysCommands) {
  HMENU sys = GetSystemMenu(owner_, FALSE);
  ASSERT_TRUE(sys);
  EXPECT_EQ(GetSystemMenu(owner_, FALSE), sys) << "one copy per window";
  // A window that can neither size nor minimize has "move" and "close".
  EXPECT_EQ(GetMenuItemCount(sys), 3);
  EXPECT_EQ(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  char text[64];
  GetMenuStringA(sys, SC_CLOSE, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "关闭(&C)\tAlt+F4");
  AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
  // Command 16 is the one owner_proc handles itself.
  AppendMenuA(sys, MF_STRING, 16, "关于 Tarnwick(&A)...");

  SetActiveWindow(owner_);
  SetFocus(owner_);
  bool opened = false;
  // The steps note that a menu window exists, press End to reach the appended item, then press
  // Enter to choose it.
  while_tracking({[&] { opened = menu_window() != nullptr; }, [&] { key(VK_END); }, [&] { key(VK_RETURN); }});
  // Keys become messages with the key state of the moment they are read.
  platform::inject_key(VK_MENU, true);
  // Alt is already down when Space is read, which opens the system menu.
  platform::pump_messages();
  platform::inject_key(VK_SPACE, true);
  platform::pump_messages();
  platform::inject_key(VK_SPACE, false);
  platform::inject_key(VK_MENU, false);
  platform::pump_messages();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(has("owner:INITMENUPOPUP:1")) << "the system menu is announced as one";
  EXPECT_TRUE(has("owner:SYSCOMMAND:16"));

  // Reverting to the default destroys the copy and returns null.
  EXPECT_EQ(GetSystemMenu(owner_, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(sys));
  HWND sizable = CreateWindowExA(0, "MenuTestOwner", "s", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
  // A sizable window with minimize and maximize boxes gets 7 entries.
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(sizable, FALSE)), 7);
  DestroyWindow(sizable);
}

}  // namespace
