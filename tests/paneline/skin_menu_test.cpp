// The owner-drawn menu's model: after each group of changes position i of
// the menu carries record i, every item but bitmap items is owner-drawn,
// and the counts agree.
#include "Paneline/skin_menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gui/resources.h"
#include "tests/paneline/menu_test_support.h"

namespace {

// Records and menu in step.
::testing::AssertionResult InStep(const CSkinMenu& menu) {
  // The counts are compared first, so GetRecord(i) is only asked for positions the records cover.
  int n = GetMenuItemCount(menu.m_hMenu);
  if (menu.GetRecordCount() != n)
    return ::testing::AssertionFailure() << menu.GetRecordCount() << " records for " << n << " items";
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    // Only the item data and the type are read: the data must be the very record pointer the menu
    // keeps for that position.
    info.fMask = MIIM_DATA | MIIM_FTYPE;
    if (!GetMenuItemInfoA(menu.m_hMenu, UINT(i), TRUE, &info)) return ::testing::AssertionFailure() << "item " << i;
    if (reinterpret_cast<CSkinMenuItemData*>(info.dwItemData) != menu.GetRecord(i))
      return ::testing::AssertionFailure() << "position " << i << " carries another record";
    // Bitmap items are the one kind allowed without MFT_OWNERDRAW.
    if (!(info.fType & MFT_BITMAP) && !(info.fType & MFT_OWNERDRAW))
      return ::testing::AssertionFailure() << "position " << i << " is not owner-drawn";
  }
  return ::testing::AssertionSuccess();
}

std::vector<uint8_t> bmp16(COLORREF c) { return menu_test::solid(16, 16, c); }

class SkinMenuTest : public ::testing::Test {
 protected:
  // Resources are registered once for the whole suite: 700 is a plain bitmap, and 701 is both a
  // toolbar and its bitmap strip.
  static void SetUpTestSuite() {
    platform::register_resource(RT_BITMAP, MAKEINTRESOURCE(700), bmp16(RGB(200, 0, 0)));
    // Toolbar 701: commands 101 and 103 with a separator between; a two-tile strip.
    std::vector<uint8_t> tb;
    // Each WORD goes in low byte first, so the seven values give 14 bytes.
    for (WORD w : {1, 16, 16, 3, 101, 0, 103}) {
      tb.push_back(uint8_t(w));
      tb.push_back(uint8_t(w >> 8));
    }
    platform::register_resource(RT_TOOLBAR, MAKEINTRESOURCE(701), tb);
    platform::register_resource(RT_BITMAP, MAKEINTRESOURCE(701), menu_test::solid(32, 16, RGB(0, 0, 200)));
  }
  // The draw mode is static and shared by all menus, so it is reset after each test.
  void TearDown() override { CSkinMenu::SetMenuDrawMode(2); }
};

TEST_F(SkinMenuTest, AppendingAndInsertingKeepTheRecordsInStep) {
  CSkinMenu menu;
  EXPECT_EQ(CSkinMenu::GetMenuDrawMode(), 8u) << "a new menu selects mode 8";
  ASSERT_TRUE(menu.CreatePopupMenu());
  EXPECT_TRUE(menu.AppendODMenu("&Open", MF_STRING, 101));
  // Besides becoming a separator, the record keeps MF_BYPOSITION from the request but loses
  // MF_STRING and MF_CHECKED.
  EXPECT_TRUE(menu.AppendODMenu("ignored", MF_STRING | MF_BYPOSITION | MF_CHECKED, 0));
  EXPECT_EQ(menu.GetRecord(1)->m_nFlags, UINT(MF_OWNERDRAW | MF_SEPARATOR | MF_BYPOSITION))
      << "command 0 is an owner-drawn separator whatever was asked";
  // The returned sub-menu is a CSkinMenu of its own, and its parent is this menu's handle.
  CSkinMenu* more = menu.AppendODPopupMenu("More");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->GetParent(), menu.m_hMenu);
  EXPECT_TRUE(more->AppendODMenu("inner", MF_STRING, 201));
  // The by-command search reaches into sub-menus. Command 201 is in more, so 202 lands there at
  // position 0, ahead of it.
  EXPECT_TRUE(menu.InsertODMenu(201, "before inner", MF_STRING, 202)) << "by command: into the sub-menu";
  EXPECT_EQ(GetMenuItemID(more->m_hMenu, 0), 202u);
  // A command found in neither the menu nor its sub-menus makes the insert fail.
  EXPECT_FALSE(menu.InsertODMenu(999, "nowhere", MF_STRING, 203));
  // UINT(-1) with MF_BYPOSITION puts the item after the last one.
  EXPECT_TRUE(menu.InsertODMenu(UINT(-1), "last", MF_STRING | MF_BYPOSITION, 104));
  EXPECT_TRUE(InStep(menu));
  EXPECT_TRUE(InStep(*more));

  // A failed append leaves no record behind.
  CSkinMenu dead;
  // dead never had CreatePopupMenu called, so the append has no menu to go into.
  EXPECT_FALSE(dead.AppendODMenu("x", MF_STRING, 1));
  EXPECT_EQ(dead.GetRecordCount(), 0);
}

