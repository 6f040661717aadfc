// The MFC core: message maps and reflection, subclassing by data exchange,
// modal and modeless dialogs, the PreTranslateMessage chain, colours from
// OnCtlColor, the application object, strings and collections.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxwin.h"

namespace {

// Each test appends to this shared log and checks only that an entry is present, never its order.
// It is cleared in SetUp, so entries from an earlier test do not carry over.
std::vector<std::string> g_events;
// This is a linear search. A duplicate entry changes nothing, because only presence is asked.
bool has_event(const std::string& e) { return std::find(g_events.begin(), g_events.end(), e) != g_events.end(); }

// A plain control class for templates: paints its client in white.
LRESULT plain_control_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The client is painted white so the render tests can tell the control apart from the dialog's
  // background, which is painted in the colour key.
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
    return 0;
  }
  // The WPARAM packs the control ID in the low word and BN_CLICKED in the high word, and the
  // LPARAM carries the control's HWND. The tests build WM_COMMAND by hand in this same shape.
  if (msg == WM_LBUTTONUP) {
    // Tells its parent, as a button does.
    SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED),
                 reinterpret_cast<LPARAM>(hwnd));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void register_control_class() {
  // The function-local static runs the registration once per process. SetUp calls this helper
  // before every fixture test, and a second RegisterClassA for the same name would fail.
  static bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plain_control_proc;
    wc.lpszClassName = "TestControl";
    return RegisterClassA(&wc) != 0;
  }();
  // A failed ASSERT here returns only from this helper, but it still records a fatal failure for
  // the running test.
  ASSERT_TRUE(done);
}

constexpr int kDialogId = 9001;
constexpr int kControlId = 1012;
constexpr COLORREF kKey = RGB(0, 255, 0);

// Item kControlId is the one that DDX_Control subclasses. Item 1013 stays a plain window, so its
// clicks reach the dialog's own ON_BN_CLICKED entry.
void register_template() {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 120;
  t.cy = 60;
  t.caption = "配置";
  t.font_face = "Tahoma";
  t.font_points = 9;
  t.items = {{"TestControl", "", kControlId, 10, 10, 40, 20, WS_VISIBLE | WS_TABSTOP, 0},
             {"TestControl", "", 1013, 60, 10, 40, 20, WS_VISIBLE | WS_TABSTOP, 0}};
  platform::register_dialog_template(kDialogId, t);
}

// A control that takes back what it told its parent.
class CReflectingControl : public CWnd {
 public:
  // These counters are bumped only through the reflection entries in this class's message map, so
  // a nonzero value proves that the parent handed the message back.
  int draw_items = 0;
  int clicks = 0;
  int notifications = 0;

 protected:
  // This runs when the parent dialog gets WM_DRAWITEM for this control. It logs the itemID, which
  // the first test sets to 3.
  void DrawItem(LPDRAWITEMSTRUCT dis) {
    ++draw_items;
    g_events.push_back("DrawItem:" + std::to_string(dis->itemID));
  }
  // The first test sends 10 in itemHeight, so 40 coming back shows the struct went through this
  // reflected handler.
  void MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = 40; }
  // The black brush and the text colour RGB(1, 2, 3) are distinctive values. The test reads both
  // back from the dialog's SendMessage result and from the DC it passed in.
  HBRUSH CtlColor(CDC* dc, UINT) {
    dc->SetTextColor(RGB(1, 2, 3));
    return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  }
  void OnClicked() { ++clicks; }
  // The value stored in *result becomes the return value of the parent's SendMessage(WM_NOTIFY),
  // which is how the test sees 77.
  void OnCustom(NMHDR*, LRESULT* result) {
    ++notifications;
    *result = 77;
  }
  // This fires when DDX_Control subclasses the dialog item, which is before the modeless Create
  // returns.
  void PreSubclassWindow() override { g_events.push_back("PreSubclassWindow"); }
  DECLARE_MESSAGE_MAP()
};

// Each reflection entry catches a message that the parent received about this control and runs it
// here instead of in the parent.
BEGIN_MESSAGE_MAP(CReflectingControl, CWnd)
  ON_WM_DRAWITEM_REFLECT()
  ON_WM_MEASUREITEM_REFLECT()
  ON_WM_CTLCOLOR_REFLECT()
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
  ON_NOTIFY_REFLECT(1234, OnCustom)
END_MESSAGE_MAP()

UINT WM_TEST_REGISTERED = RegisterWindowMessageA("Tarnwick.TestRegistered");

class CTestDialog : public CDialog {
 public:
  // The parent defaults to none. The modal test passes an owner so that it can check the owner is
  // disabled and later re-enabled.
  explicit CTestDialog(CWnd* parent = nullptr) : CDialog(kDialogId, parent) {}
  // The member starts with no window. DoDataExchange attaches it to item kControlId, and it loses
  // its handle when the dialog's window is destroyed.
  CReflectingControl control;
  // This brush is returned for the dialog background, so it must live as long as the window.
  // Keeping it as a member gives it the dialog object's lifetime.
  CBrush key_brush{kKey};
  int registered_hits = 0;
  bool swallow_escape = false;
  // This hook is called from OnInitDialog, which lets a test post WM_CLOSE or call EndDialog
  // before the modal loop takes over.
  std::function<void(CTestDialog*)> on_init;

