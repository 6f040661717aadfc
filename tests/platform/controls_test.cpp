// The standard controls, headless, driven by injected mouse and keyboard
// input: button press states and clicks, static controls, the list view's
// notifications, hit tests, owner-drawn rows and scrolling, the header's
// divider drag, image lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/commctrl.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/visual_style.h"
#include "platform/gui/windows.h"
#include "tests/support/control_parent.h"

namespace {

// ---- A parent window that records what its controls tell it ------------------------

struct Record {
  // events holds the strings that parent_proc and button_spy build. Tests compare them whole,
  // count them, or compare their positions.
  std::vector<std::string> events;
  std::vector<NMITEMACTIVATE> clicks;
  std::vector<DRAWITEMSTRUCT> draws;
  UINT measure_answer = 0;  // 0: leave WM_MEASUREITEM's height alone
  int measures = 0;
  // This is returned to the header for HDN_BEGINTRACKA, and a nonzero value refuses the drag.
  LRESULT begin_track_answer = 0;

  // clear() leaves measure_answer and begin_track_answer alone, so an answer a test sets lasts
  // across its clears until SetUp replaces the whole record.
  void clear() {
    events.clear();
    clicks.clear();
    draws.clear();
    measures = 0;
  }
  int count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }
  // This gives the first occurrence, or -1. Order checks such as EXPECT_LT(index(a), index(b))
  // therefore also pass when `a` is missing, which is why tests add an EXPECT_GE on it first.
  int index(const std::string& e) const {
    auto it = std::find(events.begin(), events.end(), e);
    return it == events.end() ? -1 : int(it - events.begin());
  }
};

// The record is global because the window procedures are free functions with no other state to
// write to.
Record g_rec;

// The header's ANSI codes are named without their A suffix, so the strings that tests look for
// read "HDN_BEGINTRACK". Unknown codes come out as "notify:" followed by their number.
std::string notify_name(UINT code) {
  switch (code) {
    case NM_CLICK: return "NM_CLICK";
    case NM_DBLCLK: return "NM_DBLCLK";
    case NM_RCLICK: return "NM_RCLICK";
    case NM_SETFOCUS: return "NM_SETFOCUS";
    case NM_KILLFOCUS: return "NM_KILLFOCUS";
    case LVN_ITEMCHANGING: return "LVN_ITEMCHANGING";
    case LVN_ITEMCHANGED: return "LVN_ITEMCHANGED";
    case LVN_INSERTITEM: return "LVN_INSERTITEM";
    case LVN_DELETEITEM: return "LVN_DELETEITEM";
    case LVN_DELETEALLITEMS: return "LVN_DELETEALLITEMS";
    case LVN_KEYDOWN: return "LVN_KEYDOWN";
    case LVN_ITEMACTIVATE: return "LVN_ITEMACTIVATE";
    case HDN_BEGINTRACKA: return "HDN_BEGINTRACK";
    case HDN_ENDTRACKA: return "HDN_ENDTRACK";
    case HDN_TRACKA: return "HDN_TRACK";
    case HDN_ITEMCHANGINGA: return "HDN_ITEMCHANGING";
    case HDN_ITEMCHANGEDA: return "HDN_ITEMCHANGED";
    case HDN_DIVIDERDBLCLICKA: return "HDN_DIVIDERDBLCLICK";
    default: return "notify:" + std::to_string(int(code));
  }
}

