// The tab control through CTabCtrl: item layout from the font and the image
// list, the display area, hit tests, selection by click and keys with the
// parent's TCN_SELCHANGING veto, and the selection kept on its item when
// tabs come and go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/visual_style.h"
#include "platform/mfc/afxcmn.h"
#include "tests/support/framework_input.h"

namespace {

constexpr int kDialogId = 9301;
constexpr int kTabId = 1200;
constexpr int kButtonId = 1201;

// The dialog logs TCN_SELCHANGING with the selection still on the old tab and TCN_SELCHANGE with
// the new one. A nonzero result from OnChanging, set through refuse, vetoes the change.
class CTabHostDlg : public CDialog {
 public:
  CTabHostDlg() : CDialog(kDialogId, nullptr) {}
  CTabCtrl tabs;
  std::vector<std::string> events;
  bool refuse = false;

 protected:
  // Binding to kTabId makes the tabs member drive the control created from the registered
  // template.
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kTabId, tabs); }
  afx_msg void OnChanging(NMHDR*, LRESULT* result) {
    events.push_back("changing from " + std::to_string(tabs.GetCurSel()));
    *result = refuse;
  }
  afx_msg void OnChanged(NMHDR*, LRESULT* result) {
    events.push_back("changed to " + std::to_string(tabs.GetCurSel()));
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTabHostDlg, CDialog)
  ON_NOTIFY(TCN_SELCHANGING, kTabId, OnChanging)
  ON_NOTIFY(TCN_SELCHANGE, kTabId, OnChanged)
END_MESSAGE_MAP()

using test_support::chord;
using test_support::key;
using test_support::pump;

class TabControlTest : public ::testing::Test {
 protected:
  // The template is in dialog units with Tahoma 8. The test clock starts at a fixed time so clicks
  // are timed only by advance_test_clock. Each title is inserted at the current count, so the tabs
  // get indices 0 to 3 in order.
  void SetUp() override {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 200;
    t.cy = 120;
    t.font_face = "Tahoma";
    t.font_points = 8;
    t.items = {{WC_TABCONTROLA, "", kTabId, 5, 5, 190, 90, WS_VISIBLE | WS_TABSTOP, 0},
               {WC_BUTTONA, "OK", kButtonId, 5, 100, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0}};
    platform::register_dialog_template(kDialogId, t);
    platform::set_test_clock(1'700'000'000'000);
    ASSERT_TRUE(dlg_.Create(kDialogId, nullptr));
    for (const char* title : {"参数设置", "编码设置", "录像设置", "移动侦测"}) dlg_.tabs.InsertItem(dlg_.tabs.GetItemCount(), title);
    pump();
  }
  void TearDown() override {
    dlg_.DestroyWindow();
    pump();
    platform::clear_test_clock();
  }
  // The tab's centre is converted to screen coordinates for injection. The move comes before the
  // press so the pointer is over the tab when the button goes down.
  void click_tab(int index) {
    CRect r;
    ASSERT_TRUE(dlg_.tabs.GetItemRect(index, &r));
    POINT p = r.CenterPoint();
    dlg_.tabs.ClientToScreen(&p);
    platform::advance_test_clock(1000);
    platform::inject_mouse_move(p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, p.x, p.y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, p.x, p.y);
    pump();
  }
  CTabHostDlg dlg_;
};