 protected:
  // DDX_Control subclasses the item into `control`, which routes its reflected messages to
  // CReflectingControl's map.
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kControlId, control);
  }
  // Returning TRUE lets the system set the default keyboard focus.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    g_events.push_back("OnInitDialog");
    if (on_init) on_init(this);
    return TRUE;
  }
  // Returning TRUE stops the message before it is translated or dispatched, so the swallowed
  // Escape never becomes IDCANCEL. Every other message goes to the base, which lets Return end the
  // modal test with IDOK.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (swallow_escape && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
      g_events.push_back("swallowed");
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    // CTLCOLOR_DLG is the dialog's own background, so painting it with the key colour makes it
    // see-through under LWA_COLORKEY. Other kinds go to the base, where the first test shows
    // WM_CTLCOLORBTN still reaching the control's CtlColor.
    if (kind == CTLCOLOR_DLG) return key_brush;
    return CDialog::OnCtlColor(dc, wnd, kind);
  }
  afx_msg void OnTimer(UINT_PTR id) { g_events.push_back("OnTimer:" + std::to_string(id)); }
  // The 5 returned here becomes the result of SendMessage for the registered message.
  afx_msg LRESULT OnRegistered(WPARAM, LPARAM) {
    ++registered_hits;
    return 5;
  }
  afx_msg void OnSecond() { g_events.push_back("second clicked"); }
  DECLARE_MESSAGE_MAP()
};

// The registered entry matches against the runtime ID held in the global WM_TEST_REGISTERED, which
// is set before any test runs.
BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
  ON_REGISTERED_MESSAGE(WM_TEST_REGISTERED, OnRegistered)
  ON_BN_CLICKED(1013, OnSecond)
END_MESSAGE_MAP()

class MfcTest : public ::testing::Test {
 protected:
  // The control class must exist before the template that names it is used. The fixed test clock
  // makes timers fire only when a test advances it.
  void SetUp() override {
    register_control_class();
    register_template();
    g_events.clear();
    platform::set_test_clock(1'700'000'000'000);
  }
  // Clearing the idle handler first means a lambda that captured a test's locals cannot run after
  // they are gone. The pump then drains whatever the test left queued.
  void TearDown() override {
    platform::set_idle_handler({});
    platform::pump_messages();
    platform::clear_test_clock();
  }
};

TEST_F(MfcTest, ModelessDialogSubclassesItsControlAndReflectsNotifications) {
  CTestDialog dlg;
  // Create runs OnInitDialog and the data exchange before it returns, so the events below are
  // already logged.
  ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
  EXPECT_TRUE(has_event("OnInitDialog"));
  EXPECT_TRUE(has_event("PreSubclassWindow"));
  ASSERT_TRUE(dlg.control.m_hWnd);
  // The control is found as a permanent object because subclassing bound this very member to the
  // handle, rather than a temporary wrapper.
  EXPECT_EQ(CWnd::FromHandlePermanent(dlg.control.m_hWnd), &dlg.control);
  EXPECT_EQ(dlg.control.GetDlgCtrlID(), kControlId);
  EXPECT_EQ(dlg.control.GetParent(), &dlg);

  // WM_DRAWITEM and WM_MEASUREITEM to the dialog reach the control.
  DRAWITEMSTRUCT dis{ODT_BUTTON, UINT(kControlId), 3, ODA_DRAWENTIRE, 0, dlg.control.m_hWnd, nullptr, {}, 0};
  // TRUE comes back from the dialog because the control's reflected DrawItem handled the message.
  EXPECT_EQ(dlg.SendMessage(WM_DRAWITEM, kControlId, reinterpret_cast<LPARAM>(&dis)), TRUE);
  EXPECT_EQ(dlg.control.draw_items, 1);
  // The struct fields are CtlType, CtlID, itemID, itemWidth, itemHeight = 10 and itemData. The
  // reflected MeasureItem turns itemHeight from 10 into 40.
  MEASUREITEMSTRUCT mis{ODT_LISTVIEW, UINT(kControlId), 0, 0, 10, 0};
  dlg.SendMessage(WM_MEASUREITEM, kControlId, reinterpret_cast<LPARAM>(&mis));
  EXPECT_EQ(mis.itemHeight, 40u);

  // WM_NOTIFY: the control takes it back, the parent never sees it.
  NMHDR nm{dlg.control.m_hWnd, UINT_PTR(kControlId), 1234};
  // The parent returns 77, the value OnCustom wrote, which shows the notify code 1234 was routed
  // to the control.
  EXPECT_EQ(dlg.SendMessage(WM_NOTIFY, kControlId, reinterpret_cast<LPARAM>(&nm)), 77);
  EXPECT_EQ(dlg.control.notifications, 1);
  // A click of the control goes to the control's reflection entry.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kControlId, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.control.m_hWnd));
  EXPECT_EQ(dlg.control.clicks, 1);
  // A control without reflection: the dialog's ON_BN_CLICKED entry.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1013, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, 1013)));
  EXPECT_TRUE(has_event("second clicked"));

  // WM_CTLCOLORxxx from the control is reflected to its CtlColor.
  HDC dc = ::GetDC(dlg.control);
  // The brush is the control's black stock brush, not the dialog's key brush, because the kind is
  // BTN and the control answered it.
  LRESULT brush = dlg.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dlg.control.m_hWnd));
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  ::ReleaseDC(dlg.control, dc);

  // Registered messages and timers through the map.
  EXPECT_EQ(dlg.SendMessage(WM_TEST_REGISTERED), 5);
  EXPECT_EQ(dlg.registered_hits, 1);
  // Timer 7 has a 100 ms period. Advancing the test clock by exactly 100 makes it due, and the
  // pump dispatches WM_TIMER to OnTimer.
  dlg.SetTimer(7, 100, nullptr);
  platform::advance_test_clock(100);
  platform::pump_messages();
  EXPECT_TRUE(has_event("OnTimer:7"));
  dlg.DestroyWindow();
  // Destroying the window clears m_hWnd on the dialog and on the subclassed child.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.control.m_hWnd, nullptr) << "the control is detached when its window goes";
}

