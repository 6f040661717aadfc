// The skinned combo box and list box on the headless layer, drawn from
// solid-colour images: frames and their shapes, the drop-down button's
// bands, item backgrounds and texts, focus rectangles, and what the parent
// hears when the user clicks.
#include <gtest/gtest.h>

#include "Paneline/skin_combo_box.h"
#include "Paneline/skin_list_box.h"
#include "tests/paneline/control_test_support.h"

namespace {

using paneline_test::PumpControls;
using paneline_test::SkinControlTest;

// The combo sections' BackgroundColor, which shows where a round corner is cut away.
constexpr COLORREF kBg = RGB(90, 20, 20);
constexpr COLORREF kBorder = RGB(0, 0, 200);
constexpr COLORREF kHot = RGB(200, 0, 0);
constexpr COLORREF kDisabledBorder = RGB(100, 100, 100);
// The solid item image, drawn behind the selected list item.
constexpr COLORREF kItemImage = RGB(30, 120, 200);
constexpr COLORREF kListText = RGB(200, 0, 0);
// The list's HotTextColor; the selected item's text is drawn in it.
constexpr COLORREF kListHotText = RGB(255, 255, 0);

// Four bands each for the button face and the arrow: normal, hot, pressed with the list open, and
// disabled. Only one channel changes per band, for example ArrowColor(3) is (10, 190, 250).
COLORREF FaceColor(int band) { return RGB(40 + 50 * band, 200, 100); }
COLORREF ArrowColor(int band) { return RGB(10, 40 + 50 * band, 250); }

class SkinComboListBoxTest : public SkinControlTest {
 public:
  // The combo's closed rectangle; MakeCombo creates it 120 pixels tall instead, which is the room
  // given to the drop-down list.
  const CRect kCombo{10, 10, 150, 34};
  const CRect kList{10, 50, 150, 150};

  void SetUp() override {
    SkinControlTest::SetUp();
    std::vector<COLORREF> faces, arrows;
    for (int b = 0; b < 4; ++b) faces.push_back(FaceColor(b)), arrows.push_back(ArrowColor(b));
    WriteBands("face.bmp", 8, 8, faces);
    WriteBands("arrow.bmp", 7, 4, arrows);
    WriteBands("item.bmp", 6, 6, {kItemImage});
    // Combo keys shared by several sections. DefaultComboBox adds the face image, the round
    // sections add RoundBorder in two spellings, BadFaceCombo names an absent face, and
    // NoArrowCombo has a face but no arrow Image.
    const char* combo =
        "BackgroundColor=90,20,20\nBorderColor=0,0,200\nHotBorderColor=200,0,0\nDisabledBorderColor=100,100,100\n"
        "Image=arrow.bmp\n";
    const char* list =
        "ItemImage=item.bmp\nBorderColor=0,0,200\nHotBorderColor=200,0,0\nDisabledBorderColor=100,100,100\n"
        "TextColor=200,0,0\nHotTextColor=255,255,0\nFont=Tahoma,-14,B\n";
    // DefaultListBox turns the focus rectangle on and sets the even-row colour, PlainKeyList
    // spells its item background key ItemBgColor, and NoFocusList turns the focus rectangle off.
    LoadSkin(std::string("[Default]\nTextColor=1,1,1\nShowFocusRect=False\n") + "[DefaultComboBox]\n" + combo +
             "BackgroundImage=face.bmp\n[RoundCombo]\n" + combo + "RoundBorder=True\n[LowerRoundCombo]\n" + combo +
             "RoundBorder=true\n[NoFaceCombo]\n" + combo + "[BadFaceCombo]\n" + combo +
             "BackgroundImage=absent.bmp\n[NoArrowCombo]\nBackgroundImage=face.bmp\n" + "[DefaultListBox]\n" +
             list + "ShowFocusRect=True\nItemTextColorItemBgColor=255,255,255\nEvenItemBgColor=230,230,230\n[PlainKeyList]\n" + list +
             "ItemBgColor=255,255,255\n[NoFocusList]\n" + list + "ShowFocusRect=False\n");
  }

