#include "tests/onvif/hostile_rtsp_camera.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <sstream>

namespace onvif_test {
namespace {

// One 320x240 baseline H.264 track; the parameter sets are x264's.
constexpr const char* kSdp =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=hostile\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAHtkBQHsBEAAAAwAQAAADAyDxYuSA,aMuMsg==\r\n"
    "a=control:track1\r\n";

bool readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeout_ms) > 0;
}

bool send_text(int fd, const std::string& text) {
  return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

// The request line's method and the headers (names in lower case) of one
// request, or false when the client went away.
bool read_request(int fd, const std::atomic<bool>& stopping, std::string* pending,
                  std::string* method, std::map<std::string, std::string>* headers) {
  size_t end;
  while ((end = pending->find("\r\n\r\n")) == std::string::npos) {
    if (stopping) return false;
    if (!readable(fd, 50)) continue;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending->append(buffer, size_t(n));
  }
  std::istringstream lines(pending->substr(0, end));
  pending->erase(0, end + 4);
  std::string line;
  std::getline(lines, line);
  *method = line.substr(0, line.find(' '));
  headers->clear();
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    (*headers)[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return true;
}

}  // namespace

HostileRtspCamera::HostileRtspCamera(RtspAfterPlay behaviour) : behaviour_(behaviour) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listen_fd_, 8);
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HostileRtspCamera::~HostileRtspCamera() {
  stopping_ = true;
  thread_.join();
  for (std::thread& connection : connections_) connection.join();
  close(listen_fd_);
}

std::string HostileRtspCamera::url() const {
  return "rtsp://127.0.0.1:" + std::to_string(port_) + "/hostile";
}

void HostileRtspCamera::serve() {
  while (!stopping_) {
    if (!readable(listen_fd_, 50)) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace_back([this, fd] {
      handle(fd);
      close(fd);
    });
  }
}

void HostileRtspCamera::handle(int fd) {
  std::string pending, method;
  std::map<std::string, std::string> headers;
  while (read_request(fd, stopping_, &pending, &method, &headers)) {
    std::string reply = "RTSP/1.0 200 OK\r\nCSeq: " + headers["cseq"] + "\r\n";
    std::string body;
    if (method == "OPTIONS") {
      reply += "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n";
    } else if (method == "DESCRIBE") {
      body = kSdp;
      reply += "Content-Type: application/sdp\r\nContent-Base: " + url() + "/\r\n";
    } else if (method == "SETUP") {
      const std::string& transport = headers["transport"];
      if (transport.find("TCP") == std::string::npos) {
        // TCP only: the data comes on this connection, where we control it.
        send_text(fd, "RTSP/1.0 461 Unsupported Transport\r\nCSeq: " + headers["cseq"] + "\r\n\r\n");
        continue;
      }
      reply += "Transport: " + transport + "\r\nSession: 12345678;timeout=60\r\n";
    } else if (method == "PLAY") {
      reply += "Session: 12345678\r\nRange: npt=0.000-\r\n";
    } else {
      reply += "Session: 12345678\r\n";
    }
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!send_text(fd, reply)) return;
    if (method == "PLAY") {
      plays_++;
      after_play(fd);
      return;
    }
  }
}

void HostileRtspCamera::after_play(int fd) {
  // Garbage: no '$' (an interleaved packet) and no "RTSP/" (a reply).
  const std::string garbage(1024, 'x');
  while (!stopping_) {
    if (readable(fd, behaviour_ == RtspAfterPlay::kGarbage ? 0 : 50)) {
      char buffer[4096];
      if (recv(fd, buffer, sizeof buffer, 0) <= 0) return;  // the client went away
    }
    if (behaviour_ == RtspAfterPlay::kGarbage) {
      if (!send_text(fd, garbage)) return;
      usleep(2000);
    }
  }
}

}  // namespace onvif_test
