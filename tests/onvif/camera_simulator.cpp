/*
 * Simulates an ONVIF camera on loopback for tests. The constructor binds an HTTP listener and a
 * UDP discovery socket to ports the kernel picks, and starts one thread for each. The HTTP thread
 * serves one connection at a time: handle_connection reads headers and body, handle_request parses
 * the WS-Security and HTTP Digest fields into a SimRequest, answer_for picks the SOAP answer or
 * fault and its status, and send_answer writes it normally, trickled, or not at all. The discovery
 * thread and MulticastResponder both pass datagrams to answer_probe, which records each one and
 * replies with ProbeMatches. Recorded requests and probes are guarded by mutex_, and the
 * destructor sets stopping_ so both 50 ms polling loops exit before the sockets close.
 */
#include "tests/onvif/camera_simulator.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace onvif_test {
namespace {

// The Type attribute a WS-Security Password must carry for digest_valid to accept it; any other
// type fails the check.
constexpr const char* kDigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
    "#PasswordDigest";

// Declares every prefix the answers use (tt, tds, trt, tptz, ter), so envelope and fault can wrap
// any body without adding declarations.
constexpr const char* kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
    "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
    "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
    "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
    "xmlns:ter=\"http://www.onvif.org/ver10/error\">";

// The socket address of an IPv4 or IPv6 literal.
sockaddr_storage socket_address(const std::string& ip, int port, socklen_t* length) {
  // Zero-initialised so that fields never set here, such as sin6_flowinfo and sin6_scope_id, stay
  // zero; v4 and v6 alias this one storage, and only the family that parses gets filled in.
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  // IPv4 is tried first and "::1" fails it, falling to IPv6; a host name fails both and throws, so
  // only literals are accepted.
  if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(uint16_t(port));
    *length = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(uint16_t(port));
    *length = sizeof(sockaddr_in6);
  } else {
    throw std::runtime_error("bad address " + ip);
  }
  return storage;
}

// Binds a socket of the given type to ip:port and reports the port actually bound, which matters
// when port is 0. On a bind failure the descriptor is closed before throwing. bound_port may be
// null when the port is not wanted, as for the spoof socket.
int bound_socket(int type, const std::string& ip, int port, int* bound_port) {
  socklen_t length = 0;
  const sockaddr_storage address = socket_address(ip, port, &length);
  const int fd = socket(address.ss_family, type | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    throw std::runtime_error("cannot bind " + ip + ": " + std::strerror(errno));
  }
  sockaddr_storage actual{};
  length = sizeof actual;
  // Needed because binding to port 0 leaves the chosen port unknown; the returned family decides
  // which struct the port is read from.
  getsockname(fd, reinterpret_cast<sockaddr*>(&actual), &length);
  const uint16_t network_port = actual.ss_family == AF_INET6
                                    ? reinterpret_cast<sockaddr_in6*>(&actual)->sin6_port
                                    : reinterpret_cast<sockaddr_in*>(&actual)->sin_port;
  if (bound_port) *bound_port = ntohs(network_port);
  return fd;
}

// "host:port" for a URL: an IPv6 literal in brackets.
std::string authority(const std::string& ip, int port) {
  const std::string host = ip.find(':') != std::string::npos ? "[" + ip + "]" : ip;
  return host + ":" + std::to_string(port);
}

// A timeout and a poll error both give false, which the serving loops use to recheck stopping_
// without blocking.
bool readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeout_ms) > 0;
}

