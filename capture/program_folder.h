// The folder of the running program, without a trailing separator. The
// desktop program writes it once at start, before any window exists; the
// capture (the font "M.ttf"), the motion snapshots and the export (the
// external converter) read files beside the program through it.
#pragma once

#include "platform/base/win_types.h"

extern char program_folder[MAX_PATH];

// Copies the folder in (cut to fit). For the program's start and for tests.
void set_program_folder(const char* folder);
