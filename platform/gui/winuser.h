// The window system as our code calls it: windows, messages, input, timers,
// hooks, painting, dialogs and the system tables. Constants and structures
// keep their documented values and layouts where our code depends on them.
// All text is "ANSI" (GBK).
#pragma once
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/message_box.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/global_memory.h"
#include "platform/gdi/wingdi.h"

// ---- Messages -------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_ICONERASEBKGND 0x0027
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
// WM_KEYFIRST and WM_KEYLAST bound the keyboard messages as a range for the first and last filter
// of GetMessageA and PeekMessageA. WM_KEYFIRST has the same value as WM_KEYDOWN, so the filter
// pair (WM_KEYFIRST, WM_KEYLAST) takes every message from 0x0100 through 0x0109.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_UNINITMENUPOPUP 0x0125
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
// WM_MOUSEFIRST and WM_MOUSELAST bound the client-area mouse messages. WM_MOUSELAST has the same
// value as WM_MOUSEWHEEL, so a filter of 0x0200 to 0x020A includes the wheel. The nonclient WM_NC*
// mouse messages, WM_MOUSEHOVER and WM_MOUSELEAVE fall outside this range.
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_SIZING 0x0214
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_IME_CHAR 0x0286
#define WM_NCMOUSEHOVER 0x02A0
#define WM_MOUSEHOVER 0x02A1
#define WM_NCMOUSELEAVE 0x02A2
#define WM_MOUSELEAVE 0x02A3
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
// The PRF_ values are bit flags that are ORed together into the lParam of WM_PRINT and
// WM_PRINTCLIENT. For example, PRF_CLIENT | PRF_ERASEBKGND gives 0x0C.
#define PRF_CHECKVISIBLE 0x00000001
#define PRF_NONCLIENT 0x00000002
#define PRF_CLIENT 0x00000004
#define PRF_ERASEBKGND 0x00000008
#define WM_THEMECHANGED 0x031A
// Messages from WM_USER up to WM_APP are private to a window class, and the values above WM_APP
// are private to the program. The DM_ dialog messages below are built on WM_USER.
#define WM_USER 0x0400
#define WM_APP 0x8000

// In Win32, the result of DM_GETDEFID carries DC_HASDEFID in its high word and the default
// button's ID in its low word. Check the high word before using the ID.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// Button messages the dialog manager sends; the button itself comes with the
// standard controls.
#define BM_GETCHECK 0x00F0
// BN_CLICKED is a notification code, not a message. In Win32 a button sends it to its parent in
// the high word of the wParam of WM_COMMAND, with the control ID in the low word.
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BN_CLICKED 0
// Scroll bar control messages, which the scroll calls route to for SB_CTL.
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
// BS_ values are button window styles. BST_ values are the check states that BM_GETCHECK returns
// and BM_SETCHECK takes.
#define BS_PUSHBUTTON 0x00000000
#define BS_DEFPUSHBUTTON 0x00000001
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002

// ---- Styles ----------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000u
// WS_ values are bits of the window style DWORD. WS_CAPTION is WS_BORDER | WS_DLGFRAME (0x00800000
// | 0x00400000 = 0x00C00000), so a test for a caption must compare against all of WS_CAPTION, not
// just any one of its bits.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
// WS_GROUP uses the same bit as WS_MINIMIZEBOX, and WS_TABSTOP uses the same bit as
// WS_MAXIMIZEBOX. Which meaning a set bit has depends on whether the window is a dialog control or
// a captioned top-level window.
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_CHILDWINDOW WS_CHILD
// Worked value: 0 | 0x00C00000 | 0x00080000 | 0x00040000 | 0x00020000 | 0x00010000 = 0x00CF0000.
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
// Worked value: 0x80000000 | 0x00800000 | 0x00080000 = 0x80880000. Because the macro includes
// WS_POPUP, it must not be combined with WS_CHILD.
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

// WS_EX_ bits go in the ex_style argument of CreateWindowExA or in GWL_EXSTYLE, never in the style
// word. Their values overlap with the WS_ bits, so mixing the two up silently changes the meaning.
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_RIGHT 0x00001000u
#define WS_EX_LEFTSCROLLBAR 0x00004000u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_LAYERED 0x00080000u
#define WS_EX_NOACTIVATE 0x08000000u

