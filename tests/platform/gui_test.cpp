// The window system, headless: message sequences (creation, destruction,
// hooks, subclassing, focus, modal loops, timers on the test clock, input)
// and pixels of painted and layered windows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/system_settings.h"
#include "platform/gui/windows.h"

namespace {

// ---- A window class that records what it receives ---------------------------

struct Log {
  // Entries are "title:MESSAGE" strings, kept in arrival order.
  std::vector<std::string> entries;
  void add(const std::string& s) { entries.push_back(s); }
  void clear() { entries.clear(); }
  int count(const std::string& s) const { return int(std::count(entries.begin(), entries.end(), s)); }
  bool has(const std::string& s) const { return count(s) > 0; }
  // Returns the first occurrence, or -1 when the entry is absent. Order checks rely on this -1 to
  // fail when a message never came.
  int index(const std::string& s) const {
    auto it = std::find(entries.begin(), entries.end(), s);
    return it == entries.end() ? -1 : int(it - entries.begin());
  }
};

// Shared by every test. GuiTest::SetUp clears it.
Log g_log;

// Windows are told apart in the log by their title text, which is cut to 63 characters.
std::string name_of(HWND hwnd) {
  char buf[64];
  GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

// Returns nullptr for messages that go unlogged.
const char* message_name(UINT m) {
  switch (m) {
    case WM_NCCREATE: return "NCCREATE";
    case WM_CREATE: return "CREATE";
    case WM_DESTROY: return "DESTROY";
    case WM_NCDESTROY: return "NCDESTROY";
    case WM_SIZE: return "SIZE";
    case WM_MOVE: return "MOVE";
    case WM_SHOWWINDOW: return "SHOWWINDOW";
    case WM_SETFOCUS: return "SETFOCUS";
    case WM_KILLFOCUS: return "KILLFOCUS";
    case WM_ACTIVATE: return "ACTIVATE";
    case WM_TIMER: return "TIMER";
    case WM_LBUTTONDOWN: return "LBUTTONDOWN";
    case WM_LBUTTONUP: return "LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "LBUTTONDBLCLK";
    case WM_MOUSEMOVE: return "MOUSEMOVE";
    case WM_MOUSELEAVE: return "MOUSELEAVE";
    case WM_MOUSEHOVER: return "MOUSEHOVER";
    case WM_CAPTURECHANGED: return "CAPTURECHANGED";
    case WM_ENABLE: return "ENABLE";
    case WM_KEYDOWN: return "KEYDOWN";
    case WM_CHAR: return "CHAR";
    case WM_COMMAND: return "COMMAND";
    case WM_PAINT: return "PAINT";
    case WM_ERASEBKGND: return "ERASEBKGND";
    case WM_NCPAINT: return "NCPAINT";
    case WM_SETCURSOR: return "SETCURSOR";
    default: return nullptr;
  }
}

// Paints its client area with the colour kept in GWL_USERDATA.
LRESULT CALLBACK_logging_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // During WM_NCCREATE the title is read from the CREATESTRUCT rather than through GetWindowTextA.
  if (const char* n = message_name(msg)) {
    std::string who = msg == WM_NCCREATE ? std::string(reinterpret_cast<CREATESTRUCTA*>(lp)->lpszName) : name_of(hwnd);
    // WM_SETCURSOR is never logged. WM_MOUSEMOVE is logged only in the form that carries its
    // coordinates.
    if (msg != WM_SETCURSOR && msg != WM_MOUSEMOVE) g_log.add(who + ":" + n);
    if (msg == WM_MOUSEMOVE) g_log.add(who + ":MOUSEMOVE@" + std::to_string(GET_X_LPARAM(lp)) + "," + std::to_string(GET_Y_LPARAM(lp)));
  }
  // A press is therefore logged twice: as "LBUTTONDOWN" and as "down@x,y" in client coordinates.
  if (msg == WM_LBUTTONDOWN)
    g_log.add(name_of(hwnd) + ":down@" + std::to_string(GET_X_LPARAM(lp)) + "," + std::to_string(GET_Y_LPARAM(lp)));
  // Paints the whole client rectangle in the colour held in GWL_USERDATA. Returning 0 keeps
  // WM_PAINT away from DefWindowProcA.
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    COLORREF c = COLORREF(GetWindowLongPtrA(hwnd, GWL_USERDATA));
    HBRUSH b = CreateSolidBrush(c);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

const char* kClass = "TestLoggingWindow";

// The static initializer registers the class once per process, and every later call reuses its
// result. A failed ASSERT_TRUE returns only from this function.
void register_class() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = CALLBACK_logging_proc;
    wc.lpszClassName = kClass;
    return RegisterClassA(&wc) != 0;
  }();
  ASSERT_TRUE(done);
}