TEST_F(MfcTest, DialogBackgroundComesFromOnCtlColorAndTheColourKeyMakesItSeeThrough) {
  CTestDialog dlg;
  ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
  // Dropping the caption and modal frame leaves a bare popup. SWP_FRAMECHANGED makes the new frame
  // take effect, so the client area covers the window.
  dlg.ModifyStyle(WS_CAPTION | DS_MODALFRAME, WS_POPUP, SWP_FRAMECHANGED);
  dlg.ModifyStyleEx(WS_EX_DLGMODALFRAME, WS_EX_LAYERED, SWP_FRAMECHANGED);
  // Under LWA_COLORKEY, any pixel painted exactly kKey renders with alpha 0.
  ASSERT_TRUE(SetLayeredWindowAttributes(dlg, kKey, 0, LWA_COLORKEY));
  dlg.ShowWindow(SW_SHOW);
  platform::WindowImage img = platform::render_window(dlg);
  // Client point (1, 1) lies on the dialog background, which OnCtlColor painted with the key
  // brush.
  EXPECT_EQ(img.alpha(1, 1), 0) << "background painted with the key brush";
  CRect ctl;
  dlg.control.GetWindowRect(&ctl);
  // The control's screen rectangle is converted to client coordinates to match the rendered image.
  // The offset of +2 samples inside the control, where plain_control_proc painted white.
  dlg.ScreenToClient(&ctl);
  EXPECT_EQ(img.rgb(ctl.left + 2, ctl.top + 2), RGB(255, 255, 255));
  EXPECT_EQ(img.alpha(ctl.left + 2, ctl.top + 2), 255);
  dlg.DestroyWindow();
}

TEST_F(MfcTest, ModalDialogRunsItsLoopWithPreTranslateAndEndsWithOk) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  // The owner's address is the parent, so DoModal disables it for the length of the loop.
  CTestDialog dlg(&owner);
  dlg.swallow_escape = true;
  int step = 0;
  bool owner_disabled = false;
  // The idle handler runs while the modal loop waits for input. Step 0 checks the owner state and
  // injects Escape, step 1 injects Return, and later steps inject nothing.
  platform::set_idle_handler([&] {
    switch (step++) {
      case 0:
        owner_disabled = !owner.IsWindowEnabled();
        platform::inject_key(VK_ESCAPE, true);
        platform::inject_key(VK_ESCAPE, false);
        return true;
      case 1:
        platform::inject_key(VK_RETURN, true);
        platform::inject_key(VK_RETURN, false);
        return true;
      default:
        return false;
    }
  });
  // Because swallow_escape drops the Escape, only the Return from step 1 can end the loop, which
  // is why the result is IDOK.
  INT_PTR r = dlg.DoModal();
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(has_event("swallowed")) << "Escape was taken by PreTranslateMessage";
  // After DoModal returns, the owner is enabled again and active, and the dialog's window is gone.
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_EQ(CWnd::GetActiveWindow(), &owner);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  owner.DestroyWindow();
}