TEST_F(SkinMenuTest, TitlesTextsDataAndRemovals) {
  CSkinMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // On an empty menu the call returns FALSE, yet it still leaves one record marked as the title.
  EXPECT_FALSE(menu.SetMenuTitle("Only", 0)) << "the title alone";
  EXPECT_EQ(menu.GetRecordCount(), 1);
  EXPECT_TRUE(menu.GetRecord(0)->IsTitle());
  menu.AppendODMenu("a", MF_STRING, 1);
  menu.AppendODMenu("&b", MF_STRING | MF_GRAYED | MF_CHECKED, 2);
  menu.AppendODMenu("c", MF_STRING, 3);
  // With items present the call succeeds, and it reuses the earlier title record rather than
  // adding a second one.
  EXPECT_TRUE(menu.SetMenuTitle("Title", 2 | 4));
  EXPECT_EQ(menu.GetRecordCount(), 4) << "the separator already there is the title";
  EXPECT_TRUE(GetMenuState(menu.m_hMenu, 1, MF_BYPOSITION) & MF_MENUBREAK) << "vertical title";
  // Removing the title drops its record (4 to 3), and position 0 then carries no break.
  EXPECT_TRUE(menu.RemoveMenuTitle());
  EXPECT_FALSE(GetMenuState(menu.m_hMenu, 0, MF_BYPOSITION) & MF_MENUBREAK);
  EXPECT_EQ(menu.GetRecordCount(), 3);
  EXPECT_TRUE(InStep(menu));

  // Renaming by command keeps the grayed and checked state the item was appended with.
  EXPECT_TRUE(menu.SetMenuText(2, "&renamed", MF_BYCOMMAND));
  UINT state = GetMenuState(menu.m_hMenu, 2, MF_BYCOMMAND);
  EXPECT_TRUE(state & MF_GRAYED);
  EXPECT_TRUE(state & MF_CHECKED);
  CString text;
  EXPECT_TRUE(menu.GetMenuText(2, text, MF_BYCOMMAND));
  EXPECT_STREQ(text, "&renamed");

  EXPECT_TRUE(menu.SetItemData(3, 77));
  EXPECT_EQ(menu.GetItemData(3), 77u);
  // AppendMenuA bypasses the object, so command 9 has no record and GetItemData reports 0xFFFFFFFF
  // for it.
  AppendMenuA(menu.m_hMenu, MF_STRING, 9, "plain");  // behind the menu's back: no record
  EXPECT_EQ(menu.GetItemData(9), 0xFFFFFFFFu);
  // The match ignores case. The high word 2 is MNC_EXECUTE, and the low word 1 is the position of
  // "&renamed" among a, &renamed, c and plain.
  EXPECT_EQ(CSkinMenu::FindKeyboardShortcut('R', 0, &menu), LRESULT(0x20000 | 1)) << "synchronised first";
  EXPECT_EQ(CSkinMenu::FindKeyboardShortcut('z', 0, &menu), 0);
  EXPECT_TRUE(InStep(menu));

  // BOTH removes the neighbours on either side, here a and c.
  EXPECT_EQ(menu.RemoveMenu("&renamed", CSkinMenu::BOTH), 1);
  EXPECT_EQ(GetMenuItemCount(menu.m_hMenu), 2);
  EXPECT_EQ(GetMenuItemID(menu.m_hMenu, 0), 2u) << "the neighbours go, not the item";
  EXPECT_EQ(menu.RemoveMenu("missing", CSkinMenu::NONE), -1);
  EXPECT_TRUE(menu.DeleteMenu(9, MF_BYCOMMAND));
  EXPECT_TRUE(InStep(menu));
}

TEST_F(SkinMenuTest, SettingsAndColours) {
  CSkinMenu menu;
  // 42 is refused: UINT(-1) comes back and mode 8 stays.
  EXPECT_EQ(CSkinMenu::SetMenuDrawMode(42), UINT(-1));
  EXPECT_EQ(CSkinMenu::GetMenuDrawMode(), 8u);
  // A valid change returns the mode it replaced.
  EXPECT_EQ(CSkinMenu::SetMenuDrawMode(2), 8u);
  EXPECT_EQ(menu.GetBitmapBackground(), GetSysColor(COLOR_BTNFACE));
  // The setter returns 0xFF000000 as the earlier value, not the button-face colour the getter
  // reported.
  EXPECT_EQ(menu.SetBitmapBackground(RGB(1, 2, 3)), 0xFF000000u);
  EXPECT_EQ(menu.GetBitmapBackground(), RGB(1, 2, 3));
  // Each call returns the setting it replaced: TRUE first, then the FALSE just set.
  EXPECT_TRUE(CSkinMenu::SetXpBlendig(FALSE));
  EXPECT_FALSE(CSkinMenu::SetXpBlendig(TRUE));
  ASSERT_TRUE(menu.CreatePopupMenu());
  MENUINFO info{sizeof(MENUINFO), MIM_BACKGROUND, 0, 0, CreateSolidBrush(RGB(9, 8, 7)), 0, 0};
  SetMenuInfo(menu.m_hMenu, &info);
  // The colour comes from the menu's background brush. A null handle falls back to COLOR_MENU.
  EXPECT_EQ(CSkinMenu::GetMenuColor(menu.m_hMenu), RGB(9, 8, 7));
  EXPECT_EQ(CSkinMenu::GetMenuColor(nullptr), GetSysColor(COLOR_MENU));
  DeleteObject(info.hbrBack);
}

