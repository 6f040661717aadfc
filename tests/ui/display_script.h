// Steps of a test on the display, run one after another from the frame's
// idle loop (see ProgramSession::run_frame).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using namespace std::chrono_literals;

// Steps run one after another from the frame's idle loop; each returns
// true when it is through. A step that waits for something gives up after
// its patience and lets the next one go on (its checks then fail).
class Script {
 public:
  using Step = std::function<bool()>;
  void add(const char* name, Step step) { steps_.emplace_back(name, std::move(step)); }
  static constexpr bool kMayWaitInVain = true;
  // A step that waits until `ready` (at most `patience`), then runs `then`;
  // waiting in vain fails the test unless `may_wait_in_vain`.
  void wait(const char* name, std::function<bool()> ready, std::function<void()> then,
            std::chrono::milliseconds patience = 5000ms, bool may_wait_in_vain = false) {
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    add(name, [=] {
      auto now = std::chrono::steady_clock::now();
      if (*since == std::chrono::steady_clock::time_point{}) *since = now;
      bool ok = ready();
      if (!ok && now - *since < patience) return false;
      if (!ok && !may_wait_in_vain) ADD_FAILURE() << "waited in vain: " << name;
      then();
      return true;
    });
  }
  bool step() {
    while (at_ < steps_.size() && steps_[at_].second()) ++at_;
    return at_ == steps_.size();
  }
  std::string where() const { return at_ < steps_.size() ? steps_[at_].first : "the end"; }

 private:
  std::vector<std::pair<std::string, Step>> steps_;
  size_t at_ = 0;
};

}  // namespace test_support
