#include "onvif/onvif_uri.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <sstream>

namespace {

constexpr int kRtspDefaultPort = 554;

struct Authority {
  size_t begin = std::string::npos;  // just past "://"
  size_t end = std::string::npos;    // the first '/', '?' or '#' after it, or the end
};

Authority find_authority(const std::string& uri) {
  Authority authority;
  const size_t scheme_end = uri.find("://");
  // A "://" with no scheme in front counts as no authority; both fields stay npos to signal it.
  if (scheme_end == std::string::npos || scheme_end == 0) return authority;
  authority.begin = scheme_end + 3;
  authority.end = uri.find_first_of("/?#", authority.begin);
  if (authority.end == std::string::npos) authority.end = uri.size();
  return authority;
}

// "host[:port]" of the authority, past any "user:password@".
std::string host_and_port(const std::string& uri) {
  const Authority authority = find_authority(uri);
  if (authority.begin == std::string::npos) return "";
  std::string text = uri.substr(authority.begin, authority.end - authority.begin);
  // The last '@' in the authority is used, so an unencoded '@' in the user part does not leak into
  // the host.
  const size_t at = text.rfind('@');
  if (at != std::string::npos) text.erase(0, at + 1);
  return text;
}

// Splits "host[:port]" or "[v6]:port" at the port's colon.
void split_host_port(const std::string& text, std::string* host, std::string* port) {
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    // An unclosed bracket leaves host and port as the caller passed them.
    if (close == std::string::npos) return;
    *host = text.substr(1, close - 1);
    if (close + 1 < text.size() && text[close + 1] == ':') *port = text.substr(close + 2);
    return;
  }
  // Without brackets the first colon splits, e.g. "cam:8554" gives "cam" and "8554"; a bare IPv6
  // literal would be cut at its first colon.
  const size_t colon = text.find(':');
  *host = text.substr(0, colon);
  if (colon != std::string::npos) *port = text.substr(colon + 1);
}

// The address bytes of a numeric host (4 for IPv4, also when written as an
// IPv4-mapped IPv6 address; 16 for IPv6), "" for a name.
std::string address_bytes(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const size_t zone = host.find('%');
  // A zone such as "%eth0" is dropped because inet_pton rejects it.
  if (zone != std::string::npos) host.erase(zone);
  unsigned char bytes[16];
  if (inet_pton(AF_INET, host.c_str(), bytes) == 1) return std::string(bytes, bytes + 4);
  if (inet_pton(AF_INET6, host.c_str(), bytes) != 1) return "";
  static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
    return std::string(bytes + 12, bytes + 16);
  }
  return std::string(bytes, bytes + 16);
}

}  // namespace

bool same_host(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::string a_bytes = address_bytes(a);
  const std::string b_bytes = address_bytes(b);
  // When either side is numeric the bytes decide, so a name never equals an address: its bytes are
  // empty while the other's are not.
  if (!a_bytes.empty() || !b_bytes.empty()) return a_bytes == b_bytes;
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string uri_host_text(const std::string& host) {
  // "fe80::1" becomes "[fe80::1]"; a name, an IPv4 address or an already bracketed host is
  // returned as it is.
  if (host.find(':') == std::string::npos || host.front() == '[') return host;
  return "[" + host + "]";
}

std::string uri_host(const std::string& uri) {
  std::string host, port;
  split_host_port(host_and_port(uri), &host, &port);
  return host;
}

int uri_port(const std::string& uri) {
  std::string host, port;
  split_host_port(host_and_port(uri), &host, &port);
  // More than 5 digits is rejected before the loop, so the value cannot overflow; "0" and "65536"
  // still give -1 below.
  if (port.empty() || port.size() > 5) return -1;
  int value = 0;
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535 ? value : -1;
}

bool uri_has_scheme(const std::string& uri, const char* scheme) {
  const size_t length = std::strlen(scheme);
  // The URI must have room for the scheme plus "://"; that separator is compared at offset
  // `length`.
  if (uri.size() < length + 3) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(uri[i])) !=
        std::tolower(static_cast<unsigned char>(scheme[i]))) {
      return false;
    }
  }
  return uri.compare(length, 3, "://") == 0;
}

std::string select_xaddr(const char* xaddrs, const std::string& responder) {
  if (!xaddrs || responder.empty()) return "";
  std::istringstream list(xaddrs);
  std::string candidate;
  // The stream extraction splits the list at any white space.
  while (list >> candidate) {
    if (uri_has_scheme(candidate, "http") && same_host(uri_host(candidate), responder)) {
      return candidate;
    }
  }
  return "";
}

int rtsp_port_for(const char* uri, const char* ip) {
  // A port taken from a URI that names another host is ignored, and 554 is used instead.
  if (!uri || !ip || !same_host(uri_host(uri), ip)) return kRtspDefaultPort;
  const int port = uri_port(uri);
  return port > 0 ? port : kRtspDefaultPort;
}

std::string uri_without_credentials(const std::string& uri) {
  const Authority authority = find_authority(uri);
  if (authority.begin == std::string::npos) return uri;
  const size_t at = uri.rfind('@', authority.end - 1);
  if (at == std::string::npos || at < authority.begin) return uri;
  return uri.substr(0, authority.begin) + uri.substr(at + 1);
}
