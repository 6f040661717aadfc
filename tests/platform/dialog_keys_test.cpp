// The dialog manager's keys on a plain dialog: Tab and Shift+Tab over the
// enabled, visible WS_TABSTOP controls, arrows within a WS_GROUP group,
// DM_SETDEFID / DM_GETDEFID and Enter, Esc as IDCANCEL.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/commctrl.h"
#include "platform/gui/dialog.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"

namespace {

constexpr int kCheck = 1001, kDisabled = 1002, kHidden = 1003, kNoStop = 1004, kRadio1 = 1005, kRadio2 = 1006,
              kRadio3 = 1007, kApply = 1008, kTabs = 1009, kDrawn = 1010;

std::vector<int> g_commands;

INT_PTR CALLBACK dialog_proc(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    g_commands.push_back(LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

class DialogKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 200;
    t.cy = 150;
    t.font_face = "Tahoma";
    t.items = {
        {WC_BUTTONA, "check", kCheck, 5, 5, 60, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
        {WC_BUTTONA, "disabled", kDisabled, 5, 20, 60, 14, WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {WC_BUTTONA, "hidden", kHidden, 5, 40, 60, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
        {WC_BUTTONA, "no stop", kNoStop, 5, 60, 60, 14, WS_VISIBLE | BS_PUSHBUTTON, 0},
        {WC_BUTTONA, "r1", kRadio1, 80, 5, 40, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0},
        {WC_BUTTONA, "r2", kRadio2, 80, 20, 40, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
        {WC_BUTTONA, "r3", kRadio3, 80, 35, 40, 10, WS_VISIBLE | WS_DISABLED | BS_AUTORADIOBUTTON, 0},
        {WC_TABCONTROLA, "", kTabs, 80, 50, 100, 40, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0},
        {WC_BUTTONA, "OK", IDOK, 5, 130, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0},
        {WC_BUTTONA, "apply", kApply, 60, 130, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {WC_BUTTONA, "drawn", kDrawn, 115, 130, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0},
    };
    dlg_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, dialog_proc, 0);
    ASSERT_TRUE(dlg_);
    for (const char* text : {"a", "b"}) {
      TCITEMA item{TCIF_TEXT, 0, 0, const_cast<char*>(text), 0, -1, 0};
      SendDlgItemMessageA(dlg_, kTabs, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
    }
    g_commands.clear();
    pump();
  }
  void TearDown() override {
    DestroyWindow(dlg_);
    platform::pump_messages();
  }
  // A modeless dialog's loop: the dialog manager sees its messages first.
  void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (IsDialogMessageA(dlg_, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  void key(UINT vk, UINT modifier = 0) {
    if (modifier) platform::inject_key(modifier, true);
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
    pump();
    if (modifier) platform::inject_key(modifier, false);
    pump();
  }
  int focus() const { return GetDlgCtrlID(GetFocus()); }
  DWORD button_type(int id) const { return DWORD(GetWindowLongA(GetDlgItem(dlg_, id), GWL_STYLE)) & BS_TYPEMASK; }
  HWND dlg_ = nullptr;
};

TEST_F(DialogKeysTest, TabVisitsEnabledVisibleTabStopsInOrder) {
  EXPECT_EQ(focus(), kCheck) << "TRUE from WM_INITDIALOG focuses the first tab stop";
  for (int id : {kRadio1, kTabs, IDOK, kApply, kDrawn, kCheck}) {
    key(VK_TAB);
    EXPECT_EQ(focus(), id);
  }
  for (int id : {kDrawn, kApply, IDOK, kTabs}) {
    key(VK_TAB, VK_SHIFT);
    EXPECT_EQ(focus(), id);
  }
  // From a control that is no tab stop, Tab goes on from where it stands.
  SetFocus(GetDlgItem(dlg_, kNoStop));
  key(VK_TAB);
  EXPECT_EQ(focus(), kRadio1);
  EXPECT_EQ(GetNextDlgTabItem(dlg_, nullptr, FALSE), GetDlgItem(dlg_, kCheck));
  EXPECT_EQ(GetNextDlgTabItem(dlg_, nullptr, TRUE), GetDlgItem(dlg_, kDrawn));
}

TEST_F(DialogKeysTest, ArrowsMoveWithinTheGroupUnlessTheControlWantsThem) {
  SetFocus(GetDlgItem(dlg_, kRadio1));
  key(VK_DOWN);
  EXPECT_EQ(focus(), kRadio2);
  EXPECT_EQ(IsDlgButtonChecked(dlg_, kRadio2), UINT(BST_CHECKED)) << "an automatic radio button is checked";
  EXPECT_EQ(g_commands, std::vector<int>{kRadio2}) << "as if clicked";
  key(VK_DOWN);
  EXPECT_EQ(focus(), kRadio1) << "the disabled one is skipped and the group wraps";
  EXPECT_EQ(IsDlgButtonChecked(dlg_, kRadio2), UINT(BST_UNCHECKED));
  key(VK_UP);
  EXPECT_EQ(focus(), kRadio2);
  // The tab control keeps its arrows.
  SetFocus(GetDlgItem(dlg_, kTabs));
  key(VK_RIGHT);
  EXPECT_EQ(focus(), kTabs);
  EXPECT_EQ(SendDlgItemMessageA(dlg_, kTabs, TCM_GETCURSEL, 0, 0), 1);
  // Push buttons of one group: the focus moves, nothing is pressed.
  g_commands.clear();
  SetFocus(GetDlgItem(dlg_, IDOK));
  key(VK_RIGHT);
  EXPECT_EQ(focus(), kApply);
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(DialogKeysTest, EnterPressesTheDefaultButtonAndEscCancels) {
  EXPECT_EQ(SendMessageA(dlg_, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  key(VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>{IDOK});

  SendMessageA(dlg_, DM_SETDEFID, kApply, 0);
  EXPECT_EQ(SendMessageA(dlg_, DM_GETDEFID, 0, 0), MAKELRESULT(kApply, DC_HASDEFID));
  EXPECT_EQ(button_type(kApply), DWORD(BS_DEFPUSHBUTTON));
  EXPECT_EQ(button_type(IDOK), DWORD(BS_PUSHBUTTON));
  g_commands.clear();
  key(VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>{kApply});

  // A focused push button is pressed instead, and looks the default meanwhile.
  SetFocus(GetDlgItem(dlg_, kTabs));
  key(VK_TAB);
  EXPECT_EQ(focus(), IDOK);
  EXPECT_EQ(button_type(IDOK), DWORD(BS_DEFPUSHBUTTON));
  EXPECT_EQ(button_type(kApply), DWORD(BS_PUSHBUTTON));
  g_commands.clear();
  key(VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>{IDOK});
  key(VK_TAB, VK_SHIFT);
  EXPECT_EQ(button_type(kApply), DWORD(BS_DEFPUSHBUTTON)) << "away from the buttons the default comes back";

  // An owner-drawn button keeps its type when focused, and Enter presses it.
  SetFocus(GetDlgItem(dlg_, kApply));
  key(VK_TAB);
  EXPECT_EQ(focus(), kDrawn);
  EXPECT_EQ(button_type(kDrawn), DWORD(BS_OWNERDRAW));
  g_commands.clear();
  key(VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>{kDrawn});

  // A disabled default button is not pressed.
  SendMessageA(dlg_, DM_SETDEFID, kDisabled, 0);
  SetFocus(GetDlgItem(dlg_, kCheck));
  g_commands.clear();
  key(VK_RETURN);
  EXPECT_TRUE(g_commands.empty());

  key(VK_ESCAPE);
  EXPECT_EQ(g_commands, std::vector<int>{IDCANCEL}) << "Esc is IDCANCEL even without such a button";
}

}  // namespace
