// Runs GStreamer's RTSP server (rtsp_server.py) as a child process on
// 127.0.0.1 for the puller's tests: a live H.264 test picture, optionally
// with A-law sound and a user name and password.
#pragma once
#include <sys/types.h>

#include <string>

namespace onvif_test {

struct RtspServerOptions {
  std::string address = "127.0.0.1";
  int port = 0;  // 0: a free one
  std::string mount = "/live/ch1/main/av_stream";
  std::string user;
  std::string password;
  bool audio = true;
  bool sdp_parameter_sets_only = false;  // none in the stream, as most cameras send it
};

class RtspTestServer {
 public:
  explicit RtspTestServer(RtspServerOptions options);
  ~RtspTestServer();
  RtspTestServer(const RtspTestServer&) = delete;
  RtspTestServer& operator=(const RtspTestServer&) = delete;

  // False when it did not come up; error() says why.
  bool ready() const { return port_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }

  void kill_now();   // the server drops at once, as a camera that loses power
  void freeze();     // stops answering without closing anything
  void thaw();

 private:
  void start(const RtspServerOptions& options);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;   // closing it ends the server too
  int stdout_fd_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace onvif_test