// The colour is stored after CreateWindowExA returns, so messages sent during creation cannot read
// it.
HWND make(const char* name, DWORD style, int x, int y, int w, int h, HWND parent = nullptr,
          COLORREF color = RGB(255, 255, 255), DWORD ex = 0) {
  HWND hwnd = CreateWindowExA(ex, kClass, name, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  if (hwnd) SetWindowLongPtrA(hwnd, GWL_USERDATA, LONG_PTR(color));
  return hwnd;
}

class GuiTest : public ::testing::Test {
 protected:
  // A fixed clock value makes timers, hover and double-click timing move only through
  // advance_test_clock.
  void SetUp() override {
    register_class();
    g_log.clear();
    platform::set_test_clock(1'700'000'000'000);
  }
  // Child windows are not kept, because they go with their parent. Pumping afterwards delivers
  // what the destruction left queued, before the idle handler and clock are reset.
  void TearDown() override {
    for (HWND h : windows_)
      if (IsWindow(h)) DestroyWindow(h);
    platform::pump_messages();
    platform::set_idle_handler({});
    platform::clear_test_clock();
  }
  HWND keep(HWND h) {
    windows_.push_back(h);
    return h;
  }
  std::vector<HWND> windows_;
};

// ---- Tree, creation and destruction ------------------------------------------------

TEST_F(GuiTest, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND top = keep(make("top", WS_POPUP | WS_VISIBLE, 10, 10, 100, 80));
  HWND child = make("child", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, top);
  ASSERT_TRUE(top && child);
  // True only if a was logged and its first entry comes before the first entry of b. A missing b
  // gives -1 and fails.
  auto before = [&](const char* a, const char* b) { return g_log.index(a) >= 0 && g_log.index(a) < g_log.index(b); };
  EXPECT_TRUE(before("top:NCCREATE", "top:CREATE"));
  EXPECT_TRUE(before("top:CREATE", "top:SIZE"));
  EXPECT_TRUE(before("top:SIZE", "top:MOVE"));
  EXPECT_TRUE(before("top:MOVE", "top:SHOWWINDOW"));
  EXPECT_EQ(GetParent(child), top);
  // No menu or id is passed, so the id is 0.
  EXPECT_EQ(GetDlgCtrlID(child), 0);
  g_log.clear();
  ASSERT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  // WM_DESTROY top-down, WM_NCDESTROY bottom-up.
  EXPECT_TRUE(before("top:DESTROY", "child:DESTROY"));
  EXPECT_TRUE(before("child:DESTROY", "child:NCDESTROY"));
  EXPECT_TRUE(before("child:NCDESTROY", "top:NCDESTROY"));
}

// Returning -1 from WM_CREATE makes CreateWindowExA return nullptr. The test expects WM_DESTROY to
// arrive even so.
LRESULT refuse_create(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) return -1;
  if (msg == WM_DESTROY) g_log.add("refused:DESTROY");
  return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST_F(GuiTest, MinusOneFromCreateFailsTheCreation) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = refuse_create;
  wc.lpszClassName = "RefusingWindow";
  RegisterClassA(&wc);
  EXPECT_EQ(CreateWindowExA(0, "RefusingWindow", "r", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(g_log.has("refused:DESTROY"));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(GuiTest, OwnedWindowsGoWithTheirOwnerAndPopupsReportTheOwnerAsParent) {
  HWND owner = make("owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  // Passing a parent to a WS_POPUP window makes it an owner. GetParent reports that owner, while
  // the root ancestor is the popup itself.
  HWND owned = make("owned", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, owner);
  EXPECT_EQ(GetParent(owned), owner);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  EXPECT_EQ(GetAncestor(owned, GA_ROOT), owned);
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(owned));
  // Owned windows receive WM_DESTROY before their owner, the opposite of the order for child
  // windows.
  EXPECT_LT(g_log.index("owned:DESTROY"), g_log.index("owner:DESTROY"));
}

TEST_F(GuiTest, StylesDataAndProperties) {
  HWND w = keep(make("w", WS_POPUP, 0, 0, 30, 30));
  SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_BORDER);
  EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_BORDER);
  SetWindowLongPtrA(w, GWL_EXSTYLE, WS_EX_LAYERED);
  EXPECT_EQ(GetWindowLongA(w, GWL_EXSTYLE), LONG(WS_EX_LAYERED));
  ATOM atom = GlobalAddAtomA("OldMenuProc");
  ASSERT_NE(atom, 0);
  // Atom names ignore case, and a second add returns the same atom. That second add is why the
  // atom is deleted twice below.
  EXPECT_EQ(GlobalAddAtomA("oldmenuproc"), atom);
  SetPropA(w, "OldMenuProc", reinterpret_cast<HANDLE>(0x1234));
  // A property can be read by its string or by its atom, and the string match also ignores case.
  EXPECT_EQ(GetPropA(w, MAKEINTATOM(atom)), reinterpret_cast<HANDLE>(0x1234));
  EXPECT_EQ(RemovePropA(w, "OLDMENUPROC"), reinterpret_cast<HANDLE>(0x1234));
  EXPECT_EQ(GetPropA(w, "OldMenuProc"), nullptr);
  GlobalDeleteAtom(atom);
  GlobalDeleteAtom(atom);
  char cls[21];
  // The count excludes the NUL. cls has room for kClass and its NUL.
  EXPECT_EQ(GetClassNameA(w, cls, sizeof cls), int(std::strlen(kClass)));
  EXPECT_STREQ(cls, kClass);
  EXPECT_EQ(RegisterWindowMessageA("Tarnwick135790"), RegisterWindowMessageA("tarnwick135790"));
  // Registered messages are numbered from 0xC000, even for a name as plain as "User".
  EXPECT_GE(RegisterWindowMessageA("User"), 0xC000u);
}

// ---- Hooks and subclassing --------------------------------------------------------------

WNDPROC g_old_proc = nullptr;

// Forwards every message to the procedure it replaced, which SetWindowLongPtrA returned and the
// test stores in g_old_proc.
LRESULT subclass_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 7) g_log.add("subclass");
  return CallWindowProcA(g_old_proc, hwnd, msg, wp, lp);
}

