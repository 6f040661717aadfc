// The summing of refusal lines, on explicit ticks.
#include "libpinewell/refusal_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libpinewell/server_log.h"

using namespace pinewell;

namespace {

class RefusalLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_server_log_sink([this](std::string_view line) { lines.emplace_back(line); });
  }
  void TearDown() override { set_server_log_sink(nullptr); }

  int lines_with(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  RefusalLog log;
  std::vector<std::string> lines;
};

TEST_F(RefusalLogTest, ASourceIsNamedOnceInTenSecondsWithItsCount) {
  uint32_t now = 0xFFFFF000;  // the tick wraps on the way
  for (int i = 0; i < 5; ++i) log.refused(RefusalLog::Kind::kLogin, 7, "login refused (password) from A", now + i);
  EXPECT_EQ(lines_with("login refused (password) from A"), 1);
  EXPECT_EQ(lines.back(), "login refused (password) from A\n");
  EXPECT_EQ(lines_with("refused in the last"), 0);
  log.flush(now + 1001);
  EXPECT_EQ(lines.back(),
            "refused in the last 1000 ms: 0 connections and 4 logins from 1 sources\n");
  log.refused(RefusalLog::Kind::kConnection, 7, "reject from A", now + 10005);
  EXPECT_EQ(lines.back(), "reject from A (4 more refused from it since)\n");
}

// Threads read the tick before they take their turn, so a tick read
// earlier may come after a later one: no time passed for it, and no
// summary tells of a span of weeks.
TEST_F(RefusalLogTest, ATickThatComesOutOfOrderIsNoTimeAtAll) {
  uint32_t now = 0xFFFFFF00;  // the tick wraps on the way
  for (uint32_t tick : {now, now + 10, now + 5})
    log.refused(RefusalLog::Kind::kConnection, 7, "reject from A", tick);
  log.flush(now + 1009);
  log.flush(now + 1010);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "reject from A\n",
                       "refused in the last 1000 ms: 2 connections and 0 logins from 1 sources\n"}));
}

// Connections that have not logged in: a few get their lines, the rest of
// a flood is counted in the summary.
TEST_F(RefusalLogTest, AFloodOfConnectionsIsCountedNotWrittenAbout) {
  uint32_t now = 100;
  int with_lines = 0;
  for (int i = 0; i < 1000; ++i) with_lines += log.connection_lines(now + uint32_t(i)) ? 1 : 0;
  EXPECT_EQ(with_lines, 10);
  log.flush(now + 1010);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "accepted in the last 1000 ms and not written about: 990 connections\n");
  EXPECT_TRUE(log.connection_lines(now + 11000)) << "one now and then";
}

// A flood from 200 sources, 100 refusals a second for 60 s: a burst of
// named lines, then a named line every two seconds and a summary a second.
TEST_F(RefusalLogTest, AFloodFromManySourcesWritesAFewLinesASecond) {
  uint32_t now = 5000;
  long refusals = 0;
  for (int ms = 0; ms < 60000; ms += 10, ++refusals)
    log.refused(refusals % 3 ? RefusalLog::Kind::kConnection : RefusalLog::Kind::kLogin,
                uint32_t(refusals % 200), "reject from " + std::to_string(refusals % 200), now + ms);
  EXPECT_LT(lines.size(), 110u);
  EXPECT_GE(lines_with("refused in the last"), 58);
  // Nothing is lost: named lines and summaries add up to every refusal.
  long counted = 0;
  for (const std::string& line : lines) {
    int connections = 0, logins = 0;
    if (sscanf(line.c_str(), "refused in the last %*u ms: %d connections and %d logins", &connections,
               &logins) == 2)
      counted += connections + logins;
    else
      ++counted;
  }
  log.flush(now + 61000);
  int connections = 0, logins = 0;
  sscanf(lines.back().c_str(), "refused in the last %*u ms: %d connections and %d logins", &connections, &logins);
  EXPECT_EQ(counted + connections + logins, refusals);
}

}  // namespace
