#include "onvif/onvif_profile_uri.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "onvif/onvif_context.h"
#include "onvif/onvif_soap.h"
#include "onvif/username_token.h"

namespace {

constexpr int kMaxHeight = 720;

#define LOG_UNLESS_QUIET(...) \
  do {                        \
    if (!quiet) std::printf(__VA_ARGS__); \
  } while (0)

bool stopped(const std::atomic<int>* stop) { return stop && stop->load() == 1; }

// Each request carries a header of its own with nothing but the token: a
// header the camera sent back must not be echoed to it.
void set_token_header(soap* context, const OnvifUtcTime* time, const char* user,
                      const char* password, bool quiet) {
  context->header = nullptr;
  soap_header(context);
  if (quiet) {
    onvif_set_username_token_quiet(context, time, user, password);
  } else {
    onvif_set_username_token(context, time, user, password);
  }
}

const char* text_or_empty(const char* text) { return text ? text : ""; }

int profile_uri(soap* context, const char* media_xaddr, const OnvifUtcTime* time, const char* user,
                const char* password, char** uri, bool quiet, const std::atomic<int>* stop) {
  if (!context || !context->header || !time || !media_xaddr || !uri) {
    LOG_UNLESS_QUIET("authenticate params error!\n");
    return -1;
  }

  set_token_header(context, time, user, password, quiet);
  _trt__GetProfiles profiles_request;
  soap_default__trt__GetProfiles(context, &profiles_request);
  _trt__GetProfilesResponse profiles;
  soap_default__trt__GetProfilesResponse(context, &profiles);
  if (soap_call___trt__GetProfiles(context, media_xaddr, nullptr, &profiles_request, &profiles) !=
      SOAP_OK) {
    LOG_UNLESS_QUIET("soap_call___trt__GetProfiles error: %d, %s, %s\n", context->error,
                     onvif_fault_code(context), onvif_fault_text(context));
    return -1;
  }

  const int chosen = choose_h264_profile(profiles, quiet, stop);
  if (chosen < 0) {
    LOG_UNLESS_QUIET("could not find h264 resolution <= %d\n", kMaxHeight);
    return -1;
  }
  const tt__Profile& profile = profiles.Profiles[chosen];
  LOG_UNLESS_QUIET("profile name = %s, resolution = %d*%d\n", text_or_empty(profile.Name),
                   *profile.VideoEncoderConfiguration->Resolution->Width,
                   *profile.VideoEncoderConfiguration->Resolution->Height);

  set_token_header(context, time, user, password, quiet);
  tt__Transport transport;
  soap_default_tt__Transport(context, &transport);
  transport.Protocol = soap_strdup(context, "UDP");
  tt__StreamSetup setup;
  soap_default_tt__StreamSetup(context, &setup);
  setup.Stream = soap_strdup(context, "RTP-Unicast");
  setup.Transport = &transport;
  _trt__GetStreamUri stream_request;
  soap_default__trt__GetStreamUri(context, &stream_request);
  stream_request.StreamSetup = &setup;
  stream_request.ProfileToken = profile.token;
  _trt__GetStreamUriResponse stream;
  soap_default__trt__GetStreamUriResponse(context, &stream);
  if (soap_call___trt__GetStreamUri(context, media_xaddr, nullptr, &stream_request, &stream) !=
          SOAP_OK ||
      !stream.MediaUri || !stream.MediaUri->Uri) {
    LOG_UNLESS_QUIET("soap_call___trt__GetStreamUri error: %d, %s, %s\n", context->error,
                     onvif_fault_code(context), onvif_fault_text(context));
    return -1;
  }

  const size_t length = std::strlen(stream.MediaUri->Uri);
  *uri = static_cast<char*>(std::calloc(length + 32, 1));
  if (!*uri) {
    LOG_UNLESS_QUIET("malloc addr error!\n");
    return -1;
  }
  std::memcpy(*uri, stream.MediaUri->Uri, length);
  return 0;
}

}  // namespace

int choose_h264_profile(const _trt__GetProfilesResponse& profiles, bool quiet,
                        const std::atomic<int>* stop) {
  int chosen = -1;
  int chosen_height = 0;
  for (int i = 0; i < profiles.__sizeProfiles && !stopped(stop); ++i) {
    const tt__Profile& profile = profiles.Profiles[i];
    const tt__VideoEncoderConfiguration* encoder = profile.VideoEncoderConfiguration;
    if (!encoder || !encoder->Encoding || std::strcmp(encoder->Encoding, "H264") != 0) continue;
    if (!encoder->Resolution || !encoder->Resolution->Width || !encoder->Resolution->Height ||
        !profile.token) {
      continue;
    }
    const int width = *encoder->Resolution->Width;
    const int height = *encoder->Resolution->Height;
    LOG_UNLESS_QUIET("profile %d = %s, resolution = %d*%d\n", i, text_or_empty(profile.Name), width,
                     height);
    if (height <= kMaxHeight && height > chosen_height) {
      chosen = i;
      chosen_height = height;
    }
  }
  return chosen;
}

int onvif_get_profile_uri(soap* context, const char* media_xaddr, const OnvifUtcTime* time,
                          const char* user, const char* password, char** uri) {
  return profile_uri(context, media_xaddr, time, user, password, uri, false, nullptr);
}

int onvif_get_profile_uri_quiet(soap* context, const char* media_xaddr, const OnvifUtcTime* time,
                                const char* user, const char* password, char** uri,
                                const std::atomic<int>* stop) {
  return profile_uri(context, media_xaddr, time, user, password, uri, true, stop);
}
