// One run of the same failure, from the first time it happens until things
// work again. Code that would otherwise print a line for every frame (a full
// disk fails every write) says so once when the episode begins and, when it
// wants, once when it ends.
//
// Not thread-safe: each owner guards it as it guards the rest of its state.
#pragma once

class FailureEpisode {
 public:
  // True only for the first failure of an episode: the caller logs then.
  bool begin() {
    if (active_) return false;
    active_ = true;
    return true;
  }
  // True when an episode was running: the caller may say it is over.
  bool end() {
    bool was_active = active_;
    active_ = false;
    return was_active;
  }
  bool active() const { return active_; }

 private:
  bool active_ = false;
};
