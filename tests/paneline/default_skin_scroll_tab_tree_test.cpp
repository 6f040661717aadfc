// The default skin's scroll-bar tiles, tab and tree sections: the tile grid
// is 9 square tiles wide and 3 high, the tab image has whole bands, and the
// tree's named pictures are there.
#include <gtest/gtest.h>

#include <string>

#include "Paneline/skin_manager.h"
#include "Paneline/tab_ctrl_skin.h"
#include "Paneline/tree_ctrl_skin.h"

namespace {

const std::string kSkinPath = std::string(DEFAULT_SKIN_DIR) + "\\config.ini";

class DefaultSkinScrollTabTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CSkinManager::instance().LoadSkin(kSkinPath.c_str())); }
  void TearDown() override { CSkinManager::instance().RemoveSkin(); }
};

TEST_F(DefaultSkinScrollTabTreeTest, SectionsAndPicturesLoad) {
  CImage* tiles = CSkinManager::instance().GetImage("ScrollBar");
  ASSERT_NE(tiles, nullptr);
  ASSERT_FALSE(tiles->IsNull());
  EXPECT_EQ(tiles->GetWidth() % 9, 0);
  EXPECT_EQ(tiles->GetHeight(), 3 * (tiles->GetWidth() / 9));

  CString path = kSkinPath.c_str();
  CTabCtrlSkin tab;
  ASSERT_TRUE(tab.Load(path, "DefaultTabCtrl"));
  EXPECT_EQ(tab.m_imgTop.GetHeight() % int(CTabCtrlSkin::kBandCount), 0);
  EXPECT_LE(2 * tab.m_nTopBorder, tab.m_imgTop.GetHeight() / int(CTabCtrlSkin::kBandCount));

  CTreeCtrlSkin tree;
  ASSERT_TRUE(tree.Load(path, "DefaultTreeCtrl"));
  EXPECT_NE(tree.m_clrBorder, tree.m_clrHotBorder);
  for (const char* name : {"checkedcbintrees", "cbintrees", "treeexpand", "treecollapse"}) {
    CImage* image = CSkinManager::instance().GetImage(name);
    ASSERT_NE(image, nullptr) << name;
    EXPECT_FALSE(image->IsNull()) << name;
  }
}

}  // namespace
