// What every dialog template of the program is built from: its dialogs are
// laid out in dialog units of Tahoma 8, and almost every control shows with
// its dialog.
#pragma once

#include "platform/gui/dialog.h"

// A dialog with a caption and a close box that keeps the focus until it ends.
constexpr DWORD kModalDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// The same, placed in the middle of the screen.
constexpr DWORD kCentredDialogStyle = kModalDialogStyle | DS_CENTER;

// An empty template in Tahoma 8; DS_SETFONT is added to `style`.
DialogTemplate tahoma_dialog(const char* caption, int cx, int cy, DWORD style);

// One control of a template; WS_VISIBLE is added to `style` unless the
// control starts hidden.
DialogItemTemplate dialog_item(const char* cls, const char* text, int id, int x, int y, int cx, int cy,
                               DWORD style, bool visible = true);
