// From a camera's media service to the RTSP address of an H.264 stream:
// GetProfiles, the choice of profile, GetStreamUri.
#pragma once
#include <atomic>

class OnvifSession;
struct _trt__GetProfilesResponse;

// Which of a camera's H.264 profiles a query asks the stream of.
enum class OnvifStreamChoice {
  kMain,      // the highest not above 720 lines (the earlier of equal heights)
  kSmallest,  // the fewest pixels (the earlier of equal sizes): the sub stream
};

// The chosen H.264 profile's index in answer order; profiles without an
// encoder configuration, resolution or token are passed over. Logs every
// H.264 profile unless quiet; stops looking once *stop is 1. -1 when none
// qualifies.
int choose_h264_profile(const _trt__GetProfilesResponse& profiles, OnvifStreamChoice choice,
                        bool quiet, const std::atomic<int>* stop = nullptr);

// GetProfiles and GetStreamUri at `media_xaddr`, each request carrying a
// fresh username token stamped with the session's time record (none without
// credentials). 0 with *uri a malloc'd copy of the stream address (its
// length + 32 bytes; the caller frees it), or -1 after the line that says
// why. A quiet session logs failures only; *stop = 1 gives up on the
// profiles.
int onvif_get_profile_uri(OnvifSession& session, const char* media_xaddr, OnvifStreamChoice choice,
                          char** uri, const std::atomic<int>* stop = nullptr);
