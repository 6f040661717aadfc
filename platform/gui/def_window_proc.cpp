// DefWindowProc: what a window does with a message it leaves alone, and the
// system commands (close, minimize, maximize, restore, and moving or sizing
// a window with the mouse).
#include <algorithm>
#include <cstring>

#include "platform/gui/message_queue.h"
#include "platform/gui/presenter.h"
#include "platform/gui/window.h"

namespace platform::gui {

namespace {

// Follows the mouse until its button comes up, moving (or sizing at `edge`,
// 1..8 as WMSZ_*) the window. Works from the messages in the queue, so input
// that arrived before the loop started is followed too.
void move_size_loop(HWND hwnd, bool move, int edge) {
  // The drag is measured from where the pointer was when the message that started this command
  // arrived, not where it is now. The deltas from later mouse messages therefore line up with the
  // click that began the drag.
  DWORD pos = GetMessagePos();
  POINT start{GET_X_LPARAM(LPARAM(pos)), GET_Y_LPARAM(LPARAM(pos))};
  RECT start_rect;
  bool child;
  {
    LayerLock lock;
    Window* w = window_ptr(hwnd);
    // A maximized window is neither moved nor sized. The function returns before capture is taken,
    // so there is nothing to undo.
    if (!w || w->maximized) return;
    start_rect = w->rect;
    child = !w->is_top_level();
  }
  // Sizing keeps to the window's own limits.
  MINMAXINFO mmi{};
  // These are the default size limits. Only a sizing loop lets the window change them through
  // WM_GETMINMAXINFO; a move ignores them.
  mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
  if (!move) call_window(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // Capture is taken before WM_ENTERSIZEMOVE and released only after the loop. If another window
  // takes the capture, the loop ends the next time the queue runs empty.
  SetCapture(hwnd);
  call_window(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  MSG m;
  while (IsWindow(hwnd)) {
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // With nothing queued, the real button state is checked. If the button came up without a
      // WM_LBUTTONUP reaching this queue, the loop still ends instead of waiting forever.
      if (GetAsyncKeyState(VK_LBUTTON) >= 0 || GetCapture() != hwnd) break;
      WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      // WM_QUIT is posted again so that the caller's outer message loop still sees it after this
      // loop stops.
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      // Each step is measured from the start point and applied to the start rectangle, so clamping
      // on one step does not build up over later steps.
      int dx = m.pt.x - start.x, dy = m.pt.y - start.y;
      RECT r = start_rect;
      if (move) {
        OffsetRect(&r, dx, dy);
        call_window(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
        SetWindowPos(hwnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        // Edge follows WMSZ_*: 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom, 7
        // bottom-left, 8 bottom-right. A side moves only when the edge includes it.
        if (edge == 1 || edge == 4 || edge == 7) r.left += dx;
        if (edge == 2 || edge == 5 || edge == 8) r.right += dx;
        if (edge == 3 || edge == 4 || edge == 5) r.top += dy;
        if (edge == 6 || edge == 7 || edge == 8) r.bottom += dy;
        // Clamps the size along one axis and rebuilds it from the side not being dragged. Example:
        // minimum 100, a 300-wide window whose left edge is dragged right by 250 gives 50, clamped
        // to 100, so left = right - 100. std::max keeps the upper bound from falling below the
        // minimum.
        auto clamp_side = [](LONG& lo, LONG& hi, bool move_lo, int min, int max) {
          int size = std::clamp(int(hi - lo), min, std::max(min, max));
          if (move_lo) lo = hi - size;
          else hi = lo + size;
        };
        clamp_side(r.left, r.right, edge == 1 || edge == 4 || edge == 7, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
        clamp_side(r.top, r.bottom, edge == 3 || edge == 4 || edge == 5, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
        // WM_SIZING may rewrite r after the clamp. SetWindowPos uses whatever the handler leaves,
        // even outside the tracking limits.
        call_window(hwnd, WM_SIZING, WPARAM(edge), reinterpret_cast<LPARAM>(&r));
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      continue;
    }
    // Releasing the button ends the loop and keeps the last position.
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      // Escape restores the starting rectangle before leaving, which cancels the whole drag.
      SetWindowPos(hwnd, nullptr, start_rect.left, start_rect.top, start_rect.right - start_rect.left,
                   start_rect.bottom - start_rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    // Other messages are still dispatched, so painting and timers go on during the drag.
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  (void)child;
  if (GetCapture() == hwnd) ReleaseCapture();
  // WM_EXITSIZEMOVE is sent only if the window survived the loop, for example a dispatched message
  // may have destroyed it.
  if (IsWindow(hwnd)) call_window(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

void system_command(HWND hwnd, WPARAM cmd, LPARAM lp) {
  switch (cmd & 0xFFF0) {
    case SC_CLOSE:
      // A window waiting for its modal dialog is not closed under it; the
      // request is dropped, never kept for when the dialog has ended.
      if (IsWindowEnabled(hwnd)) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_MOVE: move_size_loop(hwnd, true, 0); break;
    case SC_SIZE: move_size_loop(hwnd, false, int(cmd & 0xF)); break;
    case SC_KEYMENU:
    case SC_MOUSEMENU:
      // With no handler registered, the menu commands do nothing.
      if (SystemMenuHandler h = current_system_menu_handler()) h(hwnd, cmd, lp);
      break;
    default: break;
  }
}

LRESULT control_color(HWND, UINT msg, HDC hdc) {
  // Edit and list box controls get the window colour. Every other control kind gets the button
  // face colour, and the matching system brush is returned.
  bool window_bg = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(window_bg ? COLOR_WINDOW : COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(window_bg ? COLOR_WINDOW : COLOR_BTNFACE));
}

HWND parent_of_child(HWND hwnd) {
  LayerLock lock;
  Window* w = window_ptr(hwnd);
  // Only a WS_CHILD window with a parent has one here. Owned top-level windows get null, so
  // forwarding below stops at them.
  return (w && (w->style & WS_CHILD) && w->parent) ? w->parent->handle : nullptr;
}

}  // namespace

}  // namespace platform::gui

using namespace platform::gui;
using platform::LayerLock;

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      LayerLock lock;
      Window* w = window_ptr(hwnd);
      // A name given as an integer resource id is not stored as text. TRUE is returned either way,
      // so creation goes on.
      if (w && cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE)), ex = DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE));
      // When wp is nonzero, lp is an NCCALCSIZE_PARAMS and its first rectangle is rewritten in
      // place. Otherwise lp is a bare RECT.
      RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
      if (r) *r = default_client_rect(style, ex, *r, nullptr);
      return 0;
    }
    case WM_NCPAINT:
      paint_default_frame(hwnd, reinterpret_cast<HRGN>(wp));
      return 0;
    case WM_NCHITTEST:
      return default_hit_test(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_NCACTIVATE: {
      LayerLock lock;
      if (Window* w = window_ptr(hwnd))
        if ((w->style & WS_CAPTION) == WS_CAPTION) w->frame_dirty = true;
      return TRUE;
    }
    case WM_NCLBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      switch (wp) {
        case HTCAPTION: SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp); break;
        case HTCLOSE: SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp); break;
        case HTMINBUTTON: SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lp); break;
        case HTMAXBUTTON:
          SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
          break;
        case HTSYSMENU: SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, lp); break;
        case HTVSCROLL: track_scroll_bar(hwnd, SB_VERT, pt); break;
        case HTHSCROLL: track_scroll_bar(hwnd, SB_HORZ, pt); break;
        default:
          // HTLEFT..HTBOTTOMRIGHT are 10..17, so wp - 9 gives the WMSZ edge 1..8 that SC_SIZE
          // carries in its low bits. Example: HTBOTTOMRIGHT (17) gives 8.
          if (wp >= HTLEFT && wp <= HTBOTTOMRIGHT) SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + (wp - 9), lp);
          break;
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      // A caption double-click toggles maximize only for a window with a maximize box.
      if (wp == HTCAPTION && (GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
        SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
      return 0;
    case WM_RBUTTONUP: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // WM_CONTEXTMENU carries screen coordinates, so the client point is converted first. The
      // non-client variant below already has screen coordinates.
      ClientToScreen(hwnd, &pt);
      SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(DWORD(pt.x), DWORD(pt.y)));
      return 0;
    }
    case WM_NCRBUTTONUP:
      SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lp);
      return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      // Each parent's default handling forwards again. An unhandled context menu or wheel message
      // therefore climbs the child chain until some window handles it or a non-child is reached.
      if (HWND p = parent_of_child(hwnd)) return SendMessageA(p, msg, wp, lp);
      return 0;
    case WM_MOUSEACTIVATE:
      if (HWND p = parent_of_child(hwnd)) {
        LRESULT r = SendMessageA(p, msg, wp, lp);
        // A nonzero answer from the parent decides the activation; zero falls back to MA_ACTIVATE.
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR: {
      if (HWND p = parent_of_child(hwnd))
        if (SendMessageA(p, WM_SETCURSOR, wp, lp)) return TRUE;
      // The low word of lp is the hit-test code.
      if (LOWORD(DWORD_PTR(lp)) == HTCLIENT) {
        // The class cursor of the window under the pointer: a parent asked
        // first about its child answers for the child.
        HWND under = wp ? reinterpret_cast<HWND>(wp) : hwnd;
        HCURSOR c = nullptr;
        {
          LayerLock lock;
          if (Window* w = window_ptr(under)) c = w->cls->cursor;
        }
        if (c) SetCursor(c);
        // Returns FALSE when the class has no cursor, leaving the current cursor as it is.
        return c ? TRUE : FALSE;
      }
      // Outside the client area the arrow is shown, but FALSE is still returned.
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint validate the update region. Without this pair WM_PAINT would keep
      // coming.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        LayerLock lock;
        if (Window* w = window_ptr(hwnd)) brush = w->cls->background;
      }
      // Zero tells the caller the background is still unerased, because the class has no brush.
      if (!brush) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wp), &rc, brush);
      return 1;
    }
    case WM_SETTEXT: {
      bool top;
      {
        LayerLock lock;
        Window* w = window_ptr(hwnd);
        if (!w) return FALSE;
        // A null lp clears the text.
        w->text = lp ? reinterpret_cast<const char*>(lp) : "";
        if ((w->style & WS_CAPTION) == WS_CAPTION) w->frame_dirty = true;
        top = w->is_top_level();
      }
      // Only a top-level window tells the presenter its title changed, and it does so after the
      // lock is released.
      if (top) presenter().window_changed(hwnd, kChangeTitle);
      return TRUE;
    }
    case WM_GETTEXT: {
      LayerLock lock;
      Window* w = window_ptr(hwnd);
      auto* out = reinterpret_cast<char*>(lp);
      if (!w || !out || wp == 0) return 0;
      // wp counts the terminating zero. Example: "Hello" with wp 4 copies "Hel" and returns 3.
      // When wp is 0, nothing is written.
      size_t n = std::min(w->text.size(), size_t(wp) - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
      LayerLock lock;
      Window* w = window_ptr(hwnd);
      return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      system_command(hwnd, wp, lp);
      return 0;
    case WM_SYSKEYDOWN:
      if (wp == VK_F4 && (GetKeyState(VK_MENU) < 0)) {
        HWND top = GetAncestor(hwnd, GA_ROOT);
        // Alt+F4 is posted to the root window, so pressing it in a child control closes the
        // top-level window once the current message is done.
        PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (wp == VK_SPACE && (GetKeyState(VK_MENU) < 0)) {
        HWND top = GetAncestor(hwnd, GA_ROOT);
        SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* wpos = reinterpret_cast<WINDOWPOS*>(lp);
      RECT client;
      POINT origin;
      bool maximized, minimized;
      {
        LayerLock lock;
        Window* w = window_ptr(hwnd);
        if (!w || !wpos) return 0;
        client = w->client;
        // The WM_MOVE position is the client origin: the window rectangle's corner plus the client
        // offset.
        origin = POINT{w->rect.left + w->client.left, w->rect.top + w->client.top};
        maximized = w->maximized;
        minimized = w->minimized;
      }
      if (!(wpos->flags & SWP_NOMOVE))
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(DWORD(origin.x), DWORD(origin.y)));
      // SWP_FRAMECHANGED also sends WM_SIZE, since a new frame can change the client size while
      // the window size stays the same.
      if (!(wpos->flags & SWP_NOSIZE) || (wpos->flags & SWP_FRAMECHANGED))
        SendMessageA(hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     MAKELPARAM(DWORD(client.right - client.left), DWORD(client.bottom - client.top)));
      return 0;
    }
    case WM_ACTIVATE:
      // A nonzero high word means the window is minimized, and a minimized window does not take
      // the focus.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) SetFocus(hwnd);
      return 0;
    case WM_SETICON: {
      HICON old;
      bool top;
      {
        LayerLock lock;
        Window* w = window_ptr(hwnd);
        if (!w) return 0;
        // ICON_SMALL selects the small slot; any other wp selects the big one.
        HICON& slot = wp == ICON_SMALL ? w->icon_small : w->icon_big;
        old = slot;
        slot = reinterpret_cast<HICON>(lp);
        top = w->is_top_level();
      }
      if (top) presenter().window_changed(hwnd, kChangeIcon);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      LayerLock lock;
      Window* w = window_ptr(hwnd);
      if (!w) return 0;
      return reinterpret_cast<LRESULT>(wp == ICON_SMALL ? w->icon_small : w->icon_big);
    }
    case WM_QUERYDRAGICON: {
      LayerLock lock;
      Window* w = window_ptr(hwnd);
      return w ? reinterpret_cast<LRESULT>(w->cls->icon) : 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return control_color(hwnd, msg, reinterpret_cast<HDC>(wp));
    case WM_CANCELMODE:
      // The capture is released only if this window holds it.
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    default:
      // Every message not listed gets 0.
      return 0;
  }
}