std::string base64(const unsigned char* bytes, size_t length) {
  // Four characters per started 3-byte group, plus one for the NUL EVP_EncodeBlock writes; a
  // 20-byte SHA-1 digest gives a 29-byte buffer, resized to 28.
  std::string text(4 * ((length + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, int(length));
  text.resize(size_t(written));
  return text;
}

std::string unbase64(const std::string& text) {
  // EVP_DecodeBlock takes whole 4-character groups only; empty or misaligned input gives "", which
  // digest_valid treats as a failed check.
  if (text.empty() || text.size() % 4 != 0) return "";
  std::string bytes(text.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      int(text.size()));
  if (written < 0) return "";
  // EVP_DecodeBlock counts padding as zero bytes, so one byte is cut per trailing '='. A 16-byte
  // nonce encodes to 24 characters ending "==", decodes to 18 and is trimmed to 16.
  size_t padding = 0;
  if (text.back() == '=') padding++;
  if (text.size() > 1 && text[text.size() - 2] == '=') padding++;
  bytes.resize(size_t(written) - padding);
  return bytes;
}

// Lowercase hex, the form the HTTP Digest hashes are compared in; 16 MD5 bytes give 32 characters,
// high nibble first.
std::string md5_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

// Escapes only '&' and '<', which is enough for text between tags such as the stream URI; "a&b"
// becomes "a&amp;b".
std::string xml_escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The value of one parameter of an HTTP Digest header ("name=value" or
// name="value").
std::string digest_parameter(const std::string& header, const std::string& name) {
  // The name must follow the start, whitespace or a comma, so "nonce" never matches inside
  // "cnonce". Group 1 holds a quoted value and group 2 a bare one: in `qop="auth", nc=00000001`,
  // "nc" gives "00000001". An absent parameter gives "".
  const std::regex pattern("(?:^|[\\s,])" + name + R"re(=(?:"([^"]*)"|([^,\s]*)))re", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(header, match, pattern)) return "";
  return match[1].matched ? match[1].str() : match[2].str();
}

// Status codes not listed here are sent with "Bad Request".
const char* status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Bad Request";
  }
}

// The service an operation belongs to, by the path it is served at.
std::string service_path(const std::string& operation) {
  // Consulted only under services_at_own_paths; every other name, unknown ones included, falls
  // back to the device path.
  if (operation == "GetProfiles" || operation == "GetStreamUri") return "/onvif/media";
  if (operation == "GetPresets" || operation == "ContinuousMove" || operation == "Stop") {
    return "/onvif/ptz";
  }
  return "/onvif/device_service";
}

std::string envelope(const std::string& body) {
  return std::string(kEnvelopeStart) + "<env:Body>" + body + "</env:Body></env:Envelope>";
}

// A SOAP 1.2 fault with env:Sender as the code and the given subcode; answer_for always pairs it
// with status 400.
std::string fault(const std::string& subcode, const std::string& reason) {
  return envelope(
      "<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>" + subcode +
      "</env:Value></env:Subcode></env:Code><env:Reason><env:Text xml:lang=\"en\">" + reason +
      "</env:Text></env:Reason></env:Fault>");
}

std::string first_body_element(const std::string& xml) {
  // Captures the local name of the first element after the Body start tag, prefix dropped:
  // "<s:Body><tds:GetCapabilities>" gives "GetCapabilities". With no Body it gives "", which
  // answer_for ends up reporting as an unknown operation unless an earlier check refuses it.
  static const std::regex pattern(R"(<(?:[\w.-]+:)?Body[^>]*>\s*<(?:[\w.-]+:)?([\w.-]+))");
  std::smatch match;
  return std::regex_search(xml, match, pattern) ? match[1].str() : "";
}

// Loops because send may take only part of the buffer, and stops quietly on an error or a closed
// peer. MSG_NOSIGNAL keeps a client that closed early from raising SIGPIPE in the test process.
void send_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

}  // namespace

std::string element_text(const std::string& xml, const std::string& local_name) {
  // The name must be followed by whitespace or '>', so "Nonce" never matches "NonceX", and a
  // self-closing element is skipped. The capture stops at the next '<', so for an element with
  // children it yields only what precedes the first child.
  const std::regex pattern("<(?:[\\w.-]+:)?" + local_name + R"((?:\s[^>]*)?>([^<]*)<)");
  std::smatch match;
  return std::regex_search(xml, match, pattern) ? match[1].str() : "";
}

std::string element_attribute(const std::string& xml, const std::string& local_name,
                              const std::string& attribute) {
  // Finds the start tag first (self-closing allowed) and keeps its attribute text, then looks for
  // the attribute, prefixed or not, in single or double quotes. For `<wsse:Password Type="...">`,
  // ("Password", "Type") gives the Type value.
  const std::regex tag("<(?:[\\w.-]+:)?" + local_name + R"((\s[^>]*)?/?>)");
  std::smatch match;
  if (!std::regex_search(xml, match, tag)) return "";
  const std::string attributes = match[1].str();
  const std::regex value(R"((?:^|\s)(?:[\w.-]+:)?)" + attribute + R"(=["']([^"']*)["'])");
  std::smatch found;
  return std::regex_search(attributes, found, value) ? found[1].str() : "";
}