// CS_ bits go in the style field of WNDCLASSA and WNDCLASSEXA. CS_DROPSHADOW lies above 16 bits,
// which the UINT field still holds.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000
#define CS_DROPSHADOW 0x00020000

// DS_ bits are dialog template styles. DS_SHELLFONT is DS_SETFONT | DS_FIXEDSYS, which is 0x0040 |
// 0x0008 = 0x0048.
#define DS_ABSALIGN 0x0001
#define DS_SYSMODAL 0x0002
#define DS_3DLOOK 0x0004
#define DS_FIXEDSYS 0x0008
#define DS_NOFAILCREATE 0x0010
#define DS_LOCALEDIT 0x0020
#define DS_SETFONT 0x0040
#define DS_MODALFRAME 0x0080
#define DS_NOIDLEMSG 0x0100
#define DS_SETFOREGROUND 0x0200
#define DS_CONTROL 0x0400
#define DS_CENTER 0x0800
#define DS_CENTERMOUSE 0x1000
#define DS_CONTEXTHELP 0x2000
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// SW_ values are the cmd argument of ShowWindow. Several names are aliases of the same number, for
// example SW_NORMAL and SW_SHOWNORMAL are both 1, and SW_MAXIMIZE and SW_SHOWMAXIMIZED are both 3.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SWP_ bits form the flags argument of SetWindowPos and the flags field of WINDOWPOS. For example,
// SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER (0x0007) changes only what the other flags ask for, such
// as SWP_FRAMECHANGED.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000

// These macros are pseudo-handles built with reinterpret_cast. The language does not allow a
// reinterpret_cast in a constant expression, so they cannot be case labels or constexpr values and
// must be compared at run time. HWND_TOP and HWND_DESKTOP are both the null handle.
#define HWND_TOP (reinterpret_cast<HWND>(intptr_t(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(intptr_t(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(intptr_t(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(intptr_t(-2)))
#define HWND_MESSAGE (reinterpret_cast<HWND>(intptr_t(-3)))
#define HWND_BROADCAST (reinterpret_cast<HWND>(intptr_t(0xFFFF)))
#define HWND_DESKTOP (reinterpret_cast<HWND>(intptr_t(0)))

// Negative indexes pick the built-in fields of GetWindowLongA and SetWindowLongA. In Win32, an
// index of zero or more addresses the cbWndExtra bytes of the class. Each GWLP_ name equals its
// GWL_ name, so the LONG and LONG_PTR calls take the same indexes.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_HWNDPARENT GWL_HWNDPARENT
#define GWLP_ID GWL_ID
#define GWLP_USERDATA GWL_USERDATA
// Dialog window extra bytes: pointer-sized slots.
#define DWLP_MSGRESULT 0
// The offsets step by 8, so this layout assumes 8-byte pointers. DLGWINDOWEXTRA of 24 covers the
// three slots at 0, 8 and 16, so a class that stands in for a dialog needs at least that much in
// cbWndExtra.
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_DLGPROC DWLP_DLGPROC
#define DWL_USER DWLP_USER
#define DLGWINDOWEXTRA 24

// GW_ values are the cmd argument of GetWindow and GetNextWindow. GA_ values are the flags
// argument of GetAncestor. The two sets overlap in number but do not share meanings.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// RDW_ bits are the flags argument of RedrawWindow. They come in opposing pairs
// (INVALIDATE/VALIDATE, ERASE/NOERASE, ALLCHILDREN/NOCHILDREN, FRAME/NOFRAME), and only one bit of
// each pair should be passed.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// DCX_ bits are the flags argument of GetDCEx. DCX_EXCLUDERGN and DCX_INTERSECTRGN say how its
// clip region argument is applied.
#define DCX_WINDOW 0x00000001
#define DCX_CACHE 0x00000002
#define DCX_CLIPCHILDREN 0x00000008
#define DCX_CLIPSIBLINGS 0x00000010
#define DCX_PARENTCLIP 0x00000020
#define DCX_EXCLUDERGN 0x00000040
#define DCX_INTERSECTRGN 0x00000080

