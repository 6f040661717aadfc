/*
 * Paints an owner-drawn list box's items and, when skinned, its client-edge frame, whose ring
 * colour follows a hover fade. DrawItem fills each item according to its selection state and the
 * skin, then draws the focus rectangle and the text. OnNcPaint frames the client edge with the
 * ring and then one row of item background. Mouse moves start the fade, and each fade tick resends
 * WM_NCPAINT, so the ring is redrawn as the alpha moves.
 */
#include "Paneline/skin_list_box.h"

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_painting.h"

namespace {
// Room left of an item's text.
constexpr int kTextIndent = 2;
}  // namespace

IMPLEMENT_DYNAMIC(CSkinListBox, CListBox)

BEGIN_MESSAGE_MAP(CSkinListBox, CListBox)
  ON_WM_NCPAINT()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

PANELINE_REGISTER_SKIN_CLASS(CSkinListBox);

CSkinListBox::CSkinListBox() = default;
CSkinListBox::~CSkinListBox() = default;

void CSkinListBox::PreSubclassWindow() {
  CListBox::PreSubclassWindow();
  if (IsSkinActive()) OnChangeSkin();
}

void CSkinListBox::OnChangeSkin() {
  if (!GetSafeHwnd()) return;
  Invalidate(TRUE);
  // A wParam of 1 repaints the whole frame so it picks up the new skin.
  SendMessage(WM_NCPAINT, 1);
}

CString CSkinListBox::ItemText(const DRAWITEMSTRUCT* dis) const {
  CString text;
  // With LBS_HASSTRINGS the list box keeps its own copies, read back by index.
  if (GetStyle() & LBS_HASSTRINGS) {
    GetText(int(dis->itemID), text);
    return text;
  }
  // Without strings of its own the list keeps the client's string pointers.
  if (const char* data = reinterpret_cast<const char*>(dis->itemData)) text = data;
  return text;
}

void CSkinListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect item(dis->rcItem);
  // An itemID of -1 means there is no item, as in an empty list, so at most the focus rectangle is
  // drawn.
  if (int(dis->itemID) == -1) {
    if ((dis->itemAction & ODA_FOCUS) && ShowsFocus()) dc->DrawFocusRect(&item);
    return;
  }
  BOOL skinned = IsSkinActive();
  CListBoxSkin* skin = GetSkin();
  BOOL selected = (dis->itemState & ODS_SELECTED) != 0;
  if (selected && skinned) {
    // The whole item image is the source and its border is kept at every side; m_clrTransparent is
    // keyed out.
    CRect whole(0, 0, skin->m_imgItem.GetWidth(), skin->m_imgItem.GetHeight());
    int b = skin->m_nItemBorder;
    CRect margins(b, b, b, b);
    DrawNineGridTransparent(dc, &skin->m_imgItem, &item, &whole, &margins, skin->m_clrTransparent);
  } else if (selected) {
    dc->FillSolidRect(&item, ::GetSysColor(COLOR_HIGHLIGHT));
  } else if (skinned) {
    // Rows alternate: indices 0, 2, 4 take m_clrItemBg and 1, 3, 5 take m_clrEvenItemBg.
    dc->FillSolidRect(&item, dis->itemID % 2 ? skin->m_clrEvenItemBg : skin->m_clrItemBg);
  } else {
    dc->FillSolidRect(&item, ::GetSysColor(COLOR_WINDOW));
  }
  if ((dis->itemState & ODS_FOCUS) && ShowsFocus()) dc->DrawFocusRect(&item);

  // Stays nullptr when unskinned, so no font is restored and the DC keeps the one the list box
  // gave it.
  CFont* oldFont = nullptr;
  if (skinned) {
    dc->SetTextColor(selected ? skin->m_clrHotText : skin->m_clrText);
    oldFont = dc->SelectObject(&skin->m_font);
  } else {
    dc->SetTextColor(::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  }
  dc->SetBkMode(TRANSPARENT);
  CRect text = item;
  // For example, a skin left margin of 4 starts the text 6 pixels in; unskinned it starts 2 pixels
  // in.
  text.left += kTextIndent + (skinned ? skin->m_nLeftMargin : 0);
  dc->DrawText(ItemText(dis), &text, DT_SINGLELINE | DT_VCENTER);
  if (oldFont) dc->SelectObject(oldFont);
}

COLORREF CSkinListBox::GetRingColor() const {
  CListBoxSkin* skin = GetSkin();
  // With no skin the ring colour is 0.
  if (!skin) return 0;
  return FadedBorderColor(IsWindowEnabled(), m_fade.IsHover(), m_fade.GetAlpha(), skin->m_clrBorder,
                          skin->m_clrHotBorder, skin->m_clrDisabledBorder);
}

void CSkinListBox::OnNcPaint() {
  if (!IsSkinActive() || !(GetExStyle() & WS_EX_CLIENTEDGE)) {
    Default();
    return;
  }
  CRect outer = PaintInsideClientEdge(this);
  CRect inner = outer;
  // The frame band is 2 pixels wide; excluding what lies inside it keeps the items from being
  // painted over.
  inner.DeflateRect(2, 2);
  CWindowDC windowDC(this);
  windowDC.ExcludeClipRect(&inner);
  CBufferDC dc(&windowDC);
  CBrush ring(GetRingColor());
  // The outer pixel row gets the ring colour.
  dc.FrameRect(&outer, &ring);
  outer.DeflateRect(1, 1);
  CBrush itemBg(GetSkin()->m_clrItemBg);
  // The next row in uses the item background, so the ring sits one pixel away from the items.
  dc.FrameRect(&outer, &itemBg);
}

BOOL CSkinListBox::OnEraseBkgnd(CDC* dc) {
  if (!IsSkinActive()) return CListBox::OnEraseBkgnd(dc);
  CRect client;
  GetClientRect(&client);
  // Filling the client area with the item background makes the space below the last item match the
  // rows.
  dc->FillSolidRect(&client, GetSkin()->m_clrItemBg);
  return TRUE;
}

void CSkinListBox::OnMouseMove(UINT flags, CPoint point) {
  // Only the first move after the mouse enters asks for a leave notice and starts the fade;
  // OnMouseLeave clears the flag again.
  if (IsSkinActive() && !m_fade.IsHover()) {
    CSkinHoverFade::RequestLeaveNotice(this);
    m_fade.SetHover(this, TRUE, TRUE);
  }
  CListBox::OnMouseMove(flags, point);
}

void CSkinListBox::OnMouseLeave() {
  if (IsSkinActive()) m_fade.SetHover(this, FALSE, TRUE);
  else CListBox::OnMouseLeave();
}

void CSkinListBox::OnTimer(UINT_PTR id) {
  // A fade tick repaints only the frame; any other timer goes to the base list box.
  if (m_fade.OnTimer(this, id)) SendMessage(WM_NCPAINT, 1);
  else CListBox::OnTimer(id);
}
