// An X server of a test's own: Xvfb on a display number the server picks
// itself (-displayfd), so tests running side by side never meet. Stopped by
// its process id when the object goes.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace test_support {

class XvfbServer {
 public:
  // The installed Xvfb, or empty (tests then skip).
  static std::string program() {
    for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
      if (access(p, X_OK) == 0) return p;
    return std::string();
  }

  // `extra`: further server options, e.g. "-br" for a black desktop.
  bool start(const std::string& program, const std::string& screen = "800x600x24",
             const std::vector<std::string>& extra = {}) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = "3";  // where the child puts the pipe's write end
    std::vector<std::string> args = {program, "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The server ends with the test, also when the test is killed, and
    // takes none of the test's descriptors along (a lock a test runner
    // holds would otherwise stay taken as long as a stray server lives).
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != test) _exit(127);
      if (dup2(fds[1], 3) != 3) _exit(127);
      close_range(4, ~0u, 0);
      execve(program.c_str(), argv.data(), environ);
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      pid_ = -1;
      close(fds[0]);
      return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // A loaded machine may take some seconds (the keymap is compiled at start).
    while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  ~XvfbServer() { stop(SIGTERM); }

  // Ends the server now, as a crash or a logout does (SIGKILL), or orderly.
  void stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace test_support