// ---- Hit tests, system commands, input -------------------------------------
#define HTERROR (-2)
// These are the results of WM_NCHITTEST. HTERROR and HTTRANSPARENT are negative, so the LRESULT
// has to be read as signed. The values 10 through 17 name the sizing edges and corners, and 19 is
// unused.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTREDUCE HTMINBUTTON
#define HTZOOM HTMAXBUTTON
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20
#define HTHELP 21

// In Win32, the low four bits of the wParam of WM_SYSCOMMAND are used by the system, so compare
// (wParam & 0xFFF0) with these values. For example, SC_DRAGMOVE & 0xFFF0 gives back SC_MOVE.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_VSCROLL 0xF070
#define SC_HSCROLL 0xF080
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_DEFAULT 0xF160
#define SC_CONTEXTHELP 0xF180
// SC_MOVE | HTCAPTION: "move by caption", what a click on a caption starts.
#define SC_DRAGMOVE 0xF012

// MK_ bits arrive in the wParam of client mouse messages and report which buttons and modifier
// keys were down at the time of the event.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Letter and digit keys have no names here. In Win32 their virtual-key codes equal the uppercase
// ASCII character, so 'A' is 0x41 and '0' is 0x30.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_APPS 0x5D
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F10 0x79
#define VK_F12 0x7B
// The left and right variants tell the two physical keys apart. VK_SHIFT, VK_CONTROL and VK_MENU
// (the Alt key) report either one of the pair.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// WA_ values arrive in the low word of the wParam of WM_ACTIVATE. MA_ values are what a handler of
// WM_MOUSEACTIVATE returns. SIZE_ values are the wParam of WM_SIZE, and ICON_ values select which
// icon WM_SETICON or WM_GETICON refers to.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define ICON_SMALL 0
#define ICON_BIG 1

// SB_HORZ through SB_BOTH name the bar in the scroll calls. SB_LINEUP through SB_ENDSCROLL are
// request codes in the low word of the wParam of WM_HSCROLL and WM_VSCROLL. The two sets reuse the
// numbers 0 to 3 in different roles.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
// SIF_ALL is 0x1 | 0x2 | 0x4 | 0x10 = 0x17. It leaves out SIF_DISABLENOSCROLL, which must be ORed
// in separately when wanted.
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

// WH_ values are the id argument of SetWindowsHookExA. For WH_CBT the hook's code is an HCBT_
// value; for HCBT_CREATEWND the lParam points to a CBT_CREATEWNDA and the wParam is the new
// window.
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define HC_ACTION 0
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4

// TME_ bits go in TRACKMOUSEEVENT.dwFlags. HOVER_DEFAULT in dwHoverTime asks for the system hover
// time instead of a number of milliseconds.
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF

// PM_ values are the remove argument of PeekMessageA, where PM_NOREMOVE only looks at the message.
// SMTO_ values are the flags argument of SendMessageTimeoutA.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

// ODT_ values fill the CtlType field of the owner-draw structures. ODA_ values are
// DRAWITEMSTRUCT.itemAction. ODS_ values are the bits of DRAWITEMSTRUCT.itemState, which can be
// set together, for example ODS_SELECTED | ODS_FOCUS.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODT_HEADER 100
#define ODT_TAB 101
#define ODT_LISTVIEW 102
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_HOTLIGHT 0x0040
#define ODS_INACTIVE 0x0080
#define ODS_NOACCEL 0x0100
#define ODS_NOFOCUSRECT 0x0200
#define ODS_COMBOBOXEDIT 0x1000

// DLGC_ bits are what a control returns for WM_GETDLGCODE. DLGC_WANTALLKEYS and DLGC_WANTMESSAGE
// share the value 0x0004.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// LWA_ values are the flags of SetLayeredWindowAttributes. ULW_ values are the flags of
// UpdateLayeredWindow. The two share numbers but belong to different calls.
#define LWA_COLORKEY 0x00000001
#define LWA_ALPHA 0x00000002
#define ULW_COLORKEY 0x00000001
#define ULW_ALPHA 0x00000002
#define ULW_OPAQUE 0x00000004

