/*
 * Formats a line into a 512-byte stack buffer and passes it to the installed sink or to standard
 * output, under one mutex it shares with set_server_log_sink.
 */
#include "libpinewell/server_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace pinewell {
namespace {
std::mutex sink_mutex;
std::function<void(std::string_view)> log_sink;
}  // namespace

void server_log(const char* fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the full length before truncation, so a 600-byte line is clipped to 511
  // bytes, the ones before the terminator.
  std::string_view text(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
  std::lock_guard<std::mutex> lock(sink_mutex);
  if (log_sink) {
    log_sink(text);
    return;
  }
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

void set_server_log_sink(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> lock(sink_mutex);
  log_sink = std::move(sink);
}

}  // namespace pinewell
