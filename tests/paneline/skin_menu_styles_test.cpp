// Measuring and painting owner-drawn items in each style, pixels probed;
// and a skinned menu tracked for a framework window, whose default handlers
// hand WM_MEASUREITEM and WM_DRAWITEM of menus to the menu object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Paneline/skin_menu.h"
#include "Paneline/skin_menu_hook.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "platform/gui/resources.h"
#include "platform/gui/system_settings.h"
#include "tests/paneline/menu_test_support.h"

namespace {

// Every item is painted into a 200 x 24 rectangle at the origin, and all probed coordinates count
// from there.
constexpr int kWidth = 200, kHeight = 24;

// A memory DC an item is painted into.
struct Surface {
  Surface() {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    old = dc.SelectObject(&bitmap);
    // RGB(1, 1, 1) marks every pixel the item leaves unpainted, so it can be told apart from any
    // colour the styles paint.
    dc.FillSolidRect(0, 0, kWidth, kHeight, RGB(1, 1, 1));
  }
  // Members are destroyed in reverse order, bitmap before dc, so the original bitmap is reselected
  // first; the CBitmap then deletes a bitmap that is no longer selected.
  ~Surface() { dc.SelectObject(old); }
  COLORREF at(int x, int y) { return dc.GetPixel(x, y); }
  // Pixels of `color` in columns [from, to).
  int count(COLORREF color, int from, int to) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = from; x < to; ++x) n += at(x, y) == color;
    return n;
  }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

// The size of `text` in the system menu font.
CSize menu_text_extent(const char* text, int length) {
  // The font is built from the system's menu font in the non-client metrics, measured on a screen
  // DC, and every GDI object is released before returning.
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  HFONT font = CreateFontIndirectA(&ncm.lfMenuFont);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE s{};
  GetTextExtentPoint32A(dc, text, length, &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return CSize(s.cx, s.cy);
}

// The style functions are public members; the test calls them directly.
class MenuStylesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::register_resource(RT_BITMAP, MAKEINTRESOURCE(800), menu_test::solid(16, 16, RGB(40, 80, 160)));
    // SM_CYMENU is fixed at 19 so that the 19 / 2 term in the XP width is known.
    platform::set_system_metric(SM_CYMENU, 19);
    ASSERT_TRUE(menu_.CreatePopupMenu());
    menu_.AppendODMenu("Open\tCtrl+O", MF_STRING, 101);
    // Empty text with command 0 makes record 1 a separator, measured as 3 x 3 below.
    menu_.AppendODMenu(nullptr, MF_STRING, 0);
    menu_.AppendODMenu("Icon", MF_STRING, 102);
    menu_.AppendODMenu("Checked", MF_STRING | MF_CHECKED, 103);
    // Bitmap 800 gives record 2 (command 102) its icon, RGB(40, 80, 160).
    ASSERT_TRUE(menu_.ModifyODMenu(nullptr, 102, 800));
  }
  void TearDown() override {
    g_bMenuHighContrast = FALSE;
    CSkinMenu::SetXpBlendig(TRUE);
    CSkinMenu::SetMenuDrawMode(2);
  }

  CSkinMenuItemData* record(int i) { return menu_.GetRecord(i); }

  // Fills the structure as the system does for a menu item: the item id and the item data pointing
  // at the record; the style function writes itemWidth and itemHeight back into it.
  MEASUREITEMSTRUCT measure(void (CSkinMenu::*fn)(LPMEASUREITEMSTRUCT, BOOL), int i) {
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, record(i)->m_nID, 0, 0, reinterpret_cast<ULONG_PTR>(record(i))};
    (menu_.*fn)(&mis, FALSE);
    return mis;
  }

  void draw(void (CSkinMenu::*fn)(LPDRAWITEMSTRUCT, BOOL), int i, UINT state, Surface& s) {
    // The menu handle rides in hwndItem, and the item is drawn whole into the full 200 x 24
    // rectangle of the surface's DC.
    DRAWITEMSTRUCT dis{ODT_MENU, 0, record(i)->m_nID, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(menu_.m_hMenu),
                       s.dc.m_hDC, RECT{0, 0, kWidth, kHeight}, reinterpret_cast<ULONG_PTR>(record(i))};
    (menu_.*fn)(&dis, FALSE);
  }

  static CSize extent(const char* text, int length) { return menu_text_extent(text, length); }

  CSkinMenu menu_;
};


