// The list box, headless: selection by mouse and keys with LBN_SELCHANGE and
// LBN_DBLCLK, scrolling, and owner-drawn list boxes through CListBox: fixed
// and variable item heights measured by MeasureItem, items drawn by
// DrawItem with their data (the caller's string pointers without
// LBS_HASSTRINGS), and the focus of an empty list drawn with itemID -1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/windows.h"
#include "platform/mfc/afxwin.h"
#include "tests/support/control_parent.h"

namespace {

// Records each list-box notification the parent receives, by name, so tests can compare exact
// sequences. ListBoxTest creates that parent and aims at items through LB_GETITEMRECT.
// OwnerDrawnListBoxTest hosts CRecordingList lists in a dialog and inspects the MeasureItem and
// DrawItem calls they record. SetUp empties g_events, so each test starts from nothing.
std::vector<std::string> g_events;

LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Focus changes caused by clicks are left out, so the log holds only the selection and
  // double-click notifications that the tests compare exactly.
  if (msg == WM_COMMAND && HIWORD(wp) != LBN_SETFOCUS && HIWORD(wp) != LBN_KILLFOCUS) {
    UINT code = HIWORD(wp);
    g_events.push_back(code == LBN_SELCHANGE ? "SELCHANGE" : code == LBN_DBLCLK ? "DBLCLK" : "LBN:" + std::to_string(code));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

const char* kParentClass = "ListBoxTestParent";

class ListBoxTest : public test_support::ControlParentTest {
 protected:
  void SetUp() override {
    g_events.clear();
    make_parent(kParentClass, parent_proc);
  }

  // Asks the control for item i's rectangle in its client coordinates, so clicks hit the item
  // wherever the control lays it out; r stays all zero if the message fails.
  static RECT item_rect(HWND list, int i) {
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }

};

TEST_F(ListBoxTest, MouseAndKeysSelectOneItemAndTellTheParent) {
  // LBS_NOTIFY makes the list send SELCHANGE and DBLCLK; twenty items in a 100-pixel box cannot
  // all show, so End has to scroll.
  HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 10, 10,
                              150, 100, parent_, reinterpret_cast<HMENU>(uintptr_t(300)), nullptr, nullptr);
  // The temporary string dies at the end of the statement, so the later LB_GETTEXT check passes
  // only if LB_ADDSTRING copies the text.
  for (int i = 0; i < 20; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("通道 " + std::to_string(i)).c_str()));
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 20);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);

  RECT r = item_rect(list, 2);
  click(list, r.left + 5, r.top + 2);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(g_events, (std::vector<std::string>{"SELCHANGE"}));
  // Only the last entry is checked, because the first click of the pair may log its own
  // notification before DBLCLK.
  double_click(list, r.left + 5, r.top + 2);
  EXPECT_EQ(g_events.back(), "DBLCLK");

  g_events.clear();
  // The earlier click gave the list the focus, so the key reaches it: Down moves the selection
  // from 2 to 3, and End moves it to the last index, 19.
  key(VK_DOWN);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);
  key(VK_END);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 19);
  EXPECT_GT(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0) << "scrolled to show the last item";
  RECT last = item_rect(list, 19), client;
  GetClientRect(list, &client);
  EXPECT_LE(last.bottom, client.bottom);
  EXPECT_EQ(g_events, (std::vector<std::string>{"SELCHANGE", "SELCHANGE"}));
  // The scroll position counts items, so it must equal the top index.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(list, SB_VERT, &si);
  EXPECT_EQ(si.nPos, SendMessageA(list, LB_GETTOPINDEX, 0, 0));

  // The program's own selection is not announced.
  g_events.clear();
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_TRUE(g_events.empty());
  // One notch down, a delta of -120, scrolls three rows: top index 0 becomes 3.
  SendMessageA(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SHORT(-120))), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 3);

  char text[32];
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(text)), 6);
  EXPECT_STREQ(text, "通道 5");
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("通道 12")), 12);
  // Item 0 was selected by LB_SETCURSEL above, so deleting it leaves no selection.
  SendMessageA(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR) << "the selected item went";
}

// ---- Owner drawn, through CListBox ---------------------------------------------------------------

class CRecordingList : public CListBox {
 public:
  std::vector<DRAWITEMSTRUCT> draws;
  std::vector<UINT> measured;
  // Heights grow by 4 per index (18, 22 and 26 for items 0 to 2), so a layout that mixes up items
  // gets the wrong height.
  UINT height_of_item(UINT id) const { return 18 + 4 * id; }
  void DrawItem(LPDRAWITEMSTRUCT dis) override { draws.push_back(*dis); }
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    measured.push_back(mis->itemID);
    // The style is read from the window, so one class serves both the fixed lists, whose items are
    // all 22 high, and the variable ones.
    mis->itemHeight = (GetStyle() & LBS_OWNERDRAWVARIABLE) ? height_of_item(mis->itemID) : 22;
  }
};

constexpr int kDialogId = 9321;

class ListHostDlg : public CDialog {
 public:
  ListHostDlg() : CDialog(kDialogId, nullptr) {}
};

