// The library's diagnostics: printf-style lines on standard output, which
// nothing reads. Tests may divert them to see what was (and was not) logged.
#pragma once
#include <functional>
#include <string_view>

namespace pinewell {

void server_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// While set, lines go to the sink instead of standard output.
void set_server_log_sink(std::function<void(std::string_view line)> sink);

}  // namespace pinewell
