// The RTSP address the puller opens: the camera's stream URI, the
// credentials (when usable) and the channel path.
#pragma once
#include <string>

constexpr size_t kStreamUrlRoom = 512;

// "rtsp://user:password@<URI past rtsp://>/ch1/main/av_stream" (sub stream:
// "ch1/sub/av_stream"), or "<URI>/<path>" without usable credentials (null
// or empty ones, a URI that already holds some, or one that is not rtsp://),
// logging why. user and password are "ANSI" (GBK); they go in UTF-8 and
// percent-encoded, as URL rules want. false when the result would not fit
// in kStreamUrlRoom bytes.
bool onvif_build_stream_url(const char* uri, const char* user, const char* password,
                            bool sub_stream, std::string* url);

// Letters, digits and "-._~" as they are, every other byte as %XX.
std::string percent_encode(const std::string& text);
