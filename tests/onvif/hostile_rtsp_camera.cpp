#include "tests/onvif/hostile_rtsp_camera.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

// The NAL units of an Annex B picture, without their start codes.
std::vector<std::pair<const uint8_t*, size_t>> nal_units(const AccessUnit& picture) {
  std::vector<size_t> starts;  // first byte after each start code
  for (size_t i = 0; i + 3 <= picture.size(); ++i) {
    if (picture[i] == 0 && picture[i + 1] == 0 && picture[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  }
  std::vector<std::pair<const uint8_t*, size_t>> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : picture.size();
    while (end > starts[k] && picture[end - 1] == 0) end--;  // a 4-byte code's leading zero
    units.emplace_back(picture.data() + starts[k], end - starts[k]);
  }
  return units;
}

}  // namespace

HostileRtspCamera::HostileRtspCamera(RtspAfterPlay behaviour, std::vector<AccessUnit> pictures)
    : behaviour_(behaviour), pictures_(std::move(pictures)) {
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

bool HostileRtspCamera::send_picture(int fd, const AccessUnit& picture, uint32_t rtp_time) {
  constexpr size_t kMaxPayload = 1200;
  const auto units = nal_units(picture);
  for (size_t k = 0; k < units.size(); ++k) {
    const uint8_t* nal = units[k].first;
    const size_t size = units[k].second;
    // One packet for a small NAL unit, else fragmentation units (FU-A).
    std::vector<std::vector<uint8_t>> payloads;
    if (size <= kMaxPayload) {
      payloads.emplace_back(nal, nal + size);
    } else {
      for (size_t offset = 1; offset < size; offset += kMaxPayload) {
        const size_t piece = std::min(kMaxPayload, size - offset);
        std::vector<uint8_t> payload = {uint8_t((nal[0] & 0xE0) | 28), uint8_t(nal[0] & 0x1F)};
        if (offset == 1) payload[1] |= 0x80;
        if (offset + piece == size) payload[1] |= 0x40;
        payload.insert(payload.end(), nal + offset, nal + offset + piece);
        payloads.push_back(std::move(payload));
      }
    }
    for (size_t p = 0; p < payloads.size(); ++p) {
      const bool last = k + 1 == units.size() && p + 1 == payloads.size();
      const size_t length = 12 + payloads[p].size();
      std::string frame = {'$', 0, char(length >> 8), char(length & 0xFF)};
      const uint16_t sequence = sequence_++;
      const uint8_t header[12] = {0x80, uint8_t((last ? 0x80 : 0) | 96), uint8_t(sequence >> 8),
                                  uint8_t(sequence), uint8_t(rtp_time >> 24), uint8_t(rtp_time >> 16),
                                  uint8_t(rtp_time >> 8), uint8_t(rtp_time), 0x12, 0x34, 0x56, 0x78};
      frame.append(reinterpret_cast<const char*>(header), sizeof header);
      frame.append(payloads[p].begin(), payloads[p].end());
      if (!send_text(fd, frame)) return false;
    }
  }
  return true;
}

void HostileRtspCamera::after_play(int fd) {
  // Garbage: no '$' (an interleaved packet) and no "RTSP/" (a reply).
  const std::string garbage(1024, 'x');
  constexpr uint32_t kTicksPerPicture = 9000;  // 90 kHz, 10 pictures a second
  uint32_t clock_jump = 0;
  while (!stopping_) {
    if (behaviour_ == RtspAfterPlay::kJumpingClock && !pictures_.empty()) {
      const int sent = pictures_sent_.load();
      if (sent == 15) clock_jump -= 3600u * 90000u;   // an hour back
      if (sent == 30) clock_jump += uint32_t(86400ull * 90000ull);  // a day ahead (the 32 bits wrap)
      const uint32_t rtp_time = uint32_t(sent) * kTicksPerPicture + clock_jump;
      if (!send_picture(fd, pictures_[size_t(sent) % pictures_.size()], rtp_time)) return;
      pictures_sent_++;
    }
    const int wait_ms = behaviour_ == RtspAfterPlay::kGarbage        ? 0
                        : behaviour_ == RtspAfterPlay::kJumpingClock ? 100
                                                                     : 50;
    if (readable(fd, wait_ms)) {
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
