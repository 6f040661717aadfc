/*
 * Paints a skinned tree control's visible rows itself and answers hit tests over the same rows.
 * CalculateMargins sets each row's check box, button, icon and text offsets from the skin
 * manager's named pictures and the normal image list. It measures again only when the item height
 * changes, and OnChangeSkin zeroes m_nItemHeight to force that. OnPaint and OnMsgLvmHitTest both
 * measure first and then step through the visible items from the first one, m_nItemHeight apart,
 * so painting and hit testing agree on where each row is. The frame is painted in the non-client
 * area in a colour that m_fade blends while the mouse hovers, and each fade tick repaints it.
 */
#include "Paneline/skin_tree_ctrl.h"

#include <algorithm>
#include <cstring>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_manager.h"
#include "Paneline/skin_painting.h"

PANELINE_REGISTER_SKIN_CLASS(CSkinTreeCtrl);

namespace {

// Names looked up in the skin manager's images; the checked picture's size alone sets both
// check-box rectangles, and the expanded picture's size sets the button.
constexpr char kCheckedImage[] = "checkedcbintrees";
constexpr char kUncheckedImage[] = "cbintrees";
constexpr char kExpandedImage[] = "treeexpand";
constexpr char kCollapsedImage[] = "treecollapse";
// Row geometry: where the check box starts, how far a child's sits further
// right, the gaps before the button and the icon and after the icon.
constexpr int kCheckBoxLeft = 6;
constexpr int kChildCheckBoxLeft = 8;
// A child's check box is the root's moved right by kChildShift; kChildCheckBoxLeft only anchors
// the empty box when there are no check boxes.
constexpr int kChildShift = 20;
constexpr int kButtonGap = 3;
constexpr int kIconGap = 6;
constexpr int kTextGap = 8;
// Two-line items keep this much from the row's top and bottom.
constexpr int kLineInset = 2;
// Width of the ring painted outside the client area: its outer pixel takes the border colour and
// the next one the window colour.
constexpr int kFrame = 2;
// Weight given to items in the TVIS_BOLD state; 900 is the heaviest standard GDI weight.
constexpr int kBoldWeight = 900;

// Null both for a name the manager does not know and for an image without a bitmap, so callers
// test one pointer.
CImage* NamedImage(LPCSTR name) {
  CImage* image = CSkinManager::instance().GetImage(name);
  return image && !image->IsNull() ? image : nullptr;
}

// `size` placed at x, centred in a row of height h.
CRect CentredAt(int x, CSize size, int h) {
  // Example: a picture 16 high in a 20-pixel row gets top 2; a picture taller than the row gets a
  // negative top and overhangs it evenly.
  int top = (h - size.cy) / 2;
  return CRect(x, top, x + size.cx, top + size.cy);
}

}  // namespace

IMPLEMENT_DYNAMIC(CSkinTreeCtrl, CTreeCtrl)

BEGIN_MESSAGE_MAP(CSkinTreeCtrl, CTreeCtrl)
  ON_WM_NCPAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_MESSAGE(TVM_HITTEST, OnMsgLvmHitTest)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSkinTreeCtrl::CSkinTreeCtrl() = default;
CSkinTreeCtrl::~CSkinTreeCtrl() = default;

void CSkinTreeCtrl::PreSubclassWindow() {
  CTreeCtrl::PreSubclassWindow();
  // Skins a control that is subclassed while a skin is already active; with no skin it stays a
  // plain tree.
  if (IsSkinActive()) OnChangeSkin();
}

void CSkinTreeCtrl::OnChangeSkin() {
  // Before the window exists there is nothing to set a font on or repaint.
  if (!GetSafeHwnd()) return;
  // A new skin may bring other check and button pictures: measure again.
  m_nItemHeight = 0;
  m_savedFont.Apply(this, IsSkinActive() ? &GetSkin()->m_font : nullptr);
  Invalidate(TRUE);
  // A WPARAM of 1 asks for the whole non-client area, so the frame takes the new border colours
  // too.
  SendMessage(WM_NCPAINT, 1);
}

// Erasing is suppressed whether skinned or not; a skinned paint fills the whole client itself.
BOOL CSkinTreeCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- Row geometry -------------------------------------------------------------------