TEST_F(SkinMenuTest, LoadingTakesOverNestedMenusAndDestroyingFreesThem) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU recent = CreatePopupMenu();
  AppendMenuA(recent, MF_STRING, 301, "one");
  AppendMenuA(file, MF_STRING, 201, "Open");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "Recent");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
  AppendMenuA(bar, MF_STRING, 101, "Help");
  {
    CSkinMenu menu;
    // Loading an existing bar handle wraps every nested popup in a permanent CSkinMenu, which
    // FromHandlePermanent finds again below.
    ASSERT_TRUE(menu.LoadMenuA(bar));
    EXPECT_FALSE(menu.IsPopup()) << "taken as a menu bar";
    auto* sub = DYNAMIC_DOWNCAST(CSkinMenu, CMenu::FromHandlePermanent(file));
    auto* inner = DYNAMIC_DOWNCAST(CSkinMenu, CMenu::FromHandlePermanent(recent));
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(sub->IsPopup());
    EXPECT_EQ(inner->GetParent(), file);
    EXPECT_TRUE(InStep(menu));
    EXPECT_TRUE(InStep(*sub));
    EXPECT_TRUE(InStep(*inner));
    EXPECT_STREQ(sub->GetRecord(2)->GetString(), "Recent");
    EXPECT_EQ(menu.GetSubMenu("File")->m_hMenu, file);
    EXPECT_EQ(menu.GetMenuPosition("Help"), 1);
  }
  // Leaving the scope destroyed the bar and both nested popups.
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_FALSE(IsMenu(recent));
}

TEST_F(SkinMenuTest, IconsComeFromSharedSetsAndGoWithTheirItems) {
  {
    CSkinMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendODMenu("a", MF_STRING, 101);
    menu.AppendODMenu("b", MF_STRING, 102);
    menu.AppendODMenu("c", MF_STRING, 103);
    // Commands 101 and 103 get offsets 0 and 3 in the strip. 102 is not on the toolbar, so its
    // offset stays -1.
    EXPECT_TRUE(menu.LoadToolBar(701));
    EXPECT_EQ(menu.GetRecord(0)->m_nMenuIconOffset, 0);
    EXPECT_EQ(menu.GetRecord(1)->m_nMenuIconOffset, -1);
    EXPECT_EQ(menu.GetRecord(2)->m_nMenuIconOffset, 3);
    ASSERT_NE(menu.GetRecord(0)->m_pMenuIcon, nullptr);
    // The count is 2, one for each record holding the toolbar's set.
    EXPECT_EQ(menu.GetRecord(0)->m_pMenuIcon->m_nRefCount, 2);
    // A null text with bitmap 700 gives command 102 an icon from that bitmap, at offset 0.
    EXPECT_TRUE(menu.ModifyODMenu(nullptr, 102, 700)) << "a bitmap resource as the icon";
    EXPECT_EQ(menu.GetRecord(1)->m_nMenuIconOffset, 0);
    EXPECT_TRUE(menu.InsertODMenu(0, "d", MF_STRING | MF_BYPOSITION, 104, 700));
    // After the insert, record 0 is d and record 2 is b. Both use bitmap 700 and share one set.
    EXPECT_EQ(menu.GetRecord(0)->m_pMenuIcon, menu.GetRecord(2)->m_pMenuIcon) << "the same bitmap set";
    EXPECT_FALSE(menu.ModifyODMenu("x", 999, 700)) << "no such command";
    EXPECT_TRUE(InStep(menu));
    ASSERT_NE(CSkinMenu::m_pSharedMenuIcons, nullptr);
    // The two sets are the toolbar strip and bitmap 700.
    EXPECT_EQ(CSkinMenu::m_pSharedMenuIcons->GetCount(), 2);
  }
  // Destroying the menu released every reference, so the list is empty, though the pointer itself
  // remains.
  EXPECT_EQ(CSkinMenu::m_pSharedMenuIcons->GetCount(), 0) << "the last reference took the sets away";
}

}  // namespace
