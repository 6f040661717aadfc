// The skinned tree control on the layer's tree view: its row geometry, its
// own hit testing, the pixels of the flat two-level drawing with the
// solid-colour test skin, where text lines go, and the fading frame.
#include "Paneline/skin_tree_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::SkinControlTest;

// Each colour matches one written into the skin in SetUp, so one pixel tells what was drawn there:
// the five image colours fill the bitmaps written below, and the rest are the DefaultTreeCtrl
// section's colours. kSelected is also the colour of selection.bmp.
constexpr COLORREF kTreeBg = RGB(240, 240, 200);
constexpr COLORREF kSelected = RGB(30, 90, 200);
constexpr COLORREF kChecked = RGB(200, 30, 30);
constexpr COLORREF kUnchecked = RGB(30, 200, 30);
constexpr COLORREF kExpand = RGB(200, 200, 30);
constexpr COLORREF kCollapse = RGB(30, 200, 200);
constexpr COLORREF kBorder = RGB(10, 10, 120);
constexpr COLORREF kHotBorder = RGB(250, 120, 10);
constexpr COLORREF kDisabledBorder = RGB(120, 120, 120);
// The row height given to SetItemHeight; Client and every expected y below are derived from it.
constexpr int kRow = 20;

// Keeps each text line: (text, x, y).
class CRecordingTree : public CSkinTreeCtrl {
 public:
  // Entries are kept in the order the lines are drawn; the test checks that one line directly
  // follows another.
  std::vector<std::tuple<std::string, int, int>> lines;

 protected:
  // Only the first `length` characters are kept, so each line of a multi-line item gets its own
  // entry. The call is then forwarded so the pixels still get drawn.
  void DrawItemText(CDC* dc, int x, int y, const char* text, int length) override {
    lines.emplace_back(std::string(text, size_t(length)), x, y);
    CSkinTreeCtrl::DrawItemText(dc, x, y, text, length);
  }
};

class SkinTreeCtrlTest : public SkinControlTest {
 public:
  const CRect kPlace{10, 10, 230, 150};

  // The [Image] keys name the check-box and button bitmaps. [SelImageTree] swaps the selection
  // colour for selection.bmp, which is filled with the same kSelected.
  void SetUp() override {
    SkinControlTest::SetUp();
    WriteBands("checked.bmp", 13, 13, {kChecked});
    WriteBands("unchecked.bmp", 13, 13, {kUnchecked});
    WriteBands("expand.bmp", 9, 9, {kExpand});
    WriteBands("collapse.bmp", 9, 9, {kCollapse});
    WriteBands("selection.bmp", 30, 10, {kSelected});
    LoadSkin(
        "[Default]\nTextColor=200,0,0\nBackgroundColor=3,3,3\n"
        "[Image]\ncheckedcbintrees=checked.bmp\ncbintrees=unchecked.bmp\ntreeexpand=expand.bmp\n"
        "treecollapse=collapse.bmp\n"
        "[DefaultTreeCtrl]\nTreeBgColor=240,240,200\nSelectedItemBgColor=30,90,200\nBorderColor=10,10,120\n"
        "HotBorderColor=250,120,10\nDisabledBorderColor=120,120,120\nFont=Tahoma,-12\nFontSelected=Tahoma,-12\n"
        "[SelImageTree]\nTreeBgColor=240,240,200\nSelectedItemBgImage=selection.bmp\n");
  }
  // After both expansions four rows show: 0 Site, 1 Camera, 2 Lobby, 3 Yard. A failed ASSERT here
  // returns only from this helper, not from the test.
  void MakeTree(CSkinTreeCtrl& tree, DWORD style) {
    ASSERT_TRUE(tree.CreateEx(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | style, kPlace, &host_, 60));
    tree.SetItemHeight(kRow);
    root_ = tree.InsertItem("Site");
    child_ = tree.InsertItem("Camera", root_);
    tree.InsertItem("Lobby", child_);  // a grandchild, drawn like a child
    second_ = tree.InsertItem("Yard");
    tree.Expand(root_, TVE_EXPAND);
    tree.Expand(child_, TVE_EXPAND);
  }
  // A client point of row `row`, `x` from its left.
  CPoint Client(CSkinTreeCtrl& tree, int row, int x) {
    (void)tree;
    // The tree argument is unused: rows start at client y 0, so for example row 3 gives y 3 * 20 +
    // 10 = 70.
    return CPoint(x, row * kRow + kRow / 2);
  }
  // The conversion goes through screen coordinates, so the client edge of WS_EX_CLIENTEDGE is
  // included in the host point.
  CPoint Host(CSkinTreeCtrl& tree, CPoint client) {
    tree.ClientToScreen(&client);
    host_.ScreenToClient(&client);
    return client;
  }