// ---- System metrics and parameters -----------------------------------------
#define SM_CXSCREEN 0
// SM_ values are indexes for GetSystemMetrics, and the numbers have gaps (18, 19, 22 to 27 and
// others are not named). The FIXEDFRAME and SIZEFRAME names are aliases of DLGFRAME and FRAME.
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXMENUSIZE 54
#define SM_CYMENUSIZE 55
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_CXFOCUSBORDER 83
#define SM_CYFOCUSBORDER 84
#define SM_COUNT 96

// SPI_ values are the action argument of SystemParametersInfoA, and data points at what the action
// reads or writes. In Win32, SPI_GETNONCLIENTMETRICS takes a NONCLIENTMETRICSA with cbSize set,
// SPI_GETWORKAREA takes a RECT, SPI_GETHIGHCONTRAST takes a HIGHCONTRASTA, and the later ones take
// a BOOL.
#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_GETWORKAREA 0x0030
#define SPI_GETHIGHCONTRAST 0x0042
#define SPI_GETMENUANIMATION 0x1002
#define SPI_GETKEYBOARDCUES 0x100A
#define SPI_GETFLATMENU 0x1022
#define SPI_GETDROPSHADOW 0x1024
#define HCF_HIGHCONTRASTON 0x00000001

// IMAGE_ values tell LoadImageA what kind of handle to return. LR_ bits are its flags argument.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000

// These IDs are integers packed into LPCSTR by MAKEINTRESOURCE, not real strings. IDC_ARROW and
// IDI_APPLICATION are both 32512; the call tells them apart, with IDC_ARROW going to LoadCursorA
// and IDI_APPLICATION to LoadIconA.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

// RT_ values are the type argument of FindResourceA and are also integers made with
// MAKEINTRESOURCE.
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)


// ---- Structures ---------------------------------------------------------
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using FARPROC = void (*)();

// GetMessageA and PeekMessageA fill this structure and DispatchMessageA reads it. time and pt
// record when and where the message was posted, which GetMessageTime and GetMessagePos report for
// the message being handled.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;
using PMSG = MSG*;

// RegisterClassA reads this description. cbWndExtra sets the number of per-window bytes that
// nonnegative indexes of GetWindowLongA address, and lpszClassName is the name that
// CreateWindowExA and GetClassInfoA look the class up by.
struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
using WNDCLASS = WNDCLASSA;
using LPWNDCLASS = WNDCLASSA*;

// This is WNDCLASSA with cbSize put first and hIconSm added last. In Win32, cbSize must be set to
// sizeof(WNDCLASSEXA) before RegisterClassExA or GetClassInfoExA is called.
struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};
using WNDCLASSEX = WNDCLASSEXA;

// The size and position fields run cy, cx, y, x, which is the reverse of the x, y, w, h argument
// order of CreateWindowExA. lpCreateParams carries that call's param argument to WM_NCCREATE and
// WM_CREATE.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTA;
using LPCREATESTRUCT = CREATESTRUCTA*;

// This is the lParam of a WH_CBT hook for HCBT_CREATEWND. lpcs points to the creation parameters
// of the window about to be made.
struct CBT_CREATEWNDA {
  CREATESTRUCTA* lpcs;
  HWND hwndInsertAfter;
};

// BeginPaint fills this structure and EndPaint takes the same one back, so each BeginPaint needs
// exactly one matching EndPaint. rcPaint is the part of the client area that needs drawing.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// This is the lParam of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED. flags holds SWP_ bits, and a
// fields such as cx and cy count only when the matching SWP_NO* bit is clear.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

// In Win32 this is used when the wParam of WM_NCCALCSIZE is TRUE. rgrc[0] comes in as the proposed
// window rectangle and goes out as the new client rectangle.
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos;
};
using LPNCCALCSIZE_PARAMS = NCCALCSIZE_PARAMS*;

// This is the lParam of WM_GETMINMAXINFO. Each POINT carries a width in x and a height in y, or a
// position; ptReserved is not used.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
using LPMINMAXINFO = MINMAXINFO*;

// This is the lParam of WM_STYLECHANGING and WM_STYLECHANGED. The message's wParam says whether it
// is GWL_STYLE or GWL_EXSTYLE that is changing.
struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};

// TrackMouseEvent reads this structure, and cbSize is part of the layout the call expects.
// dwHoverTime counts only with TME_HOVER.
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;

