// The dialog manager's keys on a plain dialog: Tab and Shift+Tab over the
// enabled, visible WS_TABSTOP controls, arrows within a WS_GROUP group,
// DM_SETDEFID / DM_GETDEFID and Enter, Esc as IDCANCEL, and mnemonics (the
// '&' letters of captions, typed with or without Alt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/commctrl.h"
#include "platform/gui/dialog.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/mnemonic.h"
#include "platform/gui/presenter.h"
#include "platform/gui/static_control.h"

namespace {

// Each ID names one control in the DialogKeysTest template. They differ from IDOK and IDCANCEL, so
// a recorded command shows exactly which control was pressed.
constexpr int kCheck = 1001, kDisabled = 1002, kHidden = 1003, kNoStop = 1004, kRadio1 = 1005, kRadio2 = 1006,
              kRadio3 = 1007, kApply = 1008, kTabs = 1009, kDrawn = 1010;

// Every BN_CLICKED the dialog sends is stored here as its control ID, in order of arrival. The
// list is shared by all tests, so SetUp and the tests clear it before each check.
std::vector<int> g_commands;

// Returning TRUE from WM_INITDIALOG lets the dialog manager focus the first tab stop, which the
// first Tab test checks. Returning FALSE for anything else leaves default dialog handling in
// place.
INT_PTR CALLBACK dialog_proc(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  // BN_CLICKED is notification code 0. The WM_COMMAND that Esc sends for IDCANCEL also has 0 in
  // its high word, so it is recorded like a click.
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    g_commands.push_back(LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

// A modeless dialog made by the test, its loop and typed keys.
class ModelessDialogTest : public ::testing::Test {
 protected:
  // Pumping after DestroyWindow delivers the destruction messages before the next test creates its
  // dialog.
  void TearDown() override {
    DestroyWindow(dlg_);
    platform::pump_messages();
  }
  // A modeless dialog's loop: the dialog manager sees its messages first.
  void pump() {
    // Only messages already queued are handled; the loop returns as soon as the queue is empty.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // IsDialogMessageA is where Tab, the arrows, Enter, Esc and mnemonics are turned into focus
      // moves and commands. A message it consumes must not be translated or dispatched again, or
      // the key would also reach the focused control.
      if (IsDialogMessageA(dlg_, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // The modifier stays down while the key's own messages are pumped, so the dialog manager sees,
  // for example, Shift during Tab. Releasing it and pumping again makes the next key start with no
  // modifier held.
  void key(UINT vk, UINT modifier = 0) {
    if (modifier) platform::inject_key(modifier, true);
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
    pump();
    if (modifier) platform::inject_key(modifier, false);
    pump();
  }
  // Returns the control ID of the focused window, so tests compare plain IDs rather than handles.
  int focus() const { return GetDlgCtrlID(GetFocus()); }
  HWND dlg_ = nullptr;
};

class DialogKeysTest : public ModelessDialogTest {
 protected:
  void SetUp() override {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 200;
    t.cy = 150;
    t.font_face = "Tahoma";
    // Tab order and groups follow this list order. kDisabled, kHidden and kNoStop each lack one of
    // enabled, visible or WS_TABSTOP. kTabs carries WS_GROUP, which ends the r1–r3 group, and IDOK
    // starts the group holding kApply and kDrawn.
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
    // No instance, owner or init parameter is passed; the dialog is modeless, so pump() acts as
    // its loop.
    dlg_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, dialog_proc, 0);
    ASSERT_TRUE(dlg_);
    // Two items, "a" and "b", are inserted so that VK_RIGHT on the tab control has a second tab to
    // select.
    for (const char* text : {"a", "b"}) {
      TCITEMA item{TCIF_TEXT, 0, 0, const_cast<char*>(text), 0, -1, 0};
      SendDlgItemMessageA(dlg_, kTabs, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
    }
    // Commands produced while the dialog was being created are dropped, so each test sees only
    // what its own keys cause.
    g_commands.clear();
    pump();
  }
  // BS_TYPEMASK keeps only the button type bits. The dialog manager swaps these between
  // BS_PUSHBUTTON and BS_DEFPUSHBUTTON when the default moves.
  DWORD button_type(int id) const { return DWORD(GetWindowLongA(GetDlgItem(dlg_, id), GWL_STYLE)) & BS_TYPEMASK; }
};

TEST_F(DialogKeysTest, TabVisitsEnabledVisibleTabStopsInOrder) {
  EXPECT_EQ(focus(), kCheck) << "TRUE from WM_INITDIALOG focuses the first tab stop";
  // kDisabled, kHidden and kNoStop are skipped, as are r2 and r3, which have no WS_TABSTOP. After
  // kDrawn, Tab wraps back to kCheck.
  for (int id : {kRadio1, kTabs, IDOK, kApply, kDrawn, kCheck}) {
    key(VK_TAB);
    EXPECT_EQ(focus(), id);
  }
  // Shift+Tab from kCheck wraps backwards to the last tab stop, kDrawn, then walks the same order
  // in reverse.
  for (int id : {kDrawn, kApply, IDOK, kTabs}) {
    key(VK_TAB, VK_SHIFT);
    EXPECT_EQ(focus(), id);
  }
  // From a control that is no tab stop, Tab goes on from where it stands.
  SetFocus(GetDlgItem(dlg_, kNoStop));
  // kNoStop stands after kHidden and before r1 in the list, so the next tab stop after it is
  // kRadio1.
  key(VK_TAB);
  EXPECT_EQ(focus(), kRadio1);
  // With a null start control, GetNextDlgTabItem returns the first tab stop going forward and the
  // last one going backward.
  EXPECT_EQ(GetNextDlgTabItem(dlg_, nullptr, FALSE), GetDlgItem(dlg_, kCheck));
  EXPECT_EQ(GetNextDlgTabItem(dlg_, nullptr, TRUE), GetDlgItem(dlg_, kDrawn));
}

TEST_F(DialogKeysTest, ArrowsMoveWithinTheGroupUnlessTheControlWantsThem) {
  SetFocus(GetDlgItem(dlg_, kRadio1));
  // Down moves within the r1 group. An automatic radio button that receives the focus this way is
  // checked and sends BN_CLICKED.
  key(VK_DOWN);
  EXPECT_EQ(focus(), kRadio2);
  EXPECT_EQ(IsDlgButtonChecked(dlg_, kRadio2), UINT(BST_CHECKED)) << "an automatic radio button is checked";
  EXPECT_EQ(g_commands, std::vector<int>{kRadio2}) << "as if clicked";
  // r3 is disabled and kTabs starts a new group, so Down from r2 wraps to r1; checking r1 clears
  // r2.
  key(VK_DOWN);
  EXPECT_EQ(focus(), kRadio1) << "the disabled one is skipped and the group wraps";
  EXPECT_EQ(IsDlgButtonChecked(dlg_, kRadio2), UINT(BST_UNCHECKED));
  key(VK_UP);
  EXPECT_EQ(focus(), kRadio2);
  // The tab control keeps its arrows.
  SetFocus(GetDlgItem(dlg_, kTabs));
  // The tab control takes the arrow itself: the focus stays on it and its selection moves from tab
  // 0 to tab 1.
  key(VK_RIGHT);
  EXPECT_EQ(focus(), kTabs);
  EXPECT_EQ(SendDlgItemMessageA(dlg_, kTabs, TCM_GETCURSEL, 0, 0), 1);
  // Push buttons of one group: the focus moves, nothing is pressed.
  g_commands.clear();
  SetFocus(GetDlgItem(dlg_, IDOK));
  // IDOK, kApply and kDrawn form one group. Right only moves the focus and sends no BN_CLICKED.
  key(VK_RIGHT);
  EXPECT_EQ(focus(), kApply);
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(DialogKeysTest, EnterPressesTheDefaultButtonAndEscCancels) {
  // MAKELRESULT puts the ID in the low word and DC_HASDEFID in the high word. IDOK is the default
  // because its template style is BS_DEFPUSHBUTTON.
  EXPECT_EQ(SendMessageA(dlg_, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  // The focus is on the check box, which is not a push button, so Enter presses the default
  // button.
  key(VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>{IDOK});

  // Moving the default also swaps the button styles, as the next two checks show.
  SendMessageA(dlg_, DM_SETDEFID, kApply, 0);
  EXPECT_EQ(SendMessageA(dlg_, DM_GETDEFID, 0, 0), MAKELRESULT(kApply, DC_HASDEFID));
  EXPECT_EQ(button_type(kApply), DWORD(BS_DEFPUSHBUTTON));
  EXPECT_EQ(button_type(IDOK), DWORD(BS_PUSHBUTTON));
  g_commands.clear();
  key(VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>{kApply});

  // A focused push button is pressed instead, and looks the default meanwhile.
  SetFocus(GetDlgItem(dlg_, kTabs));
  // Tab from kTabs reaches IDOK. A focused push button takes the default look for as long as it
  // has the focus, and kApply loses it.
  key(VK_TAB);
  EXPECT_EQ(focus(), IDOK);
  EXPECT_EQ(button_type(IDOK), DWORD(BS_DEFPUSHBUTTON));
  EXPECT_EQ(button_type(kApply), DWORD(BS_PUSHBUTTON));
  g_commands.clear();
  key(VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>{IDOK});
  // Shift+Tab returns to kTabs, which is not a push button, so the default style goes back to
  // kApply.
  key(VK_TAB, VK_SHIFT);
  EXPECT_EQ(button_type(kApply), DWORD(BS_DEFPUSHBUTTON)) << "away from the buttons the default comes back";

  // An owner-drawn button keeps its type when focused, and Enter presses it.
  SetFocus(GetDlgItem(dlg_, kApply));
  // Changing kDrawn's type to BS_DEFPUSHBUTTON would remove BS_OWNERDRAW, so its type must stay
  // unchanged while Enter still presses it.
  key(VK_TAB);
  EXPECT_EQ(focus(), kDrawn);
  EXPECT_EQ(button_type(kDrawn), DWORD(BS_OWNERDRAW));
  g_commands.clear();
  key(VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>{kDrawn});

  // A disabled default button is not pressed.
  SendMessageA(dlg_, DM_SETDEFID, kDisabled, 0);
  // The focus is put on the check box so that Enter goes to the default button rather than to a
  // focused push button.
  SetFocus(GetDlgItem(dlg_, kCheck));
  g_commands.clear();
  key(VK_RETURN);
  EXPECT_TRUE(g_commands.empty());

  // Esc is sent as IDCANCEL even though no control in the template has that ID.
  key(VK_ESCAPE);
  EXPECT_EQ(g_commands, std::vector<int>{IDCANCEL}) << "Esc is IDCANCEL even without such a button";
}

// ---- Mnemonics ---------------------------------------------------------------------------------

TEST(Mnemonic, IsTheCharacterAfterASingleAmpersand) {
  struct Case {
    const char* caption;
    int mnemonic;
  };
  // "&&" is a literal ampersand: "R&&D" has no mnemonic, and "&&&X" gives 'x' from its third '&'.
  // A '&' at the end of the caption, or before a double-byte character, gives 0. Letters come back
  // in lower case.
  const Case cases[] = {
      {"是(&Y)", 'y'},         {"&Save", 's'},     {"Save &As", 'a'},  {"R&&D", 0},
      {"R&&D &Go", 'g'},       {"&&&X", 'x'},      {"trailing &", 0},  {"none", 0},
      {"&中文", 0},            {"中文(&9)", '9'},  {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::gui::mnemonic_of(c.caption), c.mnemonic) << c.caption;
  // is_mnemonic ignores case, so 'Y' and 'y' both match. Control code 25 (Ctrl+Y) does not match.
  EXPECT_TRUE(platform::gui::is_mnemonic("是(&Y)", 'Y'));
  EXPECT_TRUE(platform::gui::is_mnemonic("是(&Y)", 'y'));
  EXPECT_FALSE(platform::gui::is_mnemonic("是(&Y)", 'Y' - '@')) << "Ctrl+Y is no mnemonic";
  EXPECT_FALSE(platform::gui::is_mnemonic("none", 0));
}

// The IDs of the mnemonic dialog. They lie above the first group's IDs, so a recorded command
// never mixes the two sets.
constexpr int kLabel = 2001, kName = 2002, kSave = 2003, kLiteral = 2004, kAuto = 2005, kRed = 2006, kRot = 2007,
              kOff = 2008, kBare = 2009, kGroup = 2010, kInGroup = 2011;

class DialogMnemonicsTest : public ModelessDialogTest {
 protected:
  void SetUp() override {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 220;
    t.cy = 160;
    t.font_face = "Tahoma";
    // The label and the group box cannot take the focus; their mnemonics go to the control listed
    // after them. kRed and kRot share 'R'. kLiteral's "&&" and kBare's SS_NOPREFIX give no
    // mnemonic, and kOff is disabled.
    t.items = {
        {WC_STATICA, "名称(&M):", kLabel, 5, 5, 40, 10, WS_VISIBLE | SS_LEFT, 0},
        {WC_EDITA, "", kName, 50, 5, 100, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
        {WC_BUTTONA, "保存(&S)", kSave, 5, 25, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {WC_BUTTONA, "&&Co", kLiteral, 60, 25, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {WC_BUTTONA, "自动(&A)", kAuto, 5, 45, 60, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
        {WC_BUTTONA, "&Red", kRed, 5, 60, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0},
        {WC_BUTTONA, "&Rot", kRot, 60, 60, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {WC_BUTTONA, "&Off", kOff, 115, 60, 50, 14, WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {WC_STATICA, "&Bare", kBare, 5, 80, 40, 10, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0},
        {WC_BUTTONA, "分组(&G)", kGroup, 5, 95, 150, 40, WS_VISIBLE | BS_GROUPBOX, 0},
        {WC_BUTTONA, "inside", kInGroup, 10, 110, 50, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 0},
        {WC_BUTTONA, "OK", IDOK, 5, 140, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    };
    dlg_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, dialog_proc, 0);
    ASSERT_TRUE(dlg_);
    g_commands.clear();
    pump();
  }
  // The focus messages are pumped before the commands are cleared, so only what the next key
  // causes is recorded.
  void focus_on(int id) {
    SetFocus(GetDlgItem(dlg_, id));
    pump();
    g_commands.clear();
  }
  std::string name() const {
    char text[64] = {};
    // The buffer holds 63 bytes and a terminator, more than the short text these tests type.
    GetDlgItemTextA(dlg_, kName, text, sizeof text);
    return text;
  }
};

TEST_F(DialogMnemonicsTest, ALetterPressesItsButtonWhereTheFocusTakesNoText) {
  struct Case {
    const char* what;
    UINT vk;
    UINT modifier;
    std::vector<int> commands;
    int focus_after;
  };
  // Every case starts on IDOK, a push button that takes no text, so a letter with no modifier,
  // with Alt or with Shift acts as a mnemonic and moves the focus to the button it presses.
  // Ctrl+S, and letters with no usable mnemonic, leave the focus on IDOK.
  const Case cases[] = {
      {"plain letter", 'S', 0, {kSave}, kSave},
      {"with Alt", 'S', VK_MENU, {kSave}, kSave},
      {"with Shift", 'S', VK_SHIFT, {kSave}, kSave},
      {"Ctrl+letter is no mnemonic", 'S', VK_CONTROL, {}, IDOK},
      {"an owner-drawn button", 'R', 0, {kRed}, kRed},
      {"\"&&\" is no mnemonic", 'C', 0, {}, IDOK},
      {"a disabled button is not pressed", 'O', 0, {}, IDOK},
      {"a static without prefixes has none", 'B', 0, {}, IDOK},
      {"no such letter", 'Q', VK_MENU, {}, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    focus_on(IDOK);
    key(c.vk, c.modifier);
    EXPECT_EQ(g_commands, c.commands);
    EXPECT_EQ(focus(), c.focus_after);
  }
}

TEST_F(DialogMnemonicsTest, AnEditKeepsPlainLettersAndAltMakesThemMnemonics) {
  focus_on(kName);
  // Without Shift these keys type lower case, which is why the text reads "sr".
  key('S');
  key('R');
  EXPECT_EQ(name(), "sr") << "typed into the edit";
  EXPECT_TRUE(g_commands.empty());
  // Alt makes the letter a mnemonic even in an edit, and the edit receives no character.
  key('S', VK_MENU);
  EXPECT_EQ(g_commands, std::vector<int>{kSave});
  EXPECT_EQ(name(), "sr") << "Alt+S typed nothing";
}

TEST_F(DialogMnemonicsTest, ALetterUsedTwiceReachesTheNextOneEachTime) {
  focus_on(IDOK);
  // Starting on IDOK, each 'R' goes to the next control after the focus with that mnemonic,
  // wrapping around: kRed, then kRot, then kRed again.
  key('R');
  key('R');
  key('R');
  EXPECT_EQ(g_commands, (std::vector<int>{kRed, kRot, kRed}));
}

TEST_F(DialogMnemonicsTest, ACheckBoxIsToggledAndALabelFocusesWhatFollowsIt) {
  focus_on(IDOK);
  // The check box is toggled and sends a click each time, both for a plain 'A' and for Alt+A, and
  // it takes the focus.
  key('A');
  EXPECT_EQ(IsDlgButtonChecked(dlg_, kAuto), UINT(BST_CHECKED));
  key('A', VK_MENU);
  EXPECT_EQ(IsDlgButtonChecked(dlg_, kAuto), UINT(BST_UNCHECKED));
  EXPECT_EQ(g_commands, (std::vector<int>{kAuto, kAuto}));
  EXPECT_EQ(focus(), kAuto);

  g_commands.clear();
  // The static label cannot take the focus, so its mnemonic focuses the edit after it and presses
  // nothing.
  key('M');
  EXPECT_EQ(focus(), kName) << "the label hands its mnemonic to the edit after it";
  // The focus is in the edit now, where a plain 'G' would be typed, so Alt is needed. The group
  // box passes the focus on to kInGroup.
  key('G', VK_MENU);
  EXPECT_EQ(focus(), kInGroup) << "so does a group box";
  EXPECT_TRUE(g_commands.empty());
}

}  // namespace
