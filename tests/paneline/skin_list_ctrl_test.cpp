// The skinned report list and its header, headless, on a skin of solid
// colours: rows, highlight, stripes, icons, check boxes, text colours and
// line feeds seen in the rendered pixels; the frame's fade; row heights and
// image lists; the header's bands, fade, height and width lock; tips for
// cut-off labels; scroll bars and thumb drags; clicks and notifications
// reaching the parent through the skinned classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Paneline/header_ctrl_skin.h"
#include "Paneline/list_ctrl_skin.h"
#include "Paneline/skin_list_ctrl.h"
#include "Paneline/skin_painting.h"
#include "platform/base/clock.h"
#include "platform/gui/headless.h"
#include "platform/gui/message_loop.h"
#include "platform/gui/presenter.h"
#include "tests/paneline/test_skin.h"
#include "tests/support/temp_dir.h"

namespace {

using paneline_test::kKey;

// These colours are used both in the bitmaps WriteSkin draws and in the ini values, so pixels read
// back can be matched exactly; for example, kEvenBg is the EvenItemBgColor=240,240,240 below.
constexpr COLORREF kRowBg = RGB(255, 255, 255);
constexpr COLORREF kEvenBg = RGB(240, 240, 240);
constexpr COLORREF kHiEdge = RGB(30, 90, 200);
constexpr COLORREF kHiFill = RGB(200, 220, 250);
constexpr COLORREF kBorder = RGB(10, 20, 30);
constexpr COLORREF kHotBorder = RGB(200, 100, 0);
constexpr COLORREF kDisabledBorder = RGB(150, 150, 150);
constexpr COLORREF kText = RGB(0, 0, 160);
constexpr COLORREF kHotText = RGB(160, 0, 0);
constexpr COLORREF kColumnText = RGB(0, 130, 0);
constexpr COLORREF kChecked = RGB(0, 200, 0);
constexpr COLORREF kUnchecked = RGB(0, 0, 200);
constexpr COLORREF kIcon = RGB(250, 200, 0);
constexpr COLORREF kTile = RGB(250, 250, 200);
constexpr COLORREF kEvenTile = RGB(200, 250, 250);
constexpr COLORREF kLine = RGB(90, 90, 90);
// Stacked top to bottom into header.bmp as four 12 by 12 bands. The tests see band 0 at rest, band
// 1 hot and band 2 pressed.
constexpr COLORREF kHeaderBands[4] = {RGB(220, 220, 220), RGB(255, 230, 150), RGB(120, 160, 220), RGB(0, 0, 0)};
constexpr COLORREF kHeaderText = RGB(100, 0, 100);

// The list sits at (10, 10) of the host, 200 x 160 with a 2-pixel edge, so
// its client area starts at (12, 12); the header is 20 high, rows 20 high.
constexpr int kListX = 10, kListY = 10, kListW = 200, kListH = 160;
// The 2-pixel client edge puts the client origin at (12, 12) in host co-ordinates; MoveTo, Click
// and At all add this.
constexpr int kClientX = kListX + 2, kClientY = kListY + 2;
constexpr int kRowH = 20, kHeaderH = 20;
constexpr int kListId = 1002;

// A row-major w by h block of one colour; the size is computed in size_t.
std::vector<COLORREF> Solid(int w, int h, COLORREF c) { return std::vector<COLORREF>(size_t(w) * h, c); }

// Records the notifications its controls send.
class CHost : public CWnd {
 public:
  // `codes` and `items` grow together, one entry per notification; `items` holds -1 for codes that
  // are neither list clicks, item changes nor header codes.
  std::vector<UINT> codes;
  std::vector<int> items;

 protected:
  // Every notification is recorded before the base handling runs, whether or not the base handles
  // it.
  BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMHDR*>(lp);
    codes.push_back(nm->code);
    bool list = nm->code == NM_CLICK || nm->code == LVN_ITEMCHANGED;
    // Header codes count down from HDN_FIRST, so as unsigned values they lie at or below HDN_FIRST
    // and above HDN_FIRST - 100.
    bool header = nm->code <= HDN_FIRST && nm->code > HDN_FIRST - 100;
    items.push_back(list ? reinterpret_cast<NMLISTVIEW*>(lp)->iItem
                         : header ? reinterpret_cast<NMHEADER*>(lp)->iItem : -1);
    return CWnd::OnNotify(wp, lp, result);
  }
};

class SkinListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed test clock, so fade and tooltip timers move only when Wait or Tick advance it.
    platform::set_test_clock(1'700'000'000'000);
    WriteSkin();
    ASSERT_TRUE(CSkinManager::instance().LoadSkin(SkinPath()));
    // The host, 260 by 220, holds the 200 by 160 list at (10, 10) and leaves room around it for
    // moves off the list.
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 260, 220, nullptr, nullptr));
  }
  void TearDown() override {
    list_.reset();
    host_.DestroyWindow();
    platform::pump_messages();
    CSkinManager::instance().RemoveSkin();
    platform::clear_test_clock();
  }

  void Write(const std::string& name, const std::string& text) {
    // Binary mode writes each "\n" as it is, with no line-end translation.
    std::ofstream(dir_.file(name), std::ios::binary) << text;
  }
  std::string SkinPath() const { return dir_.path() + "\\skin.ini"; }

  void WriteSkin() {
    using paneline_test::WriteBmp24;
    // The highlight: a 2-pixel edge round a fill, its top-left pixel keyed.
    std::vector<COLORREF> hi(144, kHiEdge);
    // hi.bmp is 12 by 12: a 2-pixel edge round an 8 by 8 fill from (2, 2) to (9, 9), indexed y *
    // 12 + x.
    for (int y = 2; y < 10; ++y)
      for (int x = 2; x < 10; ++x) hi[size_t(y) * 12 + x] = kHiFill;
    hi[0] = kKey;
    WriteBmp24(dir_.file("hi.bmp"), 12, 12, hi);
    std::vector<COLORREF> check = Solid(10, 10, kChecked), uncheck = Solid(10, 10, kUnchecked);
    // Each check image has its top-left pixel in the key colour.
    check[0] = uncheck[0] = kKey;
    WriteBmp24(dir_.file("check.bmp"), 10, 10, check);
    WriteBmp24(dir_.file("uncheck.bmp"), 10, 10, uncheck);
    // The tiles are 8 wide and exactly one row high, so one tile covers the full height of a row.
    WriteBmp24(dir_.file("tile.bmp"), 8, kRowH, Solid(8, kRowH, kTile));
    WriteBmp24(dir_.file("eventile.bmp"), 8, kRowH, Solid(8, kRowH, kEvenTile));
    // A 4 by 2 line, which the rows test finds in the two bottom pixel rows of each row.
    WriteBmp24(dir_.file("line.bmp"), 4, 2, Solid(4, 2, kLine));
    std::vector<COLORREF> bands;
    // Each band is appended whole, so band i occupies rows 12*i to 12*i+11 of the 12 by 48 image.
    for (COLORREF c : kHeaderBands) {
      std::vector<COLORREF> band = Solid(12, 12, c);
      bands.insert(bands.end(), band.begin(), band.end());
    }
    WriteBmp24(dir_.file("header.bmp"), 12, 48, bands);
    // The arrow image is needed: NoArrow, which leaves it out, fails to load.
    WriteBmp24(dir_.file("arrow.bmp"), 4, 4, Solid(4, 4, kBorder));
    std::string colours = "BorderColor=10,20,30\nHotBorderColor=200,100,0\nDisabledBorderColor=150,150,150\n"
                          "TextColor=0,0,160\nHotTextColor=160,0,0\nFont=Tahoma,-16,B\n";
    // NoItemImage names a bitmap that is never written, and NoArrow has no ArrowImage; the
    // descriptions test expects both loads to fail. PlainRows has no row colours, so it shows
    // their defaults.
    Write("skin.ini",
          "[Default]\nTransparentColor=255,0,255\nShowFocusRect=False\n"
          "[Image]\nCheckImg=check.bmp\nUnCheckImg=uncheck.bmp\n"
          "[TestList]\nItemImage=hi.bmp\nItemBorder=2\nLeftMargin=3\nItemBgColor=255,255,255\n"
          "EvenItemBgColor=240,240,240\n" + colours +
          "[ImageRows]\nItemImage=hi.bmp\nItemBorder=2\nItemBgColor=255,255,255\nEvenItemBgColor=240,240,240\n"
          "ItemBgImage=tile.bmp\nEvenItemBgImage=eventile.bmp\nItemLine=line.bmp\n" + colours +
          "[PlainRows]\nItemImage=hi.bmp\n"
          "[NoItemImage]\nItemImage=absent.bmp\nItemBgColor=1,2,3\n"
          "[DefaultHeaderCtrl]\nItemImage=header.bmp\nArrowImage=arrow.bmp\nItemBorder=2\nTextColor=100,0,100\n"
          "Font=Tahoma,-16,B\n"
          "[NoArrow]\nItemImage=header.bmp\n");
  }

  // A report list made by the window system and then taken over, as the
  // program's dialog does, with two columns and the given rows.
  // One 8x8 icon of the icon colour.
  static void MakeIcons(CImageList& icons) {
    // An 8 by 8 list with no mask flag, starting empty and growing by one.
    ASSERT_TRUE(icons.Create(8, 8, ILC_COLOR24, 0, 1));
    CImage icon;
    ASSERT_TRUE(icon.Create(8, 8, 24));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) icon.SetPixel(x, y, kIcon);
    // The icon has no key pixel, so all 64 pixels show in the icon colour; the ASSERT checks it
    // became image 0, the index the tests refer to.
    ASSERT_EQ(ImageList_AddMasked(icons.GetSafeHandle(), icon, kKey), 0);
  }

  // Makes the list, subclasses it, attaches a skin section, sets the header and row heights, adds
  // two columns and the rows, then pumps so that everything is painted.
  CSkinListCtrl& MakeList(std::vector<const char*> rows, DWORD style = LVS_SHOWSELALWAYS,
                          const char* section = "TestList", DWORD exStyle = WS_EX_CLIENTEDGE) {
    // LVS_REPORT is always added to `style`; `exStyle` defaults to the client edge that the
    // skinned frame draws over.
    HWND hwnd = CreateWindowExA(exStyle, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, kListX, kListY,
                                kListW, kListH, host_.m_hWnd, reinterpret_cast<HMENU>(intptr_t(kListId)), nullptr,
                                nullptr);
    list_ = std::make_unique<CSkinListCtrl>();
    list_->SubclassWindow(hwnd);
    // With a null section, no named skin is attached here.
    if (section) list_->AttachSkinByName(section);
    list_->SetHeaderHeight(kHeaderH);
    list_->InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    list_->InsertColumn(1, "Info", LVCFMT_RIGHT, 80);
    // A row height of kRowH keeps Row()'s geometry true: header 20, then rows of 20.
    list_->SetItemHeight(kRowH);
    for (const char* text : rows) list_->InsertItem(list_->GetItemCount(), text);
    Pump();
    return *list_;
  }

  // Input goes through the windows' PreTranslateMessage first, as in the
  // program's message loop.
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A message that AfxPreTranslateMessage takes is neither translated nor dispatched.
      if (AfxPreTranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // Advancing the clock before pumping lets every timer that has now come due fire in this pump.
  static void Wait(int ms) {
    platform::advance_test_clock(ms);
    Pump();
  }
  static void Tick(int ticks = 1) {
    // One tick is one fade period, so each Tick is one step of a fade.
    for (int i = 0; i < ticks; ++i) Wait(int(CSkinHoverFade::kPeriodMs));
  }
  // Mouse input at a point of the list's client area.
  static void MoveTo(int x, int y) {
    platform::inject_mouse_move(kClientX + x, kClientY + y);
    Pump();
  }
  static void Click(int x, int y) {
    // The 1000 ms gap keeps this press from pairing with an earlier one as a double-click.
    platform::advance_test_clock(1000);
    MoveTo(x, y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, kClientX + x, kClientY + y);
    Pump();
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, kClientX + x, kClientY + y);
    Pump();
  }
  static void DoubleClick(int x, int y) {
    // The second press comes 50 ms after the first click, at the same point, so it counts as a
    // double-click.
    Click(x, y);
    platform::advance_test_clock(50);
    for (bool down : {true, false}) {
      platform::inject_mouse_button(platform::MouseButton::kLeft, down, kClientX + x, kClientY + y);
      Pump();
    }
  }
  // Press at x0, move to x1 with the button down, release at x1, all on row y of the client area.
  static void Drag(int x0, int x1, int y) {
    platform::advance_test_clock(1000);
    MoveTo(x0, y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, true, kClientX + x0, kClientY + y);
    Pump();
    MoveTo(x1, y);
    platform::inject_mouse_button(platform::MouseButton::kLeft, false, kClientX + x1, kClientY + y);
    Pump();
  }

  // Pumping first lets pending paints land before the host is rendered.
  platform::WindowImage Shot() {
    Pump();
    return platform::render_window(host_);
  }
  // A pixel of the list's client area, or (window = true) of its window.
  COLORREF At(int x, int y, bool window = false) {
    // With `window` set, the offsets count from the list's window corner, frame included;
    // otherwise they count from the client origin.
    return Shot().rgb(window ? kListX + x : kClientX + x, window ? kListY + y : kClientY + y);
  }
  // The box round the pixels of `color` inside `area` of the list's client
  // area (client co-ordinates); empty when there are none.
  CRect Box(COLORREF color, CRect area) {
    // The box starts inverted and empty. Right and bottom are exclusive: matches at x = 3 to 5
    // give left 3 and right 6. With no match, an empty CRect comes back.
    platform::WindowImage shot = Shot();
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (shot.rgb(kClientX + x, kClientY + y) == color) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box.left == INT_MAX ? CRect() : box;
  }
  // A row's rectangle in client co-ordinates, below the header. The default right, 180, is the two
  // column widths 100 + 80; Row(2) is (0, 60, 180, 80).
  static CRect Row(int row, int left = 0, int right = 180) {
    return CRect(left, kHeaderH + row * kRowH, right, kHeaderH + (row + 1) * kRowH);
  }
  // The height of item 0's bounds, which shows the row height the list really uses.
  int RowHeight() {
    CRect r;
    list_->GetItemRect(0, &r, LVIR_BOUNDS);
    return r.Height();
  }

  testing_support::TempDir dir_;
  CHost host_;
  std::unique_ptr<CSkinListCtrl> list_;
};