// Forwards straight to the logging procedure. It never goes through g_old_proc.
LRESULT swapped_in_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 7) g_log.add("swapped");
  return CallWindowProcA(CALLBACK_logging_proc, hwnd, msg, wp, lp);
}

HHOOK g_hook = nullptr;

// A WH_CALLWNDPROC hook sees each sent message before the window procedure does. When wParam is 1,
// it replaces the procedure of the target window.
LRESULT hook_proc(int code, WPARAM wp, LPARAM lp) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
  if (code == HC_ACTION && cwp->message == WM_USER + 7) {
    g_log.add("hook");
    // A procedure swapped in here gets the message now being sent.
    if (cwp->wParam == 1) SetWindowLongPtrA(cwp->hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(swapped_in_proc));
  }
  return CallNextHookEx(g_hook, code, wp, lp);
}

TEST_F(GuiTest, HooksRunBeforeTheProcedureAndSeeSubclassing) {
  HWND w = keep(make("w", WS_POPUP, 0, 0, 10, 10));
  g_old_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
  EXPECT_EQ(g_old_proc, CALLBACK_logging_proc);
  g_hook = SetWindowsHookExA(WH_CALLWNDPROC, hook_proc, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_hook);
  g_log.clear();
  SendMessageA(w, WM_USER + 7, 0, 0);
  EXPECT_EQ(g_log.entries, (std::vector<std::string>{"hook", "subclass"}));
  g_log.clear();
  SendMessageA(w, WM_USER + 7, 1, 0);
  // The procedure swapped in by the hook handles the very message that triggered the swap.
  EXPECT_EQ(g_log.entries, (std::vector<std::string>{"hook", "swapped"}));
  ASSERT_TRUE(UnhookWindowsHookEx(g_hook));
  g_log.clear();
  SendMessageA(w, WM_USER + 7, 0, 0);
  // Unhooking removes only the hook. The procedure it swapped in stays in place.
  EXPECT_EQ(g_log.entries, (std::vector<std::string>{"swapped"}));
}

// ---- Timers on the test clock ----------------------------------------------------------

TEST_F(GuiTest, TimersFireOnlyWhenTheTestClockMoves) {
  HWND w = keep(make("w", WS_POPUP, 0, 0, 10, 10));
  // For a window timer, SetTimer returns the id that was asked for.
  EXPECT_EQ(SetTimer(w, 10000, 30, nullptr), 10000u);
  platform::pump_messages();
  EXPECT_EQ(g_log.count("w:TIMER"), 0);
  // The timer is due at 30 ms. 29 ms is not enough, and one more millisecond makes it due.
  platform::advance_test_clock(29);
  platform::pump_messages();
  EXPECT_EQ(g_log.count("w:TIMER"), 0);
  platform::advance_test_clock(1);
  platform::pump_messages();
  EXPECT_EQ(g_log.count("w:TIMER"), 1);
  // A late loop gets one WM_TIMER, not a backlog.
  platform::advance_test_clock(300);
  platform::pump_messages();
  EXPECT_EQ(g_log.count("w:TIMER"), 2);
  EXPECT_TRUE(KillTimer(w, 10000));
  platform::advance_test_clock(300);
  platform::pump_messages();
  EXPECT_EQ(g_log.count("w:TIMER"), 2);
  // A second kill of the same id fails.
  EXPECT_FALSE(KillTimer(w, 10000));
}

