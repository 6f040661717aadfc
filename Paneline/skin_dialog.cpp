/*
 * Replaces the dialog's whole non-client area with a skin-drawn frame while a skin is active, and
 * keeps standard behaviour otherwise. OnChangeSkin resizes the window around its client area for
 * the skin's borders and cuts the window region from the frame images' transparent pixels;
 * OnNcCalcSize then reserves those borders. DefWindowProc keeps the system from painting its frame
 * and redraws the skin frame after the messages that can paint over it. Hit-testing maps the box
 * rectangles to box hits, and the hot and pressed state moves from non-client mouse messages,
 * through mouse capture, to OnLButtonUp, which posts the system command.
 */
#include "Paneline/skin_dialog.h"

#include <algorithm>

#include "Paneline/buffer_dc.h"
#include "Paneline/skin_manager.h"

namespace {
// Caption messages of the system's themes, which would paint a caption of their own.
constexpr UINT kThemeCaptionMessageA = 0x00AE;
constexpr UINT kThemeCaptionMessageB = 0x00AF;
// System commands from caption double-clicks and drags.
constexpr UINT kScMaximizeByCaption = 0xF032;
constexpr UINT kScRestoreByCaption = 0xF122;
constexpr UINT kScMoveByCaption = 0xF012;

// OnNcHitTest lets these hits through unchanged, so edge resizing works even where a box rectangle
// overlaps the border.
bool IsResizeBorder(LRESULT hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: case HTTOP: case HTTOPLEFT: case HTTOPRIGHT:
    case HTBOTTOM: case HTBOTTOMLEFT: case HTBOTTOMRIGHT:
      return true;
    default:
      return false;
  }
}

// A box of `image` (five bands) at `offset`: x > 0 from the left, else from the right edge.
CRect BoxRect(const CImage& image, CPoint offset, int windowWidth, int drop) {
  // The image stacks kBoxBands states vertically, so a 20x100 image gives 20x20 boxes; an x of 0
  // or less counts from the right edge: width 400, x -30 and box width 20 give left 350.
  int w = image.GetWidth(), h = image.GetHeight() / CDialogSkin::kBoxBands;
  int left = offset.x > 0 ? offset.x : windowWidth + offset.x - w;
  return CRect(left, offset.y + drop, left + w, offset.y + drop + h);
}

}  // namespace

IMPLEMENT_DYNAMIC(CSkinDialog, CDialog)

BEGIN_MESSAGE_MAP(CSkinDialog, CDialog)
  ON_WM_NCHITTEST()
  ON_WM_NCCALCSIZE()
  ON_WM_SIZE()
  ON_WM_NCMOUSEMOVE()
  ON_WM_NCLBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_SYSCOMMAND()
  ON_WM_GETMINMAXINFO()
  ON_WM_NCACTIVATE()
  ON_WM_NCMOUSELEAVE()
  ON_COMMAND(SC_CLOSE, OnSCClose)
  ON_COMMAND(SC_RESTORE, OnSCRestore)
  ON_COMMAND(SC_MOVE, OnSCMove)
  ON_COMMAND(SC_MAXIMIZE, OnSCMaximize)
  ON_COMMAND(SC_MINIMIZE, OnSCMinimize)
  ON_COMMAND(SC_SIZE, OnSCSize)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

PANELINE_REGISTER_SKIN_CLASS(CSkinDialog);

CSkinDialog::CSkinDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  // The button-face brush serves until a skin is applied.
  m_brushBackground.CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
}

CSkinDialog::~CSkinDialog() = default;

void CSkinDialog::PreSubclassWindow() {
  // The style bits are kept from before any skinning, because DefWindowProc later strips
  // WS_SYSMENU while the skin is active; these flags decide box visibility and restoring the
  // style.
  m_bHasSysMenu = (GetStyle() & WS_SYSMENU) != 0;
  m_bResizable = (GetStyle() & WS_THICKFRAME) != 0;
  CDialog::PreSubclassWindow();
}

BOOL CSkinDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Applies an already active skin once the window exists, since OnChangeSkin does nothing without
  // a window handle.
  if (IsSkinActive()) OnChangeSkin();
  return TRUE;
}

void CSkinDialog::FakeMaximize(BOOL on) {
  m_bFakeMaximized = on;
  // Without a window only the flag is stored, and the first frame drawing uses it.
  if (GetSafeHwnd()) RedrawFrame();
}

