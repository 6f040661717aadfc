// Message boxes drawn by the layer: caption, icon, text and the buttons the
// box type asks for, run modally like a dialog. MessageBox and code without
// windows reach them through the message-box seam (platform/base/
// message_box.h) once the program has called use_drawn_message_boxes().
#pragma once
#include "platform/gui/winuser.h"

#ifndef MB_ABORTRETRYIGNORE
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND MB_ICONERROR
#define MB_ICONSTOP MB_ICONERROR
#define MB_ICONEXCLAMATION MB_ICONWARNING
#define MB_ICONASTERISK MB_ICONINFORMATION
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define MB_DEFMASK 0x00000F00u
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#endif

namespace platform::gui {

// Runs a box modally over `owner` (disabled meanwhile; null: no owner) and
// returns the button pressed. A box with a Cancel button answers IDCANCEL
// to Esc and to its close box, an OK box IDOK; a Yes/No box can only be
// answered with its buttons. Call on a thread that owns windows.
int run_message_box(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace platform::gui

namespace platform {

// Connects the message-box seam to drawn boxes, the calling thread being the
// user-interface thread. A box asked for on that thread runs there at once,
// over the thread's active window. From another thread, a box with only an
// OK button is handed to the user-interface thread and the caller goes on
// (IDOK); a question waits for its answer. Call on the user-interface thread
// once its windows can run.
void use_drawn_message_boxes();
// Back to the seam's default (and what a test installs after it).
void stop_drawn_message_boxes();

}  // namespace platform