// The nonce exists before the threads start, because the HTTP thread reads digest_nonce_. Both
// ports are known before the threads run, and the threads capture this, which is why copying is
// deleted.
CameraSimulator::CameraSimulator(SimCameraConfig config) : config_(std::move(config)) {
  new_digest_nonce();
  http_fd_ = bound_socket(SOCK_STREAM, config_.ip, 0, &http_port_);
  listen(http_fd_, 16);
  udp_fd_ = bound_socket(SOCK_DGRAM, config_.ip, 0, &discovery_port_);
  http_thread_ = std::thread([this] { serve_http(); });
  udp_thread_ = std::thread([this] { serve_discovery(); });
}

// stopping_ is set first so each loop sees it within its 50 ms poll; the sockets close only after
// both joins. A connection in progress can delay the join by up to 5 s per pending read.
CameraSimulator::~CameraSimulator() {
  stopping_ = true;
  http_thread_.join();
  udp_thread_.join();
  close(http_fd_);
  close(udp_fd_);
}

// Two random_device draws joined as decimal text. Resetting the counter makes digest_nonce_uses
// count from the new nonce. Only the constructor and the HTTP thread call this.
void CameraSimulator::new_digest_nonce() {
  std::random_device random;
  digest_nonce_ = std::to_string(random()) + std::to_string(random());
  digest_nonce_used_ = 0;
}

std::string CameraSimulator::device_xaddr() const {
  return "http://" + authority(config_.ip, http_port_) + "/onvif/device_service";
}

// Returns a copy taken under the lock, so a test can read while the HTTP thread keeps appending.
std::vector<SimRequest> CameraSimulator::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> CameraSimulator::probes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return probes_;
}

std::vector<std::string> CameraSimulator::operations() const {
  std::vector<std::string> names;
  // Goes through requests(), so the names come from one consistent snapshot.
  for (const SimRequest& request : requests()) names.push_back(request.operation);
  return names;
}

void CameraSimulator::serve_discovery() {
  while (!stopping_) {
    // The 50 ms wait bounds how long the destructor waits; the 64 KiB buffer holds any UDP
    // payload.
    if (!readable(udp_fd_, 50)) continue;
    char buffer[65536];
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(udp_fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n > 0) answer_probe(std::string(buffer, size_t(n)), reinterpret_cast<sockaddr*>(&from), length);
  }
}