TEST_F(MenuStylesTest, MeasuringFollowsEachStylesRules) {
  MEASUREITEMSTRUCT xp = measure(&CSkinMenu::MeasureItem_WinXP, 0);
  MEASUREITEMSTRUCT icy = measure(&CSkinMenu::MeasureItem_Icy, 0);
  MEASUREITEMSTRUCT old = measure(&CSkinMenu::MeasureItem_OldStyle, 0);
  // XP and Icy give 22 and the classic style gives 20, all from the same font.
  EXPECT_EQ(xp.itemHeight, 22u);
  EXPECT_EQ(icy.itemHeight, 22u);
  EXPECT_EQ(old.itemHeight, 20u);
  // The XP styles measure a tab as the three letters "nnn".
  EXPECT_EQ(int(xp.itemWidth), 16 + extent("OpennnnCtrl+O", 13).cx + 19 / 2 + 6);
  EXPECT_EQ(int(icy.itemWidth), extent("OpennnnCtrl+O", 13).cx + 2 * 16 + 2);
  // The classic style measures the real tab, with 2 x 16 + 2 = 34 around the text, as Icy does.
  EXPECT_EQ(int(old.itemWidth), extent("Open\tCtrl+O", 11).cx + 2 * 16 + 2);
  for (auto fn : {&CSkinMenu::MeasureItem_WinXP, &CSkinMenu::MeasureItem_Icy, &CSkinMenu::MeasureItem_OldStyle}) {
    MEASUREITEMSTRUCT sep = measure(fn, 1);
    EXPECT_EQ(sep.itemWidth, 3u);
    EXPECT_EQ(sep.itemHeight, 3u);
  }

  // Titles: 3-D lines add 8 to the height; a vertical title never has a
  // width below 0.
  menu_.SetMenuTitle("Title", 0x10);
  MEASUREITEMSTRUCT title = measure(&CSkinMenu::MeasureItem_WinXP, 0);
  menu_.SetMenuTitle("Title", 0);
  MEASUREITEMSTRUCT plain = measure(&CSkinMenu::MeasureItem_WinXP, 0);
  EXPECT_EQ(title.itemHeight, plain.itemHeight + 8);
  // The check width is raised to 200 so the title's computed width would fall below 0, then
  // restored; the measured width stays at 0.
  int check = GetSystemMetrics(SM_CXMENUCHECK);
  platform::set_system_metric(SM_CXMENUCHECK, 200);
  menu_.SetMenuTitle("Title", 0x02);
  EXPECT_EQ(measure(&CSkinMenu::MeasureItem_WinXP, 0).itemWidth, 0u);
  platform::set_system_metric(SM_CXMENUCHECK, check);
}

