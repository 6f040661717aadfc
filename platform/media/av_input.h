// One input opened through libavdevice: a camera, a microphone, or a lavfi
// graph standing in for one. Reads can be broken off from another thread.
// A lavfi graph produces as fast as it is read, so such an input is paced:
// each packet is handed out when the wall clock reaches its time stamp, as a
// device would deliver it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace platform {

using AvOptions = std::vector<std::pair<std::string, std::string>>;

class AvInput {
 public:
  ~AvInput();
  AvInput(const AvInput&) = delete;
  AvInput& operator=(const AvInput&) = delete;

  // format: a libavdevice input ("video4linux2", "alsa", "pulse", "lavfi").
  // Null when the input cannot be opened or has no stream of the wanted
  // kind (AVMEDIA_TYPE_VIDEO or AVMEDIA_TYPE_AUDIO).
  static std::unique_ptr<AvInput> open(const char* format, const std::string& url,
                                       const AvOptions& options, int media_type, bool paced);

  AVStream* stream() const { return stream_; }

  // The next packet of the stream (others are dropped). 0, or a negative
  // AVERROR when the input ended, failed or was interrupted.
  int read(AVPacket* packet);

  // Makes a waiting or later read return at once; for another thread.
  void interrupt();

 private:
  AvInput() = default;
  static int interrupt_callback(void* self);
  bool wait_until_due(const AVPacket* packet);

  AVFormatContext* context_ = nullptr;
  AVStream* stream_ = nullptr;
  bool paced_ = false;
  bool pace_started_ = false;
  int64_t first_pts_ = 0;
  int64_t start_us_ = 0;
  std::atomic<bool> interrupted_{false};
  std::mutex wait_lock_;
  std::condition_variable wait_wake_;
};

// While one lives, what FFmpeg logs on this thread is dropped: for probing
// devices that may well be missing, where the caller says so in one line.
class QuietAvLog {
 public:
  QuietAvLog();
  ~QuietAvLog();
  QuietAvLog(const QuietAvLog&) = delete;
  QuietAvLog& operator=(const QuietAvLog&) = delete;

 private:
  bool was_quiet_;
};

}  // namespace platform
