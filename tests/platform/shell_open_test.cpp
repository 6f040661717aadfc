// The shell's "open" as xdg-open with an argument vector: what it is given,
// how its failures come back, and that nothing in an address reaches a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/process.h"
#include "platform/base/shell_open.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

// ShellExecuteA returns its status as an HINSTANCE. Values above 32 mean success, and 32 or below
// are the shell error codes that the tests compare.
uintptr_t code_of(HINSTANCE__* h) { return reinterpret_cast<uintptr_t>(h); }

struct Started {
  std::string program;
  std::vector<std::string> args;
  int calls = 0;
};

class ShellOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake starter replaces launching a process: it records the program and the argument
    // vector, counts the call and returns exit_status, ignoring its third argument. A test sets
    // exit_status before calling ShellExecuteA to choose what the opener reports.
    platform::set_program_starter([this](const std::string& program, const std::vector<std::string>& args, int) {
      started.program = program;
      started.args = args;
      ++started.calls;
      return exit_status;
    });
  }
  // Clearing the starter drops this fixture's lambda, which captures this. The ShellOpenProcess
  // tests further down then go through the starter set by the empty function rather than a
  // dangling fixture.
  void TearDown() override { platform::set_program_starter({}); }
  Started started;
  int exit_status = 0;
};

}  // namespace

TEST_F(ShellOpen, GivesXdgOpenExactlyOneArgument) {
  struct Case {
    const char* file;
    const char* argument;
  } cases[] = {
      {"https://www.duskwaterco.com/download?v=2&x=1", "https://www.duskwaterco.com/download?v=2&x=1"},
      {"http://duskwaterco.com/a b;touch /tmp/x $(id)", "http://duskwaterco.com/a b;touch /tmp/x $(id)"},
      {"C:\\recordings\\0", "C:/recordings/0"},
      {"/home/u/Documents/Tarnwick", "/home/u/Documents/Tarnwick"},
      {"-rf", "./-rf"},
      {"--help", "./--help"},
  };
  // Each case must reach xdg-open as exactly one argument. A ';', a space or "$(...)" stays inside
  // it unchanged, backslashes become '/', and a leading '-' gets "./" in front so it cannot be
  // read as an option.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_GT(code_of(ShellExecuteA(nullptr, "open", c.file, nullptr, nullptr, 1)), 32u);
    EXPECT_EQ(started.program, "xdg-open");
    EXPECT_EQ(started.args, std::vector<std::string>{c.argument});
  }
  // No verb means "open" too.
  EXPECT_GT(code_of(ShellExecuteA(nullptr, nullptr, "https://duskwaterco.com/", "", nullptr, 1)), 32u);
}

TEST_F(ShellOpen, FailuresComeBackAsShellCodes) {
  struct Case {
    int exit_status;
    uintptr_t code;
  } cases[] = {{1, ERROR_BAD_FORMAT}, {2, SE_ERR_FNF}, {3, SE_ERR_NOASSOC}, {4, SE_ERR_NOASSOC},
               {platform::kProcessStartFailed, SE_ERR_NOASSOC}, {platform::kProcessCrashed, SE_ERR_NOASSOC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit_status);
    exit_status = c.exit_status;
    // The exit status maps to a code: 1 gives ERROR_BAD_FORMAT and 2 gives SE_ERR_FNF. Statuses 3
    // and 4, a failed start and a crash all give SE_ERR_NOASSOC.
    EXPECT_EQ(code_of(ShellExecuteA(nullptr, "open", "/nowhere", nullptr, nullptr, 1)), c.code);
  }
}

TEST_F(ShellOpen, RefusesWhatItCannotDoWithoutStartingAnything) {
  EXPECT_EQ(code_of(ShellExecuteA(nullptr, "edit", "/tmp", nullptr, nullptr, 1)), uintptr_t(SE_ERR_NOASSOC));
  EXPECT_EQ(code_of(ShellExecuteA(nullptr, "open", "/bin/sh", "-c id", nullptr, 1)), uintptr_t(SE_ERR_NOASSOC));
  // An empty file and a null file both count as "file not found".
  EXPECT_EQ(code_of(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, 1)), uintptr_t(SE_ERR_FNF));
  EXPECT_EQ(code_of(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, 1)), uintptr_t(SE_ERR_FNF));
  // All four refusals come back before the starter is reached, so it was never called.
  EXPECT_EQ(started.calls, 0);
}

// The real starter with a stand-in xdg-open that writes down its arguments,
// one to a line: the address arrives whole, and no shell ran its ";".
TEST(ShellOpenProcess, ARealOpenerGetsTheAddressAsOneArgument) {
  TempDir dir;
  std::string log = dir.file("args");
  std::string marker = dir.file("touched");
  {
    std::ofstream script(dir.file("xdg-open"));
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log << "'\nexit 0\n";
  }
  // The script must be executable to be found and run through PATH.
  chmod(dir.file("xdg-open").c_str(), 0700);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Prepending the temporary directory makes the script the xdg-open that the real starter finds.
  // PATH is restored right after the one call that needs it.
  setenv("PATH", (dir.path() + ":" + old_path).c_str(), 1);
  std::string url = "https://duskwaterco.com/x;touch " + marker;
  uintptr_t code = code_of(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, 1));
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_GT(code, 32u);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The script prints "$#" first, so "1" followed by the whole address proves a single argument.
  EXPECT_EQ(text.str(), "1\n" + url + "\n");
  // No marker file means the "touch" after ';' was never run by a shell.
  EXPECT_FALSE(std::ifstream(marker).good());
}

TEST(ShellOpenProcess, AnOpenerThatEndsReportsItsStatusOneThatRunsOnIsLeftRunning) {
  EXPECT_EQ(platform::start_program("/bin/sh", {"-c", "exit 3"}, 5000), 3);
  EXPECT_EQ(platform::start_program("/no/such/opener", {}, 5000), platform::kProcessStartFailed);
  auto before = std::chrono::steady_clock::now();
  // /bin/sleep 3 with a 50 ms limit returns 0 well under 3 s. An opener still running at the limit
  // counts as success and is not waited for.
  EXPECT_EQ(platform::start_program("/bin/sleep", {"3"}, 50), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
}
