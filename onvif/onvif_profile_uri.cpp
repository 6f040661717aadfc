/*
 * Turns a camera's media service address into the RTSP address of one H.264 stream. get_profiles
 * fetches every profile. choose_h264_profile scans them in answer order and keeps the best by
 * better_profile. get_stream_uri asks for the chosen profile's RTP-Unicast address over UDP. All
 * requests and answers live in the session's gSOAP context, so the profile token and the address
 * text stay valid only until that context ends. That is why the address is copied into malloc'd
 * memory before returning.
 */
#include "onvif/onvif_profile_uri.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "onvif/onvif_session.h"
#include "onvif/onvif_soap.h"

namespace {

constexpr int kMaxHeight = 720;

// Only the value 1 stops the scan; a null pointer never does.
bool stopped(const std::atomic<int>* stop) { return stop && stop->load() == 1; }

const char* text_or_empty(const char* text) { return text ? text : ""; }

// kSmallest compares pixel counts in 64 bits, so large resolutions cannot overflow int; for
// example, 640*360 beats 1280*720. kMain skips heights above 720 and keeps a strictly greater
// height. So among 1080, 720, 720 and 480, the first 720 wins.
bool better_profile(OnvifStreamChoice choice, int width, int height, int best_width,
                    int best_height, bool have_best) {
  if (choice == OnvifStreamChoice::kSmallest) {
    return !have_best || int64_t(width) * height < int64_t(best_width) * best_height;
  }
  return height <= kMaxHeight && (!have_best || height > best_height);
}

const tt__VideoResolution* resolution_of(const tt__Profile& profile) {
  // This is used only on the chosen profile, whose encoder and resolution pointers were checked
  // non-null during the scan.
  return profile.VideoEncoderConfiguration->Resolution;
}

int get_profiles(OnvifSession& session, const char* media_xaddr,
                 _trt__GetProfilesResponse* profiles) {
  soap* context = session.context();
  _trt__GetProfiles request;
  soap_default__trt__GetProfiles(context, &request);
  soap_default__trt__GetProfilesResponse(context, profiles);
  return session.call(true, [&] {
    return soap_call___trt__GetProfiles(context, media_xaddr, nullptr, &request, profiles);
  });
}

// The stream address of the profile, null after a failed call.
const char* get_stream_uri(OnvifSession& session, const char* media_xaddr, char* profile_token) {
  soap* context = session.context();
  tt__Transport transport;
  soap_default_tt__Transport(context, &transport);
  transport.Protocol = soap_strdup(context, "UDP");
  tt__StreamSetup setup;
  soap_default_tt__StreamSetup(context, &setup);
  setup.Stream = soap_strdup(context, "RTP-Unicast");
  setup.Transport = &transport;
  _trt__GetStreamUri request;
  soap_default__trt__GetStreamUri(context, &request);
  request.StreamSetup = &setup;
  request.ProfileToken = profile_token;
  _trt__GetStreamUriResponse answer;
  soap_default__trt__GetStreamUriResponse(context, &answer);
  if (session.call(true, [&] {
        return soap_call___trt__GetStreamUri(context, media_xaddr, nullptr, &request, &answer);
      }) != SOAP_OK) {
    return nullptr;
  }
  // A successful answer without a MediaUri gives "". The caller treats that the same as a failed
  // call.
  return answer.MediaUri && answer.MediaUri->Uri ? answer.MediaUri->Uri : "";
}

}  // namespace

int choose_h264_profile(const _trt__GetProfilesResponse& profiles, OnvifStreamChoice choice,
                        bool quiet, const std::atomic<int>* stop) {
  int chosen = -1;
  int chosen_width = 0;
  int chosen_height = 0;
  // The stop flag is checked before each profile. Setting it mid-scan returns the best found so
  // far, or -1.
  for (int i = 0; i < profiles.__sizeProfiles && !stopped(stop); ++i) {
    const tt__Profile& profile = profiles.Profiles[i];
    const tt__VideoEncoderConfiguration* encoder = profile.VideoEncoderConfiguration;
    // Only an exact "H264" encoding is considered; any other spelling is passed over.
    if (!encoder || !encoder->Encoding || std::strcmp(encoder->Encoding, "H264") != 0) continue;
    if (!encoder->Resolution || !encoder->Resolution->Width || !encoder->Resolution->Height ||
        !profile.token) {
      continue;
    }
    const int width = *encoder->Resolution->Width;
    const int height = *encoder->Resolution->Height;
    if (!quiet) {
      std::printf("profile %d = %s, resolution = %d*%d\n", i, text_or_empty(profile.Name), width,
                  height);
    }
    // chosen >= 0 tells better_profile whether a best exists yet. Until then, the zero width and
    // height are ignored.
    if (better_profile(choice, width, height, chosen_width, chosen_height, chosen >= 0)) {
      chosen = i;
      chosen_width = width;
      chosen_height = height;
    }
  }
  return chosen;
}

int onvif_get_profile_uri(OnvifSession& session, const char* media_xaddr, OnvifStreamChoice choice,
                          char** uri, const std::atomic<int>* stop) {
  if (!session.ok() || !media_xaddr || !uri) {
    session.log_failure("authenticate params error!");
    return -1;
  }
  _trt__GetProfilesResponse profiles;
  if (get_profiles(session, media_xaddr, &profiles) != SOAP_OK) {
    session.log_call_failure("soap_call___trt__GetProfiles");
    return -1;
  }

  // Profile logging follows the session's quiet flag; failures below are logged either way.
  const int chosen = choose_h264_profile(profiles, choice, session.quiet(), stop);
  if (chosen < 0) {
    session.log_failure(choice == OnvifStreamChoice::kMain
                            ? "could not find h264 resolution <= 720"
                            : "could not find h264 profile");
    return -1;
  }
  const tt__Profile& profile = profiles.Profiles[chosen];
  if (!session.quiet()) {
    std::printf("profile name = %s, resolution = %d*%d\n", text_or_empty(profile.Name),
                *resolution_of(profile)->Width, *resolution_of(profile)->Height);
  }

  const char* address = get_stream_uri(session, media_xaddr, profile.token);
  if (!address || !*address) {
    session.log_call_failure("soap_call___trt__GetStreamUri");
    return -1;
  }
  const size_t length = std::strlen(address);
  *uri = static_cast<char*>(std::calloc(length + 32, 1));
  if (!*uri) {
    session.log_failure("malloc addr error!");
    return -1;
  }
  std::memcpy(*uri, address, length);
  return 0;
}