class OwnerDrawnListBoxTest : public ListBoxTest {
 protected:
  void SetUp() override {
    ListBoxTest::SetUp();
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 200;
    t.cy = 120;
    t.font_face = "Tahoma";
    t.font_points = 8;
    platform::register_dialog_template(kDialogId, t);
    ASSERT_TRUE(host_.Create(kDialogId, nullptr));
  }
  void TearDown() override {
    host_.DestroyWindow();
    ListBoxTest::TearDown();
  }
  void create(CRecordingList& list, DWORD style) {
    // A failed ASSERT here returns only from this helper, so the calling test carries on; every
    // list is child 400 of host_.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | style, CRect(10, 10, 200, 150), &host_, 400));
  }
  ListHostDlg host_;
};

TEST_F(OwnerDrawnListBoxTest, FixedItemsAreMeasuredOnceAndDrawnWithTheCallersPointers) {
  CRecordingList list;
  create(list, LBS_OWNERDRAWFIXED);
  EXPECT_EQ(list.measured, (std::vector<UINT>{0})) << "measured once, when created";
  EXPECT_EQ(list.GetItemHeight(0), 22);
  static const char* names[] = {"录像", "移动侦测", "参数"};
  for (const char* n : names) list.AddString(n);
  EXPECT_EQ(list.GetItemDataPtr(1), names[1]) << "without LBS_HASSTRINGS the string pointer is the item's data";
  const char* back = nullptr;
  // Without strings, GetText copies the item data, so the buffer is a pointer variable and the
  // result is the pointer's size.
  EXPECT_EQ(list.GetText(2, reinterpret_cast<LPTSTR>(&back)), int(sizeof(back)));
  EXPECT_EQ(back, names[2]);
  list.SetCurSel(1);
  list.draws.clear();
  platform::render_window(host_.m_hWnd);
  ASSERT_EQ(list.draws.size(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    const DRAWITEMSTRUCT& d = list.draws[i];
    EXPECT_EQ(d.CtlType, UINT(ODT_LISTBOX));
    EXPECT_EQ(d.itemID, i);
    EXPECT_EQ(d.itemAction, UINT(ODA_DRAWENTIRE));
    EXPECT_EQ(reinterpret_cast<const char*>(d.itemData), names[i]);
    // Items stack from the top at the fixed height, so item 2 starts at 44.
    EXPECT_EQ(d.rcItem.top, LONG(22 * i));
    EXPECT_EQ(bool(d.itemState & ODS_SELECTED), i == 1);
  }
  list.SetFocus();
  list.draws.clear();
  platform::render_window(host_.m_hWnd);
  // Only the current selection, item 1, carries the focus mark.
  for (const DRAWITEMSTRUCT& d : list.draws) EXPECT_EQ(bool(d.itemState & ODS_FOCUS), d.itemID == 1);
  list.DestroyWindow();
}

TEST_F(OwnerDrawnListBoxTest, EmptyListWithTheFocusDrawsOnlyItsFocusWithItemIdMinusOne) {
  CRecordingList list;
  create(list, LBS_OWNERDRAWFIXED);
  list.draws.clear();
  platform::render_window(host_.m_hWnd);
  EXPECT_TRUE(list.draws.empty()) << "nothing to draw without the focus";
  list.SetFocus();
  platform::render_window(host_.m_hWnd);
  ASSERT_EQ(list.draws.size(), 1u);
  const DRAWITEMSTRUCT& d = list.draws[0];
  EXPECT_EQ(d.itemID, UINT(-1));
  EXPECT_EQ(d.itemAction, UINT(ODA_FOCUS));
  EXPECT_TRUE(d.itemState & ODS_FOCUS);
  // The focus rectangle of an empty list is one fixed item high, the 22 measured at creation.
  EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 22);
  list.DestroyWindow();
}

TEST_F(OwnerDrawnListBoxTest, VariableItemsHaveTheirOwnHeights) {
  CRecordingList list;
  create(list, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS);
  list.measured.clear();
  for (const char* n : {"a", "b", "c"}) list.AddString(n);
  EXPECT_EQ(list.measured, (std::vector<UINT>{0, 1, 2}));
  int top = 0;
  // Each item starts where the previous one ended: 0 to 18, 18 to 40, then 40 to 66.
  for (int i = 0; i < 3; ++i) {
    CRect r;
    list.GetItemRect(i, &r);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.Height(), int(list.height_of_item(UINT(i))));
    top = r.bottom;
  }
  CString text;
  list.GetText(1, text);
  EXPECT_EQ(std::string(text), "b");
  // A click on the third item selects it: hit testing follows the heights.
  CRect third;
  list.GetItemRect(2, &third);
  // y is one pixel into the third item, which is 41 with the heights above.
  click(list.m_hWnd, 5, third.top + 1);
  EXPECT_EQ(list.GetCurSel(), 2);
  BOOL outside = TRUE;
  EXPECT_EQ(list.ItemFromPoint(CPoint(5, third.top + 1), outside), 2u);
  EXPECT_FALSE(outside);
  list.DestroyWindow();
}

}  // namespace
