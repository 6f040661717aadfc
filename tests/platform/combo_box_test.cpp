// The combo box, headless, driven by injected mouse and keys: a drop-down
// list chosen by mouse and by keys with its notifications, -1 with nothing
// chosen, a click outside closing the list, item data, the edit child of a
// drop-down combo box and its colours, painting into a caller's DC, and
// CComboBox with data exchange in a dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/windows.h"
#include "platform/mfc/afxwin.h"
#include "tests/support/control_parent.h"

namespace {

// Every notification and parent click, in order. Cleared in SetUp and after each combo box is
// built, so a test compares only what it caused.
std::vector<std::string> g_events;
std::vector<std::string> g_colours;  // WM_CTLCOLOREDIT: the class of the window asking
int count_of(const std::string& e) { return int(std::count(g_events.begin(), g_events.end(), e)); }

// Codes without a name keep their number, so an unexpected notification still shows up readably in
// a failed comparison.
std::string cbn_name(UINT code) {
  switch (code) {
    case CBN_SELCHANGE: return "SELCHANGE";
    case CBN_SETFOCUS: return "SETFOCUS";
    case CBN_KILLFOCUS: return "KILLFOCUS";
    case CBN_EDITCHANGE: return "EDITCHANGE";
    case CBN_EDITUPDATE: return "EDITUPDATE";
    case CBN_DROPDOWN: return "DROPDOWN";
    case CBN_CLOSEUP: return "CLOSEUP";
    case CBN_SELENDOK: return "SELENDOK";
    case CBN_SELENDCANCEL: return "SELENDCANCEL";
    default: return "CBN:" + std::to_string(code);
  }
}

// What the combo boxes tell the parent; focus notifications are left out.
LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      // Focus notifications depend on focus moves that differ from test to test; dropping them
      // keeps the compared sequences fixed.
      if (HIWORD(wp) != CBN_SETFOCUS && HIWORD(wp) != CBN_KILLFOCUS) g_events.push_back(cbn_name(HIWORD(wp)));
      return 0;
    case WM_LBUTTONDOWN: g_events.push_back("parent click"); return 0;
    case WM_CTLCOLOREDIT: {
      char cls[32] = {};
      // lParam is the child window asking for colours; the message then goes on to the default
      // handling, so painting is unchanged.
      GetClassNameA(reinterpret_cast<HWND>(lp), cls, sizeof cls);
      g_colours.push_back(cls);
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

const char* kParentClass = "ComboTestParent";

class ComboBoxTest : public test_support::ControlParentTest {
 protected:
  // Each test gets a fresh parent window whose procedure is parent_proc.
  void SetUp() override {
    g_events.clear();
    make_parent(kParentClass, parent_proc);
  }

  // The height passed at creation becomes the dropped list's height, not the field's. Pumping and
  // then clearing discards whatever creating the box and adding items sent. Two boxes in one test
  // need different ids.
  HWND combo(DWORD style, int id = 200, int height = 120) {
    HWND c = CreateWindowExA(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | style, 20, 20, 120,
                             height, parent_, reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    for (const char* item : {"VGA", "QVGA", "D1", "关闭"}) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    platform::pump_messages();
    g_events.clear();
    return c;
  }


  // For a drop-down list this is the chosen item's text; for CBS_DROPDOWN it is the edit child's
  // text.
  static std::string cur_text(HWND c) {
    char buf[64] = {};
    GetWindowTextA(c, buf, sizeof buf);
    return buf;
  }




};

TEST_F(ComboBoxTest, DropDownListKeepsItsFieldHeightAndStartsWithNothingChosen) {
  HWND c = combo(CBS_DROPDOWNLIST);
  RECT r;
  GetWindowRect(c, &r);
  // The window rect covers the field only, while the dropped rect keeps the 120 px given at
  // creation.
  EXPECT_LT(r.bottom - r.top, 40) << "the field, not the dropped height";
  RECT dropped;
  SendMessageA(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 120);
  EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(cur_text(c), "");
  EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 3, 0), 3);
  EXPECT_EQ(cur_text(c), "关闭");
  // An index past the end returns CB_ERR and also clears the earlier choice.
  EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), -1) << "an invalid index chooses nothing";
  EXPECT_TRUE(g_events.empty()) << "no notifications for the program's own changes";

  // Moving it with a new height changes the dropped height only.
  MoveWindow(c, 20, 20, 150, 200, TRUE);
  // A MoveWindow height goes to the dropped list, as a creation height does, while the new width
  // applies to the field.
  GetWindowRect(c, &r);
  EXPECT_LT(r.bottom - r.top, 40);
  EXPECT_EQ(r.right - r.left, 150);
  SendMessageA(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 200);
}

