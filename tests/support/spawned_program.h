// A program a test starts on its X server (a window manager, a tray): with
// a home of its own so that no user's configuration is read, its chatter
// kept out of the test's output, ended with the test also when the test is
// killed, and stopped by its process id when the object goes.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

class SpawnedProgram {
 public:
  // The installed program of that name, or empty (tests then skip).
  static std::string path_of(const std::string& name) {
    for (const std::string folder : {"/usr/bin/", "/usr/local/bin/"})
      if (access((folder + name).c_str(), X_OK) == 0) return folder + name;
    return std::string();
  }

  // `args` begin with the program's path.
  bool start(std::vector<std::string> args, const std::string& display, const std::string& home) {
    std::vector<std::string> env = {"DISPLAY=" + display, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                    "XDG_CACHE_HOME=" + home + "/.cache", "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != test) _exit(127);
      close_range(3, ~0u, 0);
      if (FILE* quiet = freopen("/dev/null", "w", stderr)) (void)quiet;
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return pid_ > 0;
  }

  // False once it ended (it is then forgotten).
  bool running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

  ~SpawnedProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace test_support
