// The RTSP address of an ONVIF camera from its IP address and credentials:
// probe, the camera's clock, GetCapabilities, then the media service's
// profile and stream.
#pragma once

#include "onvif/onvif_profile_uri.h"

// 0 with *uri a malloc'd stream address (the caller frees it), or -1 after
// the log line that says why. `port` is not used: discovery has its own.
// user and password are "ANSI" (GBK); neither is ever logged.
int getOnvifRTSPStream(const char* ip, int port, const char* user, const char* password, char** uri);

// The same with the choice of profile (the sub stream is the smallest).
int onvif_query_stream_uri(const char* ip, const char* user, const char* password,
                           OnvifStreamChoice choice, char** uri);