TEST_F(TabControlTest, TabsLieInOneRowAboveTheDisplayArea) {
  CTabCtrl& tabs = dlg_.tabs;
  ASSERT_EQ(tabs.GetItemCount(), 4);
  EXPECT_EQ(tabs.GetCurSel(), 0) << "the first tab inserted is selected";
  std::vector<CRect> rects(4);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(tabs.GetItemRect(i, &rects[size_t(i)]));
  EXPECT_EQ(rects[0].left, 2);
  EXPECT_EQ(rects[0].top, 2);
  for (int i = 1; i < 4; ++i) {
    // The tabs touch: each starts where the one before ends, all on the row that begins at (2,2).
    EXPECT_EQ(rects[size_t(i)].left, rects[size_t(i) - 1].right) << "tab " << i;
    EXPECT_EQ(rects[size_t(i)].top, rects[0].top);
    EXPECT_EQ(rects[size_t(i)].Height(), rects[0].Height());
    EXPECT_GT(rects[size_t(i)].Width(), 20);
  }
  // Index 4 is past the last tab, so GetItemRect fails.
  EXPECT_FALSE(tabs.GetItemRect(4, &rects[0]));

  CRect client;
  tabs.GetClientRect(&client);
  CRect display = client;
  // FALSE shrinks the window rectangle to the display area below the tabs and inside the border.
  // TRUE maps it back exactly.
  tabs.AdjustRect(FALSE, &display);
  EXPECT_GT(display.top, rects[0].bottom);
  EXPECT_GT(display.left, client.left);
  EXPECT_LT(display.right, client.right);
  EXPECT_LT(display.bottom, client.bottom);
  tabs.AdjustRect(TRUE, &display);
  EXPECT_EQ(display, client) << "TRUE turns a display area back into the window";

  // A longer text makes a wider tab; the texts come back cut to the buffer.
  TCITEM item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>("编码设置 (主码流与子码流)");
  ASSERT_TRUE(tabs.SetItem(1, &item));
  CRect wider;
  tabs.GetItemRect(1, &wider);
  EXPECT_GT(wider.Width(), rects[1].Width());
  char buf[5];
  item.pszText = buf;
  // cchTextMax counts the terminator, so the copy is cut to fit five chars.
  item.cchTextMax = sizeof buf;
  ASSERT_TRUE(tabs.GetItem(1, &item));
  EXPECT_STREQ(buf, "编码");
}

TEST_F(TabControlTest, ImagesWidenTheTabAndHitTestsTellIconFromLabel) {
  CTabCtrl& tabs = dlg_.tabs;
  CRect plain;
  tabs.GetItemRect(2, &plain);
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4));
  tabs.SetImageList(&images);
  EXPECT_EQ(tabs.GetImageList()->m_hImageList, images.m_hImageList);
  TCITEM item{};
  item.mask = TCIF_IMAGE | TCIF_PARAM;
  item.iImage = 0;
  item.lParam = 77;
  ASSERT_TRUE(tabs.SetItem(2, &item));
  CRect with_icon;
  tabs.GetItemRect(2, &with_icon);
  // The icon adds more than its 16 pixels, which leaves room for a margin.
  EXPECT_GT(with_icon.Width(), plain.Width() + 16);

  struct Case {
    CPoint pt;
    int item;
    UINT flags;
  };
  // x = left + 6 + 8 falls on the icon and the right edge on the label. x = 3 lies in tab 0, and
  // 20 pixels below the tabs is no tab at all, which gives -1.
  const Case cases[] = {
      {CPoint(with_icon.left + 6 + 8, with_icon.CenterPoint().y), 2, TCHT_ONITEMICON},
      {CPoint(with_icon.right - 4, with_icon.CenterPoint().y), 2, TCHT_ONITEMLABEL},
      {CPoint(3, with_icon.CenterPoint().y), 0, TCHT_ONITEMLABEL},
      {CPoint(with_icon.left + 5, with_icon.bottom + 20), -1, TCHT_NOWHERE},
  };
  for (const Case& c : cases) {
    TCHITTESTINFO ht{c.pt, 0};
    EXPECT_EQ(tabs.HitTest(&ht), c.item) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(ht.flags, c.flags) << c.pt.x << "," << c.pt.y;
  }
  item.mask = TCIF_PARAM | TCIF_IMAGE;
  item.lParam = 0;
  item.iImage = 5;
  // The seeded 0 and 5 are overwritten, so both values really come from the item.
  ASSERT_TRUE(tabs.GetItem(2, &item));
  EXPECT_EQ(item.lParam, 77);
  EXPECT_EQ(item.iImage, 0);
  // Detaching the image list before images goes out of scope leaves the control holding no list.
  tabs.SetImageList(nullptr);
}