// ---- Descriptions -------------------------------------------------------------------------------

TEST_F(SkinListTest, DescriptionsLoadTheirKeysAndFailWithoutTheirImages) {
  CListCtrlSkin list;
  ASSERT_TRUE(list.Load(SkinPath(), "TestList"));
  EXPECT_EQ(list.GetType(), SKIN_LISTCTRL);
  EXPECT_EQ(list.m_nItemBorder, 2);
  EXPECT_EQ(list.m_nLeftMargin, 3);
  EXPECT_EQ(list.m_clrEvenItemBg, kEvenBg);
  EXPECT_EQ(list.m_clrHotBorder, kHotBorder);
  EXPECT_FALSE(list.m_bShowFocusRect);  // from [Default]
  // TestList names no row image, so none is loaded.
  EXPECT_TRUE(list.m_imgItemBg.IsNull());

  CListCtrlSkin plain;  // without row colours: the window colour, for every row
  ASSERT_TRUE(plain.Load(SkinPath(), "PlainRows"));
  EXPECT_EQ(plain.m_clrItemBg, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(plain.m_clrEvenItemBg, plain.m_clrItemBg);

  CListCtrlSkin images;
  ASSERT_TRUE(images.Load(SkinPath(), "ImageRows"));
  EXPECT_EQ(images.m_imgEvenItemBg.GetPixel(0, 0), kEvenTile);
  EXPECT_EQ(images.m_imgItemLine.GetHeight(), 2);

  // A failing section leaves a loaded description as it was.
  EXPECT_FALSE(list.Load(SkinPath(), "NoItemImage"));
  // The failed load leaves the TestList values in place, as the row colour shows.
  EXPECT_TRUE(list.IsLoaded());
  EXPECT_EQ(list.m_clrItemBg, kRowBg);

  CHeaderCtrlSkin header;
  ASSERT_TRUE(header.Load(SkinPath(), "DefaultHeaderCtrl"));
  EXPECT_EQ(header.GetType(), SKIN_HEADERCTRL);
  EXPECT_EQ(header.m_clrText, kHeaderText);
  CHeaderCtrlSkin noArrow;
  // Without its ArrowImage the header description does not load and stays unloaded.
  EXPECT_FALSE(noArrow.Load(SkinPath(), "NoArrow"));
  EXPECT_FALSE(noArrow.IsLoaded());
}

// ---- Rows -----------------------------------------------------------------------------------------

TEST_F(SkinListTest, RowsAreStripedHighlightedAndTheEmptyAreaGoesOnStriping) {
  CSkinListCtrl& list = MakeList({"a", "b", "c"});
  // Taking the skin makes the list owner-drawn with fixed rows.
  EXPECT_TRUE(list.GetStyle() & LVS_OWNERDRAWFIXED);
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  // x = 95 lies in column 0, away from the highlight's left edge; row 0 shows the row colour and
  // row 1 the even-row colour.
  EXPECT_EQ(At(95, Row(0).top + 10), kRowBg);
  EXPECT_EQ(At(95, Row(1).top + 10), kEvenBg);
  EXPECT_EQ(At(95, Row(2).top + 10), kHiFill);
  // x = 1 lies inside the highlight's 2-pixel edge.
  EXPECT_EQ(At(1, Row(2).top + 5), kHiEdge);
  // The keyed corner of the highlight shows the row under it.
  EXPECT_EQ(At(0, Row(2).top), kRowBg);
  // Below the last item rows 3, 5, ... are striped from x = 50 on.
  EXPECT_EQ(At(100, Row(3).top + 10), kEvenBg);
  // At x = 20 the empty area below the last item keeps the plain row colour.
  EXPECT_EQ(At(20, Row(3).top + 10), kRowBg);
  EXPECT_EQ(At(100, Row(4).top + 10), kRowBg);
  // Text: the normal colour, the hot colour in the highlighted row.
  EXPECT_FALSE(Box(kText, Row(0)).IsRectEmpty());
  EXPECT_FALSE(Box(kHotText, Row(2)).IsRectEmpty());
  EXPECT_TRUE(Box(kText, Row(2)).IsRectEmpty());
}

TEST_F(SkinListTest, ASelectedRowIsHighlightedOnlyWithFocusOrShowSelAlways) {
  struct Case {
    DWORD style;
    bool focused;
    COLORREF fill;
  } cases[] = {
      {LVS_SHOWSELALWAYS, false, kHiFill},
      {0, true, kHiFill},
      {0, false, kRowBg},
  };
  for (const Case& c : cases) {
    CSkinListCtrl& list = MakeList({"a"}, c.style);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    // Focus goes either to the list or to the host, which takes it away from the list.
    if (c.focused) list.SetFocus();
    else host_.SetFocus();
    // Without LVS_SHOWSELALWAYS and without focus, the selected row shows as a plain row.
    EXPECT_EQ(At(95, Row(0).top + 10), c.fill) << c.style << c.focused;
  }
}

TEST_F(SkinListTest, ColumnColoursIconsChecksAndLineFeeds) {
  CSkinListCtrl& list = MakeList({"a", "b"}, LVS_SHOWSELALWAYS);
  list.SetExtendedStyle(LVS_EX_CHECKBOXES);
  CImageList icons;
  ASSERT_NO_FATAL_FAILURE(MakeIcons(icons));
  list.SetImageList(&icons, LVSIL_SMALL);
  // Rows of 40 make the centring checks below distinct from the 20-pixel default.
  list.SetItemHeight(40);
  list.SetItem(0, 0, LVIF_IMAGE, nullptr, 0, 0, 0, 0);
  // Item 1 has image index -1, so it shows no icon.
  list.SetItem(1, 0, LVIF_IMAGE, nullptr, -1, 0, 0, 0);
  list.SetItemText(0, 1, "WW");
  list.SetItemText(1, 1, "WW\nWW");
  list.SetSubItemTextColor(1, kColumnText);
  list.SetCheck(0, TRUE);
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);

  CRect row0(0, kHeaderH, 180, kHeaderH + 40), row1(0, kHeaderH + 40, 180, kHeaderH + 80);
  // The check image at the row's left, centred; then the icon after it and the margin.
  EXPECT_EQ(Box(kChecked, row0), CRect(0, row0.top + 15, 10, row0.top + 25));
  EXPECT_EQ(Box(kUnchecked, row1), CRect(0, row1.top + 15, 10, row1.top + 25));
  EXPECT_EQ(Box(kIcon, row0), CRect(13, row0.top + 16, 21, row0.top + 24));
  EXPECT_TRUE(Box(kIcon, row1).IsRectEmpty());
  // The column's own colour wins over the highlighted row's.
  CRect column1(100, row0.top, 180, row0.bottom);
  EXPECT_FALSE(Box(kColumnText, column1).IsRectEmpty());
  EXPECT_TRUE(Box(kHotText, column1).IsRectEmpty());
  EXPECT_FALSE(Box(kHotText, CRect(0, row0.top, 100, row0.bottom)).IsRectEmpty());
  // A line feed makes two lines, one in each half of the row.
  CRect one = Box(kColumnText, column1);
  CRect two = Box(kColumnText, CRect(100, row1.top, 180, row1.bottom));
  // One line is under 20 high. The two lines start in the upper half of the row and reach past its
  // middle (row top + 20 + 5), and together they are more than 10 pixels taller.
  EXPECT_LT(one.Height(), 20);
  EXPECT_LT(two.top, row1.top + 20);
  EXPECT_GE(two.bottom, row1.top + 25);
  EXPECT_GT(two.Height(), one.Height() + 10);
}

