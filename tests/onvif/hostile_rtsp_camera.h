// An RTSP camera on 127.0.0.1 that goes through the handshake (OPTIONS,
// DESCRIBE with an H.264 track, SETUP over TCP only, PLAY) and then
// misbehaves, for the puller's tests: FFmpeg cannot serve a stream, and
// GStreamer's server always sends good data.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace onvif_test {

enum class RtspAfterPlay {
  kSilence,  // keeps the connection open and sends nothing
  kGarbage,  // sends bytes that are neither RTSP nor interleaved RTP, without end
};

class HostileRtspCamera {
 public:
  explicit HostileRtspCamera(RtspAfterPlay behaviour);
  ~HostileRtspCamera();
  HostileRtspCamera(const HostileRtspCamera&) = delete;
  HostileRtspCamera& operator=(const HostileRtspCamera&) = delete;

  std::string url() const;
  // PLAY requests answered so far: one per (re)opening of the stream.
  int plays() const { return plays_.load(); }

 private:
  void serve();
  void handle(int fd);
  void after_play(int fd);

  RtspAfterPlay behaviour_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> plays_{0};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread thread_;
};

}  // namespace onvif_test
