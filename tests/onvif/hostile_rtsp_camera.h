// An RTSP camera on 127.0.0.1 that goes through the handshake (OPTIONS,
// DESCRIBE with an H.264 track, SETUP over TCP only, PLAY) and then
// misbehaves, for the puller's tests: FFmpeg cannot serve a stream, and
// GStreamer's server always sends good data with a steady clock.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace onvif_test {

enum class RtspAfterPlay {
  kSilence,  // keeps the connection open and sends nothing
  kGarbage,  // sends bytes that are neither RTSP nor interleaved RTP, without end
  // Sends the pictures given, over and over at 10 a second, as RTP on the
  // RTSP connection, with its own clock: the RTP time jumps an hour back
  // after 15 pictures and a day ahead after 30.
  kJumpingClock,
};

// One picture: its NAL units in Annex B form.
using AccessUnit = std::vector<uint8_t>;

class HostileRtspCamera {
 public:
  explicit HostileRtspCamera(RtspAfterPlay behaviour, std::vector<AccessUnit> pictures = {});
  ~HostileRtspCamera();
  HostileRtspCamera(const HostileRtspCamera&) = delete;
  HostileRtspCamera& operator=(const HostileRtspCamera&) = delete;

  std::string url() const;
  // PLAY requests answered so far: one per (re)opening of the stream.
  int plays() const { return plays_.load(); }
  int pictures_sent() const { return pictures_sent_.load(); }

 private:
  void serve();
  void handle(int fd);
  void after_play(int fd);
  bool send_picture(int fd, const AccessUnit& picture, uint32_t rtp_time);

  RtspAfterPlay behaviour_;
  std::vector<AccessUnit> pictures_;
  uint16_t sequence_ = 0;
  std::atomic<int> pictures_sent_{0};
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> plays_{0};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread thread_;
};

}  // namespace onvif_test