// ---- Painting --------------------------------------------------------------------

TEST_F(GuiTest, ChildrenPaintOverTheirParentAndInvalidationReachesThem) {
  HWND top = keep(make("top", WS_POPUP | WS_VISIBLE, 100, 100, 60, 40, nullptr, RGB(255, 0, 0)));
  HWND child = make("child", WS_CHILD | WS_VISIBLE, 10, 10, 20, 10, top, RGB(0, 0, 255));
  // Paints the window and returns an image the size of the window. Alpha 255 marks an opaque
  // pixel.
  platform::WindowImage img = platform::render_window(top);
  ASSERT_EQ(img.width, 60);
  EXPECT_EQ(img.rgb(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(img.rgb(15, 15), RGB(0, 0, 255));
  EXPECT_EQ(img.alpha(15, 15), 255);
  EXPECT_LT(g_log.index("top:PAINT"), g_log.index("child:PAINT"));
  // The parent clips nothing: invalidating it repaints the child as well.
  g_log.clear();
  // top has no WS_CLIPCHILDREN, so its repaint covers the child, and the child is repainted in
  // turn.
  InvalidateRect(top, nullptr, TRUE);
  platform::update_windows();
  EXPECT_TRUE(g_log.has("top:PAINT"));
  EXPECT_TRUE(g_log.has("child:PAINT"));
  // Hiding the child repaints the parent where it was.
  ShowWindow(child, SW_HIDE);
  img = platform::render_window(top);
  EXPECT_EQ(img.rgb(15, 15), RGB(255, 0, 0));
  // A validated window gets no WM_PAINT.
  g_log.clear();
  InvalidateRect(top, nullptr, FALSE);
  // Validating right after invalidating leaves nothing to paint.
  ValidateRect(top, nullptr);
  platform::update_windows();
  EXPECT_FALSE(g_log.has("top:PAINT"));
}

TEST_F(GuiTest, ClipChildrenKeepsParentPaintOffTheChild) {
  HWND top = keep(make("top", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 40, 40, nullptr, RGB(255, 0, 0)));
  HWND child = make("child", WS_CHILD | WS_VISIBLE, 10, 10, 10, 10, top, RGB(0, 255, 0));
  // The first render delivers the pending paints, so after the clear the log holds only the
  // repaint that the invalidation causes.
  platform::render_window(top);
  g_log.clear();
  InvalidateRect(top, nullptr, TRUE);
  platform::WindowImage img = platform::render_window(top);
  EXPECT_TRUE(g_log.has("top:PAINT"));
  EXPECT_FALSE(g_log.has("child:PAINT"));
  // The child was not repainted and the parent did not draw over it, so its earlier green remains.
  EXPECT_EQ(img.rgb(15, 15), RGB(0, 255, 0));
  (void)child;
}

LRESULT frame_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // When wParam is nonzero, lParam points to NCCALCSIZE_PARAMS. Shrinking rgrc[0] by 3 on every
  // side turns a 30x30 window into a 24x24 client area.
  if (msg == WM_NCCALCSIZE && wp) {
    // A frame of 3 pixels on every side, as skinned controls draw their own.
    auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
    InflateRect(&p->rgrc[0], -3, -3);
    return 0;
  }
  // Fills the whole window black through the window DC. The client part is painted over later in
  // the colour from GWL_USERDATA.
  if (msg == WM_NCPAINT) {
    HDC dc = GetWindowDC(hwnd);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    OffsetRect(&rc, -rc.left, -rc.top);
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &rc, b);
    DeleteObject(b);
    ReleaseDC(hwnd, dc);
    return 0;
  }
  return CALLBACK_logging_proc(hwnd, msg, wp, lp);
}

