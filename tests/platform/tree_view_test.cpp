// The tree view through CTreeCtrl, headless, driven by injected mouse and
// keyboard input: items expanded with their buttons and keys (the parent
// told and able to refuse or to fill a lazy item), checked, selected, hit
// tested part by part, deleted and scrolled.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/visual_style.h"
#include "platform/mfc/afxcmn.h"

namespace {

// The tree under test, read by parent_proc for names and state. It is null between tests, so any
// notification then goes to DefWindowProcA.
CTreeCtrl* g_tree = nullptr;
std::vector<std::string> g_events;
std::map<std::string, bool> g_refuse;  // notification name -> answer TRUE
// Items given children when they first expand (a lazy tree).
std::map<std::string, std::vector<std::string>> g_lazy;

// A null handle is shown as "-". With nothing selected before, a selection note reads "selchanging
// ->B": the "-" followed by ">".
std::string name_of(HTREEITEM item) { return item ? std::string(g_tree->GetItemText(item)) : "-"; }

// The selection notes join old and new names with ">" and append nm.action. The tests expect 1
// after a mouse click and 0 for changes caused by a collapse or a delete.
std::string tree_note(UINT code, const NMTREEVIEW& nm) {
  switch (code) {
    case TVN_SELCHANGING: return "selchanging " + name_of(nm.itemOld.hItem) + ">" + name_of(nm.itemNew.hItem) + " by" + std::to_string(nm.action);
    case TVN_SELCHANGED: return "selchanged " + name_of(nm.itemOld.hItem) + ">" + name_of(nm.itemNew.hItem) + " by" + std::to_string(nm.action);
    case TVN_ITEMEXPANDING: return std::string(nm.action == TVE_EXPAND ? "expanding " : "collapsing ") + name_of(nm.itemNew.hItem);
    case TVN_ITEMEXPANDED: return std::string(nm.action == TVE_EXPAND ? "expanded " : "collapsed ") + name_of(nm.itemNew.hItem);
    default: return "?";
  }
}

LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Each handled notification becomes a note in g_events. The proc answers TRUE when g_refuse
  // holds true for the note's first word. Notifications not listed return 0 and are not logged.
  if (msg != WM_NOTIFY || !g_tree) return DefWindowProcA(hwnd, msg, wp, lp);
  auto* hdr = reinterpret_cast<NMHDR*>(lp);
  auto* nm = reinterpret_cast<NMTREEVIEW*>(lp);
  std::string note;
  switch (hdr->code) {
    case NM_CLICK: {
      // The note records the caret and whether it is checked at the moment the notification
      // arrives. This shows that a check box toggles only after NM_CLICK returns.
      HTREEITEM caret = g_tree->GetSelectedItem();
      bool boxes = g_tree->GetStyle() & TVS_CHECKBOXES;
      note = "click " + name_of(caret) + (boxes && caret && g_tree->GetCheck(caret) ? " checked" : "");
      break;
    }
    case NM_DBLCLK: note = "dblclk"; break;
    // itemOld.lParam is the item data, which fill_abc sets to 1..6 in insertion order.
    case TVN_DELETEITEM: note = "delete " + std::to_string(nm->itemOld.lParam); break;
    case TVN_ITEMEXPANDING: {
      note = tree_note(hdr->code, *nm);
      auto lazy = g_lazy.find(name_of(nm->itemNew.hItem));
      // When a g_lazy item expands with no children yet, its children are inserted during
      // TVN_ITEMEXPANDING, before the tree opens it, so they show at once. A later expansion finds
      // children and inserts nothing.
      if (lazy != g_lazy.end() && nm->action == TVE_EXPAND && !g_tree->GetChildItem(nm->itemNew.hItem))
        for (const std::string& child : lazy->second) g_tree->InsertItem(child.c_str(), nm->itemNew.hItem);
      break;
    }
    case TVN_SELCHANGING:
    case TVN_SELCHANGED:
    case TVN_ITEMEXPANDED: note = tree_note(hdr->code, *nm); break;
    default: return 0;
  }
  g_events.push_back(note);
  // The first word of the note picks the answer. For example, "expanding B" gives "expanding", and
  // with g_refuse["expanding"] true the proc returns TRUE. The count check keeps operator[] from
  // adding entries for words that were never set.
  std::string kind = note.substr(0, note.find(' '));
  return g_refuse.count(kind) && g_refuse[kind] ? TRUE : 0;
}

class TreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = parent_proc;
      wc.lpszClassName = "TreeViewParent";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    platform::set_test_clock(1'700'000'000'000);
    g_events.clear();
    g_refuse.clear();
    g_lazy.clear();
    HWND p = CreateWindowExA(0, "TreeViewParent", "parent", WS_POPUP | WS_VISIBLE, 40, 40, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(p);
    // Attach wraps the raw parent window in the CWnd, so the tree can be its child and one
    // DestroyWindow in TearDown removes both.
    parent_.Attach(p);
  }
  void TearDown() override {
    // With g_tree cleared first, notifications sent while the tree is destroyed go to
    // DefWindowProcA and do not touch a tree that is being torn down.
    g_tree = nullptr;
    parent_.DestroyWindow();
    platform::pump_messages();
    platform::clear_test_clock();
  }

  void make_tree(DWORD style, CRect rect = CRect(10, 10, 210, 210)) {
    // Creates the tree with id 1200 and sets g_tree, so parent_proc can read the tree.
    ASSERT_TRUE(tree_.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, rect, &parent_, 1200));
    g_tree = &tree_;
  }
  // A(A1, A2), B(B1), C, each with its number as item data.
  void fill_abc() {
    // A one-letter name is a root and becomes the parent of the two-letter names after it. Item
    // data is i + 1, so A=1, A1=2, A2=3, B=4, B1=5 and C=6.
    const char* names[] = {"A", "A1", "A2", "B", "B1", "C"};
    HTREEITEM parent = TVI_ROOT;
    for (int i = 0; i < 6; ++i) {
      // A second character marks a child.
      bool child = names[i][1] != 0;
      HTREEITEM h = tree_.InsertItem(TVIF_TEXT | TVIF_PARAM, names[i], 0, 0, 0, 0, i + 1, child ? parent : TVI_ROOT,
                                     TVI_LAST);
      if (!child) parent = h;
      items_[names[i]] = h;
    }
  }
  std::string visible_order() {
    std::string out;
    // Walks from the first row in view through the rows that can be reached by expansion, so
    // collapsed children are left out.
    for (HTREEITEM h = tree_.GetFirstVisibleItem(); h; h = tree_.GetNextVisibleItem(h))
      out.append(out.empty() ? "" : " ").append(name_of(h));
    return out;
  }
  // A point of `item`'s row whose hit test gives `flags`.
  POINT point_on(HTREEITEM item, UINT flags) {
    // Scans the row's middle line from left to right and returns the first x where the hit test
    // gives this item with exactly these flags. If no x matches, it records a failure and returns
    // -1,-1.
    CRect row;
    EXPECT_TRUE(tree_.GetItemRect(item, &row, FALSE));
    for (int x = row.left; x < row.right; ++x) {
      UINT got = 0;
      if (tree_.HitTest(CPoint(x, row.CenterPoint().y), &got) == item && got == flags)
        return POINT{x, row.CenterPoint().y};
    }
    ADD_FAILURE() << "no point with flags " << flags << " on " << name_of(item);
    return POINT{-1, -1};
  }
  void click(POINT at, bool twice = false) {
    // The one-second step keeps this click from pairing with an earlier one. With twice, the two
    // press and release pairs come 50 ms apart at one spot, so the tree sees a double click.
    platform::advance_test_clock(1000);
    ClientToScreen(tree_.m_hWnd, &at);
    platform::inject_mouse_move(at.x, at.y);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      platform::inject_mouse_button(platform::MouseButton::kLeft, true, at.x, at.y);
      platform::inject_mouse_button(platform::MouseButton::kLeft, false, at.x, at.y);
      platform::advance_test_clock(50);
    }
    platform::pump_messages();
  }
  static void key(UINT vk) {
    platform::inject_key(vk, true);
    platform::inject_key(vk, false);
    platform::pump_messages();
  }

  CWnd parent_;
  CTreeCtrl tree_;
  std::map<std::string, HTREEITEM> items_;
};