TEST_F(MfcTest, EndDialogFromInitDialogAndCloseMeanCancel) {
  CTestDialog dlg;
  // The posted WM_CLOSE is queued during initialisation and handled once the modal loop runs, and
  // closing ends the dialog with IDCANCEL.
  dlg.on_init = [](CTestDialog* d) { d->PostMessage(WM_CLOSE); };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// An application whose InitInstance runs a modal window and returns FALSE,
// as the program does.
class CTestApp : public CWinApp {
 public:
  // The main window is a stack dialog that ends itself from OnInitDialog. Returning FALSE makes
  // AfxWinMain finish without running the application's message loop.
  BOOL InitInstance() override {
    CTestDialog dlg;
    m_pMainWnd = &dlg;
    dlg.on_init = [](CTestDialog* d) { d->EndDialog(IDCANCEL); };
    result = dlg.DoModal();
    return FALSE;
  }
  INT_PTR result = 0;
};

TEST_F(MfcTest, WinMainRunsInitInstance) {
  CTestApp app;
  // Constructing the CWinApp subclass makes it the object that AfxGetApp returns.
  EXPECT_EQ(AfxGetApp(), &app);
  // With InitInstance returning FALSE, AfxWinMain returns 0.
  EXPECT_EQ(AfxWinMain(0, nullptr), 0);
  EXPECT_EQ(app.result, IDCANCEL);
  EXPECT_STRNE(AfxGetAppName(), "");
  // The main window going posted WM_QUIT for the loop that never ran.
  MSG m;
  // This drains the queue so the leftover WM_QUIT cannot end a later test's message loop.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST_F(MfcTest, TemporaryWrappersAndPermanentObjects) {
  CFont font;
  LOGFONT lf{};
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "Tahoma");
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  // A handle owned by a live CFont maps back to that same object, while the stock font below gets
  // a temporary wrapper.
  EXPECT_EQ(CFont::FromHandle(font), &font);
  CFont* temp = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  ASSERT_TRUE(temp);
  LOGFONT got{};
  temp->GetLogFont(&got);
  // The test expects the platform's default GUI font to report a height of -12.
  EXPECT_EQ(got.lfHeight, -12);
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
  CBitmap bm;
  ASSERT_TRUE(bm.CreateBitmap(10, 10, 1, 32, nullptr));
  CBitmap* old = mem.SelectObject(&bm);
  // The solid fill colours the whole 10x10 bitmap. Draw3dRect then overwrites only the one-pixel
  // edges, white on the top and left and black on the bottom and right, so (5, 5) keeps the fill.
  mem.FillSolidRect(0, 0, 10, 10, RGB(9, 8, 7));
  mem.Draw3dRect(0, 0, 10, 10, RGB(255, 255, 255), RGB(0, 0, 0));
  EXPECT_EQ(mem.GetPixel(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(mem.GetPixel(9, 9), RGB(0, 0, 0));
  EXPECT_EQ(mem.GetPixel(5, 5), RGB(9, 8, 7));
  // Draw3dRect draws its edges with FillSolidRect, and the last edge it draws uses the black
  // bottom-right colour.
  EXPECT_EQ(mem.GetBkColor(), RGB(0, 0, 0)) << "FillSolidRect leaves its colour as the background colour";
  // The original bitmap is selected back so that `bm` is no longer selected into the DC when it is
  // destroyed.
  mem.SelectObject(old);
}

TEST(MfcValues, CStringIsMultibyteAware) {
  // "中" in GBK is D6 D0; "文" is CE C4. A trail byte never matches a search.
  CString s("a\xD6\xD0" "b\xCE\xC4");
  // GetLength counts bytes, not characters: 'a', two bytes, 'b' and two bytes make 6, so 'b' sits
  // at index 3.
  EXPECT_EQ(s.GetLength(), 6);
  EXPECT_EQ(s.Find('b'), 3);
  CString t("\x81\x41x");  // a GBK pair whose trail byte is 'A'
  EXPECT_EQ(t.Find('A'), -1);
  // MakeLower leaves the trail byte 0x41 as it is, and 'x' is already lower case, so the string is
  // unchanged.
  t.MakeLower();
  EXPECT_EQ(t, CString("\x81\x41x"));
  CString f;
  f.Format("%d%%", 42);
  EXPECT_EQ(f, "42%");
  CString path("C:\\Skin\\Default\\config.ini");
  // The last backslash is at index 15, so Left(16) keeps everything up to and including it.
  EXPECT_EQ(path.Left(path.ReverseFind('\\') + 1), "C:\\Skin\\Default\\");
  CString spaced("   系统设置 ");
  // Trim removes the ASCII spaces at both ends and leaves the multibyte characters between them.
  spaced.Trim();
  EXPECT_EQ(spaced, CString("系统设置"));
  // The comparison is case-sensitive by byte: 'B' is 0x42 and 'a' is 0x61.
  EXPECT_LT(CString("B"), CString("a"));
  // As an unsigned byte 0xB0 is greater than 0x61. A signed char comparison would put it below.
  EXPECT_LT(CString("a"), CString("\xB0\xA1"));  // bytes compare unsigned
  // GetBuffer(10) gives room for at least 10 characters. ReleaseBuffer with no length takes the
  // length from the terminating zero, so 3.
  char* buf = f.GetBuffer(10);
  std::strcpy(buf, "xyz");
  f.ReleaseBuffer();
  EXPECT_EQ(f.GetLength(), 3);
  // Replace returns how many occurrences it replaced, here the single "y".
  EXPECT_EQ(f.Replace("y", "YY"), 1);
  EXPECT_EQ(f, "xYYz");
}

TEST(MfcValues, ListsMapsArraysAndRects) {
  CPtrList list;
  int a = 1, b = 2, c = 3;
  list.AddTail(&a);
  list.AddTail(&c);
  POSITION pos = list.Find(&c);
  list.InsertBefore(pos, &b);
  std::vector<int> seen;
  // GetNext returns the element at p and advances p. p becomes null after the tail, which ends the
  // loop, and the list reads 1, 2, 3 because b was inserted before c.
  for (POSITION p = list.GetHeadPosition(); p;) seen.push_back(*static_cast<int*>(list.GetNext(p)));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  list.RemoveAt(list.Find(&b));
  EXPECT_EQ(list.GetCount(), 2);

  CMapPtrToPtr map;
  // operator[] and SetAt both insert, giving two keys, &a and &b.
  map[&a] = &b;
  map.SetAt(&b, &c);
  void* v = nullptr;
  EXPECT_TRUE(map.Lookup(&a, v));
  EXPECT_EQ(v, &b);
  int count = 0;
  // Iteration order over the map is unspecified, so the test only counts the associations.
  for (POSITION p = map.GetStartPosition(); p;) {
    void *k, *val;
    map.GetNextAssoc(p, k, val);
    ++count;
  }
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(map.RemoveKey(&a));
  EXPECT_FALSE(map.Lookup(&a, v));

  CArray<int, int> arr;
  arr.Add(5);
  // After Add(5) the array is [5], and InsertAt(0, 4) makes it [4, 5]. SetAtGrow(3, 7) then grows
  // it to [4, 5, 0, 7], with the new slot 2 equal to 0.
  arr.InsertAt(0, 4);
  arr.SetAtGrow(3, 7);
  EXPECT_EQ(arr.GetSize(), 4);
  EXPECT_EQ(arr[0], 4);
  EXPECT_EQ(arr[2], 0);

  // The rectangle starts 100 wide. Deflating by 5 gives (15, 25, 105, 65), 90 wide, and the offset
  // gives (16, 26, 106, 66).
  CRect r(10, 20, 110, 70);
  r.DeflateRect(5, 5);
  EXPECT_EQ(r.Width(), 90);
  r.OffsetRect(CPoint(1, 1));
  // PtInRect includes the left and top edges but excludes the right and bottom, so x = 16 is
  // inside and x = 106 is outside.
  EXPECT_TRUE(r.PtInRect(CPoint(16, 26)));
  EXPECT_FALSE(r.PtInRect(CPoint(106, 26)));
}

}  // namespace

#include "platform/gdi/image_codec.h"
#include "platform/mfc/atlimage.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(MfcImage, LoadKeepsDepthAndStraightAlphaWithBottomUpRows) {
  testing_support::TempDir dir;
  // Each value is 0xAARRGGBB, so pixel 0 is red at alpha 0x80 and pixel 1 is opaque green.
  std::vector<uint32_t> rgba = {0x80FF0000u, 0xFF00FF00u, 0x000000FFu, 0xFFFFFFFFu};  // straight alpha
  std::vector<uint8_t> png;
  // encode_png takes premultiplied pixels: premultiply first so the file
  // holds exactly `rgba`.
  std::vector<uint32_t> pm = rgba;
  platform::gdi::premultiply(pm);
  // The arguments are 2x2 pixels with an 8-byte row stride, which is 2 pixels of 4 bytes each.
  ASSERT_TRUE(platform::gdi::encode_png(pm.data(), 2, 2, 8, &png));
  testing_support::write_file(dir.file("a.png"), png);
  CImage img;
  ASSERT_EQ(img.Load(dir.file("a.png").c_str()), S_OK);
  EXPECT_EQ(img.GetBPP(), 32);
  EXPECT_EQ(img.GetWidth(), 2);
  // A negative pitch means GetBits points at the top row and each lower row sits one pitch further
  // on in memory. The last check relies on this.
  EXPECT_LT(img.GetPitch(), 0) << "bottom-up rows";
  auto* top = static_cast<uint8_t*>(img.GetBits());
  // The BGRA byte order puts alpha in byte 3 and red in byte 2. The 0x80 alpha is kept, not
  // multiplied into the colour.
  EXPECT_EQ(top[3], 0x80) << "alpha as stored";
  EXPECT_EQ(top[2], 0xFF);
  EXPECT_EQ(img.GetPixel(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(static_cast<uint8_t*>(img.GetPixelAddress(0, 1)), top + img.GetPitch());

  // A name that says BMP but holds a PNG still loads (the content decides).
  testing_support::write_file(dir.file("b.bmp"), png);
  CImage by_content;
  EXPECT_EQ(by_content.Load(dir.file("b.bmp").c_str()), S_OK);
  CImage missing;
  // A failed load leaves the image null.
  EXPECT_NE(missing.Load(dir.file("none.png").c_str()), S_OK);
  EXPECT_TRUE(missing.IsNull());

  // Drawing through the image's DC.
  CImage canvas;
  ASSERT_TRUE(canvas.Create(4, 4, 24));
  // Drawing goes through the DC returned by GetDC, and each GetDC is paired with ReleaseDC before
  // the pixels are read.
  HDC dc = canvas.GetDC();
  RECT rc{0, 0, 4, 4};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &rc, blue);
  DeleteObject(blue);
  canvas.ReleaseDC();
  EXPECT_EQ(canvas.GetPixel(3, 3), RGB(0, 0, 255));
  CImage copy;
  ASSERT_TRUE(copy.Create(4, 4, 24));
  HDC cdc = copy.GetDC();
  // BitBlt copies the whole 4x4 canvas to the destination's origin.
  canvas.BitBlt(cdc, 0, 0);
  copy.ReleaseDC();
  EXPECT_EQ(copy.GetPixel(1, 2), RGB(0, 0, 255));
}

// A device bitmap has a size but no rows: callers ask IsDIBSection before
// touching pixels, and reads and writes that cannot land do nothing.
TEST(MfcImage, DeviceBitmapsAndPixelsOutsideAreRefused) {
  CImage device;
  // CreateBitmap makes a device bitmap, so the image has a size but no pixel memory.
  device.Attach(CreateBitmap(5, 3, 1, 32, nullptr));
  EXPECT_FALSE(device.IsNull());
  EXPECT_FALSE(device.IsDIBSection());
  EXPECT_EQ(device.GetWidth(), 5);
  EXPECT_EQ(device.GetHeight(), 3);
  // A device bitmap exposes no bits, so GetBits is null, GetPixel returns CLR_INVALID and SetPixel
  // changes nothing.
  EXPECT_EQ(device.GetBits(), nullptr);
  EXPECT_EQ(device.GetPixel(0, 0), CLR_INVALID);
  device.SetPixel(0, 0, RGB(1, 2, 3));

  CImage image;
  ASSERT_TRUE(image.Create(2, 2, 32, CImage::createAlphaChannel));
  EXPECT_TRUE(image.IsDIBSection());
  EXPECT_TRUE(image.HasAlphaChannel());
  // Each point is one step outside the valid range 0 to 1, on each side of each axis.
  for (POINT p : {POINT{-1, 0}, POINT{0, -1}, POINT{2, 0}, POINT{0, 2}}) {
    EXPECT_EQ(image.GetPixel(p.x, p.y), CLR_INVALID) << p.x << "," << p.y;
    image.SetPixel(p.x, p.y, RGB(9, 9, 9));
  }
  image.SetPixel(1, 1, RGB(10, 20, 30));
  EXPECT_EQ(image.GetPixel(1, 1), RGB(10, 20, 30));
  // SetPixel takes an RGB value only, so the stored alpha byte is 0xFF.
  EXPECT_EQ(static_cast<uint8_t*>(image.GetPixelAddress(1, 1))[3], 0xFF) << "a written pixel is opaque";
}

}  // namespace

