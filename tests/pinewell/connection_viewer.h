// A remote viewer on the local network, as a viewer application speaks the
// command protocol: it connects over TCP, logs in with the enciphered
// password block, answers the device's keep-alives, selects live streams,
// opens history playback and motion snapshots, and collects what the device
// pushes (MediaFrames) apart from the replies it waits for.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/pinewell/nv_peer.h"

namespace pinewell_test {

struct LoginReply {
  int result = -1;  // -1: no reply
  int device_type = 0;
  uint32_t upload_ip = 0;    // as it stands on the wire
  uint16_t upload_port = 0;  // as it stands on the wire
  Bytes token;               // 64 bytes
};

struct MediaFrameSeen {
  uint32_t timestamp = 0;
  int kind = 0;
  int frame_type = 0;
  Bytes data;
};

struct HistoryReply {
  uint32_t result = 0;
  uint32_t echo1 = 0;
  uint32_t echo2 = 0;
  std::vector<std::pair<uint32_t, uint32_t>> spans;
};

// Where a viewer connects from: its own address (empty: the system's
// choice), and what is to be done once its local port is bound, before it
// connects (for a bridge's record). `device_ip` is where the device is
// (empty: 127.0.0.1), for viewers on a network of their own.
struct ViewerSource {
  std::string ip;
  std::function<void(uint16_t local_port)> before_connect;
  std::string device_ip = {};
};

class NvViewer {
 public:
  // Connects to 127.0.0.1:port (or the source's device_ip); check connected().
  explicit NvViewer(int port, const ViewerSource& source = {});
  ~NvViewer();
  NvViewer(const NvViewer&) = delete;
  NvViewer& operator=(const NvViewer&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The bound local port (host order) when a source was given.
  uint16_t local_port() const { return local_port_; }
  // Goes away without a word, as a viewer whose application was killed.
  void vanish();

  // The login request's payload: channel, force, password block, identifier,
  // login type.
  static Bytes login_payload(int channel, const std::string& password, const std::string& uid,
                             uint32_t type, int force = 0);
  // Sends the login and waits for its reply.
  LoginReply login(int channel, const std::string& password, const std::string& uid,
                   uint32_t type = 0, int force = 0, int timeout_ms = 3000);

  void send(int code, const Bytes& payload);
  void send_raw(const Bytes& bytes);

  // Reads frames until one with `code` comes (or the time-out, or the close).
  // Keep-alive requests are answered on the way (unless switched off) and
  // MediaFrames are kept for media().
  std::optional<ReceivedFrame> wait_for(int code, int timeout_ms = 3000);
  // Reads until `count` MediaFrames are kept, or the time-out; true when they are.
  bool collect_media(size_t count, int timeout_ms);
  // Reads until a MediaFrame of `kind` arrives; true when it did.
  bool media_until_kind(int kind, int timeout_ms);
  // Sends a calendar request and waits for its reply: every request sent
  // before has then been handled by the device.
  bool sync(int timeout_ms = 3000);
  // True when the device closed the connection within the time-out.
  bool closed_within(int timeout_ms);

  std::deque<MediaFrameSeen>& media() { return media_; }
  int keepalive_requests_seen() const { return keepalive_requests_; }
  int keepalive_answers_seen() const { return keepalive_answers_; }
  void answer_keepalives(bool on) { answer_keepalives_ = on; }

  // Requests.
  void play(int video, int audio);
  HistoryReply open_history(const int32_t window[5], int stream = 0, int audio = 1, int force = 0,
                            uint32_t echo1 = 7, uint32_t echo2 = 9);
  void control(int sub, int value = 0, uint32_t argument = 0);
  std::optional<uint32_t> open_snapshots(uint32_t start, uint32_t end);
  std::optional<std::vector<uint32_t>> snapshot_times(uint32_t first, uint32_t count);
  // The picture reassembled from its chunks; nothing when it does not come
  // whole.
  std::optional<Bytes> read_snapshot(uint32_t index, bool thumbnail);

 private:
  // One frame, with keep-alives and media handled; nothing on time-out/close.
  std::optional<ReceivedFrame> next(int timeout_ms);

  int fd_ = -1;
  uint16_t local_port_ = 0;
  bool closed_ = false;
  bool answer_keepalives_ = true;
  int keepalive_requests_ = 0;
  int keepalive_answers_ = 0;
  std::deque<MediaFrameSeen> media_;
};

}  // namespace pinewell_test
