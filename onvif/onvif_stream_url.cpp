#include "onvif/onvif_stream_url.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "onvif/onvif_uri.h"
#include "platform/base/text_codec.h"

namespace {

bool usable_credentials(const std::string& uri, const char* camera_ip, const char* user,
                        const char* password) {
  if (!user || !password) {
    std::printf("username or password is NULL!\n");
    return false;
  }
  if (!*user || !*password) {
    std::printf("username or password is empty!\n");
    return false;
  }
  // Any '@' counts, even one in the path or query string, so such a URI never gets credentials.
  if (uri.find('@') != std::string::npos) {
    std::printf("already have username and password!\n");
    return false;
  }
  // The credentials go in place of the scheme's 7 characters; another
  // scheme would be cut apart.
  if (!uri_has_scheme(uri, "rtsp")) return false;
  // The scheme is checked first so that uri_host sees a real rtsp URI; same_host compares numeric
  // hosts by their address bytes.
  if (!camera_ip || !same_host(uri_host(uri), camera_ip)) {
    std::printf("stream address names another host, no credentials put in (camera %s)\n",
                camera_ip ? camera_ip : "");
    return false;
  }
  return true;
}

}  // namespace

std::string percent_encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    // Escaping ':', '@' and '/' stops a password from ending the user part early; each byte of a
    // multi-byte UTF-8 character becomes its own %XX.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += char(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

bool onvif_build_stream_url(const char* uri, const char* camera_ip, const char* user,
                            const char* password, std::string* url) {
  std::string base = uri ? uri : "";
  while (!base.empty() && (base.back() == '\n' || base.back() == '\r')) base.pop_back();
  if (usable_credentials(base, camera_ip, user, password)) {
    *url = "rtsp://" + percent_encode(platform::gbk_to_utf8(user)) + ":" +
           percent_encode(platform::gbk_to_utf8(password)) + "@" + base.substr(7);
  } else {
    *url = base;
  }
  // *url is written even when this returns false; the strict comparison leaves room for a
  // terminating zero in a 512-byte char array such as OnvifStreamClient::url.
  return url->size() < kStreamUrlRoom;
}