TEST_F(GuiTest, NonClientAreaIsCalculatedAndPaintedByTheWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = frame_proc;
  wc.lpszClassName = "FramedWindow";
  RegisterClassA(&wc);
  HWND w = keep(CreateWindowExA(0, "FramedWindow", "f", WS_POPUP, 0, 0, 30, 30, nullptr, nullptr, nullptr, nullptr));
  SetWindowLongPtrA(w, GWL_USERDATA, RGB(255, 255, 0));
  // SWP_FRAMECHANGED makes the window run WM_NCCALCSIZE again, and SWP_SHOWWINDOW shows it.
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 24);
  platform::WindowImage img = platform::render_window(w);
  EXPECT_EQ(img.rgb(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(img.rgb(15, 15), RGB(255, 255, 0));
  POINT pt{3, 3};
  ClientToScreen(w, &pt);
  // The client area starts 3 pixels inside the window, and the window sits at (0, 0), so client x
  // 3 becomes screen x 6.
  EXPECT_EQ(pt.x, 6);
}

TEST_F(GuiTest, DefaultFrameHasClientEdgeAndCaptionHitTest) {
  HWND w = keep(make("edge", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, RGB(255, 255, 255), WS_EX_CLIENTEDGE));
  RECT client;
  GetClientRect(w, &client);
  // WS_EX_CLIENTEDGE takes 2 pixels from each side: 40 minus 4 leaves 36.
  EXPECT_EQ(client.right, 36);
  platform::WindowImage img = platform::render_window(w);
  EXPECT_EQ(img.rgb(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(img.rgb(20, 20), RGB(255, 255, 255));
  HWND cap = keep(make("cap", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, 120, 80));
  // The window spans (100, 100) to (220, 180). (160, 105) is 5 pixels below the top and falls in
  // the caption, (160, 150) is in the client area, and (500, 500) is outside the window.
  EXPECT_EQ(SendMessageA(cap, WM_NCHITTEST, 0, MAKELPARAM(160, 105)), HTCAPTION);
  EXPECT_EQ(SendMessageA(cap, WM_NCHITTEST, 0, MAKELPARAM(160, 150)), HTCLIENT);
  EXPECT_EQ(SendMessageA(cap, WM_NCHITTEST, 0, MAKELPARAM(500, 500)), HTNOWHERE);
}

TEST_F(GuiTest, NonClientPaintingKeepsToTheRegionItIsGiven) {
  HWND w = keep(make("edge", WS_POPUP | WS_VISIBLE, 50, 60, 40, 40, nullptr, RGB(255, 255, 255), WS_EX_CLIENTEDGE));
  platform::render_window(w);
  HDC dc = GetWindowDC(w);
  RECT all{0, 0, 40, 40};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  // Magenta over the whole window. Only what the WM_NCPAINT below redraws will differ from it.
  FillRect(dc, &all, magenta);
  DeleteObject(magenta);
  ReleaseDC(w, dc);
  // Only the left edge, in screen coordinates, is to be repainted.
  HRGN left = CreateRectRgn(50, 60, 52, 100);
  SendMessageA(w, WM_NCPAINT, reinterpret_cast<WPARAM>(left), 0);
  DeleteObject(left);
  platform::WindowImage img = platform::render_window(w);
  EXPECT_EQ(img.rgb(0, 20), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(img.rgb(39, 20), RGB(255, 0, 255)) << "outside the region nothing was drawn";
  EXPECT_EQ(img.rgb(20, 20), RGB(255, 0, 255)) << "the client area is not part of the frame";
}

// ---- Layered windows ----------------------------------------------------------------

TEST_F(GuiTest, ColourKeyedAndPerPixelAlphaWindowsCompose) {
  // Back: per-pixel alpha content; front: a colour-keyed window over it.
  HWND back = keep(make("back", WS_POPUP, 200, 200, 4, 4, nullptr, RGB(0, 0, 0), WS_EX_LAYERED));
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  // A positive height makes a bottom-up DIB, with 4 x 4 pixels of 4 bytes each, 64 bytes in all.
  // bits[12] starts the last row in memory, which is the top row of the image.
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 64, 0, 0, 0, 0};
  uint32_t* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  for (int i = 0; i < 16; ++i) bits[i] = 0xFFFFFFFFu;  // opaque white
  bits[12] = 0;                                        // bottom-up: top-left corner see-through
  // Alpha 0x80 with red already scaled to 0x80, the premultiplied form that AC_SRC_ALPHA expects.
  bits[13] = 0x80800000u;                              // half-transparent red, premultiplied
  HGDIOBJ old = SelectObject(mem, dib);
  POINT dst{300, 300}, src{0, 0};
  SIZE size{4, 4};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // dst moves the window from (200, 200) to (300, 300). ULW_ALPHA applies each pixel's own alpha.
  ASSERT_TRUE(UpdateLayeredWindow(back, screen, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA));
  ShowWindow(back, SW_SHOWNA);
  // The bitmap is released here. The render below still shows its content, so the window kept its
  // own image.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  RECT r;
  GetWindowRect(back, &r);
  EXPECT_EQ(r.left, 300);
  platform::WindowImage img = platform::render_window(back);
  EXPECT_EQ(img.alpha(0, 0), 0);
  // at() returns the packed pixel, alpha included, as it was written into bits[13].
  EXPECT_EQ(img.at(1, 0), 0x80800000u);
  EXPECT_EQ(img.at(2, 2), 0xFFFFFFFFu);

  HWND front = keep(make("front", WS_POPUP, 300, 300, 4, 4, nullptr, RGB(0, 255, 0), WS_EX_LAYERED));
  HWND dot = make("dot", WS_CHILD | WS_VISIBLE, 3, 3, 1, 1, front, RGB(0, 0, 255));
  // The green background matches the key, so only the blue dot at (3, 3) stays opaque.
  ASSERT_TRUE(SetLayeredWindowAttributes(front, RGB(0, 255, 0), 0, LWA_COLORKEY));
  ShowWindow(front, SW_SHOWNA);
  // front is raised over back, so the screen image below shows front on top.
  SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  platform::WindowImage f = platform::render_window(front);
  EXPECT_EQ(f.alpha(0, 0), 0) << "the key colour is see-through";
  EXPECT_EQ(f.rgb(3, 3), RGB(0, 0, 255));
  platform::WindowImage screen_img = platform::render_screen();
  // (302, 302) is keyed out in front, and back is opaque white there.
  EXPECT_EQ(screen_img.rgb(302, 302), RGB(255, 255, 255)) << "the back shows through the key";
  EXPECT_EQ(screen_img.rgb(303, 303), RGB(0, 0, 255));
  // Both windows are see-through at (300, 300): front by the key and back by alpha 0. The desktop
  // colour shows.
  EXPECT_EQ(screen_img.rgb(300, 300), GetSysColor(COLOR_BACKGROUND));
  (void)dot;
}

// ---- Input ---------------------------------------------------------------------------

TEST_F(GuiTest, ClicksGoToTheChildUnderThePointerInClientCoordinates) {
  HWND top = keep(make("top", WS_POPUP | WS_VISIBLE, 100, 50, 100, 100));
  HWND child = make("child", WS_CHILD | WS_VISIBLE, 10, 20, 30, 30, top);
  // top is at (100, 50) and child at client (10, 20), so child's origin is screen (110, 70). The
  // point (115, 75) is child (5, 5).
  platform::inject_mouse_move(115, 75);
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, 115, 75);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, 115, 75);
  platform::pump_messages();
  EXPECT_TRUE(g_log.has("child:down@5,5"));
  EXPECT_TRUE(g_log.has("child:LBUTTONUP"));
  // A click on a child activates its top-level window.
  EXPECT_EQ(GetActiveWindow(), top);
  // A second press soon after, on the same spot, is a double click (the class
  // asks for them); after the double-click time it is a plain press again.
  platform::advance_test_clock(200);
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, 115, 75);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, 115, 75);
  platform::pump_messages();
  EXPECT_TRUE(g_log.has("child:LBUTTONDBLCLK"));
  platform::advance_test_clock(600);
  g_log.clear();
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, 115, 75);
  platform::pump_messages();
  EXPECT_TRUE(g_log.has("child:LBUTTONDOWN"));
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, 115, 75);
  platform::pump_messages();
  // A disabled child passes its clicks to the parent.
  EnableWindow(child, FALSE);
  g_log.clear();
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, 115, 75);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, 115, 75);
  platform::pump_messages();
  EXPECT_TRUE(g_log.has("top:down@15,25"));
}

