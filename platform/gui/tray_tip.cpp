// The tip of a tray icon. See tray_tip.h.
#include "platform/gui/tray_tip.h"

#include "platform/gui/control_support.h"
#include "platform/gui/tooltip.h"

namespace platform::gui {

namespace {

// Window class name of the hidden relay; it is registered at static initialisation below.
constexpr char kRelayClass[] = "TrayTipRelay";

// create_tray_tip stores the tooltip handle in the relay's user data, which stays zero if no
// tooltip was made.
HWND tooltip_of(HWND relay) { return reinterpret_cast<HWND>(GetWindowLongPtrA(relay, GWLP_USERDATA)); }

// With TTF_IDISHWND and uId set to the relay, the whole relay window is the tool. lpszText points
// into `tip`, so the struct is valid only while `tip` lives, which covers the synchronous
// SendMessageA calls below.
TOOLINFOA tool_of(HWND relay, const std::string& tip) {
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = relay;
  ti.uId = reinterpret_cast<UINT_PTR>(relay);
  ti.lpszText = const_cast<char*>(tip.c_str());
  return ti;
}

// The relay is the tool: a pointer message at its client origin is a
// message on the tool.
LRESULT CALLBACK relay_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
      // Coordinates 0,0 fall inside the 1x1 relay, so the tooltip takes each relayed message as
      // the pointer being on its tool.
      MSG relayed{hwnd, msg, 0, 0, 0, POINT{0, 0}};
      if (HWND tip = tooltip_of(hwnd)) SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);  // its tooltip, owned by it, goes along
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

const bool g_registered = register_control_class(kRelayClass, relay_proc, 0);

}  // namespace

HWND create_tray_tip(const std::string& tip) {
  // This is a 1x1 popup without WS_VISIBLE, so it is never shown. It only gives the tooltip a tool
  // and a thread.
  HWND relay = CreateWindowExA(WS_EX_TOOLWINDOW, kRelayClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                               nullptr);
  if (!relay) return nullptr;
  // The tooltip is owned by the relay, so destroying the relay removes the tooltip too.
  HWND tooltip = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSA, "",
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, relay, nullptr, nullptr, nullptr);
  if (!tooltip) {
    DestroyWindow(relay);
    return nullptr;
  }
  SetWindowLongPtrA(relay, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tooltip));
  TOOLINFOA ti = tool_of(relay, tip);
  SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  return relay;
}

void set_tray_tip_text(HWND relay, const std::string& tip) {
  HWND tooltip = tooltip_of(relay);
  if (!tooltip) return;
  TOOLINFOA ti = tool_of(relay, tip);
  SendMessageA(tooltip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void destroy_tray_tip(HWND relay) {
  // Posting makes the close run on the relay's own thread, whichever thread calls this.
  if (relay) PostMessageA(relay, WM_CLOSE, 0, 0);
}

void tray_tip_pointer(HWND relay, UINT mouse_message) {
  // Posted for the same reason; relay_proc turns the message into a TTM_RELAYEVENT.
  if (relay) PostMessageA(relay, mouse_message, 0, 0);
}

}  // namespace platform::gui