std::string CameraSimulator::probe_matches(const std::string& relates_to,
                                           const std::string& xaddrs) const {
  // The MessageID ends in the HTTP port, so cameras in one test give distinct IDs. RelatesTo
  // echoes the probe's MessageID, which lets a client match the answer to its probe.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
         "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
         "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
         "<SOAP-ENV:Header>"
         "<wsa:MessageID>uuid:5a1c0d2e-0000-4000-8000-" + std::to_string(http_port_) + "</wsa:MessageID>"
         "<wsa:RelatesTo>" + relates_to + "</wsa:RelatesTo>"
         "<wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
         "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
         "<d:AppSequence InstanceId=\"1\" MessageNumber=\"3\"/>"
         "</SOAP-ENV:Header><SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch>"
         "<wsa:EndpointReference><wsa:Address>urn:uuid:5a1c0d2e-camera</wsa:Address></wsa:EndpointReference>"
         "<d:Types>dn:NetworkVideoTransmitter</d:Types>"
         "<d:Scopes>onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/Sim</d:Scopes>"
         "<d:XAddrs>" + xaddrs + "</d:XAddrs>"
         "<d:MetadataVersion>1</d:MetadataVersion>"
         "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Runs on the camera's discovery thread and also on a MulticastResponder's thread. Every datagram
// is recorded before filtering, including ones that get no answer.
void CameraSimulator::answer_probe(const std::string& probe, const sockaddr* from,
                                   socklen_t from_length) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    probes_.push_back(probe);
  }
  // A datagram whose first body element is not Probe, such as garbage or a Hello, is recorded but
  // not answered.
  if (first_body_element(probe) != "Probe") return;
  const std::string relates_to = element_text(probe, "MessageID");
  auto reply = [&](int fd, const std::string& datagram) {
    sendto(fd, datagram.data(), datagram.size(), 0, from, from_length);
  };
  // The spoofed answer goes first, from a socket bound to spoof_from, so it arrives from another
  // source address. Its XAddrs name port 1 there; the socket is closed after that single datagram.
  if (!config_.spoof_from.empty()) {
    const int spoof_fd = bound_socket(SOCK_DGRAM, config_.spoof_from, 0, nullptr);
    reply(spoof_fd, probe_matches(relates_to, "http://" + authority(config_.spoof_from, 1) +
                                                  "/onvif/device_service"));
    close(spoof_fd);
  }
  if (config_.garbage_first) reply(udp_fd_, "this is not a SOAP message <<<");
  std::string xaddrs = config_.xaddrs.empty() ? "{self}" : config_.xaddrs;
  const size_t self = xaddrs.find("{self}");
  if (self != std::string::npos) xaddrs.replace(self, 6, device_xaddr());
  // With answers_per_probe at 0 or below, no real answer is sent.
  for (int i = 0; i < config_.answers_per_probe; ++i) reply(udp_fd_, probe_matches(relates_to, xaddrs));
}

void CameraSimulator::serve_http() {
  // Connections are served one after another and each is closed after its answer. A stalled
  // request or a kSilent answer therefore holds off every later connection until it ends.
  while (!stopping_) {
    if (!readable(http_fd_, 50)) continue;
    const int fd = accept4(http_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle_connection(fd);
    close(fd);
  }
}

// Reads until the blank line that ends the headers, waiting up to 5 s per read. A timeout or a
// closed peer drops the connection with no answer and no record.
void CameraSimulator::handle_connection(int fd) {
  std::string data;
  size_t header_end = std::string::npos;
  while (header_end == std::string::npos) {
    if (!readable(fd, 5000)) return;
    char buffer[8192];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, size_t(n));
    header_end = data.find("\r\n\r\n");
  }
  const std::string headers = data.substr(0, header_end);
  std::smatch match;
  // Header names match case-insensitively, and the leading \r\n keeps the request line from being
  // taken for a header. Without Content-Length the expected body length is 0, but bytes already
  // read after the headers are still kept as the body.
  static const std::regex length_pattern(R"(\r\ncontent-length:\s*(\d+))", std::regex::icase);
  // Only POST gets a path; any other method gives "", which fails the path check under
  // services_at_own_paths.
  static const std::regex request_line(R"(^POST (\S+) HTTP/1\.[01])");
  const size_t body_length =
      std::regex_search(headers, match, length_pattern) ? std::stoul(match[1].str()) : 0;
  const std::string path = std::regex_search(headers, match, request_line) ? match[1].str() : "";
  // Bytes that arrived with the headers belong to the body, and reading continues until
  // Content-Length bytes are in hand.
  std::string body = data.substr(header_end + 4);
  while (body.size() < body_length) {
    if (!readable(fd, 5000)) return;
    char buffer[8192];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    body.append(buffer, size_t(n));
  }
  int status = 200;
  const std::string answer = handle_request(path, headers, body, &status);
  std::ostringstream response;
  response << "HTTP/1.1 " << status << " " << status_text(status) << "\r\n";
  // The challenge carries the current nonce, the same value http_digest_valid compares the
  // client's nonce with.
  if (status == 401) {
    response << "WWW-Authenticate: Digest realm=\"" << kSimDigestRealm << "\", qop=\"auth\", nonce=\""
             << digest_nonce_ << "\", opaque=\"5ccc069c403ebaf9\", algorithm=MD5\r\n";
  }
  response << "Content-Type: application/soap+xml; charset=utf-8\r\n"
           << "Content-Length: " << answer.size() << "\r\nConnection: close\r\n\r\n"
           << answer;
  // The operation is taken again from the body so that send_answer can tell whether this is the
  // reply to misbehave on.
  send_answer(fd, first_body_element(body), response.str());
}