// Every case handled here returns without DefWindowProcA, so recording a message also keeps the
// default handling from running.
LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      // The coordinates are in the parent's client area. A click 5,5 into a label placed at 10,10
      // logs "LBUTTONDOWN:15,15".
      g_rec.events.push_back("LBUTTONDOWN:" + std::to_string(GET_X_LPARAM(lp)) + "," + std::to_string(GET_Y_LPARAM(lp)));
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The format is kind:code:position, with the position taken as a signed SHORT. A scroll-bar
      // control passes its handle in lp, which adds ":bar". For example "VSCROLL:1:0:bar" is
      // SB_LINEDOWN from a bar control.
      g_rec.events.push_back(std::string(msg == WM_VSCROLL ? "VSCROLL:" : "HSCROLL:") + std::to_string(LOWORD(wp)) +
                             ":" + std::to_string(SHORT(HIWORD(wp))) + (lp ? ":bar" : ""));
      return 0;
    case WM_COMMAND:
      // The format is COMMAND:id:notification code. A button click with id 1001 logs
      // "COMMAND:1001:0".
      g_rec.events.push_back("COMMAND:" + std::to_string(LOWORD(wp)) + ":" + std::to_string(HIWORD(wp)));
      return 0;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      std::string name = notify_name(nm->code);
      // The item and its old and new states are added. With LVIS_FOCUSED = 1 and LVIS_SELECTED =
      // 2, "1:0>3" means row 1 gained focus and selection, and "1:3>1" means it lost the selection
      // but kept the focus.
      if (nm->code == LVN_ITEMCHANGED) {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(lp);
        name += ":" + std::to_string(lv->iItem) + ":" + std::to_string(lv->uOldState) + ">" +
                std::to_string(lv->uNewState);
      }
      g_rec.events.push_back(name);
      // Clicks and double-clicks are copied whole, so tests can check iItem, iSubItem and ptAction
      // after the handler has returned.
      if (nm->code == NM_CLICK || nm->code == NM_DBLCLK) g_rec.clicks.push_back(*reinterpret_cast<NMITEMACTIVATE*>(lp));
      if (nm->code == HDN_BEGINTRACKA) return g_rec.begin_track_answer;
      return 0;
    }
    case WM_MEASUREITEM: {
      ++g_rec.measures;
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      g_rec.events.push_back("MEASUREITEM:" + std::to_string(mis->CtlType));
      // A nonzero answer replaces the control's own height, and zero keeps whatever it proposed.
      if (g_rec.measure_answer) mis->itemHeight = g_rec.measure_answer;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      g_rec.draws.push_back(*dis);
      // Selected items are filled red and all others blue, and tests read these exact pixel
      // colours back from rendered images.
      HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 0, 200));
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// Records BM_SETSTATE on its way to the button.
WNDPROC g_button_super = nullptr;
// g_button_super is set from SetWindowLongPtrA's return value when the button is subclassed, and
// each test that subclasses a button overwrites it. Messages are logged before they are forwarded,
// so the log keeps the order in which they arrived.
LRESULT CALLBACK button_spy(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == BM_SETSTATE) g_rec.events.push_back(std::string("SETSTATE:") + (wp ? "1" : "0"));
  if (msg == BM_SETCHECK) g_rec.events.push_back("SETCHECK:" + std::to_string(wp));
  return CallWindowProcA(g_button_super, hwnd, msg, wp, lp);
}

const char* kParentClass = "ControlsTestParent";

class ControlsTest : public test_support::ControlParentTest {
 protected:
  void SetUp() override {
    // A fresh Record resets the answers too, so a value one test sets never reaches the next.
    g_rec = Record();
    make_parent(kParentClass, parent_proc);
  }

  // The id travels in the HMENU argument, as child windows take it, and comes back as the control
  // id in WM_COMMAND and WM_NOTIFY.
  HWND child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id, DWORD ex = 0) {
    return CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
  }


};

// ---- Buttons ---------------------------------------------------------------------------

TEST_F(ControlsTest, ButtonPressSendsItselfSetStateAndReleaseInsideClicks) {
  HWND b = child(WC_BUTTON, "OK", BS_PUSHBUTTON, 10, 10, 80, 30, 1001);
  ASSERT_TRUE(b);
  g_button_super = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(b, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(button_spy)));
  mouse(b, 5, 5, true);
  EXPECT_EQ(g_rec.events, (std::vector<std::string>{"SETSTATE:1"}));
  EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_EQ(GetCapture(), b);
  EXPECT_EQ(GetFocus(), b);
  // Out of the button and back: the pushed look follows the pointer.
  POINT out = screen(b, 200, 5);
  platform::inject_mouse_move(out.x, out.y);
  platform::pump_messages();
  EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  POINT back = screen(b, 6, 6);
  platform::inject_mouse_move(back.x, back.y);
  platform::pump_messages();
  EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  mouse(b, 6, 6, false);
  EXPECT_EQ(g_rec.events,
            (std::vector<std::string>{"SETSTATE:1", "SETSTATE:0", "SETSTATE:1", "SETSTATE:0", "COMMAND:1001:0"}));
  EXPECT_EQ(GetCapture(), nullptr);

  g_rec.clear();
  // The clock moves on so that this press stands apart from the release just before it.
  platform::advance_test_clock(1000);
  mouse(b, 5, 5, true);
  POINT far = screen(b, 300, 5);
  platform::inject_mouse_move(far.x, far.y);
  // Released outside the button, the press ends with SETSTATE:0 and no WM_COMMAND.
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, far.x, far.y);
  platform::pump_messages();
  EXPECT_EQ(g_rec.events, (std::vector<std::string>{"SETSTATE:1", "SETSTATE:0"})) << "released outside: no click";
}