void CSkinDialog::OnDrawFrame(CDC*) {}

// ---- Frame geometry ------------------------------------------------------------

void CSkinDialog::FitFrame(int left, int top, int right, int bottom) {
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // New window size is client size plus borders: a 300x200 client with borders 4, 30, 4, 4 gives
  // 308x234; SWP_FRAMECHANGED makes the system recompute the non-client area through OnNcCalcSize.
  SetWindowPos(nullptr, 0, 0, client.Width() + left + right, client.Height() + top + bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void CSkinDialog::OnChangeSkin() {
  if (!GetSafeHwnd()) return;
  // The brush is rebuilt in both branches so it always matches the look now in force.
  m_brushBackground.DeleteObject();
  if (IsSkinActive()) {
    CDialogSkin* skin = GetSkin();
    m_brushBackground.CreateSolidBrush(CSkinManager::instance().GetDefaultBgColor());
    // Must be TRUE before FitFrame, since the resize runs OnNcCalcSize, which subtracts the skin's
    // borders only while this flag is set.
    m_bSkinFrame = TRUE;
    FitFrame(skin->LeftWidth(), skin->TopHeight(), skin->RightWidth(), skin->BottomHeight());
  } else {
    m_brushBackground.CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    // Cleared before FitFrame for the same reason, so the default handler sizes the standard
    // frame.
    m_bSkinFrame = FALSE;
    // The skinned frame took the system menu away while it drew its own boxes.
    if (m_bHasSysMenu) ModifyStyle(0, WS_SYSMENU);
    // Resizable dialogs use the thick-frame metrics, others the dialog-frame ones, and the caption
    // height is added to the top.
    int x = ::GetSystemMetrics(m_bResizable ? SM_CXFRAME : SM_CXDLGFRAME);
    int y = ::GetSystemMetrics(m_bResizable ? SM_CYFRAME : SM_CYDLGFRAME);
    FitFrame(x, y + ::GetSystemMetrics(SM_CYCAPTION), x, y);
  }
  // With the skin off this clears the window region, giving back the plain rectangle.
  CalcWindowRegion();
  Invalidate(TRUE);
}

void CSkinDialog::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) {
  // Only the NCCALCSIZE_PARAMS form is changed; when calcValidRects is FALSE, or the skin frame is
  // off, the default handler computes the client area.
  if (!IsSkinActive() || !m_bSkinFrame || !calcValidRects) {
    CDialog::OnNcCalcSize(calcValidRects, params);
    return;
  }
  CDialogSkin* skin = GetSkin();
  RECT& rc = params->rgrc[0];
  // Maximised with m_bMaxKeepTop, the top is set to TopHeight outright rather than added to the
  // proposed top, so the client's top depends only on the skin's top height.
  if (skin->m_bMaxKeepTop && IsZoomed()) rc.top = skin->TopHeight();
  else rc.top += skin->TopHeight();
  rc.left += skin->LeftWidth();
  rc.right -= skin->RightWidth();
  rc.bottom -= skin->BottomHeight();
}

void CSkinDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // The region depends on the window's width and height, so it is rebuilt after every size change.
  CalcWindowRegion();
}

