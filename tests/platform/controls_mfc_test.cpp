// The framework's control classes as the main dialog uses them: a report
// list bound by data exchange, owner-drawn through DrawItem with its row
// height changed by WM_WINDOWPOSCHANGED, its header refusing divider drags
// in OnChildNotify, row clicks to the dialog's ON_NOTIFY entries, a button's
// click, and a CMenu tracked over the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afx_controls.h"
#include "platform/mfc/afxwin.h"

namespace {

// The three ids tie together the template registered in SetUp, the DDX_Control calls and the
// message-map entries, so changing one of them means changing all of its uses.
constexpr int kDialogId = 9102;
constexpr int kListId = 1002;
constexpr int kAddId = 1013;

// Each handler adds a line to this shared log, and SetUp clears it before every test. has() looks
// for any match, so it checks neither order nor count.
std::vector<std::string> g_events;
bool has(const std::string& e) { return std::find(g_events.begin(), g_events.end(), e) != g_events.end(); }

// The list reflects its header's notifications back to this subclass. Answering TRUE with *result
// = 1 refuses the drag, the same nonzero answer that DividerDragsAskTheParentFirst gets from the
// parent.
class CLockedHeader : public CHeaderCtrl {
 protected:
  // Column widths stay as the program sets them.
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMHDR*>(lp);
    // Thanks to the && order, nm->code is read only for WM_NOTIFY, so other messages never have
    // their lp read as an NMHDR. Both the begin-track and the divider double-click are refused,
    // and anything else goes to the base class.
    if (message == WM_NOTIFY && (nm->code == HDN_BEGINTRACKA || nm->code == HDN_DIVIDERDBLCLICKA)) {
      g_events.push_back("header refused");
      *result = 1;
      return TRUE;
    }
    return CHeaderCtrl::OnChildNotify(message, wp, lp, result);
  }
};

// height is what MeasureItem answers. SetItemHeight stores a new height and then makes the list
// measure again. draws keeps a copy of each DRAWITEMSTRUCT and paints nothing.
class CRowList : public CListCtrl {
 public:
  CLockedHeader header;
  UINT height = 17;
  std::vector<DRAWITEMSTRUCT> draws;

  void SetItemHeight(UINT h) {
    height = h;
    CRect r;
    GetWindowRect(&r);
    // The WINDOWPOS carries the list's current size, so nothing moves. The message only makes the
    // list ask its row height again, and that question reaches MeasureItem through the reflect
    // entry in the map.
    WINDOWPOS pos{m_hWnd, nullptr, 0, 0, r.Width(), r.Height(), 0x216};
    SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  }
  void DrawItem(LPDRAWITEMSTRUCT dis) override { draws.push_back(*dis); }

 protected:
  // MeasureItem is not virtual. ON_WM_MEASUREITEM_REFLECT below is the only path that calls it.
  void MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = height; }
  void PreSubclassWindow() override {
    // This runs when DDX_Control attaches the list. The header is subclassed only for report-style
    // lists that have one, so the header's permanent CWnd is `header`, which the first test
    // checks.
    if ((GetStyle() & LVS_TYPEMASK) == LVS_REPORT && GetHeaderCtrl()) header.SubclassWindow(GetHeaderCtrl()->m_hWnd);
    CListCtrl::PreSubclassWindow();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRowList, CListCtrl)
  ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