// Records the mouse buttons on their way to the combo box, as a skinned
// subclass tracking its pressed look would see them.
WNDPROC g_combo_super = nullptr;
// Passes every message on to the procedure that was in place before, so the box behaves exactly as
// without the spy.
LRESULT CALLBACK combo_spy(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) g_events.push_back(msg == WM_LBUTTONDOWN ? "down" : "up");
  return CallWindowProcA(g_combo_super, hwnd, msg, wp, lp);
}

TEST_F(ComboBoxTest, ChosenByMouseInTheDroppedList) {
  HWND c = combo(CBS_DROPDOWNLIST);
  // SetWindowLongPtrA returns the previous procedure, which combo_spy calls on.
  g_combo_super = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(c, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(combo_spy)));
  click(c, 30, 8);
  // The release still goes to the box, even though the list takes the capture once it shows.
  EXPECT_EQ(g_events, (std::vector<std::string>{"down", "DROPDOWN", "up"})) << "the press ends where it began";
  // Keeps only DROPDOWN, so the later comparison starts from the drop and leaves out the spy's
  // down and up.
  g_events = {"DROPDOWN"};
  EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  HWND list = test_support::shown_drop_down();
  ASSERT_NE(list, nullptr);
  // The list holds the mouse capture so that a click anywhere reaches it first, yet the focus
  // stays on the box.
  EXPECT_EQ(GetCapture(), list);
  EXPECT_EQ(GetFocus(), c) << "the list never takes the focus";
  RECT field, popup;
  GetWindowRect(c, &field);
  GetWindowRect(list, &popup);
  EXPECT_EQ(popup.top, field.bottom);
  EXPECT_EQ(popup.left, field.left);

  RECT item;
  SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  click(list, item.left + 5, item.top + 2);
  // Choosing with the mouse sends SELENDOK and CLOSEUP before SELCHANGE.
  EXPECT_EQ(g_events, (std::vector<std::string>{"DROPDOWN", "SELENDOK", "CLOSEUP", "SELCHANGE"}));
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(cur_text(c), "D1");
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(test_support::shown_drop_down(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ComboBoxTest, AClickOutsideClosesTheListAndGoesNoFurther) {
  HWND c = combo(CBS_DROPDOWNLIST);
  SendMessageA(c, CB_SETCURSEL, 1, 0);
  click(c, 30, 8);
  ASSERT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  // Hovering highlights without choosing.
  HWND list = test_support::shown_drop_down();
  RECT item;
  SendMessageA(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item));
  POINT over{item.left + 5, item.top + 2};
  ClientToScreen(list, &over);
  platform::inject_mouse_move(over.x, over.y);
  platform::pump_messages();
  // Hovering moves only the list's highlight; the box's choice stays 1 until a click.
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);

  click(parent_, 350, 250);
  // There is no "parent click": the click outside only closes the list and is not passed on.
  EXPECT_EQ(g_events, (std::vector<std::string>{"DROPDOWN", "SELENDCANCEL", "CLOSEUP"}));
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
  // A click on the field while the list shows closes it too.
  g_events.clear();
  click(c, 30, 8);
  // The first click drops the list; the second, on the field, closes it without choosing.
  click(c, 30, 8);
  EXPECT_EQ(g_events, (std::vector<std::string>{"DROPDOWN", "SELENDCANCEL", "CLOSEUP"}));
}

