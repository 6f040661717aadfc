/*
 * Small helpers the skinned controls share: saving and restoring a control's font, filling a
 * background, creating and updating a single-tool tooltip, picking a fading border colour, drawing
 * a cut-corner outline and letting a control paint inside its 2-pixel client edge. Only
 * CSkinSavedFont keeps state between calls; the free functions work only on what the caller passes
 * them.
 */
#include "Paneline/skin_control_support.h"

#include "Paneline/skin_painting.h"
#include "platform/mfc/afxcmn.h"
#include "platform/mfc/atlimage.h"

void CSkinSavedFont::Apply(CWnd* control, CFont* skinFont, BOOL retryWhenNone) {
  if (!control->GetSafeHwnd()) return;
  if (!m_bSaved) {
    CFont* current = control->GetFont();
    m_hSaved = current ? static_cast<HFONT>(current->GetSafeHandle()) : nullptr;
    // The font is marked saved unless a retry was asked for and none was found, so only that case
    // makes a later call look again; otherwise the first answer, even a null one, is kept.
    m_bSaved = m_hSaved || !retryWhenNone;
  }
  HFONT font = skinFont ? static_cast<HFONT>(skinFont->GetSafeHandle()) : m_hSaved;
  control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void FillSkinBackground(CDC* dc, const CRect& rect, const CImage& backgroundCopy, COLORREF color) {
  // The copy's pixel (0, 0) lands on the rectangle's top-left corner at 1:1 scale.
  if (backgroundCopy.IsNull()) {
    dc->FillSolidRect(&rect, color);
    return;
  }
  backgroundCopy.BitBlt(dc->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(), 0, 0);
}

namespace {
constexpr int kToolId = 1;
constexpr int kTipMaxWidth = 400;
}  // namespace

void CreateSkinToolTip(CToolTipCtrl& tooltip, CWnd* control) {
  // Returns at once when a tooltip already exists, so repeated calls create it only once.
  if (tooltip.GetSafeHwnd() || !control->GetSafeHwnd()) return;
  if (!tooltip.Create(control)) return;
  tooltip.Activate(FALSE);
  tooltip.SetMaxTipWidth(kTipMaxWidth);
}

void SetSkinToolTipText(CToolTipCtrl& tooltip, CWnd* control, const CString& text) {
  if (text.IsEmpty()) return;
  CreateSkinToolTip(tooltip, control);
  if (!tooltip.GetSafeHwnd()) return;
  // The tool is added once, with the client rectangle of that moment; later calls only change its
  // text.
  if (tooltip.GetToolCount() == 0) {
    CRect client;
    control->GetClientRect(&client);
    tooltip.AddTool(control, text, &client, kToolId);
  }
  tooltip.UpdateTipText(text, control, kToolId);
  tooltip.Activate(TRUE);
}

COLORREF FadedBorderColor(BOOL enabled, BOOL hover, int alpha, COLORREF border, COLORREF hot, COLORREF disabled) {
  if (!enabled) return disabled;
  // No blend at the ends: alpha 0 or 255 picks hot while hovered, else border; alpha 128 blends
  // the two at 128.
  if (alpha <= 0 || alpha >= 255) return hover ? hot : border;
  return BlendColor(&border, &hot, BYTE(alpha));
}

void DrawCutCornerOutline(CDC* dc, int w, int h, COLORREF color, BOOL openRight) {
  CPen pen(PS_SOLID, 1, color);
  CPen* oldPen = dc->SelectObject(&pen);
  auto line = [dc](int x0, int y0, int x1, int y1) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
  };
  // LineTo leaves out its end point, so w = 10 gives top and bottom lines over x 2..9 when open,
  // or x 2..7 when closed, where pixel (8, 1) turns the corner into the right side at x 9.
  int right = openRight ? w : w - 2;
  line(0, 2, 0, h - 2);
  line(2, 0, right, 0);
  line(2, h - 1, right, h - 1);
  // These single pixels join the sides diagonally, leaving the corner's outer pixels (0,0), (1,0)
  // and (0,1) unpainted.
  dc->SetPixel(1, 1, color);
  dc->SetPixel(1, h - 2, color);
  if (!openRight) {
    line(w - 1, 2, w - 1, h - 2);
    dc->SetPixel(w - 2, 1, color);
    dc->SetPixel(w - 2, h - 2, color);
  }
  dc->SelectObject(oldPen);
}

CRect PaintInsideClientEdge(CWnd* control) {
  constexpr int kEdge = 2;
  CRect window;
  control->GetWindowRect(&window);
  CRect outer(0, 0, window.Width(), window.Height());
  CRect insideEdge = outer;
  // Deflating and then offsetting gives (0, 0, W-4, H-4); ClientToScreen moves it to the client
  // origin, so a 100x20 window yields a 96x16 screen-coordinate region that leaves out the 2-pixel
  // edge.
  insideEdge.DeflateRect(kEdge, kEdge);
  insideEdge.OffsetRect(-kEdge, -kEdge);
  control->ClientToScreen(&insideEdge);
  CRgn region;
  region.CreateRectRgnIndirect(&insideEdge);
  // DefWindowProc hands the region straight to the control's own procedure, skipping any override
  // of the message.
  control->DefWindowProc(WM_NCPAINT, reinterpret_cast<WPARAM>(static_cast<HRGN>(region.GetSafeHandle())), 0);
  return outer;
}
