// Starting another program (the external converter) with an argument
// vector: no shell ever sees the arguments.
#pragma once
#include <string>
#include <vector>

namespace platform {

enum : int { kProcessStartFailed = -1, kProcessTimedOut = -2, kProcessCrashed = -3 };

// Runs `program` with `args` (without argv[0]) and waits at most timeout_ms
// (0 = no limit). Returns its exit status, or one of the negative codes
// above; a program that overruns is killed. Its output goes to /dev/null
// unless `output` is given, which then receives stdout and stderr.
int run_program(const std::string& program, const std::vector<std::string>& args,
                int timeout_ms, std::string* output = nullptr);

}  // namespace platform