void CSkinDialog::CalcWindowRegion() {
  if (!IsSkinActive()) {
    SetWindowRgn(nullptr, TRUE);
    return;
  }
  CDialogSkin* skin = GetSkin();
  CRect window;
  GetWindowRect(&window);
  int W = window.Width(), H = window.Height();
  CRgn region;
  // Starts from the whole window and subtracts, one pixel at a time, every pixel whose frame image
  // colour equals the transparent key.
  region.CreateRectRgn(0, 0, W, H);
  COLORREF key = skin->m_clrTransparent;
  auto cut = [&](int x, int y) {
    CRgn pixel;
    pixel.CreateRectRgn(x, y, x + 1, y + 1);
    region.CombineRgn(&region, &pixel, RGN_DIFF);
  };
  CImage& top = skin->m_imgFrameTop;
  int topH = skin->TopHeight(), topW = top.GetWidth();
  // The top middle's key pixels repeat every period pixels across the window: topW 100 with
  // corners 30 and 30 gives period 40, so a key pixel at column 35 cuts x 35, 75, 115 and onwards
  // below W - m_nTopRight.
  int period = topW - skin->m_nTopLeft - skin->m_nTopRight;
  for (int row = 0; row < topH; ++row) {
    for (int col = 0; col < skin->m_nTopLeft; ++col)
      if (top.GetPixel(col, row) == key) cut(col, row);
    for (int col = topW - skin->m_nTopRight; col < topW; ++col)
      if (top.GetPixel(col, row) == key) cut(W - topW + col, row);
    // The period > 0 check keeps the inner loop from never advancing when the corners fill the
    // whole image.
    for (int col = skin->m_nTopLeft; period > 0 && col < topW - skin->m_nTopRight; ++col)
      if (top.GetPixel(col, row) == key)
        for (int x = col; x < W - skin->m_nTopRight; x += period) cut(x, row);
  }
  CImage& bottom = skin->m_imgFrameBottom;
  int bottomH = skin->BottomHeight(), bottomW = bottom.GetWidth();
  // For the bottom band only the two corners are checked; its middle is never cut.
  for (int row = 0; row < bottomH; ++row) {
    for (int col = 0; col < skin->m_nBottomLeft; ++col)
      if (bottom.GetPixel(col, row) == key) cut(col, H - bottomH + row);
    for (int col = bottomW - skin->m_nBottomRight; col < bottomW; ++col)
      if (bottom.GetPixel(col, row) == key) cut(W - bottomW + col, H - bottomH + row);
  }
  // The window owns the region from here on.
  SetWindowRgn(static_cast<HRGN>(region.Detach()), TRUE);
}

int CSkinDialog::MaximizedDrop() const {
  CDialogSkin* skin = GetSkin();
  // The drop is the frame height only while maximised with m_bMaxKeepTop; the top band, the boxes,
  // the caption and the drawn icon all shift down by it.
  return skin && skin->m_bMaxKeepTop && IsZoomed() ? ::GetSystemMetrics(SM_CYFRAME) : 0;
}

void CSkinDialog::GetSysBtnRect(CRect& min, CRect& max, CRect& close) const {
  CDialogSkin* skin = GetSkin();
  if (!skin) {
    // Without a skin all three rectangles are empty, so no point tests inside them.
    min = max = close = CRect();
    return;
  }
  CRect window;
  GetWindowRect(&window);
  int W = window.Width(), drop = MaximizedDrop();
  // The choice of offset follows "MinBoxShowInvalid", as skin files expect.
  BOOL withMax = (GetStyle() & WS_MAXIMIZEBOX) || skin->m_bMinBoxShowInvalid;
  min = BoxRect(skin->m_imgMinBox, withMax ? skin->m_ptMinBox : skin->m_ptMinBoxNoMax, W, drop);
  max = BoxRect(skin->m_imgMaxBox, skin->m_ptMaxBox, W, drop);
  close = BoxRect(skin->m_imgCloseBox, skin->m_ptCloseBox, W, drop);
}

BOOL CSkinDialog::IsMinBoxShown() const {
  // A box missing from the style is still shown when the skin's flag asks for it and the other box
  // exists; GetBoxBand then gives it the disabled band.
  return (GetStyle() & WS_MINIMIZEBOX) || (GetSkin()->m_bMinBoxShowInvalid && (GetStyle() & WS_MAXIMIZEBOX));
}

BOOL CSkinDialog::IsMaxBoxShown() const {
  return (GetStyle() & WS_MAXIMIZEBOX) || (GetSkin()->m_bMaxBoxShowInvalid && (GetStyle() & WS_MINIMIZEBOX));
}

int CSkinDialog::GetBoxBand(EBox box) const {
  if (!IsSkinActive()) return -1;
  DWORD enabling = 0;
  if (box == BOX_MIN) {
    if (!IsMinBoxShown()) return -1;
    enabling = WS_MINIMIZEBOX;
  } else if (box == BOX_MAX) {
    if (!IsMaxBoxShown()) return -1;
    enabling = WS_MAXIMIZEBOX;
  } else if (box == BOX_CLOSE) {
    // The close box follows the system menu flag saved at subclassing, not the current style,
    // which DefWindowProc may have stripped.
    if (!m_bHasSysMenu) return -1;
  } else {
    return -1;
  }
  // Precedence: disabled, then pressed (only while the cursor is also over it), hot, inactive,
  // normal.
  if (enabling && !(GetStyle() & enabling)) return CDialogSkin::BOX_DISABLED;
  if (m_nPressedBox == box && m_nHotBox == box) return CDialogSkin::BOX_PRESSED;
  if (m_nHotBox == box) return CDialogSkin::BOX_HOT;
  if (!m_bActive) return CDialogSkin::BOX_INACTIVE;
  return CDialogSkin::BOX_NORMAL;
}