TEST_F(MenuStylesTest, Xp2003ItemsHaveTheirColumnDividerAndSelection) {
  // The 2003 style paints these fixed colours whatever the system colours are.
  const COLORREF column = RGB(236, 240, 241), divider = RGB(211, 212, 214), back = RGB(254, 254, 254);
  Surface plain;
  draw(&CSkinMenu::DrawItem_XP_2003, 0, 0, plain);
  EXPECT_EQ(plain.at(2, 2), column);
  // The divider is the last column of the 16 + 10 wide icon column, at x = 25; the background
  // starts at x = 26.
  EXPECT_EQ(plain.at(16 + 10 - 1, 2), divider);
  EXPECT_EQ(plain.at(16 + 10, 2), back);
  EXPECT_EQ(plain.at(120, 1), back);
  // The shortcut ends against the text rectangle's right end, moved 5 right.
  int right_end = kWidth - 15 + 5;
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);  // a plain item's text
  EXPECT_GT(plain.count(ink, right_end - 40, right_end), 0);
  EXPECT_EQ(plain.count(ink, right_end + 1, kWidth), 0);

  Surface selected;
  draw(&CSkinMenu::DrawItem_XP_2003, 0, ODS_SELECTED, selected);
  // The selected item gets a one-pixel frame at its corner and the selection colour inside it.
  EXPECT_EQ(selected.at(0, 0), RGB(55, 49, 51)) << "frame";
  EXPECT_EQ(selected.at(120, 2), RGB(50, 127, 205)) << "selection";
  EXPECT_GT(selected.count(RGB(255, 255, 255), 30, kWidth), 0) << "white text";

  Surface separator;
  draw(&CSkinMenu::DrawItem_XP_2003, 1, 0, separator);
  EXPECT_EQ(separator.at(120, kHeight / 2), RGB(203, 203, 203));
  EXPECT_EQ(separator.at(120, 0), back);
  // The separator is a line at mid-height on the background, and the icon column still runs on its
  // left.
  EXPECT_EQ(separator.at(2, kHeight / 2), column) << "the column runs through separators";

  Surface checked;
  draw(&CSkinMenu::DrawItem_XP_2003, 3, ODS_CHECKED, checked);
  EXPECT_EQ(checked.at(3, 3), RGB(255, 192, 111)) << "the check box";
  // The check mark's ink is counted only in columns 1 to 23, inside the check box.
  EXPECT_GT(checked.count(GetSysColor(COLOR_MENUTEXT), 1, 24), 0) << "the Marlett check mark";

  // The icon: dimmed from its set while blending, as loaded otherwise.
  Surface icon;
  draw(&CSkinMenu::DrawItem_XP_2003, 2, 0, icon);
  // The 16 x 16 icon is drawn from x = 5, so x = 13 is its middle column.
  EXPECT_EQ(icon.at(5 + 8, 12), DarkenColor(50, RGB(40, 80, 160)));
  // Blending is a global switch; TearDown turns it back on.
  CSkinMenu::SetXpBlendig(FALSE);
  Surface unblended;
  draw(&CSkinMenu::DrawItem_XP_2003, 2, 0, unblended);
  EXPECT_EQ(unblended.at(5 + 8, 12), RGB(40, 80, 160));
}

