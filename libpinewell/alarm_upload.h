// The alarm upload: one thread per running server takes alarm blocks from
// the queue and hands each to the upload server named in the rendezvous
// server's registration answer, as a login (type 0) followed by the data.
// One alarm at a time; an unreachable server is retried with the same alarm
// until it answers or the server stops.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "libpinewell/alarm_queue.h"
#include "libpinewell/rendezvous_state.h"

namespace pinewell {

constexpr int kAlarmPopWaitMs = 300;
constexpr int kAlarmRetryDelayMs = 3000;
constexpr int kAlarmConnectTimeoutMs = 5000;
constexpr int kAlarmLoginReplyTimeoutMs = 3000;
constexpr int kAlarmDataReplyTimeoutMs = 5000;

class AlarmUploader {
 public:
  // A running uploader for the device `uid`, or null when its thread cannot
  // be started.
  static std::shared_ptr<AlarmUploader> start(const char* uid);
  ~AlarmUploader();

  AlarmQueue& queue() { return queue_; }

  // Ends the thread and waits for it. Every wait of the thread watches the
  // stop, and an upload under way is cut off, so this returns promptly.
  void stop();

 private:
  explicit AlarmUploader(const char* uid);
  void run();
  void deliver(const AlarmItem& alarm);
  // The connected socket, or kInvalidSocket when the attempt failed or the
  // uploader stops.
  int connect_once(UploadServer to);
  bool sleep_unless_stopping(int ms);
  bool adopt_socket(int fd);
  void release_socket();

  char uid_[32] = {};
  AlarmQueue queue_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  // Guards active_socket_ and wakes retry waits; stop() shuts the active
  // socket down so that no send or read of an upload outlasts it.
  std::mutex lock_;
  std::condition_variable stopped_;
  int active_socket_;
};

// Queues an alarm block with the running server's uploader: 0, or -1 when
// there is no server or the queue refused the block.
int alarm_enqueue(int type, int channel, const void* data, int length);

// The upload exchange on a connected socket: true when the upload server
// acknowledged the data.
bool alarm_upload(int fd, const char* uid, const AlarmItem& alarm);

}  // namespace pinewell
