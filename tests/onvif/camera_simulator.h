// An ONVIF camera on the loopback interface, written from the protocol and
// not from our client: a WS-Discovery responder (UDP) and the device, media
// and PTZ services over HTTP SOAP 1.2. It checks the WS-Security password
// digest itself, with OpenSSL, and records every request it got.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace onvif_test {

struct SimProfile {
  std::string token;
  std::string name;
  std::string encoding = "H264";  // "" leaves the encoder configuration out
  int width = 0;
  int height = 0;
};

// How the camera sends its HTTP answer to the operation it misbehaves on.
enum class SimAnswerStyle {
  kNormal,
  kSilent,   // reads the request and never answers (nor closes)
  kTrickle,  // one byte at a time, each soon after the last
};

struct SimCameraConfig {
  std::string ip = "127.0.0.1";   // every socket of the camera is bound to it (IPv4 or IPv6)
  std::string user;               // non-empty: media and PTZ calls need a valid token
  std::string password;
  // The camera's clock runs this far from ours; with a window, a token
  // whose Created is further than that from the camera's clock is refused.
  int clock_offset_s = 0;
  int token_window_s = 0;         // 0: Created is not checked
  bool utc_in_clock_answer = true;  // false: GetSystemDateAndTime gives local time only
  int clock_year = 0;             // non-zero: the year that answer gives (a broken clock)
  // Every call but GetSystemDateAndTime wants HTTP Digest (MD5, qop auth),
  // answering 401 with a challenge until it gets a valid one.
  bool http_digest = false;
  int digest_nonce_uses = 0;      // >0: a new nonce after this many accepted requests
  bool capabilities_need_token = false;  // GetCapabilities refused without a valid token
  // Each service answers only at its own path (/onvif/device_service,
  // /onvif/media, /onvif/ptz), as many cameras do.
  bool services_at_own_paths = false;
  std::vector<SimProfile> profiles;
  std::string stream_uri;         // answered to GetStreamUri
  std::map<std::string, std::string> profile_stream_uris;  // by profile token, where they differ
  bool media_service = true;
  bool ptz_service = false;
  bool capabilities_fault = false;  // GetCapabilities answers with a fault
  // The XAddrs text of the probe answer, where "{self}" stands for the
  // camera's own device service address; "" gives just that.
  std::string xaddrs;
  // Also answer each probe from this other address first, naming a device
  // service there that does not exist (a spoofed answer).
  std::string spoof_from;
  bool garbage_first = false;     // send a datagram that is no SOAP first
  int answers_per_probe = 1;      // >1: the same answer repeated
  SimAnswerStyle answer_style = SimAnswerStyle::kNormal;
  std::string misbehave_on;       // the operation answered in that style; "" every one
  size_t stream_uri_padding = 0;  // GetStreamUri's Uri stretched by this many bytes
};

struct SimRequest {
  std::string path;
  std::string operation;  // the local name of the body's first element
  std::string body;       // the whole request envelope
  bool has_security = false;
  bool has_addressing = false;  // a wsa:MessageID in the header
  std::string username;
  std::string password_type;
  std::string nonce;
  std::string created;
  std::string digest;
  bool digest_ok = false;
  bool created_in_window = true;  // Created within the camera's token window
  bool http_digest_ok = false;     // a valid HTTP Digest Authorization came with it
  int status = 200;                // what the camera answered
};

inline constexpr const char* kSimDigestRealm = "Sim Camera";

// Texts of the first element with this local name (any prefix) in `xml`,
// and of an attribute of it; "" when absent.
std::string element_text(const std::string& xml, const std::string& local_name);
std::string element_attribute(const std::string& xml, const std::string& local_name,
                              const std::string& attribute);

class CameraSimulator {
 public:
  explicit CameraSimulator(SimCameraConfig config);
  ~CameraSimulator();
  CameraSimulator(const CameraSimulator&) = delete;
  CameraSimulator& operator=(const CameraSimulator&) = delete;

  const std::string& ip() const { return config_.ip; }
  int http_port() const { return http_port_; }
  // The port its unicast discovery socket listens on.
  int discovery_port() const { return discovery_port_; }
  std::string device_xaddr() const;

  // Answers a probe that reached us some other way (the multicast group).
  void answer_probe(const std::string& probe, const sockaddr* from, socklen_t from_length);

  std::vector<SimRequest> requests() const;
  std::vector<std::string> probes() const;
  // Operations in the order they arrived.
  std::vector<std::string> operations() const;

 private:
  void serve_http();
  void serve_discovery();
  void handle_connection(int fd);
  void send_answer(int fd, const std::string& operation, const std::string& response);
  std::string handle_request(const std::string& path, const std::string& headers,
                             const std::string& body, int* status);
  std::string answer_for(const SimRequest& request, int* status);
  bool digest_valid(const SimRequest& request) const;
  bool created_in_window(const std::string& created) const;
  bool http_digest_valid(const std::string& headers, const std::string& path) const;
  std::string clock_answer() const;
  void new_digest_nonce();
  std::string probe_matches(const std::string& relates_to, const std::string& xaddrs) const;

  SimCameraConfig config_;
  std::string digest_nonce_;      // the HTTP thread's alone
  int digest_nonce_used_ = 0;
  int http_fd_ = -1;
  int udp_fd_ = -1;
  int http_port_ = 0;
  int discovery_port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread http_thread_;
  std::thread udp_thread_;
  mutable std::mutex mutex_;
  std::vector<SimRequest> requests_;
  std::vector<std::string> probes_;
};

// One UDP socket on the WS-Discovery multicast group, joined on the loopback
// interface and bound to a port of its own, that hands each probe to every
// camera given.
class MulticastResponder {
 public:
  explicit MulticastResponder(std::vector<CameraSimulator*> cameras);
  ~MulticastResponder();
  // False when multicast cannot be used here; reason() says why.
  bool ok() const { return fd_ >= 0; }
  const std::string& reason() const { return reason_; }
  int port() const { return port_; }
  int probes_received() const { return probes_.load(); }
  // The source port of each probe, in order.
  std::vector<int> probe_source_ports() const;

 private:
  void serve();

  std::vector<CameraSimulator*> cameras_;
  int fd_ = -1;
  int port_ = 0;
  std::string reason_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> probes_{0};
  mutable std::mutex mutex_;
  std::vector<int> source_ports_;
  std::thread thread_;
};

}  // namespace onvif_test