#include "platform/gdi/gdiplus.h"

namespace {

// The program's frame, in small: a back window showing a picture with
// per-pixel alpha, and a colour-keyed front dialog that follows it.
constexpr int kBackId = 9101, kFrontId = 9102;
// The picture is 60x40 pixels, and the back window takes exactly this size from
// UpdateLayeredWindow.
constexpr int kPicW = 60, kPicH = 40;

// The back template has no items. The front has one TestControl item, whose plain proc paints it
// white.
void register_frame_templates() {
  DialogTemplate back;
  back.style = WS_POPUP | DS_SETFONT;
  back.cx = 40;
  back.cy = 24;
  platform::register_dialog_template(kBackId, back);
  DialogTemplate front;
  front.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  front.font_points = 9;
  front.cx = 40;
  front.cy = 24;
  front.items = {{"TestControl", "", 1143, 4, 4, 8, 8, WS_VISIBLE, 0}};
  platform::register_dialog_template(kFrontId, front);
}

// White panel, corners see-through.
std::vector<uint8_t> frame_png() {
  // Every pixel starts as opaque white. Only the top-left 3x3 block is set to 0, which is fully
  // transparent, with index y * kPicW + x.
  std::vector<uint32_t> px(size_t(kPicW) * kPicH, 0xFFFFFFFFu);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) px[size_t(y) * kPicW + x] = 0;
  std::vector<uint8_t> png;
  // The row stride is kPicW * 4 = 240 bytes.
  platform::gdi::encode_png(px.data(), kPicW, kPicH, kPicW * 4, &png);
  return png;
}