void CSkinTreeCtrl::CalculateMargins() {
  if (!IsSkinActive()) return;
  short h = GetItemHeight();
  // Measures again only when the height differs from the last measured one; a zeroed m_nItemHeight
  // always does.
  if (h == m_nItemHeight) return;
  m_nItemHeight = h;
  // The TVS_CHECKBOXES style is read only here, so a style change is seen only along with a height
  // or skin change.
  m_bCheckBoxes = (GetStyle() & TVS_CHECKBOXES) ? 1 : 0;

  CImage* check = NamedImage(kCheckedImage);
  // Without check boxes both boxes are zero-width rectangles at their left anchors, so the button
  // and icon start there with no gap.
  if (!check || !m_bCheckBoxes) {
    m_rcCheckBox.SetRect(kCheckBoxLeft, 0, kCheckBoxLeft, 0);
    m_rcChildCheckBox.SetRect(kChildCheckBoxLeft, 0, kChildCheckBoxLeft, 0);
  } else {
    // Example: a 13 x 13 picture in a 20-pixel row gives (6, 3, 19, 16), and the child box (26, 3,
    // 39, 16).
    m_rcCheckBox = CentredAt(kCheckBoxLeft, CSize(check->GetWidth(), check->GetHeight()), h);
    m_rcChildCheckBox = m_rcCheckBox;
    m_rcChildCheckBox.OffsetRect(kChildShift, 0);
  }

  if (CImage* expand = NamedImage(kExpandedImage)) {
    // The gap follows only a real box; after an empty one the button starts at the box's right
    // edge.
    int x = m_rcCheckBox.IsRectEmpty() ? m_rcCheckBox.right : m_rcCheckBox.right + kButtonGap;
    m_rcButton = CentredAt(x, CSize(expand->GetWidth(), expand->GetHeight()), h);
  } else {
    // With no expand picture the button is empty at the box's right, so root text starts where the
    // box ends.
    m_rcButton.SetRect(m_rcCheckBox.right, m_rcCheckBox.top, m_rcCheckBox.right, m_rcCheckBox.bottom);
  }

  CImageList* images = GetImageList(TVSIL_NORMAL);
  int iconW = 0, iconH = 0;
  if (images && images->GetSafeHandle() && ImageList_GetIconSize(images->GetSafeHandle(), &iconW, &iconH)) {
    // Icons are placed after the child check box; only child items draw them.
    int x = m_rcChildCheckBox.IsRectEmpty() ? m_rcChildCheckBox.right : m_rcChildCheckBox.right + kIconGap;
    m_rcIcon = CentredAt(x, CSize(iconW, iconH), h);
  } else {
    m_rcIcon.SetRect(m_rcChildCheckBox.right, 0, m_rcChildCheckBox.right, 0);
  }
  // Root text starts right at the button's edge, child text kTextGap after the icon. Continuing
  // the example, a 9-wide button puts root text at 19 + 3 + 9 = 31, and 16-wide icons put child
  // text at 39 + 6 + 16 + 8 = 69.
  m_nRootTextOffset = m_rcButton.right;
  m_nChildTextOffset = m_rcIcon.right + kTextGap;
}

// ---- Painting ----------------------------------------------------------------------

void CSkinTreeCtrl::OnPaint() {
  if (!IsSkinActive()) {
    Default();
    return;
  }
  // Measured before painting because the item height or the skin may have changed since the last
  // paint.
  CalculateMargins();
  CPaintDC paint(this);
  CBufferDC dc(&paint);
  CRect client;
  GetClientRect(&client);
  PaintSkinned(&dc, client);
}

