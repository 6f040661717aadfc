// The thread on which a motion detector saves its snapshots: the picture's
// colour conversion, the JPEG files and the converter's thumbnail all take
// far longer than a capture cycle, and the capture thread hands the picture
// over and goes on at once (its sound blocks are stamped as they come).
//
// Jobs run one at a time in the order posted. The thread starts with the
// first job. When saving falls behind, at most kMaxWaitingSnapshots jobs
// wait; a snapshot beyond that is dropped (logged once until there is room
// again).
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "store/failure_episode.h"

class SnapshotWorker {
 public:
  static constexpr size_t kMaxWaitingSnapshots = 4;

  SnapshotWorker() = default;
  // Finishes every job posted (a detected snapshot is never lost to a
  // channel stop), then ends the thread.
  ~SnapshotWorker();
  SnapshotWorker(const SnapshotWorker&) = delete;
  SnapshotWorker& operator=(const SnapshotWorker&) = delete;

  // Queues a job; false when it was dropped.
  bool post(std::function<void()> job);
  // Returns once every job posted so far has run.
  void wait_idle();

 private:
  void run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> waiting_;
  bool busy_ = false;
  bool stop_ = false;
  FailureEpisode behind_;
  std::thread thread_;
};