class CFront : public CDialog {
 public:
  explicit CFront(CWnd* partner) : CDialog(kFrontId, partner), partner_(partner) {}
  // Any nonzero `enable` latches follow_. After that, every call, including those with 0, moves
  // and shows the front over the partner's window rectangle, but before the latch a 0 does
  // nothing.
  void FollowPartner(int enable) {
    CRect r;
    partner_->GetWindowRect(&r);
    if (enable) follow_ = true;
    if (follow_) SetWindowPos(&wndTop, r.left, r.top, r.Width(), r.Height(), SWP_SHOWWINDOW);
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Removing the caption and frame lets the front's window rectangle line up with the back's.
    ModifyStyle(WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME, WS_POPUP);
    ModifyStyleEx(WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME, WS_EX_LAYERED);
    // SetLayeredWindowAttributes is looked up at run time. If the lookup fails, no colour key is
    // set, and the FreeLibrary drops the reference taken here.
    HMODULE user32 = LoadLibraryA("User32.DLL");
    using SetAttributes = BOOL (*)(HWND, COLORREF, BYTE, DWORD);
    auto set = reinterpret_cast<SetAttributes>(GetProcAddress(user32, "SetLayeredWindowAttributes"));
    // With LWA_COLORKEY only, the alpha argument 0 is ignored and just kKey pixels become
    // see-through.
    if (set) set(m_hWnd, kKey, 0, LWA_COLORKEY);
    FreeLibrary(user32);
    // The centring is temporary, because FollowPartner(1) later places the front over the back.
    CenterWindow();
    return TRUE;
  }
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    if (kind == CTLCOLOR_DLG) return key_brush_;
    return CDialog::OnCtlColor(dc, wnd, kind);
  }
  DECLARE_MESSAGE_MAP()

 private:
  // The partner is not owned and must outlive this object.
  CWnd* partner_;
  bool follow_ = false;
  // The brush lives as long as the dialog because OnCtlColor hands it to the system for the
  // background.
  CBrush key_brush_{kKey};
};