TEST_F(GuiTest, CaptureKeepsTheMouseAndItsLossIsAnnounced) {
  HWND top = keep(make("top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND a = make("a", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
  HWND b = make("b", WS_CHILD | WS_VISIBLE, 50, 0, 50, 50, top);
  SetCapture(a);
  // (60, 10) lies over b, but capture sends the move to a. a is at (0, 0), so the coordinates do
  // not change.
  platform::inject_mouse_move(60, 10);
  platform::pump_messages();
  EXPECT_TRUE(g_log.has("a:MOUSEMOVE@60,10"));
  // Taking capture away from a sends WM_CAPTURECHANGED to a. ReleaseCapture does the same for b.
  SetCapture(b);
  EXPECT_TRUE(g_log.has("a:CAPTURECHANGED"));
  ReleaseCapture();
  EXPECT_TRUE(g_log.has("b:CAPTURECHANGED"));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(GuiTest, TrackMouseEventLeaveAndHoverOnTheTestClock) {
  HWND top = keep(make("top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND a = make("a", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
  platform::inject_mouse_move(10, 10);
  platform::pump_messages();
  // Asks for both hover and leave on a, with a hover time of 400 ms.
  TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER | TME_LEAVE, a, 400};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  platform::advance_test_clock(399);
  platform::pump_messages();
  EXPECT_FALSE(g_log.has("a:MOUSEHOVER"));
  platform::advance_test_clock(1);
  platform::pump_messages();
  // Hover fires once, exactly at 400 ms.
  EXPECT_EQ(g_log.count("a:MOUSEHOVER"), 1);
  // x 80 is outside a, which spans 0 to 50, so the leave notice follows.
  platform::inject_mouse_move(80, 10);
  platform::pump_messages();
  EXPECT_EQ(g_log.count("a:MOUSELEAVE"), 1);
  // Asking while the pointer is elsewhere brings the leave notice at once.
  ASSERT_TRUE(TrackMouseEvent(&tme));
  platform::pump_messages();
  EXPECT_EQ(g_log.count("a:MOUSELEAVE"), 2);
}

TEST_F(GuiTest, FocusEnableAndKeyboardInput) {
  HWND top = keep(make("top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND a = make("a", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  HWND b = make("b", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top);
  SetFocus(a);
  g_log.clear();
  // SetFocus returns the window that had the focus. The loser is told before the gainer.
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(g_log.entries, (std::vector<std::string>{"a:KILLFOCUS", "b:SETFOCUS"}));
  platform::inject_key('Q', true);
  platform::inject_key('Q', false);
  platform::pump_messages();
  // With the focus on b, the key's WM_KEYDOWN and the WM_CHAR made from it both go to b.
  EXPECT_TRUE(g_log.has("b:KEYDOWN"));
  EXPECT_TRUE(g_log.has("b:CHAR"));
  g_log.clear();
  // The return value is whether the window was already disabled: FALSE here, TRUE on re-enabling.
  EXPECT_FALSE(EnableWindow(b, FALSE));
  EXPECT_EQ(GetFocus(), nullptr) << "a disabled window loses the focus";
  EXPECT_TRUE(g_log.has("b:ENABLE"));
  EXPECT_TRUE(EnableWindow(b, TRUE));
}

TEST_F(GuiTest, DragByCaptionCommandMovesTheWindowWithTheMouse) {
  HWND w = keep(make("w", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50));
  // The press, the move and the release are all queued before the window
  // handles the press: the loop follows the queued messages.
  platform::inject_mouse_move(110, 110);
  // All four events are queued before the loop runs. The drag started at the press consumes the
  // move and the release left in the queue.
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, 110, 110);
  platform::inject_mouse_move(160, 140);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, 160, 140);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_LBUTTONDOWN) {
      // The drag follows the pointer by (50, 30), moving the window from (100, 100) to (150, 130).
      // Capture is released when the drag ends.
      SendMessageA(w, WM_SYSCOMMAND, SC_DRAGMOVE, 0);
      break;
    }
    DispatchMessageA(&m);
  }
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 130);
  EXPECT_TRUE(g_log.has("w:MOVE"));
  EXPECT_EQ(GetCapture(), nullptr);
}

// ---- Dialogs and modal loops --------------------------------------------------------------

INT_PTR test_dialog_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // lp is the init parameter passed to the dialog creation call.
    g_log.add("INITDIALOG:" + std::to_string(lp));
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    g_log.add("COMMAND:" + std::to_string(LOWORD(wp)));
    // IDOK and IDCANCEL end the dialog, and the id becomes the DialogBox result.
    if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dlg, LOWORD(wp));
    return TRUE;
  }
  // FALSE leaves the message to the default dialog handling.
  return FALSE;
}