  HTREEITEM root_ = nullptr, child_ = nullptr, second_ = nullptr;
};

// With check boxes, a child's box is 20 right of a root's (6 to 26), and the button starts 3 after
// the root box ends (19 + 3 = 22). Without them the button moves to 6 and a 16-pixel icon takes 8
// to 24.
TEST_F(SkinTreeCtrlTest, RowGeometryWithAndWithoutCheckBoxes) {
  CSkinTreeCtrl checks;
  MakeTree(checks, TVS_CHECKBOXES);
  Shot();
  auto m = checks.GetMargins();
  EXPECT_EQ(m.checkBox, CRect(6, 3, 19, 16));
  EXPECT_EQ(m.childCheckBox, CRect(26, 3, 39, 16));
  EXPECT_EQ(m.button, CRect(22, 5, 31, 14));  // 3 after the check box
  EXPECT_EQ(m.rootTextOffset, 31);
  EXPECT_EQ(m.childTextOffset, 39 + 8);  // no image list: the icon is empty
  checks.DestroyWindow();

  CSkinTreeCtrl plain;
  MakeTree(plain, 0);
  CImageList icons;
  ASSERT_TRUE(icons.Create(16, 16, ILC_COLOR32, 1, 1));
  plain.SetImageList(&icons, TVSIL_NORMAL);
  Shot();
  m = plain.GetMargins();
  EXPECT_EQ(m.button.left, 6);
  EXPECT_EQ(m.icon, CRect(8, 2, 24, 18));
  EXPECT_EQ(m.childTextOffset, 32);
  // Detaches the local list because `icons` is destroyed before `plain`, so the tree would
  // otherwise keep a destroyed list.
  plain.SetImageList(nullptr, TVSIL_NORMAL);
}

// Each x is chosen inside or outside the margins checked above. x 25 lies in the button (22 to 31)
// and x 10 in the root box (6 to 19). In row 1, x 10 is left of the child's box yet still counts
// as the label.
TEST_F(SkinTreeCtrlTest, HitTestFollowsTheFlatRows) {
  CSkinTreeCtrl tree;
  MakeTree(tree, TVS_CHECKBOXES);
  Shot();
  struct Case {
    int row, x;
    HTREEITEM item;
    UINT flags;
  } cases[] = {
      {0, 25, root_, TVHT_ONITEMICON},       // the root's button
      {0, 10, root_, TVHT_ONITEMSTATEICON},  // the root's check box
      {0, 100, root_, TVHT_ONITEMLABEL},
      {1, 30, child_, TVHT_ONITEMSTATEICON},  // a child's check box sits 20 further right
      {1, 10, child_, TVHT_ONITEMLABEL},
      {3, 60, second_, TVHT_ONITEMLABEL},
  };
  for (const auto& c : cases) {
    // Tags each case with one number, e.g. row 1 at x 30 gives 1030.
    SCOPED_TRACE(c.row * 1000 + c.x);
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(Client(tree, c.row, c.x), &flags), c.item);
    EXPECT_EQ(flags, c.flags);
  }
  // Row 4 lies below the last row. The flags and item are prefilled so that the asserts show
  // HitTest overwrites both.
  TVHITTESTINFO miss{{60, 4 * kRow + 5}, TVHT_ONITEMLABEL, root_};
  EXPECT_EQ(tree.HitTest(&miss), nullptr);
  EXPECT_EQ(miss.hItem, nullptr);  // a miss answers no item
  EXPECT_EQ(miss.flags, UINT(TVHT_NOWHERE));
}

TEST_F(SkinTreeCtrlTest, PixelsOfRowsButtonsAndSelection) {
  CSkinTreeCtrl tree;
  MakeTree(tree, TVS_CHECKBOXES);
  tree.SetCheck(child_, TRUE);
  tree.SelectItem(second_);
  // Selecting Yard should fill row 3 right across (probed at x 200), while row 2 keeps the tree
  // background.
  auto shot = Shot();
  auto at = [&](int row, int x) {
    CPoint p = Host(tree, Client(tree, row, x));
    return shot.rgb(p.x, p.y);
  };
  EXPECT_EQ(at(0, 25), kExpand);    // expanded root
  EXPECT_EQ(at(3, 25), kCollapse);  // a root without children still gets a button
  EXPECT_EQ(at(0, 10), kUnchecked);
  EXPECT_EQ(at(1, 30), kChecked);    // the checked child, one step right
  EXPECT_EQ(at(2, 30), kUnchecked);  // the grandchild, drawn like a child
  EXPECT_EQ(at(3, 200), kSelected);
  EXPECT_EQ(at(2, 200), kTreeBg);
}

