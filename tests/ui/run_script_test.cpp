// scripts/run on a build folder of its own whose only target stands in for
// the program: the first start builds it and shows the build's progress, a
// second start with nothing changed starts the program without building.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/base/process.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace {

std::string text_of(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A build folder as scripts/run finds it after its first configuration:
// building "Tarnwick" writes ui/Tarnwick and notes each build in builds.log.
void make_build_folder(const TempDir& build) {
  std::ofstream(build.file("make-program.sh"))
      << "mkdir -p ui\n"
         "printf '#!/bin/sh\\necho \"program ran with $*\"\\n' > ui/Tarnwick\n"
         "chmod +x ui/Tarnwick\n"
         "echo built >> builds.log\n";
  std::ofstream(build.file("build.ninja")) << "rule make\n"
                                              "  command = /bin/sh $in\n"
                                              "build ui/Tarnwick: make make-program.sh\n"
                                              "build Tarnwick: phony ui/Tarnwick\n";
}

}  // namespace

TEST(RunScript, ASecondStartWithNothingChangedDoesNotBuild) {
  TempDir build;
  make_build_folder(build);
  setenv("TARNWICK_RUN_BUILD", build.path().c_str(), 1);
  const std::string script = std::string(TARNWICK_SOURCE_DIR) + "/scripts/run";

  std::string first;
  ASSERT_EQ(platform::run_program(script, {"--first"}, 120000, &first), 0) << first;
  EXPECT_EQ(text_of(build.file("builds.log")), "built\n");
  EXPECT_NE(first.find("[1/1]"), std::string::npos) << "a build shows its progress\n" << first;
  EXPECT_NE(first.find("program ran with --first"), std::string::npos) << first;

  std::string second;
  ASSERT_EQ(platform::run_program(script, {"--second"}, 120000, &second), 0) << second;
  EXPECT_EQ(text_of(build.file("builds.log")), "built\n") << "the second start built again";
  EXPECT_EQ(second.find("[1/1]"), std::string::npos) << second;
  EXPECT_EQ(second.find("Configuring"), std::string::npos) << second;
  EXPECT_NE(second.find("program ran with --second"), std::string::npos) << second;

  // A changed source is built again before the start.
  std::ofstream(build.file("make-program.sh"), std::ios::app) << "# changed\n";
  std::string third;
  ASSERT_EQ(platform::run_program(script, {}, 120000, &third), 0) << third;
  EXPECT_EQ(count(text_of(build.file("builds.log")), "built"), 2u);
  unsetenv("TARNWICK_RUN_BUILD");
}