TEST_F(ControlsTest, LosingTheCaptureEndsThePressAndDoubleClicksAreTwoClicks) {
  HWND b = child(WC_BUTTON, "Go", BS_DEFPUSHBUTTON, 10, 10, 80, 30, 7);
  g_button_super = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(b, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(button_spy)));
  mouse(b, 5, 5, true);
  // Taking the capture away from the button ends its press. The later release at the same spot
  // then sends no click.
  SetCapture(parent_);
  EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  ReleaseCapture();
  mouse(b, 5, 5, false);
  EXPECT_EQ(g_rec.count("COMMAND:7:0"), 0);

  g_rec.clear();
  // Both presses of a double click push the button and each sends a click, so there are two
  // SETSTATE:1 and two COMMAND entries.
  double_click(b, 5, 5);
  EXPECT_EQ(g_rec.count("COMMAND:7:0"), 2);
  EXPECT_EQ(g_rec.count("SETSTATE:1"), 2);
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // Dropping the default style by message also changes what WM_GETDLGCODE reports.
  SendMessageA(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

TEST_F(ControlsTest, OwnerDrawnButtonIsDrawnByItsParentWithItsState) {
  HWND b = child(WC_BUTTON, "", BS_OWNERDRAW, 10, 10, 40, 20, 9);
  platform::WindowImage img = platform::render_window(parent_);
  ASSERT_FALSE(g_rec.draws.empty());
  EXPECT_EQ(g_rec.draws.back().CtlType, UINT(ODT_BUTTON));
  EXPECT_EQ(g_rec.draws.back().hwndItem, b);
  EXPECT_FALSE(g_rec.draws.back().itemState & ODS_SELECTED);
  // The point 20,20 in the parent's client area is 10,10 inside the button placed at 10,10, which
  // is the blue the parent fills for an unselected item.
  EXPECT_EQ(img.rgb(20, 20), RGB(0, 0, 200));
  mouse(b, 5, 5, true);
  img = platform::render_window(parent_);
  EXPECT_TRUE(g_rec.draws.back().itemState & ODS_SELECTED);
  // After the press the button is both selected and focused, and the parent repaints it red.
  EXPECT_TRUE(g_rec.draws.back().itemState & ODS_FOCUS);
  EXPECT_EQ(img.rgb(20, 20), RGB(200, 0, 0));
  // Releasing ends the capture, so later tests do not start with it held.
  mouse(b, 5, 5, false);
}

TEST_F(ControlsTest, AutoCheckBoxesAndRadioButtonsCheckThemselves) {
  HWND c = child(WC_BUTTON, "check", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 100, 20, 20);
  HWND r1 = child(WC_BUTTON, "one", BS_AUTORADIOBUTTON | WS_GROUP, 10, 40, 100, 20, 21);
  HWND r2 = child(WC_BUTTON, "two", BS_AUTORADIOBUTTON, 10, 60, 100, 20, 22);
  // WS_GROUP starts a new group at `after`. r1 and r2 form one group, and checking among them
  // leaves `after` alone.
  HWND after = child(WC_BUTTON, "other", BS_AUTORADIOBUTTON | WS_GROUP, 10, 80, 100, 20, 23);
  g_button_super = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(c, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(button_spy)));
  click(c, 5, 5);
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The check is set before the click is reported, so the parent reading BM_GETCHECK in its
  // handler sees the new state.
  EXPECT_EQ(g_rec.index("SETCHECK:1") < g_rec.index("COMMAND:20:0"), true);
  click(c, 5, 5);
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessageA(after, BM_SETCHECK, BST_CHECKED, 0);
  click(r1, 5, 5);
  click(r2, 5, 5);
  EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(after, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group keeps its check";
  // Push buttons have no check.
  HWND p = child(WC_BUTTON, "push", BS_PUSHBUTTON, 200, 10, 60, 20, 24);
  // A push button ignores BM_SETCHECK and keeps reporting BST_UNCHECKED.
  SendMessageA(p, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageA(p, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlsTest, ButtonCaptionIsDrawnAndGreyedWhenDisabled) {
  HWND b = child(WC_BUTTON, "MMMMMM", BS_PUSHBUTTON, 10, 10, 120, 30, 1);
  // This counts pixels whose R + G + B is under 200 while skipping a 4-pixel margin, so only the
  // caption's dark strokes are counted and not the border.
  auto dark_pixels = [&] {
    platform::WindowImage img = platform::render_window(b);
    int n = 0;
    for (int y = 4; y < img.height - 4; ++y)
      for (int x = 4; x < img.width - 4; ++x)
        if (GetRValue(img.rgb(x, y)) + GetGValue(img.rgb(x, y)) + GetBValue(img.rgb(x, y)) < 200) ++n;
    return n;
  };
  EXPECT_GT(dark_pixels(), 20);
  EnableWindow(b, FALSE);
  EXPECT_LT(dark_pixels(), 5) << "disabled text is grey";
}

// ---- Statics -----------------------------------------------------------------------------

TEST_F(ControlsTest, StaticsAreTransparentToClicksUnlessTheyNotify) {
  HWND plain = child(WC_STATIC, "label", SS_LEFT, 10, 10, 100, 20, 30);
  HWND notifying = child(WC_STATIC, "link", SS_NOTIFY | SS_CENTER, 10, 40, 100, 20, 31);
  ASSERT_TRUE(plain && notifying);
  click(plain, 5, 5);
  // A plain static passes the click to the parent below it, which logs client point 15,15.
  // SS_NOTIFY makes the second label report a click of its own.
  EXPECT_EQ(g_rec.count("LBUTTONDOWN:15,15"), 1) << "the parent under the label takes the click";
  click(notifying, 5, 5);
  EXPECT_EQ(g_rec.count("COMMAND:31:0"), 1);
  EXPECT_EQ(SendMessageA(plain, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// ---- List view ---------------------------------------------------------------------------

class ListViewTest : public ControlsTest {
 protected:
  // The two columns are 120 and 100 wide, so row bounds end at 220. Each row's lParam is 100 + i,
  // which comes back as itemData when owner-drawn. The pump and clear at the end keep setup
  // notifications out of the tests.
  HWND make_list(DWORD style, int rows, DWORD ex_style = LVS_EX_FULLROWSELECT) {
    HWND list = child(WC_LISTVIEW, "", LVS_REPORT | style, 10, 10, 300, 200, 1002, WS_EX_CLIENTEDGE);
    EXPECT_TRUE(list);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(ex_style));
    LVCOLUMNA col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_FMT;
    col.cx = 120;
    col.pszText = const_cast<char*>("名称");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    col.cx = 100;
    col.pszText = const_cast<char*>("second");
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
    for (int i = 0; i < rows; ++i) {
      std::string text = "row " + std::to_string(i);
      LVITEMA item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = i;
      item.pszText = text.data();
      item.lParam = 100 + i;
      EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
      std::string sub = "sub " + std::to_string(i);
      item.iSubItem = 1;
      item.pszText = sub.data();
      // The same LVITEMA is reused with iSubItem set to 1 to fill column 1 of row i.
      SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    }
    platform::pump_messages();
    g_rec.clear();
    return list;
  }
  // LVM_GETITEMRECT reads which part to measure from the rect's left field, so the code goes in
  // before the call.
  static RECT item_rect(HWND list, int i, int code = LVIR_BOUNDS) {
    RECT r{code, 0, 0, 0};
    EXPECT_TRUE(SendMessageA(list, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  // Searching from -1 returns the first selected row, or -1 when no row is selected.
  static int selected(HWND list) { return int(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }
};

TEST_F(ListViewTest, RowsLieUnderTheHeaderAndHitTestsFindThem) {
  HWND list = make_list(LVS_SINGLESEL, 3);
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  ASSERT_TRUE(header);
  RECT hr;
  GetClientRect(header, &hr);
  EXPECT_GT(hr.bottom, 10);
  EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 2);
  RECT r0 = item_rect(list, 0), r1 = item_rect(list, 1);
  // Rows start right under the header, with no gap between them, which the next check also
  // asserts.
  EXPECT_EQ(r0.top, hr.bottom);
  EXPECT_EQ(r1.top, r0.bottom);
  EXPECT_EQ(r0.left, 0);
  EXPECT_EQ(r0.right, 220) << "bounds span every column";

  LVHITTESTINFO ht{};
  ht.pt = POINT{30, (r1.top + r1.bottom) / 2};
  EXPECT_EQ(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 1);
  EXPECT_EQ(ht.flags, UINT(LVHT_ONITEMLABEL));
  ht.pt.x = 150;  // column 1
  EXPECT_EQ(SendMessageA(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 1);
  EXPECT_EQ(ht.iSubItem, 1);
  // Three row heights below row 0's top is past the third and last row, so the hit test finds
  // nothing.
  ht.pt = POINT{30, r0.top + 3 * (r0.bottom - r0.top) + 2};  // below the last row
  EXPECT_EQ(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), -1);
  EXPECT_EQ(ht.flags, UINT(LVHT_NOWHERE));
  ht.pt = POINT{-5, 5};
  SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht));
  EXPECT_TRUE(ht.flags & LVHT_TOLEFT);

  // Without full-row selection only column 0 is the item.
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, 0);
  ht.pt = POINT{150, (r1.top + r1.bottom) / 2};
  EXPECT_EQ(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), -1);

  // For a sub-item rect, top carries the column index and left the part to measure.
  RECT sub{LVIR_LABEL, 1, 0, 0};
  ASSERT_TRUE(SendMessageA(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(sub.left, 120);
  EXPECT_EQ(sub.right, 220);
  EXPECT_EQ(sub.top, r1.top);
}

TEST_F(ListViewTest, ClicksSelectAndNotifyInOrder) {
  HWND list = make_list(LVS_SINGLESEL | LVS_SHOWSELALWAYS, 3);
  RECT r1 = item_rect(list, 1);
  // x = 200 lies in column 1 (120 to 220), so the click reports iSubItem 1 with ptAction.x 200.
  click(list, 200, r1.top + 3);
  EXPECT_EQ(selected(list), 1);
  EXPECT_EQ(GetFocus(), list);
  int changed = g_rec.index("LVN_ITEMCHANGED:1:0>3");
  int clicked = g_rec.index("NM_CLICK");
  ASSERT_GE(changed, 0);
  EXPECT_GT(clicked, changed) << "the selection changes before NM_CLICK";
  ASSERT_EQ(g_rec.clicks.size(), 1u);
  EXPECT_EQ(g_rec.clicks[0].iItem, 1);
  EXPECT_EQ(g_rec.clicks[0].iSubItem, 1);
  EXPECT_EQ(g_rec.clicks[0].ptAction.x, 200);

  g_rec.clear();
  RECT r2 = item_rect(list, 2);
  click(list, 10, r2.top + 2);
  EXPECT_EQ(selected(list), 2);
  EXPECT_GE(g_rec.index("LVN_ITEMCHANGED:1:3>1"), 0) << "single selection: the old row lets go first";
  EXPECT_LT(g_rec.index("LVN_ITEMCHANGED:1:3>1"), g_rec.index("LVN_ITEMCHANGED:2:0>3"));

  g_rec.clear();
  // A click in empty space clears the selection but keeps the focus on row 2, as "2:3>1" shows,
  // and the NM_CLICK carries iItem -1.
  click(list, 10, r2.bottom + 40);  // empty space under the rows
  EXPECT_EQ(selected(list), -1);
  EXPECT_GE(g_rec.index("LVN_ITEMCHANGED:2:3>1"), 0);
  ASSERT_EQ(g_rec.clicks.size(), 1u);
  EXPECT_EQ(g_rec.clicks[0].iItem, -1);

  g_rec.clear();
  RECT r0 = item_rect(list, 0);
  // The double click shows up as one NM_CLICK followed by one NM_DBLCLK, and both are kept in
  // clicks.
  double_click(list, 20, r0.top + 2);
  EXPECT_EQ(g_rec.count("NM_CLICK"), 1);
  EXPECT_EQ(g_rec.count("NM_DBLCLK"), 1);
  EXPECT_GT(g_rec.index("NM_DBLCLK"), g_rec.index("NM_CLICK"));
  ASSERT_EQ(g_rec.clicks.size(), 2u);
  EXPECT_EQ(g_rec.clicks[1].iItem, 0);
  EXPECT_EQ(selected(list), 0);

  // The keyboard moves the selection.
  g_rec.clear();
  key(VK_DOWN);
  EXPECT_EQ(selected(list), 1);
  EXPECT_EQ(g_rec.count("LVN_KEYDOWN"), 1);
  key(VK_END);
  EXPECT_EQ(selected(list), 2);
}

TEST_F(ListViewTest, ItemDataStateAndDeletion) {
  // A style of 0 leaves out LVS_SINGLESEL, so setting the state of all rows at once can select all
  // four.
  HWND list = make_list(0, 4);
  LVITEMA item{};
  char buf[32];
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  item.iItem = 2;
  item.iSubItem = 1;
  item.pszText = buf;
  item.cchTextMax = sizeof buf;
  item.stateMask = 0xFFFF;
  ASSERT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(buf, "sub 2");
  EXPECT_EQ(item.lParam, 102);
  item.iSubItem = 0;
  SendMessageA(list, LVM_GETITEMTEXTA, 3, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(buf, "row 3");

  // Multiple selection with LVM_SETITEMSTATE on every item.
  LVITEMA st{};
  st.state = LVIS_SELECTED;
  st.stateMask = LVIS_SELECTED;
  // WPARAM(-1) applies the state to every item, and each of the 4 rows sends its own
  // LVN_ITEMCHANGING.
  SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, 1, LVNI_SELECTED), 2);
  EXPECT_EQ(g_rec.count("LVN_ITEMCHANGING"), 4);

  g_rec.clear();
  EXPECT_TRUE(SendMessageA(list, LVM_DELETEITEM, 1, 0));
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(g_rec.count("LVN_DELETEITEM"), 1);
  // Deleting row 1 moves the later rows up, so index 1 now holds "row 2".
  SendMessageA(list, LVM_GETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(buf, "row 2");
  EXPECT_TRUE(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(g_rec.count("LVN_DELETEALLITEMS"), 1);
  EXPECT_FALSE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));

  LVCOLUMNA col{};
  col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
  ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col)));
  EXPECT_EQ(col.cx, 100);
  EXPECT_EQ(col.iSubItem, 1);
  EXPECT_FALSE(SendMessageA(list, LVM_GETCOLUMNA, 2, reinterpret_cast<LPARAM>(&col))) << "past the last column";
  col.mask = LVCF_FMT;
  col.fmt = LVCFMT_RIGHT;
  // Changing a column's format passes through to its header item, along with the width it already
  // had.
  SendMessageA(list, LVM_SETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  HDITEMA hd{};
  hd.mask = HDI_FORMAT | HDI_WIDTH;
  SendMessageA(header, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&hd));
  EXPECT_EQ(hd.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
  EXPECT_EQ(hd.cxy, 100);
  EXPECT_EQ(SendMessageA(list, LVM_GETTOOLTIPS, 0, 0), 0);
}

TEST_F(ListViewTest, OwnerDrawnRowsAreMeasuredAgainOnWindowPosChanged) {
  // The answer is set before the list exists, so the first WM_MEASUREITEM already gets 17.
  g_rec.measure_answer = 17;
  HWND list = make_list(LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 3);
  RECT r0 = item_rect(list, 0);
  EXPECT_EQ(r0.bottom - r0.top, 17);

  // What a subclass does to change the height: answer differently and send
  // WM_WINDOWPOSCHANGED itself.
  g_rec.measure_answer = 40;
  RECT wr;
  GetWindowRect(list, &wr);
  // Re-sending WM_WINDOWPOSCHANGED with the list's own size causes exactly one more WM_MEASUREITEM
  // and no move.
  WINDOWPOS pos{list, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top, 0x216};
  SendMessageA(list, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  EXPECT_EQ(g_rec.count("MEASUREITEM:" + std::to_string(ODT_LISTVIEW)), 1);
  r0 = item_rect(list, 0);
  EXPECT_EQ(r0.bottom - r0.top, 40);

  // One WM_DRAWITEM per visible row, each with the whole row.
  LVITEMA st{};
  st.state = st.stateMask = LVIS_SELECTED;
  SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
  g_rec.clear();
  InvalidateRect(list, nullptr, TRUE);
  platform::WindowImage img = platform::render_window(list);
  // The draws arrive in row order, each carrying the row's lParam as itemData and its full bounds.
  ASSERT_EQ(g_rec.draws.size(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(g_rec.draws[i].itemID, i);
    EXPECT_EQ(g_rec.draws[i].CtlType, UINT(ODT_LISTVIEW));
    EXPECT_EQ(g_rec.draws[i].itemData, ULONG_PTR(100 + i));
    RECT want = item_rect(list, int(i));
    EXPECT_TRUE(EqualRect(&g_rec.draws[i].rcItem, &want));
  }
  EXPECT_TRUE(g_rec.draws[1].itemState & ODS_SELECTED);
  EXPECT_FALSE(g_rec.draws[0].itemState & ODS_SELECTED);
  RECT r1 = item_rect(list, 1);
  // The list has a 2-pixel client edge inside its window image.
  EXPECT_EQ(img.rgb(2 + 50, 2 + r1.top + 10), RGB(200, 0, 0));
  EXPECT_EQ(img.rgb(2 + 50, 2 + r0.top + 10), RGB(0, 0, 200));

  // Switching owner drawing off at run time: the list paints the rows itself.
  g_rec.clear();
  // Clearing LVS_OWNERDRAWFIXED at run time stops WM_DRAWITEM, and the row height no longer
  // follows the 40 that was answered.
  SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) & ~LVS_OWNERDRAWFIXED);
  InvalidateRect(list, nullptr, TRUE);
  platform::render_window(list);
  EXPECT_TRUE(g_rec.draws.empty());
  r0 = item_rect(list, 0);
  EXPECT_LT(r0.bottom - r0.top, 40);
}

HICON solid_icon(int size, uint32_t bgra) {
  std::vector<uint32_t> px(size_t(size * size), bgra);
  return CreateIconFromPixels(size, size, px.data());
}

TEST_F(ListViewTest, SmallImagesSetTheRowHeightAndAreDrawnBeforeTheLabel) {
  HWND list = make_list(LVS_SINGLESEL, 2, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
  // The list holds 25x25 images, so the 32x32 icon added to it is scaled down to that size.
  HIMAGELIST images = ImageList_Create(25, 25, ILC_COLOR24 | ILC_MASK, 0, 25);
  HICON icon = solid_icon(32, 0xFF00FF00u);  // scaled down to 25 x 25
  EXPECT_EQ(ImageList_AddIcon(images, icon), 0);
  EXPECT_EQ(ImageList_GetImageCount(images), 1);
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  EXPECT_EQ(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0), reinterpret_cast<LRESULT>(images));
  RECT r0 = item_rect(list, 0);
  EXPECT_EQ(r0.bottom - r0.top, 26);
  RECT icon_rect = item_rect(list, 0, LVIR_ICON), label = item_rect(list, 0, LVIR_LABEL);
  EXPECT_EQ(icon_rect.right - icon_rect.left, 25);
  EXPECT_EQ(label.left, icon_rect.right);
  RECT sub{LVIR_LABEL, 1, 0, 0};
  SendMessageA(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&sub));
  // Column 1 starts at 120, and its label starts 25 further on, the width of a small image.
  EXPECT_EQ(sub.left, 120 + 25) << "sub-item labels leave room for the small icon";

  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = 0;
  item.iImage = 0;
  SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  platform::WindowImage img = platform::render_window(list);
  // This reads the middle of the 25x25 image slot, shifted by the 2-pixel client edge. Row 0 shows
  // the green icon, and row 1, which has no image, shows the white background.
  EXPECT_EQ(img.rgb(2 + icon_rect.left + 12, 2 + icon_rect.top + 13), RGB(0, 255, 0));
  EXPECT_EQ(img.rgb(2 + icon_rect.left + 12, 2 + item_rect(list, 1, LVIR_ICON).top + 13), RGB(255, 255, 255))
      << "row 1 has no image";
  // Grid lines under each row.
  EXPECT_EQ(img.rgb(2 + 60, 2 + r0.bottom - 1), platform::gui::visual_style().line);
  DestroyWindow(list);
  // Destroying the list leaves the image list alive, so the first destroy succeeds and a second
  // one fails.
  EXPECT_TRUE(ImageList_Destroy(images)) << "the list leaves its image list to the owner";
  EXPECT_FALSE(ImageList_Destroy(images));
  DestroyIcon(icon);
}

TEST_F(ListViewTest, ScrollsByWholeRowsAndBringsItemsIntoView) {
  HWND list = make_list(LVS_SINGLESEL, 30);
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
  int per_page = int(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
  EXPECT_GT(per_page, 3);
  EXPECT_LT(per_page, 30);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(list, SB_VERT, &si);
  // With 30 rows the range is 0 to 29, and the page is as many rows as fit.
  EXPECT_EQ(si.nMax, 29);
  EXPECT_EQ(int(si.nPage), per_page);
  RECT r0 = item_rect(list, 0);
  int h = r0.bottom - r0.top;
  // Scrolling by 3¼ rows lands on whole rows: the top index becomes 3, and row 3 sits where row 0
  // was.
  SendMessageA(list, LVM_SCROLL, 0, 3 * h + h / 4);
  EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 3);
  EXPECT_EQ(item_rect(list, 3).top, r0.top);
  SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 10), 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 10);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 10);
  SendMessageA(list, LVM_ENSUREVISIBLE, 29, FALSE);
  // To show row 29 at the bottom, the top index becomes 30 - per_page.
  EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 30 - per_page);
  SendMessageA(list, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 0);
  // Wider columns than the client: a horizontal bar, scrolled in pixels.
  LVCOLUMNA col{};
  col.mask = LVCF_WIDTH;
  col.cx = 600;
  // Column 1 at 600 pixels makes the columns wider than the client, which adds a horizontal bar.
  // Scrolling by 50 then shifts both the rows and the header by 50 pixels.
  SendMessageA(list, LVM_SETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
  SendMessageA(list, LVM_SCROLL, 50, 0);
  EXPECT_EQ(item_rect(list, 0).left, -50);
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  RECT hr;
  GetWindowRect(header, &hr);
  POINT origin{0, 0};
  ClientToScreen(list, &origin);
  EXPECT_EQ(hr.left - origin.x, -50) << "the header scrolls with the columns";
}

