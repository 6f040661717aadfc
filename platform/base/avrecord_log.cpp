/*
 * A process-wide logger in which log_lock guards the single log_file pointer. The two public log
 * functions format a line and write it under the lock, to the file when one is open and otherwise
 * to stdout. Open and close change the pointer under the same lock, so no line is written to a
 * file while it is being closed.
 */
#include "platform/base/avrecord_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/files.h"

namespace {
std::mutex log_lock;
FILE* log_file = nullptr;

void write_line(const char* prefix, const char* fmt, va_list args) {
  char text[512];
  // Formatting happens before the lock is taken, so it never holds the lock; output longer than
  // 511 characters is cut.
  vsnprintf(text, sizeof text, fmt, args);  // longer output is cut
  std::lock_guard<std::mutex> guard(log_lock);
  FILE* out = log_file ? log_file : stdout;
  fprintf(out, "%s:%s", prefix, text);
  fflush(out);
}

// The caller must hold log_lock and have a non-null log_file; both avrecord_log_open and
// avrecord_log_close do.
void write_marker(const char* what) {
  platform::LocalTime t = platform::local_now();
  fprintf(log_file, "%s:%04d-%02d-%02d %02d:%02d:%02d\n", what, t.year, t.month, t.day,
          t.hour, t.minute, t.second);
  fflush(log_file);
}
}  // namespace

void avrecord_log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  write_line("avrecord", fmt, args);
  va_end(args);
}

void avrecord_log_info(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  write_line("info", fmt, args);
  va_end(args);
}

int avrecord_log_open(const char* path) {
  if (!path) return -1;
  std::lock_guard<std::mutex> guard(log_lock);
  // A second open while a file is already open keeps that file and returns 0, without renaming
  // anything.
  if (log_file) return 0;
  std::string old = std::string(path) + ".old";
  // A failed rename, for example when no earlier log exists, is ignored.
  std::rename(path, old.c_str());
  log_file = platform::fopen_shared(path, "w");
  if (!log_file) return -1;
  write_marker("start");
  return 0;
}

void avrecord_log_close() {
  std::lock_guard<std::mutex> guard(log_lock);
  if (!log_file) return;
  write_marker("stop");
  fclose(log_file);
  log_file = nullptr;
}