// selection.bmp is 30 by 10, narrower and lower than a 20-pixel row. Probing its left end, centre
// and top edge separates the modes: only stretching reaches the top edge, and centring leaves x 3
// bare.
TEST_F(SkinTreeCtrlTest, SelectionImageModes) {
  struct Case {
    CSkinTreeCtrl::ESelItemBgMode mode;
    COLORREF left, centre, topEdge;  // at x 3, at the row's centre, at the row's top
  } cases[] = {
      {CSkinTreeCtrl::SELBG_TILE, kSelected, kSelected, kTreeBg},
      {CSkinTreeCtrl::SELBG_CENTER, kTreeBg, kSelected, kTreeBg},
      {CSkinTreeCtrl::SELBG_STRETCH, kSelected, kSelected, kSelected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    CSkinTreeCtrl tree;
    MakeTree(tree, 0);
    tree.AttachSkinByName("SelImageTree");
    tree.SetSelItemBgMode(c.mode);
    tree.SelectItem(second_);
    // Forces a repaint so the shot shows the mode just set.
    tree.Invalidate();
    auto shot = Shot();
    CRect client;
    tree.GetClientRect(&client);
    auto at = [&](int x, int y) {
      CPoint p = Host(tree, CPoint(x, y));
      return shot.rgb(p.x, p.y);
    };
    EXPECT_EQ(at(3, 3 * kRow + kRow / 2), c.left);
    EXPECT_EQ(at(client.Width() / 2, 3 * kRow + kRow / 2), c.centre);
    EXPECT_EQ(at(client.Width() / 2, 3 * kRow + 1), c.topEdge);
    tree.DestroyWindow();
  }
}

TEST_F(SkinTreeCtrlTest, TextLinesAndColour) {
  CRecordingTree tree;
  MakeTree(tree, 0);
  tree.SetItemText(second_, "Yard\nNorth gate");
  tree.SetItemState(root_, TVIS_BOLD, TVIS_BOLD);
  Shot();
  ASSERT_GE(tree.lines.size(), 5u);
  auto m = tree.GetMargins();
  // Row 3 starts at y 60; its first line is expected 2 below, at 62, and the second line must fall
  // before 4 * 20 - 2 = 78.
  int topY = 3 * kRow + 2;
  bool two = false;
  for (size_t i = 0; i + 1 < tree.lines.size(); ++i)
    if (std::get<0>(tree.lines[i]) == "Yard" && std::get<0>(tree.lines[i + 1]) == "North gate") {
      two = true;
      EXPECT_EQ(std::get<2>(tree.lines[i]), topY);
      EXPECT_GT(std::get<2>(tree.lines[i + 1]), topY);
      EXPECT_LE(std::get<2>(tree.lines[i + 1]), 4 * kRow - 2);
    }
  EXPECT_TRUE(two);
  for (auto& line : tree.lines) {
    if (std::get<0>(line) == "Camera" || std::get<0>(line) == "Lobby") {
      EXPECT_EQ(std::get<1>(line), m.childTextOffset);
    }
    if (std::get<0>(line) == "Site") {
      EXPECT_EQ(std::get<1>(line), m.rootTextOffset);
      int y = std::get<2>(line);
      EXPECT_GE(y, 0);  // inside its row, whatever the font's sign of height
      EXPECT_LT(y, kRow / 2);
    }
  }
  // Read directly from the section: it has no tree background image key, so the image stays empty.
  CTreeCtrlSkin skin;
  ASSERT_TRUE(skin.Load(SkinPath(), "DefaultTreeCtrl"));
  EXPECT_EQ(skin.m_clrText, RGB(0, 0, 0));  // not the [Default] text colour
  EXPECT_TRUE(skin.m_imgTreeBg.IsNull());
}

TEST_F(SkinTreeCtrlTest, FrameFadesToTheHotColour) {
  CSkinTreeCtrl tree;
  MakeTree(tree, 0);
  Shot();
  EXPECT_EQ(tree.GetBorderColor(), kBorder);
  CPoint inside = Host(tree, CPoint(50, 50));
  MoveTo(inside.x, inside.y);
  // Three ticks give alpha 120, 40 per tick. After seven ticks 280 is clamped to 255 and the frame
  // shows the full hot colour, here at the left column of the control's place.
  Tick(3);
  EXPECT_EQ(tree.GetFadeAlpha(), 120);
  EXPECT_NE(tree.GetBorderColor(), kBorder);
  EXPECT_NE(tree.GetBorderColor(), kHotBorder);
  Tick(4);
  EXPECT_EQ(tree.GetBorderColor(), kHotBorder);
  EXPECT_EQ(Shot().rgb(kPlace.left, kPlace.top + 40), kHotBorder);
  // Disabling switches straight to the disabled colour, with no ticks in between.
  tree.EnableWindow(FALSE);
  EXPECT_EQ(tree.GetBorderColor(), kDisabledBorder);
}

}  // namespace
