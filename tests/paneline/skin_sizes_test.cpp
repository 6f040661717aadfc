// A skin file with wrong numbers in it: the default skin with every size,
// margin, count and offset key set to 0, to negative numbers and to the
// largest int loads, and the standard controls paint with it (under the
// sanitizers, an overflow or an allocation for an absurd rectangle would
// end the test). Borders stay within their images.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Paneline/button_skin.h"
#include "Paneline/header_ctrl_skin.h"
#include "Paneline/skin_button.h"
#include "Paneline/skin_list_box.h"
#include "Paneline/skin_list_ctrl.h"
#include "Paneline/skin_progress_ctrl.h"
#include "Paneline/skin_slider_ctrl.h"
#include "Paneline/skin_tab_ctrl.h"
#include "Paneline/tab_ctrl_skin.h"
#include "tests/paneline/control_test_support.h"

namespace {

namespace fs = std::filesystem;
using paneline_test::SkinControlTest;

const std::string kDefaultSkin = DEFAULT_SKIN_DIR;

// Every key of the skin file that holds a size, margin, count or offset.
const char* const kSizeKeys[] = {
    "Border",          "LeftMargin",       "RightMargin",    "TopMargin",       "BottomMargin",
    "ImageCount",      "ItemBorder",       "TrackBorder",    "ChannelBorder",   "TopBorder",
    "BodyBorder",      "TabSpace",         "FrameTopLeft",   "FrameTopRight",   "FrameBottomLeft",
    "FrameBottomRight", "MinBoxOffsetX",   "MinBoxOffsetY",  "MinBoxNoMaxOffsetX", "MinBoxNoMaxOffsetY",
    "MaxBoxOffsetX",   "MaxBoxOffsetY",    "CloseBoxOffsetX", "CloseBoxOffsetY", "IconOffsetX",
    "IconOffsetY",     "CaptionOffsetX",   "CaptionOffsetY",
};

class SkinSizes : public SkinControlTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The default skin's images beside a copy of its file in which every
  // section begins with every size key set to `value` (the first of a
  // key's lines is the one read).
  void WriteSkinWithSizes(const std::string& value) {
    for (const auto& entry : fs::directory_iterator(kDefaultSkin))
      if (entry.path().filename() != "config.ini") fs::copy_file(entry.path(), dir_.file(entry.path().filename()));
    std::ifstream in(kDefaultSkin + "/config.ini", std::ios::binary);
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
      out << line << "\n";
      if (line.empty() || line[0] != '[' || line.rfind("[Default]", 0) == 0 || line.rfind("[Image]", 0) == 0 ||
          line.rfind("[Color]", 0) == 0 || line.rfind("[Font]", 0) == 0)
        continue;
      for (const char* key : kSizeKeys) out << key << "=" << value << "\n";
    }
    Write("skin.ini", out.str());
  }
};

TEST_P(SkinSizes, LoadAndPaintWithoutACrash) {
  WriteSkinWithSizes(GetParam());
  ASSERT_TRUE(CSkinManager::instance().LoadSkin(SkinPath().c_str()));

  CHeaderCtrlSkin header;
  ASSERT_TRUE(header.Load(SkinPath().c_str(), "DefaultHeaderCtrl"));
  EXPECT_GE(header.m_nItemBorder, 0);
  EXPECT_LE(header.m_nItemBorder, std::max(header.m_imgItem.GetWidth(), header.m_imgItem.GetHeight()));
  CTabCtrlSkin tab;
  ASSERT_TRUE(tab.Load(SkinPath().c_str(), "DefaultTabCtrl"));
  EXPECT_GE(tab.m_nTopBorder, 0);
  EXPECT_LE(tab.m_nTopBorder, std::max(tab.m_imgTop.GetWidth(), tab.m_imgTop.GetHeight()));
  EXPECT_LE(tab.m_nTabSpace, 32767);

  HWND hwnd = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 4, 4, 150, 70, host_.m_hWnd,
                              reinterpret_cast<HMENU>(intptr_t(10)), nullptr, nullptr);
  auto list = std::make_unique<CSkinListCtrl>();
  list->SubclassWindow(hwnd);
  list->InsertColumn(0, "Name", LVCFMT_LEFT, 70);
  list->InsertColumn(1, "Info", LVCFMT_RIGHT, 60);
  list->InsertItem(0, "row");
  CSkinButton button;
  ASSERT_TRUE(button.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(160, 4, 230, 30), &host_, 11));
  CSkinTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(160, 34, 236, 80), &host_, 12));
  tabs.InsertItem(0, "Main");
  tabs.InsertItem(1, "Sub");
  CSkinProgressCtrl progress;
  ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(4, 80, 150, 92), &host_, 13));
  progress.SetPos(40);
  CSkinSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_NOTICKS, CRect(4, 96, 150, 116), &host_, 14));
  CSkinListBox box;
  ASSERT_TRUE(box.CreateEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                           CRect(160, 84, 236, 150), &host_, 15));
  box.AddString("first");
  box.AddString("second");
  box.SetCurSel(1);

  platform::WindowImage shot = Shot();
  EXPECT_GT(shot.width, 0);
  list->DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Values, SkinSizes, ::testing::Values("0", "-1", "-2147483648", "2147483647"));

}  // namespace