TEST_F(SkinListTest, ImageRowsAreTiledWithTheirLineAndTheEmptyAreaKeepsItsLeftStrip) {
  CSkinListCtrl& list = MakeList({"a", "b"}, LVS_SHOWSELALWAYS, "ImageRows");
  (void)list;
  // The rows are tiled with tile.bmp, and its two-pixel line takes the last two pixel rows of each
  // row.
  EXPECT_EQ(At(95, Row(0).top + 5), kTile);
  EXPECT_EQ(At(95, Row(0).bottom - 1), kLine);
  EXPECT_EQ(At(95, Row(0).bottom - 2), kLine);
  EXPECT_EQ(At(95, Row(1).top + 5), kEvenTile);
  // Below the items the stripes go on with the tiles, from x = 50 on; x = 20 keeps the plain row
  // colour.
  EXPECT_EQ(At(100, Row(2).top + 5), kTile);
  EXPECT_EQ(At(100, Row(3).top + 5), kEvenTile);
  EXPECT_EQ(At(20, Row(3).top + 5), kRowBg);
}

// ---- Row height and image list -------------------------------------------------------------------

TEST_F(SkinListTest, RowHeightFollowsImageListsAndSetItemHeight) {
  CSkinListCtrl unattached;
  // The height is not kept without a window, so the class default comes back.
  unattached.SetItemHeight(40);  // no window: not kept
  EXPECT_EQ(unattached.GetItemHeight(), CSkinListCtrl::kDefaultItemHeight);

  CSkinListCtrl& list = MakeList({"a"});
  // The skinned header wraps the list's own header window.
  EXPECT_EQ(list.GetSkinHeader().m_hWnd, reinterpret_cast<HWND>(list.SendMessage(LVM_GETHEADER)));
  CImageList big, normal;
  // A 25-pixel small image list raises the rows to 26, one more than its height. A later
  // SetItemHeight(40) then stays in force through the normal list and the null small list.
  ASSERT_TRUE(big.Create(25, 25, ILC_COLOR24 | ILC_MASK, 0, 25));
  ASSERT_TRUE(normal.Create(32, 32, ILC_COLOR24 | ILC_MASK, 0, 25));
  struct Step {
    const char* what;
    std::function<void()> act;
    int height;
  } steps[] = {
      {"small 25x25", [&] { list.SetImageList(&big, LVSIL_SMALL); }, 26},
      {"SetItemHeight 40", [&] { list.SetItemHeight(40); }, 40},
      {"normal list", [&] { list.SetImageList(&normal, LVSIL_NORMAL); }, 40},
      {"null small list", [&] { list.SetImageList(nullptr, LVSIL_SMALL); }, 40},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(RowHeight(), s.height) << s.what;
    EXPECT_EQ(int(list.GetItemHeight()), s.height) << s.what;
  }
  // Setting the normal list did not stop GetImageList from returning it.
  EXPECT_EQ(list.GetImageList(LVSIL_NORMAL)->GetSafeHandle(), normal.GetSafeHandle());
}

