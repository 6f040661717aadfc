/*
 * A fixed buffer holds the program folder; null input empties it.
 */
#include "capture/program_folder.h"

#include <cstdio>

char program_folder[MAX_PATH];

void set_program_folder(const char* folder) {
  std::snprintf(program_folder, sizeof(program_folder), "%s", folder ? folder : "");
}
