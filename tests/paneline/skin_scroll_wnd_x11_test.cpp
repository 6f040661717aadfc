// A list view and a tree view, each wrapped by a scroll frame, shown on an X
// server of the test's own and read back from the server: both show the
// tile-drawn bars where their own bars were. The picture is kept as
// skinned_scroll_bars_x11.png in the test's folder for a look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paneline/skin_scroll_wnd.h"
#include "platform/gdi/image_codec.h"
#include "platform/mfc/afxcmn.h"
#include "tests/paneline/test_skin.h"
// Last: it brings in Xlib.
#include <X11/Xutil.h>

#include "tests/support/presenter_on_xvfb.h"

namespace {

constexpr int kTile = 16;

COLORREF TileAt(int column, int row) { return paneline_test::ScrollTileColor(column, row); }
// Packs a COLORREF as 0x00RRGGBB, the layout the pixels from server_rgb are compared in.
uint32_t Rgb(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }

HBITMAP MakeTileBitmap() { return paneline_test::MakeScrollTileBitmap(kTile); }

class SkinScrollWndX11Test : public test_support::PresenterOnXvfb {};

TEST_F(SkinScrollWndX11Test, ListAndTreeShowSkinnedBars) {
  HBITMAP bitmap = MakeTileBitmap();
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "Scroll bars", WS_POPUP | WS_VISIBLE, 40, 40, 420, 260, nullptr, nullptr));
  CListCtrl list;
  // Sixty rows are more than a 240-pixel list shows, so its vertical bar has a thumb.
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT, CRect(10, 10, 200, 250), &host, 1));
  list.InsertColumn(0, "Camera", LVCFMT_LEFT, 400);
  for (int i = 0; i < 60; ++i) list.InsertItem(i, ("Camera " + std::to_string(i)).c_str());
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | TVS_HASBUTTONS | TVS_LINESATROOT,
                          CRect(210, 10, 410, 250), &host, 2));
  // Eight expanded roots with six children each give 56 rows, also more than fit.
  for (int i = 0; i < 8; ++i) {
    HTREEITEM root = tree.InsertItem(("Site " + std::to_string(i)).c_str());
    for (int j = 0; j < 6; ++j) tree.InsertItem(("Camera " + std::to_string(j)).c_str(), root);
    tree.Expand(root, TVE_EXPAND);
  }
  CSkinScrollWnd* listFrame = CSkinScrollWnd::SkinScrollBar(&list, bitmap);
  CSkinScrollWnd* treeFrame = CSkinScrollWnd::SkinScrollBar(&tree, bitmap);
  ASSERT_NE(listFrame, nullptr);
  ASSERT_NE(treeFrame, nullptr);
  host.SetForegroundWindow();
  settle();

  CRect window;
  host.GetWindowRect(&window);
  // The bar's screen rectangle minus the window's corner gives its place in the row-major capture;
  // x is the bar's centre column and `along` counts down from its top.
  auto barPixel = [&](const std::vector<uint32_t>& px, CSkinScrollWnd* frame, int along) {
    CRect rc;
    frame->VertBar().GetWindowRect(&rc);
    return px[size_t(rc.top - window.top + along) * window.Width() + (rc.left - window.left + kTile / 2)];
  };
  std::vector<uint32_t> px;
  // The server's picture can lag, so the capture is taken again until both first arrows show their
  // tile.
  bool shown = settle([&] {
    px = server_rgb(window);
    return !px.empty() && barPixel(px, listFrame, 4) == Rgb(TileAt(0, 0)) &&
           barPixel(px, treeFrame, 4) == Rgb(TileAt(0, 0));
  });
  EXPECT_TRUE(shown);
  ASSERT_FALSE(px.empty());
  std::vector<uint32_t> argb(px);
  // The capture has no alpha, so each pixel is made opaque before writing the PNG.
  for (uint32_t& p : argb) p |= 0xFF000000u;
  platform::gdi::write_png_file("skinned_scroll_bars_x11.png", argb.data(), window.Width(), window.Height(),
                                window.Width() * 4);

  for (CSkinScrollWnd* frame : {listFrame, treeFrame}) {
    EXPECT_TRUE(frame->VertBar().IsWindowVisible());
    CRect bar;
    frame->VertBar().GetWindowRect(&bar);
    EXPECT_EQ(bar.Width(), kTile);
    EXPECT_EQ(barPixel(px, frame, 4), Rgb(TileAt(0, 0)));                 // up arrow
    EXPECT_EQ(barPixel(px, frame, bar.Height() - 4), Rgb(TileAt(1, 0)));  // down arrow
    CRect thumb(frame->VertBar().GetRect(SB_THUMBTRACK));
    ASSERT_FALSE(thumb.IsRectEmpty());
    EXPECT_EQ(barPixel(px, frame, thumb.CenterPoint().y), Rgb(TileAt(2, 0)));     // thumb
    // kTile + 2 above the bottom lies just above the second arrow, in the track below the thumb.
    EXPECT_EQ(barPixel(px, frame, bar.Height() - kTile - 2), Rgb(TileAt(3, 0)));  // track
    // The bar's own copy of the scroll state must match the range and page the target holds.
    SCROLLINFO own{}, target{};
    own.cbSize = target.cbSize = sizeof own;
    own.fMask = target.fMask = SIF_ALL;
    frame->VertBar().GetScrollInfo(&own, SIF_ALL);
    ::GetScrollInfo(frame == listFrame ? list.GetSafeHwnd() : tree.GetSafeHwnd(), SB_VERT, &target);
    EXPECT_EQ(own.nMax, target.nMax);
    EXPECT_EQ(own.nPage, target.nPage);
  }
  // The host and its children go first, and the server is settled, before the bitmap is freed.
  host.DestroyWindow();
  settle();
  ::DeleteObject(bitmap);
}

}  // namespace