// A click on any row the open list shows chooses that row, the last one
// included when only part of it shows: the list never scrolls under the
// pointer between the hover, the press and the release. Without
// CBS_NOINTEGRALHEIGHT the list shows whole rows only.
TEST_F(ComboBoxTest, EachShownRowOfTheListIsChosenByAClickOnIt) {
  struct Case {
    DWORD style;
    bool whole_rows;
  };
  for (Case k : {Case{0, true}, Case{CBS_NOINTEGRALHEIGHT, false}}) {
    SCOPED_TRACE(k.whole_rows ? "integral height" : "CBS_NOINTEGRALHEIGHT");
    HWND c = CreateWindowExA(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | k.style, 20,
                             20, 120, 130, parent_, reinterpret_cast<HMENU>(uintptr_t(300)), nullptr, nullptr);
    // Thirty rates make the list taller than 130 px, so it must scroll.
    for (int rate = 1; rate <= 30; ++rate)
      SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(rate).c_str()));
    SendMessageA(c, CB_SETCURSEL, 0, 0);
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = test_support::shown_drop_down();
    ASSERT_NE(list, nullptr);
    RECT client;
    GetClientRect(list, &client);
    int row_height = int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(row_height, 0);
    EXPECT_EQ(client.bottom % row_height == 0, k.whole_rows) << client.bottom << " px of " << row_height << " px rows";
    // Rounding up counts a partly shown last row too: for instance a 100 px client with 16 px rows
    // gives (100 + 15) / 16 = 7 rows, the seventh showing 4 px.
    int rows = (client.bottom + row_height - 1) / row_height;
    SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0);
    for (int row = 0; row < rows; ++row) {
      // Resetting the choice to 0 before each drop opens the list at the same scroll position
      // every time.
      SendMessageA(c, CB_SETCURSEL, 0, 0);
      SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
      RECT item;
      SendMessageA(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
      // Aims 2 px above the row's bottom, clamped to the client bottom, so a partly shown last row
      // is hit on its visible part.
      int y = std::min(item.bottom, client.bottom) - 2;
      // Hovering before the click matters because a list that scrolled under the pointer on hover
      // would then choose the wrong row.
      platform::inject_mouse_move(screen(list, 10, y).x, screen(list, 10, y).y);
      platform::pump_messages();
      click(list, 10, y);
      EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), row) << "row " << row << " of " << rows;
      EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    }
    DestroyWindow(c);
  }
}

// Over a drop-down list's field the pointer is the arrow, also when it
// comes from a text field that showed the I-beam; a drop-down combo box's
// edit child shows the I-beam.
TEST_F(ComboBoxTest, TheFieldOfADropDownListShowsTheArrow) {
  HWND list_only = combo(CBS_DROPDOWNLIST);
  HWND typed = combo(CBS_DROPDOWN, 201);
  MoveWindow(typed, 20, 80, 120, 120, TRUE);
  // A plain edit outside any combo box supplies the I-beam the pointer comes from.
  HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 200, 20, 100, 20, parent_, nullptr, nullptr,
                              nullptr);
  auto over = [](HWND hwnd, int x, int y) {
    POINT p = screen(hwnd, x, y);
    platform::inject_mouse_move(p.x, p.y);
    platform::pump_messages();
    return GetCursor();
  };
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW), ibeam = LoadCursorA(nullptr, IDC_IBEAM);
  EXPECT_EQ(over(edit, 10, 10), ibeam);
  EXPECT_EQ(over(list_only, 30, 8), arrow) << "the field of a drop-down list";
  EXPECT_EQ(over(edit, 10, 10), ibeam);
  // The edit child of a CBS_DROPDOWN box has id 1001.
  EXPECT_EQ(over(GetDlgItem(typed, 1001), 10, 5), ibeam) << "the edit child of a drop-down combo box";
  RECT field;
  GetClientRect(list_only, &field);
  // A point near the right edge is over the button part of the field.
  EXPECT_EQ(over(list_only, field.right - 5, 8), arrow) << "its button";
}

TEST_F(ComboBoxTest, ChosenByKeysAndWheelWithNotifications) {
  HWND c = combo(CBS_DROPDOWNLIST);
  SetFocus(c);
  // With nothing chosen, the first Down picks item 0; Down and End then reach 3, giving three
  // SELCHANGE in all.
  key(VK_DOWN);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 0);
  key(VK_DOWN);
  key(VK_END);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(count_of("SELCHANGE"), 3);
  key(VK_DOWN);
  EXPECT_EQ(count_of("SELCHANGE"), 3) << "nothing past the last item";
  platform::inject_text("q");
  platform::pump_messages();
  EXPECT_EQ(cur_text(c), "QVGA") << "a typed letter picks the item starting with it";

  g_events.clear();
  key(VK_F4);
  EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  // While the list is dropped, Up changes the choice at once with SELCHANGE; Return then closes it
  // with SELENDOK.
  key(VK_UP);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 0);
  key(VK_RETURN);
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(g_events, (std::vector<std::string>{"DROPDOWN", "SELCHANGE", "SELENDOK", "CLOSEUP"}));

  g_events.clear();
  // Alt is held down across the Down key and released after it, so the box sees Alt+Down.
  platform::inject_key(VK_MENU, true);
  platform::pump_messages();
  key(VK_DOWN);
  platform::inject_key(VK_MENU, false);
  platform::pump_messages();
  EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0)) << "Alt+Down drops the list";
  key(VK_ESCAPE);
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(g_events, (std::vector<std::string>{"DROPDOWN", "SELENDCANCEL", "CLOSEUP"}));

  g_events.clear();
  // One wheel notch toward the user (-120) moves the choice one item down, from 0 to 1.
  SendMessageA(c, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SHORT(-120))), 0);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"SELCHANGE"}));
}

