// The "ListBox" control, single selection: strings or owner-drawn items
// (LBS_OWNERDRAWFIXED measured once, LBS_OWNERDRAWVARIABLE per item, both
// drawn by the parent through WM_DRAWITEM), item data, a vertical scroll
// bar, keyboard and mouse selection. With LBS_NOTIFY the parent hears
// LBN_SELCHANGE when the user changes the selection and LBN_DBLCLK on a
// double click. An owner-drawn list box without LBS_HASSTRINGS keeps the
// value given to LB_ADDSTRING as the item's data (a pointer to the caller's
// string) and LB_GETTEXT returns that value. An empty owner-drawn list box
// with the focus is drawn as one WM_DRAWITEM with itemID -1, ODA_FOCUS.
//
// "ComboLBox" is the same list as a combo box's drop-down: a popup that
// never takes the focus or activation, highlights the item under the
// pointer and reports to its combo box: LBN_SELCHANGE when an item is
// chosen, LBN_SELCANCEL when a click outside it closes it.
#pragma once
#include "platform/gui/winuser.h"

#define WC_LISTBOXA "ListBox"
#define WC_LISTBOX WC_LISTBOXA

#define LBS_NOTIFY 0x0001
#define LBS_SORT 0x0002
#define LBS_NOREDRAW 0x0004
#define LBS_MULTIPLESEL 0x0008
#define LBS_OWNERDRAWFIXED 0x0010
#define LBS_OWNERDRAWVARIABLE 0x0020
#define LBS_HASSTRINGS 0x0040
#define LBS_USETABSTOPS 0x0080
#define LBS_NOINTEGRALHEIGHT 0x0100
#define LBS_MULTICOLUMN 0x0200
#define LBS_WANTKEYBOARDINPUT 0x0400
#define LBS_EXTENDEDSEL 0x0800
#define LBS_DISABLENOSCROLL 0x1000
#define LBS_NODATA 0x2000
#define LBS_NOSEL 0x4000
#define LBS_COMBOBOX 0x8000
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_ITEMFROMPOINT 0x01A9

#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

namespace platform::gui {

// The ComboLBox of a combo box; `combo` becomes its notification target.
HWND create_combo_list(HWND combo, bool sorted);

}  // namespace platform::gui
