// From a camera's media service to the RTSP address of its H.264 stream:
// GetProfiles, the choice of profile, GetStreamUri.
#pragma once
#include <atomic>

#include "onvif/onvif_utc_time.h"

struct soap;
struct _trt__GetProfilesResponse;

// The highest H.264 profile not above 720 lines, in answer order (the
// earlier of equal heights); profiles without an encoder configuration,
// resolution or token are passed over. Logs every H.264 profile unless
// quiet; stops looking once *stop is 1. -1 when none qualifies.
int choose_h264_profile(const _trt__GetProfilesResponse& profiles, bool quiet,
                        const std::atomic<int>* stop = nullptr);

// GetProfiles and GetStreamUri at `media_xaddr`, each request carrying only
// a fresh username token stamped with `time` (none without credentials).
// 0 with *uri a malloc'd copy of the stream address (its length + 32 bytes;
// the caller frees it), or -1 after the log line that says why. The context
// must have a header.
int onvif_get_profile_uri(soap* context, const char* media_xaddr, const OnvifUtcTime* time,
                          const char* user, const char* password, char** uri);

// The same for the device search: logs nothing, and gives up on the
// profiles once *stop is 1.
int onvif_get_profile_uri_quiet(soap* context, const char* media_xaddr, const OnvifUtcTime* time,
                                const char* user, const char* password, char** uri,
                                const std::atomic<int>* stop);