// ---- Drawing -------------------------------------------------------------------------

void CSkinDialog::DrawFrameBand(CDC* dc, CImage& image, int srcY, int y, int height, int leftCorner,
                                int rightCorner) {
  CRect window;
  GetWindowRect(&window);
  int W = window.Width(), imageW = image.GetWidth();
  HDC target = dc->GetSafeHdc();
  // Corners are copied at natural size and the middle is stretched: W 400 with 30-pixel corners
  // and a 100-pixel image stretches 40 source pixels across 340.
  image.StretchBlt(target, 0, y, leftCorner, height, 0, srcY, leftCorner, height, SRCCOPY);
  image.StretchBlt(target, W - rightCorner, y, rightCorner, height, imageW - rightCorner, srcY, rightCorner, height,
                   SRCCOPY);
  image.StretchBlt(target, leftCorner, y, W - leftCorner - rightCorner, height, leftCorner, srcY,
                   imageW - leftCorner - rightCorner, height, SRCCOPY);
}

void CSkinDialog::DrawBox(CDC* dc, CImage& image, const CRect& rect, int band) {
  if (band < 0) return;
  // Band 2 of a 100-pixel image starts at srcY 40.
  int srcY = band * image.GetHeight() / CDialogSkin::kBoxBands;
  image.TransparentBlt(dc->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(), 0, srcY, rect.Width(),
                       rect.Height(), GetSkin()->m_clrTransparent);
}

void CSkinDialog::DrawFrame(CDC* windowDC) {
  CDialogSkin* skin = GetSkin();
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  ClientToScreen(&client);
  // The client rectangle, moved into window coordinates, is clipped out so the drawing touches
  // only the frame.
  client.OffsetRect(-window.left, -window.top);
  int W = window.Width(), H = window.Height();
  windowDC->ExcludeClipRect(&client);
  CBufferDC dc(windowDC);
  dc.SetStretchBltMode(COLORONCOLOR);

  int y0 = MaximizedDrop();
  int topH = skin->TopHeight(), bottomH = skin->BottomHeight();
  // The inactive look is the lower half of each frame image.
  auto half = [this](const CImage& image) { return m_bActive ? 0 : image.GetHeight() / 2; };
  DrawFrameBand(&dc, skin->m_imgFrameTop, half(skin->m_imgFrameTop), y0, topH, skin->m_nTopLeft, skin->m_nTopRight);
  DrawFrameBand(&dc, skin->m_imgFrameBottom, half(skin->m_imgFrameBottom), H - bottomH, bottomH, skin->m_nBottomLeft,
                skin->m_nBottomRight);
  // The sides fill the space between the top band (after the drop) and the bottom band: H 300, top
  // 30, bottom 8 and no drop give 262 pixels starting at y 30.
  int sideTop = topH + y0, sideHeight = H - topH - bottomH - y0;
  CImage& left = skin->m_imgFrameLeft;
  CImage& right = skin->m_imgFrameRight;
  left.StretchBlt(dc.GetSafeHdc(), 0, sideTop, left.GetWidth(), sideHeight, 0, half(left), left.GetWidth(),
                  left.GetHeight() / 2, SRCCOPY);
  right.StretchBlt(dc.GetSafeHdc(), W - right.GetWidth(), sideTop, right.GetWidth(), sideHeight, 0, half(right),
                   right.GetWidth(), right.GetHeight() / 2, SRCCOPY);

  CRect minRect, maxRect, closeRect;
  GetSysBtnRect(minRect, maxRect, closeRect);
  DrawBox(&dc, skin->m_imgMinBox, minRect, GetBoxBand(BOX_MIN));
  // The restore image replaces the maximise image while maximised or while FakeMaximize is on.
  BOOL restore = IsZoomed() || m_bFakeMaximized;
  DrawBox(&dc, restore ? skin->m_imgRestoreBox : skin->m_imgMaxBox, maxRect, GetBoxBand(BOX_MAX));
  DrawBox(&dc, skin->m_imgCloseBox, closeRect, GetBoxBand(BOX_CLOSE));

  HICON icon = reinterpret_cast<HICON>(SendMessage(WM_GETICON, ICON_SMALL));
  if (skin->m_bCaptionDraw) {
    CString text;
    GetWindowText(text);
    // Without an icon the caption starts at the icon's x, taking its place.
    CRect caption(icon ? skin->m_ptCaption.x : skin->m_ptIcon.x, skin->m_ptCaption.y + y0, 0, 0);
    caption.bottom = caption.top + topH;
    UINT format = DT_SINGLELINE | DT_WORD_ELLIPSIS;
    // A caption x of 0 centres the text across the whole width; otherwise the text ends at the
    // right corner or at the nearest box lying right of the caption's start.
    if (skin->m_ptCaption.x == 0) {
      caption.left = 0;
      caption.right = W;
      format |= DT_CENTER;
    } else {
      caption.right = W - skin->m_nTopRight;
      for (const CRect* box : {&minRect, &maxRect, &closeRect})
        if (skin->m_ptCaption.x < box->left) caption.right = std::min(caption.right, box->left);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_bActive ? skin->m_clrCaptionActive : skin->m_clrCaptionInactive);
    CFont* oldFont = dc.SelectObject(&skin->m_fontCaption);
    dc.DrawText(text, &caption, format);
    dc.SelectObject(oldFont);
  }
  if (m_bHasSysMenu && icon)
    ::DrawIconEx(dc.GetSafeHdc(), skin->m_ptIcon.x, skin->m_ptIcon.y + y0, icon, kIconSize, kIconSize, 0, nullptr,
                 DI_NORMAL);
  // The hook runs last, so what it draws lies over the skin's frame.
  OnDrawFrame(&dc);
}

