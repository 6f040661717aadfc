// The "ComboBox" control: CBS_DROPDOWNLIST (a selection field) and
// CBS_DROPDOWN (an edit child, id 1001, to type into), each with a drop-down
// list of strings with item data. The height a combo box is created or
// moved with is its height when dropped down; the control itself keeps the
// height of its selection field. The drop-down is a popup ("ComboLBox")
// below the field (above it when there is no room) that holds the mouse
// while it shows: a click outside closes it and goes no further.
//
// Notifications to the parent: CBN_DROPDOWN before the list shows,
// CBN_CLOSEUP after it hid; CBN_SELCHANGE when the user changed the
// selection (keys, wheel, a choice in the list), after CBN_SELENDOK and
// CBN_CLOSEUP when the choice closed the list; CBN_SELENDCANCEL when the
// list closed without a choice; CBN_SETFOCUS, CBN_KILLFOCUS; CBN_EDITUPDATE
// and CBN_EDITCHANGE when the user edits the text. WM_CTLCOLOR* messages of
// the edit child and the list reach the combo box, which passes them to its
// parent. WM_PAINT with a DC in wParam draws into that DC.
#pragma once
#include "platform/gui/winuser.h"

#define WC_COMBOBOXA "ComboBox"
#define WC_COMBOBOX WC_COMBOBOXA

#define CBS_SIMPLE 0x0001
#define CBS_DROPDOWN 0x0002
#define CBS_DROPDOWNLIST 0x0003
#define CBS_OWNERDRAWFIXED 0x0010
#define CBS_OWNERDRAWVARIABLE 0x0020
#define CBS_AUTOHSCROLL 0x0040
#define CBS_OEMCONVERT 0x0080
#define CBS_SORT 0x0100
#define CBS_HASSTRINGS 0x0200
#define CBS_NOINTEGRALHEIGHT 0x0400
#define CBS_DISABLENOSCROLL 0x0800
#define CBS_UPPERCASE 0x2000
#define CBS_LOWERCASE 0x4000

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETTOPINDEX 0x015B
#define CB_SETTOPINDEX 0x015C
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160

#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10