BEGIN_MESSAGE_MAP(CFront, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class CBack : public CDialog {
 public:
  // The PNG is copied into global memory. Passing TRUE to CreateStreamOnHGlobal makes the stream
  // free that memory when its last reference is released.
  CBack() : CDialog(kBackId) {
    std::vector<uint8_t> png = frame_png();
    HGLOBAL mem = GlobalAlloc(GMEM_FIXED, png.size());
    std::memcpy(GlobalLock(mem), png.data(), png.size());
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(mem, TRUE, &stream);
    image_.reset(Gdiplus::Image::FromStream(stream));
    stream->Release();
  }
  // The front's window is destroyed along with its owner, but the C++ object is freed only here,
  // so the test can still read front->m_hWnd after DoModal.
  ~CBack() override { delete front; }
  CFront* front = nullptr;

 protected:
  // OnCreate runs before OnInitDialog, so `front` exists by the time OnInitDialog uses it. The
  // FollowPartner(0) call does nothing yet, because follow_ is still false.
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1) return -1;
    front = new CFront(this);
    front->Create(kFrontId, this);
    front->FollowPartner(0);
    return 0;
  }
  // The order matters: the front is hidden and resized first, then the layered image sets the
  // back's size and content, and only then does FollowPartner(1) move the front onto the back and
  // show it.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ModifyStyle(WS_CHILD | WS_VISIBLE | WS_CAPTION, WS_POPUP);
    ModifyStyleEx(0, WS_EX_LAYERED);
    front->ShowWindow(SW_HIDE);
    front->SetWindowPos(nullptr, 0, 0, kPicW, kPicH, SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER);
    PaintLayeredImage();
    front->FollowPartner(1);
    return TRUE;
  }
  // GDI+ draws the picture into a 32-bit DIB, and UpdateLayeredWindow shows it at the window's
  // current position with per-pixel alpha, which also sets the window to kPicW x kPicH.
  void PaintLayeredImage() {
    CClientDC window(this);
    CDC mem;
    mem.CreateCompatibleDC(&window);
    BITMAPINFO bi{};
    // The positive height makes the DIB bottom-up, with a size of 60 * 4 * 40 = 9600 bytes.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kPicW, kPicH, 1, 32, BI_RGB, kPicW * 4 * kPicH, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Zeroing the bits means any pixel GDI+ leaves untouched stays fully transparent.
    std::memset(bits, 0, size_t(kPicW) * 4 * kPicH);
    HGDIOBJ old = mem.SelectObject(dib);
    Gdiplus::Graphics g(mem);
    g.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    g.DrawImage(image_.get(), 0, 0, kPicW, kPicH);
    CRect r;
    GetWindowRect(&r);
    POINT dst{r.left, r.top}, src{0, 0};
    SIZE size{kPicW, kPicH};
    // A constant alpha of 255 with AC_SRC_ALPHA makes each pixel's own alpha byte decide how much
    // of it shows.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HDC screen = ::GetDC(nullptr);
    UpdateLayeredWindow(m_hWnd, screen, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA);
    ::ReleaseDC(nullptr, screen);
    // The old object is selected back before deletion, because a bitmap still selected into a DC
    // cannot be deleted.
    mem.SelectObject(old);
    DeleteObject(dib);
  }
  // `front` is null until OnCreate has run. Once follow_ is latched, each move of the back drags
  // the front along with it.
  afx_msg void OnMove(int x, int y) {
    CDialog::OnMove(x, y);
    if (front) front->FollowPartner(0);
  }
  // The test shows that a press, move and release on the back window moves it by the mouse offset,
  // 50 by 30.
  afx_msg void OnLButtonDown(UINT flags, CPoint point) {
    SendMessage(WM_SYSCOMMAND, 0xF012, 0);
    CDialog::OnLButtonDown(flags, point);
  }
  // Returning TRUE erases nothing, so the window's look comes only from the layered image.
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()

 private:
  std::unique_ptr<Gdiplus::Image> image_;
};