DialogTemplate test_template() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 100;
  t.cy = 40;
  t.caption = "测试";
  t.font_face = "Tahoma";
  t.font_points = 8;
  // Each item gives class, text, id, x, y, width, height, style and extended style. The position
  // and size are in dialog units.
  t.items = {{kClass, "edit", 1001, 10, 8, 40, 12, WS_VISIBLE | WS_TABSTOP, 0},
             {kClass, "second", 1002, 60, 8, 30, 12, WS_VISIBLE | WS_TABSTOP, 0}};
  return t;
}

TEST_F(GuiTest, DialogFromTemplateLaysOutInDialogUnits) {
  DialogTemplate t = test_template();
  HWND dlg = keep(CreateDialogIndirectParamA(nullptr, &t, nullptr, test_dialog_proc, 42));
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(g_log.has("INITDIALOG:42"));
  HWND edit = GetDlgItem(dlg, 1001);
  ASSERT_TRUE(edit);
  RECT r;
  GetWindowRect(edit, &r);
  POINT tl{r.left, r.top};
  ScreenToClient(dlg, &tl);
  // Tahoma 8: 6 x 13 base units.
  EXPECT_EQ(tl.x, 15);
  EXPECT_EQ(tl.y, 13);
  EXPECT_EQ(r.right - r.left, 60);
  RECT client;
  GetClientRect(dlg, &client);
  // The template's 100 x 40 units become 150 x 65 pixels.
  EXPECT_EQ(client.right, 150);
  EXPECT_EQ(client.bottom, 65);
  // DS_SETFONT gives the dialog a font, which WM_GETFONT returns.
  EXPECT_NE(SendMessageA(dlg, WM_GETFONT, 0, 0), 0);
  RECT dlu{0, 0, 4, 8};
  MapDialogRect(dlg, &dlu);
  EXPECT_EQ(dlu.right, 6);
  EXPECT_EQ(dlu.bottom, 13);
  // The dialog background comes from WM_CTLCOLORDLG.
  ShowWindow(dlg, SW_SHOW);
  platform::WindowImage img = platform::render_window(dlg);
  RECT wr;
  GetWindowRect(dlg, &wr);
  POINT inside{5, 40};
  ClientToScreen(dlg, &inside);
  // The client point (5, 40) is moved into the image's window coordinates. It lies below the
  // controls, where only background shows.
  EXPECT_EQ(img.rgb(inside.x - wr.left, inside.y - wr.top), GetSysColor(COLOR_BTNFACE));
}