class CMainTestDlg : public CDialog {
 public:
  // The dialog is built from the template that SetUp registers under kDialogId.
  CMainTestDlg() : CDialog(kDialogId, nullptr) {}
  CRowList list;
  CButton add;
  // -2 is neither a row nor the -1 that OnListClick stores when nothing is selected, so a test can
  // tell when the handler never ran.
  int clicked_row = -2;
  CRect clicked_bounds;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kListId, list);
    DDX_Control(dx, kAddId, add);
  }
  // By the time the base OnInitDialog returns, `list` is bound, since the calls below go through
  // its m_hWnd.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Full-row selection is what lets a click at x = 240, far right of the label, still select row
    // 0.
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // The column is inserted centred and then set to left with a mask of LVCF_FMT only. That
    // changes the format alone, and the width stays 250, which the header test relies on.
    list.InsertColumn(0, "", LVCFMT_CENTER, 250);
    LVCOLUMN col{};
    col.mask = LVCF_FMT;
    col.fmt = LVCFMT_LEFT;
    list.SetColumn(0, &col);
    // InsertItem returns the new row's index, which names the row for SetItemText. The leading
    // spaces are stored as given, as GetItemText in the test shows.
    for (int i = 0; i < 3; ++i) list.SetItemText(list.InsertItem(i, ""), 0, ("          camera " + std::to_string(i)).c_str());
    // Owner drawing is switched on only after the rows exist. SetItemHeight(40) then makes each
    // row 40 pixels tall, which the test asserts.
    list.ModifyStyle(0, LVS_OWNERDRAWFIXED);
    list.SetItemHeight(40);
    return TRUE;
  }
  // The row comes from the selection, not from the notification's own data. A click under the last
  // row leaves nothing selected, so it records -1 and skips the bounds.
  afx_msg void OnListClick(NMHDR*, LRESULT* result) {
    POSITION pos = list.GetFirstSelectedItemPosition();
    clicked_row = pos ? list.GetNextSelectedItem(pos) : -1;
    if (clicked_row >= 0) list.GetItemRect(clicked_row, &clicked_bounds, LVIR_BOUNDS);
    g_events.push_back("click:" + std::to_string(clicked_row));
    *result = 0;
  }
  afx_msg void OnListChanged(NMHDR*, LRESULT* result) {
    g_events.push_back("changed");
    *result = 0;
  }
  afx_msg void OnAdd() { g_events.push_back("add"); }
  // The menu item's id is IDCANCEL, so choosing it from the tracked menu arrives here through
  // ON_COMMAND.
  afx_msg void OnExit() { g_events.push_back("exit"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainTestDlg, CDialog)
  ON_NOTIFY(NM_CLICK, kListId, OnListClick)
  ON_NOTIFY(LVN_ITEMCHANGED, kListId, OnListChanged)
  ON_BN_CLICKED(kAddId, OnAdd)
  ON_COMMAND(IDCANCEL, OnExit)
END_MESSAGE_MAP()

class ControlsMfcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 180;
    t.cy = 130;
    t.font_face = "Tahoma";
    t.font_points = 9;
    // The positions are in dialog units of the 9-point Tahoma font, not pixels.
    t.items = {{WC_LISTVIEW, "", kListId, 7, 7, 166, 90,
                WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE},
               {WC_BUTTON, "添加", kAddId, 7, 105, 50, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0}};
    platform::register_dialog_template(kDialogId, t);
    g_events.clear();
    platform::set_test_clock(1'700'000'000'000);
  }
  void TearDown() override {
    platform::set_idle_handler({});
    platform::pump_messages();
    platform::clear_test_clock();
  }
  // The test clock moves on by 1000 before each click, so successive clicks are a second apart and
  // are not paired into a double click. Pumping at the end lets the handlers run before the test
  // reads their results.
  static void click_at(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    platform::advance_test_clock(1000);
    platform::inject_mouse_move(p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, p.x, p.y);
    platform::pump_messages();
  }
};