// This is the lParam of a WH_CALLWNDPROC hook. Its fields run in the reverse order of the WNDPROC
// arguments, lParam first and hwnd last.
struct CWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};

// In Win32 the lParam of every WM_NOTIFY points at a structure that begins with an NMHDR. code
// says which larger structure follows, so it may be cast to that structure only after code has
// been checked.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;

// This is the lParam of WM_DRAWITEM. The drawing goes into hDC within rcItem, and itemAction and
// itemState hold the ODA_ and ODS_ bits.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// This is the lParam of WM_MEASUREITEM. The handler writes itemWidth and itemHeight back into it.
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// This is the lParam of WM_DELETEITEM. itemData hands back the value stored with the item so the
// owner can release whatever it refers to.
struct DELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  ULONG_PTR itemData;
};

// fMask picks which fields SetScrollInfo and GetScrollInfo use. In Win32, nMax is inclusive and,
// with a page, the highest position is nMax - nPage + 1; for example nMin 0, nMax 99 and nPage 10
// give positions 0 through 90.
struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// This is the data for SPI_GETHIGHCONTRAST. Test dwFlags against HCF_HIGHCONTRASTON to know
// whether high contrast is on.
struct HIGHCONTRASTA {
  UINT cbSize;
  DWORD dwFlags;
  LPSTR lpszDefaultScheme;
};
using HIGHCONTRAST = HIGHCONTRASTA;

// This is the data for SPI_GETNONCLIENTMETRICS, with cbSize set to sizeof(NONCLIENTMETRICSA). The
// LOGFONTA fields use the layout from the included GDI header.
struct NONCLIENTMETRICSA {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTA lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTA lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
};
using NONCLIENTMETRICS = NONCLIENTMETRICSA;

// GetVersionExA fills this structure. dwOSVersionInfoSize tells the callee whether the caller
// passed this struct or the larger EX form.
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
// The first six fields match OSVERSIONINFOA one for one, which is what lets the EX overloads of
// GetVersionExA pass this structure as an OSVERSIONINFOA pointer.
struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using OSVERSIONINFO = OSVERSIONINFOA;
using OSVERSIONINFOEX = OSVERSIONINFOEXA;
// This is compared with OSVERSIONINFOA.dwPlatformId.
#define VER_PLATFORM_WIN32_NT 2

// ---- Windows and classes -----------------------------------------------------
ATOM RegisterClassA(const WNDCLASSA* wc);
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* out);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* out);
int GetClassNameA(HWND hwnd, LPSTR out, int size);
// The names without a suffix forward straight to the A functions, since all text in this layer is
// ANSI.
inline ATOM RegisterClass(const WNDCLASSA* wc) { return RegisterClassA(wc); }
inline ATOM RegisterClassEx(const WNDCLASSEXA* wc) { return RegisterClassExA(wc); }
inline BOOL GetClassInfo(HINSTANCE i, LPCSTR n, WNDCLASSA* o) { return GetClassInfoA(i, n, o); }
inline int GetClassName(HWND h, LPSTR o, int s) { return GetClassNameA(h, o, s); }

