// Starting another program (the external converter) with an argument
// vector: no shell ever sees the arguments.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum : int { kProcessStartFailed = -1, kProcessTimedOut = -2, kProcessCrashed = -3, kProcessStopped = -4 };

// Runs `program` with `args` (without argv[0]) and waits at most timeout_ms
// (0 = no limit). Returns its exit status, or one of the negative codes
// above; a program that overruns is killed, and so is one whose caller's
// `stop` turns true while it runs (asked every few milliseconds). Its
// output goes to /dev/null unless `output` is given, which then receives
// stdout and stderr. With a `working_folder` (an open folder's descriptor,
// as PrivateFolder::handle gives) the program runs in that folder, wherever
// it has been moved, and relative names in its arguments are found there.
int run_program(const std::string& program, const std::vector<std::string>& args,
                int timeout_ms, std::string* output = nullptr, const std::function<bool()>& stop = {},
                int working_folder = -1);

// Starts `program` with `args` and does not wait for it to finish: a
// launcher that ends at once reports how it went, one still running after
// wait_ms is left to run (and reaped when it ends). Returns the exit status
// of an early end, 0 for one still running, or kProcessStartFailed.
int start_program(const std::string& program, const std::vector<std::string>& args, int wait_ms);

// Replaces start_program for tests, which check what would be started
// without starting anything; an empty starter restores the real one.
using ProgramStarter =
    std::function<int(const std::string& program, const std::vector<std::string>& args, int wait_ms)>;
void set_program_starter(ProgramStarter starter);

// Lets this process open as many descriptors as the system allows it (the
// hard limit). Sockets are not counted against a small per-process limit
// on the system the program was written for; here the usual soft limit of
// 1024 would be reached by the remote-access server under a flood (its
// connections and its decoy sockets) before its own limits take hold.
void raise_open_file_limit();

// How many more descriptors this process may open now: its limit less the
// descriptors it holds. -1 when that cannot be told.
long free_file_descriptors();

}  // namespace platform
