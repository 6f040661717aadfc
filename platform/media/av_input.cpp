/*
 * Opens libavdevice inputs and reads one stream's packets, with reads another thread can cut
 * short. Whichever of open or QuietAvLog runs first registers the devices and installs the logging
 * hook, once per process. interrupt() sets an atomic flag watched both by libav's blocking calls,
 * through the interrupt callback, and by this file's own condition-variable waits, so read then
 * returns AVERROR_EXIT.
 */
#include "platform/media/av_input.h"

#include <chrono>
#include <cstdarg>
#include <mutex>
#include <thread>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
}

namespace platform {

namespace {

// Per thread, so quieting one thread's probes leaves other threads' FFmpeg messages intact.
thread_local bool log_quiet = false;

void log_unless_quiet(void* context, int level, const char* format, va_list args) {
  if (!log_quiet) av_log_default_callback(context, level, format, args);
}

void register_devices_once() {
  static std::once_flag once;
  // Only errors are logged at all, and every message passes through the thread-local flag.
  std::call_once(once, [] {
    avdevice_register_all();
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(log_unless_quiet);
  });
}

// A device opened without blocking answers EAGAIN while it has nothing;
// this is how long a read waits before asking again.
constexpr auto kRetryWait = std::chrono::milliseconds(5);

}  // namespace

// Saving the earlier flag lets these nest: an inner one's destructor leaves the outer one quiet.
QuietAvLog::QuietAvLog() : was_quiet_(log_quiet) {
  register_devices_once();
  log_quiet = true;
}

QuietAvLog::~QuietAvLog() { log_quiet = was_quiet_; }

AvInput::~AvInput() {
  if (context_) avformat_close_input(&context_);
}

int AvInput::interrupt_callback(void* self) {
  return static_cast<AvInput*>(self)->interrupted_.load() ? 1 : 0;
}

std::unique_ptr<AvInput> AvInput::open(const char* format, const std::string& url,
                                       const AvOptions& options, int media_type, bool paced) {
  register_devices_once();
  const AVInputFormat* input_format = av_find_input_format(format);
  if (!input_format) return nullptr;
  std::unique_ptr<AvInput> input(new AvInput());
  input->paced_ = paced;
  input->context_ = avformat_alloc_context();
  if (!input->context_) return nullptr;
  // Set before the open, so a stuck open can be broken off as well as a read.
  input->context_->interrupt_callback.callback = &AvInput::interrupt_callback;
  input->context_->interrupt_callback.opaque = input.get();
  // Real devices are read without blocking, so that a stop never waits for
  // a camera that no longer delivers.
  if (!paced) input->context_->flags |= AVFMT_FLAG_NONBLOCK;
  AVDictionary* dict = nullptr;
  for (const auto& [key, value] : options) av_dict_set(&dict, key.c_str(), value.c_str(), 0);
  int rc = avformat_open_input(&input->context_, url.c_str(), input_format, &dict);
  av_dict_free(&dict);
  if (rc < 0) {
    input->context_ = nullptr;  // freed by avformat_open_input
    return nullptr;
  }
  int index = av_find_best_stream(input->context_, AVMediaType(media_type), -1, -1, nullptr, 0);
  if (index < 0) return nullptr;
  input->stream_ = input->context_->streams[index];
  return input;
}

void AvInput::interrupt() {
  {
    std::lock_guard<std::mutex> guard(wait_lock_);
    // Set under the lock so that a waiter between its predicate check and its sleep cannot miss
    // the wake-up.
    interrupted_ = true;
  }
  wait_wake_.notify_all();
}

bool AvInput::wait_until_due(const AVPacket* packet) {
  // A packet without a time stamp cannot be paced and goes out at once.
  if (packet->pts == AV_NOPTS_VALUE) return !interrupted_;
  // The first stamped packet fixes the clock and is due at once; with a 1/25 time base, pts 50
  // after a first pts of 0 is due 2,000,000 µs after it.
  if (!pace_started_) {
    pace_started_ = true;
    first_pts_ = packet->pts;
    start_us_ = av_gettime_relative();
  }
  int64_t due_us =
      start_us_ + av_rescale_q(packet->pts - first_pts_, stream_->time_base, AVRational{1, 1000000});
  int64_t wait_us = due_us - av_gettime_relative();
  if (wait_us <= 0) return !interrupted_;
  std::unique_lock<std::mutex> lock(wait_lock_);
  wait_wake_.wait_for(lock, std::chrono::microseconds(wait_us), [&] { return interrupted_.load(); });
  return !interrupted_;
}

int AvInput::read(AVPacket* packet) {
  while (!interrupted_) {
    int rc = av_read_frame(context_, packet);
    if (rc == AVERROR(EAGAIN)) {
      std::unique_lock<std::mutex> lock(wait_lock_);
      wait_wake_.wait_for(lock, kRetryWait, [&] { return interrupted_.load(); });
      continue;
    }
    if (rc < 0) return rc;
    if (packet->stream_index != stream_->index) {
      av_packet_unref(packet);
      continue;
    }
    if (paced_ && !wait_until_due(packet)) {
      av_packet_unref(packet);
      break;
    }
    return 0;
  }
  return AVERROR_EXIT;
}

}  // namespace platform