BEGIN_MESSAGE_MAP(CBack, CDialog)
  ON_WM_CREATE()
  ON_WM_MOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST_F(MfcTest, LayeredFrameComposesAndMovesAsOneWhenDragged) {
  // These templates are registered here, not in SetUp, because only this test uses them.
  register_frame_templates();
  CBack back;
  CRect before, after, front_after;
  platform::WindowImage screen;
  int step = 0;
  platform::set_idle_handler([&] {
    switch (step++) {
      case 0: {
        back.GetWindowRect(&before);
        screen = platform::render_screen();
        // Press on the see-through part of the front window: the back
        // window takes it and drags the frame.
        CPoint at(before.left + 40, before.top + 30);
        platform::inject_mouse_move(at.x, at.y);
        platform::inject_mouse_button(platform::MouseButton::kLeft, true, at.x, at.y);
        platform::inject_mouse_move(at.x + 50, at.y + 30);
        platform::inject_mouse_button(platform::MouseButton::kLeft, false, at.x + 50, at.y + 30);
        return true;
      }
      case 1:
        back.GetWindowRect(&after);
        back.front->GetWindowRect(&front_after);
        // Closing ends the modal loop with IDCANCEL, and the default step of the idle handler
        // injects nothing more.
        back.PostMessage(WM_CLOSE);
        return true;
      default:
        return false;
    }
  });
  EXPECT_EQ(back.DoModal(), IDCANCEL);
  EXPECT_EQ(before.Width(), kPicW) << "the layered content sized the back window";
  ASSERT_GE(screen.width, before.right);
  // Point (1, 1) falls in the transparent 3x3 block, so the desktop colour shows through.
  EXPECT_EQ(screen.rgb(before.left + 1, before.top + 1), GetSysColor(COLOR_BACKGROUND)) << "see-through corner";
  // The front's key-coloured background is see-through, so the back's opaque white shows at (30,
  // 30).
  EXPECT_EQ(screen.rgb(before.left + 30, before.top + 30), RGB(255, 255, 255)) << "the back shows through the key";
  EXPECT_EQ(after.left - before.left, 50);
  EXPECT_EQ(after.top - before.top, 30);
  // After the drag, OnMove's FollowPartner(0) leaves the front's rectangle equal to the back's.
  EXPECT_EQ(front_after, after) << "the front follows the back";
  EXPECT_EQ(back.m_hWnd, nullptr);
  // The front was created with the back as its parent, so its window is destroyed together with
  // the back's.
  EXPECT_EQ(back.front->m_hWnd, nullptr) << "the owned front went with the back";
}

}  // namespace

#include "platform/mfc/afxcmn.h"

namespace {

TEST(MfcImageList, HoldsIconsAndDrawsThem) {
  std::vector<uint32_t> red(25 * 25, 0xFFFF0000u);
  red[0] = 0;  // a see-through corner
  // Every pixel is opaque red except pixel 0, which is 0 and so fully transparent.
  HICON icon = CreateIconFromPixels(25, 25, red.data());
  CImageList list;
  // The list holds 25x25 images with a mask, starts empty and grows by 25 at a time, so the first
  // Add returns index 0.
  ASSERT_TRUE(list.Create(25, 25, ILC_COLOR24 | ILC_MASK, 0, 25));
  EXPECT_EQ(list.Add(icon), 0);
  EXPECT_EQ(list.GetImageCount(), 1);
  EXPECT_EQ(CImageList::FromHandle(list), &list);
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap bm;
  bm.CreateBitmap(30, 30, 1, 32, nullptr);
  CBitmap* old = dc.SelectObject(&bm);
  dc.FillSolidRect(0, 0, 30, 30, RGB(0, 0, 255));
  // The icon lands at (2, 2), so dc (2, 2) is its transparent pixel 0 and shows the blue fill,
  // while (10, 10) is red.
  ASSERT_TRUE(list.Draw(&dc, 0, CPoint(2, 2), ILD_TRANSPARENT));
  EXPECT_EQ(dc.GetPixel(2, 2), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 0, 0));
  dc.SelectObject(old);
  // Detach leaves `list` empty, so FromHandle returns a temporary wrapper and the raw list must be
  // destroyed by hand.
  HIMAGELIST raw = list.Detach();
  EXPECT_EQ(CImageList::FromHandle(raw)->GetImageCount(), 1) << "a temporary wraps a list nobody holds";
  ImageList_Destroy(raw);
  DestroyIcon(icon);
}

}  // namespace