TEST_F(MenuStylesTest, XpItemsAndHighContrast) {
  COLORREF bar = CSkinMenu::GetMenuBarColor(menu_.m_hMenu), window = GetSysColor(COLOR_WINDOW);
  Surface plain;
  draw(&CSkinMenu::DrawItem_WinXP, 0, 0, plain);
  // The argument order decides which colour dominates: the icon column mixes the bar into the
  // window colour, and the body mixes the window into the bar.
  EXPECT_EQ(plain.at(2, 2), MixColor86(bar, window)) << "icon column";
  EXPECT_EQ(plain.at(120, 1), MixColor86(window, bar));
  Surface selected;
  draw(&CSkinMenu::DrawItem_WinXP, 0, ODS_SELECTED, selected);
  EXPECT_EQ(selected.at(0, 0), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(selected.at(120, 2), GetXpHighlightColor());
  // High contrast is a global; TearDown clears it.
  g_bMenuHighContrast = TRUE;
  Surface contrast;
  draw(&CSkinMenu::DrawItem_WinXP, 0, ODS_SELECTED, contrast);
  EXPECT_EQ(contrast.at(0, 0), GetSysColor(COLOR_BTNTEXT));
}

TEST_F(MenuStylesTest, ClassicIcyAndSpecialItems) {
  Surface old;
  draw(&CSkinMenu::DrawItem_OldStyle, 0, ODS_SELECTED, old);
  EXPECT_EQ(old.at(120, 1), GetSysColor(COLOR_HIGHLIGHT));
  Surface special;
  draw(&CSkinMenu::DrawItem_SpecialStyle, 0, 0, special);
  EXPECT_EQ(special.at(120, 1), GetSysColor(COLOR_MENU)) << "popups of the special style are classic";
  Surface icy;
  draw(&CSkinMenu::DrawItem_Icy, 0, 0, icy);
  COLORREF top = icy.at(120, 0), bottom = icy.at(120, kHeight - 1);
  EXPECT_NE(top, bottom) << "a shaded item";
  // Icy shades from light at the top to dark at the bottom, compared by the sum of red, green and
  // blue.
  EXPECT_GT(GetRValue(top) + GetGValue(top) + GetBValue(top), GetRValue(bottom) + GetGValue(bottom) + GetBValue(bottom));
  // Grayed text is embossed in the classic style.
  menu_.EnableMenuItem(101, MF_GRAYED);
  Surface grayed;
  draw(&CSkinMenu::DrawItem_OldStyle, 0, ODS_GRAYED, grayed);
  // Both the grey and the highlight colour appear in the text: the embossed look.
  EXPECT_GT(grayed.count(GetSysColor(COLOR_GRAYTEXT), 0, kWidth), 0);
  EXPECT_GT(grayed.count(GetSysColor(COLOR_BTNHIGHLIGHT), 0, kWidth), 0);
}

TEST_F(MenuStylesTest, DisabledItemsAreSelectedOnlyWhenAllowed) {
  // The mode is not reset in TearDown, so it is restored at the end; EXPECT failures do not stop
  // the test from getting there.
  CSkinMenu::SetSelectDisableMode(FALSE);
  Surface mouse;
  draw(&CSkinMenu::DrawItem_XP_2003, 0, ODS_SELECTED | ODS_GRAYED, mouse);
  EXPECT_NE(mouse.at(120, 2), RGB(50, 127, 205)) << "not drawn selected under the mouse";
  Surface keyboard;
  // The same item is drawn selected twice in a row; only the second draw shows the selection
  // frame.
  draw(&CSkinMenu::DrawItem_XP_2003, 0, ODS_SELECTED | ODS_GRAYED, keyboard);
  EXPECT_EQ(keyboard.at(0, 0), RGB(55, 49, 51)) << "reached again without moving: the keyboard mark";
  CSkinMenu::SetSelectDisableMode(TRUE);
}

// ---- A skinned menu on a framework window --------------------------------------------------------

class Owner : public CWnd {};

// A skinned popup as the layer shows it, with its items' rectangles in the
// window picture's coordinates.
struct ShownMenu {
  platform::WindowImage image;
  // One rectangle for each menu item, in the order of GetMenuItemCount.
  std::vector<RECT> items;
};

// Tracks `menu` for `owner`, takes the popup's picture, then closes it.
ShownMenu show(CSkinMenu& menu, CWnd& owner) {
  ShownMenu shown;
  // Runs once the popup shows. GetMenuItemRect gives screen coordinates, so each rectangle is
  // shifted by the window's origin into the picture's coordinates.
  menu_test::play_on_menu({[&](HWND w) {
    RECT window;
    GetWindowRect(w, &window);
    shown.image = platform::render_window(w);
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
      RECT r{};
      GetMenuItemRect(owner.m_hWnd, menu.m_hMenu, i, &r);
      OffsetRect(&r, -window.left, -window.top);
      shown.items.push_back(r);
    }
    menu_test::press({VK_ESCAPE});
  }});
  // With TPM_RETURNCMD the choice is returned rather than sent, and Escape ends tracking with
  // nothing chosen.
  menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner);
  // The script is cleared so that no later message loop runs leftover steps.
  platform::set_idle_handler({});
  return shown;
}

class SkinnedMenuShown : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr));
    ASSERT_TRUE(menu_.CreatePopupMenu());  // mode 8: the 2003 items
  }
  void TearDown() override { owner_.DestroyWindow(); }

  Owner owner_;
  CSkinMenu menu_;
};

// The popup hands its items a DC with the menu font selected: the label is
// drawn in the font it was measured with, whole, as the menu font draws it.
TEST_F(SkinnedMenuShown, Xp2003LabelsAreDrawnInTheFontTheyWereMeasuredWith) {
  const char* label = "Checked+icon";
  menu_.AppendODMenu(label, MF_STRING | MF_CHECKED, 301);
  menu_.AppendODMenu("Plain", MF_STRING, 302);
  ShownMenu s = show(menu_, owner_);
  ASSERT_EQ(s.items.size(), 2u);
  const RECT item = s.items[0];
  // w is the label's width in the menu font; h is the item's height, so the reference has the
  // item's exact size.
  const int w = menu_text_extent(label, int(strlen(label))).cx, h = item.bottom - item.top;
  const COLORREF back = RGB(254, 254, 254);
  // The label alone, in the menu font, on the item's background.
  CDC reference;
  reference.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateBitmap(w, h, 1, 32, nullptr);
  CBitmap* old_bitmap = reference.SelectObject(&bitmap);
  reference.FillSolidRect(0, 0, w, h, back);
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  CFont font;
  font.CreateFontIndirect(&ncm.lfMenuFont);
  CFont* old_font = reference.SelectObject(&font);
  // Transparent text in the plain item's text colour on the item's background reproduces what the
  // item should paint.
  reference.SetBkMode(TRANSPARENT);
  reference.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  CRect r(0, 0, w, h);
  reference.DrawText(label, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);

  int text_left = item.left + 16 + 10 + 4 + 5;  // icon column, gap, the label's offset
  int differing = 0, ink = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x + 1 < w; ++x) {
      COLORREF want = reference.GetPixel(x, y);
      ink += want != back;
      differing += s.image.rgb(text_left + x, item.top + y) != want;
    }
  reference.SelectObject(old_font);
  reference.SelectObject(old_bitmap);
  // At least 50 ink pixels, so an empty reference cannot pass the comparison.
  EXPECT_GT(ink, 50);
  EXPECT_EQ(differing, 0) << "the label is not the menu font's picture of it";
}