// This is the most negative int. When passed as x (or as w) to CreateWindowExA, it asks for a
// default position (or size) instead of a number.
#define CW_USEDEFAULT (int(0x80000000))
// For a child window, menu_or_id carries the control ID cast to HMENU, and that is the ID that
// WM_COMMAND and GetWindowLongA with GWL_ID report. For a top-level window it is a real menu.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int w, int h, HWND parent, HMENU menu_or_id, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowEx(DWORD ex, LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w,
                           int h, HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  return CreateWindowExA(ex, cls, title, style, x, y, w, h, parent, menu, inst, param);
}
// CreateWindowA and CreateWindow are the same call with ex_style fixed at 0, so neither can set
// any WS_EX_ bit.
inline HWND CreateWindowA(LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w, int h,
                          HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  return CreateWindowExA(0, cls, title, style, x, y, w, h, parent, menu, inst, param);
}
inline HWND CreateWindow(LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w, int h,
                         HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  return CreateWindowExA(0, cls, title, style, x, y, w, h, parent, menu, inst, param);
}
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int w, int h, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, LPRECT out);
BOOL GetClientRect(HWND hwnd, LPRECT out);
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND parent, POINT pt);
BOOL AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD ex_style);
inline BOOL AdjustWindowRect(LPRECT rc, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rc, style, menu, 0);
}
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a popup
HWND SetParent(HWND hwnd, HWND parent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
inline HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }
HWND GetTopWindow(HWND hwnd);
HWND GetDesktopWindow();
HWND GetLastActivePopup(HWND hwnd);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
HWND FindWindowA(LPCSTR class_name, LPCSTR title);
inline HWND FindWindow(LPCSTR c, LPCSTR t) { return FindWindowA(c, t); }
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Use the Ptr forms for any slot that holds a pointer, such as GWLP_WNDPROC or GWLP_USERDATA,
// because LONG is narrower than a pointer on 64-bit builds.
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
// SetWindowLongPtrA returns the previous value. When it replaces GWLP_WNDPROC, that return value
// is the old procedure, which the new one must keep and call through CallWindowProcA for the
// messages it does not handle.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
inline LONG GetWindowLong(HWND h, int i) { return GetWindowLongA(h, i); }
inline LONG SetWindowLong(HWND h, int i, LONG v) { return SetWindowLongA(h, i, v); }
inline LONG_PTR GetWindowLongPtr(HWND h, int i) { return GetWindowLongPtrA(h, i); }
inline LONG_PTR SetWindowLongPtr(HWND h, int i, LONG_PTR v) { return SetWindowLongPtrA(h, i, v); }
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline LRESULT CallWindowProc(WNDPROC p, HWND h, UINT m, WPARAM w, LPARAM l) {
  return CallWindowProcA(p, h, m, w, l);
}
// A window procedure hands any message it does not handle to DefWindowProcA and returns that
// result.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline LRESULT DefWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// In Win32, size counts the terminating null and the result does not. Use GetWindowTextLengthA
// plus 1 to size the buffer.
int GetWindowTextA(HWND hwnd, LPSTR out, int size);
int GetWindowTextLengthA(HWND hwnd);
inline BOOL SetWindowText(HWND h, LPCSTR t) { return SetWindowTextA(h, t); }
inline int GetWindowText(HWND h, LPSTR o, int s) { return GetWindowTextA(h, o, s); }
inline int GetWindowTextLength(HWND h) { return GetWindowTextLengthA(h); }

// Each window has its own properties, looked up by name. RemovePropA hands back the stored HANDLE,
// so whatever it refers to can be released by the caller.
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND hwnd, LPCSTR name);
HANDLE RemovePropA(HWND hwnd, LPCSTR name);
inline BOOL SetProp(HWND h, LPCSTR n, HANDLE d) { return SetPropA(h, n, d); }
inline HANDLE GetProp(HWND h, LPCSTR n) { return GetPropA(h, n); }
inline HANDLE RemoveProp(HWND h, LPCSTR n) { return RemovePropA(h, n); }
// Atoms: names counted by reference; names match without regard to case.
ATOM GlobalAddAtomA(LPCSTR name);
ATOM GlobalFindAtomA(LPCSTR name);
// This removes one reference added by GlobalAddAtomA. In Win32 the name goes away only when the
// count reaches zero.
ATOM GlobalDeleteAtom(ATOM atom);
inline ATOM GlobalAddAtom(LPCSTR n) { return GlobalAddAtomA(n); }

// ---- Messages ----------------------------------------------------------------
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageA(h, m, w, l); }
// Posts to the window's thread; thread-safe. FALSE for a window that is gone.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
inline BOOL PostMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessageA(h, m, w, l); }
// This posts to a thread's queue with no window, so the message reaches GetMessageA with a null
// hwnd and no window procedure ever sees it.
BOOL PostThreadMessageA(DWORD thread_id, UINT msg, WPARAM wp, LPARAM lp);
// HWND_BROADCAST reaches this process's top-level windows and, for a
// registered message, the other instances that hold a named lock.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout_ms,
                            DWORD_PTR* result);