  void MakeCombo(CSkinComboBox& combo, DWORD style = CBS_DROPDOWNLIST) {
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | style, CRect(kCombo.left, kCombo.top, kCombo.right, 120),
                             &host_, 60));
    combo.AddString("first");
    combo.AddString("second");
    // Handles the queued messages so the two added strings and the drawing are done before the
    // caller reads the combo.
    PumpControls();
  }
  // GetWindowRect gives screen coordinates; converting them to the host's client places the frame
  // where it lies in Shot().
  CRect ComboWindow(CSkinComboBox& combo) {
    CRect rc;
    combo.GetWindowRect(&rc);
    host_.ScreenToClient(&rc);
    return rc;
  }
  // The centre of the drop-down button, and a point on its face beside the arrow.
  CPoint ButtonCentre(CSkinComboBox& combo) {
    CRect rc = ComboWindow(combo);
    // kButtonWidth / 2 + 1 pixels in from the right edge at half the height: the arrow's centre
    // pixel.
    return CPoint(rc.right - CSkinComboBox::kButtonWidth / 2 - 1, rc.top + rc.Height() / 2);
  }
  CPoint ButtonFace(CSkinComboBox& combo) {
    CRect rc = ComboWindow(combo);
    // Three pixels right of the button's left edge and three below the top, on the face but clear
    // of the arrow.
    return CPoint(rc.right - CSkinComboBox::kButtonWidth + 3, rc.top + 3);
  }
  void MakeList(CSkinListBox& list, DWORD style = LBS_HASSTRINGS, DWORD exStyle = WS_EX_CLIENTEDGE) {
    // Owner-draw fixed lets the skin paint the items, and LBS_NOTIFY makes a click send
    // LBN_SELCHANGE; the default client edge is what lets the skin draw its frame, as the edgeless
    // case shows.
    ASSERT_TRUE(list.CreateEx(exStyle, "LISTBOX", "",
                              WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOTIFY | style, kList, &host_, 70));
  }
  CPoint ItemPoint(CSkinListBox& list, int index, int x = 60) {
    CRect item;
    // GetItemRect works in list client coordinates; passing through screen coordinates puts the
    // point on the host, x pixels from the item's left, on its middle row.
    list.GetItemRect(index, &item);
    list.ClientToScreen(&item);
    host_.ScreenToClient(&item);
    return CPoint(item.left + x, item.CenterPoint().y);
  }
};

TEST_F(SkinComboListBoxTest, DescriptionsReadTheirKeys) {
  CComboBoxSkin combo;
  ASSERT_TRUE(combo.Load(SkinPath(), "NoFaceCombo"));
  EXPECT_TRUE(combo.m_imgBackground.IsNull());
  EXPECT_FALSE(combo.m_bRoundBorder);
  ASSERT_TRUE(combo.Load(SkinPath(), "LowerRoundCombo"));
  EXPECT_FALSE(combo.m_bRoundBorder);  // only the exact "True"
  ASSERT_TRUE(combo.Load(SkinPath(), "RoundCombo"));
  EXPECT_TRUE(combo.m_bRoundBorder);
  // BadFaceCombo names an absent face image and NoArrowCombo has no arrow image, so both loads
  // fail.
  EXPECT_FALSE(combo.Load(SkinPath(), "BadFaceCombo"));
  EXPECT_FALSE(combo.Load(SkinPath(), "NoArrowCombo"));
  EXPECT_TRUE(combo.m_bRoundBorder);  // kept from the last good read

  CListBoxSkin list;
  ASSERT_TRUE(list.Load(SkinPath(), "DefaultListBox"));
  EXPECT_EQ(list.m_clrItemBg, RGB(255, 255, 255));
  EXPECT_EQ(list.m_clrEvenItemBg, RGB(230, 230, 230));
  ASSERT_TRUE(list.Load(SkinPath(), "PlainKeyList"));
  EXPECT_EQ(list.m_clrItemBg, ::GetSysColor(COLOR_WINDOW));  // "ItemBgColor" is not this key
  EXPECT_EQ(list.m_clrEvenItemBg, ::GetSysColor(COLOR_WINDOW));
  // A combo section does not load as a list skin.
  EXPECT_FALSE(list.Load(SkinPath(), "NoFaceCombo"));
}

TEST_F(SkinComboListBoxTest, ComboFrameShapesAndButton) {
  struct Case {
    const char* section;
    COLORREF corner, inside, face;
  } cases[] = {
      {"DefaultComboBox", kBorder, ::GetSysColor(COLOR_WINDOW), FaceColor(0)},
      {"RoundCombo", kBg, kBorder, ::GetSysColor(COLOR_WINDOW)},
      {"LowerRoundCombo", kBorder, ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOW)},
  };
  // The square frame keeps its border at the corner with the window colour just inside it; with
  // RoundBorder=True the corner pixel shows the background and the border steps in to (1, 1).
  // Without BackgroundImage the button face is the window colour, and the lowercase spelling gives
  // the square frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    CSkinComboBox combo;
    combo.AttachSkinByName(c.section);
    MakeCombo(combo);
    CRect rc = ComboWindow(combo);
    platform::WindowImage shot = Shot();
    EXPECT_EQ(shot.rgb(rc.left, rc.top), c.corner);
    EXPECT_EQ(shot.rgb(rc.left + 1, rc.top + 1), c.inside);
    EXPECT_EQ(shot.rgb(rc.left, rc.CenterPoint().y), kBorder);
    EXPECT_EQ(shot.rgb(ButtonFace(combo).x, ButtonFace(combo).y), c.face);
    EXPECT_EQ(shot.rgb(ButtonCentre(combo).x, ButtonCentre(combo).y), ArrowColor(0));
    combo.DestroyWindow();
  }
}