// Buttons, lines and lines at the root, so root items get buttons too, with the selection shown
// even without the focus.
constexpr DWORD kFullStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;

TEST_F(TreeViewTest, ButtonsExpandAndCollapseInTheOrderOfTheWalkAndTheParentMayRefuse) {
  make_tree(kFullStyle);
  fill_abc();
  EXPECT_EQ(tree_.GetCount(), 6u);
  EXPECT_EQ(visible_order(), "A B C");
  EXPECT_TRUE(tree_.ItemHasChildren(items_["A"]));
  EXPECT_FALSE(tree_.ItemHasChildren(items_["C"]));

  click(point_on(items_["A"], TVHT_ONITEMBUTTON));
  // A click on the button expands A, and the parent hears expanding and then expanded.
  EXPECT_EQ(g_events, (std::vector<std::string>{"expanding A", "expanded A"}));
  EXPECT_EQ(visible_order(), "A A1 A2 B C");
  EXPECT_TRUE(tree_.GetItemState(items_["A"], TVIS_EXPANDED));
  EXPECT_EQ(tree_.GetSelectedItem(), nullptr) << "a button press selects nothing";

  g_events.clear();
  g_refuse["expanding"] = true;
  // When the parent refuses, only "expanding B" is heard and B stays closed.
  click(point_on(items_["B"], TVHT_ONITEMBUTTON));
  EXPECT_EQ(g_events, (std::vector<std::string>{"expanding B"}));
  EXPECT_EQ(visible_order(), "A A1 A2 B C");

  // A double click on a label selects and toggles.
  g_refuse.clear();
  g_events.clear();
  click(point_on(items_["B"], TVHT_ONITEMLABEL), true);
  EXPECT_EQ(visible_order(), "A A1 A2 B B1 C");
  EXPECT_EQ(name_of(tree_.GetSelectedItem()), "B");

  // Collapsing the parent of the selected item selects the parent.
  tree_.SelectItem(items_["A2"]);
  g_events.clear();
  click(point_on(items_["A"], TVHT_ONITEMBUTTON));
  // The selection moves to A inside the collapse, between collapsing and collapsed, with action 0.
  EXPECT_EQ(visible_order(), "A B B1 C");
  EXPECT_EQ(name_of(tree_.GetSelectedItem()), "A");
  EXPECT_EQ(g_events, (std::vector<std::string>{"collapsing A", "selchanging A2>A by0", "selchanged A2>A by0",
                                                "collapsed A"}));

  // TVM_EXPAND tells the parent only the first time an item opens.
  g_events.clear();
  // A was opened once by its button, so this expand tells the parent nothing. C has no children:
  // collapsing it succeeds, but expanding it fails.
  EXPECT_TRUE(tree_.Expand(items_["A"], TVE_EXPAND));
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(tree_.Expand(items_["C"], TVE_COLLAPSE));
  EXPECT_FALSE(tree_.Expand(items_["C"], TVE_EXPAND)) << "nothing to open";
}