inline LRESULT SendMessageTimeout(HWND h, UINT m, WPARAM w, LPARAM l, UINT f, UINT t, DWORD_PTR* r) {
  return SendMessageTimeoutA(h, m, w, l, f, t, r);
}
// In Win32, GetMessageA returns 0 on WM_QUIT and -1 on failure, even though the type is BOOL. A
// message loop should therefore test for a result greater than 0 instead of a non-zero one.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove);
inline BOOL GetMessage(LPMSG m, HWND h, UINT f, UINT l) { return GetMessageA(m, h, f, l); }
inline BOOL PeekMessage(LPMSG m, HWND h, UINT f, UINT l, UINT r) { return PeekMessageA(m, h, f, l, r); }
// TranslateMessage turns key-down messages into WM_CHAR, which it posts. It has to run on each
// message before DispatchMessageA, or the character messages are never produced.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
inline LRESULT DispatchMessage(const MSG* m) { return DispatchMessageA(m); }
// exit_code comes back as the wParam of the WM_QUIT that ends the loop in GetMessageA.
void PostQuitMessage(int exit_code);
BOOL WaitMessage();
DWORD GetMessagePos();
LONG GetMessageTime();
BOOL InSendMessage();
// In Win32, the same name always yields the same number, taken from the range 0xC000 to 0xFFFF.
// That shared value is what the registered-message broadcast of SendMessageTimeoutA relies on.
UINT RegisterWindowMessageA(LPCSTR name);
inline UINT RegisterWindowMessage(LPCSTR n) { return RegisterWindowMessageA(n); }

// Each tick arrives as WM_TIMER to hwnd, or as a call to proc when proc is non-null. KillTimer
// must get the same hwnd and id pair to stop it.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Pass the returned HHOOK to CallNextHookEx from inside the hook so the other hooks still run, and
// pass it to UnhookWindowsHookEx when done.
HHOOK SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE module, DWORD thread_id);
inline HHOOK SetWindowsHookEx(int i, HOOKPROC p, HINSTANCE m, DWORD t) {
  return SetWindowsHookExA(i, p, m, t);
}
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp);

// ---- Focus, activation, capture and input state ------------------------------
HWND SetFocus(HWND hwnd);
// SetFocus returns the window that had the focus before the call, and GetFocus reports the current
// one.
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
// SetCapture sends all mouse input to hwnd until ReleaseCapture is called. It returns the previous
// capture window, and the window that loses capture receives WM_CAPTURECHANGED.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// In Win32 the high bit of the SHORT is set while the key is down, so test the result with a value
// less than 0 or with & 0x8000. GetKeyState reports the state as of the current message;
// GetAsyncKeyState reports it as of now.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL GetCursorPos(LPPOINT out);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
inline HCURSOR LoadCursor(HINSTANCE i, LPCSTR n) { return LoadCursorA(i, n); }
// ShowCursor raises or lowers a display counter and returns it; in Win32 the cursor is shown while
// the counter is 0 or more, so each hide needs one show to undo it.
int ShowCursor(BOOL show);
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme);
// _TrackMouseEvent is only another name for TrackMouseEvent.
inline BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT tme) { return TrackMouseEvent(tme); }
UINT GetDoubleClickTime();
BOOL MessageBeep(UINT type);

// ---- Painting ----------------------------------------------------------------
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase);
// In Win32, a null rc to InvalidateRect marks the whole client area. The marked part is later
// drawn through WM_PAINT and BeginPaint.
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rc);
BOOL ValidateRgn(HWND hwnd, HRGN rgn);
BOOL GetUpdateRect(HWND hwnd, LPRECT out, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags);
// Call BeginPaint only while handling WM_PAINT. GetDC, GetDCEx and GetWindowDC are paired with
// ReleaseDC instead.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);  // null: the screen
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HWND WindowFromDC(HDC hdc);
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN rgn);
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);
// In Win32, dst, size and src_pt select where the window goes, how big it is and which part of src
// it shows. blend applies when flags has ULW_ALPHA, and key applies when flags has ULW_COLORKEY.
BOOL UpdateLayeredWindow(HWND hwnd, HDC screen, POINT* dst, SIZE* size, HDC src, POINT* src_pt,
                         COLORREF key, BLENDFUNCTION* blend, DWORD flags);

// Scroll bars of a window (WS_HSCROLL/WS_VSCROLL), kept with the window.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL redraw);
// In Win32, si->fMask must be set before the call to say which fields GetScrollInfo fills.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

