#include "platform/base/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/base/paths.h"

extern char** environ;

namespace platform {

static uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

int run_program(const std::string& program, const std::vector<std::string>& args,
                int timeout_ms, std::string* output) {
  std::string path = to_native_path(program);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  if (output && pipe2(pipe_fds, O_CLOEXEC) != 0) return kProcessStartFailed;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  int rc = path.find('/') == std::string::npos
               ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ)
               : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) close(pipe_fds[1]);
  if (rc != 0) {
    if (output) close(pipe_fds[0]);
    return kProcessStartFailed;
  }

  uint64_t deadline = timeout_ms > 0 ? now_ms() + uint64_t(timeout_ms) : 0;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (deadline && now_ms() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (output) close(pipe_fds[0]);
      return kProcessTimedOut;
    }
    if (output) {
      pollfd p{pipe_fds[0], POLLIN, 0};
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
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return kProcessCrashed;
}

}  // namespace platform