TEST_F(TabControlTest, AClickSelectsUnlessTheParentRefuses) {
  CTabCtrl& tabs = dlg_.tabs;
  click_tab(2);
  EXPECT_EQ(tabs.GetCurSel(), 2);
  EXPECT_EQ(dlg_.events, (std::vector<std::string>{"changing from 0", "changed to 2"}));

  dlg_.events.clear();
  click_tab(2);
  // Clicking the tab that is already selected sends neither notification.
  EXPECT_TRUE(dlg_.events.empty()) << "the selected tab again changes nothing";

  dlg_.refuse = true;
  click_tab(3);
  EXPECT_EQ(tabs.GetCurSel(), 2);
  EXPECT_EQ(dlg_.events, (std::vector<std::string>{"changing from 2"}));

  dlg_.refuse = false;
  dlg_.events.clear();
  // SetCurSel returns the previous selection without notifying the parent. An index out of range
  // returns -1 and keeps the selection.
  EXPECT_EQ(tabs.SetCurSel(1), 2);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_TRUE(dlg_.events.empty()) << "the program's own selection is not notified";
  EXPECT_EQ(tabs.SetCurSel(9), -1);
  EXPECT_EQ(tabs.GetCurSel(), 1);
}

TEST_F(TabControlTest, KeysMoveTheSelectionWhileTheControlHasTheFocus) {
  CTabCtrl& tabs = dlg_.tabs;
  tabs.SetFocus();
  key(VK_RIGHT);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  key(VK_END);
  EXPECT_EQ(tabs.GetCurSel(), 3);
  key(VK_RIGHT);
  EXPECT_EQ(tabs.GetCurSel(), 3) << "no wrap with the arrows";
  chord(VK_CONTROL, VK_TAB);
  EXPECT_EQ(tabs.GetCurSel(), 0) << "Ctrl+Tab wraps to the first tab";
  // Holding Ctrl around the Shift+Tab chord makes Ctrl+Shift+Tab, which wraps back from 0 to 3.
  platform::inject_key(VK_CONTROL, true);
  chord(VK_SHIFT, VK_TAB);
  platform::inject_key(VK_CONTROL, false);
  pump();
  EXPECT_EQ(tabs.GetCurSel(), 3) << "Ctrl+Shift+Tab goes back";
  EXPECT_EQ(CWnd::GetFocus(), &tabs) << "Ctrl+Tab is not the dialog's Tab";
  key(VK_TAB);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), kButtonId) << "plain Tab leaves the control";
}

TEST_F(TabControlTest, TheSelectionStaysOnItsItemWhenTabsComeAndGo) {
  CTabCtrl& tabs = dlg_.tabs;
  tabs.SetCurSel(2);
  // Inserting before the selected tab moves the selection from 2 to 3, and deleting tab 1 moves it
  // back to 2.
  tabs.InsertItem(0, "first");
  EXPECT_EQ(tabs.GetCurSel(), 3);
  tabs.DeleteItem(1);
  EXPECT_EQ(tabs.GetCurSel(), 2);
  tabs.DeleteItem(2);
  EXPECT_EQ(tabs.GetCurSel(), -1) << "deleting the selected tab leaves none selected";
  EXPECT_EQ(tabs.GetItemCount(), 3);
  tabs.DeleteAllItems();
  EXPECT_EQ(tabs.GetItemCount(), 0);
  // With no selection, the first tab inserted into an empty control becomes selected.
  tabs.InsertItem(0, "again");
  EXPECT_EQ(tabs.GetCurSel(), 0);
}

TEST_F(TabControlTest, TheSelectedTabStandsTallerThanTheOthers) {
  CTabCtrl& tabs = dlg_.tabs;
  tabs.SetCurSel(1);
  CRect r0, r1;
  tabs.GetItemRect(0, &r0);
  tabs.GetItemRect(1, &r1);
  platform::WindowImage img = platform::render_window(tabs.m_hWnd);
  // The selected tab rises 2 pixels above the others with an accent line
  // along its top; the others are flat on the strip.
  COLORREF background = img.rgb(img.width - 3, 1);
  // The row two pixels above tab 1's top carries the accent. The same row over tab 0 shows the
  // background sampled near the top-right corner, so only the selected tab rises.
  EXPECT_EQ(img.rgb(r1.CenterPoint().x, r1.top - 2), platform::gui::visual_style().accent)
      << "selected: 2 pixels higher";
  EXPECT_EQ(img.rgb(r0.CenterPoint().x, r1.top - 2), background);
  EXPECT_EQ(img.rgb(r0.left + 2, r0.top + 1), background);
}

}  // namespace