void CameraSimulator::send_answer(int fd, const std::string& operation,
                                  const std::string& response) {
  // Misbehaves when a style other than normal is set and misbehave_on is empty or names this
  // operation. With kTrickle and a quiet client, each loop waits about 20 ms and then sends one
  // byte, so a 600-byte response takes about 12 s.
  const bool misbehave = config_.answer_style != SimAnswerStyle::kNormal &&
                         (config_.misbehave_on.empty() || config_.misbehave_on == operation);
  if (!misbehave) {
    send_all(fd, response);
    return;
  }
  // Until the client gives up (closes) or the camera is stopped.
  for (size_t sent = 0; !stopping_;) {
    if (readable(fd, 20)) {
      char byte;
      // Reading the client's bytes one at a time is how a close is noticed, as recv returning 0.
      if (recv(fd, &byte, 1, 0) <= 0) return;
    }
    // kSilent never gets past this point, so it sends nothing.
    if (config_.answer_style != SimAnswerStyle::kTrickle) continue;
    if (sent == response.size()) return;
    if (send(fd, response.data() + sent, 1, MSG_NOSIGNAL) != 1) return;
    sent++;
  }
}

// Checks Base64(SHA1(decoded nonce + Created + password)) against the Password text, and the user
// name as well. The nonce is Base64-decoded first, Created enters as the literal text sent, and an
// undecodable nonce or a Type other than kDigestType fails.
bool CameraSimulator::digest_valid(const SimRequest& request) const {
  const std::string nonce = unbase64(request.nonce);
  if (nonce.empty() || request.password_type != kDigestType) return false;
  const std::string input = nonce + request.created + config_.password;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  return request.username == config_.user && base64(digest, sizeof digest) == request.digest;
}

bool CameraSimulator::created_in_window(const std::string& created) const {
  // With no window, any Created passes, including an empty or unparsable one.
  if (config_.token_window_s <= 0) return true;
  std::tm stamp{};
  if (!strptime(created.c_str(), "%Y-%m-%dT%H:%M:%SZ", &stamp)) return false;
  // Compared against the camera's clock, not ours. With a window of 300 and an offset of -600, a
  // Created taken from our clock is 600 s ahead and refused, while one shifted by the offset
  // differs by 0 and passes.
  const long long camera_now = (long long)time(nullptr) + config_.clock_offset_s;
  const long long difference = (long long)timegm(&stamp) - camera_now;
  return difference >= -config_.token_window_s && difference <= config_.token_window_s;
}

