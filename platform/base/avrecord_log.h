// The small logger that the store, the encoders, the parameter-set parser
// and the AVI writer share. Lines are "prefix:text" with the prefix
// "avrecord" or "info"; no newline is added. They go to the log file when
// one is open, else to standard output.
#pragma once

void avrecord_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void avrecord_log_info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Moves an existing file of that name to "<name>.old", creates it and writes
// "start:<local time>". Returns 0, or -1 when it cannot be created.
int avrecord_log_open(const char* path);
// Writes "stop:<local time>" and closes the file; later lines go to stdout.
void avrecord_log_close();