// ---- Message filtering ----------------------------------------------------------------

LRESULT CSkinDialog::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  if (IsSkinActive()) {
    // While skinned, a double-click on the frame is handled as another press by OnNcLButtonDown
    // and the default handler.
    if (message == WM_NCLBUTTONDBLCLK) message = WM_NCLBUTTONDOWN;
    if (message == kThemeCaptionMessageA || message == kThemeCaptionMessageB) return 0;
  }
  return CDialog::WindowProc(message, wp, lp);
}

LRESULT CSkinDialog::DefWindowProc(UINT message, WPARAM wp, LPARAM lp) {
  if (!IsSkinActive()) return CDialog::DefWindowProc(message, wp, lp);
  LRESULT result = 0;
  // WM_NCPAINT never reaches the default procedure, and its result stays 0.
  if (message == WM_NCPAINT) {
    // The frame is all ours.
  } else if (message == WM_NCACTIVATE && (GetStyle() & WS_VISIBLE)) {
    // The default activation handling runs with WS_VISIBLE cleared so it cannot paint the system
    // caption, and its return value is kept.
    ModifyStyle(WS_VISIBLE, 0);
    result = CDialog::DefWindowProc(message, wp, lp);
    ModifyStyle(0, WS_VISIBLE);
  } else {
    // The system's own boxes would answer these; ours draw instead.
    if ((message == WM_NCLBUTTONDOWN || message == WM_SETCURSOR) && m_bHasSysMenu) ModifyStyle(WS_SYSMENU, 0);
    result = CDialog::DefWindowProc(message, wp, lp);
  }
  switch (message) {
    case WM_MOVE: case WM_PAINT: case WM_SETCURSOR: case WM_NOTIFY:
    case WM_NCPAINT: case WM_NCACTIVATE: case WM_NCLBUTTONDOWN:
      // After any message that may have painted over the frame, the skin frame is drawn again,
      // provided the window still exists and the skin is still active.
      if (GetSafeHwnd() && IsSkinActive()) {
        CWindowDC dc(this);
        DrawFrame(&dc);
      }
      break;
    default:
      break;
  }
  return result;
}

CPoint CSkinDialog::ToWindow(CPoint screen) const {
  CRect window;
  GetWindowRect(&window);
  return CPoint(screen.x - window.left, screen.y - window.top);
}

