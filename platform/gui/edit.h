// The "Edit" control, single line: typing (GBK double-byte characters are
// never split by the caret, a selection or a limit), the caret, selection by
// mouse and Shift+keys, word selection by double click, cut/copy/paste
// through the clipboard, one level of undo, a text limit, password, read-only
// and digits-only styles, a cue banner, horizontal scrolling of text longer
// than the control, and colours from the parent through WM_CTLCOLOREDIT
// (WM_CTLCOLORSTATIC when read-only or disabled).
//
// Every change of the text, by the user or by WM_SETTEXT/EM_REPLACESEL, sends
// EN_UPDATE and then EN_CHANGE to the parent; gaining and losing the focus
// send EN_SETFOCUS and EN_KILLFOCUS; a refused insertion past the limit
// sends EN_MAXTEXT. The text always scrolls horizontally, with or without
// ES_AUTOHSCROLL. ES_MULTILINE is drawn and edited as one line.
#pragma once
#include "platform/gui/winuser.h"

#define WC_EDITA "Edit"
#define WC_EDIT WC_EDITA

#define ES_LEFT 0x0000
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#define ES_MULTILINE 0x0004
#define ES_UPPERCASE 0x0008
#define ES_LOWERCASE 0x0010
#define ES_PASSWORD 0x0020
#define ES_AUTOVSCROLL 0x0040
#define ES_AUTOHSCROLL 0x0080
#define ES_NOHIDESEL 0x0100
#define ES_OEMCONVERT 0x0400
#define ES_READONLY 0x0800
#define ES_WANTRETURN 0x1000
#define ES_NUMBER 0x2000

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_SETMARGINS 0x00D3
#define EM_GETMARGINS 0x00D4
#define EM_GETLIMITTEXT 0x00D5
#define EM_POSFROMCHAR 0x00D6
#define EM_CHARFROMPOS 0x00D7
#define ECM_FIRST 0x1500
#define EM_SETCUEBANNER (ECM_FIRST + 1)
#define EM_GETCUEBANNER (ECM_FIRST + 2)

#define EC_LEFTMARGIN 0x0001
#define EC_RIGHTMARGIN 0x0002
#define EC_USEFONTINFO 0xFFFF

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304

// "ANSI" text: a byte from 0x81 to 0xFE starts a double-byte GBK character.
BOOL IsDBCSLeadByte(BYTE b);
