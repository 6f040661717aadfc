// CPropertySheet and CPropertyPage as the camera settings dialog uses them:
// a sheet made a visible child of a dialog, pages with their own titles,
// each made the first time it comes to the front, pages changed by clicks on
// the tabs and by Ctrl+Tab with the front page able to refuse, the exact
// index of the front page, Tab walking from the dialog's buttons through the
// page's controls and back; and a sheet run modally.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/mfc/afxcmn.h"
#include "tests/support/framework_input.h"

namespace {

// SetUp registers templates under these ids; CTestPage picks its own template from kPageIds by its
// index.
constexpr int kDialogId = 9401;
constexpr int kPageIds[] = {9411, 9412, 9413};
// Control ids on page 0; kRadioA and kRadioB make up one radio group.
constexpr int kFirstCheck = 1301, kPageButton = 1302, kSecondCheck = 1303, kRadioA = 1304, kRadioB = 1305,
              kEdit = 1306;

// Each page and dialog hook appends an event here, and tests compare whole sequences, so the order
// of events is part of what they check.
std::vector<std::string> g_log;
bool logged(const std::string& e) { return std::find(g_log.begin(), g_log.end(), e) != g_log.end(); }
int count(const std::string& e) { return int(std::count(g_log.begin(), g_log.end(), e)); }

// A page that logs its creation, activation, deactivation and OK under its index, and that can
// refuse to be left.
class CTestPage : public CPropertyPage {
 public:
  // PSP_USETITLE makes the tab show pszTitle in place of the template's "template caption", which
  // the title check depends on.
  CTestPage(int n, const char* title) : CPropertyPage(UINT(kPageIds[n])), n_(n) {
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = title;
  }
  // When true, OnKillActive returns FALSE, and the sheet takes that as a veto on leaving the page.
  bool refuse_leaving = false;

  BOOL OnInitDialog() override {
    g_log.push_back("init " + std::to_string(n_));
    return CPropertyPage::OnInitDialog();
  }
  BOOL OnSetActive() override {
    g_log.push_back("set " + std::to_string(n_));
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    g_log.push_back("kill " + std::to_string(n_));
    return refuse_leaving ? FALSE : CPropertyPage::OnKillActive();
  }
  // Logs without calling the base class, so the test sees exactly which pages had a window when OK
  // was pressed.
  void OnOK() override { g_log.push_back("ok " + std::to_string(n_)); }

 private:
  int n_;
};

// A modeless dialog that hosts the sheet as a visible child, with OK and Cancel below it.
class CSettingsDlg : public CDialog {
 public:
  CSettingsDlg() : CDialog(kDialogId, nullptr) {}
  CPropertySheet sheet;
  CTestPage pages[3] = {{0, "参数设置"}, {1, "编码设置"}, {2, "录像设置"}};
  // -2 means OnOK has not run yet.
  int active_at_ok = -2;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The pages are added before Create, so the sheet has all three tabs once its window is made.
    for (CTestPage& p : pages) sheet.AddPage(&p);
    // WS_EX_CONTROLPARENT lets the dialog's Tab navigation go down into the sheet and its page's
    // controls, which the Tab walk test depends on.
    sheet.Create(this, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT);
    CRect r;
    GetClientRect(&r);
    // This leaves a 10-pixel margin on the right and 50 pixels at the bottom for the buttons; the
    // first test checks this exact rectangle.
    r.right -= 10;
    r.bottom -= 50;
    sheet.MoveWindow(&r);
    return TRUE;
  }
  // Not calling the base class keeps the dialog open, so one test can press Enter, then Esc, and
  // then go on using the dialog.
  void OnOK() override {
    active_at_ok = sheet.GetActiveIndex();
    g_log.push_back("dialog ok");
  }
  void OnCancel() override { g_log.push_back("dialog cancel"); }
};

using test_support::chord;
using test_support::key;
using test_support::pump;

// GetDlgCtrlID of a null focus gives 0.
int focus_id() { return ::GetDlgCtrlID(::GetFocus()); }

class PropertySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The templates must be registered under their ids before any dialog or page is created from
    // them.
    DialogTemplate dlg;
    dlg.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT;
    dlg.cx = 320;
    dlg.cy = 270;
    dlg.caption = "配置";
    dlg.font_face = "Tahoma";
    dlg.items = {{"Button", "确定", IDOK, 200, 250, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
                 {"Button", "取消", IDCANCEL, 260, 250, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0}};
    platform::register_dialog_template(kDialogId, dlg);
    for (int n = 0; n < 3; ++n) {
      DialogTemplate page;
      page.style = WS_CHILD | DS_SETFONT;
      page.cx = 290;
      // Page 1 is taller than the others, so the pages do not all share one size.
      page.cy = n == 1 ? 225 : 217;
      page.font_face = "Tahoma";
      page.caption = "template caption";
      if (n == 0) {
        // Page 0 has cases for the Tab walk: a static without WS_TABSTOP, a hidden button with it,
        // and a radio group that starts with WS_GROUP on A and ends where "after" starts the next
        // group.
        page.items = {
            {"Button", "1", kFirstCheck, 10, 10, 40, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
            {"Static", "label", 1399, 10, 25, 40, 10, WS_VISIBLE, 0},
            {"Edit", "camera", kEdit, 60, 25, 80, 12, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
            {"Button", "二维码", kPageButton, 10, 40, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
            {"Button", "hidden", 1398, 10, 60, 40, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
            {"Button", "7", kSecondCheck, 10, 80, 40, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
            {"Button", "A", kRadioA, 10, 100, 40, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0},
            {"Button", "B", kRadioB, 10, 115, 40, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
            {"Button", "after", 1397, 10, 130, 40, 14, WS_VISIBLE | WS_GROUP | BS_PUSHBUTTON, 0}};
      } else {
        // Pages 1 and 2 have one check box each, with ids 1311 and 1312, which the Ctrl+Tab checks
        // look for.
        page.items = {{"Button", "x", 1310 + n, 10, 10, 40, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0}};
      }
      platform::register_dialog_template(kPageIds[n], page);
    }
    // The log is cleared for each test, and the clock is fixed so that the times of injected input
    // are repeatable.
    g_log.clear();
    platform::set_test_clock(1'700'000'000'000);
  }
  void TearDown() override {
    // The handler is cleared so that a script from the modal test cannot run during a later pump.
    platform::set_idle_handler({});
    pump();
    platform::clear_test_clock();
  }
  static void click_tab(CPropertySheet& sheet, int index) {
    inject_click_on_tab(sheet, index);
    pump();
  }
  // Inside a modal loop: the loop itself takes the input.
  static void inject_click_on_tab(CPropertySheet& sheet, int index) {
    CRect r;
    ASSERT_TRUE(sheet.GetTabControl()->GetItemRect(index, &r));
    // GetItemRect gives tab-client coordinates; the injected input needs screen coordinates, hence
    // ClientToScreen.
    POINT p = r.CenterPoint();
    sheet.GetTabControl()->ClientToScreen(&p);
    // The clock moves on before each click, so each click gets a later time than the one before
    // it.
    platform::advance_test_clock(1000);
    platform::inject_mouse_move(p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, p.x, p.y);
  }
  // Down then up with no pump, for use inside a modal loop.
  static void inject_key(UINT vk) {
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
  }
};

TEST_F(PropertySheetTest, AChildSheetMakesEachPageWhenItFirstComesToTheFront) {
  CSettingsDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
  // Pumping lets the sheet finish bringing page 0 to the front before the checks.
  pump();
  CPropertySheet& sheet = dlg.sheet;
  ASSERT_TRUE(sheet.m_hWnd);
  EXPECT_TRUE(sheet.GetStyle() & WS_CHILD);
  EXPECT_TRUE(sheet.GetExStyle() & WS_EX_CONTROLPARENT);
  EXPECT_EQ(sheet.GetParent(), &dlg);
  CRect client, placed;
  dlg.GetClientRect(&client);
  sheet.GetWindowRect(&placed);
  // Converts both corners, so the sheet's position and size can be compared in the dialog's client
  // coordinates.
  dlg.ScreenToClient(&placed);
  EXPECT_EQ(placed, CRect(0, 0, client.right - 10, client.bottom - 50));

  CTabCtrl* tab = sheet.GetTabControl();
  ASSERT_TRUE(tab);
  ASSERT_EQ(tab->GetItemCount(), 3);
  const char* titles[] = {"参数设置", "编码设置", "录像设置"};
  for (int i = 0; i < 3; ++i) {
    char buf[64] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    tab->GetItem(i, &item);
    EXPECT_STREQ(buf, titles[i]);
  }
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  // Only page 0 has been made so far; pages 1 and 2 get their windows the first time they come to
  // the front.
  EXPECT_EQ(g_log, (std::vector<std::string>{"init 0", "set 0"}));
  EXPECT_TRUE(dlg.pages[0].m_hWnd);
  EXPECT_FALSE(dlg.pages[1].m_hWnd) << "not shown yet, not made yet";
  EXPECT_EQ(dlg.pages[0].GetParent(), &sheet);
  // The page fills the tab control's display area.
  CRect area, page;
  // AdjustRect(FALSE) shrinks the tab's client rectangle to its display area; mapped into sheet
  // coordinates, it must equal the page's rectangle.
  tab->GetClientRect(&area);
  tab->AdjustRect(FALSE, &area);
  tab->MapWindowPoints(&sheet, &area);
  dlg.pages[0].GetWindowRect(&page);
  sheet.ScreenToClient(&page);
  EXPECT_EQ(page, area);

  g_log.clear();
  click_tab(sheet, 2);
  EXPECT_EQ(sheet.GetActiveIndex(), 2);
  EXPECT_EQ(sheet.GetActivePage(), &dlg.pages[2]);
  // Page 0 is asked to leave first; only after that is page 2 made (init) and brought to the front
  // (set).
  EXPECT_EQ(g_log, (std::vector<std::string>{"kill 0", "init 2", "set 2"}));
  EXPECT_FALSE(dlg.pages[0].IsWindowVisible());
  EXPECT_TRUE(dlg.pages[2].IsWindowVisible());

  g_log.clear();
  click_tab(sheet, 0);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  // Page 0 already has its window, so coming back to it logs only set 0 and no init.
  EXPECT_EQ(g_log, (std::vector<std::string>{"kill 2", "set 0"})) << "made once";

  // A page that refuses to leave stays in front, and the index says so.
  dlg.pages[0].refuse_leaving = true;
  g_log.clear();
  click_tab(sheet, 1);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  // After the veto, the tab selection goes back to 0 as well, so the tabs and the page in front
  // agree.
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"kill 0"}));
  EXPECT_TRUE(dlg.pages[0].IsWindowVisible());
  // The index form of SetActivePage returns FALSE while the page in front refuses.
  EXPECT_FALSE(sheet.SetActivePage(1));
  dlg.pages[0].refuse_leaving = false;
  EXPECT_TRUE(sheet.SetActivePage(&dlg.pages[1]));
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(tab->GetCurSel(), 1);

  // OK notes the page in front.
  key(VK_RETURN);
  EXPECT_EQ(dlg.active_at_ok, 1);
  dlg.DestroyWindow();
  // Destroying the dialog takes the sheet and every page window with it.
  EXPECT_FALSE(dlg.pages[0].m_hWnd) << "pages go with the sheet";
  EXPECT_FALSE(sheet.m_hWnd);
}

TEST_F(PropertySheetTest, TabWalksFromTheDialogThroughThePageAndBack) {
  CSettingsDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
  pump();
  // The walk starts from OK so that the first Tab lands on Cancel.
  dlg.GetDlgItem(IDOK)->SetFocus();
  // OK, Cancel, the tabs, the page's visible enabled tab stops, round again.
  const int forward[] = {IDCANCEL, 0x3020, kFirstCheck, kEdit, kPageButton, kSecondCheck, kRadioA, IDOK};
  for (int id : forward) {
    key(VK_TAB);
    EXPECT_EQ(focus_id(), id);
    if (id == kEdit) {
      // EM_GETSEL packs the start of the selection in the low word and its end in the high word; 0
      // to 6 is all of "camera".
      EXPECT_EQ(dlg.pages[0].SendDlgItemMessage(kEdit, EM_GETSEL), LRESULT(MAKELONG(0, 6)))
          << "tabbed to, the edit selects its text";
    }
  }
  const int backward[] = {kRadioA, kSecondCheck, kPageButton};
  // Shift+Tab from OK goes back into the page: radio A, the second check box, then the page's
  // button.
  for (int id : backward) {
    chord(VK_SHIFT, VK_TAB);
    EXPECT_EQ(focus_id(), id);
  }
  // A focused push button of the page looks like the default and Enter presses it.
  EXPECT_EQ(dlg.pages[0].GetDlgItem(kPageButton)->GetStyle() & 0xF, DWORD(BS_DEFPUSHBUTTON));
  EXPECT_EQ(dlg.GetDlgItem(IDOK)->GetStyle() & 0xF, DWORD(BS_PUSHBUTTON));
  // Moving the focus off the page's push button makes OK the default again.
  chord(VK_SHIFT, VK_TAB);
  EXPECT_EQ(focus_id(), kEdit);
  EXPECT_EQ(dlg.GetDlgItem(IDOK)->GetStyle() & 0xF, DWORD(BS_DEFPUSHBUTTON)) << "the default comes back";
  // The edit keeps its arrows and Enter still reaches the dialog.
  key(VK_DOWN);
  EXPECT_EQ(focus_id(), kEdit);
  EXPECT_EQ(dlg.pages[0].GetDlgItem(kPageButton)->GetStyle() & 0xF, DWORD(BS_PUSHBUTTON));

  // Arrows move within the radio group and check what they reach.
  dlg.pages[0].GetDlgItem(kRadioA)->SetFocus();
  // The group ends at radio B because "after" starts a new group; Down from B wraps round to A,
  // and checking A clears B, since both are auto radio buttons.
  key(VK_DOWN);
  EXPECT_EQ(focus_id(), kRadioB);
  EXPECT_EQ(dlg.pages[0].IsDlgButtonChecked(kRadioB), UINT(BST_CHECKED));
  key(VK_DOWN);
  EXPECT_EQ(focus_id(), kRadioA) << "the group wraps";
  EXPECT_EQ(dlg.pages[0].IsDlgButtonChecked(kRadioB), UINT(BST_UNCHECKED));

  // Enter and Esc inside the page reach the dialog.
  key(VK_RETURN);
  EXPECT_TRUE(logged("dialog ok"));
  key(VK_ESCAPE);
  EXPECT_TRUE(logged("dialog cancel"));

  // Ctrl+Tab changes pages from inside a page; the focus follows to the new page.
  g_log.clear();
  // Ctrl+Tab from page 0 goes to page 1, and the focus lands on its only control, 1311.
  chord(VK_CONTROL, VK_TAB);
  EXPECT_EQ(dlg.sheet.GetActiveIndex(), 1);
  EXPECT_EQ(focus_id(), 1311);
  // Control held down while Shift+Tab is pressed makes Ctrl+Shift+Tab, which goes back from 1 to
  // 0; Ctrl+PageUp then goes back from 0 and wraps round to 2.
  platform::inject_key(VK_CONTROL, true);
  chord(VK_SHIFT, VK_TAB);
  platform::inject_key(VK_CONTROL, false);
  chord(VK_CONTROL, VK_PRIOR);
  EXPECT_EQ(dlg.sheet.GetActiveIndex(), 2) << "back twice from 1 wraps to the last";
  // Passing back over page 1 does not make it a second time.
  EXPECT_EQ(count("init 1"), 1);
  // The hidden page's controls are out of the walk.
  dlg.GetDlgItem(IDCANCEL)->SetFocus();
  // From Cancel, one Tab reaches the tabs and the next reaches page 2's check box, 1312; the
  // hidden pages' controls are skipped.
  key(VK_TAB);
  key(VK_TAB);
  EXPECT_EQ(focus_id(), 1312);
  dlg.DestroyWindow();
}

TEST_F(PropertySheetTest, RemovingPagesKeepsTheIndexOnThePageInFront) {
  CSettingsDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
  CPropertySheet& sheet = dlg.sheet;
  // Page 2 is made and brought to the front before anything is removed.
  sheet.SetActivePage(2);
  // Removing a page ahead of the one in front moves the index down from 2 to 1 but keeps the same
  // page, and destroys the removed page's window.
  sheet.RemovePage(0);
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(sheet.GetActivePage(), &dlg.pages[2]);
  EXPECT_EQ(sheet.GetTabControl()->GetCurSel(), 1);
  EXPECT_FALSE(dlg.pages[0].m_hWnd);
  // Removing the page in front brings its neighbour forward; only pages[1] is left, at index 0.
  sheet.RemovePage(&dlg.pages[2]);
  EXPECT_EQ(sheet.GetActivePage(), &dlg.pages[1]) << "the neighbour comes to the front";
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_TRUE(dlg.pages[1].IsWindowVisible());
  sheet.AddPage(&dlg.pages[0]);
  // The second AddPage of the same page is ignored, so the count is 2: pages[1] and pages[0].
  sheet.AddPage(&dlg.pages[0]);
  EXPECT_EQ(sheet.GetPageCount(), 2) << "a page is added once";
  EXPECT_EQ(sheet.GetTabControl()->GetItemCount(), 2);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  dlg.DestroyWindow();

  // Before the sheet has a window, the index is the page it will start on.
  CPropertySheet unmade;
  CTestPage a(0, "a"), b(1, "b");
  unmade.AddPage(&a);
  unmade.AddPage(&b);
  EXPECT_EQ(unmade.GetActiveIndex(), 0);
  EXPECT_TRUE(unmade.SetActivePage(1));
  EXPECT_EQ(unmade.GetActiveIndex(), 1);
  // Removing index 0 while index 1 is the start page shifts the start page to index 0, which is
  // still b.
  unmade.RemovePage(0);
  EXPECT_EQ(unmade.GetActiveIndex(), 0);
}

TEST_F(PropertySheetTest, AModalSheetAppliesTheMadePagesOnOk) {
  CTestPage a(0, "a"), b(1, "b"), c(2, "c");
  CPropertySheet sheet("设置");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  sheet.AddPage(&c);
  int step = 0;
  int active_seen = -1;
  bool caption_ok = false;
  // The handler runs inside DoModal's loop and does one step per call: read the caption and click
  // tab 1, then record the index and press Enter; after that it returns false.
  platform::set_idle_handler([&] {
    switch (step++) {
      case 0: {
        char caption[32] = {};
        ::GetWindowTextA(sheet.m_hWnd, caption, sizeof caption);
        caption_ok = std::string(caption) == "设置";
        // Clicking tab 1 makes page b, so b gets OK later; c is never brought to the front.
        inject_click_on_tab(sheet, 1);
        return true;
      }
      case 1:
        active_seen = sheet.GetActiveIndex();
        inject_key(VK_RETURN);
        return true;
      default:
        return false;
    }
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  platform::set_idle_handler({});
  EXPECT_TRUE(caption_ok);
  EXPECT_EQ(active_seen, 1);
  EXPECT_TRUE(logged("ok 0"));
  EXPECT_TRUE(logged("ok 1"));
  EXPECT_FALSE(logged("ok 2")) << "never shown, never made";
  EXPECT_FALSE(sheet.m_hWnd);
  // Once DoModal returns, the sheet and its pages have no windows.
  EXPECT_FALSE(a.m_hWnd);

  g_log.clear();
  step = 0;
  // Second run on the same sheet: Esc is pressed on the first idle call, then the handler returns
  // false.
  platform::set_idle_handler([&] {
    if (step++ > 0) return false;
    inject_key(VK_ESCAPE);
    return true;
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_FALSE(logged("ok 0"));
  // Page a has one init in this run's log because the first run destroyed its window, so it is
  // made again.
  EXPECT_EQ(count("init 0"), 1) << "made anew for the new run";
}

}  // namespace
