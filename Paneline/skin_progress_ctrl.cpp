/*
 * Draws a progress bar either natively or from its skin. When the skin is active, OnPaint hands a
 * CBufferDC built on the paint DC to PaintSkinned. PaintSkinned lays the nine-grid track over the
 * background, repeats the chunk image across the width from DoneWidth, and prints the percentage
 * if asked. OnEraseBkgnd and OnNcPaint also defer to the skin, so the background and frame match
 * the client. Without a skin, the native painting runs first and the percentage is then drawn over
 * it in the GUI font.
 */
#include "Paneline/skin_progress_ctrl.h"

#include <cstdint>
#include <cstdio>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_control_support.h"
#include "Paneline/skin_painting.h"

IMPLEMENT_DYNAMIC(CSkinProgressCtrl, CProgressCtrl)

BEGIN_MESSAGE_MAP(CSkinProgressCtrl, CProgressCtrl)
  ON_WM_PAINT()
  ON_WM_NCPAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

PANELINE_REGISTER_SKIN_CLASS(CSkinProgressCtrl);

CSkinProgressCtrl::CSkinProgressCtrl() = default;
CSkinProgressCtrl::~CSkinProgressCtrl() = default;

void CSkinProgressCtrl::OnChangeSkin() {
  // Before the window exists there is nothing to repaint.
  if (!GetSafeHwnd()) return;
  Invalidate(TRUE);
  // A WM_NCPAINT wParam of 1 stands for the whole window region, so the skinned frame is redrawn
  // along with the client.
  SendMessage(WM_NCPAINT, 1);
}

int CSkinProgressCtrl::DoneWidth(int width, int pos, int low, int high) {
  if (high <= low) return 0;
  // The product is taken in 64 bits so width times range cannot overflow, and it truncates; e.g.
  // width 200, pos 30 in 10..60 gives 200*20/50 = 80.
  return int(int64_t(width) * (int64_t(pos) - low) / (int64_t(high) - low));
}

int CSkinProgressCtrl::Percent(int pos, int low, int high) {
  if (high <= low) return 0;
  // Example: pos 30 in 10..60 gives 20*100/50 = 40, printed as "40%".
  return int((int64_t(pos) - low) * 100 / (int64_t(high) - low));
}

void CSkinProgressCtrl::DrawPercent(CDC* dc, CRect rect) {
  int low = 0, high = 0;
  GetRange(low, high);
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", Percent(GetPos(), low, high));
  dc->DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

BOOL CSkinProgressCtrl::OnEraseBkgnd(CDC* dc) {
  // Claiming the erase keeps the background from being cleared before the buffered paint covers
  // it.
  if (IsSkinActive()) return TRUE;
  return CProgressCtrl::OnEraseBkgnd(dc);
}

void CSkinProgressCtrl::OnPaint() {
  if (IsSkinActive()) {
    CPaintDC paint(this);
    CBufferDC dc(&paint);
    PaintSkinned(&dc);
    return;
  }
  // Default lets the native control paint and validate the region, so the text goes on afterwards
  // through a client DC, not a paint DC.
  Default();
  int low = 0, high = 0;
  GetRange(low, high);
  if (high <= low || !m_bShowProgress) return;
  CClientDC dc(this);
  CRect client;
  GetClientRect(&client);
  CFont* oldFont = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
  // The DC keeps its opaque background mode, so the text cell is filled with the button face
  // colour.
  dc.SetBkColor(::GetSysColor(COLOR_BTNFACE));
  DrawPercent(&dc, client);
  dc.SelectObject(oldFont);
}

void CSkinProgressCtrl::PaintSkinned(CDC* dc) {
  CProgressCtrlSkin* skin = GetSkin();
  CRect rc;
  GetClientRect(&rc);
  // The background fill and the track reach one pixel past each client edge.
  rc.InflateRect(1, 1);
  FillSkinBackground(dc, rc, m_imgBackground, skin->m_clrBackground);
  int border = skin->m_nTrackBorder;
  CRect margins(border, border, border, border);
  CRect whole(0, 0, skin->m_imgTrack.GetWidth(), skin->m_imgTrack.GetHeight());
  DrawNineGridTransparent(dc, &skin->m_imgTrack, &rc, &whole, &margins, skin->m_clrTransparent);
  // The chunks and the text then stay inside the track's border.
  rc.DeflateRect(border, border);

  int low = 0, high = 0;
  GetRange(low, high);
  if (high <= low) return;
  int done = DoneWidth(rc.Width(), GetPos(), low, high);
  int chunkWidth = skin->m_imgChunk.GetWidth();
  CRect chunkSource(0, 0, chunkWidth, skin->m_imgChunk.GetHeight()), noMargins(0, 0, 0, 0);
  // Chunks count from the client's left edge; the last may reach past the part done.
  for (int x = 0; chunkWidth > 0 && x < done; x += chunkWidth) {
    CRect chunk(x, rc.top, x + chunkWidth, rc.bottom);
    DrawNineGridTransparent(dc, &skin->m_imgChunk, &chunk, &chunkSource, &noMargins, skin->m_clrTransparent);
  }
  if (!m_bShowProgress) return;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(skin->m_clrText);
  CFont* oldFont = dc->SelectObject(&skin->m_font);
  DrawPercent(dc, rc);
  dc->SelectObject(oldFont);
}

void CSkinProgressCtrl::OnNcPaint() {
  if (!IsSkinActive()) {
    Default();
    return;
  }
  CProgressCtrlSkin* skin = GetSkin();
  CWindowDC dc(this);
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  ClientToScreen(&client);
  // Both rectangles become window-DC coordinates; e.g. window at (100,50) and client at screen
  // (102,52) put the client at (2,2) and the window at (0,0).
  client.OffsetRect(-window.left, -window.top);
  window.OffsetRect(-window.left, -window.top);
  // With the client excluded, only the frame around it is painted here.
  dc.ExcludeClipRect(&client);
  FillSkinBackground(&dc, window, m_imgBackground, skin->m_clrBackground);
  int border = skin->m_nTrackBorder;
  CRect margins(border, border, border, border);
  CRect whole(0, 0, skin->m_imgTrack.GetWidth(), skin->m_imgTrack.GetHeight());
  DrawNineGridTransparent(&dc, &skin->m_imgTrack, &window, &whole, &margins, skin->m_clrTransparent);
}