TEST_F(ComboBoxTest, DestroyedWhileDroppedTakesItsListAndTheMouseWithIt) {
  HWND c = combo(CBS_DROPDOWNLIST);
  SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = test_support::shown_drop_down();
  ASSERT_NE(list, nullptr);
  DestroyWindow(c);
  platform::pump_messages();
  // The list is destroyed along with its box, and the capture goes with it.
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(GetCapture(), nullptr);
  click(parent_, 350, 250);
  EXPECT_EQ(count_of("parent click"), 1) << "clicks reach the windows again";

  // The dialog going with a list open takes both.
  HWND other = combo(CBS_DROPDOWNLIST, 201);
  SendMessageA(other, CB_SHOWDROPDOWN, TRUE, 0);
  list = test_support::shown_drop_down();
  // Destroying the parent destroys the child box and its open list as well.
  DestroyWindow(parent_);
  platform::pump_messages();
  EXPECT_FALSE(IsWindow(other));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ComboBoxTest, ItemDataAndDeletingKeepTheChoiceRight) {
  HWND c = combo(CBS_DROPDOWNLIST);
  for (int i = 0; i < 4; ++i) SendMessageA(c, CB_SETITEMDATA, WPARAM(i), LPARAM(100 + i));
  EXPECT_EQ(SendMessageA(c, CB_GETITEMDATA, 2, 0), 102);
  SendMessageA(c, CB_SETCURSEL, 2, 0);
  // Deleting an item above the chosen one shifts the choice up by one and carries the item's data
  // with it.
  SendMessageA(c, CB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1) << "the same item, one place up";
  EXPECT_EQ(SendMessageA(c, CB_GETITEMDATA, 1, 0), 102);
  // The exact search ignores case, and a start of -1 searches the whole list.
  EXPECT_EQ(SendMessageA(c, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("qvga")), 0);
  // Deleting the chosen item itself leaves nothing chosen.
  SendMessageA(c, CB_DELETESTRING, 1, 0);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), -1);
  SendMessageA(c, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first"));
  char buf[16];
  SendMessageA(c, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "first");
  SendMessageA(c, CB_SETCURSEL, 0, 0);
  // Resetting the content also clears the choice.
  SendMessageA(c, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), -1);
}

TEST_F(ComboBoxTest, DropDownComboHasAnEditChildWhoseTextAndColoursGoThroughIt) {
  HWND c = combo(CBS_DROPDOWN);
  HWND edit = GetDlgItem(c, 1001);
  ASSERT_NE(edit, nullptr);
  char cls[16] = {};
  GetClassNameA(edit, cls, sizeof cls);
  EXPECT_STREQ(cls, "Edit");
  SetFocus(c);
  // Focus given to the box passes on to its edit child.
  EXPECT_EQ(GetFocus(), edit);
  platform::inject_text("cif");
  platform::pump_messages();
  EXPECT_EQ(cur_text(c), "cif");
  // Each typed character gives one EDITCHANGE and one EDITUPDATE: 3 each for "cif".
  EXPECT_EQ(count_of("EDITCHANGE"), 3);
  EXPECT_EQ(count_of("EDITUPDATE"), 3);

  g_events.clear();
  key(VK_DOWN);
  EXPECT_EQ(cur_text(c), "VGA") << "the chosen item's text goes into the edit";
  EXPECT_EQ(g_events, (std::vector<std::string>{"SELCHANGE"}));
  DWORD a = 0, b = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  // The chosen text is selected whole in the edit, from 0 to its 3 characters.
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(DWORD(0), DWORD(3)));

  g_events.clear();
  SetWindowTextA(c, "by the program");
  EXPECT_EQ(cur_text(c), "by the program");
  EXPECT_EQ(count_of("EDITCHANGE"), 0) << "only the user's typing is an edit change";

  g_colours.clear();
  InvalidateRect(edit, nullptr, TRUE);
  // Rendering the parent repaints the invalidated edit, which asks for colours through the box.
  platform::render_window(parent_);
  EXPECT_EQ(g_colours, (std::vector<std::string>{"Edit"}))
      << "the edit child's colours reach the parent through the combo box";
}