// The hash is computed only when username, realm, nonce and uri all match; uri must equal the
// request-line path exactly. The expected response is MD5(HA1:nonce:nc:cnonce:qop:HA2), with HA1
// over user:realm:password and HA2 over "POST:" and the uri, since only POST requests get a path.
bool CameraSimulator::http_digest_valid(const std::string& headers, const std::string& path) const {
  static const std::regex authorization(R"(\r\nauthorization:\s*Digest\s+([^\r\n]*))",
                                        std::regex::icase);
  std::smatch match;
  if (!std::regex_search(headers, match, authorization)) return false;
  const std::string fields = match[1].str();
  const std::string uri = digest_parameter(fields, "uri");
  if (digest_parameter(fields, "username") != config_.user ||
      digest_parameter(fields, "realm") != kSimDigestRealm ||
      digest_parameter(fields, "nonce") != digest_nonce_ || uri != path) {
    return false;
  }
  const std::string ha1 = md5_hex(config_.user + ":" + kSimDigestRealm + ":" + config_.password);
  const std::string ha2 = md5_hex("POST:" + uri);
  const std::string expected =
      md5_hex(ha1 + ":" + digest_nonce_ + ":" + digest_parameter(fields, "nc") + ":" +
              digest_parameter(fields, "cnonce") + ":" + digest_parameter(fields, "qop") + ":" + ha2);
  return digest_parameter(fields, "qop") == "auth" && digest_parameter(fields, "response") == expected;
}

std::string CameraSimulator::clock_answer() const {
  // The camera's clock is ours shifted by clock_offset_s, and clock_year replaces only the year,
  // in both the UTC and the local block.
  const time_t now = time(nullptr) + config_.clock_offset_s;
  std::tm utc{};
  gmtime_r(&now, &utc);
  const int year_shown = config_.clock_year;
  auto date_time = [year_shown](const std::tm& t) {
    return "<tt:Time><tt:Hour>" + std::to_string(t.tm_hour) + "</tt:Hour><tt:Minute>" +
           std::to_string(t.tm_min) + "</tt:Minute><tt:Second>" + std::to_string(t.tm_sec) +
           "</tt:Second></tt:Time><tt:Date><tt:Year>" +
           std::to_string(year_shown ? year_shown : t.tm_year + 1900) +
           "</tt:Year><tt:Month>" + std::to_string(t.tm_mon + 1) + "</tt:Month><tt:Day>" +
           std::to_string(t.tm_mday) + "</tt:Day></tt:Date>";
  };
  // The local time is eight hours ahead: a client that took it for UTC
  // would be refused.
  const time_t later = now + 8 * 3600;
  // gmtime_r on the shifted time, not localtime_r, keeps the answer independent of the test
  // machine's zone.
  std::tm local{};
  gmtime_r(&later, &local);
  std::string answer =
      "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
      "<tt:DateTimeType>NTP</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings>"
      "<tt:TimeZone><tt:TZ>CST-8</tt:TZ></tt:TimeZone>";
  if (config_.utc_in_clock_answer) answer += "<tt:UTCDateTime>" + date_time(utc) + "</tt:UTCDateTime>";
  answer += "<tt:LocalDateTime>" + date_time(local) + "</tt:LocalDateTime>"
            "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>";
  return envelope(answer);
}

std::string CameraSimulator::handle_request(const std::string& path, const std::string& headers,
                                            const std::string& body, int* status) {
  // Parses everything once into the record, answers it, and appends it with its final status, so
  // tests see exactly what each request got.
  SimRequest request;
  request.path = path;
  request.body = body;
  request.operation = first_body_element(body);
  // Plain substring tests: the word anywhere in the body, even inside text, sets the flag.
  request.has_security = body.find("Security") != std::string::npos;
  request.has_addressing = body.find("MessageID") != std::string::npos;
  request.username = element_text(body, "Username");
  request.password_type = element_attribute(body, "Password", "Type");
  request.digest = element_text(body, "Password");
  request.nonce = element_text(body, "Nonce");
  request.created = element_text(body, "Created");
  // The WS-Security check runs only when a Security header is present, so digest_ok stays false
  // without one.
  request.digest_ok = request.has_security && digest_valid(request);
  request.created_in_window = created_in_window(request.created);
  request.http_digest_ok = http_digest_valid(headers, path);
  // With digest_nonce_uses 2, the second accepted request renews the nonce. A third request that
  // still uses the old nonce fails and gets a 401 carrying the new one.
  if (request.http_digest_ok && config_.digest_nonce_uses > 0 &&
      ++digest_nonce_used_ >= config_.digest_nonce_uses) {
    new_digest_nonce();  // this answer still counts; the next request meets a stale nonce
  }
  std::string answer = answer_for(request, status);
  request.status = *status;
  // The lock covers only the append; parsing and answering run unlocked on the HTTP thread.
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(request));
  return answer;
}