TEST_F(SkinListTest, LosingTheSkinMakesAPlainListAgain) {
  CSkinListCtrl& list = MakeList({"a", "b"});
  // The height of 30 set while skinned is restored when the skin comes back.
  list.SetItemHeight(30);
  list.SetSkin(nullptr);
  // Both are cleared so that no skin at all is left, not even the class default.
  CSkinListCtrl::SetDefaultSkin(nullptr);
  EXPECT_FALSE(list.GetStyle() & LVS_OWNERDRAWFIXED);
  EXPECT_NE(RowHeight(), 30);
  EXPECT_NE(At(95, Row(1).top + 10), kEvenBg);
  list.AttachSkinByName("TestList");
  EXPECT_TRUE(list.GetStyle() & LVS_OWNERDRAWFIXED);
  EXPECT_EQ(RowHeight(), 30);
}

// ---- Frame -------------------------------------------------------------------------------------------

TEST_F(SkinListTest, FrameFadesToTheHotColourWhileTheMouseIsInside) {
  CSkinListCtrl& list = MakeList({"a"});
  // The window corner shows the skin's border colour, and one pixel in shows the inner ring in the
  // row colour.
  EXPECT_EQ(At(0, 0, true), kBorder);
  EXPECT_EQ(At(1, 1, true), kRowBg);  // inner ring
  MoveTo(100, 100);
  EXPECT_TRUE(list.IsHover());
  // At 40 per tick, three ticks give alpha 120; four more give 280, which is held at 255 when the
  // fade ends.
  Tick(3);
  COLORREF from = kBorder, to = kHotBorder;
  EXPECT_EQ(At(0, 0, true), BlendColor(&from, &to, 120));
  Tick(4);
  EXPECT_EQ(list.GetFadeAlpha(), 255);
  EXPECT_FALSE(list.IsFading());
  EXPECT_EQ(At(0, 0, true), kHotBorder);
  // Resting shows tips; the frame stays hot.
  Wait(500);
  EXPECT_EQ(At(0, 0, true), kHotBorder);
  // (250, 210) is on the host, outside the list's 10..210 by 10..170 rectangle.
  platform::inject_mouse_move(250, 210);  // onto the host
  Pump();
  EXPECT_FALSE(list.IsHover());
  Tick(7);
  EXPECT_EQ(list.GetFadeAlpha(), 0);
  EXPECT_EQ(At(0, 0, true), kBorder);
  list.EnableWindow(FALSE);
  // A WM_NCPAINT with wParam 1 repaints the whole frame, now in the disabled colour.
  list.SendMessage(WM_NCPAINT, 1);
  EXPECT_EQ(At(0, 0, true), kDisabledBorder);
}