TEST_F(ListViewTest, DividerDragsAskTheParentFirst) {
  HWND list = make_list(0, 1);
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  g_rec.begin_track_answer = 1;
  // x = 120 is the divider between the 120-wide column 0 and column 1.
  mouse(header, 120, 5, true);
  POINT p = screen(header, 160, 5);
  platform::inject_mouse_move(p.x, p.y);
  platform::pump_messages();
  mouse(header, 160, 5, false);
  EXPECT_EQ(g_rec.count("HDN_BEGINTRACK"), 1);
  EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 120) << "refused";
  g_rec.clear();
  g_rec.begin_track_answer = 0;
  platform::advance_test_clock(1000);
  // Pressing at 119 and releasing at 159 drags the divider 40 pixels, so column 0 becomes 160 wide
  // and row bounds end at 160 + 100 = 260.
  mouse(header, 119, 5, true);
  p = screen(header, 159, 5);
  platform::inject_mouse_move(p.x, p.y);
  platform::pump_messages();
  mouse(header, 159, 5, false);
  EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 160);
  EXPECT_GE(g_rec.index("HDN_ENDTRACK"), 0);
  EXPECT_EQ(item_rect(list, 0, LVIR_BOUNDS).right, 260);
}

// ---- Scroll bar control ------------------------------------------------------------------

