/*
 * Runs posted jobs one at a time on a thread that the first accepted post starts. post queues a
 * job under lock_ and wakes run. run takes jobs from the front, sets busy_ while a job runs
 * outside the lock, and signals idle_ afterwards, which is what wait_idle waits for.
 */
#include "capture/snapshot_worker.h"

#include <cstdio>
#include <system_error>
#include <utility>

SnapshotWorker::~SnapshotWorker() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool SnapshotWorker::post(std::function<void()> job) {
  std::unique_lock<std::mutex> guard(lock_);
  // The limit counts only waiting jobs, not the one running.
  if (waiting_.size() >= kMaxWaitingSnapshots) {
    if (behind_.begin()) std::printf("motion snapshots are saved slower than taken: some are dropped\n");
    return false;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      if (behind_.begin()) std::printf("no thread to save motion snapshots: they are dropped\n");
      return false;
    }
  }
  behind_.end();
  waiting_.push_back(std::move(job));
  guard.unlock();
  wake_.notify_one();
  return true;
}

void SnapshotWorker::wait_idle() {
  std::unique_lock<std::mutex> guard(lock_);
  idle_.wait(guard, [this] { return waiting_.empty() && !busy_; });
}

void SnapshotWorker::run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stop_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, and nothing is left to save
    std::function<void()> job = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    guard.unlock();
    job();
    // Destroys the job's captures before the lock is retaken, so their cleanup never runs under
    // lock_.
    job = nullptr;
    guard.lock();
    busy_ = false;
    idle_.notify_all();
  }
}