TEST_F(SkinListTest, AListWithoutClientEdgeKeepsTheSystemFrame) {
  MakeList({"a"}, LVS_SHOWSELALWAYS | WS_BORDER, "TestList", 0);
  // With WS_BORDER and no client edge, the one-pixel system border stays and the client area
  // starts at (1, 1).
  EXPECT_EQ(At(0, 0, true), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(At(1, 1, true), kHeaderBands[0]);             // the client area starts inside the border
  EXPECT_EQ(At(1 + 95, 1 + Row(0).top + 10, true), kRowBg);  // rows are skinned all the same
}

// ---- Header -------------------------------------------------------------------------------------------

TEST_F(SkinListTest, HeaderDrawsItsBandsAndFadesBetweenItems) {
  CSkinListCtrl& list = MakeList({"a"});
  CSkinHeaderCtrl& header = list.GetSkinHeader();
  // y = 1 lies in the 20-pixel header band. At x = 190, past the 180 pixels of columns, the bar is
  // still drawn in the normal band.
  EXPECT_EQ(At(50, 1), kHeaderBands[0]);
  EXPECT_EQ(At(190, 1), kHeaderBands[0]);  // the bar beyond the items
  EXPECT_FALSE(Box(kHeaderText, CRect(0, 0, 100, kHeaderH)).IsRectEmpty());

  MoveTo(50, 10);
  EXPECT_EQ(header.GetHotItem(), 0);
  Tick(7);
  EXPECT_EQ(At(50, 1), kHeaderBands[1]);
  // The header fades the new hot item in and the old one out over a single shared alpha.
  MoveTo(150, 10);  // item 1 fades in, item 0 out
  EXPECT_EQ(header.GetHotItem(), 1);
  EXPECT_EQ(header.GetPreviousHotItem(), 0);
  Tick(3);
  EXPECT_EQ(header.GetFadeAlpha(), 120);
  COLORREF normal = kHeaderBands[0], hot = kHeaderBands[1];
  COLORREF rising = At(150, 1), falling = At(50, 1);
  // Only the blue channel is compared, to within 1. The falling item uses the mirrored alpha, 255
  // - 120 = 135.
  EXPECT_NEAR(GetBValue(rising), GetBValue(BlendColor(&normal, &hot, 120)), 1);
  EXPECT_NEAR(GetBValue(falling), GetBValue(BlendColor(&normal, &hot, 255 - 120)), 1);
  Tick(4);
  EXPECT_EQ(At(150, 1), kHeaderBands[1]);
  EXPECT_EQ(At(50, 1), kHeaderBands[0]);

  platform::inject_mouse_button(platform::MouseButton::kLeft, true, kClientX + 150, kClientY + 10);
  Pump();
  EXPECT_TRUE(header.IsPressed());
  // While the button is held over item 1, it shows band 2.
  EXPECT_EQ(At(150, 1), kHeaderBands[2]);
  platform::inject_mouse_button(platform::MouseButton::kLeft, false, kClientX + 150, kClientY + 10);
  Pump();
  EXPECT_FALSE(header.IsPressed());

  MoveTo(100, 100);  // off the header: item 1 fades out
  EXPECT_EQ(header.GetHotItem(), -1);
  Tick(7);
  EXPECT_EQ(header.GetFadeAlpha(), 0);
  EXPECT_FALSE(header.IsFading());
  EXPECT_EQ(At(150, 1), kHeaderBands[0]);
}

TEST_F(SkinListTest, HeaderItemsPlaceTheirIconAndTextByTheirFormat) {
  CSkinListCtrl& list = MakeList({"a"});
  CImageList icons;
  ASSERT_NO_FATAL_FAILURE(MakeIcons(icons));
  list.GetSkinHeader().SetImageList(&icons);

  CClientDC dc(&list);
  CHeaderCtrlSkin skin;
  ASSERT_TRUE(skin.Load(SkinPath(), "DefaultHeaderCtrl"));
  CFont* old = dc.SelectObject(&skin.m_font);
  // The content width is the text width plus 8 for the icon plus 12 for its spacing.
  int content = dc.GetTextExtent("Name", 4).cx + 8 + 12;  // text, icon and its spacing
  dc.SelectObject(old);

  // Item 0 spans 0..100; its content goes between 6 and 94.
  struct Case {
    int format;
    int iconLeft;
  } cases[] = {{LVCFMT_LEFT, 6}, {LVCFMT_CENTER, 6 + (88 - content) / 2}, {LVCFMT_RIGHT, 94 - content}};
  for (const Case& c : cases) {
    LVCOLUMN column{};
    column.mask = LVCF_FMT | LVCF_IMAGE;
    column.fmt = c.format;
    column.iImage = 0;
    list.SetColumn(0, &column);
    list.GetSkinHeader().Invalidate();
    CRect header(0, 0, 100, kHeaderH);
    CRect iconBox = Box(kIcon, header);
    // The 8-pixel icon is centred in the 20-high header: (20 - 8) / 2 = 6, giving rows 6 to 14.
    EXPECT_EQ(iconBox, CRect(c.iconLeft, 6, c.iconLeft + 8, 14)) << c.format;
    // The text starts 20 after the icon's left, that is 8 for the icon and 12 of spacing, within
    // 2.
    EXPECT_NEAR(Box(kHeaderText, header).left, c.iconLeft + 20, 2) << c.format;
  }
}

TEST_F(SkinListTest, HeaderHeightIsFixedUntilSetBackToZero) {
  CSkinListCtrl& list = MakeList({"a"});
  CSkinHeaderCtrl& header = list.GetSkinHeader();
  // The resize by one pixel and back makes the list lay out its header again before the header's
  // height is read.
  auto height = [&] {
    list.SetWindowPos(nullptr, 0, 0, kListW, kListH + 1, SWP_NOMOVE | SWP_NOZORDER);
    list.SetWindowPos(nullptr, 0, 0, kListW, kListH, SWP_NOMOVE | SWP_NOZORDER);
    CRect rect;
    header.GetClientRect(&rect);
    return rect.Height();
  };
  list.SetHeaderHeight(30);
  EXPECT_EQ(height(), 30);
  // Zero releases the fixed height, and the header takes a system-chosen height again.
  list.SetHeaderHeight(0);
  int system = height();
  EXPECT_NE(system, 30);
  EXPECT_GT(system, 0);
}

TEST_F(SkinListTest, ColumnWidthsAreLockedUntilAllowed) {
  CSkinListCtrl& list = MakeList({"a"});
  struct Case {
    BOOL allowed;
    bool doubleClick;
    bool changes;
  } cases[] = {{FALSE, false, false}, {FALSE, true, false}, {TRUE, false, true}, {TRUE, true, true}};
  for (const Case& c : cases) {
    // Each case starts from a 100-pixel column 0, so its right divider is at x = 100.
    list.SetColumnWidth(0, 100);
    list.EnableColWidthChange(c.allowed);
    host_.codes.clear();
    // y = 10 lies in the header. The double-click lands on the divider; the drag pulls it from 100
    // to 130.
    if (c.doubleClick) DoubleClick(100, 10);
    else Drag(100, 130, 10);
    EXPECT_EQ(list.GetColumnWidth(0) != 100, c.changes) << c.allowed << c.doubleClick;
    // The first notification that each gesture starts with: a double-click on a divider, or the
    // start of a drag.
    UINT start = c.doubleClick ? HDN_DIVIDERDBLCLICKA : HDN_BEGINTRACKA;
    // A refused start never reaches the list's parent.
    EXPECT_EQ(std::count(host_.codes.begin(), host_.codes.end(), start) > 0, c.changes) << c.allowed << c.doubleClick;
  }
}

// ---- Clicks and notifications -----------------------------------------------------------------------

TEST_F(SkinListTest, ClicksSelectRowsToggleChecksAndReachTheParent) {
  CSkinListCtrl& list = MakeList({"a", "b", "c"});
  list.SetExtendedStyle(LVS_EX_CHECKBOXES);
  host_.codes.clear();
  // x = 95 lies in row 1 but right of the 10-pixel check box.
  Click(95, Row(1).top + 10);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_FALSE(list.GetCheck(1));  // a click beside the box
  ASSERT_FALSE(host_.codes.empty());
  EXPECT_EQ(host_.codes.back(), UINT(NM_CLICK));
  EXPECT_EQ(host_.items.back(), 1);
  EXPECT_NE(std::find(host_.codes.begin(), host_.codes.end(), UINT(LVN_ITEMCHANGED)), host_.codes.end());

  // x = 5 lies on the check box at the row's left; a second click on it clears the check again.
  Click(5, Row(2).top + 10);  // on the box
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_TRUE(list.GetCheck(2));
  // In a 20-pixel row the 10-pixel box is centred at (20 - 10) / 2 = 5.
  EXPECT_EQ(Box(kChecked, Row(2)), CRect(0, Row(2).top + 5, 10, Row(2).top + 15));
  Click(5, Row(2).top + 10);
  EXPECT_FALSE(list.GetCheck(2));

  host_.codes.clear();
  // (150, 10) lies on header item 1.
  Click(150, 10);  // a header item
  EXPECT_NE(std::find(host_.codes.begin(), host_.codes.end(), UINT(HDN_ITEMCLICKA)), host_.codes.end());
}

// ---- Tips ---------------------------------------------------------------------------------------------

TEST_F(SkinListTest, ACutOffLabelShowsItsTextAsATip) {
  CSkinListCtrl& list = MakeList({"a"});
  const char* text = "a long label";
  list.SetItemText(0, 1, text);
  CClientDC dc(&list);
  CListCtrlSkin skin;
  ASSERT_TRUE(skin.Load(SkinPath(), "TestList"));
  CFont* old = dc.SelectObject(&skin.m_font);
  // The text is measured in the skin's font, which is the font the label is drawn in.
  int extent = dc.GetTextExtent(text, int(strlen(text))).cx;
  dc.SelectObject(old);

  struct Case {
    int width;
    bool tip;
  } cases[] = {{extent - 1, true}, {extent, true}, {extent + 1, false}};
  int y = Row(0).top + 10;
  for (const Case& c : cases) {
    list.SetColumnWidth(1, c.width);
    // Two small moves inside column 1's label (it starts at x = 100), so the list sees the mouse
    // on it before the rest.
    MoveTo(101, y);
    MoveTo(102, y);
    Wait(400);  // the list hears the mouse rest
    ASSERT_TRUE(list.GetToolTip().GetSafeHwnd());
    CString tip;
    list.GetToolTip().GetText(tip, &list);
    // When the label fits, the tip's text is empty.
    EXPECT_EQ(tip, c.tip ? text : "") << c.width;
    MoveTo(103, y);
    Wait(400);  // the tip control's own delay
    EXPECT_EQ(bool(list.GetToolTip().IsWindowVisible()), c.tip) << c.width;
    // Moving off the label ends this case's tip before the next width is set.
    MoveTo(50, 100);  // off the label, over empty space
  }
}

// ---- Scroll bars ------------------------------------------------------------------------------------

TEST_F(SkinListTest, HiddenScrollBarsStayHidden) {
  // 20 rows of 20 pixels cannot fit in the 136 pixels below the header, so the list wants a
  // vertical bar.
  std::vector<const char*> rows(20, "row");
  struct Case {
    int bar;
    bool vertical;
  } cases[] = {{-1, true}, {SB_VERT, false}, {SB_BOTH, false}, {2, true}, {SB_HORZ, true}};
  for (const Case& c : cases) {
    CSkinListCtrl& list = MakeList(rows);
    list.HideScrollBars(c.bar);
    // SWP_FRAMECHANGED makes the list work out its frame and scroll bars again; the insert then
    // makes it lay out its rows again.
    list.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    list.InsertItem(0, "one more");
    EXPECT_EQ(bool(list.GetStyle() & WS_VSCROLL), c.vertical) << c.bar;
  }
}

TEST_F(SkinListTest, ThumbDragsScrollTheDraggedAxisByItsPixels) {
  std::vector<const char*> rows(20, "row");
  CSkinListCtrl& list = MakeList(rows);
  // Column widths of 100 + 300 are more than the client width, so a horizontal bar appears.
  list.SetColumnWidth(1, 300);  // wider than the client area
  list.EnsureVisible(8, FALSE);
  int top = list.GetTopIndex();
  ASSERT_GT(top, 0);
  // The horizontal thumb position is in pixels: tracking to 120 sets the scroll position to 120.
  list.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 120), 0);
  EXPECT_EQ(list.GetScrollPos(SB_HORZ), 120);
  EXPECT_EQ(list.GetTopIndex(), top);  // the other axis stays

  SCROLLINFO info{};
  info.cbSize = sizeof info;
  list.GetScrollInfo(SB_VERT, &info, SIF_ALL);
  CRect client;
  list.GetClientRect(&client);
  // Rows of the thumb's move, in the pixels they stand for, rounded to rows.
  int pixels = int((int64_t(2) * client.Height() * (info.nMax + 1) / int(info.nPage)) / (info.nMax + 1));
  list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, top + 2), 0);
  // The pixels are rounded to the nearest row: (52 + 10) / 20 = 3 rows past `top`.
  EXPECT_EQ(list.GetTopIndex(), top + (pixels + kRowH / 2) / kRowH);
  EXPECT_EQ(list.GetScrollPos(SB_HORZ), 120);
}

}  // namespace
