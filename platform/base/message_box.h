// The message-box seam. Code without windows of its own (the pipeline, the
// store) tells the user through show_message_box; the desktop program
// connects it to real message boxes, tests record what would be shown.
#pragma once
#include <functional>

#ifndef MB_OK
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
#endif

namespace platform {

// text and caption are "ANSI" (GBK). Returns the button pressed (IDOK...).
using MessageBoxHandler =
    std::function<int(const char* text, const char* caption, unsigned type)>;

// Replaces the handler; an empty one restores the default, which writes the
// text to standard output (as UTF-8) and answers IDOK.
void set_message_box_handler(MessageBoxHandler handler);
int show_message_box(const char* text, const char* caption = "", unsigned type = MB_OK);

// Boxes for a program without a display, where a drawn box would wait
// unseen. An OK box writes its caption and text to standard error and
// returns at once. A question is written there too, with what goes on while
// it waits and what Ctrl+C does; it is answered on the terminal (when the
// program runs in its foreground) or by end_waiting_questions().
void use_terminal_message_boxes();
// The program is ending (Ctrl+C): every open question, and any asked from
// now on, gets the answer that changes nothing (No, Cancel).
void end_waiting_questions();

}  // namespace platform