// ---- System -----------------------------------------------------------------
int GetSystemMetrics(int index);
// win_ini is the Win32 flag word for saving or broadcasting changes, and it is 0 for the getters
// named above.
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT win_ini);
inline BOOL SystemParametersInfo(UINT a, UINT p, PVOID d, UINT w) { return SystemParametersInfoA(a, p, d, w); }
DWORD GetVersion();
BOOL GetVersionExA(OSVERSIONINFOA* info);
inline BOOL GetVersionEx(OSVERSIONINFOA* info) { return GetVersionExA(info); }
// These overloads let a caller pass the EX structure. Because its prefix matches OSVERSIONINFOA,
// the cast pointer addresses the same first fields.
inline BOOL GetVersionExA(OSVERSIONINFOEXA* info) { return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info)); }
inline BOOL GetVersionEx(OSVERSIONINFOEXA* info) { return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info)); }
// "User32.dll", "uxtheme.dll" and "Msimg32.dll" are built in: their
// functions our code looks up by name are ours.
HMODULE LoadLibraryA(LPCSTR name);
inline HMODULE LoadLibrary(LPCSTR n) { return LoadLibraryA(n); }
// The returned FARPROC must be cast to the real signature of the named function before it is
// called. Calling it through the void() type is undefined behaviour.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
HMODULE GetModuleHandleA(LPCSTR name);
inline HMODULE GetModuleHandle(LPCSTR n) { return GetModuleHandleA(n); }
// The path of the running program (readlink of /proc/self/exe).
DWORD GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size);
inline DWORD GetModuleFileName(HMODULE m, LPSTR o, DWORD s) { return GetModuleFileNameA(m, o, s); }
void OutputDebugStringA(LPCSTR text);
inline void OutputDebugString(LPCSTR t) { OutputDebugStringA(t); }
BOOL IsThemeActive();
// The system's text for an error code, from a small table of the codes this
// layer reports; FALSE (0) for codes it does not know.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
// In Win32, with FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really an LPSTR* that
// receives memory from the call, which the caller later releases with LocalFree.
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
// The sublanguage fills the bits above 10 and the primary language fills the low 10. For example,
// MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) gives (1 << 10) | 0 = 0x0400.
#define MAKELANGID(p, s) ((WORD(s) << 10) | WORD(p))
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPSTR buffer, DWORD size,
                     void* arguments);
inline DWORD FormatMessage(DWORD f, LPCVOID s, DWORD id, DWORD l, LPSTR b, DWORD n, void* a) {
  return FormatMessageA(f, s, id, l, b, n, a);
}
// LocalFree pairs with LocalAlloc and with the buffers that FormatMessageA allocates.
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL mem);
// Text and caption are "ANSI"; goes through the message-box seam.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
inline int MessageBox(HWND o, LPCSTR t, LPCSTR c, UINT type) { return MessageBoxA(o, t, c, type); }

// ---- Resources (our own, registered by the program) -----------------------
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// A resource is read in steps: FindResourceA gives an HRSRC, LoadResource turns it into an
// HGLOBAL, and LockResource gives its bytes, whose length SizeofResource reports from the same
// HRSRC.
inline HRSRC FindResource(HMODULE m, LPCSTR n, LPCSTR t) { return FindResourceA(m, n, t); }
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL res);
DWORD SizeofResource(HMODULE module, HRSRC res);
BOOL FreeResource(HGLOBAL res);
// In Win32 the result is the number of characters copied without the terminating null, with 0 when
// the string is missing.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR out, int size);
inline int LoadString(HINSTANCE i, UINT id, LPSTR o, int s) { return LoadStringA(i, id, o, s); }
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
inline HICON LoadIcon(HINSTANCE i, LPCSTR n) { return LoadIconA(i, n); }
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
inline HBITMAP LoadBitmap(HINSTANCE i, LPCSTR n) { return LoadBitmapA(i, n); }
// The returned HANDLE is cast to HBITMAP, HICON or HCURSOR according to the IMAGE_ value in type.
// A w or h of 0 together with LR_DEFAULTSIZE asks for the system size.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int w, int h, UINT flags);
inline HANDLE LoadImage(HINSTANCE i, LPCSTR n, UINT t, int w, int h, UINT f) {
  return LoadImageA(i, n, t, w, h, f);
}