TEST_F(ControlsTest, ScrollBarControlTellsItsParentAndRepeatsWhileHeld) {
  HWND bar = child(WC_SCROLLBAR, "", SBS_VERT, 10, 10, 17, 200, 40);
  // The range is 0 to 99 with a page of 10 and position 20, and SetScrollInfo answers with that
  // position.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 20, 0};
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 20);
  SCROLLINFO out{sizeof out, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &out));
  EXPECT_EQ(out.nMax, 99);
  EXPECT_EQ(out.nPage, 10u);
  // SBM_SETPOS answers with the old position, 20. Then 500 is clamped to 99 - 10 + 1 = 90, the
  // last page.
  EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 500, FALSE), 20);
  EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 90) << "clamped to the last page";
  SendMessageA(bar, SBM_SETPOS, 0, FALSE);

  // A held arrow: one step at once, more on the timer.
  mouse(bar, 8, 190, true);
  EXPECT_EQ(g_rec.count("VSCROLL:1:0:bar"), 1);
  platform::advance_test_clock(400);
  platform::pump_messages();
  platform::advance_test_clock(100);
  platform::pump_messages();
  mouse(bar, 8, 190, false);
  EXPECT_EQ(g_rec.count("VSCROLL:1:0:bar"), 3);
  EXPECT_EQ(g_rec.events.back(), "VSCROLL:8:0:bar");

  // Dragging the thumb to the far end reports the last position.
  g_rec.clear();
  platform::advance_test_clock(1000);
  // The thumb sits at the top because the position is 0. Dragging past the end reports 90 through
  // both SB_THUMBTRACK (5) and SB_THUMBPOSITION (4), but the bar stays at 0 because parent_proc
  // never moves it.
  mouse(bar, 8, 22, true);
  POINT end = screen(bar, 8, 400);
  platform::inject_mouse_move(end.x, end.y);
  platform::pump_messages();
  mouse(bar, 8, 400, false);
  EXPECT_GE(g_rec.index("VSCROLL:5:90:bar"), 0);
  EXPECT_GE(g_rec.index("VSCROLL:4:90:bar"), 0);
  EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 0) << "the parent moves the bar, not the bar itself";
}