TEST_F(TreeViewTest, HitTestsTellTheButtonIndentCheckBoxIconAndLabelApart) {
  make_tree(kFullStyle | TVS_CHECKBOXES);
  CImageList icons;
  // A 16 by 16 image list with no images, enough to give each row an icon cell.
  ASSERT_TRUE(icons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4));
  tree_.SetImageList(&icons, TVSIL_NORMAL);
  EXPECT_EQ(tree_.GetImageList(TVSIL_NORMAL)->m_hImageList, icons.m_hImageList);
  fill_abc();
  tree_.Expand(items_["A"], TVE_EXPAND);
  EXPECT_GE(tree_.GetItemHeight(), 16);

  CRect row, label;
  ASSERT_TRUE(tree_.GetItemRect(items_["A1"], &row, FALSE));
  ASSERT_TRUE(tree_.GetItemRect(items_["A1"], &label, TRUE));
  // A is the first row, at top 0, so A1's row begins one item height down.
  EXPECT_EQ(row.top, tree_.GetItemHeight()) << "the second row";
  int y = row.CenterPoint().y;
  UINT indent = tree_.GetIndent();
  struct Case {
    int x;
    UINT flags;
  };
  // A1 sits two indents in: its parent's column, its own (empty) button cell,
  // then check box, icon and label.
  const Case cases[] = {
      {2, TVHT_ONITEMINDENT},
      {int(indent) + 2, TVHT_ONITEMINDENT},
      {2 * int(indent) + 3, TVHT_ONITEMSTATEICON},
      {2 * int(indent) + 16 + 3, TVHT_ONITEMICON},
      {label.CenterPoint().x, TVHT_ONITEMLABEL},
      {label.right + 5, TVHT_ONITEMRIGHT},
  };
  for (const Case& c : cases) {
    UINT flags = 0;
    EXPECT_EQ(tree_.HitTest(CPoint(c.x, y), &flags), items_["A1"]) << "x " << c.x;
    EXPECT_EQ(flags, c.flags) << "x " << c.x;
  }
  UINT flags = 0;
  // A's button lies in the first indent column of the first row.
  EXPECT_EQ(tree_.HitTest(CPoint(int(indent) / 2, tree_.GetItemHeight() / 2), &flags), items_["A"]);
  EXPECT_EQ(flags, UINT(TVHT_ONITEMBUTTON));
  // y 190 lies below the five rows shown (A, A1, A2, B and C) and gives TVHT_NOWHERE. y -3 lies
  // above the client area and gives TVHT_ABOVE.
  EXPECT_EQ(tree_.HitTest(CPoint(20, 190), &flags), nullptr);
  EXPECT_EQ(flags, UINT(TVHT_NOWHERE)) << "below the last row";
  EXPECT_EQ(tree_.HitTest(CPoint(20, -3), &flags), nullptr);
  EXPECT_EQ(flags, UINT(TVHT_ABOVE));
  // The image list is taken off the tree before icons is destroyed at the end of the test.
  tree_.SetImageList(nullptr, TVSIL_NORMAL);
}