// The checks run in a fixed order: clock, path, HTTP Digest (401 with an empty body), token, then
// the operation. Status stays at its 200 unless a branch sets it.
std::string CameraSimulator::answer_for(const SimRequest& request, int* status) {
  const std::string& operation = request.operation;
  const std::string base = "http://" + authority(config_.ip, http_port_);
  if (operation == "GetSystemDateAndTime") return clock_answer();  // asked before any login
  if (config_.services_at_own_paths && request.path != service_path(operation)) {
    *status = 400;
    return fault("ter:ActionNotSupported", "No such operation at " + request.path);
  }
  if (config_.http_digest && !request.http_digest_ok) {
    *status = 401;
    return "";
  }
  // Every operation but GetCapabilities needs a valid, timely token when a user is configured; an
  // empty user turns the token check off.
  const bool needs_token = operation != "GetCapabilities" || config_.capabilities_need_token;
  if (needs_token && !config_.user.empty() &&
      !(request.digest_ok && request.created_in_window)) {
    *status = 400;
    return fault("ter:NotAuthorized", "Sender not Authorized");
  }

  if (operation == "GetCapabilities") {
    const std::string category = element_text(request.body, "Category");
    // One category the camera lacks is a fault; "All" names what it has.
    const bool all = category == "All";
    if (config_.capabilities_fault || (category == "Media" && !config_.media_service) ||
        (category == "PTZ" && !config_.ptz_service) ||
        (!all && category != "Media" && category != "PTZ")) {
      *status = 400;
      return fault("ter:NoSuchService", "No such service");
    }
    const bool want_media = config_.media_service && (all || category == "Media");
    const bool want_ptz = config_.ptz_service && (all || category == "PTZ");
    // The Device section is always present, with addresses built from the camera's own ip and
    // port.
    std::string capabilities =
        "<tt:Device><tt:XAddr>" + base + "/onvif/device_service</tt:XAddr>"
        "<tt:Network><tt:IPFilter>false</tt:IPFilter></tt:Network></tt:Device>";
    if (want_media) {
      capabilities += "<tt:Media><tt:XAddr>" + base + "/onvif/media</tt:XAddr>"
                      "<tt:StreamingCapabilities><tt:RTPMulticast>false</tt:RTPMulticast>"
                      "<tt:RTP_TCP>true</tt:RTP_TCP><tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP>"
                      "</tt:StreamingCapabilities></tt:Media>";
    }
    if (want_ptz) capabilities += "<tt:PTZ><tt:XAddr>" + base + "/onvif/ptz</tt:XAddr></tt:PTZ>";
    return envelope("<tds:GetCapabilitiesResponse><tds:Capabilities>" + capabilities +
                    "</tds:Capabilities></tds:GetCapabilitiesResponse>");
  }

  if (operation == "GetProfiles") {
    std::string profiles;
    // One Profiles element per configured profile, in configuration order, all sharing the source
    // configuration "VSC"; no profiles gives an empty response.
    for (const SimProfile& profile : config_.profiles) {
      profiles += "<trt:Profiles token=\"" + profile.token + "\" fixed=\"true\"><tt:Name>" +
                  profile.name + "</tt:Name>"
                  "<tt:VideoSourceConfiguration token=\"VSC\"><tt:Name>src</tt:Name>"
                  "<tt:UseCount>2</tt:UseCount><tt:SourceToken>VS</tt:SourceToken>"
                  "<tt:Bounds x=\"0\" y=\"0\" width=\"1920\" height=\"1080\"/>"
                  "</tt:VideoSourceConfiguration>";
      if (!profile.encoding.empty()) {
        // Width and height are written as configured, 0 when left at their defaults.
        profiles += "<tt:VideoEncoderConfiguration token=\"VEC_" + profile.token +
                    "\"><tt:Name>enc</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>" +
                    profile.encoding + "</tt:Encoding><tt:Resolution><tt:Width>" +
                    std::to_string(profile.width) + "</tt:Width><tt:Height>" +
                    std::to_string(profile.height) + "</tt:Height></tt:Resolution>"
                    "<tt:Quality>4</tt:Quality><tt:RateControl><tt:FrameRateLimit>25"
                    "</tt:FrameRateLimit><tt:EncodingInterval>1</tt:EncodingInterval>"
                    "<tt:BitrateLimit>2048</tt:BitrateLimit></tt:RateControl>"
                    "<tt:H264><tt:GovLength>50</tt:GovLength><tt:H264Profile>Main"
                    "</tt:H264Profile></tt:H264><tt:SessionTimeout>PT60S</tt:SessionTimeout>"
                    "</tt:VideoEncoderConfiguration>";
      }
      profiles += "</trt:Profiles>";
    }
    return envelope("<trt:GetProfilesResponse>" + profiles + "</trt:GetProfilesResponse>");
  }

  if (operation == "GetStreamUri") {
    // A missing ProfileToken looks up "" and normally falls back to stream_uri.
    const auto own = config_.profile_stream_uris.find(element_text(request.body, "ProfileToken"));
    std::string uri = own != config_.profile_stream_uris.end() ? own->second : config_.stream_uri;
    uri.append(config_.stream_uri_padding, 'A');
    return envelope("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + xml_escape(uri) +
                    "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
                    "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot>"
                    "<tt:Timeout>PT0S</tt:Timeout></trt:MediaUri></trt:GetStreamUriResponse>");
  }
  if (operation == "GetPresets") {
    return envelope("<tptz:GetPresetsResponse><tptz:Preset token=\"1\"><tt:Name>home</tt:Name>"
                    "</tptz:Preset></tptz:GetPresetsResponse>");
  }
  if (operation == "ContinuousMove") return envelope("<tptz:ContinuousMoveResponse/>");
  if (operation == "Stop") return envelope("<tptz:StopResponse/>");

  *status = 400;
  return fault("ter:ActionNotSupported", "Unknown operation");
}