TEST_F(SkinComboListBoxTest, ComboButtonBands) {
  CSkinComboBox combo;
  MakeCombo(combo);
  auto button = [&] {
    CPoint p = ButtonCentre(combo);
    return Shot().rgb(p.x, p.y);
  };
  // Band 0 when idle. Seven ticks of hovering over the button give band 1 and turn the frame's
  // left edge to the hot border colour.
  EXPECT_EQ(combo.GetButtonBand(), 0);
  CPoint p = ButtonCentre(combo);
  MoveTo(p.x, p.y);
  Tick(7);
  EXPECT_EQ(combo.GetButtonBand(), 1);
  EXPECT_EQ(button(), ArrowColor(1));
  CRect rc = ComboWindow(combo);
  EXPECT_EQ(Shot().rgb(rc.left, rc.CenterPoint().y), kHot);

  // Band 2 needs both the button held and the list open.
  combo.ShowDropDown(TRUE);
  PumpControls();
  EXPECT_NE(combo.GetButtonBand(), 2);
  combo.ShowDropDown(FALSE);
  PumpControls();
  Press(true, p.x, p.y);
  ASSERT_TRUE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetButtonBand(), 2);
  EXPECT_EQ(button(), ArrowColor(2));
  EXPECT_EQ(host_.Count(60, CBN_DROPDOWN), 2);  // ShowDropDown and the click
  Press(false, p.x, p.y);
  // After the release the band is no longer 2; the list is then closed explicitly so the disabled
  // check starts from a closed combo.
  EXPECT_NE(combo.GetButtonBand(), 2);
  combo.ShowDropDown(FALSE);
  PumpControls();

  combo.EnableWindow(FALSE);
  // Disabled gives band 3 and the disabled border colour on the frame.
  EXPECT_EQ(combo.GetButtonBand(), 3);
  EXPECT_EQ(button(), ArrowColor(3));
  EXPECT_EQ(Shot().rgb(rc.left, rc.CenterPoint().y), kDisabledBorder);
}

TEST_F(SkinComboListBoxTest, ComboLetsTheSystemDrawTheTextInsideOnly) {
  CSkinComboBox combo;
  MakeCombo(combo);
  combo.SetCurSel(1);
  CRect rc = ComboWindow(combo);
  platform::WindowImage shot = Shot();
  COLORREF window = ::GetSysColor(COLOR_WINDOW);
  // Counts non-window pixels inside the frame and left of the text inset; the system's drawing of
  // "second" supplies that ink.
  int ink = 0;
  for (int y = rc.top + 2; y < rc.bottom - 2; ++y)
    for (int x = rc.left + 2; x < rc.right - CSkinComboBox::kTextRightInset - 2; ++x)
      ink += shot.rgb(x, y) != window;
  EXPECT_GT(ink, 10);
  EXPECT_EQ(shot.rgb(rc.left, rc.top + 1), kBorder);  // the system's edge is clipped away
  EXPECT_EQ(shot.rgb(rc.left + 1, rc.top + 1), window);
}