void CSkinTreeCtrl::PaintSkinned(CDC* dc, const CRect& client) {
  CTreeCtrlSkin* skin = GetSkin();
  CImage& bg = skin->m_imgTreeBg;
  if (!bg.IsNull()) {
    // Tiles from the client's origin; the client rectangle's left and top are 0, so its right and
    // bottom are its size.
    for (int x = 0; x < client.right; x += bg.GetWidth())
      for (int y = 0; y < client.bottom; y += bg.GetHeight()) bg.Draw(dc->GetSafeHdc(), x, y);
  } else {
    dc->FillSolidRect(&client, skin->m_clrTreeBg);
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(skin->m_clrText);

  HTREEITEM selected = GetSelectedItem();
  // Rows are computed here, not asked of the tree: the first visible item sits at 0 and each next
  // one m_nItemHeight lower.
  CRect row(0, 0, client.Width(), m_nItemHeight);
  // Stops at the first row that starts at or below the client's bottom; with an item height of 0
  // no row is drawn.
  for (HTREEITEM item = GetFirstVisibleItem(); item && row.top < client.bottom && m_nItemHeight > 0;
       item = GetNextVisibleItem(item)) {
    DrawItem(dc, item, row, item == selected);
    row.OffsetRect(0, m_nItemHeight);
  }
}

void CSkinTreeCtrl::DrawSelectionBackground(CDC* dc, const CRect& row) {
  CTreeCtrlSkin* skin = GetSkin();
  CImage& image = skin->m_imgSelectedItemBg;
  if (image.IsNull()) {
    dc->FillSolidRect(&row, skin->m_clrSelectedItemBg);
    return;
  }
  int w = image.GetWidth(), h = image.GetHeight();
  // Centred vertically; an image taller than the row starts above it.
  int top = row.top + (row.Height() - h) / 2;
  HDC hdc = dc->GetSafeHdc();
  switch (m_eSelItemBgMode) {
    case SELBG_CENTER: {
      // Example: a 100-wide image in a 300-wide row starts 100 pixels in; an image as wide as the
      // row or wider starts at its left.
      int left = row.Width() > w ? row.left + (row.Width() - w) / 2 : row.left;
      image.TransparentBlt(hdc, left, top, w, h, skin->m_clrTransparent);
      break;
    }
    case SELBG_STRETCH:
      image.TransparentBlt(hdc, row.left, row.top, row.Width(), row.Height(), skin->m_clrTransparent);
      break;
    default:
      // Tile mode, and any other value, repeats the image at its natural size from the left; the
      // last copy can run past the row's right edge, and the w > 0 test keeps a zero width from
      // looping.
      for (int x = 0; x < row.Width() && w > 0; x += w)
        image.TransparentBlt(hdc, row.left + x, top, w, h, skin->m_clrTransparent);
      break;
  }
}

void CSkinTreeCtrl::DrawNamedImage(CDC* dc, LPCSTR name, CRect rect) {
  CImage* image = NamedImage(name);
  // Empty rectangles are those CalculateMargins made for missing pictures.
  if (!image || rect.IsRectEmpty()) return;
  image->TransparentBlt(dc->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(),
                        GetSkin()->m_clrTransparent);
}

void CSkinTreeCtrl::DrawItem(CDC* dc, HTREEITEM item, const CRect& row, BOOL selected) {
  if (selected) DrawSelectionBackground(dc, row);
  // An item without a parent counts as root: only roots draw the expand picture, and only children
  // draw the icon.
  BOOL root = GetParentItem(item) == nullptr;
  CPoint origin = row.TopLeft();
  if (m_bCheckBoxes) {
    CRect box = root ? m_rcCheckBox : m_rcChildCheckBox;
    // Margin rectangles are relative to a row, so each one is moved by the row's top-left.
    DrawNamedImage(dc, GetCheck(item) ? kCheckedImage : kUncheckedImage, box + origin);
  }
  if (root) {
    BOOL expanded = (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    DrawNamedImage(dc, expanded ? kExpandedImage : kCollapsedImage, m_rcButton + origin);
  } else if (CImageList* images = GetImageList(TVSIL_NORMAL); images && images->GetSafeHandle()) {
    int image = 0, selectedImage = 0;
    GetItemImage(item, image, selectedImage);
    CRect icon = m_rcIcon + origin;
    // A selected row uses the item's selected-image index; the icon is drawn at the icon
    // rectangle's size.
    ImageList_DrawEx(images->GetSafeHandle(), selected ? selectedImage : image, dc->GetSafeHdc(), icon.left, icon.top,
                     icon.Width(), icon.Height(), CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  }
  DrawItemLabel(dc, item, row, selected);
}

void CSkinTreeCtrl::DrawItemLabel(CDC* dc, HTREEITEM item, const CRect& row, BOOL selected) {
  CTreeCtrlSkin* skin = GetSkin();
  CFont* font = selected ? &skin->m_fontSelected : &skin->m_font;
  // Declared before the font is selected, so it outlives the SelectObject pair below.
  CFont bold;
  // A bold item gets a weight-900 copy of its font; without a font handle or a created copy the
  // plain font is kept.
  if (GetItemState(item, TVIS_BOLD) & TVIS_BOLD) {
    LOGFONT lf{};
    if (font->GetSafeHandle() && font->GetLogFont(&lf)) {
      lf.lfWeight = kBoldWeight;
      if (bold.CreateFontIndirect(&lf)) font = &bold;
    }
  }
  CFont* oldFont = dc->SelectObject(font);
  // Placed by the height the font really has: a negative lfHeight (a
  // character height) would put the text a row too low.
  TEXTMETRIC tm{};
  dc->GetTextMetrics(&tm);
  int textHeight = tm.tmHeight;

  CString text = GetItemText(item);
  const char* s = text.GetString();
  int x = row.left + (GetParentItem(item) ? m_nChildTextOffset : m_nRootTextOffset);
  // Text with a line feed becomes two lines: the part before the first '\n' at the row's top and
  // the rest ending at its bottom, each kLineInset in. Example: a 40-pixel row with 16-pixel text
  // draws them at top + 2 and top + 22.
  if (const char* feed = strchr(s, '\n')) {
    DrawItemText(dc, x, row.top + kLineInset, s, int(feed - s));
    DrawItemText(dc, x, row.bottom - textHeight - kLineInset, feed + 1, int(strlen(feed + 1)));
  } else {
    // Example: a 20-pixel row with 16-pixel text draws the line at top + 2.
    DrawItemText(dc, x, row.top + (row.Height() - textHeight) / 2, s, int(strlen(s)));
  }
  dc->SelectObject(oldFont);
}

void CSkinTreeCtrl::DrawItemText(CDC* dc, int x, int y, const char* text, int length) {
  dc->TextOut(x, y, text, length);
}

// ---- Hit testing ---------------------------------------------------------------------

LRESULT CSkinTreeCtrl::OnMsgLvmHitTest(WPARAM, LPARAM lp) {
  // Unskinned, the tree's own hit test answers.
  if (!IsSkinActive()) return Default();
  auto* info = reinterpret_cast<TVHITTESTINFO*>(lp);
  if (!info) return 0;
  CalculateMargins();
  CRect client;
  GetClientRect(&client);
  HTREEITEM found = nullptr;
  CRect row(0, 0, client.Width(), m_nItemHeight);
  // Walks the same rows as PaintSkinned, so a point lands on the item painted there.
  for (HTREEITEM item = GetFirstVisibleItem(); item && m_nItemHeight > 0 && row.top < client.bottom;
       item = GetNextVisibleItem(item)) {
    if (row.PtInRect(info->pt)) {
      found = item;
      BOOL root = GetParentItem(item) == nullptr;
      CPoint origin = row.TopLeft();
      CRect box = (root ? m_rcCheckBox : m_rcChildCheckBox) + origin;
      // The button is tested before the check box, so where they overlap a root answers
      // TVHT_ONITEMICON; the rest of the row, even blank space, counts as the label.
      if (root && (m_rcButton + origin).PtInRect(info->pt))
        info->flags = TVHT_ONITEMICON;
      else if (box.PtInRect(info->pt))
        info->flags = TVHT_ONITEMSTATEICON;
      else
        info->flags = TVHT_ONITEMLABEL;
      break;
    }
    row.OffsetRect(0, m_nItemHeight);
  }
  // A miss answers no item, so that callers never act on a stale one.
  if (!found) info->flags = TVHT_NOWHERE;
  info->hItem = found;
  Invalidate(FALSE);
  // The item is also the message result, as TVM_HITTEST returns it.
  return reinterpret_cast<LRESULT>(found);
}

// ---- Frame and hover -------------------------------------------------------------------

COLORREF CSkinTreeCtrl::GetBorderColor() const {
  CTreeCtrlSkin* skin = GetSkin();
  return FadedBorderColor(IsWindowEnabled(), m_fade.IsHover(), m_fade.GetAlpha(), skin->m_clrBorder,
                          skin->m_clrHotBorder, skin->m_clrDisabledBorder);
}

void CSkinTreeCtrl::OnNcPaint() {
  // Only a control with WS_EX_CLIENTEDGE gets the skinned frame.
  if (!IsSkinActive() || !(GetExStyle() & WS_EX_CLIENTEDGE)) {
    Default();
    return;
  }
  CRect outer = PaintInsideClientEdge(this);
  CRect inner = outer;
  inner.DeflateRect(kFrame, kFrame);
  CWindowDC dc(this);
  // With the inner part clipped out, the two fills below paint only a kFrame-wide ring.
  dc.ExcludeClipRect(&inner);
  CRect ring = outer;
  dc.FillSolidRect(&ring, GetBorderColor());
  ring.DeflateRect(1, 1);
  dc.FillSolidRect(&ring, ::GetSysColor(COLOR_WINDOW));
}

void CSkinTreeCtrl::OnMouseMove(UINT flags, CPoint point) {
  // Tracking starts once on entry; while hover is set, further moves leave it alone.
  if (IsSkinActive() && !m_fade.IsHover()) m_fade.TrackMouse(this, point, TRUE);
  CTreeCtrl::OnMouseMove(flags, point);
}

void CSkinTreeCtrl::OnMouseLeave() {
  if (!IsSkinActive()) return CTreeCtrl::OnMouseLeave();
  // While skinned, leaving only starts the fade-out and the base handler is not called.
  m_fade.SetHover(this, FALSE, TRUE);
}

void CSkinTreeCtrl::OnTimer(UINT_PTR id) {
  // Timers the fade does not claim, and every timer while unskinned, go to the tree; each fade
  // tick repaints only the frame.
  if (!IsSkinActive() || !m_fade.OnTimer(this, id)) return CTreeCtrl::OnTimer(id);
  SendMessage(WM_NCPAINT, 1);
}