TEST_F(ComboBoxTest, PaintsIntoADcGivenInWParamWithinItsClip) {
  HWND c = combo(CBS_DROPDOWNLIST);
  SendMessageA(c, CB_SETCURSEL, 0, 0);
  RECT rc;
  GetClientRect(c, &rc);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(mem, &rc, magenta);
  // Clips drawing to the left half of a bitmap already filled with magenta, so any pixel the box
  // draws outside the clip would show.
  IntersectClipRect(mem, 0, 0, rc.right / 2, rc.bottom);
  SendMessageA(c, WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
  // The clip is removed before reading, since GetPixel fails for a point outside the clip region.
  SelectClipRgn(mem, nullptr);
  EXPECT_NE(GetPixel(mem, 1, 1), RGB(255, 0, 255)) << "drawn inside the clip";
  EXPECT_EQ(GetPixel(mem, rc.right - 3, rc.bottom / 2), RGB(255, 0, 255)) << "nothing outside it";
  // The old bitmap is selected back before the new one is deleted, since a bitmap selected into a
  // DC is not deleted.
  SelectObject(mem, old);
  DeleteObject(magenta);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

// ---- The framework's class ----------------------------------------------------------------------

constexpr int kDialogId = 9311;
constexpr int kModeId = 1072;

// DDX_Control binds mode to the dialog's control, and DDX_CBIndex moves chosen in either
// direction. chosen starts at 2, so the first exchange after the items are added picks the third
// item.
class CModeDlg : public CDialog {
 public:
  CModeDlg() : CDialog(kDialogId, nullptr) {}
  CComboBox mode;
  int chosen = 2;
  CString text;
  std::vector<int> seen;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kModeId, mode);
    DDX_CBIndex(dx, kModeId, chosen);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // CDialog::OnInitDialog already exchanges data while the list is still empty, so the items are
    // added first and UpdateData(FALSE) runs again to select index 2.
    mode.ResetContent();
    for (const char* m : {"关闭", "开启", "按时段"}) mode.AddString(m);
    UpdateData(FALSE);
    return TRUE;
  }
  // Records the choice at each CBN_SELCHANGE, routed here by the message map below.
  afx_msg void OnModeChange() { seen.push_back(mode.GetCurSel()); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CModeDlg, CDialog)
  ON_CBN_SELCHANGE(kModeId, OnModeChange)
END_MESSAGE_MAP()

TEST_F(ComboBoxTest, CComboBoxInADialogExchangesItsIndexAndReportsChanges) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
  t.cx = 150;
  t.cy = 80;
  t.font_face = "Tahoma";
  t.font_points = 8;
  t.items = {{WC_COMBOBOX, "", kModeId, 7, 7, 80, 60, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0}};
  // Registers the template under kDialogId so that Create can find it.
  platform::register_dialog_template(kDialogId, t);
  CModeDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialogId, nullptr));
  EXPECT_EQ(dlg.mode.GetCurSel(), 2);
  // Choosing through data exchange sends no SELCHANGE.
  EXPECT_TRUE(dlg.seen.empty());
  CString s;
  dlg.mode.GetLBText(1, s);
  EXPECT_EQ(std::string(s), "开启");
  dlg.mode.SetFocus();
  key(VK_UP);
  // Up from 2 picks 1, with one notification.
  EXPECT_EQ(dlg.seen, (std::vector<int>{1}));
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.chosen, 1);
  dlg.mode.ShowDropDown(TRUE);
  EXPECT_TRUE(dlg.mode.GetDroppedState());
  dlg.mode.ShowDropDown(FALSE);
  EXPECT_FALSE(dlg.mode.GetDroppedState());
  dlg.mode.SetCurSel(-1);
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  // With nothing chosen, the exchange reads back -1.
  EXPECT_EQ(dlg.chosen, -1);
  dlg.DestroyWindow();
}

}  // namespace
