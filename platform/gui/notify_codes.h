// Notification codes the common controls share (WM_NOTIFY, NMHDR::code).
#pragma once
#include "platform/gui/winuser.h"

// Codes count down from each family's base in unsigned arithmetic, so NM_OUTOFMEMORY is NM_FIRST -
// 1 and wraps to the top of the unsigned range.
#define NM_FIRST (0U - 0U)
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)

#define LVN_FIRST (0U - 100U)
#define HDN_FIRST (0U - 300U)
#define TTN_FIRST (0U - 520U)
