// The scroll bar control ("ScrollBar"): arrows, track and thumb as the
// window scroll bars draw them. It moves nothing itself: presses send
// WM_VSCROLL / WM_HSCROLL (lParam = the bar) to its parent, which sets the
// new position; held arrows and track presses repeat on a timer.
#pragma once
#include "platform/gui/winuser.h"

#define WC_SCROLLBARA "ScrollBar"
#define WC_SCROLLBAR WC_SCROLLBARA

#define SBS_HORZ 0x0000
#define SBS_VERT 0x0001
#define SBS_TOPALIGN 0x0002
#define SBS_LEFTALIGN 0x0002
#define SBS_BOTTOMALIGN 0x0004
#define SBS_RIGHTALIGN 0x0004
#define SBS_SIZEBOX 0x0008
#define SBS_SIZEGRIP 0x0010

#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6

#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_RIGHT 0x0002
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_DOWN 0x0002