TEST_F(SkinComboListBoxTest, ListItemsAlternateAndTheSelectionShowsTheImage) {
  CSkinListBox list;
  MakeList(list);
  for (const char* s : {"zero", "one", "two", "three"}) list.AddString(s);
  list.SetCurSel(2);
  platform::WindowImage shot = Shot();
  struct Row {
    int index;
    COLORREF background;
  } rows[] = {{0, RGB(255, 255, 255)}, {1, RGB(230, 230, 230)}, {2, kItemImage}, {3, RGB(230, 230, 230)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    CPoint p = ItemPoint(list, row.index, 120);
    EXPECT_EQ(shot.rgb(p.x, p.y), row.background);
  }
  CRect item;
  list.GetItemRect(0, &item);
  // The frame takes two pixels, the border ring and then a ring of item background, so item rects
  // in list client coordinates shift by kList's corner plus 2 onto the host.
  CRect itemOnHost(kList.left + 2, kList.top + 2 + item.top, kList.left + 2 + item.right, kList.top + 2 + item.bottom);
  EXPECT_FALSE(Box(shot, itemOnHost, kListText).IsRectEmpty());
  // Two rows down is the selected item, whose text is drawn in the hot text colour.
  itemOnHost.OffsetRect(0, 2 * item.Height());
  EXPECT_FALSE(Box(shot, itemOnHost, kListHotText).IsRectEmpty());

  // Frame: the ring in the border colour, then a ring of the item background.
  EXPECT_EQ(shot.rgb(kList.left, kList.top + 40), kBorder);
  EXPECT_EQ(shot.rgb(kList.left + 1, kList.top + 40), RGB(255, 255, 255));
  MoveTo(kList.left + 30, kList.top + 30);
  // Hovering over the list turns its border to the hot colour, and moving away restores it.
  Tick(7);
  EXPECT_EQ(Shot().rgb(kList.left, kList.top + 40), kHot);
  MoveTo(230, 150);
  Tick(7);
  EXPECT_EQ(Shot().rgb(kList.left, kList.top + 40), kBorder);

  // A click selects and tells the parent.
  Click(ItemPoint(list, 1).x, ItemPoint(list, 1).y);
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_EQ(host_.Count(70, LBN_SELCHANGE), 1);
}

TEST_F(SkinComboListBoxTest, ListWithoutStringsDrawsItsDataAndNothingForNull) {
  static const char kFirst[] = "first";
  CSkinListBox list;
  // Style 0 drops LBS_HASSTRINGS, so AddString stores the pointer itself as item data. kFirst is
  // static so the pointer stays valid while the list draws it, and the null item draws no text.
  MakeList(list, 0);
  list.AddString(kFirst);
  list.AddString(nullptr);
  platform::WindowImage shot = Shot();
  CRect item;
  list.GetItemRect(0, &item);
  CRect row(kList.left + 2, kList.top + 2 + item.top, kList.left + 2 + item.right, kList.top + 2 + item.bottom);
  EXPECT_FALSE(Box(shot, row, kListText).IsRectEmpty());
  row.OffsetRect(0, item.Height());
  EXPECT_TRUE(Box(shot, row, kListText).IsRectEmpty());
}

TEST_F(SkinComboListBoxTest, UnskinnedListUsesSystemColoursAndKeepsTheSystemFrame) {
  // With no default skin the list draws in system colours: the selection in COLOR_HIGHLIGHT, other
  // items in COLOR_WINDOW, and no skin border.
  CSkinListBox::SetDefaultSkin(nullptr);
  CSkinListBox list;
  MakeList(list);
  list.AddString("zero");
  list.AddString("one");
  list.SetCurSel(0);
  platform::WindowImage shot = Shot();
  EXPECT_EQ(shot.rgb(ItemPoint(list, 0, 120).x, ItemPoint(list, 0, 120).y), ::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(shot.rgb(ItemPoint(list, 1, 120).x, ItemPoint(list, 1, 120).y), ::GetSysColor(COLOR_WINDOW));
  EXPECT_NE(shot.rgb(kList.left, kList.top + 40), kBorder);

  // Skinned but without a client edge: the system's frame, the skin's items.
  CSkinListBox edgeless;
  edgeless.AttachSkinByName("DefaultListBox");
  ASSERT_TRUE(edgeless.CreateEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                                CRect(160, 50, 230, 150), &host_, 71));
  edgeless.AddString("zero");
  edgeless.AddString("one");
  shot = Shot();
  // Without WS_EX_CLIENTEDGE the skin draws no border at the left edge, yet the first item's
  // background at (220, 55) is the skin's white.
  EXPECT_NE(shot.rgb(160, 90), kBorder);
  EXPECT_EQ(shot.rgb(220, 50 + 5), RGB(255, 255, 255));
}

TEST_F(SkinComboListBoxTest, EmptyListDrawsOnlyAFocusRectangleWhenAsked) {
  struct Case {
    const char* section;
    bool focusRect;
  } cases[] = {{"DefaultListBox", true}, {"NoFocusList", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    CSkinListBox list;
    list.AttachSkinByName(c.section);
    MakeList(list);
    list.SetFocus();
    platform::WindowImage shot = Shot();
    int marked = 0;
    // Scans the first row inside the two-pixel frame, four pixels in from each side; with the
    // focus, an empty list draws a focus rectangle there only when its section sets
    // ShowFocusRect=True.
    for (int x = kList.left + 4; x < kList.right - 4; ++x) marked += shot.rgb(x, kList.top + 2) != RGB(255, 255, 255);
    if (c.focusRect) EXPECT_GT(marked, 20);
    else EXPECT_EQ(marked, 0);
    list.DestroyWindow();
  }
}

}  // namespace