TEST_F(GuiTest, ModalDialogDisablesItsOwnerUntilItEnds) {
  HWND owner = keep(make("owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300));
  DialogTemplate t = test_template();
  bool owner_was_disabled = false;
  int focus_id = 0;
  int step = 0;
  // Runs once the modal loop goes idle. step lets the body act only on the first call, so the
  // events are injected once.
  platform::set_idle_handler([&] {
    if (step++ > 0) return false;
    owner_was_disabled = !IsWindowEnabled(owner);
    focus_id = GetDlgCtrlID(GetFocus());
    // Clicking the disabled owner brings nothing to it.
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, 290, 290);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, 290, 290);
    platform::inject_key(VK_TAB, true);
    platform::inject_key(VK_TAB, false);
    // Escape arrives as WM_COMMAND with IDCANCEL, which ends the dialog.
    platform::inject_key(VK_ESCAPE, true);
    platform::inject_key(VK_ESCAPE, false);
    return true;
  });
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, owner, test_dialog_proc, 7);
  platform::set_idle_handler({});
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_TRUE(owner_was_disabled);
  EXPECT_EQ(focus_id, 1001) << "TRUE from WM_INITDIALOG focuses the first control";
  EXPECT_FALSE(g_log.has("owner:LBUTTONDOWN"));
  EXPECT_TRUE(g_log.has("second:SETFOCUS")) << "Tab moved to the next control";
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(GuiTest, EnterPressesTheDefaultAndCloseMeansCancel) {
  DialogTemplate t = test_template();
  // The handler clears itself after injecting Enter, so Enter is sent only once. Enter presses the
  // default button, IDOK.
  platform::set_idle_handler([&] {
    platform::inject_key(VK_RETURN, true);
    platform::inject_key(VK_RETURN, false);
    platform::set_idle_handler({});
    return true;
  });
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, test_dialog_proc, 0), IDOK);
  HWND dlg = keep(CreateDialogIndirectParamA(nullptr, &t, nullptr, test_dialog_proc, 0));
  g_log.clear();
  // WM_CLOSE on the dialog turns into WM_COMMAND with IDCANCEL, logged as "COMMAND:2".
  SendMessageA(dlg, WM_CLOSE, 0, 0);
  platform::pump_messages();
  EXPECT_TRUE(g_log.has("COMMAND:2"));
}

// ---- Threads -------------------------------------------------------------------------

TEST_F(GuiTest, OtherThreadsPostAndSendToTheWindowsThread) {
  HWND w = keep(make("w", WS_POPUP, 0, 0, 10, 10));
  std::atomic<LRESULT> answer{0};
  // SendMessageA blocks the worker until this thread pumps. The answer is 1, the length of the
  // title "w".
  std::thread worker([&] {
    PostMessageA(w, WM_COMMAND, 5, 0);
    answer = SendMessageA(w, WM_GETTEXTLENGTH, 0, 0);
  });
  // Pumps until the sent message has been answered. The posted WM_COMMAND is delivered by these
  // pumps or the one after join.
  while (answer.load() == 0) {
    platform::pump_messages();
    std::this_thread::yield();
  }
  worker.join();
  platform::pump_messages();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_TRUE(g_log.has("w:COMMAND"));
  // Posts to a window that is gone are refused and never delivered.
  DestroyWindow(w);
  // Posting to a destroyed handle fails.
  EXPECT_FALSE(PostMessageA(w, WM_COMMAND, 6, 0));
}

}  // namespace