// A vertical title measures no height; the popup still has it paint its
// column: a gradient from the light menu colour down to the caption
// colour, with the text in the caption text colour.
TEST_F(SkinnedMenuShown, AVerticalTitleRunsDownTheMenusSide) {
  menu_.AppendODMenu("First", MF_STRING, 301);
  menu_.AppendODMenu("Second", MF_STRING, 302);
  menu_.AppendODMenu("Third", MF_STRING, 303);
  ASSERT_TRUE(menu_.SetMenuTitle("Title", 0x02 | 0x04));
  ShownMenu s = show(menu_, owner_);
  ASSERT_EQ(s.items.size(), 4u);
  const RECT title = s.items[0];
  // A title measured without height has equal top and bottom.
  EXPECT_EQ(title.top, title.bottom) << "measured without height";
  // x lies one pixel into the title's column; the rows run from the first real item's top to the
  // last pixel of the last item.
  int x = title.left + 1, top = s.items[1].top, bottom = s.items[3].bottom - 1;
  COLORREF light = MixColor86(GetSysColor(COLOR_WINDOW), CSkinMenu::GetMenuColor(nullptr));
  COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
  // Sum of the absolute differences of red, green and blue.
  auto distance = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
  };
  EXPECT_LT(distance(s.image.rgb(x, top), light), distance(s.image.rgb(x, top), caption)) << "light at the top";
  // The bottom is within 24 of the caption colour, with room for the gradient's rounding.
  EXPECT_LT(distance(s.image.rgb(x, bottom), caption), 24) << "the caption colour at the bottom";
  int text = 0;
  for (int y = top; y <= bottom; ++y)
    for (int tx = title.left; tx < s.items[1].left; ++tx) text += s.image.rgb(tx, y) == GetSysColor(COLOR_CAPTIONTEXT);
  EXPECT_GT(text, 10) << "the title's text";
}

TEST(SkinnedMenuOnAWindow, TheWindowsDefaultHandlersHandItemsToTheMenu) {
  Owner owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                             nullptr));
  CSkinMenu menu;  // mode 8: the 2003 items
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendODMenu("First", MF_STRING, 301);
  menu.AppendODMenu("Second", MF_STRING, 302);
  platform::WindowImage shown;
  RECT window{};
  menu_test::play_on_menu({
      [&](HWND w) {
        GetWindowRect(w, &window);
        shown = platform::render_window(w);
        // Two Down presses move from First to Second, so Enter returns 302.
        menu_test::press({VK_DOWN, VK_DOWN});
      },
      [](HWND) { menu_test::press({VK_RETURN}); },
  });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner), 302);
  platform::set_idle_handler({});
  ASSERT_GT(shown.width, 40);
  // Inside the themed frame (2 pixels) lies the first item's icon column.
  EXPECT_EQ(shown.rgb(2 + 3, 2 + 5), RGB(236, 240, 241));
  EXPECT_EQ(shown.rgb(2 + 80, 2 + 2), RGB(254, 254, 254));
  // Two items of at least 22 each show that the menu's own measuring was used.
  EXPECT_GE(window.bottom - window.top, 2 * 22) << "the items were measured by the menu";
  owner.DestroyWindow();
}

}  // namespace
