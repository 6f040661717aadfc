/*
 * Replaces a window's native scroll bars with two CSkinScrollBar children. SkinWindow builds a
 * frame in the target's place, gives it a clipping child (m_wndLimit) that becomes the target's
 * parent, and subclasses the target with ScrollTargetWndProc, keeping the frame pointer in
 * GWLP_USERDATA. After the target's WM_NCCALCSIZE, the frame places the skinned bars and posts
 * kDestMove, whose handler shrinks the clip so the target's own bars fall outside it. Scrolls on
 * the skinned bars go to the target as WM_VSCROLL / WM_HSCROLL and its info is copied back, while
 * erases and a timer mirror the target's info onto the bars. Unskinning, or the target's
 * destruction, puts back the old procedure and user data.
 */
#include "Paneline/skin_scroll_wnd.h"

namespace {

constexpr char kFrameName[] = "SkinScrollBarFrame";
constexpr char kLimitName[] = "LIMIT";
// A style bit the frame carries beside WS_CHILD.
constexpr DWORD kFrameStyleBit = 0x100;
// The corner tile's column in the bar bitmap.
constexpr int kCornerColumn = 8;

SCROLLINFO AllInfo() {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  return si;
}

// The mask and the track position are not compared.
bool SameState(const SCROLLINFO& a, const SCROLLINFO& b) {
  return a.nMax == b.nMax && a.nMin == b.nMin && a.nPos == b.nPos && a.nPage == b.nPage;
}

}  // namespace

IMPLEMENT_DYNAMIC(CSkinScrollWnd, CWnd)