TEST_F(TreeViewTest, CheckBoxesToggleAfterTheClickNotificationAndWithTheSpaceBar) {
  make_tree(kFullStyle | TVS_CHECKBOXES);
  fill_abc();
  tree_.Expand(items_["A"], TVE_EXPAND);
  // State image 1 in the state-image mask is the unchecked box.
  EXPECT_EQ(tree_.GetItemState(items_["A1"], TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "unchecked";
  EXPECT_FALSE(tree_.GetCheck(items_["A1"]));

  tree_.SelectItem(items_["A1"]);
  g_events.clear();
  click(point_on(items_["A1"], TVHT_ONITEMSTATEICON));
  // The note has no "checked", so the toggle happens after the parent answers NM_CLICK, and the
  // selection stays on A1.
  EXPECT_EQ(g_events, (std::vector<std::string>{"click A1"})) << "NM_CLICK sees the old check";
  EXPECT_TRUE(tree_.GetCheck(items_["A1"]));
  EXPECT_EQ(name_of(tree_.GetSelectedItem()), "A1") << "the check box does not select";

  // A parent that answers NM_CLICK with non-zero keeps the check as it is.
  g_refuse["click"] = true;
  // The parent refuses this click, so A1 stays checked.
  click(point_on(items_["A1"], TVHT_ONITEMSTATEICON));
  EXPECT_TRUE(tree_.GetCheck(items_["A1"]));
  g_refuse.clear();

  tree_.SetFocus();
  // Space toggles the caret item, A1, from checked back to unchecked.
  key(VK_SPACE);
  EXPECT_FALSE(tree_.GetCheck(items_["A1"]));
  EXPECT_TRUE(tree_.SetCheck(items_["C"]));
  EXPECT_TRUE(tree_.GetCheck(items_["C"]));

  // Pixels: a checked box is filled with the accent where an unchecked one
  // is white.
  platform::WindowImage img = platform::render_window(tree_.m_hWnd);
  CRect c, a;
  tree_.GetItemRect(items_["C"], &c, FALSE);
  tree_.GetItemRect(items_["A"], &a, FALSE);
  auto dark_in_box = [&](const CRect& row) {
    // The check box of a root row lies in the 16 pixels after one indent. C is checked and shows
    // accent pixels there, while A shows none.
    int dark = 0, x0 = int(tree_.GetIndent());
    for (int y = row.top; y < row.bottom; ++y)
      for (int x = x0; x < x0 + 16; ++x)
        if (img.rgb(x, y) == platform::gui::visual_style().accent) ++dark;
    return dark;
  };
  EXPECT_GT(dark_in_box(c), 10);
  EXPECT_EQ(dark_in_box(a), 0);
}

TEST_F(TreeViewTest, SelectionByMouseAndKeysWithTheParentAbleToRefuse) {
  make_tree(kFullStyle);
  fill_abc();
  click(point_on(items_["B"], TVHT_ONITEMLABEL));
  // The selection notes carry action 1 and come before NM_CLICK. The old item is "-", since
  // nothing was selected before.
  EXPECT_EQ(g_events, (std::vector<std::string>{"selchanging ->B by1", "selchanged ->B by1", "click B"}));
  EXPECT_EQ(tree_.GetNextItem(nullptr, TVGN_CARET), items_["B"]);
  EXPECT_TRUE(tree_.GetItemState(items_["B"], TVIS_SELECTED));

  g_refuse["selchanging"] = true;
  // The refused change leaves B selected.
  click(point_on(items_["C"], TVHT_ONITEMLABEL));
  EXPECT_EQ(name_of(tree_.GetSelectedItem()), "B");
  g_refuse.clear();

  struct Step {
    UINT vk;
    const char* caret;
    const char* shown;
  };
  // The steps run in order. The keypad Add key expands the caret and Subtract collapses it. End
  // goes to the last visible row, and Prior goes to the first because all rows fit.
  const Step steps[] = {
      {VK_RIGHT, "B", "A B B1 C"},      // opens
      {VK_RIGHT, "B1", "A B B1 C"},     // into the first child
      {VK_LEFT, "B", "A B B1 C"},       // up to the parent
      {VK_LEFT, "B", "A B C"},          // closes
      {VK_UP, "A", "A B C"},
      {VK_ADD, "A", "A A1 A2 B C"},
      {VK_END, "C", "A A1 A2 B C"},
      {VK_PRIOR, "A", "A A1 A2 B C"},
      {VK_DOWN, "A1", "A A1 A2 B C"},
      {VK_SUBTRACT, "A1", "A A1 A2 B C"},  // A1 has nothing to close
  };
  for (const Step& s : steps) {
    key(s.vk);
    EXPECT_EQ(name_of(tree_.GetSelectedItem()), s.caret) << "key " << s.vk;
    EXPECT_EQ(visible_order(), s.shown) << "key " << s.vk;
  }
  // The item links after the steps.
  EXPECT_EQ(tree_.GetParentItem(items_["A1"]), items_["A"]);
  EXPECT_EQ(tree_.GetChildItem(items_["A"]), items_["A1"]);
  EXPECT_EQ(tree_.GetNextSiblingItem(items_["A1"]), items_["A2"]);
  EXPECT_EQ(tree_.GetNextSiblingItem(items_["A2"]), nullptr);
  EXPECT_EQ(tree_.GetRootItem(), items_["A"]);
}

TEST_F(TreeViewTest, LazyItemsAreFilledWhenTheyOpenAndLoseTheirButtonWhenEmpty) {
  make_tree(kFullStyle);
  TVINSERTSTRUCT ins{};
  ins.hParent = TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_CHILDREN;
  // cChildren 1 gives an item a button before it has any real children.
  ins.item.cChildren = 1;
  ins.item.pszText = const_cast<char*>("full");
  HTREEITEM full = tree_.InsertItem(&ins);
  ins.item.pszText = const_cast<char*>("empty");
  HTREEITEM empty = tree_.InsertItem(&ins);
  g_lazy["full"] = {"x", "y"};
  EXPECT_TRUE(tree_.ItemHasChildren(full));
  EXPECT_EQ(tree_.GetChildItem(full), nullptr);

  tree_.SelectItem(full);
  tree_.SetFocus();
  // Right expands "full", and parent_proc inserts x and y while the tree handles
  // TVN_ITEMEXPANDING.
  key(VK_RIGHT);
  EXPECT_EQ(visible_order(), "full x y empty");

  // Nothing is inserted for "empty", so the tree drops its button and leaves it closed.
  click(point_on(empty, TVHT_ONITEMBUTTON));
  EXPECT_FALSE(tree_.ItemHasChildren(empty));
  EXPECT_FALSE(tree_.GetItemState(empty, TVIS_EXPANDED));

  // Sorted insertion ignores case.
  HTREEITEM b = tree_.InsertItem("b", full, TVI_SORT);
  tree_.InsertItem("A", full, TVI_SORT);
  EXPECT_EQ(visible_order(), "full A b x y empty");
  EXPECT_EQ(tree_.GetNextSiblingItem(tree_.GetChildItem(full)), b);
}

TEST_F(TreeViewTest, DeletingTellsTheParentForEveryItemAndMovesTheSelection) {
  make_tree(kFullStyle);
  fill_abc();
  tree_.Expand(items_["A"], TVE_EXPAND);
  tree_.SelectItem(items_["A2"]);
  g_events.clear();
  EXPECT_TRUE(tree_.DeleteItem(items_["A"]));
  // Deleting A with A2 selected: the children are deleted last-first, A2 (3) then A1 (2), then A
  // itself (1). The selection then moves to B with action 0. The old side is "-" because that item
  // is gone.
  EXPECT_EQ(g_events, (std::vector<std::string>{"delete 3", "delete 2", "delete 1", "selchanged ->B by0"}));
  EXPECT_EQ(name_of(tree_.GetSelectedItem()), "B");
  EXPECT_EQ(tree_.GetCount(), 3u);
  // Handles of deleted items no longer resolve to anything.
  EXPECT_FALSE(tree_.DeleteItem(items_["A1"])) << "a stale handle finds nothing";
  TVITEM stale{};
  stale.mask = TVIF_HANDLE | TVIF_TEXT;
  stale.hItem = items_["A2"];
  EXPECT_FALSE(tree_.GetItem(&stale));

  g_events.clear();
  EXPECT_TRUE(tree_.DeleteAllItems());
  // The three items left, B, B1 and C, are each reported, and no selection remains.
  EXPECT_EQ(g_events.size(), 3u);
  EXPECT_EQ(tree_.GetSelectedItem(), nullptr);
  EXPECT_EQ(tree_.GetCount(), 0u);
}

TEST_F(TreeViewTest, ScrollsByRowsWithTheBarAndKeepsTheSelectionInView) {
  // A tree 100 pixels high cannot show 40 rows, so it scrolls.
  make_tree(kFullStyle, CRect(10, 10, 160, 110));
  std::vector<HTREEITEM> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(tree_.InsertItem(("item " + std::to_string(i)).c_str()));
  int per_page = int(tree_.GetVisibleCount());
  ASSERT_GT(per_page, 2);
  ASSERT_LT(per_page, 40);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  // The vertical range counts rows: max 39 for 40 rows, with the page equal to the rows fully in
  // view.
  ASSERT_TRUE(GetScrollInfo(tree_.m_hWnd, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 39);
  EXPECT_EQ(int(si.nPage), per_page);

  // Each SB_LINEDOWN scrolls one row, and thumb position 10 puts row 10 on top. The bottom shows
  // the last page, whose top row is 40 - per_page.
  tree_.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  tree_.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(tree_.GetFirstVisibleItem(), rows[2]);
  tree_.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), 0);
  EXPECT_EQ(tree_.GetFirstVisibleItem(), rows[10]);
  tree_.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(tree_.GetFirstVisibleItem(), rows[size_t(40 - per_page)]);

  tree_.SelectItem(rows[0]);
  EXPECT_EQ(tree_.GetFirstVisibleItem(), rows[0]) << "the selection is brought into view";
  tree_.SetFocus();
  // Page Down moves the caret to the last row in view, per_page - 1, without scrolling. Down then
  // steps past the page and scrolls by one row.
  key(VK_NEXT);
  EXPECT_EQ(tree_.GetSelectedItem(), rows[size_t(per_page - 1)]);
  key(VK_DOWN);
  EXPECT_EQ(tree_.GetFirstVisibleItem(), rows[1]);
  EXPECT_TRUE(tree_.EnsureVisible(rows[30]));
  CRect r;
  EXPECT_TRUE(tree_.GetItemRect(rows[30], &r, FALSE));
  CRect client;
  tree_.GetClientRect(&client);
  // EnsureVisible has scrolled so row 30's whole row lies inside the client area.
  EXPECT_LE(r.bottom, client.bottom);
}

TEST_F(TreeViewTest, ItemFieldsReadBackAndBoldTextIsWider) {
  make_tree(kFullStyle);
  // Image 3 and selected image 4, read back by GetItemImage.
  HTREEITEM h = tree_.InsertItem("录像文件", 3, 4);
  EXPECT_EQ(std::string(tree_.GetItemText(h)), "录像文件");
  int image = 0, selected = 0;
  ASSERT_TRUE(tree_.GetItemImage(h, image, selected));
  EXPECT_EQ(image, 3);
  EXPECT_EQ(selected, 4);
  ASSERT_TRUE(tree_.SetItemData(h, 77));
  EXPECT_EQ(tree_.GetItemData(h), 77u);
  ASSERT_TRUE(tree_.SetItemText(h, "x"));
  // A four-byte buffer holds three characters and the terminator, so "abcdef" comes back as "abc".
  char small[4] = {};
  TVITEM it{};
  it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE;
  it.hItem = h;
  it.pszText = small;
  it.cchTextMax = 4;
  // The mask asks only for the bold bit, which is not yet set, so state reads 0.
  it.stateMask = TVIS_BOLD;
  ASSERT_TRUE(tree_.SetItemText(h, "abcdef"));
  ASSERT_TRUE(tree_.GetItem(&it));
  EXPECT_STREQ(small, "abc") << "cut to the caller's buffer";
  EXPECT_EQ(it.state, 0u);
  ASSERT_TRUE(tree_.SetItemState(h, TVIS_BOLD, TVIS_BOLD));
  EXPECT_EQ(tree_.GetItemState(h, TVIS_BOLD), UINT(TVIS_BOLD));
  EXPECT_EQ(tree_.SetItemHeight(30), tree_.GetItemHeight() == 30 ? 30 : tree_.GetItemHeight());
  // After SetItemHeight(30), rows are 30 pixels high.
  EXPECT_EQ(tree_.GetItemHeight(), 30);
}

}  // namespace
