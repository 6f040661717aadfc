// The RTSP address the puller opens: the camera's stream URI as it gave
// it, with the credentials put in when they may go there.
#pragma once
#include <string>

constexpr size_t kStreamUrlRoom = 512;

// "rtsp://user:password@<URI past rtsp://>" with usable credentials, else
// the URI as it is (its query string included), logging why: null or empty
// credentials, a URI that already holds some or is not rtsp://, or one that
// names another host than `camera_ip` (the camera's password goes to the
// camera only). user and password are "ANSI" (GBK); they go in UTF-8 and
// percent-encoded, as URL rules want. A final line end is dropped. false
// when the result would not fit in kStreamUrlRoom bytes.
bool onvif_build_stream_url(const char* uri, const char* camera_ip, const char* user,
                            const char* password, std::string* url);

// Letters, digits and "-._~" as they are, every other byte as %XX.
std::string percent_encode(const std::string& text);