LRESULT CSkinDialog::OnNcHitTest(CPoint point) {
  // The default hit comes first, so resize borders win over the boxes.
  LRESULT hit = CDialog::OnNcHitTest(point);
  if (!IsSkinActive() || IsResizeBorder(hit)) return hit;
  CPoint p = ToWindow(point);
  CRect minRect, maxRect, closeRect;
  GetSysBtnRect(minRect, maxRect, closeRect);
  CDialogSkin* skin = GetSkin();
  if (IsMinBoxShown() && minRect.PtInRect(p)) return HTMINBUTTON;
  if (IsMaxBoxShown() && maxRect.PtInRect(p)) return HTMAXBUTTON;
  if (m_bHasSysMenu) {
    if (closeRect.PtInRect(p)) return HTCLOSE;
    // The icon area is a kIconSize square at m_ptIcon, answering as the system menu.
    CRect icon(skin->m_ptIcon, CSize(kIconSize, kIconSize));
    if (icon.PtInRect(p)) return HTSYSMENU;
  }
  // The system's own box, menu and caption hits all become caption, so they drag the window; every
  // other point, the skin border included, counts as client.
  switch (hit) {
    case HTCAPTION: case HTMINBUTTON: case HTMAXBUTTON: case HTCLOSE: case HTSYSMENU:
      return HTCAPTION;
    default:
      return HTCLIENT;
  }
}

// ---- Box tracking ------------------------------------------------------------------------

CSkinDialog::EBox CSkinDialog::BoxFromHit(UINT hit) const {
  switch (hit) {
    case HTMINBUTTON: return BOX_MIN;
    case HTMAXBUTTON: return BOX_MAX;
    case HTCLOSE: return BOX_CLOSE;
    default: return BOX_NONE;
  }
}

CSkinDialog::EBox CSkinDialog::BoxAt(CPoint p) const {
  CRect minRect, maxRect, closeRect;
  GetSysBtnRect(minRect, maxRect, closeRect);
  if (minRect.PtInRect(p)) return BOX_MIN;
  if (maxRect.PtInRect(p)) return BOX_MAX;
  if (closeRect.PtInRect(p)) return BOX_CLOSE;
  return BOX_NONE;
}

void CSkinDialog::OnNcMouseMove(UINT hit, CPoint point) {
  if (IsSkinActive()) {
    EBox box = BoxFromHit(hit);
    // Only a change of box redraws; landing on a box also asks for WM_NCMOUSELEAVE, which clears
    // the hot box once the cursor leaves.
    if (box != m_nHotBox) {
      m_nHotBox = box;
      RedrawFrame();
      if (box != BOX_NONE) {
        TRACKMOUSEEVENT track{sizeof track, TME_NONCLIENT | TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&track);
      }
    }
  }
  CDialog::OnNcMouseMove(hit, point);
}

void CSkinDialog::OnNcMouseLeave() {
  if (!IsSkinActive()) {
    CDialog::OnNcMouseLeave();
    return;
  }
  // While this window holds the capture, a box is being pressed and OnMouseMove keeps the hot
  // state, so leaving is ignored.
  if (::GetCapture() == m_hWnd) return;
  m_nHotBox = BOX_NONE;
  RedrawFrame();
}

void CSkinDialog::OnNcLButtonDown(UINT hit, CPoint point) {
  if (IsSkinActive()) {
    EBox box = BoxFromHit(hit);
    // Capture makes the moves and the release arrive here even off the frame.
    if (box != m_nPressedBox) {
      m_nPressedBox = box;
      RedrawFrame();
      SetCapture();
    }
    // A press on a box stops here, so the default handler does not run its own box tracking; other
    // hits, such as the caption, go on to it.
    if (box != BOX_NONE) return;
  }
  CDialog::OnNcLButtonDown(hit, point);
}

void CSkinDialog::OnMouseMove(UINT flags, CPoint point) {
  if (IsSkinActive() && ::GetCapture() == m_hWnd) {
    ClientToScreen(&point);
    // Captured mouse messages come in client coordinates, so the point goes to screen and then
    // window coordinates to match the box rectangles.
    EBox box = BoxAt(ToWindow(point));
    if (box != m_nHotBox) {
      // Only the pressed box turns hot: leaving it clears hot and coming back sets it, so the
      // pressed band shows only over the pressed box.
      if (m_nHotBox == m_nPressedBox) m_nHotBox = BOX_NONE;
      else if (m_nHotBox == BOX_NONE && box == m_nPressedBox) m_nHotBox = m_nPressedBox;
      RedrawFrame();
    }
  }
  CDialog::OnMouseMove(flags, point);
}