BEGIN_MESSAGE_MAP(CSkinScrollWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_MESSAGE(CSkinScrollWnd::kDestMove, OnDestMove)
END_MESSAGE_MAP()

CSkinScrollWnd::CSkinScrollWnd() = default;

CSkinScrollWnd::~CSkinScrollWnd() {
  ReleaseTarget();
  // The target stops calling into this object first; clearing the flag keeps PostNcDestroy from
  // deleting it a second time during DestroyWindow.
  m_bDeleteWithWindow = FALSE;  // already being deleted
  if (GetSafeHwnd()) DestroyWindow();
}

CSkinScrollWnd* CSkinScrollWnd::FromTarget(HWND target) {
  if (!target || !::IsWindow(target)) return nullptr;
  // Only a window subclassed with this procedure holds a frame pointer in its user data; any other
  // gives null.
  if (WNDPROC(::GetWindowLongPtr(target, GWLP_WNDPROC)) != &ScrollTargetWndProc) return nullptr;
  return reinterpret_cast<CSkinScrollWnd*>(::GetWindowLongPtr(target, GWLP_USERDATA));
}

CSkinScrollWnd* CSkinScrollWnd::SkinScrollBar(CWnd* target, HBITMAP bitmap) {
  auto* frame = new CSkinScrollWnd;
  // On success the frame deletes itself when its window is destroyed; on failure the caller's new
  // object is deleted here.
  if (frame->SkinWindow(target, bitmap)) return frame;
  delete frame;
  return nullptr;
}

CSkinScrollWnd* SkinWindowScroll(CWnd* target, HBITMAP bitmap) { return CSkinScrollWnd::SkinScrollBar(target, bitmap); }

BOOL CSkinScrollWnd::CreateParts(CWnd* parent, const CRect& frame, DWORD style, DWORD exStyle, UINT id) {
  LPCTSTR frameClass = AfxRegisterWndClass(0);
  // The frame takes the target's rectangle and id; the children start empty and are sized by later
  // layout.
  if (!CreateEx(exStyle, frameClass, kFrameName, style, frame, parent, id)) return FALSE;
  CRect none(0, 0, 0, 0);
  if (!m_wndLimit.Create(nullptr, kLimitName, WS_CHILD | WS_VISIBLE, none, this, kLimitId)) return FALSE;
  if (!m_sbHorz.Create(WS_CHILD, none, this, kHorzBarId)) return FALSE;
  if (!m_sbVert.Create(WS_CHILD | SBS_VERT, none, this, kVertBarId)) return FALSE;
  m_sbHorz.SetBitmap(m_hBmpScroll);
  m_sbVert.SetBitmap(m_hBmpScroll);
  return TRUE;
}

BOOL CSkinScrollWnd::SkinWindow(CWnd* target, HBITMAP bitmap) {
  // Refuses a frame already created, an invalid target, or one already skinned.
  if (GetSafeHwnd() || !target || !::IsWindow(target->GetSafeHwnd()) || FromTarget(target->m_hWnd)) return FALSE;
  CWnd* parent = target->GetParent();
  if (!parent) return FALSE;
  m_hBmpScroll = bitmap;
  BITMAP bm{};
  if (bitmap && ::GetObject(bitmap, sizeof bm, &bm)) m_nScrollWid = bm.bmWidth / 9;

  CRect frame;
  target->GetWindowRect(&frame);
  parent->ScreenToClient(&frame);
  // The target shrinks by the borders that move to the frame; e.g. with WS_BORDER and SM_CXBORDER
  // 1 it is 2 pixels narrower and shorter.
  CRect inner(0, 0, frame.Width(), frame.Height());
  DWORD style = target->GetStyle(), exStyle = target->GetExStyle();
  UINT id = UINT(target->GetDlgCtrlID());

  DWORD frameStyle = WS_CHILD | kFrameStyleBit | (style & WS_VISIBLE) | (style & WS_BORDER);
  if (style & WS_BORDER) {
    inner.right -= 2 * ::GetSystemMetrics(SM_CXBORDER);
    inner.bottom -= 2 * ::GetSystemMetrics(SM_CXBORDER);
  }
  DWORD frameExStyle = (exStyle & WS_EX_CLIENTEDGE);
  if (exStyle & WS_EX_TOOLWINDOW) frameExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  if (exStyle & WS_EX_CLIENTEDGE) {
    inner.right -= 2 * ::GetSystemMetrics(SM_CXEDGE);
    inner.bottom -= 2 * ::GetSystemMetrics(SM_CXEDGE);
  }

  // Everything the frame needs is made before the target is touched, so a
  // failure leaves the target as it was.
  if (!CreateParts(parent, frame, frameStyle, frameExStyle, id)) {
    // m_bDeleteWithWindow is still FALSE, so destroying the partial frame does not delete it, and
    // SkinScrollBar deletes it instead.
    if (GetSafeHwnd()) DestroyWindow();
    return FALSE;
  }

  if (style & WS_BORDER) target->ModifyStyle(WS_BORDER, 0);
  if (exStyle & WS_EX_CLIENTEDGE) target->ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
  target->SetParent(&m_wndLimit);
  m_hTarget = target->m_hWnd;
  // The user data is set before the procedure, so the new procedure finds the frame from its first
  // message.
  m_oldUserData = ::SetWindowLongPtr(m_hTarget, GWLP_USERDATA, LONG_PTR(this));
  m_funOldProc = WNDPROC(::SetWindowLongPtr(m_hTarget, GWLP_WNDPROC, LONG_PTR(&ScrollTargetWndProc)));
  // A new non-client layout places the bars.
  target->SetWindowPos(nullptr, inner.left, inner.top, inner.Width(), inner.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The timer re-syncs the bars with the target periodically.
  SetTimer(kSyncTimer, kSyncMs, nullptr);
  m_bDeleteWithWindow = TRUE;
  return TRUE;
}

LRESULT CSkinScrollWnd::SetScrollBarSkin(HBITMAP bitmap) {
  if (!bitmap) return 0;
  // The bitmap in use belongs to whoever supplied it: it is not deleted here.
  m_hBmpScroll = bitmap;
  if (m_sbHorz.GetSafeHwnd() && m_sbVert.GetSafeHwnd()) {
    m_sbHorz.SetBitmap(bitmap);
    m_sbVert.SetBitmap(bitmap);
  }
  return 1;
}

void CSkinScrollWnd::ReleaseTarget() {
  if (!m_hTarget) return;
  // A target whose procedure has been replaced since is left as it is.
  if (::IsWindow(m_hTarget) && WNDPROC(::GetWindowLongPtr(m_hTarget, GWLP_WNDPROC)) == &ScrollTargetWndProc) {
    ::SetWindowLongPtr(m_hTarget, GWLP_WNDPROC, LONG_PTR(m_funOldProc));
    ::SetWindowLongPtr(m_hTarget, GWLP_USERDATA, m_oldUserData);
  }
  m_hTarget = nullptr;
}

BOOL CSkinScrollWnd::UnskinWindowScroll(CWnd* target) {
  CSkinScrollWnd* frame = target ? FromTarget(target->m_hWnd) : nullptr;
  // A target that is not skinned has nothing to undo and still gives TRUE.
  if (!frame) return TRUE;
  CWnd* parent = frame->GetParent();
  CRect rc;
  frame->GetWindowRect(&rc);
  if (parent) parent->ScreenToClient(&rc);
  // The procedure is put back before reparenting, so the moving messages reach the original
  // procedure.
  frame->ReleaseTarget();
  if (parent) {
    target->SetParent(parent);
    target->MoveWindow(&rc, TRUE);
  }
  frame->DestroyWindow();  // deletes the frame once its window is gone
  return TRUE;
}

void CSkinScrollWnd::OnDestroy() {
  // When the frame goes first (its parent is being destroyed), the target
  // must not keep a procedure that points at a deleted frame.
  KillTimer(kSyncTimer);
  ReleaseTarget();
  CWnd::OnDestroy();
}

void CSkinScrollWnd::PostNcDestroy() {
  // Only a frame that finished SkinWindow deletes itself.
  if (m_bDeleteWithWindow) delete this;
}

LRESULT CALLBACK CSkinScrollWnd::ScrollTargetWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CSkinScrollWnd* frame = FromTarget(hwnd);
  if (!frame) return ::DefWindowProc(hwnd, msg, wp, lp);
  WNDPROC old = frame->m_funOldProc;
  // The old procedure is saved first, because unskinning destroys the frame before the target
  // handles WM_DESTROY.
  if (msg == WM_DESTROY) {
    UnskinWindowScroll(CWnd::FromHandle(hwnd));
    return ::CallWindowProc(old, hwnd, msg, wp, lp);
  }
  LRESULT result = ::CallWindowProc(old, hwnd, msg, wp, lp);
  // The frame may be gone if the old procedure destroyed the target's parent.
  frame = FromTarget(hwnd);
  // m_bOp is set while the frame itself scrolls or moves the target, and these hooks are skipped
  // then.
  if (!frame || frame->m_bOp) return result;
  if (msg == WM_ERASEBKGND) frame->OnTargetEraseBkgnd();
  if (msg == WM_NCCALCSIZE && wp) frame->OnTargetNcCalcSize(reinterpret_cast<NCCALCSIZE_PARAMS*>(lp));
  return result;
}

void CSkinScrollWnd::Mirror(CSkinScrollBar& bar, int which) {
  SCROLLINFO target = AllInfo(), own = AllInfo();
  ::GetScrollInfo(m_hTarget, which, &target);
  bar.GetScrollInfo(&own, SIF_ALL);
  // The bar is updated only on a change, so timer ticks do not redraw it needlessly.
  if (!SameState(target, own)) bar.SetScrollInfo(&target, TRUE);
}

void CSkinScrollWnd::OnTargetEraseBkgnd() {
  DWORD style = DWORD(::GetWindowLongPtr(m_hTarget, GWL_STYLE));
  auto sync = [&](CSkinScrollBar& bar, int which) {
    Mirror(bar, which);
    SCROLLINFO si = AllInfo();
    ::GetScrollInfo(m_hTarget, which, &si);
    bar.EnableWindow(UINT(si.nMax) >= si.nPage);
  };
  if (style & WS_VSCROLL) sync(m_sbVert, SB_VERT);
  if (style & WS_HSCROLL) sync(m_sbHorz, SB_HORZ);
}

void CSkinScrollWnd::OnTargetNcCalcSize(NCCALCSIZE_PARAMS* params) {
  DWORD style = DWORD(::GetWindowLongPtr(m_hTarget, GWL_STYLE));
  BOOL left = (::GetWindowLongPtr(m_hTarget, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
  BOOL vert = (style & WS_VSCROLL) != 0, horz = (style & WS_HSCROLL) != 0;
  int native = ::GetSystemMetrics(SM_CXVSCROLL), w = m_nScrollWid;
  // rgrc[0] is the client rectangle the old procedure computed, still leaving room for the native
  // bars.
  RECT& c = params->rgrc[0];
  // The client gets back what the native bars took beyond the skinned ones.
  if (vert) {
    if (left)
      c.left += w - native;
    else
      c.right += native - w;
  }
  // Example: native bars of 17 and tiles of 12 move each edge out by 5, so the client reaches the
  // edge where the skinned bar begins.
  if (horz) c.bottom += native - w;

  CRect vertRect = left ? CRect(c.left - w, 0, c.left, c.bottom) : CRect(c.right, 0, c.right + w, c.bottom);
  CRect horzRect(left ? c.left : 0, c.bottom, c.right, c.bottom + w);
  // The corner tile is shown only when both bars are.
  m_nAngleType = vert && horz ? (left ? CORNER_LEFT : CORNER_RIGHT) : CORNER_NONE;
  auto place = [](CSkinScrollBar& bar, BOOL shown, const CRect& rc) {
    if (shown)
      bar.SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
      bar.ShowWindow(SW_HIDE);
  };
  place(m_sbVert, vert, vertRect);
  place(m_sbHorz, horz, horzRect);
  // Posting defers the clip move until this size calculation has returned.
  PostMessage(kDestMove, vert, left);
}

LRESULT CSkinScrollWnd::OnDestMove(WPARAM vertical, LPARAM leftScrollBar) {
  CWnd* target = Target();
  if (!target) return 0;
  m_bOp = TRUE;
  CRect clip;
  GetClientRect(&clip);
  // The clip loses one bar width on each side that has a bar, the space the skinned bars take in
  // the frame.
  if (m_sbHorz.IsWindowVisible()) clip.bottom -= m_nScrollWid;
  int x = 0;
  if (vertical) {
    if (leftScrollBar) {
      clip.left += m_nScrollWid;
      x = -m_nScrollWid;  // the target's own bar lies left of the clip
    } else {
      clip.right -= m_nScrollWid;
    }
  }
  m_wndLimit.MoveWindow(&clip, TRUE);
  target->SetWindowPos(nullptr, x, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_bOp = FALSE;
  return 0;
}

void CSkinScrollWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A zero size, or parts not yet made, moves nothing.
  if (cx == 0 || cy == 0 || !m_wndLimit.GetSafeHwnd()) return;
  // The target fills the frame; its own bars fall outside the clip.
  if (CWnd* target = Target()) target->MoveWindow(0, 0, cx, cy, TRUE);
}

void CSkinScrollWnd::Forward(UINT message, UINT code, UINT pos, CSkinScrollBar& bar) {
  if (!m_hTarget) return;
  m_bOp = TRUE;
  ::SendMessage(m_hTarget, message, MAKEWPARAM(code, pos), 0);
  m_bOp = FALSE;
  // While the thumb is dragged the bar keeps its own track position.
  if (code == SB_THUMBTRACK) return;
  SCROLLINFO si = AllInfo();
  ::GetScrollInfo(m_hTarget, message == WM_VSCROLL ? SB_VERT : SB_HORZ, &si);
  // The bar takes back the target's real state, as the target set it.
  bar.SetScrollInfo(&si, TRUE);
}

void CSkinScrollWnd::OnVScroll(UINT code, UINT pos, CScrollBar*) { Forward(WM_VSCROLL, code, pos, m_sbVert); }
void CSkinScrollWnd::OnHScroll(UINT code, UINT pos, CScrollBar*) { Forward(WM_HSCROLL, code, pos, m_sbHorz); }

void CSkinScrollWnd::OnTimer(UINT_PTR id) {
  if (id != kSyncTimer || !m_hTarget) return;
  // A bar being dragged is skipped, so its thumb stays under the pointer.
  if (m_sbVert.IsWindowVisible() && !m_sbVert.IsDragging()) Mirror(m_sbVert, SB_VERT);
  if (m_sbHorz.IsWindowVisible() && !m_sbHorz.IsDragging()) Mirror(m_sbHorz, SB_HORZ);
}

void CSkinScrollWnd::OnPaint() {
  CPaintDC dc(this);
  if (!m_hBmpScroll || m_nAngleType == CORNER_NONE) return;
  CRect client;
  GetClientRect(&client);
  int w = m_nScrollWid;
  int row = m_nAngleType == CORNER_LEFT ? 1 : 0;
  // Example: a 17-pixel tile in the left layout is read from (136,17) and drawn at the frame's
  // bottom-left.
  int x = m_nAngleType == CORNER_LEFT ? client.left : client.right - w;
  CDC tiles;
  tiles.CreateCompatibleDC(&dc);
  HGDIOBJ old = tiles.SelectObject(HGDIOBJ(m_hBmpScroll));
  dc.BitBlt(x, client.bottom - w, w, w, &tiles, kCornerColumn * w, row * w, SRCCOPY);
  tiles.SelectObject(old);
}