MulticastResponder::MulticastResponder(std::vector<CameraSimulator*> cameras)
    : cameras_(std::move(cameras)) {
  // Bound without address reuse to a port the kernel picks: no other test
  // can share it, so no other probe reaches our cameras.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof any;
  // Joined on the loopback interface, so only probes sent over loopback reach this socket.
  ip_mreq membership{};
  inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
  inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
  // On failure, fd_ stays -1, so ok() is false and reason_ says why; no thread is started, and the
  // destructor has nothing to join.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
    reason_ = std::string("cannot open a UDP socket: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return;
  }
  if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
    reason_ = std::string("cannot join 239.255.255.250 on the loopback interface: ") +
              std::strerror(errno);
    close(fd);
    return;
  }
  fd_ = fd;
  // The port comes from getsockname, since the socket was bound to port 0; the thread starts last,
  // after fd_ holds the socket.
  port_ = ntohs(any.sin_port);
  thread_ = std::thread([this] { serve(); });
}

MulticastResponder::~MulticastResponder() {
  stopping_ = true;
  // The thread is joinable only when the constructor got as far as starting it.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

std::vector<int> MulticastResponder::probe_source_ports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_ports_;
}

// Each probe's source port is recorded under the lock before probes_ is counted. The probe then
// goes to every camera in order on this thread, and each camera replies directly to the sender's
// address.
void MulticastResponder::serve() {
  while (!stopping_) {
    if (!readable(fd_, 50)) continue;
    char buffer[65536];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n <= 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      source_ports_.push_back(ntohs(from.sin_port));
    }
    probes_++;
    for (CameraSimulator* camera : cameras_) {
      camera->answer_probe(std::string(buffer, size_t(n)), reinterpret_cast<sockaddr*>(&from),
                           sizeof from);
    }
  }
}

}  // namespace onvif_test