void CSkinDialog::OnLButtonUp(UINT flags, CPoint point) {
  if (IsSkinActive() && ::GetCapture() == m_hWnd) {
    CPoint screen = point;
    ClientToScreen(&screen);
    EBox box = BoxAt(ToWindow(screen));
    // Acts only on release over the box that was pressed; minimise and maximise also need their
    // style bits, so a box shown as disabled does nothing.
    if (box != BOX_NONE && box == m_nPressedBox) {
      DWORD style = GetStyle();
      if (box == BOX_MIN && (style & WS_MINIMIZEBOX)) PostMessage(WM_SYSCOMMAND, SC_MINIMIZE);
      if (box == BOX_MAX && (style & WS_MAXIMIZEBOX)) PostMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE);
      if (box == BOX_CLOSE) PostMessage(WM_SYSCOMMAND, SC_CLOSE);
    }
    if (m_nPressedBox != BOX_NONE) {
      m_nPressedBox = BOX_NONE;
      RedrawFrame();
    }
    ::ReleaseCapture();
  }
  CDialog::OnLButtonUp(flags, point);
}

void CSkinDialog::OnSysCommand(UINT id, LPARAM lp) {
  if (!IsSkinActive()) {
    CDialog::OnSysCommand(id, lp);
    return;
  }
  // The four low bits of a system command are masked off; minimise, maximise and restore go
  // straight to ShowWindow instead of the default handler.
  switch (id & 0xFFF0) {
    case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); return;
    case SC_MAXIMIZE: ShowWindow(SW_SHOWMAXIMIZED); return;
    case SC_RESTORE: ShowWindow(SW_RESTORE); return;
    default: break;
  }
  // A caption move is ignored while maximised; every other command goes to the default handler.
  if (id == kScMaximizeByCaption) ShowWindow(SW_SHOWMAXIMIZED);
  else if (id == kScRestoreByCaption) ShowWindow(SW_RESTORE);
  else if (id == kScMoveByCaption && IsZoomed()) return;
  else CDialog::OnSysCommand(id, lp);
}

void CSkinDialog::PassSysCommand(UINT id) {
  CPoint cursor;
  ::GetCursorPos(&cursor);
  // Goes through this class's DefWindowProc with the cursor's screen position in lParam, as
  // mouse-started system commands carry.
  DefWindowProc(WM_SYSCOMMAND, id, MAKELPARAM(cursor.x, cursor.y));
}

// Each menu command of these ids is turned back into the system command of the same id.
void CSkinDialog::OnSCClose() { PassSysCommand(SC_CLOSE); }
void CSkinDialog::OnSCRestore() { PassSysCommand(SC_RESTORE); }
void CSkinDialog::OnSCMove() { PassSysCommand(SC_MOVE); }
void CSkinDialog::OnSCMaximize() { PassSysCommand(SC_MAXIMIZE); }
void CSkinDialog::OnSCMinimize() { PassSysCommand(SC_MINIMIZE); }
void CSkinDialog::OnSCSize() { PassSysCommand(SC_SIZE); }

void CSkinDialog::OnGetMinMaxInfo(MINMAXINFO* mmi) {
  if (IsSkinActive()) {
    CDialogSkin* skin = GetSkin();
    // The minimum tracking height never drops below the two bands, keeping the side height at zero
    // or more: bands of 30 and 8 give at least 38.
    mmi->ptMinTrackSize.y = std::max<LONG>(mmi->ptMinTrackSize.y, skin->TopHeight() + skin->BottomHeight());
  }
  CDialog::OnGetMinMaxInfo(mmi);
}

BOOL CSkinDialog::OnNcActivate(BOOL active) {
  // The active flag is stored before the redraw so the frame picks the right image halves and box
  // bands.
  m_bActive = active;
  RedrawFrame();
  return CDialog::OnNcActivate(active);
}

HBRUSH CSkinDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor != CTLCOLOR_DLG) return CDialog::OnCtlColor(dc, wnd, ctlColor);
  // The brush is rebuilt on each dialog-background request so it follows the manager's current
  // default colour; other kinds of control colour go to the default handler.
  m_brushBackground.DeleteObject();
  m_brushBackground.CreateSolidBrush(CSkinManager::instance().GetDefaultBgColor());
  return static_cast<HBRUSH>(m_brushBackground.GetSafeHandle());
}
