// Network namespaces for one test (only root may make them): each named
// "tw<letter><pid>", linked by the `ip` commands the test gives, entered one
// at a time by the calling thread, and all deleted at the end with the
// test's own namespace entered again. Sockets stay in the namespace they
// were made in; threads start in their creator's.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

// Runs a shell command with its output thrown away; true when it succeeded.
inline bool run_quietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class NetworkNamespaces {
 public:
  explicit NetworkNamespaces(std::initializer_list<const char*> letters) {
    std::string id = std::to_string(getpid());
    for (const char* letter : letters) names_.push_back("tw" + std::string(letter) + id);
    original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  }
  ~NetworkNamespaces() {
    if (original_ >= 0) {
      setns(original_, CLONE_NEWNET);
      close(original_);
    }
    for (const std::string& n : names_) run_quietly("ip netns del " + n);
  }
  NetworkNamespaces(const NetworkNamespaces&) = delete;
  NetworkNamespaces& operator=(const NetworkNamespaces&) = delete;

  bool ready() const { return ready_; }
  // The first set-up command that failed.
  const std::string& failed() const { return failed_; }
  const std::string& name(int side) const { return names_[size_t(side)]; }

  // Moves the calling thread into the namespace of `side`.
  void enter(int side) {
    int fd = open(("/run/netns/" + name(side)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
    close(fd);
  }

 protected:
  // Runs the commands that make and link the namespaces, in order, up to
  // the first that fails.
  void set_up(const std::vector<std::string>& commands) {
    for (const std::string& c : commands) {
      if (!run_quietly(c)) {
        failed_ = c;
        return;
      }
    }
    ready_ = true;
  }

 private:
  std::vector<std::string> names_;
  int original_ = -1;
  bool ready_ = false;
  std::string failed_;
};

}  // namespace testing_support