TEST_F(ControlsMfcTest, TheMainListIsOwnerDrawnAndTellsTheDialogAboutClicks) {
  CMainTestDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
  ASSERT_TRUE(dlg.list.m_hWnd);
  EXPECT_EQ(CWnd::FromHandlePermanent(dlg.list.header.m_hWnd), &dlg.list.header);
  CRect r0;
  ASSERT_TRUE(dlg.list.GetItemRect(0, &r0, LVIR_BOUNDS));
  EXPECT_EQ(r0.Height(), 40);

  platform::render_window(dlg.m_hWnd);
  ASSERT_EQ(dlg.list.draws.size(), 3u) << "one WM_DRAWITEM per row";
  EXPECT_TRUE(EqualRect(&dlg.list.draws[0].rcItem, &r0));
  EXPECT_EQ(dlg.list.GetItemText(1, 0), CString("          camera 1"));

  // Rows are 40 tall, so y = r0.bottom + 5 lies 5 pixels into row 1, whose bounds start at
  // r0.bottom.
  click_at(dlg.list.m_hWnd, 100, r0.bottom + 5);
  EXPECT_EQ(dlg.clicked_row, 1);
  EXPECT_EQ(dlg.clicked_bounds.top, r0.bottom);
  EXPECT_TRUE(has("changed"));
  // r0.top + 3 * 40 + 4 is 4 pixels under the third and last row, so the selection is dropped.
  click_at(dlg.list.m_hWnd, 100, r0.top + 3 * 40 + 4);  // under the rows
  EXPECT_EQ(dlg.clicked_row, -1);
  click_at(dlg.list.m_hWnd, 240, r0.top + 5);  // far right on row 0: the whole row selects
  EXPECT_EQ(dlg.clicked_row, 0);

  // The header refuses a divider drag through its OnChildNotify.
  CHeaderCtrl* header = dlg.list.GetHeaderCtrl();
  ASSERT_TRUE(header);
  CRect hr;
  header->GetItemRect(0, &hr);
  // Pressing on the right edge of column 0, then moving 40 pixels right and releasing, tries a
  // divider drag. Because CLockedHeader refuses it, the width stays 250.
  POINT p{hr.right, hr.Height() / 2};
  ::ClientToScreen(header->m_hWnd, &p);
  platform::inject_mouse_move(p.x, p.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, true, p.x, p.y);
  platform::inject_mouse_move(p.x + 40, p.y);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, p.x + 40, p.y);
  platform::pump_messages();
  EXPECT_TRUE(has("header refused"));
  EXPECT_EQ(dlg.list.GetColumnWidth(0), 250);

  click_at(dlg.add.m_hWnd, 5, 5);
  EXPECT_TRUE(has("add"));
  dlg.DestroyWindow();
}

TEST_F(ControlsMfcTest, AMenuTrackedOverTheDialogSendsItsCommandAndGoesWithItsObject) {
  CMainTestDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
  HMENU handle = nullptr;
  {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    handle = menu.m_hMenu;
    menu.AppendMenu(MF_STRING, IDCANCEL, "退出");
    EXPECT_EQ(CMenu::FromHandlePermanent(handle), &menu);
    EXPECT_EQ(menu.GetMenuItemCount(), 1u);
    HMENU tracking = nullptr;
    int step = 0;
    // The handler acts only on its first idle moment and then returns false. It clicks 20 pixels
    // in and 8 down in the "#32768" popup, which lands on the only item.
    platform::set_idle_handler([&] {
      if (step++ > 0) return false;
      tracking = CMenu::TrackingMenu();
      HWND w = FindWindowA("#32768", nullptr);
      RECT r;
      GetWindowRect(w, &r);
      platform::inject_mouse_move(r.left + 20, r.top + 8);
      platform::inject_mouse_button(platform::MouseButton::kLeft, true, r.left + 20, r.top + 8);
      platform::inject_mouse_button(platform::MouseButton::kLeft, false, r.left + 20, r.top + 8);
      return true;
    });
    // TrackPopupMenu does not return until the injected click ends tracking. TrackingMenu()
    // reports the menu only while that happens.
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTBUTTON, 300, 300, &dlg));
    EXPECT_EQ(tracking, handle);
    EXPECT_EQ(CMenu::TrackingMenu(), nullptr);
    EXPECT_EQ(CMenu::FindPopupMenuFromID(&menu, IDCANCEL), &menu);
  }
  EXPECT_FALSE(IsMenu(handle)) << "the menu went with its object";
  // The "exit" entry is looked for only after this pump.
  platform::pump_messages();
  EXPECT_TRUE(has("exit"));
  dlg.DestroyWindow();
}

}  // namespace
