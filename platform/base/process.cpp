/*
 * Starts other programs with posix_spawn. run_program waits for one, optionally capturing its
 * standard output and error through a pipe. It kills the child on timeout or when the stop
 * callback says so. start_program goes through a replaceable starter, or starts the program with
 * all standard streams on /dev/null and waits briefly for an exit code. The remaining functions
 * raise and measure the open-file limit.
 */
#include "platform/base/process.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>

#include "platform/base/paths.h"

extern char** environ;

namespace platform {

static uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // tv_sec 5 and tv_nsec 250000000 give 5250.
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// A path relative to the caller's folder, made whole: a program started in
// another working folder is still the one the caller meant.
static std::string from_here(const std::string& path) {
  char here[4096];
  // "tools/x" run from /home/u becomes "/home/u/tools/x"; an absolute path, or a failed getcwd,
  // leaves it as it is.
  if (path.empty() || path[0] == '/' || !getcwd(here, sizeof here)) return path;
  return join_path(here, path);
}

// A bare name is looked up in PATH, anything with a slash taken as it is.
static int spawn(const std::string& program, const std::vector<std::string>& args,
                 const posix_spawn_file_actions_t* actions, pid_t* pid) {
  std::string path = to_native_path(program);
  if (path.find('/') != std::string::npos) path = from_here(path);
  std::vector<char*> argv;
  // argv[0] is the path itself; the pointers stay valid because path and args outlive the spawn
  // call.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return path.find('/') == std::string::npos
             ? posix_spawnp(pid, path.c_str(), actions, nullptr, argv.data(), environ)
             : posix_spawn(pid, path.c_str(), actions, nullptr, argv.data(), environ);
}

static void null_standard_streams(posix_spawn_file_actions_t* actions, bool output_too) {
  // Standard input is always /dev/null, so a child never reads the caller's terminal.
  posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
  if (!output_too) return;
  posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
}

// A child ended by a signal reports kProcessCrashed.
static int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : kProcessCrashed; }

int run_program(const std::string& program, const std::vector<std::string>& args,
                int timeout_ms, std::string* output, const std::function<bool()>& stop, int working_folder) {
  int pipe_fds[2] = {-1, -1};
  // O_CLOEXEC closes both pipe ends in the child at exec; only the dup2 copies on 1 and 2 survive.
  if (output && pipe2(pipe_fds, O_CLOEXEC) != 0) return kProcessStartFailed;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  null_standard_streams(&actions, !output);
  if (output) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  }
  if (working_folder >= 0) posix_spawn_file_actions_addfchdir_np(&actions, working_folder);
  pid_t pid = 0;
  int rc = spawn(program, args, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed so that reads see end of file once the child's copies are
  // gone.
  if (output) close(pipe_fds[1]);
  if (rc != 0) {
    if (output) close(pipe_fds[0]);
    return kProcessStartFailed;
  }

  // A timeout of 0 or less means no deadline.
  uint64_t deadline = timeout_ms > 0 ? now_ms() + uint64_t(timeout_ms) : 0;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    const bool overran = deadline && now_ms() >= deadline;
    if (overran || (stop && stop())) {
      kill(pid, SIGKILL);
      // The killed child is reaped before returning, so it leaves no zombie.
      waitpid(pid, &status, 0);
      if (output) close(pipe_fds[0]);
      return overran ? kProcessTimedOut : kProcessStopped;
    }
    if (output) {
      pollfd p{pipe_fds[0], POLLIN, 0};
      // Output is drained while the child runs, 20 ms at a time, so a child filling the pipe does
      // not stall on it.
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n > 0) output->append(buf, size_t(n));
      }
    } else {
      usleep(10000);
    }
  }
  if (output) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) output->append(buf, size_t(n));
    close(pipe_fds[0]);
  }
  return exit_code(status);
}

static std::mutex starter_lock;
static ProgramStarter starter;

void set_program_starter(ProgramStarter s) {
  std::lock_guard<std::mutex> guard(starter_lock);
  starter = std::move(s);
}

static int start_real_program(const std::string& program, const std::vector<std::string>& args, int wait_ms) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  null_standard_streams(&actions, true);
  pid_t pid = 0;
  int rc = spawn(program, args, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return kProcessStartFailed;
  // With wait_ms 0 or less the deadline is now, so the child gets a single check.
  uint64_t deadline = now_ms() + uint64_t(wait_ms > 0 ? wait_ms : 0);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return exit_code(status);
    if (done < 0 && errno != EINTR) return 0;
    if (now_ms() >= deadline) break;
    usleep(10000);
  }
  // Still running (a browser opened in the foreground, say): someone must
  // still collect its end, or it stays a zombie for the process's life.
  std::thread([pid] {
    int ignored;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

int start_program(const std::string& program, const std::vector<std::string>& args, int wait_ms) {
  ProgramStarter s;
  {
    std::lock_guard<std::mutex> guard(starter_lock);
    s = starter;
  }
  // The starter is copied under the lock and called outside it.
  return s ? s(program, args, wait_ms) : start_real_program(program, args, wait_ms);
}

void raise_open_file_limit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  // The soft limit is raised to the hard one; nothing is done when they are already equal.
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

long free_file_descriptors() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return -1;
  DIR* held = opendir("/proc/self/fd");
  if (!held) return -1;
  long count = 0;
  while (dirent* entry = readdir(held))
    if (entry->d_name[0] != '.') ++count;
  closedir(held);
  // The listing's own descriptor was among them.
  long limit = files.rlim_cur == RLIM_INFINITY ? LONG_MAX : long(std::min<rlim_t>(files.rlim_cur, LONG_MAX));
  // Entries not starting with '.' are counted; with a soft limit of 1024 and 11 entries, 1024 - 10
  // = 1014 are free. RLIM_INFINITY counts as LONG_MAX.
  return limit - (count - 1);
}

}  // namespace platform