// ---- Image lists --------------------------------------------------------------------------

TEST_F(ControlsTest, ImageListsCutStripsAndKeepTheMaskColourOut) {
  // With 4x4 images, the 8x4 strip below is cut into two images.
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 0, 4);
  HDC screen_dc = GetDC(nullptr);
  HBITMAP strip = CreateCompatibleBitmap(screen_dc, 8, 4);
  ReleaseDC(nullptr, screen_dc);
  HDC dc = CreateCompatibleDC(nullptr);
  // The strip is painted through a memory DC and deselected again before it is handed to
  // ImageList_AddMasked.
  HGDIOBJ old = SelectObject(dc, strip);
  RECT left{0, 0, 4, 4}, right{4, 0, 8, 4};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255)), blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &left, magenta);
  FillRect(dc, &right, blue);
  // One red pixel goes into the magenta half, so the mask check can show that only the key colour
  // is dropped.
  SetPixel(dc, 1, 1, RGB(255, 0, 0));
  SelectObject(dc, old);
  EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  EXPECT_EQ(cx, 4);

  // The target is a child of the parent's own class, so it is painted by parent_proc.
  HWND w = child(kParentClass, "", 0, 0, 0, 20, 10, 1);
  platform::update_windows();
  HDC wdc = GetDC(w);
  RECT all{0, 0, 20, 10};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(wdc, &all, white);
  // With ILD_TRANSPARENT the magenta pixels leave the white fill showing, while the red pixel is
  // drawn. Image 1 is drawn at x = 10, so its blue is read at 11,1.
  ImageList_Draw(list, 0, wdc, 0, 0, ILD_TRANSPARENT);
  ImageList_DrawEx(list, 1, wdc, 10, 0, 4, 4, CLR_NONE, CLR_NONE, ILD_NORMAL);
  ReleaseDC(w, wdc);
  platform::WindowImage img = platform::render_window(w);
  EXPECT_EQ(img.rgb(0, 0), RGB(255, 255, 255)) << "the key colour stays out";
  EXPECT_EQ(img.rgb(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(img.rgb(11, 1), RGB(0, 0, 255));
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  EXPECT_TRUE(ImageList_Destroy(list));
  DeleteObject(strip);
  DeleteObject(magenta);
  DeleteObject(blue);
  DeleteObject(white);
  DeleteDC(dc);
}

}  // namespace
