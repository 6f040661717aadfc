// The default skin's sections for the dialog and the standard controls:
// each loads into its description, with images whose bands fit the
// controls' band counts.
#include <gtest/gtest.h>

#include <string>

#include "Paneline/check_skin.h"
#include "Paneline/combo_box_skin.h"
#include "Paneline/dialog_skin.h"
#include "Paneline/edit_skin.h"
#include "Paneline/label_skin.h"
#include "Paneline/link_skin.h"
#include "Paneline/list_box_skin.h"
#include "Paneline/progress_ctrl_skin.h"
#include "Paneline/radio_skin.h"
#include "Paneline/skin_combo_box.h"
#include "Paneline/skin_manager.h"
#include "Paneline/slider_ctrl_skin.h"
#include "tests/paneline/control_test_support.h"

namespace {

// The default skin's config.ini, joined to the build-defined folder with a backslash.
const std::string kSkinPath = std::string(DEFAULT_SKIN_DIR) + "\\config.ini";

class DefaultSkinControlsTest : public ::testing::Test {
 protected:
  // The skin is loaded into the manager before each test and removed in TearDown, so no test sees
  // another's loaded skin.
  void SetUp() override { ASSERT_TRUE(CSkinManager::instance().LoadSkin(kSkinPath.c_str())); }
  void TearDown() override { CSkinManager::instance().RemoveSkin(); }
};

TEST_F(DefaultSkinControlsTest, EverySectionLoadsWithImagesOfWholeBands) {
  CString path = kSkinPath.c_str();
  CDialogSkin dialog;
  ASSERT_TRUE(dialog.Load(path, "DefaultDialog"));
  // The frame's top and bottom images must have even heights, so that each splits into two equal
  // bands.
  EXPECT_EQ(dialog.m_imgFrameTop.GetHeight() % 2, 0);
  EXPECT_EQ(dialog.m_imgFrameBottom.GetHeight() % 2, 0);
  for (CImage* box : {&dialog.m_imgMinBox, &dialog.m_imgMaxBox, &dialog.m_imgRestoreBox, &dialog.m_imgCloseBox})
    EXPECT_EQ(box->GetHeight() % CDialogSkin::kBoxBands, 0);
  // The title area must reach below the close box, whose bottom edge is its y plus the height of
  // one band.
  EXPECT_GT(dialog.TopHeight(), dialog.m_ptCloseBox.y + dialog.m_imgCloseBox.GetHeight() / CDialogSkin::kBoxBands);

  CLabelSkin label;
  EXPECT_TRUE(label.Load(path, "DefaultLabel"));
  CLinkSkin link;
  EXPECT_TRUE(link.Load(path, "DefaultLink"));
  EXPECT_NE(link.m_clrNormal, link.m_clrHovered);

  CCheckSkin check;
  ASSERT_TRUE(check.Load(path, "DefaultCheck"));
  // Each band of the check image is square, so the height is the width times the band count.
  EXPECT_EQ(check.m_image.GetHeight(), check.m_image.GetWidth() * int(CCheckSkin::kBandCount));
  CRadioSkin radio;
  ASSERT_TRUE(radio.Load(path, "DefaultRadio"));
  EXPECT_EQ(radio.m_image.GetHeight(), radio.m_image.GetWidth() * int(CRadioSkin::kBandCount));

  CEditSkin edit;
  ASSERT_TRUE(edit.Load(path, "DefaultEdit"));
  EXPECT_TRUE(edit.m_bRoundBorder);
  CComboBoxSkin combo;
  ASSERT_TRUE(combo.Load(path, "DefaultComboBox"));
  EXPECT_FALSE(combo.m_imgBackground.IsNull());
  EXPECT_EQ(combo.m_imgArrow.GetHeight() % CComboBoxSkin::kBandCount, 0u);
  CListBoxSkin list;
  ASSERT_TRUE(list.Load(path, "DefaultListBox"));
  EXPECT_NE(list.m_clrItemBg, list.m_clrEvenItemBg);

  CProgressCtrlSkin progress;
  ASSERT_TRUE(progress.Load(path, "DefaultProgressCtrl"));
  CSliderCtrlSkin slider;
  ASSERT_TRUE(slider.Load(path, "DefaultSliderCtrl"));
  EXPECT_EQ(slider.m_imgThumb.GetHeight() % CSliderCtrlSkin::kThumbBands, 0u);
}

// The drop-down button's face lies over the right end of the frame; the
// frame's outline still runs whole round it, in the normal and the hot
// colour.
class DefaultSkinComboTest : public paneline_test::SkinControlTest {};

TEST_F(DefaultSkinComboTest, TheOutlineRunsWholeRoundTheDropDownButton) {
  // This fixture loads no skin by itself, so the skin is loaded here, before the combo box is
  // created; the fixture's TearDown removes it.
  ASSERT_TRUE(CSkinManager::instance().LoadSkin(kSkinPath.c_str()));
  CComboBoxSkin skin;
  ASSERT_TRUE(skin.Load(kSkinPath.c_str(), "DefaultComboBox"));
  ASSERT_TRUE(skin.m_bRoundBorder);
  CSkinComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(20, 20, 180, 120), &host_, 1));
  combo.AddString("Camera 1");
  combo.SetCurSel(0);
  CRect rc;
  combo.GetWindowRect(&rc);
  // The rectangle is converted to host client coordinates so that it indexes the pixels returned
  // by Shot().
  host_.ScreenToClient(&rc);
  // Pixels of the outline beside and round the button that are not `colour`.
  auto off_outline = [&](COLORREF colour) {
    platform::WindowImage shot = Shot();
    int off = 0;
    for (int x = rc.right - CSkinComboBox::kButtonWidth; x < rc.right - 2; ++x)
      off += (shot.rgb(x, rc.top) != colour) + (shot.rgb(x, rc.bottom - 1) != colour);
    for (int y = rc.top + 2; y < rc.bottom - 2; ++y) off += shot.rgb(rc.right - 1, y) != colour;
    off += (shot.rgb(rc.right - 2, rc.top + 1) != colour) + (shot.rgb(rc.right - 2, rc.bottom - 2) != colour);
    return off;
  };
  EXPECT_EQ(off_outline(skin.m_clrBorder), 0) << "normal";
  MoveTo(rc.CenterPoint().x, rc.CenterPoint().y);
  // After the pointer moves over the box, seven fade periods must bring the border fully to the
  // hot colour.
  Tick(7);
  EXPECT_EQ(off_outline(skin.m_clrHotBorder), 0) << "hot";
}

}  // namespace
